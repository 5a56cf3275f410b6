// Phrases and the concordance of --words visible: phrases inside one sentence, a block of
// the page and a blank line of a plain text ending one and a wrapped line not, stop words
// breaking them; places found in any case and shown as the text has them; the same for
// any number of jobs and through parts; and both, of either kind of words, in a
// Windows-1251 locale.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "batch/batch_main.h"
#include "platform/unicode_words.h"
#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;

// The words of text with "|" before each that opens a sentence.
std::string SentencesOf(std::string_view text, SentenceEnds ends) {
  UnicodeWords words("");
  std::string out;
  words.ForEachWord(text, ends, [&](const TextWord& word) {
    if (word.opens_sentence) out += "| ";
    out += std::string(word.folded) + "@" + std::to_string(word.begin) + " ";
  });
  return out;
}

TEST(UnicodeWords, SentencesEndAtTheirMarksAndAtLineBreaksOrBlankLines) {
  struct Case {
    std::string_view text;
    SentenceEnds ends;
    std::string_view words;
  };
  const Case cases[] = {
      {"One two. Three? Four", SentenceEnds::kNone, "one@0 two@4 three@9 four@16 "},
      {"One two. Three? Four", SentenceEnds::kLineBreak, "one@0 two@4 | three@9 | four@16 "},
      {"One\ntwo\r\n\r\nthree", SentenceEnds::kLineBreak, "one@0 | two@4 | three@11 "},
      // A plain text wrapped at a width keeps a sentence across its lone line breaks.
      {"One\ntwo \r\n three\r\n \r\nfour\n\nfive", SentenceEnds::kBlankLine, "one@0 two@4 three@11 | four@21 | five@27 "},
      {"", SentenceEnds::kLineBreak, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SentencesOf(c.text, c.ends), c.words) << c.text;
}

// A text longer than ICU takes at once is read in pieces cut after a line feed; the words,
// their places and the sentences must be those of one read, whatever the cut: after an
// abbreviation, before a combining mark, inside a wrapped line's sentence, among emoji,
// regional indicators and scripts broken by dictionary.
TEST(UnicodeWords, ATextReadInPiecesGivesTheWordsAndSentencesOfOneRead) {
  const std::string_view texts[] = {
      "Mr. Smith went.\nMr.\nJones came. He left\n\nA new one",
      "one\r\ntwo\n\n\nthree four. Five\n",
      "\n\n\xCC\x81" "accent first\nword\xCC\x81s end\n",
      "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB coder\n\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok\n",
      "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\n\xF0\x9F\x87\xAA x\n",
      "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\n"
      "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A\n",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\n\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\n",
      "3.5\n4,000.1 e.g.\nx_y\n",
      "Green tea\nis strong.\n\nblack tea\nand more\n\n\nend",
  };
  for (const std::string_view text : texts) {
    for (const SentenceEnds ends : {SentenceEnds::kNone, SentenceEnds::kLineBreak, SentenceEnds::kBlankLine}) {
      const std::string whole = SentencesOf(text, ends);
      int cut_reads = 0;
      for (size_t piece = 1; piece < text.size(); ++piece) {
        testing_hooks::UnicodeWordsPieceBytes(piece);
        try {
          EXPECT_EQ(SentencesOf(text, ends), whole) << ::testing::PrintToString(text) << " in pieces of " << piece;
          ++cut_reads;
        } catch (const Failure&) {
          // A piece this short finds no line feed to end at.
        }
      }
      testing_hooks::UnicodeWordsPieceBytes(0);
      // Pieces of a plain text end at a blank line, which a text may not have.
      if (ends != SentenceEnds::kBlankLine || text.find("\n\n") != std::string_view::npos) {
        EXPECT_GT(cut_reads, 0) << ::testing::PrintToString(text);
      }
    }
  }
}

class VisiblePhrases : public QuietRunTest {
 protected:
  void SetUp() override {
    // Sentences: [Green tea] [Green tea is good.] [Green tea is green!] [We drink green TEA.]
    // [black] [tea]; the script is not seen.
    tree_.Write("site/a.htm",
                "<h1>Green tea</h1><p>Green tea is good. Green\ntea is <b>green</b>! We drink green TEA.</p>"
                "<ul><li>black</li><li>tea</li></ul><script>tea black</script>");
    // Sentences: [Green tea is strong.] [black tea]
    tree_.Write("site/b/b.txt", "Green tea\nis strong.\n\nblack tea\n");
  }
  // A run of the visible words of the site.
  BatchResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--words", "visible"});
    args.push_back(tree_ / "site");
    return QuietRunTest::Run(args);
  }
};

