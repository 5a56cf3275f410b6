// keyw-batch at the edges of its input and output: outputs into open descriptors,
// outputs that name inputs or would replace one, lists read as streams, the found list
// sorted or escaped on a terminal, and a tree that changes while it is searched.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/file_identity.h"
#include "search/file_search.h"
#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;

class BatchEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("root/a.htm", "<p>" + Repeat("alpha", 4) + Repeat("beta", 2) + "</p>");
    tree_.Write("root/b.htm", "<p>" + Repeat("gamma", 3) + "</p>");
  }

  std::string Root() const { return tree_ / "root"; }

  TempFolder tree_;
};

// An output named by one of the process's descriptors goes into it where it stands, as
// "-" goes to standard output: a log opened to append keeps its earlier lines.
TEST_F(BatchEdges, AnOutputNamedByADescriptorIsWrittenIntoIt) {
  const std::string expected = RunBatchCommand({"--output", "-", "--quiet", Root()}).out;
  ASSERT_THAT(expected, HasSubstr("a.htm**=|=**,alpha"));
  tree_.Write("log.txt", "earlier line\n");
  const int log = ::open((tree_ / "log.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(log, 0);
  for (const std::string& name : {"/dev/fd/" + std::to_string(log), "/proc/self/fd/" + std::to_string(log)}) {
    const BatchResult result = RunBatchCommand({"--output", name, "--quiet", Root()});
    EXPECT_EQ(result.exit_code, kBatchDone) << result.err;
  }
  ::close(log);
  EXPECT_EQ(tree_.Read("log.txt"), "earlier line\n" + expected + expected);
  EXPECT_FALSE(std::filesystem::is_symlink(tree_ / "log.txt"));
}

// Every output is compared with every input, through links (even to a file not there
// yet) and other spellings; nothing is read or written when one would be written over.
TEST_F(BatchEdges, AnOutputThatNamesAnInputIsRefusedBeforeAnythingIsRead) {
  const std::string list = tree_.Write("list", Root() + "/a.htm\n");
  ASSERT_EQ(RunBatchCommand({"--files-from", list, "--part", tree_ / "a.part", Root()}).exit_code, kBatchDone);
  ASSERT_EQ(RunBatchCommand({"--files-from", list, "--part", tree_ / "b.part", Root()}).exit_code, kBatchDone);
  const std::string part_a = tree_.Read("a.part");
  ASSERT_EQ(::symlink("rows-target.tsv", (tree_ / "rows.tsv").c_str()), 0);  // leads nowhere yet
  ASSERT_EQ(::symlink("a.part", (tree_ / "part-link").c_str()), 0);
  const std::string kOverInput = " (it would be written over an input)";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"merge", "--output", tree_ / "a.part", tree_ / "a.part", tree_ / "b.part"},
       "--output and the part \"" + (tree_ / "a.part") + "\" name the same file: " + (tree_ / "a.part") + kOverInput},
      {{"merge", "--output", tree_ / "out.txt", "--json", tree_ / "part-link", tree_ / "a.part", tree_ / "b.part"},
       "--json and the part \"" + (tree_ / "a.part") + "\" name the same file: " + (tree_ / "part-link") + kOverInput},
      {{"--files-from", list, "--output", tree_ / "./list", Root()},
       "--output and --files-from name the same file: " + (tree_ / "./list") + kOverInput},
      {{"--files-from", list, "--part", list, Root()}, "--part and --files-from name the same file: " + list + kOverInput},
      {{"--output", tree_ / "rows-target.tsv", "--tsv", tree_ / "rows.tsv", Root()},
       "--output and --tsv name the same file: " + (tree_ / "rows.tsv")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchResult result = RunBatchCommand(c.args);
    EXPECT_EQ(result.exit_code, kBatchUsage);
    EXPECT_EQ(result.err, "keyw-batch: " + c.message + "\n");
  }
  EXPECT_EQ(tree_.Read("a.part"), part_a);
  EXPECT_EQ(tree_.Read("list"), Root() + "/a.htm\n");
  EXPECT_FALSE(tree_.Exists("rows-target.tsv"));
  EXPECT_FALSE(tree_.Exists("out.txt"));
}

