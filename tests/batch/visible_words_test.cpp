// --words visible from end to end: a small tree with the markup a reader never sees, the
// corpus list worked out by hand, the stop list, the same list for any number of jobs
// and through parts and merge, a Windows-1251 page, and the pieces underneath (the
// visible text, the Unicode words, the dispersion).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "analysis/visible_text.h"
#include "corpus/stop_words.h"
#include "corpus/visible_corpus.h"
#include "platform/byte_coding.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "platform/unicode_words.h"
#include "shards/part.h"
#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(VisibleText, LeavesOutWhatNoReaderSeesAndDecodesReferences) {
  struct Case {
    std::string_view page;
    std::string_view text;
  };
  const Case cases[] = {
      {"<p>Fish &amp; chips &gt; &#1087;&#x438; &nbsp;x</p>", "Fish & chips > \xD0\xBF\xD0\xB8 \xC2\xA0x\n"},
      {"<script>if (a &lt; b) gt()</script><style>p{}</style>seen", "seen\n"},
      {"<template><p>no</p></template><!-- comment -->yes", "yes\n"},
      {"<a href=\"attribute\" title=\"hidden\">link</a>", "link\n"},
      {"wo<b>rd</b><div>next</div>", "word\nnext\n"},
      {"<p>one<br>two</p>", "one\ntwo\n"},
      {"<meta charset=\"iso-8859-1\"><p>\xC3\xA9t\xC3\xA9</p>", "\xC3\xA9t\xC3\xA9\n"},  // UTF-8 whatever it says
      {"plain words", "plain words\n"},
      // A line break in the page's text is a blank, but in <pre>; a block's end ends a line.
      {"<p>wrapped\r\nline \n</p><pre>a\nb</pre>", "wrapped  line \na\nb\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendVisibleText(c.page, text);
    EXPECT_EQ(text, c.text) << c.page;
  }
  EXPECT_TRUE(IsPlainTextName("/a/notes.TxT"));
  EXPECT_FALSE(IsPlainTextName("/a/notes.txt.htm"));
  EXPECT_FALSE(IsPlainTextName("txt"));
}

