// The seam through which the statistics of a page's word sequences (phrases, places)
// hear its words: the design's words come from the analysis itself
// (AnalysisOptions::fragment_words), the visible words from their reader, which also
// knows where each word lies in the text it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/word_normaliser.h"

namespace keyw {

class TextWordSink : public WordSink {
 public:
  // A word that lies at [begin, end) of the text BeginText gave, counted as `word`
  // (which may differ from those bytes: a folded word). For word sources that know
  // where their words lie; the design's words come through AddWord(s).
  virtual void AddWordAt(std::string_view word, size_t /*begin*/, size_t /*end*/) { AddWord(word); }
};

// Fans the words of a page out to several sinks.
class WordSinks final : public TextWordSink {
 public:
  void Add(TextWordSink* sink) { sinks_.push_back(sink); }
  bool Empty() const { return sinks_.empty(); }
  void BeginText(std::string_view bytes) override {
    for (TextWordSink* sink : sinks_) sink->BeginText(bytes);
  }
  void AddWord(std::string_view word) override {
    for (TextWordSink* sink : sinks_) sink->AddWord(word);
  }
  void AddWords(std::string_view word, uint64_t times) override {
    for (TextWordSink* sink : sinks_) sink->AddWords(word, times);
  }
  void AddWordAt(std::string_view word, size_t begin, size_t end) override {
    for (TextWordSink* sink : sinks_) sink->AddWordAt(word, begin, end);
  }
  void EndFragment() override {
    for (TextWordSink* sink : sinks_) sink->EndFragment();
  }

 private:
  std::vector<TextWordSink*> sinks_;
};

}  // namespace keyw
