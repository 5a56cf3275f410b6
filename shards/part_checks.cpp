/*
 * Decides whether parts may be merged, by throwing a Failure at the first conflict and returning
 * quietly otherwise. Settings and statistics are compared through two tables of function pointers,
 * which turn a head's value into text that serves both for the comparison and for the message.
 * Word totals come from the heads too, while the search for repeated pages reads every part
 * through its reader, so NamedPart::reader must be set for that check. Nothing is kept between
 * calls.
 */
#include "shards/part_checks.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "platform/failure.h"
#include "platform/seeded_hash.h"
#include "shards/part_reader.h"

namespace keyw {

namespace {

// Something every part must hold alike: what a message calls it when two differ, and its
// value in a part, as the message shows it.
struct SameInEveryPart {
  std::string_view differ;
  std::string (*shown)(const PartHead&);
};

// Rows are tried in this order and the first that differs is the one reported, so a pair that
// differs in code page and locale is refused for its code page. Each differ text follows the two
// part names in the message and must read on from them.
constexpr SameInEveryPart kSameRun[] = {
    {"were made with different code pages", [](const PartHead& head) { return head.code_page; }},
    {"were made with different words",
     [](const PartHead& head) { return std::string(head.visible_words ? "--words visible" : "--words design"); }},
    {"were made with different --encoding", [](const PartHead& head) { return "--encoding " + head.encoding; }},
    {"were made with different content",
     [](const PartHead& head) { return std::string(head.main_text ? "--content main" : "--content all"); }},
    {"were made with different collation locales", [](const PartHead& head) { return head.locale; }},
};

// A statistic that a merge may be asked to write: the part's value of it (nullopt: it
// holds none), and the messages of a part that lacks it, holds another than asked, or
// another than the first part.
struct PartStatistic {
  bool StatisticsAsked::*asked;
  std::optional<std::string> (*value)(const PartHead&);
  // Nullopt means that the merge named no value: the parts must then agree with each other,
  // whatever they hold.
  std::optional<std::string> (*asked_value)(const StatisticsAsked&);
  std::string_view missing;                                 // after "Part "x" "
  std::string (*other_than_asked)(const std::string& held, const std::string& asked);
  std::string (*other_than_first)(const std::string& first, const std::string& held);
};

const PartStatistic kStatistics[] = {
    {&StatisticsAsked::phrases,
     [](const PartHead& head) {
       // Zero becomes nullopt, so a part without phrases is refused as lacking them and not as
       // holding phrases of 0 words.
       return head.ngrams == 0 ? std::nullopt : std::optional<std::string>(std::to_string(head.ngrams));
     },
     [](const StatisticsAsked& asked) {
       return asked.ngrams == 0 ? std::nullopt : std::optional<std::string>(std::to_string(asked.ngrams));
     },
     "holds no phrases (it was made without --ngrams); --phrases cannot be written",
     [](const std::string& held, const std::string& asked) {
       return "holds phrases of " + held + " words, not of " + asked + " as --ngrams asks";
     },
     [](const std::string& first, const std::string& held) {
       return "hold phrases of different lengths (" + first + ", " + held + " words)";
     }},
    {&StatisticsAsked::concordance, [](const PartHead& head) { return head.kwic; },
     [](const StatisticsAsked& asked) { return asked.kwic; },
     "holds no concordance (it was made without --kwic); --concordance cannot be written",
     [](const std::string& held, const std::string& asked) {
       return "holds the places of " + Quoted(held) + ", not of " + Quoted(asked) + " as --kwic asks";
     },
     [](const std::string& first, const std::string& held) {
       return "hold the places of different words (" + Quoted(first) + ", " + Quoted(held) + ")";
     }},
};

[[noreturn]] void RefuseTwo(const NamedPart& first, const NamedPart& part, const std::string& what) {
  throw Failure("Parts " + Quoted(first.name) + " and " + Quoted(part.name) + " " + what + " and cannot be merged");
}

}  // namespace

void CheckWordTotals(const std::vector<NamedPart>& parts) {
  long long words = 0;
  for (const NamedPart& part : parts) {
    // Compares by subtraction because adding first could overflow, which is undefined for signed
    // numbers. With words at INT64_MAX - 5, a part of 5 words still fits and one of 6 is refused.
    // Counts must not be negative, or the subtraction itself would overflow.
    if (words > INT64_MAX - part.head->corpus_words) {
      throw Failure("Part " + Quoted(part.name) +
                    " cannot be merged: its words, added to the parts before, would pass " + std::to_string(INT64_MAX));
    }
    words += part.head->corpus_words;
  }
}

// Works in two passes to save memory: the first keeps one hash per page and finds those that
// several parts hold, the second compares real paths for those hashes alone. Two different paths
// with one hash therefore cost a comparison and never cause a refusal.
void CheckPagesOnce(const std::vector<NamedPart>& parts) {
  // The hashes of each part's pages, each once, a part after the other: a hash that two
  // parts hold is a page they may both hold, which their paths then tell.
  std::vector<uint64_t> hashes;
  for (const NamedPart& part : parts) {
    const size_t from = hashes.size();
    part.reader->ReadPages([&](const PageRecordView& page) { hashes.push_back(SeededHash(page.path)); });
    // Sorts and thins only this part's own stretch, from its start to the end. A page held twice
    // by one part would otherwise look shared between parts in the next step.
    std::sort(hashes.begin() + static_cast<std::ptrdiff_t>(from), hashes.end());
    hashes.erase(std::unique(hashes.begin() + static_cast<std::ptrdiff_t>(from), hashes.end()), hashes.end());
  }
  std::sort(hashes.begin(), hashes.end());
  std::vector<uint64_t> shared;
  // Equal hashes are now neighbours, one from each part that holds them. Parts with {5, 7} and {7,
  // 9} give 5, 7, 7, 9, so shared becomes {7}; a third part with 7 adds nothing, as the last entry
  // is already 7. The result stays sorted, which the binary search below relies on.
  for (size_t i = 1; i < hashes.size(); ++i) {
    if (hashes[i] == hashes[i - 1] && (shared.empty() || shared.back() != hashes[i])) shared.push_back(hashes[i]);
  }
  // Swapping with an empty vector gives the storage back before the second pass; clear() would
  // keep it.
  std::vector<uint64_t>().swap(hashes);
  if (shared.empty()) return;
  // The pages of those hashes, with the first part that holds each.
  std::unordered_map<uint64_t, std::vector<std::pair<std::string_view, size_t>>> seen;
  for (size_t p = 0; p < parts.size(); ++p) {
    parts[p].reader->ReadPages([&](const PageRecordView& page) {
      const uint64_t hash = SeededHash(page.path);
      if (!std::binary_search(shared.begin(), shared.end(), hash)) return;
      std::vector<std::pair<std::string_view, size_t>>& pages = seen[hash];
      for (const auto& [path, first] : pages) {
        if (path != page.path) continue;
        // The same part repeats its own page, which is allowed; the path is already noted, so
        // nothing is added.
        if (first == p) return;
        throw Failure("Parts " + Quoted(parts[first].name) + " and " + Quoted(parts[p].name) + " both hold the page " +
                      Quoted(page.path) + " and cannot be merged without --allow-repeats");
      }
      pages.emplace_back(page.path, p);
    });
  }
}

void CheckSameRun(const NamedPart& first, const NamedPart& part) {
  for (const SameInEveryPart& same : kSameRun) {
    const std::string ours = same.shown(*first.head);
    const std::string theirs = same.shown(*part.head);
    if (ours != theirs) RefuseTwo(first, part, std::string(same.differ) + " (" + ours + ", " + theirs + ")");
  }
}

void CheckStatistics(const std::vector<NamedPart>& parts, const StatisticsAsked& asked) {
  for (const PartStatistic& statistic : kStatistics) {
    // A statistic that was not asked for may be missing from some parts or differ between them.
    if (!(asked.*statistic.asked)) continue;
    const std::optional<std::string> wanted = statistic.asked_value(asked);
    for (const NamedPart& part : parts) {
      const std::optional<std::string> held = statistic.value(*part.head);
      if (!held) throw Failure("Part " + Quoted(part.name) + " " + std::string(statistic.missing));
      // The value asked for is tested before the first part's. With 3 asked and parts holding 3
      // and 2, the second part alone is named; with none asked, the same parts are refused as a
      // pair.
      if (wanted && *held != *wanted) {
        throw Failure("Part " + Quoted(part.name) + " " + statistic.other_than_asked(*held, *wanted));
      }
      const std::optional<std::string> first = statistic.value(*parts.front().head);
      // The first part went through this loop before any other, so its value is known to be
      // present here.
      if (*held != *first) RefuseTwo(parts.front(), part, statistic.other_than_first(*first, *held));
    }
  }
}

}  // namespace keyw