// Where a browser's reading differs from libxml2's own: text after </html>, the elements
// that run on with the text around them, and the standard's named references.
TEST(VisibleText, ReadsAPageAsABrowserDoes) {
  struct Case {
    std::string_view page;
    std::string_view text;
  };
  const Case cases[] = {
      {"<html><body><p>one</p></body></html> two <p>three</p>", "one\n two\nthree\n"},
      {"<html><body>one</body></html>\n<!DOCTYPE html><html><head><title>t</title></head><body>two</body></html>",
       "one\n\nt\ntwo\n"},
      {"<p><acronym>MAC</acronym>s <my-widget>wid</my-widget>get r<ruby>u<rt>b</rt></ruby>y a<img src=x>b<wbr>c "
       "<output>o</output>k <meter>m</meter>e wo<script>x</script>rd</p>",
       "MACs widget ruby abc ok me word\n"},
      {"<ul><li>one</li><li>two</li></ul><table><tr><td>a</td><td>b</td></tr></table>x<br>y<hr>z<button>b</button>",
       "one\ntwo\na\nb\nx\ny\nz\nb\n"},
      {"&check; &amp;check; &amp &copy 2024 &notit; &notin; &bogus; &lang; &AMP; caf&eacute r&eacute;sum&eacute",
       "\xE2\x9C\x93 &check; & \xC2\xA9 2024 \xC2\xACit; \xE2\x88\x89 &bogus; \xE2\x9F\xA8 & "
       "caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendVisibleText(c.page, text);
    EXPECT_EQ(text, c.text) << c.page;
  }
}

std::vector<std::string> WordsOf(std::string_view text, const std::string& locale = "") {
  UnicodeWords words(locale);
  std::vector<std::string> out;
  const long long count = words.ForEachWord(text, [&](std::string_view word) { out.emplace_back(word); });
  EXPECT_EQ(count, static_cast<long long>(out.size()));
  return out;
}

TEST(UnicodeWords, SegmentsWithALetterOrDigitFolded) {
  using ::testing::ElementsAre;
  EXPECT_THAT(WordsOf("The word! the WORD's 3.5 x_y"), ElementsAre("the", "word", "the", "word's", "3.5", "x_y"));
  EXPECT_THAT(WordsOf("Stra\xC3\x9F" "e STRASSE"), ElementsAre("strasse", "strasse"));
  EXPECT_THAT(WordsOf("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\x9C\xD0\x98\xD0\xA0!"),
              ElementsAre("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\xBC\xD0\xB8\xD1\x80"));
  EXPECT_THAT(WordsOf("\xE2\x80\x94 ... <> & ;"), ElementsAre());
  // Segments that ICU gives a letter's status with no letter or digit in them: a lone "@",
  // a run of "_", a circled letter (a symbol); ICU keeps "a@b" whole.
  EXPECT_THAT(WordsOf("a@b x @ y __ \xE2\x93\x98 _1"), ElementsAre("a@b", "x", "y", "_1"));
  // Turkish folds its capital I to the dotless i.
  EXPECT_THAT(WordsOf("Istanbul", "tr"), ElementsAre("\xC4\xB1stanbul"));
  EXPECT_THAT(WordsOf("Istanbul"), ElementsAre("istanbul"));
}

// DP = 1/2 sum | c_i / C - n_i / N |: files of 2 and 8 words.
TEST(VisibleCorpus, DispersionIsGriesDpOverTheFiles) {
  VisibleCorpus corpus;
  FileWordCounts file;
  for (const char* word : {"x", "y"}) file.Add(word);
  corpus.AddFile(file);
  file.Clear();
  for (const char* word : {"x", "z", "z", "z", "z", "z", "z", "z"}) file.Add(word);
  corpus.AddFile(file);
  EXPECT_EQ(corpus.Words(), 10);
  CorpusCounter counter;
  counter.AddTotals("x", 2, 2);
  counter.AddTotals("y", 1, 1);
  counter.AddTotals("z", 7, 1);
  const OrderedCorpus words = counter.TakeOrderedCorpus(Collator::Current());  // z, x, y
  ASSERT_EQ(words.size(), 3u);
  ASSERT_EQ(words[0].word, "z");
  const std::vector<double> dispersion = corpus.Dispersions(words);
  ASSERT_EQ(dispersion.size(), 3u);
  EXPECT_DOUBLE_EQ(dispersion[0], 0.2);  // z: (|0 - .2| + |1 - .8|) / 2
  EXPECT_DOUBLE_EQ(dispersion[1], 0.3);  // x: (|.5 - .2| + |.5 - .8|) / 2
  EXPECT_DOUBLE_EQ(dispersion[2], 0.8);  // y: (|1 - .2| + |0 - .8|) / 2
}

TEST(StopWords, OneWordALineFoldedWithComments) {
  UnicodeWords words("");
  const StopWords stop = ParseStopWords("\xEF\xBB\xBF# English\nThe\r\n  FISH  # a comment\n\n\xD0\x98\n", "s", words);
  EXPECT_EQ(stop, (StopWords{"the", "fish", "\xD0\xB8"}));
  EXPECT_EQ(ParseStopWords("don't\n3.5\nStra\xC3\x9F" "e\n", "s", words), (StopWords{"don't", "3.5", "strasse"}));
  // A line is read as the counting reads a text, or it would leave out nothing.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"a b\n", "Stop list \"s\" line 1 holds more than one word: \"a b\" is counted as \"a\", \"b\""},
      {"the\nwell-known\n",
       "Stop list \"s\" line 2 holds more than one word: \"well-known\" is counted as \"well\", \"known\""},
      {"e.g.\n", "Stop list \"s\" line 1 is not one word as counted: \"e.g.\" is counted as \"e.g\""},
      {"# dashes\n\xE2\x80\x94\n", "Stop list \"s\" line 2 holds no word: \"\xE2\x80\x94\" is counted as none"},
      {"caf\xE9\n", "Stop list \"s\" is not UTF-8 text (line 1)"},
  };
  for (const auto& [text, message] : refused) {
    try {
      ParseStopWords(text, "s", words);
      ADD_FAILURE() << text;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), message);
    }
  }
}

