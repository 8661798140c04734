// The console simulator as a child process on its own pseudo-terminal, for tests that talk to it
// through the real serial layer. Every wait on it is bounded.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tiltdesk {

constexpr int kWatchdogMs = 5000;

// The simulator as a child process on its own pseudo-terminal, linked to `link`.
class Simulator {
 public:
  Simulator(const std::string& path, const std::string& link, std::vector<std::string> options)
      : path_(path) {
    // The lifetime ends a simulator that a crashed test left behind.
    std::vector<std::string> args = {path_, "--link", link, "--quiet", "--lifetime", "600"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, path_.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // The first line of its output is the terminal's path, written once the link is in place.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (pid_ > 0 && line.find('\n') == std::string::npos && poll(&p, 1, kWatchdogMs) > 0) {
      char buf[256];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    ready_ = line.find('\n') != std::string::npos;
  }
  ~Simulator() { Stop(SIGTERM); }

  bool ready() const { return ready_; }

  // Ends the simulator and reaps it; SIGKILL is the line pulled out. Returns its exit status.
  int Stop(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = -1;
    for (int waited = 0; waited < kWatchdogMs; waited += 10) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      poll(nullptr, 0, 10);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }

 private:
  std::string path_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace tiltdesk
