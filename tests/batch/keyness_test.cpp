// Keywords against a reference list: the scores against cases worked out by hand, the
// reference lists refused with the line named, two small corpora whose keyness lists are
// written out whole, the report page's keywords, and the options that go together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "batch/batch_main.h"
#include "corpus/keyness.h"
#include "formats/tsv_text.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each row gives the four inputs and the results expected from the formula below. For 7 of 200
// against 3 of 300, the word's share of all 500 is 2%, so E1 is 4 and E2 is 6. G2 is then 2(7 ln
// 1.75 + 3 ln 0.5) = 3.675738, and the ratio is log2(0.035/0.01) = 1.807355.
TEST(Keyness, ScoresAgainstCasesWorkedOutByHand) {
  struct Case {
    // a and b are the word's counts in the corpus and in the reference, c and d the total counts
    // of the two sides. Swapping the sides must keep g2 and turn the sign of the log ratio, as the
    // rows with 5 and 0 show.
    long long a, b, c, d;
    double g2, log_ratio;
    KeyUse use;
  };
  // G2 = 2(a ln(a/E1) + b ln(b/E2)); Log Ratio = log2((a/c)/(b/d)) with 0 taken as 0.5.
  const Case cases[] = {
      {10, 10, 100, 100, 0, 0, KeyUse::kEqual},                  // equal frequencies
      {1, 2, 100, 200, 0, 0, KeyUse::kEqual},                    // equal relative frequencies
      {5, 0, 100, 100, 6.931472, 3.321928, KeyUse::kOver},        // 10 ln 2; log2(5/0.5)
      {0, 5, 100, 100, 6.931472, -3.321928, KeyUse::kUnder},      // the mirror
      {0, 1, 1000, 1000, 1.386294, -1.0, KeyUse::kUnder},         // 2 ln 2; log2(0.5/1)
      {20, 10, 1000, 1000, 3.397981, 1.0, KeyUse::kOver},
      {7, 3, 200, 300, 3.675738, 1.807355, KeyUse::kOver},
      {50, 10, 1000, 1000000, 636.828123, 12.287712, KeyUse::kOver},  // the man page's example
      {1000000, 1, 1000000, 2, 0.613705, 1.0, KeyUse::kOver},     // a word that is all of the corpus
      {0, 7, 0, 100, 0, 0, KeyUse::kEqual},                       // an empty corpus scores nothing
  };
  for (const Case& c : cases) {
    // The three checks below stand on the same lines for every row, so a failure names the inputs
    // it came from.
    SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b << ", " << c.c << ", " << c.d);
    const KeynessScore score = ScoreKeyness(c.a, c.b, c.c, c.d);
    // The expected values are rounded to six decimals and so are off by up to 5e-7, which the
    // tolerance has to cover.
    EXPECT_NEAR(score.g2, c.g2, 1e-6);
    EXPECT_NEAR(score.log_ratio, c.log_ratio, 1e-6);
    EXPECT_EQ(score.use, c.use);
  }
  // A small negative number that rounds to zero must lose its minus sign, or a tie could show as
  // "-0.000". A number that stays below zero after rounding keeps it.
  EXPECT_EQ(FixedNumber(-0.0001, 3), "0.000");
  EXPECT_EQ(FixedNumber(-1.5, 1), "-1.5");
}

// The page's top keywords are the keyness list's first over-used rows, also where the
// cut falls among rows that tie on everything but the word.
TEST(Keyness, TopOverUsedWordsAreTheListsFirstOverUsedRows) {
  CorpusCounter counter;
  std::string reference = "word\tcount\tfiles\n";
  for (int i = 0; i < 40; ++i) {
    const std::string word = "w" + std::to_string(i);
    // The counts repeat every 7 words and the reference counts below every 3, so words 21 apart,
    // such as w0 and w21, have the same score and the same counts. Only the word itself can order
    // them.
    counter.AddTotals(word, 1 + i % 7, 1);
    reference += word + "\t" + std::to_string(i % 3) + "\t1\n";
  }
  // This raises the reference's total from 39 to 139, so that most words are over-used: only the
  // pairs of counts 1 against 1, 1 against 2 and 2 against 2 fall below the reference's frequency.
  // That leaves 34 of the 40 words.
  reference += "other\t100\t1\n";
  const OrderedCorpus corpus = counter.TakeOrderedCorpus(Collator::Current());
  const ReferenceList list(reference, "ref.tsv");
  std::vector<KeynessRow> over = MakeKeynessList(corpus, list, CodePage::Current()).rows;
  // Erasing keeps the remaining rows in their order, so this is the full list's own sequence of
  // over-used rows to compare with.
  std::erase_if(over, [](const KeynessRow& row) { return row.score.use != KeyUse::kOver; });
  // With 12 rows or fewer, the cut at 12 would no longer fall inside the list and would test
  // nothing.
  ASSERT_GT(over.size(), 12u);
  // The limits cover no rows, cuts inside the list, exactly its length and more than it holds; the
  // last must give all rows and no padding.
  for (const size_t n : {size_t{0}, size_t{1}, size_t{12}, over.size(), over.size() + 5}) {
    const KeynessList top = TopOverUsedWords(corpus, list, CodePage::Current(), n);
    ASSERT_EQ(top.rows.size(), std::min(n, over.size())) << n;
    for (size_t i = 0; i < top.rows.size(); ++i) EXPECT_EQ(top.rows[i].word, over[i].word) << n << " " << i;
  }
}

