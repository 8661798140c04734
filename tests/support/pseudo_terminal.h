// A pseudo-terminal pair for tests: its slave is a real character device that stands for a
// serial adapter.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace tiltdesk {

struct PseudoTerminal {
  PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    path = ptsname(master);
  }
  ~PseudoTerminal() {
    if (master >= 0) close(master);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master = -1;
  std::string path;  // the slave's device path
};

}  // namespace tiltdesk
