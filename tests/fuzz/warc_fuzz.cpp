// WARC files on arbitrary bytes, read as keyw-batch --archive reads them: the records,
// the HTTP head of a response, its chunked transfer and gzip or deflate content coding
// undone, and for gzip data the member reader under it. Nothing may crash, hang or read
// past what it was given, and what is read may not depend on how the bytes come: the
// same stream in blocks of any size gives the same records, pages and damage, and gzip
// data read three bytes at a time gives the same text and damage as read whole.
//
// The first byte chooses how the rest is read: bit 0 as gzip data, bit 1 from an input
// that can go back (a file) rather than a pipe, bits 2 to 4 the size of the blocks the
// WARC reader gets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/gzip_members.h"
#include "sources/http_body.h"
#include "sources/warc.h"
#include "tests/support/memory_input.h"

namespace {

using keyw::ArchiveDamage;
using keyw::fuzz::ExpectEqual;
using keyw::fuzz::Fail;

constexpr size_t kMaxInput = 1 << 16;
// A page is read and decoded up to this size: a gzip bomb in the input stays cheap.
constexpr size_t kMaxPageBytes = size_t{1} << 20;
// The gzip text kept of one input.
constexpr size_t kMaxTextBytes = size_t{8} << 20;
constexpr size_t kMaxHeadBytes = size_t{64} << 10;
constexpr size_t kBlockSizes[] = {1, 2, 7, 64, 512, 4096, 65536, SIZE_MAX};

// A stream as the WARC reader gets it: text, and damage between the texts.
struct Piece {
  std::string text;
  std::optional<ArchiveDamage> damage;
};

std::string Told(const ArchiveDamage& damage) { return (damage.fatal ? "fatal: " : "") + damage.reason; }

std::vector<Piece> Ungzipped(std::string_view bytes, bool seekable, size_t most_per_read) {
  keyw::MemoryInput input{std::string(bytes), seekable, most_per_read};
  keyw::GzipMembers members(input);
  std::vector<Piece> stream;
  size_t text = 0;
  for (size_t calls = 0;; ++calls) {
    if (calls > bytes.size() + 2 * (text >> 20) + 4) Fail("the gzip reader does not end");
    std::optional<ArchiveDamage> damage;
    const std::string_view block = members.NextBlock(&damage);
    if (damage) {
      if (!block.empty()) Fail("a block with damage");
      stream.push_back({"", damage});
      if (damage->fatal) {
        std::optional<ArchiveDamage> after;
        if (!members.NextBlock(&after).empty() || after) Fail("text or damage after fatal damage");
        break;
      }
      continue;
    }
    if (block.empty() || text > kMaxTextBytes) break;
    text += block.size();
    stream.push_back({std::string(block), std::nullopt});
  }
  return stream;
}

// The text of a stream with its damage in place, the texts between two damages joined.
std::vector<std::string> Flattened(const std::vector<Piece>& stream) {
  std::vector<std::string> flat;
  bool in_text = false;
  for (const Piece& piece : stream) {
    if (piece.damage) {
      flat.push_back("damage " + Told(*piece.damage));
      in_text = false;
    } else if (in_text) {
      flat.back() += piece.text;
    } else {
      flat.push_back(piece.text);
      in_text = true;
    }
  }
  return flat;
}

// Serves a stream in blocks of at most block_size bytes.
class Blocks {
 public:
  Blocks(const std::vector<Piece>& stream, size_t block_size) : stream_(stream), block_size_(block_size) {}

  std::string_view Next(std::optional<ArchiveDamage>* damage) {
    damage->reset();
    while (piece_ < stream_.size()) {
      const Piece& piece = stream_[piece_];
      if (piece.damage) {
        *damage = piece.damage;
        ++piece_;
        return {};
      }
      if (at_ < piece.text.size()) {
        const std::string_view block = std::string_view(piece.text).substr(at_, block_size_);
        at_ += block.size();
        return block;
      }
      ++piece_;
      at_ = 0;
    }
    return {};
  }

 private:
  const std::vector<Piece>& stream_;
  size_t block_size_;
  size_t piece_ = 0;
  size_t at_ = 0;
};

// What the WARC reader and the HTTP steps make of a stream: a line per record, page
// and damage.
std::vector<std::string> Records(const std::vector<Piece>& stream, size_t block_size) {
  Blocks blocks(stream, block_size);
  keyw::WarcReader warc([&](std::optional<ArchiveDamage>* damage) { return blocks.Next(damage); });
  size_t bound = stream.size() + 2;
  for (const Piece& piece : stream) bound += piece.text.size();
  std::vector<std::string> lines;
  for (size_t records = 0;; ++records) {
    if (records > bound) Fail("the records do not end");
    keyw::WarcReader::Record record;
    std::optional<ArchiveDamage> damage;
    if (!warc.NextRecord(&record, &damage)) {
      if (!damage) break;
      lines.push_back("damage " + Told(*damage));
      if (damage->fatal) break;
      continue;
    }
    lines.push_back("record at " + std::to_string(record.offset) + " " + record.type + " " + record.target_uri + " " +
                    record.content_type + " " + std::to_string(record.length) + (record.segmented ? " segmented" : ""));
    if (warc.Left() != record.length) Fail("a record's block before any of it is read");
    const bool http = record.type == "response" &&
                      (keyw::IsHttpMediaType(record.content_type) || record.content_type.empty());
    keyw::HttpHead head;
    if (http) {
      std::string head_bytes;
      if (!warc.ReadHead(kMaxHeadBytes, &head_bytes, &damage)) {
        lines.push_back("head " + Told(*damage));
        if (damage->fatal) break;
        continue;
      }
      if (!keyw::ParseHttpHead(head_bytes, &head)) {
        lines.push_back("no HTTP response");
        continue;
      }
      lines.push_back("head " + head.content_type + " | " + head.transfer_coding + " | " + head.content_coding);
    }
    const uint64_t left = warc.Left();
    const uint64_t count = std::min<uint64_t>(left, kMaxPageBytes);
    std::string body;
    if (!warc.Read(count, &body, &damage)) {
      lines.push_back("page " + Told(*damage));
      if (damage->fatal) break;
      continue;
    }
    ExpectEqual(static_cast<long long>(body.size()), static_cast<long long>(count), "the bytes Read gives");
    ExpectEqual(static_cast<long long>(warc.Left()), static_cast<long long>(left - count), "what Read leaves");
    if (http) {
      bool too_large = false;
      std::string reason;
      if (!keyw::DecodeHttpBody(head, &body, kMaxPageBytes, &too_large, &reason)) {
        lines.push_back(too_large ? "page too large" : "page " + reason);
        continue;
      }
      if (body.size() > kMaxPageBytes) Fail("a decoded page past its limit");
    }
    lines.push_back("page of " + std::to_string(body.size()) + " bytes " +
                    std::to_string(std::hash<std::string>()(body)));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const uint8_t how = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<Piece> stream;
  if ((how & 1) != 0) {
    const bool seekable = (how & 2) != 0;
    stream = Ungzipped(bytes, seekable, SIZE_MAX);
    ExpectEqual(Flattened(Ungzipped(bytes, seekable, 3)), Flattened(stream), "gzip data read 3 bytes at a time");
  } else {
    stream.push_back({std::string(bytes), std::nullopt});
  }
  const size_t block_size = kBlockSizes[(how >> 2) & 7];
  ExpectEqual(Records(stream, block_size), Records(stream, SIZE_MAX), "the records read in smaller blocks");
  return 0;
}
