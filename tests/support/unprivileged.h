// Runs a step without the powers of root, so that permission checks bite even when the tests
// run as root.
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace tiltdesk {

// Runs step in a child process that, when started as root, gives up root first; returns what the
// step returned, or "<timeout>" / "<failed>". A watchdog kills a child that takes longer than 60 s.
inline std::string RunUnprivileged(const std::function<std::string()>& step) {
  int fds[2];
  if (pipe(fds) != 0) return "<failed>";
  pid_t pid = fork();
  if (pid < 0) return "<failed>";
  if (pid == 0) {
    close(fds[0]);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(3);
    std::string out = step();
    ssize_t ignored = write(fds[1], out.data(), out.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool timedOut = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    struct pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (timedOut) return "<timeout>";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<failed>";
  return out;
}

}  // namespace tiltdesk
