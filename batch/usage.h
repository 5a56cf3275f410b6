// What keyw-batch prints about itself: the usage line (after a usage error), the help
// (--help) and the version with its licence (--version).
#pragma once

#include <string>
#include <string_view>

namespace keyw {

// The synopsis, first of the help and after every usage error.
extern const std::string_view kUsageLine;

// After the version line of --version, in the GNU manner; the project is MIT (LICENSE).
extern const std::string_view kLicenceLines;

// Usage text for --help.
std::string UsageText();

}  // namespace keyw
