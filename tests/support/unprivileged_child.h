// Runs part of a test in a child process as a user whom permissions stop. Tests here
// often run as root, who may enter, read and write anything; permission cases are then
// run as "nobody" (uid and gid 65534). Run as anyone else, the child keeps the user.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace keyw {

struct ChildResult {
  int exit_code = -1;  // -1: the child did not exit by itself
  int signal = 0;      // the signal that ended it, if one did
  std::string text;    // what the action put in its text
};

// action(std::string& text) runs in the child and returns its exit code (0..255); text
// travels back through a pipe. Files the child must reach need permissions for others.
template <typename Action>
ChildResult RunUnprivileged(Action&& action, bool drop_privileges = true) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    if (drop_privileges && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
    }
    std::string text;
    const int code = action(text);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(pipe_fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(code);
  }
  ::close(pipe_fds[1]);
  ChildResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.text.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace keyw
