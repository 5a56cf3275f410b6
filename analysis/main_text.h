// The main text of a web page (--content main): its visible text without the site's
// template around it (navigation, headers and footers, sidebars, link lists, forms,
// cookie notices, comments), found on the page's own layout (analysis/page_blocks.h):
//
//  - Left out at once: hidden elements (hidden, aria-hidden="true", display:none), the
//    parts of a page that are never its text (<nav>, <aside>, <footer>, forms and their
//    fields, <dialog>, <menu>, <noscript>, frames), the ARIA roles of such parts
//    (navigation, banner, contentinfo, complementary, search, dialog...), elements whose
//    class or id names boilerplate ("sidebar", "comment", "cookie", "menu"...) unless
//    their names may also mean content ("article", "content", "main"...), and labels
//    that the page repeats six times or more (a link or a classed inline element of at
//    most 16 bytes and three words outside code: "Source", "Read more", "1.0.0").
//  - Each paragraph (a block with at least 25 characters of its own) scores for the
//    blocks around it: one, plus its commas, plus one for each 100 characters (at most
//    3); its parent takes the whole score, its grandparent half, the three blocks above
//    a third of it by level. A block starts from its tag (a <div> is likelier content
//    than a list or a heading), its class and id names (+25 or -25 each), and a <main>,
//    <article> or role="main" or "article" landmark (+25); the score is then taken times
//    the share of its text outside links.
//  - The best block wins; it moves up to a block that holds at least three of the next
//    four when they score three quarters of it (a text cut into sections), to a parent
//    that scores better, and past wrappers that hold it alone. A page with one <main>
//    landmark is searched inside it only.
//  - The best block, and those of its siblings that score at least a fifth of it, or
//    are paragraphs with little or no link text, are the main text; inside it, lists,
//    tables and divisions that are mostly links or images, or whose names weigh them
//    down, are left out again, and so is a division's own short line of links
//    ("1.0.0 · Source"), though not the blocks inside it.
//  - A result under 500 characters is tried again without leaving out boilerplate names,
//    then without weighing names; the longest result wins.
//
// A page with no paragraph at all gives what is left of its body after the boilerplate
// and the blocks of links are left out: a page made only of links gives no main text.
// Time and room are linear in the page.
#pragma once

#include <string>
#include <string_view>

#include "analysis/page_blocks.h"

namespace keyw {

// Appends the main text of layout to out, as visible text: line breaks where blocks end.
void AppendMainText(const PageLayout& layout, std::string& out);

// Lays out page (UTF-8) into layout (analysis/page_blocks.h) and appends its main text to
// out; layout is left holding the page's layout, its room kept for the next page.
void AppendMainText(std::string_view page, PageLayout& layout, std::string& out);

}  // namespace keyw
