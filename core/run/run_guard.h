// What may end a program run early, and only on the technician's word: a stop request (an
// interrupt or a termination request) must come twice within kConfirmMs, the first only warns;
// and a tool that writes nothing and whose counter does not move for the stall time is reported
// as stalled, so the technician can be asked whether to stop it. Stopping asks the tool's whole
// process group to end, and kills it if it has not ended kForceMs later.
//
// The guard is stepped by the run's wait loop and reads time from the clock it is given, so the
// rules can be driven without waiting.
#pragma once

#include <cstdint>
#include <functional>

#include "process_runner.h"

namespace tiltdesk {

// The first stop request warns; a second within confirmMs of the last warning stops.
class InterruptRule {
 public:
  enum class Action { Warn, Stop };
  explicit InterruptRule(int64_t confirmMs) : confirmMs_(confirmMs) {}
  Action Request(int64_t nowMs);
  void Reset() { warnedAt_ = -1; }

 private:
  int64_t confirmMs_;
  int64_t warnedAt_ = -1;
};

// True once per stall: no new output and no counter movement for stallMs. Any change starts the
// time again, and so does a stall that was reported and not acted on.
class StallWatch {
 public:
  explicit StallWatch(int64_t stallMs) : stallMs_(stallMs) {}
  void Start(int64_t nowMs, uint64_t output, int percent);
  bool Observe(int64_t nowMs, uint64_t output, int percent);
  int64_t stallMs() const { return stallMs_; }
  void setStallMs(int64_t ms) { stallMs_ = ms; }

 private:
  int64_t stallMs_;
  int64_t since_ = 0;
  uint64_t output_ = 0;
  int percent_ = 0;
};

class RunGuard {
 public:
  static constexpr int64_t kConfirmMs = 5000;
  static constexpr int64_t kDefaultStallMs = 120000;
  static constexpr int64_t kForceMs = 5000;

  explicit RunGuard(ProcessRunner& runner, std::function<int64_t()> clockMs = nullptr);

  // Asked when the tool has stalled; true to stop it. Unset: the stall is only noted.
  std::function<bool()> onStall;
  // Told at the first stop request, which goes on waiting.
  std::function<void()> onWarn;

  void SetStallMs(int64_t ms) { stall_.setStallMs(ms); }
  // Milliseconds from any fixed point; null for the system's steady clock.
  void SetClock(std::function<int64_t()> clockMs) { clock_ = std::move(clockMs); }
  int64_t StallMs() const { return stall_.stallMs(); }

  // The run's loop: a program was started (watched: its output and counter are observed for
  // stalls), one wait step is over with what the tool has shown so far, the program has ended.
  void Begin(int32_t process, bool watched);
  void Step(uint64_t output, int percent);
  void End();

  // A stop request from outside (an interrupt, a termination request). Outside a run it does
  // nothing and returns false.
  bool Request();

  bool Running() const { return process_ > 0; }
  // True when the last run was stopped by the technician.
  bool Stopped() const { return stopped_; }
  bool Stalled() const { return stalled_; }

 private:
  int64_t Now() const;
  void StopTool();

  ProcessRunner& runner_;
  std::function<int64_t()> clock_;
  InterruptRule interrupts_{kConfirmMs};
  StallWatch stall_{kDefaultStallMs};
  int32_t process_ = 0;
  bool watched_ = false;
  bool stopped_ = false;
  bool forced_ = false;
  bool stalled_ = false;
  int64_t stoppedAt_ = 0;
};

}  // namespace tiltdesk
