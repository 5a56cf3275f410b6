// The report's default path and the application's title.
#include "platform/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/scoped_environment.h"

namespace keyw {
namespace {

TEST(AppPaths, ApplicationTitle) {
  EXPECT_EQ(ApplicationTitle("/usr/bin/keyw"), "keyw");
  EXPECT_EQ(ApplicationTitle("./KEYW.exe"), "Keyw");
  EXPECT_EQ(ApplicationTitle("my.tool.bin"), "my");
}

// HOME decides where the report goes, as it does for the shell; only an unset or empty
// HOME falls back to the password database.
TEST(AppPaths, ReportFileFollowsHome) {
  const ScopedEnvironment home("HOME", "/tmp/elsewhere");  // the test's HOME goes back at its end
  EXPECT_EQ(ReportFilePath(), "/tmp/elsewhere/keyw.txt");
  ::setenv("HOME", "/tmp/elsewhere/", 1);
  EXPECT_EQ(ReportFilePath(), "/tmp/elsewhere/keyw.txt");
  ::setenv("HOME", "", 1);
  const std::string fallback = ReportFilePath();
  EXPECT_EQ(fallback.substr(fallback.size() - 9), "/keyw.txt");
  ::unsetenv("HOME");
  EXPECT_EQ(ReportFilePath(), fallback);
}

}  // namespace
}  // namespace keyw
