// Parts on arbitrary bytes. A merge reads parts that other machines wrote, so no byte
// sequence may do more than be refused with a Failure. The input is read twice: as a
// whole file, and as the records of a part whose header and end record the target
// writes itself, so that the hash holds and the fuzzer reaches the records' fields.
// Whatever decodes must encode and decode back to the same part, and a part encoded from
// decoded records must encode to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "shards/part.h"
#include "fuzz_check.h"
#include "platform/failure.h"

namespace {

using keyw::fuzz::ExpectEqual;

constexpr size_t kMaxInput = 1 << 16;

std::string Number(uint64_t value) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The records as a reader would count them: a type byte, an 8-byte length, the payload.
uint64_t CountRecords(std::string_view records) {
  uint64_t count = 0;
  while (records.size() >= 9) {
    uint64_t length = 0;
    for (int i = 8; i >= 1; --i) length = (length << 8) | static_cast<unsigned char>(records[i]);
    if (length > records.size() - 9) break;
    records.remove_prefix(9 + length);
    ++count;
  }
  return count;
}

std::string Sealed(std::string_view records) {
  std::string part = "keyw-part " + std::to_string(keyw::kPartFormatVersion) +
                     "\ncode-page UTF-8\nlocale en_US\ncollation icu 72.1 collator 1.2.3.4\nencoding auto\n\n";
  part += records;
  const uint64_t hash = XXH3_64bits(part.data(), part.size());
  const uint64_t count = CountRecords(records);
  part += 'E';
  part += Number(16) + Number(count) + Number(hash);
  return part;
}

void Check(std::string_view bytes) {
  keyw::Part part;
  try {
    part = keyw::DecodePart(bytes, "fuzz.part");
  } catch (const keyw::Failure&) {
    return;  // refused, as damage must be
  }
  const std::string again = keyw::EncodePart(part);
  const keyw::Part decoded_again = keyw::DecodePart(again, "again.part");
  ExpectEqual(decoded_again == part ? "same" : "different", std::string("same"),
              "a decoded part, encoded and decoded again");
  // Encoding is one function of the records: what it wrote, read and written again, is
  // the same bytes.
  ExpectEqual(keyw::EncodePart(decoded_again), again, "a part encoded from decoded records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Check(input);
  Check(Sealed(input));
  return 0;
}
