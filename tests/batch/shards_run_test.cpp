// Shards: the part file's format (every truncation and every damaged byte refused), and
// whole runs split by --files-from into parts whose merge writes one run's outputs byte
// for byte, with the input passed over told again; parts that cannot be merged are
// refused with nothing written. (tests/batch/shards_parallel_test.sh runs the shards
// through GNU parallel.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "batch/batch_main.h"
#include "shards/part.h"
#include "shards/part_checks.h"
#include "shards/part_reader.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "platform/file_reading.h"
#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;

// Returns the text of the Failure that decoding throws, or "" when the bytes are accepted, so a
// test for refusal compares with "". Another kind of exception is not caught here and fails the
// test by itself.
std::string FailureOf(std::string_view bytes) {
  try {
    DecodePart(bytes, "p.part");
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

// A small part with the awkward values the format has to carry: line breaks, tabs and a NUL inside
// fields, empty fields, and both kinds of PassedOver. The values agree with each other: ngrams is
// 2 and the one phrase has two words, and the place line has x, the kwic word, in its fourth
// field.
Part SamplePart() {
  Part part;
  part.code_page = "UTF-8";
  part.locale = "en_US";
  part.folder = "/site";
  part.masks = "*.htm";
  part.files.push_back(PageRecord{"/site/a\nb.htm", "a\nb.htm**=|=**,x", ",x", "{\"path\": 1}", "/site\tx\n", 12, 3, "", 0});
  // The length is given because a plain literal would end at the NUL: 6 bytes of "/site/", the NUL
  // and 5 bytes of "c.htm" make 12.
  part.files.push_back(PageRecord{std::string("/site/\0c.htm", 12), "", "", "{}", "", 0, 0, "", 0});
  part.messages.push_back(PassedOver{false, "cannot enter folder \"/site/x\": Permission denied"});
  part.messages.push_back(PassedOver{true, "Cannot open file \"/site/d.htm\". Permission denied."});
  part.collation = "icu 72.1 collator 153.120.49.132";
  // The word is in 2 files, as many as the part has pages; a larger number would make the part
  // refused when it is read.
  part.corpus.push_back(CorpusWord{"x", 7, 2});
  part.corpus.push_back(CorpusWord{"\twide", 1, 1});
  part.ngrams = 2;
  part.phrases.push_back(CorpusWord{"x \twide", 1, 1});
  part.kwic = "x";
  part.files[0].concordance = "/site/a\\nb.htm\t0\t\tx\t\n";
  return part;
}

TEST(PartFile, ReadsBackWhatWasWrittenAndRefusesEveryTruncationAndDamagedByte) {
  const Part part = SamplePart();
  const std::string bytes = EncodePart(part);
  EXPECT_EQ(DecodePart(bytes, "p.part"), part);
  // Pins the first lines as text, so that a change of the header shows up here. SamplePart sets no
  // encoding, so "encoding auto" is what a part holds by default.
  EXPECT_THAT(bytes, ::testing::StartsWith(
                        "keyw-part 4\ncode-page UTF-8\nlocale en_US\ncollation icu 72.1 collator 153.120.49.132\n"
                        "encoding auto\n\n"));

  // Runs over each proper prefix, the empty one included. The message is left open, since a cut in
  // the first line may be told otherwise than one further on.
  for (size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_NE(FailureOf(bytes.substr(0, size)), "") << "truncated to " << size;
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    // Flipping one bit gives another byte whatever was there, as 'k' (0x6B) becomes 'K' (0x4B), so
    // no round of the loop tests undamaged bytes.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    EXPECT_NE(FailureOf(damaged), "") << "byte " << at;
  }
  // Bytes after the end are refused as well as missing ones, so two parts written one after the
  // other into a file do not pass for the first.
  EXPECT_EQ(FailureOf(bytes + "x"), "Part \"p.part\" is damaged or truncated");
  EXPECT_EQ(FailureOf(bytes.substr(0, bytes.size() - 1)), "Part \"p.part\" is damaged or truncated");
  // The version is judged before the rest: these two lines are no whole part of any kind, yet the
  // message names the version and not damage.
  EXPECT_EQ(FailureOf("keyw-part 1\ncode-page UTF-8\n"),
            "Part \"p.part\" has format version 1; this keyw-batch reads version 4");
  EXPECT_EQ(FailureOf("a.htm**=|=**,x\r\n"), "\"p.part\" is not a keyw-batch part");
  EXPECT_EQ(FailureOf(""), "\"p.part\" is not a keyw-batch part");
}

// Eight files in four folders, so that the order of finding is fixed, with words shared
// between the shards, a tab in a word and a line break in a file's name.
class ShardsTree : public ::testing::Test {
 protected:
  // Page n, from 1 to 8, asks for "common" n times, its own word 9 - n times and the word with a
  // tab n % 3 times, which is none for pages 3 and 6. The counts thus differ from page to page,
  // and a page lost or counted twice changes the totals.
  void SetUp() override {
    const char* const names[] = {"a.htm", "b/c.htm", "b/d.txt", "e/f\ng.htm",
                                 "e/h.html", "i/j.htm", "i/k.txt", "i/l.htm"};
    int n = 0;
    for (const char* name : names) {
      ++n;
      tree_.Write(std::string("site/") + name, "<p>" + Repeat("common", n) + Repeat("word" + std::to_string(n), 9 - n) +
                                                   Repeat("tab\tbed", n % 3) + "Common</p>");
    }
    // The order comes from the program's own listing, not from the names above, so that an index
    // into files_ is a place in the order of a whole run. It is NUL-separated because one name
    // holds a line break.
    const BatchResult listed = RunBatchCommand({"--list", "-0", Site()});
    ASSERT_EQ(listed.exit_code, kBatchDone) << listed.err;
    size_t start = 0;
    // Each path ends with a NUL, the last one too, so the loop stops when no NUL is left and start
    // then stands at the end of the output.
    for (size_t end; (end = listed.out.find('\0', start)) != std::string::npos; start = end + 1) {
      files_.push_back(listed.out.substr(start, end - start));
    }
    // The tests index files_ up to 7 and cut it at 8, so a listing of another length must stop
    // them here.
    ASSERT_EQ(files_.size(), 8u);
  }
  // Clears the hook here too, because a failed ASSERT leaves a test before its own reset and the
  // next test would then meet the failing page.
  void TearDown() override { testing_hooks::FailOpenForReading("", 0); }

  std::string Site() const { return tree_ / "site"; }

  // Writes a NUL-separated list of files[from, to) and returns its path.
  std::string Shard(size_t from, size_t to, const std::string& name) const {
    std::string list;
    // Adding the character '\0' appends one byte, where the literal "\0" would append nothing.
    // With from equal to to the list stays empty, which is how the tests make an empty shard.
    for (size_t i = from; i < to; ++i) list += files_[i] + '\0';
    return tree_.Write(name, list);
  }

  // A reference list that shares words with the tree and has some of its own.
  std::string Reference() const {
    // The tab inside the third word is written as a backslash and t, since a real tab would end
    // the column.
    return tree_.Write("reference.tsv", "word\tcount\tfiles\ncommon\t40\t3\nword3\t2\t1\ntab\\tbed\t1\t1\nother\t9\t2\n");
  }

  // The options for all eight outputs, without a folder or parts, so that the same list serves a
  // run and a merge. A merge takes phrases and places from its parts, so these must be made with
  // the same --ngrams 2 and --kwic common. --min-count 1 keeps the phrases that occur once, where
  // a lost shard shows first.
  std::vector<std::string> Outputs(const std::string& prefix) const {
    return {"--output", tree_ / (prefix + ".txt"), "--json", tree_ / (prefix + ".json"), "--corpus",
            tree_ / (prefix + ".corpus"), "--tsv", tree_ / (prefix + ".tsv"), "--html", tree_ / (prefix + ".html"),
            "--reference", Reference(), "--keyness", tree_ / (prefix + ".keyness"), "--ngrams", "2",
            "--phrases", tree_ / (prefix + ".phrases"), "--min-count", "1", "--kwic", "common", "--concordance",
            tree_ / (prefix + ".concordance"), "--kwic-max", "1000"};
  }

  // Compares byte for byte. The ASSERT leaves only this helper when a file is missing; the calling
  // test goes on.
  void ExpectSameOutputs(const std::string& a, const std::string& b) const {
    for (const char* extension : {".txt", ".json", ".corpus", ".tsv", ".html", ".keyness", ".phrases", ".concordance"}) {
      SCOPED_TRACE(extension);
      ASSERT_TRUE(tree_.Exists(a + extension));
      EXPECT_EQ(tree_.Read(a + extension), tree_.Read(b + extension));
    }
  }

  // Takes args by value and returns it longer, so calls can be nested. The inner list comes first:
  // With(With({"merge"}, Outputs("m")), parts) gives the command, its options and then the parts,
  // the order merge needs.
  static std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  TempFolder tree_;
  // The paths of the tree in the order a run finds them, filled by SetUp and only read after it.
  std::vector<std::string> files_;
};

TEST_F(ShardsTree, PartsOfAnyCutMergeIntoTheOutputsOfOneRun) {
  const BatchResult one = RunBatchCommand(With({"--quiet"}, With(Outputs("one"), {Site()})));
  ASSERT_EQ(one.exit_code, kBatchDone) << one.err;
  // Cuts that leave empty shards and a shard of one file, and one part for everything.
  const std::vector<std::vector<size_t>> cuts = {{0, 8}, {0, 3, 4, 8}, {0, 0, 1, 7, 8, 8}};
  // A cut lists boundaries: shard s holds the files from cut[s] up to but not including cut[s +
  // 1]. {0, 3, 4, 8} gives shards of 3, 1 and 4 files, and {0, 0, 1, 7, 8, 8} gives 0, 1, 6, 1 and
  // 0.
  for (const std::vector<size_t>& cut : cuts) {
    SCOPED_TRACE(::testing::PrintToString(cut));
    std::vector<std::string> parts;
    for (size_t s = 0; s + 1 < cut.size(); ++s) {
      const std::string part = tree_ / ("p" + std::to_string(s) + ".part");
      // The number of jobs alternates between 1 and 3, so the merged bytes must not depend on how
      // a shard was worked through. The list file may be written over for each shard, because the
      // run that reads it has ended by then.
      const BatchResult made = RunBatchCommand({"--files-from", Shard(cut[s], cut[s + 1], "list"), "-0", "--jobs",
                                                s % 2 == 0 ? "1" : "3", "--part", part, "--ngrams", "2", "--kwic", "common", Site()});
      ASSERT_EQ(made.exit_code, kBatchDone) << made.err;
      parts.push_back(part);
    }
    // The parts are given in the order of their shards, which is the order of one run; outputs
    // that list pages would differ in another order.
    const BatchResult merged = RunBatchCommand(With(With({"merge"}, Outputs("merged")), parts));
    ASSERT_EQ(merged.exit_code, kBatchDone) << merged.err;
    ExpectSameOutputs("merged", "one");
  }

  // A merge orders the parts' words itself: parts made under another collation version
  // give the same outputs.
  std::vector<std::string> foreign;
  for (const size_t s : {0, 1}) {
    const std::string name = tree_ / ("k" + std::to_string(s) + ".part");
    ASSERT_EQ(RunBatchCommand({"--files-from", Shard(s == 0 ? 0 : 3, s == 0 ? 3 : 8, "list"), "-0", "--part", name,
                               "--ngrams", "2", "--kwic", "common", Site()})
                  .exit_code,
              kBatchDone);
    // The part is decoded, changed and encoded again, which hashes it anew; the same change made
    // in the file's bytes would be refused as damage.
    Part part = DecodePart(tree_.Read("k" + std::to_string(s) + ".part"), name);
    // Makes sure the part names this process's collation version, so that the one put in its place
    // is really another.
    ASSERT_EQ(part.collation, Collator::Current().KeysVersion());
    part.collation = "icu 0.0 collator 0.0.0.0";
    foreign.push_back(tree_.Write("foreign" + std::to_string(s) + ".part", EncodePart(part)));
  }
  const BatchResult remade = RunBatchCommand(With(With({"merge"}, Outputs("remade")), foreign));
  ASSERT_EQ(remade.exit_code, kBatchDone) << remade.err;
  ExpectSameOutputs("remade", "one");
}

// One path a line on standard input; the run over the same list names the page's
// folder and masks as given.
TEST_F(ShardsTree, FilesFromReadsLinesFromStandardInputInTheirOrder) {
  std::string lines;
  // Page 5 before page 0, the reverse of the order of finding, so the output can only start with
  // page 5 if the list's order is kept.
  for (const size_t i : {5, 0}) lines += files_[i] + '\n';
  std::istringstream in(lines);
  std::ostringstream out;
  std::ostringstream err;
  // Calls BatchMain directly, since this lets a string stream stand for standard input.
  const int code = BatchMain({"--files-from", "-", "--output", "-", "--quiet"}, {out, err, false, &in});
  EXPECT_EQ(code, kBatchDone) << err.str();
  const std::string fifth = files_[5].substr(files_[5].rfind('/') + 1);
  const std::string first = files_[0].substr(files_[0].rfind('/') + 1);
  EXPECT_THAT(out.str(), ::testing::StartsWith(fifth + "**=|=**"));
  // The line break before the name shows that page 0 starts a later line of its own.
  EXPECT_THAT(out.str(), HasSubstr("\r\n" + first + "**=|=**"));

  // A line-separated list of a name with a line break reads as two names, the second
  // of them no page: told, not silently dropped.
  const auto with_break = std::find_if(files_.begin(), files_.end(), [](const std::string& path) {
    return path.find('\n') != std::string::npos;
  });
  ASSERT_NE(with_break, files_.end());
  std::istringstream broken(*with_break + "\n");
  std::ostringstream out2;
  std::ostringstream err2;
  EXPECT_EQ(BatchMain({"--files-from", "-", "--output", "-"}, {out2, err2, false, &broken}), kBatchInputLeftOut);
  EXPECT_THAT(err2.str(), HasSubstr("cannot read page"));

  // The blank line is the second entry, counted from 1. The list is refused as a whole: the pages
  // around the blank line are not processed and no output is left behind.
  const BatchResult empty_entry = RunBatchCommand({"--files-from", tree_.Write("l", "a.htm\n\nb.htm\n"), "--output",
                                                   tree_ / "x.txt"});
  EXPECT_EQ(empty_entry.exit_code, kBatchFailed);
  EXPECT_THAT(empty_entry.err, HasSubstr("holds an empty path (entry 2)"));
  EXPECT_FALSE(tree_.Exists("x.txt"));
}

TEST_F(ShardsTree, MergeTellsTheInputThePartsLeftOutAndExitsAsOneRun) {
  // The page is files_[1], which lies in the first shard, so part a is made with input left out
  // and part b without.
  testing_hooks::FailOpenForReading(files_[1], EACCES);
  const BatchResult one = RunBatchCommand(With({"--keep-going"}, With(Outputs("one"), {Site()})));
  ASSERT_EQ(one.exit_code, kBatchInputLeftOut);
  const std::string a = tree_ / "a.part";
  const std::string b = tree_ / "b.part";
  EXPECT_EQ(RunBatchCommand({"--keep-going", "-0", "--files-from", Shard(0, 4, "l1"), "--part", a, "--ngrams", "2", "--kwic", "common", Site()}).exit_code,
            kBatchInputLeftOut);
  EXPECT_EQ(RunBatchCommand({"-0", "--files-from", Shard(4, 8, "l2"), "--part", b, "--ngrams", "2", "--kwic", "common", Site()}).exit_code, kBatchDone);
  // The page can be opened again before the merge starts, so what the merge tells about it can
  // only come from the part.
  testing_hooks::FailOpenForReading("", 0);
  const BatchResult merged = RunBatchCommand(With(With({"merge"}, Outputs("merged")), {a, b}));
  EXPECT_EQ(merged.exit_code, kBatchInputLeftOut);
  // The whole text is compared: the merge repeats the message as the one run gave it, and the exit
  // code follows from it.
  EXPECT_EQ(merged.err, one.err);
  ExpectSameOutputs("merged", "one");
}

TEST_F(ShardsTree, PartsThatCannotBeMergedAreRefusedWithNothingWritten) {
  const std::string good = tree_ / "good.part";
  ASSERT_EQ(RunBatchCommand({"-0", "--files-from", Shard(0, 4, "l"), "--part", good, "--ngrams", "2", "--kwic", "common", Site()}).exit_code, kBatchDone);
  const std::string bytes = tree_.Read("good.part");
  const Part part = DecodePart(bytes, good);
  EXPECT_EQ(part.code_page, CodePage::Current().Name());
  EXPECT_EQ(part.locale, Collator::LocaleFromEnvironment());
  EXPECT_EQ(part.folder, Site());
  EXPECT_EQ(part.files.size(), 4u);

  // Each variant is a copy of the good part with one property changed, and EncodePart gives it a
  // fitting hash, so it is refused for that property and not as damaged.
  Part other_code_page = part;
  other_code_page.code_page = "ISO-8859-1";
  Part other_locale = part;
  other_locale.locale = "tr_TR";
  Part no_phrases = part;
  no_phrases.ngrams = 0;
  // The phrases go together with ngrams, so that the part stays consistent and is refused for
  // lacking phrases.
  no_phrases.phrases.clear();
  Part three_words = part;
  three_words.ngrams = 3;
  // Each phrase of two words gets a third to agree with ngrams = 3; otherwise the part would be
  // refused as damaged before the lengths of the phrases are compared with --ngrams.
  for (CorpusWord& phrase : three_words.phrases) phrase.word += " more";
  Part no_places = part;
  no_places.kwic.reset();
  for (PageRecord& file : no_places.files) file.concordance.clear();
  Part other_word = part;
  other_word.kwic = "other";
  std::string old_version = bytes;
  // Puts '0' over the version digit, the byte after "keyw-part ". The hash no longer fits either,
  // but the message must name the version.
  old_version[std::string("keyw-part ").size()] = '0';
  struct Case {
    const char* name;
    std::string second;  // the second part's bytes
    std::string message;
  };
  const Case cases[] = {
      {"truncated", bytes.substr(0, bytes.size() / 2), "\"" + (tree_ / "bad.part") + "\" is damaged or truncated"},
      {"damaged", bytes.substr(0, 60) + "!" + bytes.substr(61), "is damaged or truncated"},
      {"version", old_version, "has format version 0; this keyw-batch reads version 4"},
      {"not a part", "hello\n", "is not a keyw-batch part"},
      {"code page", EncodePart(other_code_page), "were made with different code pages (UTF-8, ISO-8859-1)"},
      {"locale", EncodePart(other_locale), "were made with different collation locales"},
      {"no phrases", EncodePart(no_phrases), "holds no phrases (it was made without --ngrams); --phrases cannot"},
      {"phrase length", EncodePart(three_words), "holds phrases of 3 words, not of 2 as --ngrams asks"},
      {"no places", EncodePart(no_places), "holds no concordance (it was made without --kwic)"},
      {"other word", EncodePart(other_word), "holds the places of \"other\", not of \"common\" as --kwic asks"},
  };
  // The bad part comes second, after one that can be merged, so nothing may be written before all
  // parts are checked. All eight outputs are looked for, as one written early would be left
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree_.Write("bad.part", c.second);
    const BatchResult merged = RunBatchCommand(With(With({"merge"}, Outputs("m")), {good, tree_ / "bad.part"}));
    EXPECT_EQ(merged.exit_code, kBatchFailed);
    EXPECT_THAT(merged.err, HasSubstr(c.message));
    for (const char* extension : {".txt", ".json", ".corpus", ".tsv", ".html", ".keyness", ".phrases", ".concordance"}) {
      EXPECT_FALSE(tree_.Exists(std::string("m") + extension)) << extension;
    }
  }
  // Parts that agree with each other but not with this process: its code page and
  // collation would give other bytes.
  tree_.Write("bad.part", EncodePart(other_code_page));
  const BatchResult alone = RunBatchCommand({"merge", "--output", tree_ / "m.txt", tree_ / "bad.part"});
  EXPECT_EQ(alone.exit_code, kBatchFailed);
  EXPECT_THAT(alone.err, HasSubstr("were made with code page ISO-8859-1"));
  EXPECT_FALSE(tree_.Exists("m.txt"));
  const BatchResult missing = RunBatchCommand({"merge", "--output", tree_ / "m.txt", good, tree_ / "none.part"});
  EXPECT_EQ(missing.exit_code, kBatchFailed);
  EXPECT_FALSE(tree_.Exists("m.txt"));
}

// The hash guards against damage, not against edits: a part edited and hashed anew passes
// it, and the merge must still refuse what would give wrong or broken outputs.
TEST_F(ShardsTree, MergeRefusesEditedPartsThatPassTheirHash) {
  // The two parts hold different pages, 0 to 3 and 4 to 7; a shared page would be a reason of its
  // own to refuse the merge and would hide the one under test.
  const std::string good = tree_ / "good.part";
  const std::string other = tree_ / "other.part";  // of other pages, edited below
  for (const auto& [name, from, to] : {std::tuple(good, 0, 4), std::tuple(other, 4, 8)}) {
    ASSERT_EQ(RunBatchCommand({"-0", "--files-from", Shard(from, to, "l"), "--part", name, "--ngrams", "2", "--kwic",
                               "common", Site()})
                  .exit_code,
              kBatchDone);
  }
  const Part part = DecodePart(tree_.Read("other.part"), other);
  ASSERT_FALSE(part.corpus.empty());
  ASSERT_FALSE(part.phrases.empty());
  Part count_past_max = part;
  // The largest count is itself a valid number; it is the sum with the part before that would
  // overflow, and so the message speaks of adding.
  count_past_max.corpus[0].count = INT64_MAX;
  Part broken_json = part;
  // An object left open would spoil the whole merged JSON, not just this page's entry.
  broken_json.files[1].json = "    {\"path\": \"x\", \"table1\": [";
  Part no_json = part;
  no_json.files[0].json = "[]";
  Part in_more_files = part;
  // The count is raised together with files, so that files is not larger than count and the rule
  // broken is the other one: 100 files in a part of 4 pages.
  in_more_files.corpus[0].count = 100;
  in_more_files.corpus[0].files = 100;
  Part never_counted = part;
  never_counted.corpus[0].count = 0;
  never_counted.corpus[0].files = 0;
  Part words_past_max = part;
  words_past_max.files[0].word_count = INT64_MAX;
  Part phrase_in_more_files = part;
  // One more file than occurrences is impossible, since a file is counted for a phrase only if it
  // holds it at least once.
  phrase_in_more_files.phrases[0].files = phrase_in_more_files.phrases[0].count + 1;
  Part phrases_too_long = part;
  phrases_too_long.ngrams = 1000;
  Part phrase_of_three = part;
  phrase_of_three.phrases[0].word += " more";
  Part phrase_with_empty_word = part;
  // The words of a phrase are parted by single spaces, so a space in front makes the first word
  // empty.
  phrase_with_empty_word.phrases[0].word.insert(0, " ");
  Part places_of_seven_fields = part;
  ASSERT_FALSE(places_of_seven_fields.files[0].concordance.empty());
  // A place line has five fields: path, position, left, word and right. The two more would shift
  // the columns for whoever reads the merged table.
  places_of_seven_fields.files[0].concordance = "/site/a.htm\t0\tleft\tcommon\tright\tmore\tmore\n";
  Part places_without_line_end = part;
  // Without its line break the last place of this page would run into the first of the next. The
  // ASSERT above keeps pop_back from an empty string.
  places_without_line_end.files[0].concordance.pop_back();
  const struct {
    const char* name;
    Part second;
    std::string message;
  } cases[] = {
      {"count past the largest", count_past_max, "cannot be merged: a word's count or files, added to the parts before, "
                                                 "would pass 9223372036854775807"},
      {"broken JSON", broken_json, "holds a file whose JSON object is broken"},
      {"JSON no object", no_json, "holds a file whose JSON object is broken"},
      {"word in more files than the part", in_more_files, "is damaged or truncated"},
      {"word never counted", never_counted, "is damaged or truncated"},
      {"words counted past the largest", words_past_max, "The words counted in all files add up to more than"},
      {"phrase in more files than it occurs", phrase_in_more_files, "is damaged or truncated"},
      {"phrases of 1000 words", phrases_too_long, "is damaged or truncated"},
      {"a phrase of three words among phrases of two", phrase_of_three, "is damaged or truncated"},
      {"a phrase with an empty word", phrase_with_empty_word, "is damaged or truncated"},
      {"a place line of seven fields", places_of_seven_fields, "is damaged or truncated"},
      {"a place line without its line break", places_without_line_end, "is damaged or truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree_.Write("edited.part", EncodePart(c.second));
    const BatchResult merged = RunBatchCommand(With(With({"merge"}, Outputs("m")), {good, tree_ / "edited.part"}));
    EXPECT_EQ(merged.exit_code, kBatchFailed);
    EXPECT_THAT(merged.err, HasSubstr(c.message));
    for (const char* extension : {".txt", ".json", ".corpus", ".tsv", ".html", ".keyness", ".phrases", ".concordance"}) {
      EXPECT_FALSE(tree_.Exists(std::string("m") + extension)) << extension;
    }
  }
}

// Parts name their pages, so the same page in two parts is found: the same part given
// twice, or shards that overlap, would count its words twice. --allow-repeats says it is
// meant; a page twice in one part is what its run counted and merges as it is.
TEST_F(ShardsTree, PartsThatHoldTheSamePageAreRefusedUnlessAllowed) {
  const std::string a = tree_ / "a.part";
  const std::string b = tree_ / "b.part";
  const std::string twice = tree_ / "twice.part";
  ASSERT_EQ(RunBatchCommand({"-0", "--files-from", Shard(0, 4, "l1"), "--part", a, Site()}).exit_code, kBatchDone);
  ASSERT_EQ(RunBatchCommand({"-0", "--files-from", Shard(3, 8, "l2"), "--part", b, Site()}).exit_code, kBatchDone);
  // Page 5 twice in one list gives a part that repeats a page within itself. That alone is
  // allowed; merged with b, which holds page 5 too, it is refused.
  tree_.Write("l3", files_[5] + '\0' + files_[5] + '\0');
  ASSERT_EQ(RunBatchCommand({"-0", "--files-from", tree_ / "l3", "--part", twice, Site()}).exit_code, kBatchDone);
  const std::string kRefused = " and cannot be merged without --allow-repeats.\n";
  const struct {
    std::vector<std::string> parts;
    std::string message;  // empty: merged
  } cases[] = {
      {{a, a}, "keyw-batch: Parts \"" + a + "\" and \"" + a + "\" both hold the page \"" + files_[0] + "\"" + kRefused},
      {{a, b}, "keyw-batch: Parts \"" + a + "\" and \"" + b + "\" both hold the page \"" + files_[3] + "\"" + kRefused},
      {{b, twice},
       "keyw-batch: Parts \"" + b + "\" and \"" + twice + "\" both hold the page \"" + files_[5] + "\"" + kRefused},
      {{twice}, ""},
  };
  // The message is compared whole, so it must name the two parts in the order given and the first
  // page they share: page 0 for a with itself, page 3 for a with b.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchResult merged =
        RunBatchCommand(With({"merge", "--output", tree_ / "m.txt", "--corpus", tree_ / "m.tsv"}, c.parts));
    EXPECT_EQ(merged.exit_code, c.message.empty() ? kBatchDone : kBatchFailed);
    EXPECT_EQ(merged.err, c.message);
    EXPECT_EQ(tree_.Exists("m.txt"), c.message.empty());
    // Removes the output so that the next case does not find this one's. Where the merge was
    // refused there is no file, and remove then just returns false.
    std::filesystem::remove(tree_ / "m.txt");
  }

  // Allowed, every page of the part counts twice, as one run over its list twice does.
  const BatchResult once = RunBatchCommand({"merge", "--output", tree_ / "once.txt", "--corpus", "-", a});
  const BatchResult repeated =
      RunBatchCommand({"merge", "--allow-repeats", "--output", tree_ / "twice.txt", "--corpus", "-", a, a});
  ASSERT_EQ(repeated.exit_code, kBatchDone) << repeated.err;
  // The list of part a written twice in a row, pages 0 to 3 and again 0 to 3, which is what
  // merging a with itself stands for.
  tree_.Write("l4", files_[0] + '\0' + files_[1] + '\0' + files_[2] + '\0' + files_[3] + '\0' + files_[0] + '\0' +
                        files_[1] + '\0' + files_[2] + '\0' + files_[3] + '\0');
  const BatchResult run = RunBatchCommand({"-0", "--files-from", tree_ / "l4", "--output", tree_ / "run.txt",
                                           "--corpus", "-", Site()});
  ASSERT_EQ(run.exit_code, kBatchDone) << run.err;
  EXPECT_EQ(repeated.out, run.out);
  // Guards against a merge that takes the option but drops the second copy: its corpus would equal
  // that of a alone.
  EXPECT_NE(repeated.out, once.out);
  EXPECT_EQ(tree_.Read("twice.txt"), tree_.Read("run.txt"));
  EXPECT_EQ(ParseCommandLine({"--allow-repeats", Site()}).error,
            "--allow-repeats is an option of keyw-batch merge only");
}

// The visible words of all parts are added with an overflow check, as every other total.
TEST(PartChecks, VisibleWordsOfAllPartsPastTheLargestCountAreRefused) {
  PartHead half;
  // This is 2^62. With one more word the total is 2^62 + 1 and fits; the second half brings it to
  // 2^63 + 1, past the largest value 2^63 - 1. The third part is therefore the one named.
  half.corpus_words = INT64_MAX / 2 + 1;
  PartHead one;
  one.corpus_words = 1;
  EXPECT_NO_THROW(CheckWordTotals({{&half, "a.part"}, {&one, "b.part"}}));
  try {
    CheckWordTotals({{&half, "a.part"}, {&one, "b.part"}, {&half, "c.part"}});
    ADD_FAILURE() << "not refused";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Part \"c.part\" cannot be merged: its words, added to the parts before, would pass "
                                 "9223372036854775807");
  }
}

