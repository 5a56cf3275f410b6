#include "batch/merge.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_run.h"
#include "batch/corpus.h"
#include "batch/outputs.h"
#include "batch/part_file.h"
#include "batch/visible_corpus.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "platform/file_reading.h"

namespace keyw {

int MergeParts(const BatchOptions& options, BatchStreams streams) {
  // An output that would be written over a part, or over another output, is refused
  // before anything is read.
  if (!OutputsDistinct(options, streams)) return kBatchUsage;
  size_t files_left_out = 0;
  bool input_left_out = false;
  try {
    // Every part is read and checked before anything is written or told; the parts'
    // bytes are then read once more, in place, as the outputs take them. They are
    // mapped, not copied: all of them are held to the end.
    std::vector<std::unique_ptr<ReadOnlyFile>> bytes;
    std::vector<PartReader> parts;
    bytes.reserve(options.parts.size());
    parts.reserve(options.parts.size());
    for (const std::string& name : options.parts) {
      // A part that is no regular file (a pipe) is read as it comes, and refused as soon
      // as its bytes show it is no part.
      PartStreamCheck check(name);
      bytes.push_back(std::make_unique<ReadOnlyFile>(name, [&](std::string_view so_far) { check(so_far); }));
      parts.emplace_back(bytes.back()->Bytes(), name);
      const PartReader& first = parts.front();
      const PartReader& part = parts.back();
      if (part.CodePageName() != first.CodePageName()) {
        throw Failure("Parts " + Quoted(options.parts.front()) + " and " + Quoted(name) +
                      " were made with different code pages (" + first.CodePageName() + ", " + part.CodePageName() +
                      ") and cannot be merged");
      }
      if (part.VisibleWords() != first.VisibleWords()) {
        auto mode = [](const PartReader& p) { return p.VisibleWords() ? "--words visible" : "--words design"; };
        throw Failure("Parts " + Quoted(options.parts.front()) + " and " + Quoted(name) +
                      " were made with different words (" + mode(first) + ", " + mode(part) +
                      ") and cannot be merged");
      }
      if (part.Locale() != first.Locale()) {
        throw Failure("Parts " + Quoted(options.parts.front()) + " and " + Quoted(name) +
                      " were made with different collation locales (" + first.Locale() + ", " + part.Locale() +
                      ") and cannot be merged");
      }
    }
    // The outputs are written in this process's code page and ordered by its collation.
    const PartReader& first = parts.front();
    if (first.CodePageName() != CodePage::Current().Name() || first.Locale() != Collator::LocaleFromEnvironment()) {
      throw Failure("The parts were made with code page " + first.CodePageName() + " and collation locale " +
                    first.Locale() + "; merge them with the same (this merge has " + CodePage::Current().Name() +
                    " and " + Collator::LocaleFromEnvironment() + ")");
    }
    // Phrases are merged only from parts that all counted them, and of one length.
    if (options.phrases) {
      for (size_t p = 0; p < parts.size(); ++p) {
        const int n = parts[p].Ngrams();
        if (n == 0) {
          throw Failure("Part " + Quoted(options.parts[p]) +
                        " holds no phrases (it was made without --ngrams); --phrases cannot be written");
        }
        if (options.ngrams != 0 && n != options.ngrams) {
          throw Failure("Part " + Quoted(options.parts[p]) + " holds phrases of " + std::to_string(n) +
                        " words, not of " + std::to_string(options.ngrams) + " as --ngrams asks");
        }
        if (n != first.Ngrams()) {
          throw Failure("Parts " + Quoted(options.parts.front()) + " and " + Quoted(options.parts[p]) +
                        " hold phrases of different lengths (" + std::to_string(first.Ngrams()) + ", " +
                        std::to_string(n) + " words) and cannot be merged");
        }
      }
    }
    // The concordance only from parts that all looked for the same word, as their words
    // are counted.
    std::optional<std::string> kwic = options.kwic;
    if (kwic && first.VisibleWords()) {
      kwic = VisibleKwicWord(*kwic, streams);
      if (!kwic) return kBatchUsage;
    }
    if (options.concordance) {
      for (size_t p = 0; p < parts.size(); ++p) {
        const std::optional<std::string>& word = parts[p].Kwic();
        if (!word) {
          throw Failure("Part " + Quoted(options.parts[p]) +
                        " holds no concordance (it was made without --kwic); --concordance cannot be written");
        }
        if (kwic && *word != *kwic) {
          throw Failure("Part " + Quoted(options.parts[p]) + " holds the places of " + Quoted(*word) + ", not of " +
                        Quoted(*kwic) + " as --kwic asks");
        }
        if (*word != *first.Kwic()) {
          throw Failure("Parts " + Quoted(options.parts.front()) + " and " + Quoted(options.parts[p]) +
                        " hold the places of different words (" + Quoted(*first.Kwic()) + ", " + Quoted(*word) +
                        ") and cannot be merged");
        }
      }
    }
    BatchOptions run = options;
    run.folder = first.Folder();
    run.masks = first.Masks();
    run.visible_words = first.VisibleWords();
    if (!OutputsDistinct(run, streams)) return kBatchUsage;
    if (options.stop_words && !run.visible_words) {
      PrintMessage(streams, "--stop-words needs parts made with --words visible");
      return kBatchUsage;
    }
    const std::optional<StopWords> stop_words = ReadStopWordsOption(options);

    for (const PartReader& part : parts) {
      for (const PartMessage& message : part.Messages()) {
        PrintMessage(streams, message.text);
        input_left_out = true;
        if (message.file_left_out) ++files_left_out;
      }
    }

    BatchOutputs outputs(run, streams.out);
    // The corpus side (the words' totals, their order, the corpus list) is made on a
    // second thread while this one streams the files' records into the other outputs;
    // both only read the parts' bytes.
    std::exception_ptr corpus_failure;
    // Visible words are UTF-8 whatever the code page.
    std::unique_ptr<Collator> corpus_collator =
        (run.visible_words ? VisibleWordsCollator() : Collator::Current()).Clone();
    size_t part_words = 0;
    for (const PartReader& part : parts) part_words += part.WordCount();
    // Joined on every way out, so that the thread never outlives what it reads.
    std::jthread corpus_thread;
    if (outputs.NeedsCorpus() || outputs.NeedsPhrases()) {
      corpus_thread = std::jthread([&] {
        try {
          // Adds every part's words or phrases (as read) to counter; what is a "word" or
          // a "phrase" names them in the message for totals that would overflow.
          auto add_totals = [&](CorpusCounter& counter, const char* what, auto read) {
            for (size_t p = 0; p < parts.size(); ++p) {
              try {
                read(parts[p], [&](const PartWordView& word) { counter.AddTotals(word.word, word.count, word.files); });
              } catch (const std::overflow_error&) {
                throw Failure("Part " + Quoted(options.parts[p]) + " cannot be merged: a " + what +
                              "'s count or files, added to the parts before, would pass " + std::to_string(INT64_MAX));
              }
            }
          };
          if (outputs.NeedsPhrases()) {
            CorpusCounter phrase_counter;
            size_t part_phrases = 0;
            for (const PartReader& part : parts) part_phrases += part.PhraseCount();
            phrase_counter.Reserve(part_phrases);
            add_totals(phrase_counter, "phrase", [](const PartReader& part, auto add) { part.ReadPhrases(add); });
            outputs.TakePhrases(phrase_counter, *corpus_collator, run.visible_words,
                                stop_words ? &*stop_words : nullptr);
          }
          if (!outputs.NeedsCorpus()) return;
          CorpusCounter corpus_counter;
          corpus_counter.Reserve(part_words);
          // The words' sort keys are made anew as they are ordered, a few at a time, rather
          // than held for every word as the parts give them.
          add_totals(corpus_counter, "word", [](const PartReader& part, auto add) { part.ReadWords(add); });
          if (run.visible_words) {
            VisibleCorpus visible;
            for (const PartReader& part : parts) {
              visible.AddWords(part.CorpusWords());
              part.ReadPostings([&](std::string_view word, std::string_view postings) {
                visible.AddPostings(word, postings, part.DamagedMessage());
              });
            }
            outputs.TakeCorpus(corpus_counter, *corpus_collator, &visible, stop_words ? &*stop_words : nullptr);
          } else {
            outputs.TakeCorpus(corpus_counter, *corpus_collator);
          }
        } catch (...) {
          corpus_failure = std::current_exception();
        }
      });
    }

    for (const PartReader& part : parts) {
      part.ReadFiles([&](const PartFileView& file) { outputs.AddFile(file); });
    }
    if (corpus_thread.joinable()) corpus_thread.join();
    if (corpus_failure) std::rethrow_exception(corpus_failure);
    // A part that another program cut short while it was read gave zeros past its new
    // end, and one rewritten in place gave other bytes than those checked: nothing made
    // of it is put in place.
    for (size_t p = 0; p < parts.size(); ++p) {
      if (bytes[p]->Shortened() || !parts[p].Unchanged()) {
        throw Failure("Part " + Quoted(options.parts[p]) + " was changed while it was merged");
      }
    }
    outputs.Finish(files_left_out);
  } catch (...) {
    PrintFailure(streams, CaughtFailure());
    return kBatchFailed;
  }
  return FinishedStatus(streams, files_left_out, input_left_out);
}

}  // namespace keyw
