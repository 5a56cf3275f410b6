#include "batch/file_identity.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "batch/options.h"
#include "platform/file_replacing.h"
#include "platform/paths.h"

namespace keyw {

FileIdentity IdentityOf(const std::string& name, bool written) {
  FileIdentity identity;
  if (name == kStandardStream) return identity;
  const std::string target = written ? WrittenPath(name) : name;
  struct stat st;
  bool exists = false;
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
  identity.none = false;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved != nullptr) {
    identity.path = std::string(resolved) + "/" + target.substr(slash == std::string::npos ? 0 : slash + 1);
    std::free(resolved);
  } else {
    identity.path = AbsolutePath(target);
  }
  return identity;
}

bool FilesApart(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs,
                const BatchStreams& streams) {
  std::vector<FileIdentity> output_identities;
  for (const NamedFile& output : outputs) output_identities.push_back(IdentityOf(output.name, /*written=*/true));
  std::vector<FileIdentity> input_identities;
  for (const NamedFile& input : inputs) input_identities.push_back(IdentityOf(input.name, /*written=*/false));
  for (size_t b = 0; b < outputs.size(); ++b) {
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
  return true;
}

}  // namespace keyw