constexpr std::string_view kBigrams =
    "phrase\tcount\tfiles\n"
    "green tea\t5\t2\n"
    "tea is\t3\t2\n"
    "black tea\t1\t1\n"
    "drink green\t1\t1\n"
    "is good\t1\t1\n"
    "is green\t1\t1\n"
    "is strong\t1\t1\n"
    "we drink\t1\t1\n";

TEST_F(VisiblePhrases, PhrasesLieInsideOneSentenceAndStopWordsBreakThem) {
  for (const char* jobs : {"1", "2"}) {
    const BatchResult result = Run({"--jobs", jobs, "--ngrams", "2", "--phrases", "-", "--min-count", "1"});
    ASSERT_EQ(result.exit_code, kBatchDone) << result.err;
    EXPECT_EQ(result.out, kBigrams) << jobs;
  }
  EXPECT_EQ(Run({"--ngrams", "2", "--phrases", "-"}).out, "phrase\tcount\tfiles\ngreen tea\t5\t2\ntea is\t3\t2\n");
  tree_.Write("stop.txt", "IS\n");
  const BatchResult stopped =
      Run({"--ngrams", "2", "--phrases", "-", "--min-count", "1", "--stop-words", tree_ / "stop.txt"});
  ASSERT_EQ(stopped.exit_code, kBatchDone) << stopped.err;
  EXPECT_EQ(stopped.out, "phrase\tcount\tfiles\ngreen tea\t5\t2\nblack tea\t1\t1\ndrink green\t1\t1\nwe drink\t1\t1\n");
  EXPECT_EQ(Run({"--ngrams", "3", "--phrases", "-"}).out, "phrase\tcount\tfiles\ngreen tea is\t3\t2\n");
}

TEST_F(VisiblePhrases, ConcordanceFindsTheWordInAnyCaseInTheVisibleText) {
  const BatchResult result = Run({"--kwic", "Tea", "--concordance", "-"});
  ASSERT_EQ(result.exit_code, kBatchDone) << result.err;
  const std::string a = tree_ / "site/a.htm", b = tree_ / "site/b/b.txt";
  // a.htm's visible text:
  //   "Green tea\nGreen tea is good. Green tea is green! We drink green TEA.\nblack\ntea\n"
  EXPECT_EQ(result.out, "path\tposition\tleft\tword\tright\n" +
                            a + "\t6\tGreen \ttea\t Green tea is good. Green tea is green! We drink g\n" +
                            a + "\t16\tGreen tea Green \ttea\t is good. Green tea is green! We drink green TEA. \n" +
                            a + "\t35\tGreen tea Green tea is good. Green \ttea\t is green! We drink green TEA. black tea \n" +
                            a + "\t64\tn tea is good. Green tea is green! We drink green \tTEA\t. black tea \n" +
                            a + "\t75\tod. Green tea is green! We drink green TEA. black \ttea\t \n" +
                            b + "\t6\tGreen \ttea\t is strong.  black tea \n" +
                            b + "\t28\tGreen tea is strong.  black \ttea\t \n");
  EXPECT_EQ(Run({"--jobs", "2", "--kwic", "TEA", "--concordance", "-"}).out, result.out);
  // Not one word as Unicode counts words.
  const BatchResult two = Run({"--kwic", "green-tea", "--concordance", "-"});
  EXPECT_EQ(two.exit_code, kBatchUsage);
  EXPECT_THAT(two.err, HasSubstr("--kwic \"green-tea\" is not one word as --words visible counts words"));
  EXPECT_EQ(Run({"--kwic", "@", "--concordance", "-"}).exit_code, kBatchUsage);
}

