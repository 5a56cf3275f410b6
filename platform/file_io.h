// Whole-file reads and writes, paths and the system's error texts. The only place,
// besides the folder listing, that touches the file system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace keyw {

// path made absolute against the current folder and cleaned as text: repeated "/"
// collapse, "." and ".." are resolved ("/.." stays "/"). Links are not followed.
std::string AbsolutePath(std::string_view path);

// The system's text for an errno value in the user's language, without trailing
// blanks, line breaks and full stops.
std::string SystemErrorText(int error);

// "Cannot open file "<absolute path>". <system text>" and its siblings.
std::string CannotOpenMessage(std::string_view path, int error);
std::string CannotCreateMessage(std::string_view path, int error);

// True when path names a regular file, directly or through links. Folders, pipes,
// sockets, devices and names that cannot be looked up are no file.
bool IsRegularFile(const std::string& path);

// The largest file that is read. Reading a file whole, and the texts the analysis makes
// of it, take several times its size in memory; a larger file fails to open with the
// system's text for EFBIG: "Cannot open file "<absolute path>". File too large".
inline constexpr size_t kMaxReadBytes = size_t{1} << 30;

// The bytes of a regular file. std::nullopt when path names no regular file (so that a
// pipe or a device can never block the caller). Throws Failure "Cannot open file ..."
// when the file cannot be opened or holds more than kMaxReadBytes, and "Stream read
// error" when reading it fails.
std::optional<std::string> ReadRegularFile(const std::string& path);

// The bytes of the file at path, whatever it is; throws as ReadRegularFile, and
// "Cannot open file ..." for a path that names nothing.
std::string ReadWholeFile(const std::string& path);

// Replaces the file at path with bytes, safely: the bytes go to a new file beside it,
// which is then renamed over it, so that a failure leaves the old file whole. A device
// or a pipe at path (directly or through a link) is written into instead and stays what
// it is; a pipe without a reader fails to open ("No such device or address"). Throws
// Failure "Cannot create file "<absolute path>". <system text>" when the new file
// cannot be made or renamed, and "Stream write error" when not every byte is written.
void WriteFileReplacing(const std::string& path, std::string_view bytes);

// The keyword report's path: keyw.txt in the user's home folder, HOME when it is set
// and not empty, else the password database's home.
//   HOME=/tmp/x  -> "/tmp/x/keyw.txt"     HOME=/tmp/x/ -> "/tmp/x/keyw.txt"
//   HOME=""      -> "<password home>/keyw.txt"
std::string ReportFilePath();

// The application title made from the executable's path: its name cut before the
// first ".", every character after the first in lower case.
std::string ApplicationTitle(std::string_view executable_path);

// Failure injection for tests of conditions that cannot be made for real here (a root
// user can open every file; a full disk).
namespace testing_hooks {
// Opening exactly this path for reading fails with errno `error` (0 turns it off).
void FailOpenForReading(const std::string& path, int error);
// Writes stop short after this many bytes in all (std::nullopt turns it off).
void LimitWrittenBytes(std::optional<size_t> bytes);
}  // namespace testing_hooks

}  // namespace keyw
