/*
 * Counts the words of a file in a small hash table, then gathers the files into a corpus that
 * keeps, for each word, its count in every file holding it and that file's length. AddFile turns a
 * FileWordCounts into such postings, AddPostings takes them from bytes, and Merge joins two
 * corpora; AddTotalsTo, Dispersions and PostingsBytes read the result. Table slots hold an entry's
 * index plus one, so 0 means free. Dispersions measures against words_, which AddFile and Merge
 * raise but AddPostings does not.
 */
#include "corpus/visible_corpus.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/byte_coding.h"
#include "platform/failure.h"
#include "platform/seeded_hash.h"

namespace keyw {

void FileWordCounts::Add(std::string_view word) {
  ++total_;
  // At least half the slots stay free, which keeps probes short and lets them end. With 128 words
  // held, 129 * 2 exceeds 256 and the table goes to 512; sizes stay powers of two, as the mask
  // needs.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    slots_.assign(slots_.empty() ? 256 : slots_.size() * 2, 0);
    used_.clear();
    const size_t mask = slots_.size() - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      size_t at = SeededHash(std::string_view(bytes_).substr(entries_[i].offset, entries_[i].length)) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = static_cast<uint32_t>(i + 1);
      used_.push_back(static_cast<uint32_t>(at));
    }
  }
  const size_t mask = slots_.size() - 1;
  for (size_t at = SeededHash(word) & mask;; at = (at + 1) & mask) {
    uint32_t& slot = slots_[at];
    if (slot == 0) {
      // Entries keep offsets and lengths in 32 bits, so the joined words must fit in them.
      if (bytes_.size() + word.size() > UINT32_MAX) throw std::length_error("a file's words are too long");
      entries_.push_back(Entry{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(word.size()), 1});
      bytes_.append(word);
      slot = static_cast<uint32_t>(entries_.size());
      used_.push_back(static_cast<uint32_t>(at));
      return;
    }
    Entry& entry = entries_[slot - 1];
    if (entry.length == word.size() && std::memcmp(bytes_.data() + entry.offset, word.data(), word.size()) == 0) {
      ++entry.count;
      return;
    }
  }
}

void FileWordCounts::Clear() {
  // A page of very many words gives its room back rather than holding it for the rest.
  if (slots_.size() > (size_t{1} << 20)) {
    std::vector<uint32_t>().swap(slots_);
    std::vector<uint32_t>().swap(used_);
    std::vector<Entry>().swap(entries_);
    std::string().swap(bytes_);
  } else {
    // Only the slots noted in used_ are zeroed, so clearing after a short page costs its distinct
    // words, not the table's size.
    for (const uint32_t at : used_) slots_[at] = 0;
    used_.clear();
    entries_.clear();
    bytes_.clear();
  }
  total_ = 0;
}

// Returns the word's index, adding an entry without postings when it is new. An index stays good
// when entries_ moves; a reference would not.
uint32_t VisibleCorpus::Find(std::string_view word, uint64_t hash) {
  if ((entries_.size() + 1) * 4 > slots_.size() * 3) Grow();
  const size_t mask = slots_.size() - 1;
  // The low hash bits choose the slot and the high 32 are kept in it, so most other words are
  // passed over without comparing their bytes.
  const uint64_t tag = hash >> 32;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    uint64_t& slot = slots_[at];
    if (slot == 0) {
      if (entries_.size() >= UINT32_MAX) throw std::length_error("too many distinct words");
      entries_.push_back(Entry{bytes_.size(), static_cast<uint32_t>(word.size()), 0, 0});
      bytes_.append(word);
      slot = (tag << 32) | entries_.size();
      return static_cast<uint32_t>(entries_.size() - 1);
    }
    const uint32_t index = static_cast<uint32_t>(slot & 0xFFFFFFFF) - 1;
    if ((slot >> 32) == tag && WordOf(entries_[index]) == word) return index;
  }
}

const VisibleCorpus::Entry* VisibleCorpus::Existing(std::string_view word) const {
  // With no slots the mask would wrap round to all ones and the probe would read outside the
  // table.
  if (slots_.empty()) return nullptr;
  const uint64_t hash = SeededHash(word);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t slot = slots_[at];
    if (slot == 0) return nullptr;
    const Entry& entry = entries_[static_cast<uint32_t>(slot & 0xFFFFFFFF) - 1];
    if ((slot >> 32) == (hash >> 32) && WordOf(entry) == word) return &entry;
  }
}

void VisibleCorpus::Reserve(size_t more, size_t bytes) {
  auto room = [](auto& vector, size_t need) {
    // Growing by at least half keeps a long run of small files from copying the whole array for
    // each one.
    if (need > vector.capacity()) vector.reserve(std::max(need, vector.capacity() + vector.capacity() / 2));
  };
  room(entries_, entries_.size() + more);
  room(links_, links_.size() + more);
  if (bytes_.size() + bytes > bytes_.capacity()) {
    bytes_.reserve(std::max(bytes_.size() + bytes, bytes_.capacity() + bytes_.capacity() / 2));
  }
  // Slots for every word at most three quarters full, made once.
  size_t slots = slots_.empty() ? 1024 : slots_.size();
  while ((entries_.size() + more + 1) * 4 > slots * 3) slots *= 2;
  if (slots != slots_.size()) {
    slots_.assign(slots / 2, 0);  // Grow doubles it and puts every word back
    Grow();
  }
}

