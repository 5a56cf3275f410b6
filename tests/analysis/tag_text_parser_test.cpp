/*
 * Checks TagTextParser on small files written to a temporary folder and on text handed over
 * directly. The full scan, started by SetFileName, ScanFile, ScanCurrentFile or ScanText, delivers
 * key, fragment and whole text to the handler set beforehand; ScanFileFragments and
 * ScanFileBytesRawFragments deliver fragments from the bytes. Both ways must give the same
 * fragments, except that the full scan refuses a file whose fragments add up to too much. The
 * rules have to be set before a scan, since SetFileName scans at once.
 */
#include "analysis/tag_text_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

#include "platform/file_reading.h"
#include "reference.h"
#include "test_files.h"

namespace keyw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace std::string_literals;
using namespace testing_support;

// A parser with the given rule lines that records what it delivers.
// What ScanFileFragments hands over for path.
std::vector<std::string> FragmentsWithoutText(const std::string& path,
                                              const std::vector<std::string>& rule = {"New", ">", "<", "-1", "0"}) {
  TagTextParser parser;
  parser.SetParser(ListOf(rule));
  std::vector<std::string> fragments;
  parser.ScanFileFragments(path, [&](std::string_view fragment) { fragments.emplace_back(fragment); });
  return fragments;
}

// The handler holds this object's address, so the object must stay where it was built for as long
// as its parser scans.
struct RecordingParser {
  explicit RecordingParser(const std::vector<std::string>& rule = {"New", ">", "<", "-1", "0"}) {
    parser.SetParser(ListOf(rule));
    parser.SetOnKeyFound([this](std::string_view key, std::string_view results, std::string_view original) {
      keys.emplace_back(key);
      fragments.emplace_back(results);
      // Overwritten on each delivery, so it ends up holding the text handed over with the last
      // fragment.
      original_line = original;
    });
  }
  TagTextParser parser;
  std::vector<std::string> keys, fragments;
  std::string original_line;
};

// In "<p>Hello</p>" the first ">" gives "Hello"; the last one has no "<" after it and still
// delivers an empty fragment. A ">" inside a fragment starts another one, so "a > b" is followed
// by " b".
TEST(TagTextParser, DeliversTheTextAfterEachGreaterThanUpToTheNextLessThan) {
  TempFolder folder;
  struct Case {
    std::string bytes;
    std::vector<std::string> fragments;
  } cases[] = {
      {"<p>Hello</p>", {"Hello", ""}},
      {"<b>x</b>\n<i>y</i>", {"x", "\r\n", "y", ""}},
      {"<b>a > b</b>", {"a > b", " b", ""}},  // overlapping fragments
      {"<p>tail text", {""}},
      {"a > b", {""}},
      {"no markup at all", {}},
      {"", {}},
      {"<b>x\ry</b>", {"x\r\ny", ""}},
      {"<b>x</b>\0<i>y</i>"s, {"x", ""}},          // nothing from the first NUL on
      {"<\0p\0>\0h\0i\0<\0/\0p\0>\0"s, {}},        // UTF-16
      {"<a>\t \n<b>", {"\t \r\n", ""}},
  };
  for (const Case& c : cases) {
    RecordingParser recorder;
    const std::string path = WriteBytes(folder / "page.htm", c.bytes);
    // Stores the name and scans right away; the handler must already be in place, which
    // RecordingParser's constructor sees to.
    recorder.parser.SetFileName(path);
    EXPECT_THAT(recorder.fragments, ElementsAreArray(c.fragments)) << c.bytes;
    EXPECT_THAT(FragmentsWithoutText(path), ElementsAreArray(c.fragments)) << c.bytes;
  }
}

