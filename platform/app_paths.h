// The two things the program takes from where it runs: its report's default path (from
// the home folder) and its title (from the executable's path).
#pragma once

#include <string>
#include <string_view>

namespace keyw {

// The keyword report's path: keyw.txt in the user's home folder, HOME when it is set
// and not empty, else the password database's home.
//   HOME=/tmp/x  -> "/tmp/x/keyw.txt"     HOME=/tmp/x/ -> "/tmp/x/keyw.txt"
//   HOME=""      -> "<password home>/keyw.txt"
std::string ReportFilePath();

// The application title made from the executable's path: its name cut before the
// first ".", every character after the first in lower case.
std::string ApplicationTitle(std::string_view executable_path);

}  // namespace keyw