// The inputs beside the parts and lists: archives (given, or named by a list), the stop
// list and the reference, in a run and in a merge. An output whose name was left out
// takes the next file's, an archive or a part, and is refused for what that file holds.
TEST_F(BatchEdges, AnOutputIsNeverWrittenOverAnArchiveOrAList) {
  const std::string warc = "WARC/1.0\r\nWARC-Type: resource\r\nWARC-Target-URI: file:///a.txt\r\n"
                           "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nwords\r\n\r\n";
  const std::string a = tree_.Write("crawl/a.warc", warc);
  const std::string b = tree_.Write("crawl/b.warc", warc);
  const std::string list = tree_.Write("archives.lst", a + "\n" + b + "\n");
  const std::string stop = tree_.Write("stop.txt", "the\n");
  const std::string reference = tree_.Write("ref.tsv", "word\tcount\tfiles\nthe\t3\t1\n");
  ASSERT_EQ(RunBatchCommand({"--archive", "--part", tree_ / "a.part", a}).exit_code, kBatchDone);
  ASSERT_EQ(RunBatchCommand({"--archive", "--part", tree_ / "b.part", b}).exit_code, kBatchDone);
  const std::string part_a = tree_.Read("a.part");
  const std::string kOverInput = " (it would be written over an input)";
  const std::string kNameMissing = "; an output never replaces one (is the output's own file name missing?)";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--archive", "--corpus", a, b}, "--corpus would be written over \"" + a + "\", which holds an archive" + kNameMissing},
      {{"--output", a, "--archive", a}, "--output and the archive \"" + a + "\" name the same file: " + a + kOverInput},
      {{"--archive", "--files-from", list, "--json", tree_ / "crawl/../crawl/b.warc", "--output", tree_ / "out.txt"},
       "--json and the archive \"" + b + "\" name the same file: " + (tree_ / "crawl/../crawl/b.warc") + kOverInput},
      {{"--words", "visible", "--stop-words", stop, "--corpus", stop, Root()},
       "--corpus and --stop-words name the same file: " + stop + kOverInput},
      {{"merge", "--corpus", tree_ / "a.part", tree_ / "b.part"},
       "--corpus would be written over \"" + (tree_ / "a.part") + "\", which holds a part" + kNameMissing},
      {{"merge", "--output", tree_ / "out.txt", "--stop-words", stop, "--json", stop, tree_ / "a.part"},
       "--json and --stop-words name the same file: " + stop + kOverInput},
      {{"merge", "--output", tree_ / "out.txt", "--reference", reference, "--keyness", reference, tree_ / "a.part"},
       "--keyness and --reference name the same file: " + reference + kOverInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchResult result = RunBatchCommand(c.args);
    EXPECT_EQ(result.exit_code, kBatchUsage);
    EXPECT_EQ(result.err, "keyw-batch: " + c.message + "\n");
  }
  EXPECT_EQ(tree_.Read("crawl/a.warc"), warc);
  EXPECT_EQ(tree_.Read("crawl/b.warc"), warc);
  EXPECT_EQ(tree_.Read("stop.txt"), "the\n");
  EXPECT_EQ(tree_.Read("ref.tsv"), "word\tcount\tfiles\nthe\t3\t1\n");
  EXPECT_EQ(tree_.Read("a.part"), part_a);
  EXPECT_FALSE(tree_.Exists("out.txt"));
  // A part made again replaces the part it was.
  EXPECT_EQ(RunBatchCommand({"--archive", "--part", tree_ / "a.part", a}).exit_code, kBatchDone);
}

// What an output may replace is told by the file's first bytes: archives and parts are
// inputs, anything an output writes (whatever its first page is named) is not.
TEST(InputKind, ArchivesAndPartsAreToldByTheirFirstBytes) {
  TempFolder tree;
  std::string tar(512, '\0');
  tar.replace(0, 5, "a.htm");
  tar.replace(257, 6, std::string("ustar\0", 6));
  const struct {
    std::string bytes;
    std::optional<std::string> kind;
  } cases[] = {
      {"WARC/1.1\r\nWARC-Type: warcinfo\r\n", "an archive"},
      {std::string("\x1f\x8b\x08\0\0\0\0\0", 8), "an archive"},      // gzip
      {std::string("BZh91AY&SY\0", 11), "an archive"},                  // bzip2
      {std::string("\xfd" "7zXZ\0\0\x04", 8), "an archive"},           // xz
      {"\x28\xb5\x2f\xfd\x04", "an archive"},                          // zstd
      {"PK\x03\x04\x14", "an archive"},                                  // zip
      {tar, "an archive"},
      {"keyw-part 3\ncode-page UTF-8\n", "a part"},
      {"WARC/x.htm**=|=**,warc\r\n", std::nullopt},  // a report whose first page is WARC/x.htm
      {"BZh.htm**=|=**,bzh\r\n", std::nullopt},
      {"word\tcount\tfiles\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(InputKindOf(tree.Write("file", c.bytes)), c.kind);
  }
  EXPECT_EQ(InputKindOf(tree / "none"), std::nullopt);
  EXPECT_EQ(InputKindOf("-"), std::nullopt);
}

// A file list that is no regular file is read as its bytes come, and one that cannot
// be a list is refused at once: /dev/zero gives an endless first path (or, with -0, an
// empty one), not gigabytes read first.
TEST_F(BatchEdges, AFileListThatCannotBeOneIsRefusedAsSoonAsItShows) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--files-from", "/dev/zero"},
       "File list \"/dev/zero\" holds a NUL byte (entry 1); are its paths NUL-separated (-0)?"},
      {{"-0", "--files-from", "/dev/zero"}, "File list \"/dev/zero\" holds an empty path (entry 1)"},
      {{"--files-from", tree_.Write("long", std::string(5000, 'x'))},
       "File list \"" + (tree_ / "long") + "\" holds a path of more than 4095 bytes, longer than any that opens (entry 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", tree_ / "out.txt", Root()});
    const BatchResult result = RunBatchCommand(args);
    EXPECT_EQ(result.exit_code, kBatchFailed);
    EXPECT_EQ(result.err, "keyw-batch: " + c.message + (c.message.ends_with(')') || c.message.ends_with('?') ? "\n" : ".\n"));
  }
  EXPECT_FALSE(tree_.Exists("out.txt"));

  // A pipe's list is read to its end like a file's.
  const std::string fifo = tree_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const std::string list = Root() + "/b.htm\n" + Root() + "/a.htm\n";
    const bool written = fd >= 0 && ::write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size());
    ::_exit(written ? 0 : 1);
  }
  const BatchResult result = RunBatchCommand({"--files-from", fifo, "--output", "-", Root()});
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_EQ(result.exit_code, kBatchDone) << result.err;
  EXPECT_THAT(result.out, ::testing::StartsWith("b.htm**=|=**\r\na.htm**=|=**,alpha\r\n"));
}

