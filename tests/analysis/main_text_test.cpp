// The main text of small pages made for the purpose: the site's template around an
// article left out, a <main> landmark, a page of links and a page without paragraphs,
// hidden and inline boilerplate, and the layout's text checked against the visible text.
#include "analysis/main_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "analysis/page_blocks.h"
#include "analysis/visible_text.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string MainText(std::string_view page) {
  PageLayout layout;
  std::string text;
  AppendMainText(page, layout, text);
  return text;
}

constexpr std::string_view kArticleOne =
    "Otters hold hands while they sleep, so that the current does not carry them apart, and a raft of them may "
    "number in the hundreds.";
constexpr std::string_view kArticleTwo =
    "Their fur is the densest of any animal, with up to a million hairs in a square centimetre, which keeps them "
    "warm without any blubber at all.";
constexpr std::string_view kArticleThree =
    "Sea otters use stones as tools, cracking open shellfish on their chests as they float on their backs, and "
    "some keep a favourite stone for years.";
constexpr std::string_view kArticleFour =
    "Once hunted almost to their end for that fur, they have come back along much of the coast, where they keep "
    "the sea urchins down and the kelp forests standing.";

// The paragraphs of the article, each in its own <p>: more than the 500 characters below
// which a main text is tried again with less left out.
std::string Article() {
  return "<p>" + std::string(kArticleOne) + "</p><p>" + std::string(kArticleTwo) + "</p><p>" +
         std::string(kArticleThree) + "</p><p>" + std::string(kArticleFour) + "</p>";
}

std::string ArticleText() {
  return std::string(kArticleOne) + "\n" + std::string(kArticleTwo) + "\n" + std::string(kArticleThree) + "\n" +
         std::string(kArticleFour) + "\n";
}

// A page with all the template a site puts around its article.
std::string TemplatePage() {
  std::string links;
  for (int i = 0; i < 12; ++i) links += "<li><a href=\"/topic/" + std::to_string(i) + "\">Navlink topic</a></li>";
  return "<html><head><title>Otters</title></head><body>"
         "<div id=\"cookie-banner\">We use cookies to improve your experience, whether you like it or not. Accept "
         "them all, please.</div>"
         "<header><div class=\"masthead\"><a href=\"/\">Wildlife Daily</a></div><nav><ul>" + links + "</ul></nav></header>"
         "<div class=\"layout\"><div class=\"sidebar\"><h3>Popular</h3><p>Sidebar story about badgers, long enough to be a "
         "paragraph of its own, with a comma, too.</p><ul>" + links + "</ul></div>"
         "<div class=\"post-content\"><h1>Otters</h1>" + Article() +
         "<div class=\"share-buttons\"><a href=\"/s\">Sharebutton</a> <a href=\"/t\">Sharetweet</a></div></div>"
         "<div id=\"comments\"><h3>Commentheading</h3><p>Commenter says: what a lovely article, I had no idea, "
         "thanks for writing it, really.</p></div></div>"
         "<form action=\"/subscribe\"><p>Subscribe to our newsletter for the weekly digest of every wildlife story.</p>"
         "<input type=\"email\"><button>Signupbutton</button></form>"
         "<footer><p>Copyright Wildlife Daily, all rights reserved, since the beginning of time itself.</p>" + links +
         "</footer></body></html>";
}

TEST(MainText, KeepsTheArticleAndLeavesOutTheSitesTemplate) {
  const std::string text = MainText(TemplatePage());
  EXPECT_THAT(text, HasSubstr(ArticleText()));
  for (const char* boilerplate : {"cookies", "Wildlife", "Navlink", "Sidebar", "badgers", "Sharebutton", "Commenter",
                                  "Commentheading", "newsletter", "Signupbutton", "Copyright"}) {
    EXPECT_THAT(text, Not(HasSubstr(boilerplate))) << boilerplate;
  }
}

TEST(MainText, MainLandmarkWinsOverATextHeavySidebar) {
  std::string sidebar;
  for (int i = 0; i < 4; ++i) {
    sidebar += "<p>Another story, of trains, of boats, of planes, longer than the article's paragraphs, and with more "
               "commas, commas, commas, in it than any of them.</p>";
  }
  const std::string page = "<body><div class=\"column\">" + sidebar + "</div><main><div>" + Article() +
                           "</div></main></body>";
  const std::string text = MainText(page);
  EXPECT_EQ(text, ArticleText());
}

