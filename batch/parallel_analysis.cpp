#include "batch/parallel_analysis.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/file_analysis.h"
#include "analysis/keyword_selection.h"
#include "analysis/page_admission.h"
#include "analysis/visible_text.h"
#include "batch/concordance.h"
#include "batch/json_text.h"
#include "batch/messages.h"
#include "batch/part_file.h"
#include "batch/phrases.h"
#include "batch/tsv_text.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/file_reading.h"
#include "platform/paths.h"
#include "platform/unicode_words.h"

namespace keyw {

namespace {

// Hands a page's result to the outputs as the view a part's record gives of a file, and
// lets its texts go.
void AddToOutputs(BatchOutputs& outputs, FileResult& result) noexcept {
  outputs.AddFile(PartFileView{result.path, result.report_line, result.frequent_words_added, result.json, result.tsv,
                               result.word_count, result.distinct_words, result.concordance});
  std::string().swap(result.concordance);
  std::string().swap(result.report_line);
  std::string().swap(result.frequent_words_added);
  std::string().swap(result.json);
  std::string().swap(result.tsv);
}

// Why a found page gave no words, or "" when it was no loss: the window shows a pipe, a
// socket or a device as a page without words, as designed.
std::string LeftOutReason(const FileAnalysis& analysis) {
  if (!analysis.no_file || analysis.no_file_reason == kSpecialFile) return "";
  return SystemErrorText(analysis.no_file_reason);
}

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF): then the code page's decoding would give the same bytes back. Eight ASCII
// bytes at a time, since most of a page is ASCII.
bool IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      uint64_t block;
      std::memcpy(&block, bytes + i, 8);
      if ((block & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + length > size) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

// One thread's means of counting the visible words of its files.
class VisibleWordsReader {
 public:
  explicit VisibleWordsReader(const CodePage& code_page)
      : code_page_(code_page), words_(Collator::LocaleFromEnvironment()) {}

  // Forgets the last file's words.
  void Start() { file_.Clear(); }
  // Counts the words of one file's bytes (in the code page): its visible text, or the
  // whole of a *.txt file. With sequences, they hear the text (UTF-8) and its words in
  // order, each sentence ending in EndFragment, when with_sentences.
  void Read(std::string_view path, std::string_view bytes, WordSink* sequences, bool with_sentences) {
    // A UTF-8 page that is valid UTF-8 is its own UTF-8; only others are decoded.
    const std::string_view utf8 =
        code_page_.IsUtf8() && IsValidUtf8(bytes) ? bytes : code_page_.AsUtf8(bytes, decoded_);
    text_.clear();
    std::string_view text = utf8;
    if (!IsPlainTextName(path)) {
      AppendVisibleText(utf8, text_);
      text = text_;
    }
    file_.Clear();
    if (sequences == nullptr) {
      words_.ForEachWord(text, [&](std::string_view word) { file_.Add(word); });
    } else {
      sequences->BeginText(text);
      // A page's visible text ends a block with a line break; a plain text may be wrapped.
      const SentenceEnds sentences = !with_sentences           ? SentenceEnds::kNone
                                     : IsPlainTextName(path) ? SentenceEnds::kBlankLine
                                                             : SentenceEnds::kLineBreak;
      words_.ForEachWord(text, sentences, [&](const TextWord& word) {
        file_.Add(word.folded);
        if (word.opens_sentence) sequences->EndFragment();
        sequences->AddWordAt(word.folded, word.begin, word.end);
      });
    }
    // A large page's text gives its room back rather than holding it for the rest.
    if (decoded_.capacity() > (size_t{4} << 20)) std::string().swap(decoded_);
    if (text_.capacity() > (size_t{4} << 20)) std::string().swap(text_);
  }

 private:
  const CodePage& code_page_;
  UnicodeWords words_;
  FileWordCounts file_;
  std::string decoded_;
  std::string text_;

 public:
  // Adds the words counted since Start.
  void AddTo(VisibleCorpus& visible) const { visible.AddFile(file_); }
};

}  // namespace

bool FileListSource::Next(PageAdmission& admission, size_t stop_after, SourcePage* page) {
  for (;;) {
    const size_t i = next_.fetch_add(1);
    if (i >= files_.size()) return false;
    if (i > stop_after) {
      admission.Leave(admission.Enter(i, 0));
      continue;
    }
    page->index = i;
    page->path = std::move(files_[i]);
    page->looked_up = LookUpPath(page->path);
    page->room = admission.Enter(i, page->looked_up.is_regular ? page->looked_up.size : 0);
    return true;
  }
}

std::vector<FileResult> AnalyseAll(PageSource& pages, unsigned jobs, const Wanted& wanted, CorpusCounter& corpus,
                                   VisibleCorpus& visible, ProgressLine& progress, BatchOutputs* outputs,
                                   CorpusCounter* phrases) {
  const CodePage& code_page = CodePage::Current();
  const std::optional<size_t> total = pages.Total();
  std::vector<FileResult> results;
  std::mutex results_mutex;
  std::vector<char> finished;
  // Made at their size when it is known: grown a page at a time, the results would be
  // moved over and over, and held twice at the peak.
  if (total) {
    results.resize(*total);
    finished.resize(*total, 0);
  }
  size_t applied = 0;  // the pages before it are applied or passed over
  bool applying = outputs != nullptr;
  // Keeps a page's result, and applies every result that is now next in order.
  auto keep = [&](size_t i, FileResult&& result) {
    std::lock_guard<std::mutex> lock(results_mutex);
    if (results.size() <= i) {
      results.resize(i + 1);
      finished.resize(i + 1, 0);
    }
    results[i] = std::move(result);
    finished[i] = 1;
    for (; applying && applied < results.size() && finished[applied] != 0; ++applied) {
      FileResult& next = results[applied];
      if (next.lost) continue;
      if (!next.failed) {
        AddToOutputs(*outputs, next);
      } else if (!wanted.keep_going) {
        applying = false;
      }
    }
  };
  std::atomic<size_t> done{0};
  std::atomic<size_t> first_failure{SIZE_MAX};
  const AnalysisOptions analysis_options{.keep_counted_words = wanted.word_counts};
  PageAdmission admission;

  // ICU's word rules are opened for every thread here, before any runs: one that cannot
  // be opened fails the run at once.
  const size_t threads = std::min<size_t>(jobs, total.value_or(jobs));
  std::vector<std::unique_ptr<VisibleWordsReader>> readers;
  if (wanted.visible_words) {
    for (size_t t = 0; t < std::max<size_t>(threads, 1); ++t) {
      readers.push_back(std::make_unique<VisibleWordsReader>(code_page));
    }
  }
  const bool with_phrases = wanted.ngrams > 0 && phrases != nullptr;
  auto work = [&](const Collator& collator, CorpusCounter& counter, VisibleCorpus& visible_counter,
                  VisibleWordsReader* reader, CorpusCounter& phrase_counter) {
    SourcePage page;
    while (pages.Next(admission, wanted.keep_going ? SIZE_MAX : first_failure.load(), &page)) {
      FileResult result;
      result.path = std::move(page.path);
      try {
        if (page.lost) {
          result.lost = std::move(page.lost);
        } else if (!page.failure.empty()) {
          result.failed = true;
          result.failure = std::move(page.failure);
        } else {
          AnalysisOptions options = analysis_options;
          options.looked_up = &page.looked_up;
          // Phrases and places are of the words the run counts: the design's, handed over
          // as the page is counted, or the visible text's, as it is read.
          std::optional<PhraseCounter> page_phrases;
          std::optional<ConcordanceCollector> page_places;
          WordSinks sequences;
          if (with_phrases) sequences.Add(&page_phrases.emplace(wanted.ngrams));
          if (wanted.kwic) {
            sequences.Add(&page_places.emplace(*wanted.kwic, result.path, code_page,
                                               reader != nullptr ? CodePage::Utf8() : code_page));
          }
          const std::function<void(std::string_view)> read_visible = [&](std::string_view bytes) {
            reader->Read(result.path, bytes, sequences.Empty() ? nullptr : &sequences, with_phrases);
          };
          if (reader != nullptr) {
            reader->Start();
            options.also_read = &read_visible;
          } else if (!sequences.Empty()) {
            options.fragment_words = &sequences;
          }
          FileAnalysis analysis =
              page.bytes ? AnalysePage(std::move(*page.bytes), result.path, code_page, collator, options)
                         : AnalyseFile(result.path, result.path, code_page, collator, options);
          if (page_places) result.concordance = page_places->Rows();
          if (page_phrases) {
            for (const auto& [phrase, count] : page_phrases->Counts()) phrase_counter.AddTotals(phrase, count, 1);
          }
          if (wanted.json) result.json = FileJson(result.path, analysis, code_page);
          if (wanted.tsv) {
            AppendKeywordRowsTsv(result.tsv, result.path,
                                 OrderedKeywordRows(analysis.table1, analysis.table2, collator), code_page);
          }
          // Added with the rest of the page's share, once nothing of it can fail any more.
          if (reader != nullptr) reader->AddTo(visible_counter);
          result.word_count = analysis.word_count;
          if (analysis.counted_words) {
            result.distinct_words = static_cast<long long>(analysis.counted_words->InFirstOccurrenceOrder().size());
            if (!wanted.visible_words) counter.AddFile(*analysis.counted_words, collator);
          }
          result.report_line = std::move(analysis.report_line);
          result.frequent_words_added = std::move(analysis.frequent_words_added);
          result.left_out = LeftOutReason(analysis);
        }
      } catch (...) {
        result.failed = true;
        result.failure = CaughtFailure();
      }
      page.bytes.reset();
      // The words of a large page lie in this thread's own heap, which the C library
      // keeps after they are freed; handed back, they do not add to the next page's.
      if (page.room == kParallelPageBytes) ::malloc_trim(0);
      admission.Leave(page.room);
      if (result.failed) {
        size_t seen = first_failure.load();
        while (page.index < seen && !first_failure.compare_exchange_weak(seen, page.index)) {
        }
      }
      progress.Analysed(done.fetch_add(1) + 1, total.value_or(0), result.path);
      keep(page.index, std::move(result));
      page = SourcePage{};
    }
  };

  auto reader_of = [&](size_t thread) { return readers.empty() ? nullptr : readers[thread].get(); };
  CorpusCounter no_phrases;
  CorpusCounter& main_phrases = phrases != nullptr ? *phrases : no_phrases;
  if (threads <= 1) {
    work(Collator::Current(), corpus, visible, reader_of(0), main_phrases);
  } else {
    // A collator and a corpus counter serve one thread at a time: every helper gets its
    // own, made here before any thread runs.
    std::vector<std::unique_ptr<Collator>> collators;
    std::vector<CorpusCounter> counters(threads - 1);
    std::vector<VisibleCorpus> visible_counters(threads - 1);
    std::vector<CorpusCounter> phrase_counters(with_phrases ? threads - 1 : 0);
    for (size_t t = 1; t < threads; ++t) collators.push_back(Collator::Current().Clone());
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
      helpers.emplace_back(work, std::cref(*collators[t - 1]), std::ref(counters[t - 1]),
                           std::ref(visible_counters[t - 1]), reader_of(t),
                           std::ref(with_phrases ? phrase_counters[t - 1] : no_phrases));
    }
    work(Collator::Current(), corpus, visible, reader_of(0), main_phrases);
    for (std::thread& helper : helpers) helper.join();
    for (CorpusCounter& counter : counters) corpus.Merge(counter);
    for (VisibleCorpus& counter : visible_counters) visible.Merge(counter);
    for (CorpusCounter& counter : phrase_counters) main_phrases.Merge(counter);
  }
  return results;
}

}  // namespace keyw