// Compares both scans on short random strings, where line breaks, NUL bytes and missing end texts
// meet in combinations that the fixed cases do not list.
TEST(TagTextParser, FragmentsWithoutTheTextAgreeWithTheFullScan) {
  TempFolder folder;
  const std::string path = folder / "random.htm";
  // The second '>' makes starts more frequent. '\0' must stay last, because the even rounds drop
  // it by shortening the range by one.
  const char alphabet[] = {'<', '>', '>', 'a', ' ', '\r', '\n', '\0'};
  std::mt19937 random(11);
  for (int round = 0; round < 1000; ++round) {
    std::string bytes(random() % 24, ' ');
    for (char& c : bytes) c = alphabet[random() % (round % 2 == 0 ? sizeof alphabet - 1 : sizeof alphabet)];
    WriteBytes(path, bytes);
    // In the text form an LF comes after a CR, so the end text "<\n" is not found there even where
    // the bytes hold it. The byte scan has to reach the same result without building that text.
    for (const auto& rule : {std::vector<std::string>{"New", ">", "<", "-1", "0"},
                             std::vector<std::string>{"Two", ">", "<\n", "0", "0"}}) {
      RecordingParser full(rule);
      full.parser.ScanFile(path);
      ASSERT_EQ(FragmentsWithoutText(path, rule), full.fragments) << ::testing::PrintToString(bytes);
      // The program's rule against the plain reference: the text form, then every ">".
      if (rule[0] == "New") {
        ASSERT_EQ(full.fragments, reference::Fragments(reference::Text(reference::SetText(bytes))))
            << ::testing::PrintToString(bytes);
      }
    }
  }
}

// The last line "y" has no line break in the file, yet the text handed over ends in one, and the
// lone LF arrives as CR LF: that is the text form, not the file's bytes.
TEST(TagTextParser, HandsTheRuleKeyAndTheWholeScannedText) {
  TempFolder folder;
  RecordingParser recorder;
  recorder.parser.SetFileName(WriteBytes(folder / "a.htm", "<p>x</p>\ny"));
  EXPECT_THAT(recorder.keys, ElementsAre("New", "New"));
  EXPECT_EQ(recorder.original_line, "<p>x</p>\r\ny\r\n");
}

// In cases D and E the end text is already found at the start text's first byte, before any
// content begins, and the fragment is empty. In F the search goes on after the first ">>", so the
// third ">" belongs to the fragment.
TEST(TagTextParser, OtherRulesMatchInStartOrder) {
  struct Case {
    // Rules are laid out flat, five entries to a rule: key, start text, end text and two more.
    std::vector<std::string> rules;
    std::string text;
    std::vector<std::string> fragments;
  } cases[] = {
      // Two rules; their matches interleave by start position.
      {{"A", "[", "]", "0", "0", "B", "(", ")", "0", "0"}, "x[1](2)[3", {"1", "2", ""}},
      // Longer texts; the end text is looked for from the start text's own position.
      {{"C", "<!--", "-->", "0", "0"}, "a<!--c-->b<!--d", {"c", ""}},
      {{"D", "<a", "<", "0", "0"}, "<a>x</a>", {""}},
      {{"E", ">", ">", "0", "0"}, "a>b>c", {"", ""}},
      // Start texts do not overlap each other.
      {{"F", ">>", "<", "0", "0"}, ">>>x<", {">x"}},
      // An incomplete last group is no rule.
      {{"New", ">", "<", "-1", "0", "G", "x"}, "<p>a<", {"a"}},
  };
  for (const Case& c : cases) {
    RecordingParser recorder(c.rules);
    recorder.parser.ScanText(c.text);
    EXPECT_THAT(recorder.fragments, ElementsAreArray(c.fragments)) << c.text;
  }
}

TEST(TagTextParser, NoRegularFileGivesNothingAndNoFailure) {
  TempFolder folder;
  const std::string fifo = folder / "fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, so a parser that simply
  // opened this path would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {folder / "missing.htm", folder.path(), fifo}) {
    RecordingParser recorder;
    EXPECT_NO_THROW(recorder.parser.SetFileName(path));
    // The name is stored even though there was nothing to scan, so ScanCurrentFile below works on
    // the same path.
    EXPECT_EQ(recorder.parser.FileName(), path);
    EXPECT_NO_THROW(recorder.parser.ScanCurrentFile());
    EXPECT_THAT(recorder.fragments, IsEmpty()) << path;
    EXPECT_THAT(FragmentsWithoutText(path), IsEmpty()) << path;
  }
}