// A page made only of links has no main text; a page without paragraphs keeps what is
// left of its body once the boilerplate is left out.
TEST(MainText, PagesWithoutAnArticle) {
  std::string links;
  for (int i = 0; i < 30; ++i) links += "<li><a href=\"/p/" + std::to_string(i) + "\">A page about item " + std::to_string(i) + "</a></li>";
  EXPECT_EQ(MainText("<body><h2>Index</h2><ul>" + links + "</ul></body>"), "Index\n");
  EXPECT_EQ(MainText("<body><ul>" + links + "</ul><div><a href=\"/next\">Next</a></div></body>"), "");
  EXPECT_EQ(MainText("<body><nav><a href=\"/\">Home</a></nav><h1>Closed for the holidays</h1>"
                     "<footer>Shop Ltd</footer></body>"),
            "Closed for the holidays\n");
  EXPECT_EQ(MainText(""), "");
  EXPECT_EQ(MainText("just words, no markup"), "just words, no markup\n");
}

TEST(MainText, LeavesOutHiddenAndInlineBoilerplateKeepingTheSentence) {
  const std::string page = "<body><article><p>Visible start <span class=\"social\">Tweetthis</span>and end, of a "
                           "sentence long enough to count.</p><p hidden>Hiddenattr paragraph that nobody sees.</p>"
                           "<p aria-hidden=\"true\">Ariahidden paragraph that nobody hears.</p>"
                           "<div style=\"display: none\">Displaynone division that nobody sees.</div>" +
                           Article() + "</article></body>";
  const std::string text = MainText(page);
  EXPECT_THAT(text, HasSubstr("Visible start and end, of a sentence long enough to count.\n"));
  EXPECT_THAT(text, HasSubstr(ArticleText()));
  for (const char* hidden : {"Tweetthis", "Hiddenattr", "Ariahidden", "Displaynone"}) {
    EXPECT_THAT(text, Not(HasSubstr(hidden))) << hidden;
  }
}

// Text left out between two blocks still ends the first one's line (a sentence ends there).
TEST(MainText, TextLeftOutBetweenBlocksStillBreaksTheLine) {
  const std::string page = "<body><article>" + Article() + "<p>Last words<span hidden>, said nobody.</span></p>" +
                           "<div class=\"sidebar\">aside</div><p>" + std::string(kArticleOne) + "</p></article></body>";
  EXPECT_THAT(MainText(page), HasSubstr("Last words\n" + std::string(kArticleOne) + "\n"));
}

// A page of reference documentation: every item carries the same badges and links
// ("1.0.0 · Source", "Read more"), which count as the template; the same label in code is
// the code's own text.
TEST(MainText, RepeatedLabelsAndLinkLinesAreTemplate) {
  std::string page = "<body><main><div class=\"main-heading\"><h1>Struct Otter</h1><span>"
                     "<span class=\"since\">1.0.0</span> · <a class=\"src\" href=\"/src\">Source</a></span></div>";
  for (int i = 0; i < 8; ++i) {
    const std::string name = "method" + std::string(1, static_cast<char>('a' + i));
    page += "<section class=\"method\"><span class=\"rightside\"><span class=\"since\">1.0.0</span> · "
            "<a class=\"src\" href=\"/src#" + name + "\">Source</a></span><h4>fn " + name + "(&amp;self)</h4></section>"
            "<div class=\"docblock\"><p>Returns what the otter holds, as it holds it, for as long as it holds it. "
            "<a href=\"/trait#" + name + "\">Read more</a></p><pre><span class=\"kw\">let</span> x = " + name +
            "();</pre></div>";
  }
  page += "</main></body>";
  const std::string text = MainText(page);
  EXPECT_THAT(text, HasSubstr("fn methodc(&self)\nReturns what the otter holds, as it holds it, for as long as it holds it."));
  EXPECT_THAT(text, HasSubstr("let x = methodh();\n"));
  for (const char* label : {"Source", "Read more", "1.0.0"}) EXPECT_THAT(text, Not(HasSubstr(label))) << label;
}

// The layout holds the visible text exactly, as AppendVisibleText writes it.
TEST(PageLayout, TextIsTheVisibleText) {
  const std::string pages[] = {
      TemplatePage(),
      "<p>Fish &amp;\nchips</p><p>&#1087;ie<!-- x --></p><script>gt()</script><template>t</template>",
      "wo<b>rd</b><div>next<pre>a\nb</pre></div><p>one<br>two",
      "<table><tr><td>cell<td>cell</table></div></span>stray",
  };
  PageLayout layout;
  for (const std::string& page : pages) {
    std::string visible;
    AppendVisibleText(page, visible);
    LayOutPage(page, layout);
    EXPECT_EQ(layout.text, visible) << page;
    // Runs cover the text in order, each held by an element that comes before the next.
    for (size_t r = 0; r < layout.runs.size(); ++r) {
      EXPECT_LE(layout.runs[r].begin, layout.RunEnd(r));
      EXPECT_LT(layout.runs[r].element, layout.elements.size());
    }
    for (size_t i = 1; i < layout.elements.size(); ++i) EXPECT_LT(layout.elements[i].parent, i);
  }
}

}  // namespace
}  // namespace keyw
