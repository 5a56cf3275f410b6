/*
 * Checks path cleaning, error texts, which kinds of file are read, and what a replacement leaves
 * on disk after success or failure. The disk cases build their files in a temporary folder and
 * compare the text of a caught Failure with the expected message. Two cases set testing hooks that
 * outlast the call they are meant for, so they reset them before going on.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "tests/support/temp_folder.h"

namespace keyw {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Only Failure is caught; another exception type escapes and fails the test. The marker for a
// normal return matches no expected message, so a missing failure shows up in the comparison.
std::string FailureMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(FileIo, AbsolutePathIsCleanedAsText) {
  // Empty and "." parts drop out and ".." removes "c", leaving a, b and d without the final slash.
  EXPECT_EQ(AbsolutePath("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(AbsolutePath("/.."), "/");
  EXPECT_EQ(AbsolutePath("/"), "/");
  const std::string cwd = fs::current_path().string();
  // In the root folder, adding "/x.txt" to the current path would double the slash.
  EXPECT_EQ(AbsolutePath("x.txt"), cwd == "/" ? "/x.txt" : cwd + "/x.txt");
}

TEST(FileIo, SystemErrorTextHasNoFinalStop) {
  const std::string text = SystemErrorText(ENOENT);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
  EXPECT_EQ(CannotOpenMessage("/no/such//file", ENOENT),
            "Cannot open file \"/no/such/file\". " + text);
}

TEST(FileIo, OnlyRegularFilesAreRead) {
  TempFolder dir;
  WriteBytes(dir / "page.htm", "<p>x</p>");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "page.htm").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(ReadRegularFile(dir / "page.htm"), "<p>x</p>");
  EXPECT_EQ(ReadRegularFile(dir / "link"), "<p>x</p>");
  EXPECT_EQ(ReadRegularFile(dir.path()), std::nullopt);
  EXPECT_EQ(ReadRegularFile(dir / "pipe"), std::nullopt);  // never blocks on a writer
  EXPECT_EQ(ReadRegularFile(dir / "missing"), std::nullopt);
  // A missing file is an empty result for ReadRegularFile but a Failure for ReadWholeFile.
  EXPECT_EQ(FailureMessage([&] { ReadWholeFile(dir / "missing"); }),
            CannotOpenMessage(dir / "missing", ENOENT));
}

TEST(FileIo, OpenFailureCarriesPathAndReason) {
  TempFolder dir;
  WriteBytes(dir / "locked.htm", "x");
  testing_hooks::FailOpenForReading(dir / "locked.htm", EACCES);
  EXPECT_EQ(FailureMessage([&] { ReadRegularFile(dir / "locked.htm"); }),
            "Cannot open file \"" + dir / "locked.htm" + "\". " + SystemErrorText(EACCES));
  testing_hooks::FailOpenForReading("", 0);
  // The same file now reads, so the refusal came from the hook.
  EXPECT_EQ(ReadRegularFile(dir / "locked.htm"), "x");
}

TEST(FileIo, ReplacingAFileLeavesNoOldBytes) {
  TempFolder dir;
  WriteBytes(dir / "keyw.txt", "a much longer old report");
  // Three bytes over 24: without truncation or a fresh file, 21 old bytes would follow.
  WriteFileReplacing(dir / "keyw.txt", "new");
  EXPECT_EQ(ReadWholeFile(dir / "keyw.txt"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileIo, FailedWritesLeaveTheOldFileWhole) {
  TempFolder dir;
  WriteBytes(dir / "keyw.txt", "old report");
  // The ten-byte report breaks off after two bytes.
  testing_hooks::LimitWrittenBytes(2);
  EXPECT_EQ(FailureMessage([&] { WriteFileReplacing(dir / "keyw.txt", "new report"); }),
            "Stream write error");
  testing_hooks::LimitWrittenBytes(std::nullopt);
  EXPECT_EQ(ReadWholeFile(dir / "keyw.txt"), "old report");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  const std::string nowhere = dir / "no-folder/keyw.txt";
  EXPECT_EQ(FailureMessage([&] { WriteFileReplacing(nowhere, "x"); }),
            CannotCreateMessage(nowhere, ENOENT));
  fs::create_directory(dir / "report-is-a-folder");
  EXPECT_EQ(FailureMessage([&] { WriteFileReplacing(dir / "report-is-a-folder", "x"); }),
            CannotCreateMessage(dir / "report-is-a-folder", EISDIR));
}

TEST(FileIo, ApplicationTitle) {
  EXPECT_EQ(ApplicationTitle("/usr/bin/keyw"), "keyw");
  // The first letter keeps its case and the rest are lowered.
  EXPECT_EQ(ApplicationTitle("./KEYW.exe"), "Keyw");
  EXPECT_EQ(ApplicationTitle("my.tool.bin"), "my");
}

TEST(FileIo, ReportFileIsInTheHomeFolder) {
  const std::string path = ReportFilePath();
  EXPECT_EQ(path.substr(path.size() - 9), "/keyw.txt");
}

}  // namespace
}  // namespace keyw