TEST(TagTextParser, UnreadableFileFailsBeforeDeliveringAnything) {
  TempFolder folder;
  const std::string path = WriteBytes(folder / "locked.htm", "<p>x</p>");
  // The hook makes the open fail with EACCES whoever runs the test; file permissions would not
  // stop root.
  testing_hooks::FailOpenForReading(path, EACCES);
  RecordingParser recorder;
  EXPECT_EQ(FailureMessage([&] { recorder.parser.SetFileName(path); }),
            "Cannot open file \"" + path + "\". Permission denied");
  // A failed scan does not undo the new name, and so ScanCurrentFile tries the same path and
  // reports the same failure.
  EXPECT_EQ(recorder.parser.FileName(), path);
  EXPECT_EQ(FailureMessage([&] { recorder.parser.ScanCurrentFile(); }),
            "Cannot open file \"" + path + "\". Permission denied");
  EXPECT_EQ(FailureMessage([&] { FragmentsWithoutText(path); }),
            "Cannot open file \"" + path + "\". Permission denied");
  // Takes the hook back; left in place it would outlast this test's own objects.
  testing_hooks::FailOpenForReading("", 0);
  EXPECT_THAT(recorder.fragments, IsEmpty());
}

// SetFileName compares the name exactly, letter case included. The two files need a case-sensitive
// file system: elsewhere the second write would replace the first file and "x" would not be
// delivered.
TEST(TagTextParser, SettingTheStoredNameAgainScansNothing) {
  TempFolder folder;
  const std::string path = WriteBytes(folder / "Page.htm", "<p>x</p>");
  WriteBytes(folder / "page.htm", "<p>y</p>");
  RecordingParser recorder;
  recorder.parser.SetFileName(path);
  recorder.parser.SetFileName(path);
  EXPECT_THAT(recorder.fragments, ElementsAre("x", ""));
  recorder.parser.ScanCurrentFile();  // always scans
  EXPECT_THAT(recorder.fragments, ElementsAre("x", "", "x", ""));
  recorder.parser.SetFileName(folder / "page.htm");  // differs in letter case only
  EXPECT_THAT(recorder.fragments, ElementsAre("x", "", "x", "", "y", ""));
}

// The bound is 16 times the text's length plus 64 MiB, and a total equal to it is still accepted:
// for a text of 100 bytes that is 1600 + 67108864, and one byte more is too much.
TEST(TagTextParser, OverlapBoundOfTheTextScanAndNoneForTheBytes) {
  EXPECT_FALSE(TagTextParser::FragmentsOverlapTooMuch(16 * 100 + (64ull << 20), 100));
  EXPECT_TRUE(TagTextParser::FragmentsOverlapTooMuch(16 * 100 + (64ull << 20) + 1, 100));

  // n ">" then "<": the fragments add up to about n * n / 2 bytes. The scan of the text
  // refuses them past the bound; the bytes as read give them all.
  TempFolder folder;
  for (const auto& rule : {std::vector<std::string>{"New", ">", "<", "-1", "0"},
                           std::vector<std::string>{"Two", ">", "<<", "0", "0"}}) {
    RecordingParser over(rule);
    // 12000 ">" give fragments of 11999 down to 0 bytes, 71994000 in all, against a bound of about
    // 67.3 million. The 11000 used further down give 60494500 and pass.
    const std::string path = WriteBytes(folder / "over.htm", std::string(12000, '>') + "<<");
    const std::string message = "Cannot scan file \"" + path + "\". Its text fragments overlap too much.";
    EXPECT_EQ(FailureMessage([&] { over.parser.SetFileName(path); }), message);
    // The total is checked before the first delivery, so a refused file leaves no partial result
    // behind.
    EXPECT_THAT(over.fragments, IsEmpty());
    EXPECT_EQ(FragmentsWithoutText(path, rule).size(), 12000u);

    TagTextParser under;
    under.SetParser(ListOf(rule));
    size_t count = 0;
    unsigned long long bytes = 0;
    under.SetOnKeyFound([&](std::string_view, std::string_view results, std::string_view) {
      ++count;
      bytes += results.size();
    });
    under.ScanText(std::string(11000, '>') + "<<\r\n", "under.htm");
    EXPECT_EQ(count, 11000u);
    EXPECT_EQ(bytes, 10999ull * 11000 / 2);
  }

  // n times ">" LF, then "<": the fragments hold 1, 2, ... n LF bytes, each two bytes in
  // the text form, which brings them past the bound at n = 7000 but not at 6500.
  for (const auto& [n, over] : {std::pair{6500, false}, std::pair{7000, true}}) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += ">\n";
    const std::string path = WriteBytes(folder / "lines.htm", bytes + "<");
    TagTextParser parser;
    parser.SetParser(ListOf({"New", ">", "<", "-1", "0"}));
    EXPECT_EQ(FailureMessage([&] { parser.SetFileName(path); }).empty(), !over) << n;
    EXPECT_EQ(FailureMessage([&] { parser.ScanFileFragments(path, [](std::string_view) {}); }), "") << n;
  }
}

