/*
 * Builds one HTML page about a batch run by appending markup to a string, with the charts as
 * inline SVG. ReportPageFiles works while files are being added: it formats a file's table row at
 * once and holds a bounded number of rows in a heap, and Rows joins them for
 * ReportPageInput::file_rows. WriteReportPage then puts the page together from top to bottom and
 * hands it to write in three pieces, the file rows being the middle one. The chart and table
 * helpers append to the string they are given and rely on the corpus being ordered by falling
 * count. Text from the run is escaped as it is appended, while cells and headers take text that is
 * HTML already.
 */
#include "outputs/report_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "analysis/report.h"
#include "formats/html_text.h"
#include "formats/tsv_text.h"
#include "outputs/report_page_script.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

// Counted in characters, not bytes. The labels end at x = 200, which leaves about 8 units of the
// chart's width for each of 24 characters.
constexpr size_t kBarLabelChars = 24;

// The page names its script by hash: base64 of the digest, from the hex that CMake gives.
std::string Base64OfHex(std::string_view hex) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Setting bit 0x20 folds A-F to a-f, so both cases of hex digit are read. The input is taken to
  // be hex: no other character is rejected.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string bytes;
  // Two digits make a byte, and an odd digit at the end is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Up to three bytes are packed into 24 bits and read back as four groups of six. Where the
    // last group is short, '=' stands for the missing characters: "4d" is the byte 77, whose
    // groups 19 and 16 give "TQ==".
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
  }
  return out;
}

// Formats an SVG coordinate or length; a tenth of a viewBox unit is fine enough for drawing.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A label cut to `chars` characters with "…" after it; the whole text goes in a title.
std::string ShortLabel(std::string_view text, const CodePage& code_page, size_t chars) {
  // The cut is made in the raw text and the escaping comes after it, so neither a character of
  // several bytes nor an HTML entity is split.
  const size_t end = code_page.ByteOffsetOfChar(text, chars);
  std::string out;
  AppendHtmlText(out, text.substr(0, end), code_page);
  if (end < text.size()) out += "\u2026";
  return out;
}

// For places that need the escaped text as a value of its own, such as AppendCell, which does no
// escaping.
std::string Escaped(std::string_view text, const CodePage& code_page) {
  std::string out;
  AppendHtmlText(out, text, code_page);
  return out;
}

