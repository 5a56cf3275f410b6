/*
 * Turns a whole part into its bytes and back, as two mirrored walks over the same sequence of
 * head, messages, pages, words, postings and phrases. Encoding feeds a PartWriter whose output is
 * gathered in one string; decoding has a PartReader call back for each record and copies what it
 * is shown into owned strings.
 */
#include "shards/part.h"

#include <stdexcept>

#include "shards/part_reader.h"
#include "shards/part_writer.h"

namespace keyw {

std::string EncodePart(const Part& part) {
  // Postings pair with words by index, so unequal sizes would make the loop below read past the
  // end or drop entries. Without visible_words the postings are not written.
  if (part.visible_words && part.postings.size() != part.corpus.size()) {
    throw std::invalid_argument("a visible word without its postings");
  }
  std::string bytes;
  const std::function<void(std::string_view)> write = [&](std::string_view piece) { bytes += piece; };
  PartWriter writer(write);
  writer.Begin(part);
  for (const PageRecord& file : part.files) writer.AddPage(file.View());
  for (const PassedOver& message : part.messages) writer.AddPassedOver(message);
  for (const CorpusWord& word : part.corpus) writer.AddWord(CorpusWordView{word.word, word.count, word.files});
  if (part.visible_words) {
    for (size_t i = 0; i < part.corpus.size(); ++i) writer.AddPostings(part.corpus[i].word, part.postings[i]);
  }
  for (const CorpusWord& phrase : part.phrases) writer.AddPhrase(CorpusWordView{phrase.word, phrase.count, phrase.files});
  writer.Finish();
  return bytes;
}

Part DecodePart(std::string_view bytes, std::string_view name) {
  const PartReader reader(bytes, name);
  Part part;
  // Fills just the PartHead base; the vectors are filled by the reads below.
  static_cast<PartHead&>(part) = reader.Head();
  part.messages = reader.Messages();
  reader.ReadPages([&](const PageRecordView& page) { part.files.push_back(PageRecord::Of(page)); });
  reader.ReadWords([&](const CorpusWordView& word) {
    part.corpus.push_back(CorpusWord{std::string(word.word), word.count, word.files});
  });
  reader.ReadPostings([&](std::string_view, std::string_view postings) { part.postings.emplace_back(postings); });
  reader.ReadPhrases([&](const CorpusWordView& phrase) {
    part.phrases.push_back(CorpusWord{std::string(phrase.word), phrase.count, phrase.files});
  });
  return part;
}

}  // namespace keyw
