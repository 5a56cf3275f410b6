// Scores the main text (--content main) and the whole visible text (--content all) of a
// set of pages against the text a reader view keeps of each, and times both.
//
//   build/bench/content/main_text_score [--worst N] [--show PAGE] PAGES
//
// PAGES holds a folder a page, each with source.html (the page) and expected.html (its
// main text as kept by a reader view). The words compared are those that --words visible
// counts: ICU words, case folded, of the visible text (of expected.html too), taken as
// multisets. Precision is the matched words over ours, recall over the expected ones;
// "micro" adds the words of all pages up before dividing, "macro" is the mean of the
// pages' own figures. --worst N lists the N pages of the lowest F1 for --content main;
// --show PAGE prints that page's main text. Times are CPU time of the text alone
// (parsing and finding the main text; no word breaks), the best of three rounds, per MB
// of source.html.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/main_text.h"
#include "analysis/visible_text.h"
#include "platform/unicode_words.h"

namespace {

using WordBag = std::unordered_map<std::string, long long>;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

WordBag Words(keyw::UnicodeWords& words, std::string_view text, long long& total) {
  WordBag bag;
  total = words.ForEachWord(text, [&](std::string_view word) { ++bag[std::string(word)]; });
  return bag;
}

long long Matched(const WordBag& ours, const WordBag& expected) {
  long long matched = 0;
  for (const auto& [word, count] : ours) {
    const auto found = expected.find(word);
    if (found != expected.end()) matched += std::min(count, found->second);
  }
  return matched;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double F1(double precision, double recall) {
  return precision + recall == 0 ? 0 : 2 * precision * recall / (precision + recall);
}

struct Page {
  std::string name;
  std::string source;
  WordBag expected;
  long long expected_words = 0;
};

struct Scores {
  long long matched = 0, ours = 0, expected = 0;
  double precision_sum = 0, recall_sum = 0, f1_sum = 0;
  std::vector<std::pair<double, std::string>> per_page;
};

// Prints a page's main text, then the words it misses and the words it has too many of.
void Show(const Page& page, const std::string& text, const WordBag& ours) {
  std::printf("---- %s\n%s\n---- missed:", page.name.c_str(), text.c_str());
  for (const auto& [word, count] : page.expected) {
    const auto found = ours.find(word);
    const long long have = found == ours.end() ? 0 : found->second;
    if (have < count) std::printf(" %s(%lld)", word.c_str(), count - have);
  }
  std::printf("\n---- extra:");
  for (const auto& [word, count] : ours) {
    const auto found = page.expected.find(word);
    const long long want = found == page.expected.end() ? 0 : found->second;
    if (count > want) std::printf(" %s(%lld)", word.c_str(), count - want);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int worst = 0;
  std::string show;
  std::string root;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--worst" && i + 1 < argc) {
      worst = std::stoi(argv[++i]);
    } else if (arg == "--show" && i + 1 < argc) {
      show = argv[++i];
    } else {
      root = arg;
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "usage: main_text_score [--worst N] [--show PAGE] PAGES\n");
    return 2;
  }
  keyw::UnicodeWords words("");
  std::vector<Page> pages;
  size_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!std::filesystem::exists(entry.path() / "source.html")) continue;
    Page page;
    page.name = entry.path().filename().string();
    page.source = Slurp(entry.path() / "source.html");
    std::string expected_text;
    keyw::AppendVisibleText(Slurp(entry.path() / "expected.html"), expected_text);
    page.expected = Words(words, expected_text, page.expected_words);
    bytes += page.source.size();
    pages.push_back(std::move(page));
  }
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
  std::printf("%zu pages, %.1f MB of source\n", pages.size(), static_cast<double>(bytes) / 1e6);

  keyw::PageLayout layout;
  std::string text;
  for (const bool main : {false, true}) {
    Scores scores;
    // The page's text as the mode keeps it, into text.
    auto extract = [&](const Page& page) {
      text.clear();
      if (main) {
        keyw::AppendMainText(page.source, layout, text);
      } else {
        keyw::AppendVisibleText(page.source, text);
      }
    };
    for (const Page& page : pages) {
      extract(page);
      long long ours_words = 0;
      const WordBag ours = Words(words, text, ours_words);
      if (main && page.name == show) Show(page, text, ours);
      const long long matched = Matched(ours, page.expected);
      scores.matched += matched;
      scores.ours += ours_words;
      scores.expected += page.expected_words;
      const double precision = ours_words == 0 ? (page.expected_words == 0 ? 1 : 0) : double(matched) / ours_words;
      const double recall = page.expected_words == 0 ? 1 : double(matched) / page.expected_words;
      scores.precision_sum += precision;
      scores.recall_sum += recall;
      scores.f1_sum += F1(precision, recall);
      scores.per_page.emplace_back(F1(precision, recall),
                                   page.name + " P=" + std::to_string(precision).substr(0, 5) +
                                       " R=" + std::to_string(recall).substr(0, 5) + " ours=" +
                                       std::to_string(ours_words) + " expected=" + std::to_string(page.expected_words));
    }
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
      const double start = CpuSeconds();
      for (const Page& page : pages) extract(page);
      best = std::min(best, CpuSeconds() - start);
    }
    const double n = static_cast<double>(pages.size());
    const double precision = double(scores.matched) / double(scores.ours);
    const double recall = double(scores.matched) / double(scores.expected);
    std::printf("--content %-4s micro P %.4f R %.4f F1 %.4f | macro P %.4f R %.4f F1 %.4f | %.2f ms/MB\n",
                main ? "main" : "all", precision, recall, F1(precision, recall), scores.precision_sum / n,
                scores.recall_sum / n, scores.f1_sum / n, best * 1e3 / (static_cast<double>(bytes) / 1e6));
    if (main && worst > 0) {
      std::sort(scores.per_page.begin(), scores.per_page.end());
      for (int i = 0; i < worst && i < static_cast<int>(scores.per_page.size()); ++i) {
        std::printf("  F1 %.3f %s\n", scores.per_page[i].first, scores.per_page[i].second.c_str());
      }
    }
  }
  return 0;
}
