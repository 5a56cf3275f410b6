// What the files named on the command line are on disk, and the check that keeps every
// output apart from the others and from every input: an output written over an input
// (an archive, a part, a list, the stop list, the reference) or over another output
// loses what was there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/messages.h"

namespace keyw {

// What a file named on the command line is on disk, to tell when an output would be
// written over an input or another output: a regular file is its device and inode;
// a file not there yet is the path it would be made at, links followed (even one that
// leads nowhere yet) and its folder resolved. Standard output ("-"), devices and pipes
// have none: writing into them twice, or reading one and writing another, loses nothing.
struct FileIdentity {
  bool none = true;
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string path;  // for a file not there yet
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file name names; written: as an output (a file not there yet is
// the path it would be made at).
FileIdentity IdentityOf(const std::string& name, bool written);

// A file named on the command line, and how messages name its role ("--json", "the
// report", "the part "x"").
struct NamedFile {
  std::string role;
  std::string name;
  bool part = false;  // an output that is a part: it may replace a part (a shard made again)
};

// What the file at name holds when it is an input of keyw-batch that no output replaces:
// "an archive" (gzip, bzip2, xz, zstd, lz4, zip, tar or WARC by their first bytes) or
// "a part"; nullopt for anything else, and for a file that is not there, no regular file
// or cannot be read.
std::optional<std::string> InputKindOf(const std::string& name);

// Refuses two outputs that name one file, an output that names an input, and an output
// whose file holds an archive or a part (InputKindOf; a part output may replace a part):
// an input whose name was taken as the output's, as in `--corpus crawl/*.warc.gz` with
// the list's own name left out. Files are compared as they are on disk (device and
// inode, through links and other spellings), and a file not there yet by the path it
// would be made at, links followed. Prints the message and returns false when it
// refuses; no page has been read then.
bool FilesApart(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs,
                const BatchStreams& streams);

}  // namespace keyw
