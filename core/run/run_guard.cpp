/*
 * Carries out the stop and stall rules declared beside it. Begin resets the guard for a newly
 * started process, each wait step then calls Step with the output taken so far and the counter's
 * percentage, and Request handles a stop request from outside. StopTool asks the process to end
 * gently, and a later Step kills it once kForceMs has passed. End clears the process, so later
 * requests and steps do nothing until the next Begin.
 */
#include "run/run_guard.h"

#include <chrono>

namespace tiltdesk {

InterruptRule::Action InterruptRule::Request(int64_t nowMs) {
  // With a warning at 1000 and confirmMs 5000, a request at 6000 stops because the bound is
  // inclusive. A request at 6001 only warns again and starts a new window from 6001.
  if (warnedAt_ >= 0 && nowMs - warnedAt_ <= confirmMs_) return Action::Stop;
  warnedAt_ = nowMs;
  return Action::Warn;
}

void StallWatch::Start(int64_t nowMs, uint64_t output, int percent) {
  since_ = nowMs;
  output_ = output;
  percent_ = percent;
}

bool StallWatch::Observe(int64_t nowMs, uint64_t output, int percent) {
  if (output != output_ || percent != percent_) {
    Start(nowMs, output, percent);
    return false;
  }
  if (nowMs - since_ < stallMs_) return false;
  // Moving since_ forward means a stall that was reported and not acted on is reported again only
  // after another full stallMs, not at every step.
  since_ = nowMs;
  return true;
}

RunGuard::RunGuard(ProcessRunner& runner, std::function<int64_t()> clockMs)
    : runner_(runner), clock_(std::move(clockMs)) {}

int64_t RunGuard::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RunGuard::Begin(int32_t process, bool watched) {
  process_ = process;
  watched_ = watched;
  stopped_ = forced_ = stalled_ = false;
  interrupts_.Reset();
  // The timer starts from zero output and counter 0, so the first Step that brings any output or a
  // different counter restarts it.
  stall_.Start(Now(), 0, 0);
}

void RunGuard::End() {
  process_ = 0;
}

void RunGuard::StopTool() {
  if (stopped_ || process_ <= 0) return;
  // A tool that ended while the technician was deciding has not been stopped.
  if (runner_.WaitForProcess(process_, 0) != ProcessRunner::kWaitTimeout) return;
  stopped_ = true;
  stoppedAt_ = Now();
  runner_.Stop(process_, false);
}

void RunGuard::Step(uint64_t output, int percent) {
  // Outside a run, between End and the next Begin, steps are ignored.
  if (process_ <= 0) return;
  if (stopped_) {
    // A tool that does not end when asked is killed, with everything it started.
    if (!forced_ && Now() - stoppedAt_ >= kForceMs) {
      forced_ = true;
      runner_.Stop(process_, true);
    }
    return;
  }
  if (!watched_ || !stall_.Observe(Now(), output, percent)) return;
  stalled_ = true;
  // A stall is noted in stalled_ even when onStall is unset or answers no.
  if (onStall && onStall()) StopTool();
}

bool RunGuard::Request() {
  if (process_ <= 0) return false;
  if (stopped_) return true;
  if (interrupts_.Request(Now()) == InterruptRule::Action::Stop) {
    StopTool();
  } else if (onWarn) {
    onWarn();
  }
  return true;
}

}  // namespace tiltdesk
