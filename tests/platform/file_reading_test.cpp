// Reading pages, whole files and mapped files: what is read, what is refused, and a mapped
// file shortened by another program.
#include "platform/file_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/platform/file_test_support.h"
#include "tests/support/temp_folder.h"

namespace keyw {
namespace {

TEST(FileReading, OnlyRegularFilesAreRead) {
  TempFolder dir;
  WriteBytes(dir / "page.htm", "<p>x</p>");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "page.htm").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(ReadRegularFile(dir / "page.htm"), "<p>x</p>");
  EXPECT_EQ(ReadRegularFile(dir / "link"), "<p>x</p>");
  EXPECT_EQ(ReadRegularFile(dir.path()), std::nullopt);
  EXPECT_EQ(ReadRegularFile(dir / "pipe"), std::nullopt);  // never blocks on a writer
  EXPECT_EQ(ReadRegularFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(FailureMessage([&] { ReadWholeFile(dir / "missing"); }),
            CannotOpenMessage(dir / "missing", ENOENT));
}

TEST(FileReading, ReadOnlyFileSurvivesBeingCutShort) {
  TempFolder dir;
  const std::string bytes(3 * 65536, 'x');
  WriteBytes(dir / "part", bytes);
  WriteBytes(dir / "empty", "");
  EXPECT_EQ(ReadOnlyFile(dir / "empty").Bytes(), "");
  EXPECT_EQ(FailureMessage([&] { ReadOnlyFile(dir / "missing"); }), CannotOpenMessage(dir / "missing", ENOENT));
  ReadOnlyFile file(dir / "part");
  ASSERT_EQ(file.Bytes(), bytes);
  EXPECT_FALSE(file.Shortened());
  // Another program shortens the file: its mapped tail is gone (SIGBUS on a read).
  ASSERT_EQ(::truncate((dir / "part").c_str(), 100), 0);
  const std::string_view seen = file.Bytes();
  EXPECT_EQ(seen.substr(0, 100), bytes.substr(0, 100));
  EXPECT_EQ(std::count(seen.begin() + 65536, seen.end(), '\0'), static_cast<long>(seen.size() - 65536));
  EXPECT_TRUE(file.Shortened());
  EXPECT_FALSE(ReadOnlyFile(dir / "part").Shortened());
}

// Reading whole files stops at kMaxReadBytes; a mapped file has no such limit (a merge
// reads parts larger than any page).
TEST(FileReading, ReadOnlyFileMapsFilesPastTheReadLimit) {
  TempFolder dir;
  const std::string path = dir / "large";
  WriteBytes(path, "head");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxReadBytes) + 8), 0);  // sparse
  const ReadOnlyFile file(path);
  ASSERT_EQ(file.Bytes().size(), kMaxReadBytes + 8);
  EXPECT_EQ(file.Bytes().substr(0, 4), "head");
  EXPECT_EQ(file.Bytes().back(), '\0');
  EXPECT_EQ(FailureMessage([&] { ReadWholeFile(path); }), CannotOpenMessage(path, EFBIG));
}

TEST(FileReading, OpenFailureCarriesPathAndReason) {
  TempFolder dir;
  WriteBytes(dir / "locked.htm", "x");
  testing_hooks::FailOpenForReading(dir / "locked.htm", EACCES);
  EXPECT_EQ(FailureMessage([&] { ReadRegularFile(dir / "locked.htm"); }),
            "Cannot open file \"" + dir / "locked.htm" + "\". " + SystemErrorText(EACCES));
  testing_hooks::FailOpenForReading("", 0);
  EXPECT_EQ(ReadRegularFile(dir / "locked.htm"), "x");
}

}  // namespace
}  // namespace keyw