// root/a.htm:     the visible words fish 4, chips 2, при 1, word 1, end 1 (9 words)
// root/sub/b.txt: the 2, b 2, fish's 1, tale 1, end 1, 3.5 1, apples 1 (9 words)
class VisibleTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("root/a.htm",
                "<html><head><title>Fish</title><style>p { color: red }</style>\n"
                "<script>if (a &gt; b) document.write(\"hidden words\")</script></head>\n"
                "<body><!-- a comment word --><p class=\"attribute\">Fish &amp; Chips &gt; fish!</p>\n"
                "<p>&#1087;&#1088;&#1080; FISH&nbsp;chips</p><template><p>template words</p></template>\n"
                "<div>wo<b>rd</b></div><div>end</div></body></html>\n");
    tree_.Write("root/sub/b.txt", "The fish's <b>tale</b>; THE END. 3.5 apples\n");
  }
  std::string Root() const { return tree_ / "root"; }
  // Parts of the visible words, one.part of a.htm and two.part of b.txt, made from the
  // lists one.lst and two.lst.
  void MakeParts() {
    tree_.Write("one.lst", Root() + "/a.htm\n");
    tree_.Write("two.lst", Root() + "/sub/b.txt\n");
    for (const char* shard : {"one", "two"}) {
      const BatchResult part = RunBatchCommand({"--words", "visible", "--part", tree_ / (std::string(shard) + ".part"),
                                                "--files-from", tree_ / (std::string(shard) + ".lst"), Root()});
      ASSERT_EQ(part.exit_code, 0) << part.err;
    }
  }

  TempFolder tree_;
};

constexpr std::string_view kVisibleList =
    "word\tcount\tfiles\tper_million\tdispersion\n"
    "fish\t4\t1\t222222.22\t0.5000\n"
    "b\t2\t1\t111111.11\t0.5000\n"
    "chips\t2\t1\t111111.11\t0.5000\n"
    "end\t2\t2\t111111.11\t0.0000\n"
    "the\t2\t1\t111111.11\t0.5000\n"
    "3.5\t1\t1\t55555.56\t0.5000\n"
    "apples\t1\t1\t55555.56\t0.5000\n"
    "fish's\t1\t1\t55555.56\t0.5000\n"
    "tale\t1\t1\t55555.56\t0.5000\n"
    "word\t1\t1\t55555.56\t0.5000\n"
    "\xD0\xBF\xD1\x80\xD0\xB8\t1\t1\t55555.56\t0.5000\n";