// Gives the message of the refusal, or an empty string if the list is accepted. No expected
// message is empty, so a list wrongly accepted fails its comparison. Exceptions other than Failure
// are not caught here and fail the test.
std::string RefusalOf(std::string_view bytes) {
  try {
    ReferenceList list(bytes, "ref.tsv");
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(Keyness, ReferenceListsThatAreNoWordListsAreRefusedWithTheLine) {
  // The header decides how many fields each row must have: three here, five with the longer header
  // below.
  const std::string header = "word\tcount\tfiles\n";
  const std::string visible_header = "word\tcount\tfiles\tper_million\tdispersion\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", "Reference list \"ref.tsv\" is empty"},
      {"a\t1\t1\n", "Reference list \"ref.tsv\" is no word list: its first line is not \"word<TAB>count<TAB>files\" "
                    "(as --corpus writes it)"},
      {header + "a\t1\n", "Reference list \"ref.tsv\" line 2: not three fields separated by tabs"},
      {header + "a\t1\t1\t1\n", "Reference list \"ref.tsv\" line 2: not three fields separated by tabs"},
      {header + "a\t1\t1\n\nb\t1\t1\n", "Reference list \"ref.tsv\" line 3: not three fields separated by tabs"},
      {header, "Reference list \"ref.tsv\" holds no words, only its header"},
      {"\xEF\xBB\xBF" + header + "\r\n\n", "Reference list \"ref.tsv\" holds no words, only its header"},
      {header + "a\t0\t0\nb\t0\t0\n", "Reference list \"ref.tsv\" counts no words: every count is 0"},
      {header + "\t1\t1\n", "Reference list \"ref.tsv\" line 2: empty word"},
      {header + "a\t-1\t1\n", "Reference list \"ref.tsv\" line 2: the count is not a whole number from 0 on"},
      {header + "a\t1x\t1\n", "Reference list \"ref.tsv\" line 2: the count is not a whole number from 0 on"},
      {header + "a\t1\t\n", "Reference list \"ref.tsv\" line 2: the number of files is not a whole number from 0 on"},
      {header + "a\\q\t1\t1\n", "Reference list \"ref.tsv\" line 2: a backslash that is not one of \\\\, \\t, \\n, \\r"},
      {header + "a\\\t1\t1\n", "Reference list \"ref.tsv\" line 2: a backslash that is not one of \\\\, \\t, \\n, \\r"},
      {header + "caf\xE9\t1\t1\n", "Reference list \"ref.tsv\" line 2: the word is not UTF-8"},
      {header + "a\t1\t1\nb\t2\t1\na\t3\t1\n", "Reference list \"ref.tsv\" line 4: the word of line 2 again"},
      {header + "a\t9223372036854775807\t1\nb\t1\t1\n",
       "Reference list \"ref.tsv\" line 3: the counts add up to more than a number holds"},
      {visible_header + "a\t1\t1\n", "Reference list \"ref.tsv\" line 2: not five fields separated by tabs"},
      {visible_header + "a\t1\t1\t1\t1\t1\n", "Reference list \"ref.tsv\" line 2: not five fields separated by tabs"},
  };
  for (const auto& [bytes, message] : cases) EXPECT_EQ(RefusalOf(bytes), message) << bytes;

  // What --corpus writes reads back, with or without the last line break, and with CR LF;
  // a list of visible words too; and as an editor saves it, after a byte order mark and
  // with empty lines at its end.
  for (const std::string& list : {header + "a\\tb\t3\t1\nx\\\\y\t0\t0\n", header + "a\\tb\t3\t1\r\nx\\\\y\t0\t0",
                                  visible_header + "a\\tb\t3\t1\t750000.00\t0.0000\nx\\\\y\t0\t0\t0.00\t0.0000\n",
                                  "\xEF\xBB\xBF" + header + "a\\tb\t3\t1\r\nx\\\\y\t0\t0\r\n\r\n\n"}) {
    const ReferenceList reference(list, "ref.tsv");
    // The second word has count 0. It adds nothing to the total but still stays in the list and
    // can be found.
    EXPECT_EQ(reference.Total(), 3);
    ASSERT_EQ(reference.size(), 2u);
    // Words are looked up in their escaped form, as they stand in the list: this literal is x, two
    // backslashes, y. The word with a real tab on the next line is therefore not found, though its
    // escaped form is in the list. A caller must escape a word before it asks.
    EXPECT_EQ(reference.IndexOf("x\\\\y"), 1u);
    EXPECT_EQ(reference.IndexOf("a\tb"), ReferenceList::npos);
  }
}

