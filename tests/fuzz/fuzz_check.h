// What the fuzz targets share: a check that stops the run with a readable account of
// the difference (libFuzzer then saves the input), and a scratch file per process.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace keyw::fuzz {

inline std::string Printable(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

inline std::string Printable(const std::vector<std::string>& list) {
  std::string out = "{";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + Printable(list[i]);
  return out + "}";
}

inline std::string Printable(long long v) { return std::to_string(v); }

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** DIFFERENCE: %s\n", what.c_str());
  std::abort();
}

template <typename A, typename B>
void ExpectEqual(const A& production, const B& reference, const char* what) {
  if (!(production == reference)) {
    Fail(std::string(what) + "\n  production: " + Printable(production) + "\n  reference:  " + Printable(reference));
  }
}

// A file of this process's own for inputs that go through the file system.
inline const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/keyw-fuzz-" + std::to_string(::getpid()) + ".htm";
  }();
  return path;
}

// Holds the bytes in the scratch file while it lives. The file is removed after each
// input, since libFuzzer may end the process without running exit handlers.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view bytes) {
    std::ofstream out(ScratchPath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + ScratchPath());
  }
  ~ScratchFile() { ::unlink(ScratchPath().c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
};

}  // namespace keyw::fuzz
