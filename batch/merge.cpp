#include "batch/merge.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/corpus.h"
#include "batch/outputs.h"
#include "batch/part_file.h"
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
      parts.emplace_back(bytes.emplace_back(std::make_unique<ReadOnlyFile>(name))->Bytes(), name);
      const PartReader& first = parts.front();
      const PartReader& part = parts.back();
      if (part.CodePageName() != first.CodePageName()) {
        throw Failure("Parts " + Quoted(options.parts.front()) + " and " + Quoted(name) +
                      " were made with different code pages (" + first.CodePageName() + ", " + part.CodePageName() +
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
    // The concordance only from parts that all looked for the same word.
    if (options.concordance) {
      for (size_t p = 0; p < parts.size(); ++p) {
        const std::optional<std::string>& word = parts[p].Kwic();
        if (!word) {
          throw Failure("Part " + Quoted(options.parts[p]) +
                        " holds no concordance (it was made without --kwic); --concordance cannot be written");
        }
        if (options.kwic && *word != *options.kwic) {
          throw Failure("Part " + Quoted(options.parts[p]) + " holds the places of " + Quoted(*word) + ", not of " +
                        Quoted(*options.kwic) + " as --kwic asks");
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
    if (!OutputsDistinct(run, streams)) return kBatchUsage;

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
    std::unique_ptr<Collator> corpus_collator = Collator::Current().Clone();
    // The parts' sort keys serve when this collator would make the same ones.
    const std::string keys_version = corpus_collator->KeysVersion();
    const bool keys_usable = std::all_of(parts.begin(), parts.end(),
                                         [&](const PartReader& part) { return part.Collation() == keys_version; });
    size_t part_words = 0;
    for (const PartReader& part : parts) part_words += part.WordCount();
    // Joined on every way out, so that the thread never outlives what it reads.
    std::jthread corpus_thread;
    if (outputs.NeedsCorpus() || outputs.NeedsPhrases()) {
      corpus_thread = std::jthread([&] {
        try {
          if (outputs.NeedsPhrases()) {
            CorpusCounter phrase_counter;
            size_t part_phrases = 0;
            for (const PartReader& part : parts) part_phrases += part.PhraseCount();
            phrase_counter.Reserve(part_phrases);
            for (const PartReader& part : parts) {
              part.ReadPhrases([&](const PartWordView& phrase) {
                if (keys_usable) {
                  phrase_counter.AddTotals(phrase.word, phrase.count, phrase.files, phrase.key);
                } else {
                  phrase_counter.AddTotals(CorpusWord{std::string(phrase.word), phrase.count, phrase.files},
                                           *corpus_collator);
                }
              });
            }
            outputs.TakePhrases(phrase_counter);
          }
          if (!outputs.NeedsCorpus()) return;
          CorpusCounter corpus_counter;
          corpus_counter.Reserve(part_words);
          for (const PartReader& part : parts) {
            part.ReadWords([&](const PartWordView& word) {
              if (keys_usable) {
                corpus_counter.AddTotals(word.word, word.count, word.files, word.key);
              } else {
                corpus_counter.AddTotals(CorpusWord{std::string(word.word), word.count, word.files},
                                         *corpus_collator);
              }
            });
          }
          outputs.TakeCorpus(corpus_counter);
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
    // end: nothing made of it is put in place.
    for (size_t p = 0; p < parts.size(); ++p) {
      if (bytes[p]->Shortened()) {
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