class KeynessRun : public ::testing::Test {
 protected:
  // Takes the arguments by value because it puts its own in front of them. The text output goes to
  // keyw.txt in the test's folder, except with --part, where no --output is added.
  BatchResult Run(std::vector<std::string> args) {
    if (std::find(args.begin(), args.end(), "--part") == args.end()) {
      args.insert(args.begin(), {"--output", tree_ / "keyw.txt"});
    }
    args.insert(args.begin(), "--quiet");
    return RunBatchCommand(args);
  }
  // Googletest builds a new fixture object for each test, so every test has a folder object of its
  // own.
  TempFolder tree_;
};

// A site of two pages against a reference of 100 words that the site uses differently:
// every word of either side, the over-used first, the totals last.
TEST_F(KeynessRun, SiteAgainstAReferenceGivesTheListWrittenOut) {
  tree_.Write("site/a.htm", "<p>crate crate crate trait the the</p>");
  tree_.Write("site/b/b.htm", "<p>crate the of</p>");
  // These counts add up to 100, so each one is 10000 per million. The site has 9 words, 4 of them
  // "crate": the log ratio is log2((4/9)/(1/100)) = 5.474. For "trait", missing here, 0.5 stands
  // in for the 0: log2((1/9)/(0.5/100)) = 4.474.
  const std::string reference = tree_.Write("ref.tsv", "word\tcount\tfiles\nthe\t60\t5\nof\t30\t5\ncrate\t1\t1\nand\t9\t4\n");
  const BatchResult result = Run({"--reference", reference, "--keyness", "-", tree_ / "site"});
  ASSERT_EQ(result.exit_code, kBatchDone) << result.err;
  // Over-used words come first and under-used ones after them, each group from the highest log
  // likelihood down. The last row has an empty word and holds the totals, with its three score
  // fields left empty.
  EXPECT_EQ(result.out,
            "word\tcount\tper_million\treference_count\treference_per_million\tlog_likelihood\tlog_ratio\tuse\n"
            "crate\t4\t444444.44\t1\t10000.00\t15.121\t5.474\tover\n"
            "trait\t1\t111111.11\t0\t0.00\t4.988\t4.474\tover\n"
            "and\t0\t0.00\t9\t90000.00\t1.551\t-0.696\tunder\n"
            "of\t1\t111111.11\t30\t300000.00\t1.324\t-1.433\tunder\n"
            "the\t3\t333333.33\t60\t600000.00\t1.184\t-0.848\tunder\n"
            "\t9\t1000000.00\t100\t1000000.00\t\t\t\n");
}

// Cyrillic words, a word with a tab (escaped on both sides), a reference saved with CR LF,
// and words of equal relative frequency, which tie at 0 and go by count.
TEST_F(KeynessRun, EscapedAndCyrillicWordsMatchTheirReferenceAndEqualFrequenciesTie) {
  // The literal has a real tab inside the last word, which the page's count keeps as part of the
  // word. The site has 4 words and the reference 8, so 2 against 4 and 1 against 2 are equal
  // frequencies.
  tree_.Write("site/a.htm", "<p>дом дом кот x\ty</p>");
  const std::string reference =
      tree_.Write("ref.tsv", "word\tcount\tfiles\r\nдом\t4\t1\r\nx\\ty\t2\t1\r\nлес\t2\t1\r\n");
  const BatchResult result = Run({"--reference", reference, "--keyness", "-", tree_ / "site"});
  ASSERT_EQ(result.exit_code, kBatchDone) << result.err;
  EXPECT_EQ(result.out,
            "word\tcount\tper_million\treference_count\treference_per_million\tlog_likelihood\tlog_ratio\tuse\n"
            "кот\t1\t250000.00\t0\t0.00\t2.197\t2.000\tover\n"
            "лес\t0\t0.00\t2\t250000.00\t1.622\t-1.000\tunder\n"
            "дом\t2\t500000.00\t4\t500000.00\t0.000\t0.000\tequal\n"
            "x\\ty\t1\t250000.00\t2\t250000.00\t0.000\t0.000\tequal\n"
            "\t4\t1000000.00\t8\t1000000.00\t\t\t\n");
}

