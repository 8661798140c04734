// Stop requests from outside while the command line updates a machine: an interrupt (Ctrl+C) or
// a termination request is counted, not acted on at once, so the run can decide what it means;
// a closed terminal (SIGHUP) is ignored, so the update finishes. The previous handling comes back
// when the scope ends.
#pragma once

namespace tiltdesk {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Requests that came since the last call.
  int Take();
  // Interrupts and termination requests act as before again; a closed terminal stays ignored
  // until the scope ends.
  void StopCounting();
};

}  // namespace tiltdesk
