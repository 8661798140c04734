#include <windows.h>

#include <atomic>

#include "cli/stop_signals.h"

namespace tiltdesk {
namespace {

std::atomic<int> requests{0};

BOOL WINAPI Count(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ++requests;
      return TRUE;
    default:
      // Closing the console, logging off, shutting down: the system ends the program after the
      // handlers return whatever they answer, so there is nothing to count.
      return FALSE;
  }
}

}  // namespace

StopSignals::StopSignals() {
  requests = 0;
  SetConsoleCtrlHandler(Count, TRUE);
}

void StopSignals::StopCounting() {
  SetConsoleCtrlHandler(Count, FALSE);
}

StopSignals::~StopSignals() {
  StopCounting();
}

int StopSignals::Take() {
  return requests.exchange(0);
}

}  // namespace tiltdesk