TEST_F(VisiblePhrases, PartsAndMergeGiveThePhrasesAndPlacesOfOneRun) {
  tree_.Write("one.lst", tree_ / "site/a.htm\n");
  tree_.Write("two.lst", tree_ / "site/b/b.txt\n");
  for (const char* shard : {"one", "two"}) {
    const BatchResult part = RunBatchCommand({"--quiet", "--words", "visible", "--ngrams", "2", "--kwic", "TEA",
                                              "--part", tree_ / (std::string(shard) + ".part"), "--files-from",
                                              tree_ / (std::string(shard) + ".lst"), tree_ / "site"});
    ASSERT_EQ(part.exit_code, kBatchDone) << part.err;
  }
  const BatchResult one = Run({"--kwic", "tea", "--concordance", tree_ / "one.tsv"});
  ASSERT_EQ(one.exit_code, kBatchDone) << one.err;
  const BatchResult merged =
      RunBatchCommand({"merge", "--output", tree_ / "m.txt", "--phrases", "-", "--min-count", "1", "--kwic", "tEa",
                       "--concordance", tree_ / "m.tsv", tree_ / "one.part", tree_ / "two.part"});
  ASSERT_EQ(merged.exit_code, kBatchDone) << merged.err;
  EXPECT_EQ(merged.out, kBigrams);
  EXPECT_EQ(tree_.Read("m.tsv"), tree_.Read("one.tsv"));
  const BatchResult other = RunBatchCommand({"merge", "--output", tree_ / "x.txt", "--kwic", "green", "--concordance",
                                             tree_ / "x.tsv", tree_ / "one.part", tree_ / "two.part"});
  EXPECT_EQ(other.exit_code, kBatchFailed);
  EXPECT_THAT(other.err, HasSubstr("holds the places of \"tea\", not of \"green\" as --kwic asks"));
}

// Runs keyw-batch in the Windows-1251 locale on folder; returns its standard output.
std::string RunInWindows1251(const TempFolder& tree, const std::string& options) {
  const std::string command = "LC_ALL=ru_RU.CP1251 HOME='" + tree.path() + "' '" KEYW_BATCH_EXECUTABLE
                              "' --quiet " + options + " '" + (tree / "site") + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << options;
  return out;
}

// "Зеленый чай. Зеленый чай!" in Windows-1251, the word given in Windows-1251 too; the
// outputs are UTF-8.
TEST(VisiblePhrasesExecutable, PhrasesAndPlacesOfAWindows1251Page) {
  TempFolder tree;
  tree.Write("site/p.htm", "<p>\xC7\xE5\xEB\xE5\xED\xFB\xE9 \xF7\xE0\xE9. \xC7\xE5\xEB\xE5\xED\xFB\xE9 \xD7\xC0\xC9!</p>");
  const std::string green = "\xD0\xB7\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9";  // зеленый
  const std::string path = tree / "site/p.htm";
  // The design's words: one fragment, so "чай Зеленый" is a phrase; the words as counted
  // ("ЧАЙ!" keeps its mark).
  EXPECT_EQ(RunInWindows1251(tree, "--ngrams 2 --phrases - --min-count 1"),
            "phrase\tcount\tfiles\n"
            "\xD0\x97\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9 \xD1\x87\xD0\xB0\xD0\xB9\t1\t1\n"
            "\xD0\x97\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9 \xD0\xA7\xD0\x90\xD0\x99!\t1\t1\n"
            "\xD1\x87\xD0\xB0\xD0\xB9 \xD0\x97\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9\t1\t1\n");
  EXPECT_EQ(RunInWindows1251(tree, "--kwic \xF7\xE0\xE9 --concordance -"),
            "path\tposition\tleft\tword\tright\n" + path +
                "\t11\t<p>\xD0\x97\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9 \t\xD1\x87\xD0\xB0\xD0\xB9\t. "
                "\xD0\x97\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9 \xD0\xA7\xD0\x90\xD0\x99!</p>\n");
  // The visible words: two sentences, folded; the places in the visible text's UTF-8.
  EXPECT_EQ(RunInWindows1251(tree, "--words visible --ngrams 2 --phrases - --min-count 1"),
            "phrase\tcount\tfiles\n" + green + " \xD1\x87\xD0\xB0\xD0\xB9\t2\t1\n");
  EXPECT_EQ(RunInWindows1251(tree, "--words visible --kwic \xD7\xE0\xE9 --concordance -"),
            "path\tposition\tleft\tword\tright\n" +
                path + "\t15\t\xD0\x97\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9 \t\xD1\x87\xD0\xB0\xD0\xB9\t. "
                       "\xD0\x97\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9 \xD0\xA7\xD0\x90\xD0\x99! \n" +
                path + "\t38\t\xD0\x97\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9 \xD1\x87\xD0\xB0\xD0\xB9. "
                       "\xD0\x97\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD\xD1\x8B\xD0\xB9 \t\xD0\xA7\xD0\x90\xD0\x99\t! \n");
}

}  // namespace
}  // namespace keyw
