#include <signal.h>

#include "cli/stop_signals.h"

namespace tiltdesk {
namespace {

volatile sig_atomic_t requests = 0;
struct sigaction previousInt, previousTerm, previousHup, previousPipe;

void Count(int) {
  requests = requests + 1;
}

}  // namespace

StopSignals::StopSignals() {
  requests = 0;
  struct sigaction count {};
  count.sa_handler = Count;
  sigemptyset(&count.sa_mask);
  // No SA_RESTART: a wait under way wakes up and looks at the count sooner.
  count.sa_flags = 0;
  sigaction(SIGINT, &count, &previousInt);
  sigaction(SIGTERM, &count, &previousTerm);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGHUP, &ignore, &previousHup);
  // A terminal that went away must not end the program on its next line of output either.
  sigaction(SIGPIPE, &ignore, &previousPipe);
}

void StopSignals::StopCounting() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

StopSignals::~StopSignals() {
  StopCounting();
  sigaction(SIGHUP, &previousHup, nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
}

int StopSignals::Take() {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &old);
  const int taken = requests;
  requests = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return taken;
}

}  // namespace tiltdesk