void VisibleCorpus::Grow() {
  slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const uint64_t hash = SeededHash(WordOf(entries_[i]));
    size_t at = hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = ((hash >> 32) << 32) | (i + 1);
  }
}

void VisibleCorpus::AddPosting(uint32_t index, Posting posting) {
  if (links_.size() >= UINT32_MAX) throw std::length_error("too many words in files");
  Entry& entry = entries_[index];
  // Postings of all words share links_, chained by index plus one with 0 as the end. The new one
  // goes to the front, so a word's latest posting is read first.
  links_.push_back(Link{posting, entry.postings_head});
  entry.postings_head = static_cast<uint32_t>(links_.size());
  entry.count += posting.count;
}

void VisibleCorpus::AddFile(const FileWordCounts& file) {
  // The length is narrowed to 32 bits below, so a longer file is refused before anything is added.
  if (file.Total() > static_cast<long long>(UINT32_MAX)) throw Failure("A file has too many words to count");
  const auto file_words = static_cast<uint32_t>(file.Total());
  words_ += file.Total();
  Reserve(file.Distinct(), file.Bytes());
  file.ForEach([&](std::string_view word, uint32_t count) {
    AddPosting(Find(word, SeededHash(word)), Posting{count, file_words});
  });
}

void VisibleCorpus::AddPostings(std::string_view word, std::string_view bytes, const std::string& damaged) {
  // Each posting is 8 bytes, the count and then the file's words, as PostingsBytes writes them.
  if (bytes.empty() || bytes.size() % 8 != 0) throw Failure(damaged);
  const uint32_t index = Find(word, SeededHash(word));
  for (size_t at = 0; at < bytes.size(); at += 8) {
    const Posting posting{DecodeFixed32(bytes.data() + at), DecodeFixed32(bytes.data() + at + 4)};
    if (posting.count == 0 || posting.count > posting.file_words) throw Failure(damaged);
    AddPosting(index, posting);
  }
}

void VisibleCorpus::Merge(VisibleCorpus& other) {
  if (entries_.empty()) {
    // A corpus without entries may still have a word total, which the swap would hand to other and
    // lose.
    const long long words = words_;
    std::swap(*this, other);
    words_ += words;
  } else {
    for (const Entry& theirs : other.entries_) {
      const std::string_view word = other.WordOf(theirs);
      const uint32_t index = Find(word, SeededHash(word));
      // Walking their chain from the front while adding to the front of ours reverses its order;
      // the sums do not depend on it.
      for (uint32_t link = theirs.postings_head; link != 0; link = other.links_[link - 1].next) {
        AddPosting(index, other.links_[link - 1].posting);
      }
    }
    words_ += other.words_;
  }
  other = VisibleCorpus();
}

void VisibleCorpus::AddTotalsTo(CorpusCounter& counter) const {
  counter.Reserve(counter.DistinctWords() + entries_.size());
  for (const Entry& entry : entries_) {
    long long files = 0;
    // A file adds one posting per distinct word, so the chain's length is the number of files.
    for (uint32_t link = entry.postings_head; link != 0; link = links_[link - 1].next) ++files;
    counter.AddTotals(WordOf(entry), entry.count, files);
  }
}

// Half the sum over files of |c_i/C - n_i/N|, with c_i the word's count in a file, n_i the file's
// words, C the word's count and N words_. Even use gives 0. A word found 4 times, all in one file
// of 10 words, in a corpus of 40: |4*40 - 10*4| = 120, the other files add 30*4 = 120, and 240 /
// (2*4*40) = 0.75.
std::vector<double> VisibleCorpus::Dispersions(const OrderedCorpus& words) const {
  std::vector<double> dispersions;
  dispersions.reserve(words.size());
  // The sum is kept in whole numbers, multiplied through by N * C, so nothing is rounded before
  // the one division; such products can outgrow 64 bits.
  const auto corpus = static_cast<unsigned __int128>(words_);
  for (size_t i = 0; i < words.size(); ++i) {
    const Entry* entry = Existing(words[i].word);
    if (entry == nullptr) throw std::logic_error("a word without postings");
    const auto count = static_cast<unsigned __int128>(entry->count);
    if (count == 0 || corpus == 0) {
      dispersions.push_back(0);
      continue;
    }
    // Each file's | c_i * N - n_i * C |; every file without the word adds n_i * C.
    unsigned __int128 sum = 0;
    unsigned __int128 words_with = 0;
    for (uint32_t link = entry->postings_head; link != 0; link = links_[link - 1].next) {
      const Posting& posting = links_[link - 1].posting;
      const unsigned __int128 a = posting.count * corpus;
      const unsigned __int128 b = posting.file_words * count;
      sum += a > b ? a - b : b - a;
      words_with += posting.file_words;
    }
    // The test keeps the unsigned difference from wrapping round.
    if (words_with < corpus) sum += (corpus - words_with) * count;
    dispersions.push_back(static_cast<double>(static_cast<long double>(sum) /
                                              (2.0L * static_cast<long double>(count) * static_cast<long double>(corpus))));
  }
  return dispersions;
}

std::string VisibleCorpus::PostingsBytes(std::string_view word) const {
  std::string out;
  const Entry* entry = Existing(word);
  // An unknown word gives empty bytes, which AddPostings refuses as damaged.
  if (entry == nullptr) return out;
  for (uint32_t link = entry->postings_head; link != 0; link = links_[link - 1].next) {
    PutFixed32(out, links_[link - 1].posting.count);
    PutFixed32(out, links_[link - 1].posting.file_words);
  }
  return out;
}

}  // namespace keyw
