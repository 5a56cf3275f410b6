/*
 * Keeps the outputs of a run from destroying files that are already on disk. FilesApart turns each
 * output and input name into an identity through IdentityOf and compares outputs with each other
 * and with the inputs. Only when none of them clash does it look into the files that the outputs
 * would replace, using InputKindOf, which judges a file by its first bytes. The first clash found
 * is printed and ends the check.
 */
#include "batch/file_identity.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "batch/options.h"
#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/file_replacing.h"
#include "platform/paths.h"
#include "shards/part_format.h"

namespace keyw {

FileIdentity IdentityOf(const std::string& name, bool written) {
  FileIdentity identity;
  if (name == kStandardStream) return identity;
  const std::string target = written ? WrittenPath(name) : name;
  struct stat st;
  bool exists = false;
  // An output name can stand for a descriptor that is already open, and then the descriptor itself
  // is asked; an input goes by its path.
  if (const std::optional<int> descriptor = written ? NamedDescriptor(target) : std::nullopt) {
    exists = ::fstat(*descriptor, &st) == 0;
  } else {
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists) {
    if (!S_ISREG(st.st_mode)) return identity;
    identity.none = false;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    return identity;
  }
  // Whatever made the look-up fail, the file counts as not there yet: device and inode stay 0 and
  // path alone tells it apart.
  identity.none = false;
  const size_t slash = target.rfind('/');
  // With "out/list.tsv" the folder is "out", and if that resolves to /data/out the path becomes
  // /data/out/list.tsv. A bare name is placed in ".", and a name directly under the root keeps "/"
  // as its folder.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  // Given a null buffer, realpath allocates the result, so it is copied into path and then freed.
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved != nullptr) {
    identity.path = std::string(resolved) + "/" + target.substr(slash == std::string::npos ? 0 : slash + 1);
    std::free(resolved);
  } else {
    // The folder cannot be resolved, for instance because it does not exist either.
    identity.path = AbsolutePath(target);
  }
  return identity;
}

std::optional<std::string> InputKindOf(const std::string& name) {
  const FileIdentity identity = IdentityOf(name, /*written=*/true);
  // A path is filled in only for a file not there yet, so a non-empty one means there is nothing
  // to look into.
  if (identity.none || !identity.path.empty()) return std::nullopt;  // no regular file there
  // A tar's magic stands at byte 257; every other within the first bytes.
  constexpr size_t kLooked = 263;
  std::string head;
  try {
    // Pieces may be of any size: each is cut to what head still lacks of the 263 bytes (257 before
    // the tar magic, its 5 letters and the byte after them), and the callback returns false once
    // head is full.
    ReadInPieces(WrittenPath(name), [&](std::string_view piece) {
      head.append(piece.substr(0, kLooked - head.size()));
      return head.size() < kLooked;
    });
  } catch (const Failure&) {
    return std::nullopt;  // what cannot be read is no input either
  }
  const std::string_view bytes = head;
  if (bytes.starts_with(kPartMagic)) return "a part";
  // Each magic with enough after it that no report, list or page begins so.
  static constexpr std::string_view kArchiveMagic[] = {
      "\x1f\x8b\x08",                 // gzip (deflate)
      "\x28\xb5\x2f\xfd",             // zstd
      "\x04\x22\x4d\x18",             // lz4
      {"\xfd" "7zXZ\0", 6},            // xz
      "PK\x03\x04", "PK\x05\x06",     // zip, and an empty one
      "WARC/1.0\r\n", "WARC/1.1\r\n",
  };
  // The xz entry carries its length of 6 because a view made from the literal alone would stop
  // before its NUL.
  for (const std::string_view magic : kArchiveMagic) {
    if (bytes.starts_with(magic)) return "an archive";
  }
  // bzip2: "BZh", the block size, then a block's magic or the end of the stream's.
  if (bytes.size() >= 10 && bytes.starts_with("BZh") && bytes[3] >= '1' && bytes[3] <= '9' &&
      (bytes.substr(4, 6) == "1AY&SY" || bytes.substr(4, 6) == "\x17\x72\x45\x38\x50\x90")) {
    return "an archive";
  }
  // tar: "ustar" and a NUL (POSIX) or a blank (GNU) in the first header.
  if (bytes.size() >= kLooked && bytes.substr(257, 5) == "ustar" && (bytes[262] == '\0' || bytes[262] == ' ')) {
    return "an archive";
  }
  return std::nullopt;
}

bool FilesApart(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs,
                const BatchStreams& streams) {
  std::vector<FileIdentity> output_identities;
  for (const NamedFile& output : outputs) output_identities.push_back(IdentityOf(output.name, /*written=*/true));
  std::vector<FileIdentity> input_identities;
  for (const NamedFile& input : inputs) input_identities.push_back(IdentityOf(input.name, /*written=*/false));
  for (size_t b = 0; b < outputs.size(); ++b) {
    // Two identities of none compare equal, so without this skip two outputs to devices would be
    // refused as one file.
    if (output_identities[b].none) continue;
    for (size_t a = 0; a < b; ++a) {
      if (output_identities[a] != output_identities[b]) continue;
      PrintMessage(streams, outputs[a].role + " and " + outputs[b].role + " name the same file: " + outputs[b].name);
      return false;
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (input_identities[i] != output_identities[b]) continue;
      PrintMessage(streams, outputs[b].role + " and " + inputs[i].role + " name the same file: " + outputs[b].name +
                                " (it would be written over an input)");
      return false;
    }
  }
  for (const NamedFile& output : outputs) {
    const std::optional<std::string> kind = InputKindOf(output.name);
    // A part output may replace a part but not an archive; any other output may replace neither.
    if (!kind || (output.part && *kind == "a part")) continue;
    PrintMessage(streams, output.role + " would be written over " + Quoted(output.name) + ", which holds " + *kind +
                              "; an output never replaces one (is the output's own file name missing?)");
    return false;
  }
  return true;
}

}  // namespace keyw
