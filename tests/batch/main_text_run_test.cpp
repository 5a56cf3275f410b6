// --content main from end to end: the corpus list of a small tree holds the words of each
// page's main text only, the same for any number of jobs and through parts and a merge;
// parts of the two modes do not merge; the options' refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A page of its site's template around an article: the template's words are made up
// ("navword", "footword"...) so that the corpus list shows where each one went.
std::string TemplatePage(const std::string& topic) {
  std::string links;
  for (int i = 0; i < 8; ++i) links += "<li><a href=\"/" + std::to_string(i) + "\">navword</a></li>";
  std::string article;
  for (int i = 0; i < 4; ++i) {
    article += "<p>The " + topic + " article holds the paragraph number " + std::to_string(i) +
               ", long enough to count as one, with a comma or two, and the word " + topic + " again.</p>";
  }
  return "<html><body><header><nav><ul>" + links + "</ul></nav></header>"
         "<div class=\"sidebar\"><p>Sideword sideword sideword, a sidebar paragraph that is long enough.</p></div>"
         "<article>" + article + "</article>"
         "<section id=\"comments\"><p>Commentword: a reader's comment that goes on and on, about nothing.</p></section>"
         "<footer>footword footword</footer></body></html>";
}

class MainTextTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("root/a.htm", TemplatePage("otter"));
    tree_.Write("root/b.html", TemplatePage("badger"));
    tree_.Write("root/sub/c.htm", TemplatePage("heron"));
    tree_.Write("root/sub/notes.txt", "A plain text is its own main text: navword footword.\n");
  }
  std::string Root() const { return tree_ / "root"; }

  BatchResult Corpus(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--output", tree_ / "keyw.txt", "--sort", "--words", "visible", "--corpus", "-"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(Root());
    return RunBatchCommand(args);
  }

  TempFolder tree_;
};

TEST_F(MainTextTree, CorpusListHoldsTheMainTextsWordsOnly) {
  const BatchResult main = Corpus({"--content", "main", "--jobs", "1"});
  ASSERT_EQ(main.exit_code, 0) << main.err;
  EXPECT_THAT(main.out, HasSubstr("\notter\t"));
  EXPECT_THAT(main.out, HasSubstr("\nheron\t"));
  for (const char* template_word : {"\nsideword\t", "\ncommentword\t"}) {
    EXPECT_THAT(main.out, Not(HasSubstr(template_word))) << template_word;
  }
  // Only the plain text, its own main text, holds the navigation's and footer's words.
  EXPECT_THAT(main.out, HasSubstr("\nnavword\t1\t1\t"));
  EXPECT_THAT(main.out, HasSubstr("\nfootword\t1\t1\t"));
  // All of the visible text, as without --content.
  const BatchResult all = Corpus({"--content", "all"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(all.out, Corpus({}).out);
  EXPECT_THAT(all.out, HasSubstr("\nnavword\t25\t4\t"));
  EXPECT_THAT(all.out, HasSubstr("\nsideword\t"));
  // Any number of jobs gives the same list.
  EXPECT_EQ(Corpus({"--content", "main", "--jobs", "4"}).out, main.out);
}

TEST_F(MainTextTree, PartsAndMergeGiveTheListOfOneRunAndModesDoNotMix) {
  tree_.Write("one.lst", Root() + "/a.htm\n" + Root() + "/b.html\n");
  tree_.Write("two.lst", Root() + "/sub/c.htm\n" + Root() + "/sub/notes.txt\n");
  for (const char* shard : {"one", "two"}) {
    const BatchResult part = RunBatchCommand({"--words", "visible", "--content", "main", "--part",
                                              tree_ / (std::string(shard) + ".part"), "--files-from",
                                              tree_ / (std::string(shard) + ".lst"), Root()});
    ASSERT_EQ(part.exit_code, 0) << part.err;
  }
  const BatchResult merged =
      RunBatchCommand({"merge", "--output", tree_ / "m.txt", "--corpus", "-", tree_ / "one.part", tree_ / "two.part"});
  ASSERT_EQ(merged.exit_code, 0) << merged.err;
  EXPECT_EQ(merged.out, Corpus({"--content", "main"}).out);

  ASSERT_EQ(RunBatchCommand({"--words", "visible", "--part", tree_ / "all.part", "--files-from", tree_ / "two.lst",
                             Root()})
                .exit_code,
            0);
  const BatchResult mixed = RunBatchCommand({"merge", "--output", tree_ / "x.txt", "--corpus", tree_ / "x.tsv",
                                             tree_ / "one.part", tree_ / "all.part"});
  EXPECT_EQ(mixed.exit_code, kBatchFailed);
  EXPECT_THAT(mixed.err, HasSubstr("were made with different content (--content main, --content all)"));
  EXPECT_FALSE(tree_.Exists("x.txt"));
  EXPECT_FALSE(tree_.Exists("x.tsv"));
}

TEST(MainTextOptions, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string_view error;
  };
  const Case cases[] = {
      {{"--content", "main", "--corpus", "-", "."}, "--content main needs --words visible"},
      {{"--words", "design", "--content", "main", "--corpus", "-", "."}, "--content main needs --words visible"},
      {{"--words", "visible", "--content", "body", "--corpus", "-", "."}, "option --content needs \"all\" or \"main\""},
      {{"merge", "--content", "main", "p"}, "merge takes no option --content"},
  };
  for (const Case& c : cases) {
    const BatchResult result = RunBatchCommand(c.args);
    EXPECT_EQ(result.exit_code, kBatchUsage) << c.args[1];
    EXPECT_THAT(result.err, HasSubstr(std::string(c.error))) << c.args[1];
  }
}

}  // namespace
}  // namespace keyw
