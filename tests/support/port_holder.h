// A child process that holds a serial device, by the shared lock or by the terminal's exclusive
// mode, under the name "com-holder", until it is killed. Every wait on it is bounded.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace tiltdesk {

class Holder {
 public:
  Holder(const std::string& path, bool exclusive) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // Goes with the test, even when the test dies before it can end the holder.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      prctl(PR_SET_NAME, "com-holder");
      int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
      bool held = fd >= 0 && (exclusive ? ioctl(fd, TIOCEXCL) == 0 : flock(fd, LOCK_EX) == 0);
      if (write(ready[1], held ? "1" : "0", 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    char answer = 0;
    held_ = poll(&p, 1, 10000) == 1 && read(ready[0], &answer, 1) == 1 && answer == '1';
    close(ready[0]);
  }
  ~Holder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return held_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace tiltdesk
