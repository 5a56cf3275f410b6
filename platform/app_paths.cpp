// The report's default path and the application's title.
#include "platform/app_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace keyw {

std::string ReportFilePath() {
  // HOME wins when it names something, as it does for Qt, GLib and the shell, so a user
  // (or a test) that moves HOME moves the report with it.
  std::string home;
  if (const char* env = std::getenv("HOME")) home = env;
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      home = pw->pw_dir;
    }
  }
  if (home.empty() || home.back() != '/') home += '/';
  return home + "keyw.txt";
}

std::string ApplicationTitle(std::string_view executable_path) {
  const size_t slash = executable_path.rfind('/');
  std::string title(slash == std::string_view::npos ? executable_path
                                                    : executable_path.substr(slash + 1));
  const size_t dot = title.find('.');
  if (dot != std::string::npos) title.resize(dot);
  for (size_t i = 1; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] + 32);
  }
  return title;
}

}  // namespace keyw
