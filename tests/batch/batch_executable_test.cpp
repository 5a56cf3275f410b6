// The installed command itself: version, help, and the exit codes a script sees.
#include <stdio.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

struct Finished {
  int exit_code = -1;
  std::string out;
};

// Runs keyw-batch with arguments that the test made (no quotes in them) and standard
// error thrown away; environment, when given, is "NAME=value ..." for the command alone.
Finished RunExecutable(const std::string& args, const std::string& environment = "") {
  const std::string command =
      (environment.empty() ? "" : "env " + environment + " ") + "'" KEYW_BATCH_EXECUTABLE "' " + args + " 2>/dev/null";
  Finished finished;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return finished;
  char buffer[4096];
  size_t n;
  while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) finished.out.append(buffer, n);
  const int status = ::pclose(pipe);
  finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

TEST(BatchExecutable, AnswersVersionAndHelp) {
  const Finished version = RunExecutable("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out,
            "keyw-batch " KEYW_PROJECT_VERSION "\n"
            "Copyright (c) 2026 the keyw developers\n"
            "License MIT: <https://opensource.org/licenses/MIT>\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(RunExecutable("--vers").out, version.out);  // an abbreviation, as any long option

  const Finished help = RunExecutable("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, ::testing::StartsWith("Usage: keyw-batch "));
}

TEST(BatchExecutable, ExitCodesTellSuccessFailureAndBadUsage) {
  TempFolder tree;
  tree.Write("site/a.htm", "<p>" + Repeat("word", 4) + "</p>");
  const std::string site = "'" + (tree / "site") + "'";

  const Finished done = RunExecutable("--quiet --output - " + site);
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_EQ(done.out, "a.htm**=|=**,word\r\n\r\n\r\n\r\n\r\n");

  EXPECT_EQ(RunExecutable("--output '" + (tree / "missing/keyw.txt") + "' " + site).exit_code, 1);
  EXPECT_EQ(RunExecutable("").exit_code, 2);
  EXPECT_EQ(RunExecutable("--bogus " + site).exit_code, 2);
  EXPECT_EQ(RunExecutable("'" + (tree / "nothere") + "'").exit_code, 2);
}

// With nothing but the folder the report goes to keyw.txt in the home folder, and the
// files are analysed on every processor with the same result as on one.
TEST(BatchExecutable, DefaultsWriteTheReportToHomeAndUseEveryProcessor) {
  TempFolder tree;
  std::filesystem::create_directories(tree / "home");
  for (int i = 0; i < 24; ++i) {
    tree.Write("site/d" + std::to_string(i % 4) + "/p" + std::to_string(i) + ".htm",
               "<p>" + Repeat("page" + std::to_string(i), 4 + i % 7) + Repeat("shared", 11) + "</p>");
  }
  const std::string site = "'" + (tree / "site") + "'";
  const Finished defaults = RunExecutable(site, "HOME='" + (tree / "home") + "'");
  EXPECT_EQ(defaults.exit_code, 0);
  EXPECT_EQ(defaults.out, "");  // nothing on standard output

  const Finished one_job = RunExecutable("--jobs 1 --output - " + site);
  ASSERT_EQ(one_job.exit_code, 0);
  std::string frequent;
  for (int i = 0; i < 24; ++i) frequent += ",shared";
  EXPECT_THAT(one_job.out, ::testing::EndsWith("\r\n\r\n\r\n" + frequent + "\r\n"));
  EXPECT_THAT(one_job.out, ::testing::HasSubstr("p23.htm**=|=**,page23,shared\r\n"));
  EXPECT_EQ(tree.Read("home/keyw.txt"), one_job.out);
}

}  // namespace
}  // namespace keyw
