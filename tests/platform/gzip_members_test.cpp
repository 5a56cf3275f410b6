// Gzip data read member by member: every member's check, the bytes between and after
// members, a member cut short, damage that looks like a member, a member too large to
// hold, and a read that fails; from an input that can go back (a file) and from one that
// cannot (a pipe), read a few bytes at a time as well as whole.
#include "platform/gzip_members.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/deflated.h"
#include "tests/support/memory_input.h"

namespace keyw {
namespace {

// One gzip member of text; level 0 stores the text as it is, so a test can change it.
std::string Gzip(std::string_view text, int level = 0) { return Deflated(text, 15 + 16, level); }

std::string Changed(std::string bytes, size_t at, char to) {
  bytes[at] = to;
  return bytes;
}

struct Reading {
  std::string text;
  std::vector<std::string> told;  // the damage in order, "fatal: " before what ends the data
  bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* os) {
  *os << "text \"" << r.text.substr(0, 80) << (r.text.size() > 80 ? "...\"" : "\"") << " told {";
  for (const std::string& t : r.told) *os << "\n  " << t;
  *os << "}";
}

Reading ReadAll(ByteInput& input) {
  GzipMembers members(input);
  Reading reading;
  // Bounded, so that a reader that never ends fails the test instead of hanging it.
  for (int calls = 0; calls < 100000; ++calls) {
    std::optional<ArchiveDamage> damage;
    const std::string_view block = members.NextBlock(&damage);
    if (damage) {
      reading.told.push_back((damage->fatal ? "fatal: " : "") + damage->reason);
      continue;
    }
    if (block.empty()) return reading;
    reading.text += block;
  }
  ADD_FAILURE() << "no end";
  return reading;
}

const std::string kOne = Gzip("one ");
const std::string kTwo = Gzip("two ");
const std::string kThree = Gzip("three");
const size_t k1 = kOne.size();
const size_t k2 = kTwo.size();

std::string Span(size_t first, size_t last) { return std::to_string(first) + " to " + std::to_string(last); }

TEST(GzipMembers, DamageIsToldWhereItLiesAndTheMembersAfterItRead) {
  // What a file of gzip members reads as, the same from a file and from a pipe.
  const std::string all = kOne + kTwo + kThree;
  // A header that looks right (deflate, no reserved flag) over data that is not.
  const std::string lookalike = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x07", 11);
  struct Case {
    const char* name;
    std::string bytes;
    Reading expected;
  };
  const Case cases[] = {
      {"members one after another", all, {"one two three", {}}},
      {"empty", "", {"", {}}},
      {"an empty member", kOne + Gzip("") + kThree, {"one three", {}}},
      {"deflated members", Gzip("one ", 9) + Gzip("two ", 1), {"one two ", {}}},
      {"a line break between members",
       kOne + "\r\n" + kTwo + kThree,
       {"one two three", {"bytes " + Span(k1, k1 + 1) + " are no gzip member and are left out"}}},
      {"zeros between members",
       kOne + std::string(512, '\0') + kTwo + kThree,
       {"one two three", {"bytes " + Span(k1, k1 + 511) + " are no gzip member and are left out"}}},
      {"a member's magic damaged",
       kOne + Changed(kTwo, 1, 't') + kThree,
       {"one three", {"bytes " + Span(k1, k1 + k2 - 1) + " are no gzip member and are left out"}}},
      {"a reserved flag",
       kOne + Changed(kTwo, 3, '\x80') + kThree,
       {"one three",
        {"the gzip member at byte " + std::to_string(k1) + " is damaged (unknown header flags set); bytes " +
         Span(k1, k1 + k2 - 1) + " are left out"}}},
      {"a member's text changed",
       kOne + Changed(kTwo, kTwo.find("two"), 'T') + kThree,
       {"one three",
        {"the gzip member at byte " + std::to_string(k1) + " is damaged (its CRC-32 does not match its text); bytes " +
         Span(k1, k1 + k2 - 1) + " are left out"}}},
      {"a member's length changed",
       kOne + Changed(kTwo, k2 - 4, '\x05') + kThree,
       {"one three",
        {"the gzip member at byte " + std::to_string(k1) + " is damaged (its length does not match its text); bytes " +
         Span(k1, k1 + k2 - 1) + " are left out"}}},
      {"bytes after the last member",
       all + "junk",
       {"one two three", {"bytes " + Span(all.size(), all.size() + 3) + " are no gzip member and are left out"}}},
      {"one byte after the last member",
       all + "\n",
       {"one two three", {"byte " + std::to_string(all.size()) + " is no gzip member and is left out"}}},
      {"the last member cut in its text",
       all.substr(0, all.size() - 10),
       {"one two thr", {"fatal: truncated gzip input"}}},
      {"the last member cut in its check", all.substr(0, all.size() - 3), {"one two three", {"fatal: truncated gzip input"}}},
      {"what looks like a member in damage",
       kOne + "xx" + lookalike + kTwo,
       {"one two ", {"bytes " + Span(k1, k1 + 12) + " are no gzip member and are left out"}}},
      {"a member found past damage, cut short",
       kOne + "xx" + kTwo.substr(0, 20),
       {"one ", {"bytes " + Span(k1, k1 + 21) + " are no gzip member and are left out"}}},
  };
  for (const Case& c : cases) {
    for (const bool seekable : {true, false}) {
      for (const size_t most : {size_t{3}, SIZE_MAX}) {
        SCOPED_TRACE(std::string(c.name) + (seekable ? ", file" : ", pipe") + ", reads of " +
                     (most == 3 ? "3 bytes" : "any size"));
        MemoryInput input(c.bytes, seekable, most);
        EXPECT_EQ(ReadAll(input), c.expected);
      }
    }
  }
}

TEST(GzipMembers, AMemberTooLargeToHoldIsCheckedBeforeItsTextGoes) {
  std::string text;
  while (text.size() < (size_t{9} << 20)) text += "word" + std::to_string(text.size()) + " ";
  const std::string big = Gzip(text, 1);
  const std::string damaged = Changed(Gzip(text), Gzip(text).size() - 20, '#');  // stored: its text
  const std::string lost = "the gzip member at byte " + std::to_string(k1) + " is damaged (its CRC-32 does not match its text)";
  {
    MemoryInput whole(kOne + big + kThree);
    EXPECT_EQ(ReadAll(whole), (Reading{"one " + text + "three", {}}));
    MemoryInput file(kOne + damaged + kThree);
    EXPECT_EQ(ReadAll(file),
              (Reading{"one three", {lost + "; bytes " + Span(k1, k1 + damaged.size() - 1) + " are left out"}}));
  }
  // A pipe cannot be read twice: the text goes as it comes, and the damage is told with
  // what it means for the text before it.
  MemoryInput pipe(kOne + damaged + kThree, false);
  const Reading from_pipe = ReadAll(pipe);
  EXPECT_TRUE(from_pipe.text.starts_with("one " + text.substr(0, 4 << 20)));
  EXPECT_TRUE(from_pipe.text.ends_with("three"));
  EXPECT_EQ(from_pipe.told, std::vector<std::string>{lost + ", and the text read from it before was not checked; bytes " +
                                                     Span(k1, k1 + damaged.size() - 1) + " are left out"});
  // Cut short, it is read up to the cut, as a download cut short.
  MemoryInput cut(kOne + big.substr(0, big.size() / 2));
  const Reading from_cut = ReadAll(cut);
  EXPECT_TRUE(from_cut.text.starts_with("one " + text.substr(0, 4 << 20)));
  EXPECT_EQ(from_cut.told, std::vector<std::string>{"fatal: truncated gzip input"});
}

TEST(GzipMembers, TheSearchPastDamageIsBoundedAndReadErrorsEndTheData) {
  // A pipe may never end: past 64 MiB of damage the search for a member stops.
  const std::string zeros(size_t{65} << 20, '\0');
  MemoryInput pipe(kOne + zeros + kTwo, false);
  const Reading from_pipe = ReadAll(pipe);
  EXPECT_EQ(from_pipe.text, "one ");
  ASSERT_EQ(from_pipe.told.size(), 1u);
  EXPECT_TRUE(from_pipe.told[0].starts_with("fatal: no gzip member in bytes " + std::to_string(k1) + " to "))
      << from_pipe.told[0];
  MemoryInput file(kOne + zeros + kTwo);
  EXPECT_EQ(ReadAll(file).text, "one two ");

  // Damage made of headers nested in one another, each followed by a stored block of
  // 64 KiB: every one is a member to try, each to 64 KiB. The trying stops once 256 MiB
  // more than the file were inflated in vain.
  const std::string nested_header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x00\xff\xff\x00\x00", 15);
  std::string nested;
  while (nested.size() < (size_t{2} << 20)) nested += nested_header;
  for (const bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "file" : "pipe");
    MemoryInput input(kOne + nested + kTwo, seekable);
    const Reading reading = ReadAll(input);
    EXPECT_EQ(reading.text, "one ");
    ASSERT_FALSE(reading.told.empty());
    EXPECT_TRUE(reading.told.back().starts_with("fatal: the gzip member at byte ")) << reading.told.back();
    EXPECT_TRUE(reading.told.back().ends_with(", where the search for one stops")) << reading.told.back();
  }

  MemoryInput failing(kOne + kTwo + kThree, true, SIZE_MAX, k1 + 5);
  EXPECT_EQ(ReadAll(failing), (Reading{"one ", {"fatal: Input/output error"}}));
}

}  // namespace
}  // namespace keyw
