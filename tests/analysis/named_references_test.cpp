// Named references spelled as numeric ones where libxml2 would not read them as the HTML
// standard does: only in the page's text, never in its markup.
#include "analysis/named_references.h"

#include <gtest/gtest.h>

#include <optional>

namespace keyw {
namespace {

TEST(NamedReferences, SpellsOnlyWhatTheParserWouldMissAndOnlyInText) {
  struct Case {
    std::string_view page;
    std::optional<std::string_view> spelled;  // nullopt: nothing to spell
  };
  const Case cases[] = {
      {"&check; &lang; &AMP;", "&#x2713; &#x27E8; &#x26;"},
      // Without ";", the longest of the oldest names; two code points for some.
      {"&copy2024 &notit; &notin; &amp &NotEqualTilde;", "&#xA9;2024 &#xAC;it; &notin; &#x26; &#x2242;&#x338;"},
      // What libxml2 reads alike, numeric references, "&" alone and names nobody knows.
      {"&amp;check; &lt; &#10003; &#x2713; a & b &bogus; &;", std::nullopt},
      {"<p title=\"&check;\" data-x='a>&check;' id=x'&copy>&check;</p>",
       "<p title=\"&check;\" data-x='a>&check;' id=x'&copy>&#x2713;</p>"},
      {"<!-- &check; --><!DOCTYPE &check;><?pi &check;?><script>if (a &check; '</p>') {}</script>"
       "<STYLE>&check;</style>&check;",
       "<!-- &check; --><!DOCTYPE &check;><?pi &check;?><script>if (a &check; '</p>') {}</script>"
       "<STYLE>&check;</style>&#x2713;"},
      {"<scripts>&check;</scripts> a < b &check;", "<scripts>&#x2713;</scripts> a < b &#x2713;"},
      // Markup that never ends holds the rest.
      {"<p title=\"&check;", std::nullopt},
      {"<script>&check;", std::nullopt},
      {"<!-- &check;", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string out = "untouched";
    const bool spelled = SpellNamedReferences(c.page, out);
    EXPECT_EQ(spelled, c.spelled.has_value()) << c.page;
    EXPECT_EQ(out, c.spelled.value_or("untouched")) << c.page;
  }
}

}  // namespace
}  // namespace keyw