// A stretch is the text from the first start byte up to the next end byte when it holds more start
// bytes. The handler gets the longest fragment and the number of fragments; the others are its
// tails, so "a > b|2" stands for "a > b" and " b".
TEST(TagTextParser, StretchesOfSeveralStartBytesGoToTheStretchHandler) {
  struct Case {
    std::string bytes;
    std::vector<std::string> fragments;  // one by one
    std::vector<std::string> stretches;  // "first|count"
  };
  const std::vector<Case> cases = {
      {"<b>a > b</b>", {""}, {"a > b|2"}},
      {"<p>x</p>", {"x", ""}, {}},
      {">>a>\r\nb<c>d<>", {"d", ""}, {">a>\r\nb|3"}},
      {"> a > b", {"", ""}, {}},  // no end byte: empty fragments, no stretch
      {"x>1>2>3<>", {""}, {"1>2>3|3"}},
  };
  TagTextParser parser;
  parser.SetParser(ListOf({"New", ">", "<", "-1", "0"}));
  for (const Case& c : cases) {
    std::vector<std::string> fragments, stretches;
    const TagTextParser::StretchHandler stretch = [&](std::string_view first, unsigned long long n) {
      stretches.push_back(std::string(first) + "|" + std::to_string(n));
    };
    parser.ScanFileBytesRawFragments(
        c.bytes, [&](std::string_view fragment) { fragments.emplace_back(fragment); }, &stretch,
        /*every_stretch_whole=*/true);
    EXPECT_EQ(fragments, c.fragments) << c.bytes;
    EXPECT_EQ(stretches, c.stretches) << c.bytes;
  }
  // Without every_stretch_whole, only stretches whose fragments add up to several times
  // their length go to the stretch handler.
  for (const auto& [bytes, whole] : {std::pair{"<p>" + std::string(20, '>') + "<", false},
                                     std::pair{"<p>" + std::string(400, '>') + "<", true}}) {
    unsigned long long one_by_one = 0, stretched = 0;
    const TagTextParser::StretchHandler stretch = [&](std::string_view, unsigned long long n) { stretched += n; };
    parser.ScanFileBytesRawFragments(bytes, [&](std::string_view) { ++one_by_one; }, &stretch);
    // Length minus 3 is the number of ">": only "<", "p" and the closing "<" are something else.
    // The short input's 21 fragments add up to 210 bytes and still go one by one; the long one's
    // 401 reach 80200 and go as a stretch.
    EXPECT_EQ(stretched, whole ? bytes.size() - 3 : 0) << bytes.size();
    EXPECT_EQ(one_by_one, whole ? 0 : bytes.size() - 3) << bytes.size();
  }
}

}  // namespace
}  // namespace keyw
