// Runs one of the tool programs as a child process in a chosen folder, with its output captured and
// a watchdog: a child that has not ended within the time limit is killed and reported.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace mkpackage_test {

struct ChildResult {
  bool timedOut = false;
  int exitCode = -1;   // -1 when the child did not exit normally
  std::string output;  // standard output and standard error together
};

struct ChildOptions {
  std::string folder = ".";
  long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, -1 for none
  int seconds = 30;
};

inline ChildResult RunChild(const std::vector<std::string>& args,
                            const ChildOptions& options = {}) {
  ChildResult result;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    if (chdir(options.folder.c_str()) != 0) _exit(126);
    if (options.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                   static_cast<rlim_t>(options.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  bool outputOpen = true, exited = pidfd < 0;
  while (outputOpen || !exited) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2] = {{outputOpen ? out[0] : -1, POLLIN, 0}, {exited ? -1 : pidfd, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    if (fds[0].revents) {
      char buffer[4096];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        outputOpen = false;
      }
    }
    if (fds[1].revents) exited = true;
  }
  close(out[0]);
  if (pidfd >= 0) close(pidfd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace mkpackage_test
