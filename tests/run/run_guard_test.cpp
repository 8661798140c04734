// The rules that may end a program run early: two stop requests close together, and the stall
// time. Time is a counter the tests move.
#include "run/run_guard.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tiltdesk {
namespace {

// The window is inclusive: requests exactly 5000 ms apart (1000, then 6000) still stop. A request
// 5001 ms after a warning warns again, and that second warning starts a new window, so 9000 is
// 3999 ms after 5001 and stops.
TEST(InterruptRule, OnlyASecondRequestSoonAfterTheWarningStops) {
  using A = InterruptRule::Action;
  struct Case {
    const char* name;
    std::vector<int64_t> at;
    std::vector<A> actions;
  } cases[] = {
      {"one", {0}, {A::Warn}},
      {"two close together", {0, 1200}, {A::Warn, A::Stop}},
      {"two at the limit", {1000, 6000}, {A::Warn, A::Stop}},
      {"two too far apart warn twice", {0, 5001, 9000}, {A::Warn, A::Warn, A::Stop}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh rule, because the rule carries the time of its last warning from one
    // request to the next.
    InterruptRule rule(5000);
    std::vector<A> actions;
    for (int64_t t : c.at) actions.push_back(rule.Request(t));
    EXPECT_EQ(actions, c.actions) << c.name;
  }
}

// The watch starts at time 0 with no output and a counter of 0. A stall is reported once 120000 ms
// pass with neither moving, counted from the last change: output 7 at 100000 makes the stall due
// at 220000.
TEST(StallWatch, NoOutputAndNoCounterMovementForTheStallTime) {
  struct Step {
    int64_t at;
    uint64_t output;
    int percent;
    bool stalled;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"silent", {{60000, 0, 0, false}, {119999, 0, 0, false}, {120000, 0, 0, true}}},
      {"output keeps it alive",
       {{100000, 7, 0, false}, {200000, 7, 0, false}, {220000, 7, 0, true}}},
      {"the counter keeps it alive", {{100000, 0, 5, false}, {219999, 0, 5, false}}},
      {"told once, then again after another stall time",
       {{120000, 0, 0, true}, {130000, 0, 0, false}, {240000, 0, 0, true}}},
  };
  for (const Case& c : cases) {
    // The last case shows that after a report the stall time counts again from the reporting
    // moment, so 130000 is quiet and 240000 reports again.
    StallWatch watch(120000);
    watch.Start(0, 0, 0);
    for (const Step& s : c.steps)
      EXPECT_EQ(watch.Observe(s.at, s.output, s.percent), s.stalled) << c.name << " " << s.at;
  }
}

// A runner that only notes what it is asked to stop; the program never ends by itself.
class StopRecorder : public ProcessRunner {
 public:
  bool Bind(Error*) override { return true; }
  int32_t ExecuteAndReturn(const std::string&, const std::string&, int32_t*, int32_t*) override {
    return 0;
  }
  int32_t CheckRomburnStatus(int32_t*) override { return 0; }
  int32_t GetLastReadBuffer(char*, int32_t, int32_t) override { return 0; }
  int32_t CloseStatusHandle() override { return 0; }
  // The process ends only when the test sets ended, so any forced stop in the results comes from
  // the guard's own grace running out.
  WaitResult WaitForProcess(int32_t, int) override { return ended ? kWaitEnded : kWaitTimeout; }
  int EndNotifier(int32_t) override { return -1; }
  bool ExitCode(int32_t, int32_t*) override { return false; }
  bool Stop(int32_t process, bool force) override {
    stops.push_back({process, force});
    return true;
  }
  void CloseProcess(int32_t) override {}
  bool ReadNewOutput(std::string*, size_t) override { return false; }
  std::string StartFailureReason(const std::string&, int32_t) override { return ""; }

  bool ended = false;
  std::vector<std::pair<int32_t, bool>> stops;
};

// 241 steps of 500 ms make 120500 ms of silence, just past the default stall time, so the stall
// question comes exactly once in every case.
TEST(RunGuard, StopsTheToolOnlyOnTheTechniciansWordAndKillsItIfItWillNotEnd) {
  struct Case {
    const char* name;
    bool stallAnswer;    // what the stall question is answered
    int requests;        // stop requests, 1 s apart, after the stall
    bool endsWhenAsked;  // the tool ends at the first stop
    std::vector<std::pair<int32_t, bool>> stops;
    int warnings;
  } cases[] = {
      {"stall answered No, no request", false, 0, true, {}, 0},
      {"stall answered Yes", true, 0, false, {{42, false}, {42, true}}, 0},
      {"one request only warns", false, 1, true, {}, 1},
      {"two requests stop", false, 2, true, {{42, false}}, 1},
      {"two requests, the tool will not end", false, 2, false, {{42, false}, {42, true}}, 1},
  };
  for (const Case& c : cases) {
    StopRecorder runner;
    int64_t now = 0;
    RunGuard guard(runner, [&] { return now; });
    int questions = 0, warnings = 0;
    guard.onStall = [&] {
      ++questions;
      return c.stallAnswer;
    };
    guard.onWarn = [&] { ++warnings; };
    // Request returns false while no process has begun, so the window program may end.
    EXPECT_FALSE(guard.Request()) << c.name;  // nothing runs yet
    guard.Begin(42, true);
    for (int i = 0; i < 241; ++i) {  // two minutes in half-second steps
      now += 500;
      guard.Step(0, 0);
    }
    EXPECT_EQ(questions, 1) << c.name;
    for (int i = 0; i < c.requests; ++i) {
      now += 1000;
      EXPECT_TRUE(guard.Request()) << c.name;
    }
    // A tool that ends when asked ends only after a stop was actually sent. A tool that never ends
    // gets a non-forced stop and then a forced one.
    if (c.endsWhenAsked && !runner.stops.empty()) runner.ended = true;
    // Twelve steps give 6000 ms of grace, long enough for the guard to force the kill.
    for (int i = 0; i < 12 && !runner.ended; ++i) {  // the grace before the kill
      now += 500;
      guard.Step(0, 0);
    }
    guard.End();
    EXPECT_EQ(runner.stops, c.stops) << c.name;
    // Stopped is true exactly when at least one stop was sent.
    EXPECT_EQ(guard.Stopped(), !c.stops.empty()) << c.name;
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
}

}  // namespace
}  // namespace tiltdesk