// A part that is no regular file is read as it comes: a pipe gives the same outputs as
// the file, and /dev/zero is refused at its first bytes, not read up to a size limit.
TEST_F(ShardsTree, MergeReadsPartsFromPipesAndRefusesDevZeroAtOnce) {
  const std::string a = tree_ / "a.part";
  ASSERT_EQ(RunBatchCommand({"-0", "--files-from", Shard(0, 8, "l"), "--part", a, "--ngrams", "2", "--kwic", "common",
                             Site()})
                .exit_code,
            kBatchDone);
  ASSERT_EQ(RunBatchCommand(With(With({"merge"}, Outputs("file")), {a})).exit_code, kBatchDone);
  const std::string fifo = tree_ / "a.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes = tree_.Read("a.part");
  // Opening a pipe for writing waits until someone opens it for reading, so the writer needs a
  // thread of its own; in this one it would wait forever, before the merge starts. The stream is a
  // temporary and closes at the end of its statement, which gives the reader its end of file.
  std::thread writer([&] {
    std::ofstream(fifo, std::ios::binary) << bytes;
  });
  const BatchResult piped = RunBatchCommand(With(With({"merge"}, Outputs("piped")), {fifo}));
  // Joined before anything is checked, as a thread still joinable when destroyed ends the whole
  // process.
  writer.join();
  EXPECT_EQ(piped.exit_code, kBatchDone) << piped.err;
  ExpectSameOutputs("piped", "file");

  const BatchResult zero = RunBatchCommand({"merge", "--output", tree_ / "z.txt", "/dev/zero"});
  EXPECT_EQ(zero.exit_code, kBatchFailed);
  EXPECT_THAT(zero.err, HasSubstr("\"/dev/zero\" is not a keyw-batch part"));
  EXPECT_FALSE(tree_.Exists("z.txt"));
}

