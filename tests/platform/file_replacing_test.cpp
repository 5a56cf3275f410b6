// Replacing a file: the old bytes stay whole on any failure or signal, and what the user
// set up around the file (modes, owner, links, a folder he cannot write) survives.
#include "platform/file_replacing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <filesystem>

#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/paths.h"
#include "tests/platform/file_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged_child.h"

namespace keyw {
namespace {

namespace fs = std::filesystem;

TEST(FileReplacing, ReplacingAFileLeavesNoOldBytes) {
  TempFolder dir;
  WriteBytes(dir / "keyw.txt", "a much longer old report");
  WriteFileReplacing(dir / "keyw.txt", "new");
  EXPECT_EQ(ReadWholeFile(dir / "keyw.txt"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileReplacing, ReplacingFileTakesPiecesAndChangesNothingUntilCommit) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    testing_hooks::UseNamedTemporaryFiles(named);
    TempFolder dir;
    const std::string path = dir / "out.tsv";
    WriteBytes(path, "old");
    const std::string large(3 << 20, 'x');  // past the buffer, written straight through
    {
      ReplacingFile file(path);
      file.Write("head\n");
      file.Write(large);
      file.Write("tail\n");
      EXPECT_EQ(ReadWholeFile(path), "old");
      file.Sync();  // on disk, but not yet in place
      EXPECT_EQ(ReadWholeFile(path), "old");
      file.Commit();
    }
    EXPECT_EQ(ReadWholeFile(path), "head\n" + large + "tail\n");
    {
      ReplacingFile abandoned(path);  // a run that failed
      abandoned.Write("partial");
    }
    EXPECT_EQ(ReadWholeFile(path), "head\n" + large + "tail\n");
    testing_hooks::LimitWrittenBytes(3);
    {
      ReplacingFile file(path);
      file.Write(large);
      file.Write("more");
      file.Sync();  // the failure waits for Commit
      EXPECT_EQ(FailureMessage([&] { file.Commit(); }), "Stream write error");
    }
    testing_hooks::LimitWrittenBytes(std::nullopt);
    EXPECT_EQ(ReadWholeFile(path), "head\n" + large + "tail\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
  testing_hooks::UseNamedTemporaryFiles(false);
}

TEST(FileReplacing, FailedWritesLeaveTheOldFileWhole) {
  TempFolder dir;
  WriteBytes(dir / "keyw.txt", "old report");
  testing_hooks::LimitWrittenBytes(2);
  EXPECT_EQ(FailureMessage([&] { WriteFileReplacing(dir / "keyw.txt", "new report"); }),
            "Stream write error");
  testing_hooks::LimitWrittenBytes(2);
  try {
    WriteFileReplacing(dir / "keyw.txt", "new report");
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.InFull(), "Cannot write \"" + dir / "keyw.txt" + "\": " + SystemErrorText(ENOSPC));
  }
  testing_hooks::LimitWrittenBytes(std::nullopt);
  EXPECT_EQ(ReadWholeFile(dir / "keyw.txt"), "old report");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  const std::string nowhere = dir / "no-folder/keyw.txt";
  EXPECT_EQ(FailureMessage([&] { WriteFileReplacing(nowhere, "x"); }),
            CannotCreateMessage(nowhere, ENOENT));
  fs::create_directory(dir / "report-is-a-folder");
  EXPECT_EQ(FailureMessage([&] { WriteFileReplacing(dir / "report-is-a-folder", "x"); }),
            CannotCreateMessage(dir / "report-is-a-folder", EISDIR));
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What the user set up around his report survives its replacement, through an unnamed
// file and through a named one alike, and no other file is left beside it: the
// permission bits and (for root) the owner; a link to the report, which stays a link
// while its target is replaced; a dangling link, whose target is made; a name of 254
// and 255 bytes, which a temporary name made from it would push over the limit.
TEST(FileReplacing, ReplacingKeepsWhatTheUserSetUp) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
    testing_hooks::UseNamedTemporaryFiles(named);
    TempFolder dir;
    fs::create_directory(dir / "reports");

    WriteBytes(dir / "private.txt", "old");
    ASSERT_EQ(::chmod((dir / "private.txt").c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown((dir / "private.txt").c_str(), 65534, 65534), 0);
    }
    WriteFileReplacing(dir / "private.txt", "new");
    struct stat st;
    ASSERT_EQ(::stat((dir / "private.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u);
    }
    EXPECT_EQ(ReadWholeFile(dir / "private.txt"), "new");

    WriteBytes(dir / "reports/target.txt", "old");
    fs::create_symlink("reports/target.txt", dir / "link.txt");
    WriteFileReplacing(dir / "link.txt", "through the link");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(ReadWholeFile(dir / "reports/target.txt"), "through the link");

    fs::create_symlink("reports/made.txt", dir / "dangling.txt");
    WriteFileReplacing(dir / "dangling.txt", "made");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
    EXPECT_EQ(ReadWholeFile(dir / "reports/made.txt"), "made");

    fs::create_directory_symlink("reports", dir / "folder-link.txt");
    EXPECT_EQ(FailureMessage([&] { WriteFileReplacing(dir / "folder-link.txt", "x"); }),
              CannotCreateMessage(dir / "folder-link.txt", EISDIR));
    EXPECT_TRUE(fs::is_symlink(dir / "folder-link.txt"));

    for (const size_t length : {254u, 255u}) {
      const std::string name = std::string(length - 4, 'n') + ".txt";
      WriteFileReplacing(dir / name, "first");
      WriteFileReplacing(dir / name, "second");
      EXPECT_EQ(ReadWholeFile(dir / name), "second");
      fs::remove(dir / name);
    }
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"dangling.txt", "folder-link.txt", "link.txt",
                                                            "private.txt", "reports"}));
    EXPECT_EQ(Names(dir / "reports"), (std::vector<std::string>{"made.txt", "target.txt"}));
  }
  testing_hooks::UseNamedTemporaryFiles(false);
}

// A report the user may write in a folder where he may not make files is written in
// place; a report he may not write, or a new one there, cannot be created.
TEST(FileReplacing, AWritableReportInAFolderTheUserCannotWriteIsWrittenInPlace) {
  TempFolder dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  fs::create_directory(dir / "locked");
  WriteBytes(dir / "locked/keyw.txt", "a longer old report");
  WriteBytes(dir / "locked/theirs.txt", "theirs");
  ASSERT_EQ(::chmod((dir / "locked/keyw.txt").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir / "locked/theirs.txt").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0755), 0);
  if (::geteuid() != 0 && ::access((dir / "locked").c_str(), W_OK) == 0) GTEST_SKIP() << "owner may write";
  const ChildResult child = RunUnprivileged([&](std::string& text) {
    for (const char* name : {"keyw.txt", "theirs.txt", "new.txt"}) {
      try {
        WriteFileReplacing(dir / ("locked/" + std::string(name)), "new report");
        text += std::string(name) + ": written\n";
      } catch (const Failure& failure) {
        text += std::string(name) + ": " + failure.what() + "\n";
      }
    }
    return 0;
  });
  EXPECT_EQ(child.text, "keyw.txt: written\n"
                        "theirs.txt: " + CannotCreateMessage(dir / "locked/theirs.txt", EACCES) + "\n"
                        "new.txt: " + CannotCreateMessage(dir / "locked/new.txt", EACCES) + "\n");
  EXPECT_EQ(ReadWholeFile(dir / "locked/keyw.txt"), "new report");
  EXPECT_EQ(ReadWholeFile(dir / "locked/theirs.txt"), "theirs");
  EXPECT_EQ(Names(dir / "locked"), (std::vector<std::string>{"keyw.txt", "theirs.txt"}));
}

