/*
 * Splits a file list into paths and hands the paths of such a list out as pages, one per call. The
 * bytes of a named file or of standard input go piece by piece through one splitter, which carries
 * an unfinished path from piece to piece and must be finished after the last. Threads that ask for
 * pages share an atomic counter instead of a lock.
 */
#include "sources/file_list.h"

#include <cerrno>
#include <climits>
#include <string_view>

#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/paths.h"

namespace keyw {

namespace {

// Names standard input in --files-from.
constexpr std::string_view kStandardInput = "-";

// The paths of a file list, split as its bytes come (see ReadFileList).
class FileListSplitter {
 public:
  FileListSplitter(char separator, std::string_view name) : separator_(separator), name_(name) {}

  void Take(std::string_view piece) {
    while (!piece.empty()) {
      const size_t end = piece.find(separator_);
      const std::string_view part = piece.substr(0, end);
      if (separator_ != '\0' && part.find('\0') != std::string_view::npos) {
        Refuse("holds a NUL byte", "; are its paths NUL-separated (-0)?");
      }
      // PATH_MAX counts the closing NUL: where it is 4096, 4095 bytes pass. Checked before
      // appending, so input without separators cannot grow current_ past that.
      if (current_.size() + part.size() >= PATH_MAX) {
        Refuse("holds a path of more than " + std::to_string(PATH_MAX - 1) + " bytes, longer than any that opens", "");
      }
      current_ += part;
      // The rest of this path comes with the next piece: "a\nb", then "c\n", gives "a" and "bc".
      if (end == std::string_view::npos) return;
      EndEntry();
      piece.remove_prefix(end + 1);
    }
  }

  std::vector<std::string> Finish() {
    // A list that ends with its separator leaves nothing here, so no empty path is refused.
    if (!current_.empty()) EndEntry();
    return std::move(files_);
  }

 private:
  void EndEntry() {
    if (current_.empty()) Refuse("holds an empty path", separator_ == '\n' ? "; are its paths NUL-separated (-0)?" : "");
    files_.push_back(std::move(current_));
    // A moved-from string has no specified content.
    current_.clear();
  }

  [[noreturn]] void Refuse(const std::string& what, std::string_view hint) const {
    throw Failure("File list " + Quoted(name_) + " " + what + " (entry " + std::to_string(files_.size() + 1) + ")" +
                  std::string(hint));
  }

  char separator_;
  std::string_view name_;
  std::string current_;
  std::vector<std::string> files_;
};

}  // namespace

bool FileListSource::Next(PageAdmission& admission, size_t stop_after, SourcePage* page) {
  for (;;) {
    const size_t i = next_.fetch_add(1);
    if (i >= files_.size()) return false;
    if (i > stop_after) {
      admission.Leave(admission.Enter(i, 0));
      continue;
    }
    page->index = i;
    // No other call gets this i, so the move needs no lock; files_ keeps its size for Total.
    page->path = std::move(files_[i]);
    page->looked_up = LookUpPath(page->path);
    page->room = admission.Enter(i, page->looked_up.is_regular ? page->looked_up.size : 0);
    return true;
  }
}

std::vector<std::string> ReadFileList(const std::string& name, std::istream* in, char separator) {
  FileListSplitter splitter(separator, name);
  if (name != kStandardInput) {
    ReadInPieces(name, [&](std::string_view piece) {
      splitter.Take(piece);
      return true;
    });
    return splitter.Finish();
  }
  if (in == nullptr) throw Failure("Cannot read the file list from standard input");
  std::string buffer(size_t{64} << 10, '\0');
  size_t total = 0;
  errno = 0;
  while (*in) {
    in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last, short read fails the stream but still delivers bytes, so they are taken before the
    // loop tests it.
    const size_t got = static_cast<size_t>(in->gcount());
    total += got;
    if (total > kMaxReadBytes) throw Failure("The file list on standard input holds more than 1 GiB");
    splitter.Take(std::string_view(buffer.data(), got));
  }
  if (in->bad()) throw Failure("Cannot read standard input: " + SystemErrorText(errno == 0 ? EIO : errno));
  return splitter.Finish();
}

}  // namespace keyw