// A site's own corpus list as the reference of the same site: nothing is key.
TEST_F(KeynessRun, TheSitesOwnCorpusListAsReferenceMakesEveryWordEqual) {
  tree_.Write("site/a.htm", "<p>one two two tab\tbed back\\slash</p>");
  // This run must come first, since it writes the list that the next one reads. It also takes the
  // tab and the backslash through writing and reading back.
  ASSERT_EQ(Run({"--corpus", tree_ / "self.tsv", tree_ / "site"}).exit_code, kBatchDone);
  const BatchResult result = Run({"--reference", tree_ / "self.tsv", "--keyness", "-", tree_ / "site"});
  ASSERT_EQ(result.exit_code, kBatchDone) << result.err;
  // Searching the whole output works because neither the header nor the site's words contain
  // "over" or "under"; only the last column could.
  EXPECT_THAT(result.out, Not(HasSubstr("over")));
  EXPECT_THAT(result.out, Not(HasSubstr("under")));
  EXPECT_THAT(result.out, HasSubstr("back\\\\slash\t1\t200000.00\t1\t200000.00\t0.000\t0.000\tequal\n"));
}

TEST_F(KeynessRun, ThePageShowsTheOverUsedWordsOnlyAndOnlyWithAReference) {
  tree_.Write("site/a.htm", "<p>crate crate crate trait the the</p>");
  const std::string reference = tree_.Write("ref.tsv", "word\tcount\tfiles\nthe\t60\t5\ncrate\t1\t1\n");
  ASSERT_EQ(Run({"--reference", reference, "--html", tree_ / "page.html", tree_ / "site"}).exit_code, kBatchDone);
  const std::string page = tree_.Read("page.html");
  // If the section is missing, find gives npos and substr throws, so the test fails here instead
  // of searching the wrong text.
  const std::string keywords = page.substr(page.find("id=\"keywords\""));
  EXPECT_THAT(keywords, HasSubstr("id=\"keyword-chart\""));
  const std::string table = keywords.substr(keywords.find("id=\"keyword-table\""));
  EXPECT_THAT(table, HasSubstr("<td class=\"text\">crate</td>"));
  EXPECT_THAT(table, HasSubstr("<td class=\"text\">trait</td>"));
  // The search stops at the end of this table, because "the" is a word of the site and may rightly
  // stand elsewhere on the page. It is under-used: 2 of 6 words against 60 of 61.
  EXPECT_THAT(table.substr(0, table.find("</table>")), Not(HasSubstr(">the<")));

  ASSERT_EQ(Run({"--html", tree_ / "plain.html", tree_ / "site"}).exit_code, kBatchDone);
  EXPECT_THAT(tree_.Read("plain.html"), Not(HasSubstr("id=\"keywords\"")));
}

TEST_F(KeynessRun, OptionsThatNeedEachOtherAndABadListAreRefusedBeforeAnythingIsWritten) {
  tree_.Write("site/a.htm", "<p>word</p>");
  const std::string reference = tree_.Write("ref.tsv", "word\tcount\tfiles\nword\t1\t1\n");
  // Each entry is a command line and a part of the message it must give. These are mistakes in the
  // options themselves, so they end with the usage exit code, unlike the unreadable lists further
  // down.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--keyness", "-", tree_ / "site"}, "--keyness needs --reference"},
      {{"--reference", reference, tree_ / "site"}, "--reference needs --keyness or --html"},
      {{"--reference", "-", "--keyness", tree_ / "k.tsv", tree_ / "site"}, "standard input cannot be read"},
      {{"--reference", reference, "--keyness", reference, tree_ / "site"},
       "--keyness and --reference name the same file"},
      {{"--part", tree_ / "p.part", "--reference", reference, "--keyness", tree_ / "k.tsv", tree_ / "site"},
       "--part cannot be combined with --keyness"},
  };
  for (const auto& [args, message] : refused) {
    const BatchResult result = Run(args);
    EXPECT_EQ(result.exit_code, kBatchUsage) << message;
    EXPECT_THAT(result.err, HasSubstr(message));
  }
  tree_.Write("bad.tsv", "word\tcount\n");
  const BatchResult bad = Run({"--reference", tree_ / "bad.tsv", "--keyness", tree_ / "k.tsv", tree_ / "site"});
  EXPECT_EQ(bad.exit_code, kBatchFailed);
  EXPECT_THAT(bad.err, HasSubstr("is no word list"));
  // Neither the keyness list nor the text output that Run adds may exist. As all runs of this test
  // share the folder, this also covers the refused command lines above.
  EXPECT_FALSE(tree_.Exists("k.tsv"));
  EXPECT_FALSE(tree_.Exists("keyw.txt"));
  const BatchResult missing = Run({"--reference", tree_ / "none.tsv", "--keyness", tree_ / "k.tsv", tree_ / "site"});
  EXPECT_EQ(missing.exit_code, kBatchFailed);
  EXPECT_THAT(missing.err, HasSubstr("none.tsv"));
}

}  // namespace
}  // namespace keyw
