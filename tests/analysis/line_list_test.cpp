/*
 * Checks how a LineList turns text into entries and back, in memory and through files. Most tests
 * build a list with FromText or Append and compare the copy made by Entries, or the list's text
 * form. The file tests share a fixture that gives each test its own temporary folder.
 */
#include "analysis/line_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "platform/file_reading.h"

namespace keyw {
namespace {

using ::testing::ElementsAreArray;

// The bytes are copied into strings, so the result stays valid when the list passed in is a
// temporary.
std::vector<std::string> Entries(const LineList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

LineList FromText(std::string_view text) {
  LineList list;
  list.SetText(text);
  return list;
}

TEST(LineList, SetTextSplitsAtEveryKindOfLineBreak) {
  using namespace std::string_literals;
  // CR LF is one break, but LF CR is two, so "a\n\rb" has an empty entry in the middle. A break at
  // the very end opens no further entry, and a NUL ends the text. The s suffix is needed there: a
  // plain literal would already be cut at the NUL when converted to std::string.
  struct Case {
    std::string text;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\n\r\nb", {"a", "", "", "b"}},
      {"a\0b"s, {"a"}},
      {"\0a"s, {}},
      {"\r", {""}},
      {"\n\n", {"", ""}},
      {" a \t", {" a \t"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(Entries(FromText(c.text)), ElementsAreArray(c.entries)) << c.text;
  }
}

// Ending each entry with CR LF, the last included, is what tells an empty list ("") from a list of
// one empty entry ("\r\n") and makes the round trip exact.
TEST(LineList, TextFormEndsEveryEntryWithCrLf) {
  LineList list;
  EXPECT_EQ(list.Text(), "");
  list.Append("");
  EXPECT_EQ(list.Text(), "\r\n");
  list.Clear();
  list.Append("a");
  list.Append("");
  EXPECT_EQ(list.Text(), "a\r\n\r\n");
  EXPECT_EQ(Entries(FromText(list.Text())), Entries(list));  // round trip
}

TEST(LineList, AppendedLineBreaksSplitOnlyWhenTheTextIsSetAgain) {
  LineList list;
  // Append returns the index of the new entry and does not look for breaks in it, so such an entry
  // does not survive a round trip: two entries come back as three.
  EXPECT_EQ(list.Append("x\r\ny"), 0u);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Append(""), 1u);
  EXPECT_THAT(Entries(FromText(list.Text())), ElementsAreArray({"x", "y", ""}));
}

TEST(LineList, IndexOutOfBoundsFails) {
  LineList list = FromText("a\r\nb");
  EXPECT_EQ(list.At(1), "b");
  for (long long bad : {-1LL, 2LL, 100LL}) {
    try {
      list.At(bad);
      ADD_FAILURE() << "no failure for " << bad;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  EXPECT_EQ(list.Count(), 2u);
}

TEST(LineList, CopyFromReplacesTheEntries) {
  LineList a = FromText("1\r\n2");
  LineList b = FromText("x");
  b.CopyFrom(a);
  EXPECT_THAT(Entries(b), ElementsAreArray({"1", "2"}));
}

class LineListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X characters, so the pattern has to be a writable
    // array, not a pointer to a literal.
    char pattern[] = "/tmp/keyw-lines-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(LineListFiles, LoadTakesBytesAsTheyAre) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is loaded.
  std::ofstream(Path("plain"), std::ios::binary) << "x\ny";
  std::ofstream(Path("bom"), std::ios::binary) << "\xEF\xBB\xBFhi\r\n";
  LineList list;
  list.LoadFromFile(Path("plain"));
  EXPECT_THAT(Entries(list), ElementsAreArray({"x", "y"}));
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
  list.LoadFromFile(Path("bom"));
  // The byte order mark stays part of the first entry, and the entries of the earlier load are
  // gone.
  EXPECT_THAT(Entries(list), ElementsAreArray({"\xEF\xBB\xBFhi"}));
}

TEST_F(LineListFiles, FailedLoadLeavesTheListAlone) {
  LineList list = FromText("keep");
  EXPECT_THROW(list.LoadFromFile(Path("missing")), Failure);
  EXPECT_THAT(Entries(list), ElementsAreArray({"keep"}));
}

TEST_F(LineListFiles, SaveWritesExactlyTheTextForm) {
  // The old content is longer than the 7 bytes saved, so a save that did not truncate the file
  // would leave a tail behind.
  std::ofstream(Path("out"), std::ios::binary) << "a much longer old content";
  LineList list;
  list.Append("a");
  list.Append("");
  list.Append("");
  list.SaveToFile(Path("out"));
  EXPECT_EQ(ReadWholeFile(Path("out")), "a\r\n\r\n\r\n");
  LineList().SaveToFile(Path("empty"));
  EXPECT_EQ(ReadWholeFile(Path("empty")), "");
}

}  // namespace
}  // namespace keyw
