#include "batch/merge.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_run.h"
#include "batch/command_line.h"
#include "corpus/corpus_counter.h"
#include "corpus/visible_corpus.h"
#include "corpus/visible_words.h"
#include "outputs/output_set.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "platform/file_reading.h"
#include "shards/part_checks.h"
#include "shards/part_reader.h"

namespace keyw {

namespace {

// The outputs of a merge: those the options name, of the run the first part names.
OutputPlan MergePlan(const BatchOptions& options, const PartHead& first) {
  OutputPlan plan = PlanOutputs(options);
  plan.folder = first.folder;
  plan.masks = first.masks;
  return plan;
}

// Adds the totals of every part's words or phrases (as read) to counter; what is a "word"
// or a "phrase" names them in the message for totals that would overflow.
template <class Read>
void AddTotals(const std::vector<PartReader>& parts, const std::vector<std::string>& names, CorpusCounter& counter,
               const char* what, Read read) {
  for (size_t p = 0; p < parts.size(); ++p) {
    try {
      read(parts[p], [&](const CorpusWordView& word) { counter.AddTotals(word.word, word.count, word.files); });
    } catch (const std::overflow_error&) {
      throw Failure("Part " + Quoted(names[p]) + " cannot be merged: a " + what +
                    "'s count or files, added to the parts before, would pass " + std::to_string(INT64_MAX));
    }
  }
}

// The parts, read and checked, their bytes mapped (not copied) and held to the end: the
// outputs read them once more, in place, as they take them.
struct ReadParts {
  std::vector<std::unique_ptr<ReadOnlyFile>> bytes;
  std::vector<PartReader> readers;
  std::vector<NamedPart> named;
};

// Reads and checks every part named, in order; throws Failure for the first that is no
// part, is damaged, or was made otherwise than the first in what every output depends on,
// and when their words together would pass the largest count.
void ReadAll(const std::vector<std::string>& names, ReadParts* parts) {
  parts->bytes.reserve(names.size());
  parts->readers.reserve(names.size());
  for (const std::string& name : names) {
    // A part that is no regular file (a pipe) is read as it comes, and refused as soon
    // as its bytes show it is no part.
    PartStreamCheck check(name);
    parts->bytes.push_back(std::make_unique<ReadOnlyFile>(name, [&](std::string_view so_far) { check(so_far); }));
    parts->readers.emplace_back(parts->bytes.back()->Bytes(), name);
    parts->named.push_back(NamedPart{&parts->readers.back().Head(), name, &parts->readers.back()});
    CheckSameRun(parts->named.front(), parts->named.back());
  }
  CheckWordTotals(parts->named);
}

// The corpus side of a merge, on a thread of its own while the pages stream into the
// other outputs: the phrases' and the words' totals added up and ordered (collator: the
// thread's own), with their postings for visible words, and handed to the outputs.
void MergeCounts(const std::vector<PartReader>& parts, const std::vector<std::string>& names, OutputSet& outputs,
                 const Collator& collator, bool visible_words, const StopWords* stop) {
  if (outputs.NeedsPhrases()) {
    CorpusCounter phrase_counter;
    size_t part_phrases = 0;
    for (const PartReader& part : parts) part_phrases += part.PhraseCount();
    phrase_counter.Reserve(part_phrases);
    AddTotals(parts, names, phrase_counter, "phrase", [](const PartReader& part, auto add) { part.ReadPhrases(add); });
    outputs.AddPhrases(phrase_counter, collator, visible_words, stop);
  }
  if (!outputs.NeedsCorpus()) return;
  CorpusCounter corpus_counter;
  size_t part_words = 0;
  for (const PartReader& part : parts) part_words += part.WordCount();
  corpus_counter.Reserve(part_words);
  // The words' sort keys are made anew as they are ordered, a few at a time, rather
  // than held for every word as the parts give them.
  AddTotals(parts, names, corpus_counter, "word", [](const PartReader& part, auto add) { part.ReadWords(add); });
  if (!visible_words) {
    outputs.AddCorpus(corpus_counter, collator);
    return;
  }
  VisibleCorpus visible;
  for (const PartReader& part : parts) {
    visible.AddWords(part.Head().corpus_words);
    part.ReadPostings([&](std::string_view word, std::string_view postings) {
      visible.AddPostings(word, postings, part.DamagedMessage());
    });
  }
  outputs.AddCorpus(corpus_counter, collator, &visible, stop);
}

}  // namespace

int MergeParts(const BatchOptions& options, BatchStreams streams) {
  // An output that would be written over a part, or over another output, is refused
  // before anything is read.
  if (!FilesApart(OutputFiles(options), InputFiles(options), streams)) return kBatchUsage;
  size_t files_left_out = 0;
  bool input_left_out = false;
  try {
    // Every part is read and checked before anything is written or told.
    ReadParts read;
    ReadAll(options.parts, &read);
    const std::vector<PartReader>& parts = read.readers;
    const std::vector<NamedPart>& named = read.named;
    // The outputs are written in this process's code page and ordered by its collation.
    const PartHead& first = parts.front().Head();
    if (first.code_page != CodePage::Current().Name() || first.locale != Collator::LocaleFromEnvironment()) {
      throw Failure("The parts were made with code page " + first.code_page + " and collation locale " +
                    first.locale + "; merge them with the same (this merge has " + CodePage::Current().Name() +
                    " and " + Collator::LocaleFromEnvironment() + ")");
    }
    // Phrases are merged only from parts that all counted them, and of one length; the
    // concordance only from parts that all looked for the same word, as their words are
    // counted.
    StatisticsAsked phrases;
    phrases.phrases = options.phrases.has_value();
    phrases.ngrams = options.ngrams;
    CheckStatistics(named, phrases);
    StatisticsAsked places;
    places.concordance = options.concordance.has_value();
    places.kwic = options.kwic;
    if (places.kwic && first.visible_words) {
      places.kwic = VisibleKwicWord(*places.kwic, streams);
      if (!places.kwic) return kBatchUsage;
    }
    CheckStatistics(named, places);
    const bool visible_words = first.visible_words;
    if (options.stop_words && !visible_words) {
      PrintMessage(streams, "--stop-words needs parts made with --words visible");
      return kBatchUsage;
    }
    const std::optional<StopWords> stop_words = ReadStopWordsOf(options.stop_words);
    // Parts that agree on what they are may still overlap: the same page in two of them.
    if (!options.allow_repeats) CheckPagesOnce(named);

    for (const PartReader& part : parts) {
      for (const PassedOver& message : part.Messages()) {
        PrintMessage(streams, message.text);
        input_left_out = true;
        if (message.file_left_out) ++files_left_out;
      }
    }

    // On a terminal the outputs are shown escaped, as the messages are.
    TerminalOutput terminal(streams.out);
    OutputSet outputs(MergePlan(options, first), streams.out_is_terminal ? terminal : streams.out);
    // The corpus side (the words' totals, their order, the corpus list) is made on a
    // second thread while this one streams the pages' records into the other outputs;
    // both only read the parts' bytes.
    std::exception_ptr corpus_failure;
    // Visible words are UTF-8 whatever the code page.
    std::unique_ptr<Collator> corpus_collator = (visible_words ? VisibleWordsCollator() : Collator::Current()).Clone();
    // Joined on every way out, so that the thread never outlives what it reads.
    std::jthread corpus_thread;
    if (outputs.NeedsCorpus() || outputs.NeedsPhrases()) {
      corpus_thread = std::jthread([&] {
        try {
          MergeCounts(parts, options.parts, outputs, *corpus_collator, visible_words,
                      stop_words ? &*stop_words : nullptr);
        } catch (...) {
          corpus_failure = std::current_exception();
        }
      });
    }

    for (const PartReader& part : parts) {
      part.ReadPages([&](const PageRecordView& page) { outputs.AddPage(page); });
    }
    if (corpus_thread.joinable()) corpus_thread.join();
    if (corpus_failure) std::rethrow_exception(corpus_failure);
    // A part that another program cut short while it was read gave zeros past its new
    // end, and one rewritten in place gave other bytes than those checked: nothing made
    // of it is put in place.
    for (size_t p = 0; p < parts.size(); ++p) {
      if (read.bytes[p]->Shortened() || !parts[p].Unchanged()) {
        throw Failure("Part " + Quoted(options.parts[p]) + " was changed while it was merged");
      }
    }
    NotPageTally not_pages;
    for (const PartReader& part : parts) {
      for (size_t kind = 0; kind < kNotPageKinds; ++kind) {
        const long long count = part.NotPages().counts[kind];
        if (count > INT64_MAX - not_pages.Total()) throw Failure("The parts pass over too many records to count");
        not_pages.counts[kind] += count;
      }
    }
    if (options.verbose) TellNotPages(streams, not_pages);
    outputs.Finish(files_left_out, {}, not_pages);
  } catch (...) {
    PrintFailure(streams, CaughtFailure());
    return kBatchFailed;
  }
  return FinishedStatus(streams, files_left_out, input_left_out);
}

}  // namespace keyw