TEST_F(VisibleTree, CorpusListHoldsTheVisibleWordsFoldedWithTheirColumns) {
  for (const char* jobs : {"1", "2"}) {
    const BatchResult result =
        RunBatchCommand({"--jobs", jobs, "--output", tree_ / "keyw.txt", "--words", "visible", "--corpus", "-", Root()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, kVisibleList) << jobs;
  }
}

TEST_F(VisibleTree, StopListLeavesItsWordsOutAndThePageCountsThem) {
  tree_.Write("stop.txt", "# the commonest\nThe\nFISH  # folded as the words are\n");
  const BatchResult list = RunBatchCommand({"--output", tree_ / "keyw.txt", "--words", "visible", "--stop-words",
                                            tree_ / "stop.txt", "--corpus", "-", "--html", tree_ / "p.html", Root()});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  std::string expected(kVisibleList);
  for (const std::string_view row : {"fish\t4\t1\t222222.22\t0.5000\n", "the\t2\t1\t111111.11\t0.5000\n"}) {
    expected.erase(expected.find(row), row.size());
  }
  EXPECT_EQ(list.out, expected);
  const std::string page = tree_.Read("p.html");
  EXPECT_THAT(page, HasSubstr("<dd id=\"total-stop-words\">2 words, 6 occurrences</dd>"));
  EXPECT_THAT(page, HasSubstr("<dd id=\"total-words\">18</dd>"));
  EXPECT_THAT(page, HasSubstr("<td class=\"text\">\xD0\xBF\xD1\x80\xD0\xB8</td><td class=\"num\">1</td>"
                              "<td class=\"num\">1</td><td class=\"num\">55555.56</td><td class=\"num\">0.5000</td>"));
  // A stop list that is not one ends the run before anything is written.
  tree_.Write("bad.txt", "two words\n");
  const BatchResult bad = RunBatchCommand({"--output", tree_ / "new.txt", "--words", "visible", "--stop-words",
                                           tree_ / "bad.txt", "--corpus", tree_ / "c.tsv", Root()});
  EXPECT_EQ(bad.exit_code, kBatchFailed);
  EXPECT_THAT(bad.err, HasSubstr("line 1 holds more than one word"));
  EXPECT_FALSE(tree_.Exists("new.txt"));
}

// A page whose text cannot be read for its words is named, and left out with
// --keep-going as any page that cannot be read. Read in short pieces (as a text past
// 2 GiB is), a.htm's lines fit a piece and b.txt's one line of 44 bytes does not.
TEST_F(VisibleTree, APageThatCannotBeReadForItsWordsIsNamedAndLeftOutOnAsking) {
  testing_hooks::UnicodeWordsPieceBytes(50);
  const BatchResult pieces = RunBatchCommand({"--output", tree_ / "keyw.txt", "--words", "visible", "--corpus", "-",
                                              "--html", tree_ / "p.html", Root()});
  testing_hooks::UnicodeWordsPieceBytes(30);
  const BatchResult failed =
      RunBatchCommand({"--output", tree_ / "new.txt", "--words", "visible", "--corpus", "-", Root()});
  const BatchResult left_out = RunBatchCommand({"--keep-going", "--output", tree_ / "keyw.txt", "--words", "visible",
                                                "--corpus", "-", "--jobs", "2", Root()});
  testing_hooks::UnicodeWordsPieceBytes(0);
  EXPECT_EQ(pieces.exit_code, kBatchDone) << pieces.err;
  EXPECT_EQ(pieces.out, kVisibleList);
  const std::string message = "keyw-batch: Cannot read the words of \"" + Root() +
                              "/sub/b.txt\": the text runs for more than 30 bytes without a line break, more than "
                              "its words are read in at a time.\n";
  EXPECT_EQ(failed.exit_code, kBatchFailed);
  EXPECT_EQ(failed.err, message);
  EXPECT_FALSE(tree_.Exists("new.txt"));
  EXPECT_EQ(left_out.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(left_out.err, message + "keyw-batch: done, 1 file left out\n");
  EXPECT_THAT(left_out.out, HasSubstr("\nfish\t4\t1\t444444.44\t0.0000\n"));  // of a.htm's 9 words alone
  EXPECT_THAT(left_out.out, Not(HasSubstr("apples")));
}

TEST_F(VisibleTree, ReportAndJsonAreTheSameWithVisibleWordsAndDesignWordsUnchanged) {
  const BatchResult design = RunBatchCommand({"--output", tree_ / "d.txt", "--json", tree_ / "d.json", "--corpus",
                                              tree_ / "d.tsv", Root()});
  const BatchResult named = RunBatchCommand({"--output", tree_ / "n.txt", "--words", "design", "--corpus",
                                             tree_ / "n.tsv", Root()});
  const BatchResult visible = RunBatchCommand({"--output", tree_ / "v.txt", "--json", tree_ / "v.json", "--words",
                                               "visible", "--corpus", tree_ / "v.tsv", Root()});
  ASSERT_EQ(design.exit_code, 0) << design.err;
  ASSERT_EQ(named.exit_code, 0) << named.err;
  ASSERT_EQ(visible.exit_code, 0) << visible.err;
  EXPECT_EQ(tree_.Read("d.txt"), tree_.Read("v.txt"));
  // But for the encoding each page's visible words were read in.
  std::string visible_json = tree_.Read("v.json");
  for (size_t at; (at = visible_json.find(",\n     \"encoding\": \"UTF-8\"")) != std::string::npos;) {
    visible_json.erase(at, std::string_view(",\n     \"encoding\": \"UTF-8\"").size());
  }
  EXPECT_NE(visible_json, tree_.Read("v.json"));
  EXPECT_EQ(tree_.Read("d.json"), visible_json);
  EXPECT_EQ(tree_.Read("d.tsv"), tree_.Read("n.tsv"));
  EXPECT_THAT(tree_.Read("d.tsv"), HasSubstr("word\tcount\tfiles\n"));  // markup words and all
  EXPECT_THAT(tree_.Read("d.tsv"), HasSubstr("\nFish\t"));
}

TEST_F(VisibleTree, PartsAndMergeGiveTheListOfOneRun) {
  ASSERT_NO_FATAL_FAILURE(MakeParts());
  const BatchResult merged =
      RunBatchCommand({"merge", "--output", tree_ / "m.txt", "--corpus", "-", tree_ / "one.part", tree_ / "two.part"});
  ASSERT_EQ(merged.exit_code, 0) << merged.err;
  EXPECT_EQ(merged.out, kVisibleList);
  // The stop list is the merge's.
  tree_.Write("stop.txt", "fish\n");
  const BatchResult stopped = RunBatchCommand({"merge", "--output", tree_ / "m.txt", "--stop-words",
                                               tree_ / "stop.txt", "--corpus", "-", tree_ / "one.part",
                                               tree_ / "two.part"});
  EXPECT_THAT(stopped.out, Not(HasSubstr("\nfish\t")));
  // A part of the design's words does not mix with them.
  ASSERT_EQ(RunBatchCommand({"--part", tree_ / "design.part", "--files-from", tree_ / "two.lst", Root()}).exit_code, 0);
  const BatchResult mixed = RunBatchCommand({"merge", "--output", tree_ / "x.txt", "--corpus", tree_ / "x.tsv",
                                             tree_ / "one.part", tree_ / "design.part"});
  EXPECT_EQ(mixed.exit_code, kBatchFailed);
  EXPECT_THAT(mixed.err, HasSubstr("were made with different words (--words visible, --words design)"));
  EXPECT_FALSE(tree_.Exists("x.txt"));
}

// A visible part edited and hashed anew: its words must add up to its 'M' total, and each
// word's postings (in the words' order) to its count and files, within the words of
// their file and of the part; else the dispersions and per-million figures are wrong.
TEST_F(VisibleTree, MergeRefusesVisiblePartsWhoseCountsDisagree) {
  ASSERT_NO_FATAL_FAILURE(MakeParts());
  const Part part = DecodePart(tree_.Read("two.part"), "two.part");
  ASSERT_EQ(part.corpus_words, 9);
  ASSERT_GE(part.corpus.size(), 2u);
  auto with_first_posting = [&](uint32_t count, uint32_t file_words) {
    std::string posting;
    PutFixed32(posting, count);
    PutFixed32(posting, file_words);
    Part edited = part;
    edited.postings[0].replace(0, 8, posting);
    return edited;
  };
  Part words_past_max = part;
  words_past_max.corpus_words = INT64_MAX;
  Part words_short = part;
  words_short.corpus_words = 8;
  Part postings_swapped = part;  // the first word occurs twice, the last once
  ASSERT_NE(part.corpus.front().count, part.corpus.back().count);
  std::swap(postings_swapped.postings.front(), postings_swapped.postings.back());
  const struct {
    const char* name;
    Part edited;
  } cases[] = {
      {"part's words past the largest count", words_past_max},
      {"part's words fewer than its words' counts", words_short},
      {"a file of more words than the part", with_first_posting(part.corpus[0].count, 4000000000u)},
      {"postings short of the word's count", with_first_posting(part.corpus[0].count - 1, 9)},
      {"words with each other's postings", postings_swapped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree_.Write("edited.part", EncodePart(c.edited));
    const BatchResult merged = RunBatchCommand({"merge", "--output", tree_ / "m.txt", "--corpus", tree_ / "m.tsv",
                                                "--html", tree_ / "m.html", tree_ / "one.part", tree_ / "edited.part"});
    EXPECT_EQ(merged.exit_code, kBatchFailed);
    EXPECT_EQ(merged.err, "keyw-batch: Part \"" + (tree_ / "edited.part") + "\" is damaged or truncated.\n");
    EXPECT_FALSE(tree_.Exists("m.txt"));
    EXPECT_FALSE(tree_.Exists("m.tsv"));
  }
}

// The keyness list compares the visible words, folded, with the reference: in one run and
// through parts alike.
TEST_F(VisibleTree, KeynessListIsOfTheVisibleWordsInARunAndThroughParts) {
  tree_.Write("ref.tsv", "word\tcount\tfiles\nfish\t4\t1\nFish\t3\t1\n\xD0\xBF\xD1\x80\xD0\xB8\t7\t1\n");
  const BatchResult run = RunBatchCommand({"--output", tree_ / "keyw.txt", "--words", "visible", "--reference",
                                           tree_ / "ref.tsv", "--keyness", "-", Root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 18 words against 14: "fish" 4 of 18 against 4 of 14; "Fish" is no visible word.
  EXPECT_THAT(run.out, HasSubstr("\nfish\t4\t222222.22\t4\t285714.29\t"));
  EXPECT_THAT(run.out, HasSubstr("\nFish\t0\t0.00\t3\t214285.71\t"));
  EXPECT_THAT(run.out, HasSubstr("\n\xD0\xBF\xD1\x80\xD0\xB8\t1\t55555.56\t7\t500000.00\t"));
  EXPECT_THAT(run.out, HasSubstr("\n\t18\t1000000.00\t14\t1000000.00\t\t\t\n"));
  ASSERT_NO_FATAL_FAILURE(MakeParts());
  const BatchResult merged = RunBatchCommand({"merge", "--output", tree_ / "m.txt", "--reference", tree_ / "ref.tsv",
                                              "--keyness", "-", tree_ / "one.part", tree_ / "two.part"});
  ASSERT_EQ(merged.exit_code, 0) << merged.err;
  EXPECT_EQ(merged.out, run.out);
  // A stop word is left out of both sides, so that it stands as no under-used keyword,
  // and the totals are those of the other words: 18 - 4 against 14 - 4.
  tree_.Write("stop.txt", "FISH\n");
  const BatchResult stopped = RunBatchCommand({"merge", "--output", tree_ / "s.txt", "--stop-words",
                                               tree_ / "stop.txt", "--reference", tree_ / "ref.tsv", "--keyness", "-",
                                               tree_ / "one.part", tree_ / "two.part"});
  ASSERT_EQ(stopped.exit_code, 0) << stopped.err;
  EXPECT_THAT(stopped.out, Not(HasSubstr("\nfish\t")));
  EXPECT_THAT(stopped.out, HasSubstr("\nFish\t0\t0.00\t3\t300000.00\t"));
  EXPECT_THAT(stopped.out, HasSubstr("\n\t14\t1000000.00\t10\t1000000.00\t\t\t\n"));
  // Parts made without --ngrams hold no phrases to merge.
  const BatchResult phrases = RunBatchCommand({"merge", "--output", tree_ / "p.txt", "--phrases", tree_ / "p.tsv",
                                               tree_ / "one.part", tree_ / "two.part"});
  EXPECT_EQ(phrases.exit_code, kBatchFailed);
  EXPECT_THAT(phrases.err, HasSubstr("holds no phrases (it was made without --ngrams)"));
  EXPECT_FALSE(tree_.Exists("p.txt"));
}

TEST(VisibleWordsOptions, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string_view error;
  };
  const Case cases[] = {
      {{"--words", "shown", "--corpus", "-", "."}, "option --words needs \"design\" or \"visible\""},
      {{"--words", "visible", "."},
       "--words visible needs --corpus, --html, --keyness, --phrases, --concordance or --part"},
      {{"--stop-words", "s.txt", "--corpus", "-", "."}, "--stop-words needs --words visible"},
      {{"--words", "visible", "--stop-words", "s.txt", "--part", "p", "."}, "--part cannot be combined with --stop-words"},
      {{"merge", "--words", "visible", "p"}, "merge takes no option --words"},
  };
  for (const Case& c : cases) {
    const BatchResult result = RunBatchCommand(c.args);
    EXPECT_EQ(result.exit_code, kBatchUsage);
    EXPECT_THAT(result.err, HasSubstr(std::string(c.error))) << c.args[0];
  }
}

// The page is read in the locale's code page: a Windows-1251 page in a Windows-1251
// locale gives its Cyrillic words, written as UTF-8.
TEST(VisibleWordsExecutable, Windows1251PageInAWindows1251Locale) {
  TempFolder tree;
  tree.Write("site/p.htm", "<p>\xCF\xF0\xE8\xE2\xE5\xF2 &#1087;\xF0\xE8\xE2\xE5\xF2</p>");
  const std::string command = "LC_ALL=ru_RU.CP1251 HOME='" + tree.path() + "' '" KEYW_BATCH_EXECUTABLE
                              "' --quiet --words visible --corpus - '" + (tree / "site") + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(out, "word\tcount\tfiles\tper_million\tdispersion\n"
                 "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\t2\t1\t1000000.00\t0.0000\n");
}

}  // namespace
}  // namespace keyw