// SIGTERM or SIGINT when the new report is written but not yet in place: the program
// ends by the signal, the old report stays whole and no temporary file is left, with a
// named temporary file too.
TEST(FileReplacing, ASignalDuringTheWriteLeavesNoTemporaryFile) {
  for (const bool named : {false, true}) {
    for (const int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + " temporary file, signal " + std::to_string(signal));
      TempFolder dir;
      WriteBytes(dir / "keyw.txt", "old report");
      const ChildResult child = RunUnprivileged(
          [&](std::string&) {
            testing_hooks::UseNamedTemporaryFiles(named);
            testing_hooks::AfterTemporaryWritten([signal] { ::raise(signal); });
            WriteFileReplacing(dir / "keyw.txt", "new report");
            return 0;
          },
          /*drop_privileges=*/false);
      EXPECT_EQ(child.signal, signal);
      EXPECT_EQ(ReadWholeFile(dir / "keyw.txt"), "old report");
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"keyw.txt"});
    }
  }
}

// The rename over an existing file refused (a sticky folder refuses it to a user who does
// not own the file, though he may write it): the file is written in place instead, by
// both ways of replacing, and no temporary name stays.
TEST(FileReplacing, ARefusedRenameWritesTheFileInPlace) {
  for (const bool named : {false, true}) {
    for (const bool streamed : {false, true}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (streamed ? ", streamed" : ", whole"));
      testing_hooks::UseNamedTemporaryFiles(named);
      testing_hooks::FailRenames(EPERM);
      TempFolder dir;
      WriteBytes(dir / "keyw.txt", "a much longer old report");
      if (streamed) {
        ReplacingFile file(dir / "keyw.txt");
        file.Write("new ");
        file.Write("report");
        file.Commit();
      } else {
        WriteFileReplacing(dir / "keyw.txt", "new report");
      }
      testing_hooks::FailRenames(0);
      testing_hooks::UseNamedTemporaryFiles(false);
      EXPECT_EQ(ReadWholeFile(dir / "keyw.txt"), "new report");
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"keyw.txt"});
    }
  }
}