// --list --sort prints the sorted list, and the outputs their names; on a terminal a
// name's control bytes and bidi overrides are escaped, into a pipe or a file it goes as
// found.
TEST_F(BatchEdges, TheFoundListIsSortedOnAskingAndEscapedOnATerminal) {
  tree_.Write("root/sub/0.htm", "x");
  tree_.Write("root/c\x1b]0;t\x07\xe2\x80\xae.htm", "x");
  std::ostringstream out;
  std::ostringstream err;
  const std::string root = Root();
  const std::vector<std::string_view> sorted = {"--list", "--sort", root};
  ASSERT_EQ(BatchMain(sorted, {out, err, false, nullptr, false}), kBatchDone) << err.str();
  const std::vector<std::string> names = {root + "/a.htm", root + "/b.htm", root + "/c\x1b]0;t\x07\xe2\x80\xae.htm",
                                          root + "/sub/0.htm"};
  EXPECT_EQ(out.str(), names[0] + "\n" + names[1] + "\n" + names[2] + "\n" + names[3] + "\n");
  std::ostringstream shown;
  ASSERT_EQ(BatchMain(sorted, {shown, err, false, nullptr, true}), kBatchDone) << err.str();
  EXPECT_EQ(shown.str(), names[0] + "\n" + names[1] + "\n" + root + "/c\\x1b]0;t\\x07\\u202e.htm\n" + names[3] + "\n");

  // The outputs of a run and of a merge alike (a WARC record's URI is named so too):
  // escaped on a terminal, line breaks kept, and as they are into a pipe. A part is bytes.
  const std::string part = tree_ / "p.part";
  ASSERT_EQ(RunBatchCommand({"--sort", "--part", part, root}).exit_code, kBatchDone);
  const std::string raw = "c\x1b]0;t\x07\xe2\x80\xae.htm**=|=**\r\n";
  const std::string escaped = "c\\x1b]0;t\\x07\\u202e.htm**=|=**\r\n";
  for (const bool terminal : {false, true}) {
    for (const std::vector<std::string_view>& args :
         {std::vector<std::string_view>{"--sort", "--output", "-", root},
          std::vector<std::string_view>{"merge", "--output", "-", part}}) {
      std::ostringstream report;
      ASSERT_EQ(BatchMain(args, {report, err, false, nullptr, terminal}), kBatchDone) << err.str();
      EXPECT_THAT(report.str(), HasSubstr(terminal ? escaped : raw)) << args[0];
      EXPECT_THAT(report.str(), ::testing::StartsWith("a.htm**=|=**,alpha\r\n"));
    }
  }
  std::ostringstream part_bytes;
  ASSERT_EQ(BatchMain({"--sort", "--part", "-", root}, {part_bytes, err, false, nullptr, true}), kBatchDone);
  EXPECT_EQ(part_bytes.str(), tree_.Read("p.part"));
}

// A folder moved, during the search, from one not yet listed into one listed already:
// its pages were passed over, so the run names the changed folder and exits 3.
TEST_F(BatchEdges, ATreeThatChangesWhileItIsSearchedEndsWithExitThree) {
  tree_.Write("root/z/moved/lost.htm", "<p>lost</p>");
  bool moved = false;
  testing_hooks::AfterFolderListed([&](std::string_view folder_path) {
    if (moved || folder_path != Root() + "/") return;
    moved = true;
    std::filesystem::rename(tree_ / "root/z/moved", tree_ / "root/moved");
  });
  const BatchResult result = RunBatchCommand({"--output", tree_ / "out.txt", Root()});
  testing_hooks::AfterFolderListed(nullptr);
  ASSERT_TRUE(moved);
  EXPECT_EQ(result.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(result.err, "keyw-batch: the tree changed while it was searched: folder \"" + Root() +
                            "\" changed after it was listed\n");
  EXPECT_TRUE(tree_.Exists("out.txt"));

  // Left alone, the same tree is searched without a word.
  const BatchResult again = RunBatchCommand({"--output", tree_ / "out.txt", Root()});
  EXPECT_EQ(again.exit_code, kBatchDone) << again.err;
}

}  // namespace
}  // namespace keyw