TEST(PartFile, TellsBytesRewrittenAfterTheyWereChecked) {
  // Not const, because the test changes the bytes under the reader, which must look at this same
  // memory and not at a copy.
  std::string bytes = EncodePart(SamplePart());
  const PartReader reader(bytes, "p.part");
  EXPECT_TRUE(reader.Unchanged());
  bytes[bytes.size() / 2] ^= 1;  // the same size, other bytes
  EXPECT_FALSE(reader.Unchanged());
  // The same flip again restores the byte. Unchanged is true once more, so it judges the bytes as
  // they are now and does not remember an earlier answer.
  bytes[bytes.size() / 2] ^= 1;
  EXPECT_TRUE(reader.Unchanged());
}

TEST(ShardsCommandLine, RefusesOptionsThatDoNotGoTogether) {
  // Each line is wrong in its combination: -0 without a list, --list with a list or a part, an
  // output beside --part, merge without parts or with options for reading pages, and two folders.
  const std::vector<std::vector<std::string>> bad = {
      {"-0", "site"},
      {"--list", "--files-from", "l", "site"},
      {"--list", "--part", "p", "site"},
      {"--files-from", "l", "--part", "p", "--json", "j"},
      {"merge"},
      {"merge", "--masks", "*.htm", "p"},
      {"merge", "--keep-going", "p"},
      {"merge", "--part", "x", "p"},
      {"--files-from", "l", "a", "b"},
  };
  for (const std::vector<std::string>& args : bad) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const BatchResult result = RunBatchCommand(args);
    EXPECT_EQ(result.exit_code, kBatchUsage);
    EXPECT_THAT(result.err, HasSubstr("Usage: keyw-batch"));
  }
  // "merge" after an option, with operands after it, was meant as the command; alone it
  // is a folder's name.
  EXPECT_EQ(ParseCommandLine({"--quiet", "merge", "a.part", "b.part"}).error,
            "\"merge\" must come first, before any option: keyw-batch merge [OPTION]... PART...");
  EXPECT_EQ(ParseCommandLine({"--quiet", "merge"}).options.folder, "merge");
  // A list needs no folder beside it: this is a run and not a usage error.
  EXPECT_EQ(ParseCommandLine({"--files-from", "l", "-0"}).action, CommandLine::Action::kRun);
  EXPECT_EQ(ParseCommandLine({"merge", "--html", "x", "a", "b"}).options.parts,
            (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace keyw