// The selectors have to match the classes and ids that the functions below write. In a raw string
// the backslashes stay as they are, so \25B2 and \25BC reach the browser as CSS escapes for the up
// and down triangles.
constexpr std::string_view kStyle = R"(
body { font-family: sans-serif; margin: 1.5em auto; max-width: 72em; padding: 0 1em; color: #222; }
h1 { font-size: 1.5em; overflow-wrap: anywhere; }
h2 { font-size: 1.2em; margin-top: 2em; }
dl.totals { display: grid; grid-template-columns: max-content auto; gap: 0.2em 1.5em; }
dl.totals dt { font-weight: bold; }
dl.totals dd { margin: 0; overflow-wrap: anywhere; }
svg.chart { width: 100%; max-width: 760px; height: auto; display: block; }
svg.chart text { font-family: sans-serif; font-size: 12px; fill: #222; }
svg.chart .bar { fill: #3a6ea5; }
svg.chart .grid { stroke: #ddd; stroke-width: 1; }
svg.chart .axis { stroke: #444; stroke-width: 1; }
svg.chart .curve { fill: none; stroke: #c0392b; stroke-width: 2; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border-bottom: 1px solid #ddd; padding: 0.15em 0.6em; text-align: left; vertical-align: top; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.text { overflow-wrap: anywhere; }
thead th { background: #eee; position: sticky; top: 0; }
#files-table { table-layout: fixed; width: 100%; }
#files-table col.num { width: 6em; }
#files-table col.path { width: 45%; }
td.path div { display: flex; white-space: nowrap; }
td.path .head { overflow: hidden; text-overflow: ellipsis; flex: 0 1 auto; min-width: 1em; }
td.path .tail { overflow: hidden; text-overflow: ellipsis; flex: 0 0 auto; max-width: 75%; }
.scripted table.sortable thead th { cursor: pointer; }
th[aria-sort=ascending]::after { content: " \25B2"; }
th[aria-sort=descending]::after { content: " \25BC"; }
p.note { color: #555; }
)";

// Draws one row per word for the first kReportBarChartWords words, or a note when there are none.
// The note also keeps corpus[0] from being read in an empty list.
void AppendBarChart(std::string& out, const OrderedCorpus& corpus, const CodePage& code_page) {
  const size_t bars = std::min(corpus.size(), kReportBarChartWords);
  if (bars == 0) {
    out += "<p class=\"note\">No words were counted.</p>\n";
    return;
  }
  // Units of the viewBox, which is 760 wide. The longest bar ends at 210 + 470 = 680, which leaves
  // 75 units for the count that starts 5 after it. Thirty bars make the chart 10 * 2 + 20 * 30 =
  // 620 high.
  constexpr double kLabelRight = 200, kBarLeft = 210, kBarMax = 470, kRow = 20, kTop = 10;
  const double height = kTop * 2 + kRow * static_cast<double>(bars);
  // In corpus order the first word has the largest count, so no bar is longer than kBarMax.
  const double largest = static_cast<double>(corpus[0].count);
  out += "<svg class=\"chart\" id=\"bar-chart\" viewBox=\"0 0 760 " + Number(height) +
         "\" role=\"img\" aria-label=\"Bar chart of the most frequent words\">\n";
  for (size_t i = 0; i < bars; ++i) {
    const CorpusWordView word = corpus[i];
    const double y = kTop + kRow * static_cast<double>(i);
    // With a largest count of 200, a count of 50 gets 470 * 50 / 200 = 117.5 units. The minimum of
    // one unit keeps a rare word's bar visible beside a very frequent one.
    const double width = std::max(1.0, kBarMax * static_cast<double>(word.count) / largest);
    const std::string count = std::to_string(word.count);
    // The title element holds the whole word, since the label beside the bar may be cut.
    out += "<g><title>";
    AppendHtmlText(out, word.word, code_page);
    out += ": " + count + "</title><text x=\"" + Number(kLabelRight) + "\" y=\"" + Number(y + 13) +
           "\" text-anchor=\"end\">" + ShortLabel(word.word, code_page, kBarLabelChars) +
           "</text><rect class=\"bar\" x=\"" + Number(kBarLeft) + "\" y=\"" + Number(y + 2) + "\" width=\"" +
           Number(width) + "\" height=\"15\"/><text x=\"" + Number(kBarLeft + width + 5) + "\" y=\"" +
           Number(y + 13) + "\">" + count + "</text></g>\n";
  }
  out += "</svg>\n";
}

std::string DecadeLabel(int decade) {
  // Powers up to 1000000 are written out, the seven digits that the rank plot leaves room for;
  // from the seventh on the label is "10^7".
  if (decade <= 6) return std::to_string(static_cast<long long>(std::pow(10.0, decade)));
  return "10^" + std::to_string(decade);
}

void AppendRankPlot(std::string& out, const OrderedCorpus& corpus) {
  if (corpus.empty()) return;
  // Room on the left for a count label of seven digits beside the axis title, and on the
  // right for half of the last rank label, which is centred on its line.
  constexpr double kLeft = 84, kRight = 710, kTop = 15, kBottom = 365;
  // Whole decades that cover the list: 5000 words have a logarithm of about 3.7, so the axis runs
  // over 4 decades to 10000. A list of one word, or a largest count of 1, has a logarithm of 0;
  // the minimum of 1 keeps x_of and y_of from dividing by zero.
  const int x_decades = std::max(1, static_cast<int>(std::ceil(std::log10(static_cast<double>(corpus.size())))));
  const int y_decades =
      std::max(1, static_cast<int>(std::ceil(std::log10(static_cast<double>(corpus.front().count)))));
  // Ranks start at 1, whose logarithm is 0 and which therefore falls on the left edge. With 4
  // decades, rank 100 is halfway, at 84 + 626 * 2 / 4 = 397.
  auto x_of = [&](double rank) { return kLeft + (kRight - kLeft) * std::log10(rank) / x_decades; };
  // SVG's y grows downwards, so the height is taken off kBottom: a count of 1 lies on the axis and
  // the top decade at kTop.
  auto y_of = [&](double count) { return kBottom - (kBottom - kTop) * std::log10(count) / y_decades; };
  out += "<svg class=\"chart\" id=\"rank-plot\" viewBox=\"0 0 760 410\" role=\"img\" "
         "aria-label=\"Count against rank, both on logarithmic axes\">\n";
  // Both ends are included, so an axis of 4 decades gets 5 lines, from 1 to 10000.
  for (int d = 0; d <= x_decades; ++d) {
    const std::string x = Number(x_of(std::pow(10.0, d)));
    out += "<line class=\"grid\" x1=\"" + x + "\" y1=\"" + Number(kTop) + "\" x2=\"" + x + "\" y2=\"" +
           Number(kBottom) + "\"/><text x=\"" + x + "\" y=\"" + Number(kBottom + 18) +
           "\" text-anchor=\"middle\">" + DecadeLabel(d) + "</text>\n";
  }
  for (int d = 0; d <= y_decades; ++d) {
    const std::string y = Number(y_of(std::pow(10.0, d)));
    out += "<line class=\"grid\" x1=\"" + Number(kLeft) + "\" y1=\"" + y + "\" x2=\"" + Number(kRight) + "\" y2=\"" +
           y + "\"/><text x=\"" + Number(kLeft - 6) + "\" y=\"" + Number(y_of(std::pow(10.0, d)) + 4) +
           "\" text-anchor=\"end\">" + DecadeLabel(d) + "</text>\n";
  }
  out += "<line class=\"axis\" x1=\"" + Number(kLeft) + "\" y1=\"" + Number(kBottom) + "\" x2=\"" + Number(kRight) +
         "\" y2=\"" + Number(kBottom) + "\"/><line class=\"axis\" x1=\"" + Number(kLeft) + "\" y1=\"" +
         Number(kTop) + "\" x2=\"" + Number(kLeft) + "\" y2=\"" + Number(kBottom) + "\"/>\n";
  out += "<text x=\"" + Number((kLeft + kRight) / 2) + "\" y=\"402\" text-anchor=\"middle\">rank</text>";
  out += "<text x=\"16\" y=\"" + Number((kTop + kBottom) / 2) + "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " +
         Number((kTop + kBottom) / 2) + ")\">count</text>\n";
  // One point per half pixel of rank is as much as the eye can tell apart; the counts
  // never grow with the rank, so the line between the kept points stays true.
  out += "<polyline class=\"curve\" points=\"";
  // Left of every point, which start at kLeft, so the first word is kept whatever the spacing.
  double last_x = -1;
  for (size_t i = 0; i < corpus.size(); ++i) {
    const double x = x_of(static_cast<double>(i + 1));
    // The last word is kept even when it is close to the one before, so that the curve reaches the
    // end of the list. Since last_x moves only for a kept point, small steps add up until they
    // make half a unit.
    if (x - last_x < 0.5 && i + 1 != corpus.size()) continue;
    last_x = x;
    out += Number(x) + ',' + Number(y_of(static_cast<double>(corpus[i].count))) + ' ';
  }
  out += "\"/>\n</svg>\n";
}

// Appends the text as it is: the caller passes digits or text that has been escaped already.
void AppendCell(std::string& out, std::string_view escaped, bool numeric) {
  out += numeric ? "<td class=\"num\">" : "<td class=\"text\">";
  out += escaped;
  out += "</td>";
}

// Takes titles that are HTML already and leaves the tbody open; the caller appends the rows and
// then closes tbody and table. The flag of each column should agree with the one its cells pass to
// AppendCell, so that header and numbers are aligned alike.
void AppendHeader(std::string& out, std::initializer_list<std::pair<std::string_view, bool>> columns) {
  out += "<thead><tr>";
  for (const auto& [title, numeric] : columns) {
    out += numeric ? "<th class=\"num\" data-type=\"num\">" : "<th>";
    out += title;
    out += "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
}

// A bar for each of the keywords, as long as its log-likelihood, then their table.
void AppendKeywords(std::string& out, const KeynessList& keywords, const CodePage& code_page) {
  out += "<h2 id=\"keywords\">Keywords against the reference</h2>\n<p class=\"note\">";
  if (keywords.rows.empty()) {
    out += "No word is used more often than in the reference (" + std::to_string(keywords.reference_total) +
           " words).</p>\n";
    // The note is closed here and no chart or table follows, so the code below can take the first
    // row for granted.
    return;
  }
  out += "The " + std::to_string(keywords.rows.size()) +
         " words used most unusually often compared with the reference (" +
         std::to_string(keywords.reference_total) +
         " words), by log-likelihood (G\u00b2); Log Ratio is the binary logarithm of the ratio of their relative "
         "frequencies.</p>\n";
  // The bars are 20 units shorter than in the word chart, which leaves more room for the value
  // after them: the longest ends at 660 and its label starts at 665.
  constexpr double kLabelRight = 200, kBarLeft = 210, kBarMax = 450, kRow = 20, kTop = 10;
  const double height = kTop * 2 + kRow * static_cast<double>(keywords.rows.size());
  // The first row sets the scale, so the rows have to come with the highest log-likelihood first.
  // The small lower bound avoids a division by zero when that score is 0.
  const double largest = std::max(keywords.rows.front().score.g2, 1e-9);
  out += "<svg class=\"chart\" id=\"keyword-chart\" viewBox=\"0 0 760 " + Number(height) +
         "\" role=\"img\" aria-label=\"Bar chart of the keywords by log-likelihood\">\n";
  for (size_t i = 0; i < keywords.rows.size(); ++i) {
    const KeynessRow& row = keywords.rows[i];
    const std::string_view word = row.corpus_word;
    const double y = kTop + kRow * static_cast<double>(i);
    // With a largest score of 120, a score of 30 gets 450 * 30 / 120 = 112.5 units, and a very
    // small score still gets one unit.
    const double width = std::max(1.0, kBarMax * row.score.g2 / largest);
    const std::string g2 = FixedNumber(row.score.g2, 1);
    out += "<g><title>";
    AppendHtmlText(out, word, code_page);
    out += ": G\u00b2 " + g2 + "</title><text x=\"" + Number(kLabelRight) + "\" y=\"" + Number(y + 13) +
           "\" text-anchor=\"end\">" + ShortLabel(word, code_page, kBarLabelChars) +
           "</text><rect class=\"bar\" x=\"" + Number(kBarLeft) + "\" y=\"" + Number(y + 2) + "\" width=\"" +
           Number(width) + "\" height=\"15\"/><text x=\"" + Number(kBarLeft + width + 5) + "\" y=\"" +
           Number(y + 13) + "\">" + g2 + "</text></g>\n";
  }
  out += "</svg>\n<table class=\"sortable\" id=\"keyword-table\">";
  AppendHeader(out, {{"Rank", true},
                     {"Word", false},
                     {"Count", true},
                     {"Reference", true},
                     {"G\u00b2", true},
                     {"Log Ratio", true}});
  // The same rows in the same order as the bars, with three decimals here where the chart's labels
  // have one.
  for (size_t i = 0; i < keywords.rows.size(); ++i) {
    const KeynessRow& row = keywords.rows[i];
    out += "<tr>";
    AppendCell(out, std::to_string(i + 1), true);
    AppendCell(out, Escaped(row.corpus_word, code_page), false);
    AppendCell(out, std::to_string(row.count), true);
    AppendCell(out, std::to_string(row.reference_count), true);
    AppendCell(out, FixedNumber(row.score.g2, 3), true);
    AppendCell(out, FixedNumber(row.score.log_ratio, 3), true);
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";
}

// The words of ",a,b" as "a, b"; past kReportRowKeywords of them, how many more.
std::string KeywordList(std::string_view keywords, const CodePage& code_page) {
  std::string out;
  size_t shown = 0;
  size_t more = 0;
  // The walk goes on past the limit just to count the rest: with 23 words, 20 are listed and " …
  // and 3 more" follows. No words at all give an empty cell.
  ForEachListedWord(keywords, [&](std::string_view word) {
    if (shown == kReportRowKeywords) {
      ++more;
    } else {
      if (!out.empty()) out += ", ";
      AppendHtmlText(out, word, code_page);
      ++shown;
    }
  });
  if (more > 0) out += " \u2026 and " + std::to_string(more) + " more";
  return out;
}

// A path on one line: its folders cut in the middle with an ellipsis when the column is
// too narrow, its file name kept; the whole path in the title, and as the cell's text.
void AppendPathCell(std::string& out, std::string_view path, const CodePage& code_page) {
  const size_t slash = path.find_last_of('/');
  // The slash goes with the file name: "a/b/c.htm" is split into "a/b" and "/c.htm", and the two
  // spans together read as the whole path. Without a slash the head is empty and the tail is the
  // whole path. In the style the head shrinks first, with an ellipsis, and the tail does not
  // shrink but is held to 75% of the width.
  const size_t tail_at = slash == std::string_view::npos ? 0 : slash;
  out += "<td class=\"path\" title=\"";
  AppendHtmlText(out, path, code_page);
  out += "\"><div><span class=\"head\">";
  AppendHtmlText(out, path.substr(0, tail_at), code_page);
  out += "</span><span class=\"tail\">";
  AppendHtmlText(out, path.substr(tail_at), code_page);
  out += "</span></div></td>";
}

// The cells have to stay in the order of the header that WriteReportPage gives the files table:
// number, path, words, distinct words, keywords.
void AppendReportPageFileRow(std::string& out, size_t number, const ReportPageFile& file, const CodePage& code_page) {
  out += "<tr>";
  AppendCell(out, std::to_string(number), true);
  AppendPathCell(out, file.path, code_page);
  AppendCell(out, std::to_string(file.words), true);
  AppendCell(out, std::to_string(file.distinct_words), true);
  AppendCell(out, KeywordList(file.keywords, code_page), false);
  out += "</tr>\n";
}

}  // namespace

void ReportPageFiles::Add(const ReportPageFile& file, const CodePage& code_page) {
  // Counted before anything is dropped, so a row's number is the file's place among all files
  // added, and the numbers in the table can have gaps.
  const size_t number = ++added_;
  // The front of the heap is the row to drop first: the fewest words, then the latest.
  auto drops_first = [](const Row& a, const Row& b) {
    return a.words != b.words ? a.words > b.words : a.number < b.number;
  };
  if (heap_.size() == limit_) {
    // With a limit of 0 the empty heap counts as full, and this return comes before front() would
    // be called on it.
    if (limit_ == 0) return;
    const Row& front = heap_.front();
    // A tie loses as well, because the new file has the higher number: with limit 2 and three
    // files of 7 words, the first two stay. Returning here also saves formatting a row that would
    // not be kept.
    if (file.words <= front.words) return;  // it would be dropped at once
    // pop_heap moves the front row to the end of the vector, where pop_back removes it. Both heap
    // calls need the same comparison, or the front would no longer be the row to drop.
    std::pop_heap(heap_.begin(), heap_.end(), drops_first);
    heap_.pop_back();
  }
  std::string html;
  AppendReportPageFileRow(html, number, file, code_page);
  heap_.push_back(Row{file.words, number, std::move(html)});
  std::push_heap(heap_.begin(), heap_.end(), drops_first);
}

std::string ReportPageFiles::Rows() const {
  // Pointers are sorted instead of rows, which leaves the heap's order untouched and copies no
  // HTML before the final joining. They stay valid because heap_ does not change in this method.
  std::vector<const Row*> rows;
  rows.reserve(heap_.size());
  size_t bytes = 0;
  for (const Row& row : heap_) {
    rows.push_back(&row);
    bytes += row.html.size();
  }
  std::sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) { return a->number < b->number; });
  std::string out;
  out.reserve(bytes);
  for (const Row* row : rows) out += row->html;
  return out;
}

void WriteReportPage(const ReportPageInput& input, const CodePage& code_page, const Collator& collator,
                     const std::function<void(std::string_view)>& write) {
  // Stands in when the input has no corpus, so the sections below handle a missing list as an
  // empty one and need no null checks.
  static const CorpusList kNoWords;
  const CorpusList& list = input.corpus ? *input.corpus : kNoWords;
  const OrderedCorpus& corpus = list.words;
  // The words' own code page: UTF-8 for the visible words, whatever the locale's.
  const CodePage& words_code_page = list.code_page != nullptr ? *list.code_page : code_page;
  // The visible words have a total of their own; the input's count belongs to the other way of
  // counting.
  const long long words_counted = list.visible ? list.corpus_words : input.words_counted;

  std::string out;
  // An estimate to save reallocations: 64 KB for the fixed parts and 80 bytes for each row of the
  // word list. The file rows are not included, as they are written from input.file_rows.
  out.reserve(64 * 1024 + std::min(corpus.size(), kReportCorpusRows) * 80);
  // Escaped once in the code page of the paths and used three times: in the title, the heading and
  // the totals.
  const std::string folder = Escaped(input.folder, code_page);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'sha256-";
  // The policy's source expression is the word sha256, a hyphen and the digest in base64. The
  // digest has to be that of the exact script text appended at the end; with any other, the
  // browser refuses to run it and the tables stay unsorted.
  out += Base64OfHex(kReportPageScriptSha256Hex);
  out += "'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Words of ";
  out += folder;
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<h1>Words of ";
  out += folder;
  out += "</h1>\n<dl class=\"totals\">\n<dt>Folder</dt><dd>" + folder + "</dd>\n<dt>Masks</dt><dd>" +
         Escaped(input.masks, code_page) + "</dd>\n<dt>Files analysed</dt><dd id=\"total-files\">" +
         std::to_string(input.file_count) + "</dd>\n";
  if (input.files_left_out > 0) {
    out += "<dt>Files left out</dt><dd id=\"total-left-out\">" + std::to_string(input.files_left_out) + "</dd>\n";
  }
  if (list.visible) out += "<dt>Words</dt><dd id=\"words-mode\">of the visible text, case folded</dd>\n";
  out += "<dt>Words counted</dt><dd id=\"total-words\">" + std::to_string(words_counted) +
         "</dd>\n<dt>Distinct words</dt><dd id=\"total-distinct\">" + std::to_string(corpus.size()) + "</dd>\n";
  if (list.stop_words_found > 0) {
    out += "<dt>Stop words left out</dt><dd id=\"total-stop-words\">" + std::to_string(list.stop_words_found) +
           " words, " + std::to_string(list.stop_words_left_out) + " occurrences</dd>\n";
  }
  out += "</dl>\n";

  // The same minimum as in AppendBarChart, so the heading names the number of bars that are drawn.
  out += "<h2>The " + std::to_string(std::min(corpus.size(), kReportBarChartWords)) +
         " most frequent words</h2>\n";
  AppendBarChart(out, corpus, words_code_page);
  out += "<h2 id=\"rank\">Rank and frequency</h2>\n<p class=\"note\">Each word's count against its rank in the list below, "
         "both on logarithmic axes.</p>\n";
  AppendRankPlot(out, corpus);
  if (input.keywords != nullptr) AppendKeywords(out, *input.keywords, words_code_page);

  const size_t shown = std::min(corpus.size(), kReportCorpusRows);
  out += "<h2 id=\"corpus\">Corpus word list</h2>\n<p class=\"note\">";
  out += shown == corpus.size() ? "All " + std::to_string(shown) + " words"
                                : "The first " + std::to_string(shown) + " of " + std::to_string(corpus.size()) +
                                      " words";
  out += ", by count over all files; \u201cfiles\u201d is the number of files a word occurs in. ";
  if (list.visible) {
    out += "\u201cPer million\u201d is the count per million words of the corpus; \u201cdispersion\u201d is "
           "Gries\u2019 DP over the files: 0 when the word is spread over the files as their sizes are, "
           "near 1 when it is all in one. ";
  }
  out += "A click on a column header sorts the table.</p>\n<table class=\"sortable\" id=\"corpus-table\">";
  // Header and rows test the same flag: the visible words have two columns more, and both places
  // have to change together.
  if (list.visible) {
    AppendHeader(out, {{"Rank", true}, {"Word", false}, {"Count", true}, {"Files", true}, {"Per million", true},
                       {"Dispersion", true}});
  } else {
    AppendHeader(out, {{"Rank", true}, {"Word", false}, {"Count", true}, {"Files", true}});
  }
  for (size_t i = 0; i < shown; ++i) {
    out += "<tr>";
    AppendCell(out, std::to_string(i + 1), true);
    const CorpusWordView word = corpus[i];
    AppendCell(out, Escaped(word.word, words_code_page), false);
    AppendCell(out, std::to_string(word.count), true);
    AppendCell(out, std::to_string(word.files), true);
    if (list.visible) {
      AppendCell(out, FixedNumber(list.PerMillion(word.count), 2), true);
      // The dispersions run parallel to the words; the bounds check keeps a shorter list from
      // being read past its end.
      AppendCell(out, FixedNumber(i < list.dispersion.size() ? list.dispersion[i] : 0, 4), true);
    }
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";

  out += "<h2 id=\"files\">Files</h2>\n<p class=\"note\" id=\"files-note\">";
  // The second wording subtracts the rows shown from the files, which this test keeps from
  // wrapping below zero in the unsigned type.
  if (input.file_rows_shown >= input.file_count) {
    out += "In the order of the report, with each file's keyword line.";
  } else {
    out += "The " + std::to_string(input.file_rows_shown) + " files with the most words, in the order of the report, "
           "with each file's keyword line; " + std::to_string(input.file_count - input.file_rows_shown) +
           " more are not shown here. The JSON account (--json) lists every file, and the keyword rows (--tsv) "
           "every file's keywords.";
  }
  out += "</p>\n<table class=\"sortable\" id=\"files-table\"><colgroup><col class=\"num\"><col class=\"path\">"
         "<col class=\"num\"><col class=\"num\"><col></colgroup>";
  AppendHeader(out, {{"No.", true}, {"Path", false}, {"Words", true}, {"Distinct", true}, {"Keywords", false}});
  // The table is still open here: its rows are the next piece, and the closing tags start the last
  // one. The write function has to be done with a piece when it returns, because out is cleared
  // and filled again.
  write(out);
  write(input.file_rows);
  out.clear();
  out += "</tbody></table>\n";

  // The frequent words, once each, with how often a file selected them.
  std::unordered_map<std::string_view, long long> selections;
  std::vector<std::string_view> frequent;
  ForEachListedWord(input.frequent_words, [&](std::string_view word) {
    // A word enters the list when its count is still 0, that is, the first time it is met:
    // ",the,and,the" gives the words "the" and "and" with counts of 2 and 1.
    if (selections[word]++ == 0) frequent.push_back(word);
  });
  std::vector<long long> counts;
  for (std::string_view word : frequent) counts.push_back(selections[word]);
  // Gives indexes, not words; they apply to both counts and frequent, which are parallel.
  const std::vector<size_t> frequent_order = OrderByCountThenWord(counts, frequent, collator);
  const size_t frequent_shown = std::min(frequent_order.size(), kReportCorpusRows);
  out += "<h2 id=\"frequent\">Frequent words</h2>\n<p class=\"note\">The words of the report's last line (more than 10 times in a "
         "file and longer than 3 characters), each with the number of files that selected it";
  if (frequent_shown < frequent_order.size()) {
    out += "; the " + std::to_string(frequent_shown) + " selected by the most files of " +
           std::to_string(frequent_order.size()) + " (the report's last line holds them all)";
  }
  out += ".</p>\n<table class=\"sortable\" id=\"frequent-table\">";
  AppendHeader(out, {{"Word", false}, {"Files", true}});
  for (size_t k = 0; k < frequent_shown; ++k) {
    const size_t i = frequent_order[k];
    out += "<tr>";
    // These words come from the report's last line, so they are decoded with the caller's code
    // page and not with words_code_page.
    AppendCell(out, Escaped(frequent[i], code_page), false);
    AppendCell(out, std::to_string(counts[i]), true);
    out += "</tr>\n";
  }
  out += "</tbody></table>\n<script>";
  // Nothing may be put between the script tags and this text, not even a line break: the hash in
  // the policy covers the element's whole content.
  out += kReportPageScript;
  out += "</script>\n</body>\n</html>\n";
  write(out);
}

}  // namespace keyw