// The same for real: another user's report, writable by all, in a sticky folder.
TEST(FileReplacing, AnotherUsersWritableReportInAStickyFolderIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
  TempFolder dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  fs::create_directory(dir / "tmp");
  ASSERT_EQ(::chmod((dir / "tmp").c_str(), 01777), 0);
  for (const char* name : {"whole.txt", "streamed.txt"}) {
    WriteBytes(dir / ("tmp/" + std::string(name)), "a much longer old report");
    ASSERT_EQ(::chmod((dir / ("tmp/" + std::string(name))).c_str(), 0666), 0);
  }
  const ChildResult child = RunUnprivileged([&](std::string& text) {
    try {
      WriteFileReplacing(dir / "tmp/whole.txt", "new report");
      ReplacingFile file(dir / "tmp/streamed.txt");
      file.Write("new report");
      file.Commit();
    } catch (const Failure& failure) {
      text = failure.what();
    }
    return 0;
  });
  EXPECT_EQ(child.text, "");
  EXPECT_EQ(ReadWholeFile(dir / "tmp/whole.txt"), "new report");
  EXPECT_EQ(ReadWholeFile(dir / "tmp/streamed.txt"), "new report");
  EXPECT_EQ(Names(dir / "tmp"), (std::vector<std::string>{"streamed.txt", "whole.txt"}));
}

TEST(FileReplacing, NamedDescriptorsAreTheProcesssOwn) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"/dev/stdout", 1},      {"/dev/stderr", 2},        {"/dev/fd/7", 7},    {"/proc/self/fd/12", 12},
      {"/dev/fd/", std::nullopt}, {"/dev/fd/x", std::nullopt}, {"/dev/fd/+1", std::nullopt},
      {"/dev/fd/1/", std::nullopt}, {"/dev/null", std::nullopt}, {"dev/stdout", std::nullopt},
      {"/dev/fd/99999999999", std::nullopt}};
  for (const auto& [path, descriptor] : cases) EXPECT_EQ(NamedDescriptor(path), descriptor) << path;
}

// An output named by one of the process's descriptors goes into that descriptor where it
// stands: a log opened to append keeps its lines, a pipe gets every byte, and nothing
// else is made or replaced. A descriptor that is not open, or only for reading, fails.
TEST(FileReplacing, ADescriptorsNameWritesIntoTheDescriptor) {
  TempFolder dir;
  WriteBytes(dir / "log.txt", "earlier line\n");
  const int log = ::open((dir / "log.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(log, 0);
  WriteFileReplacing("/dev/fd/" + std::to_string(log), "whole\n");
  {
    ReplacingFile file("/proc/self/fd/" + std::to_string(log));
    file.Write("streamed\n");
    file.Commit();
  }
  ::close(log);
  EXPECT_EQ(ReadWholeFile(dir / "log.txt"), "earlier line\nwhole\nstreamed\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"log.txt"});

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  WriteFileReplacing("/dev/fd/" + std::to_string(pipe_fds[1]), "through the pipe");
  ::close(pipe_fds[1]);
  std::string got(64, '\0');
  got.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(pipe_fds[0], got.data(), got.size()))));
  ::close(pipe_fds[0]);
  EXPECT_EQ(got, "through the pipe");

  const int reading = ::open((dir / "log.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  for (const std::string& name : {std::string("/dev/fd/987"), "/dev/fd/" + std::to_string(reading)}) {
    try {
      WriteFileReplacing(name, "lost");
      ADD_FAILURE() << name << " was written";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), CannotCreateMessage(name, EBADF));
    }
  }
  ::close(reading);
}

// A kill between linking the finished file in and renaming it leaves a temporary name
// with the process id: a later replacement in that folder removes the names of ended
// processes once they are a minute old, and leaves everything else.
TEST(FileReplacing, TemporaryNamesOfEndedProcessesAreRemoved) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    testing_hooks::UseNamedTemporaryFiles(named);
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(::getppid());
    TempFolder dir;
    WriteBytes(dir / "keyw.txt", "old report");
    const std::vector<std::string> kept = {".keyw-" + alive + "-0123abcd", ".keyw-" + dead + "-fresh000",
                                           ".keyw-0a1b2c3d", "keyw-" + dead + "-0123abcd"};
    for (const std::string& name : kept) WriteBytes(dir / name, "");
    WriteBytes(dir / (".keyw-" + dead + "-0123abcd"), "");
    const struct timeval old_times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const std::string& name : {kept[0], kept[2], kept[3], ".keyw-" + dead + "-0123abcd"}) {
      ASSERT_EQ(::utimes((dir / name).c_str(), old_times), 0);
    }
    WriteFileReplacing(dir / "keyw.txt", "new report");
    testing_hooks::UseNamedTemporaryFiles(false);
    std::vector<std::string> expected = kept;
    expected.push_back("keyw.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path()), expected);
  }
}

}  // namespace
}  // namespace keyw
