// The Windows process runner against the real spawnkit.dll, stand-in libraries and real child
// processes.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "process_runner.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

// Every wait on a child is bounded by this; reaching it fails the test.
constexpr int kWatchdogMs = 10000;

// Wraps a path in double quotes so that a path with spaces stays one argument on the command line;
// quotes inside the path are not escaped.
std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Starts the scripted child with the given steps through a bound runner.
int32_t StartChild(ProcessRunner& runner, const TempDir& dir, const std::string& steps) {
  // Both outputs start at values the checks below reject (handle 0, started -1), so a call that
  // never writes them fails the test instead of passing by accident.
  int32_t handle = 0, started = -1;
  int32_t result =
      runner.ExecuteAndReturn(Quoted(SPAWNKIT_CHILD) + " " + steps, dir.path(), &handle, &started);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(started, 0);
  EXPECT_NE(handle, 0);
  return handle;
}

TEST(Win32ProcessRunner, BindsTheLibraryOfTheGivenFolder) {
  auto runner = MakeRealProcessRunner(SPAWNKIT_DIR);
  Error error;
  ASSERT_TRUE(runner->Bind(&error)) << error.text;
  // Binding a runner that is already bound succeeds again.
  EXPECT_TRUE(runner->Bind(&error));
}

TEST(Win32ProcessRunner, MissingLibraryIsReportedAndTheAnswerKept) {
  TempDir empty;
  // If the system's own search finds spawnkit.dll, the runner could bind to that copy, so the
  // missing-library case cannot be produced and the test is skipped.
  if (HMODULE found = LoadLibraryA("spawnkit.dll")) {
    FreeLibrary(found);
    GTEST_SKIP() << "the system's library search finds a copy";
  }
  auto runner = MakeRealProcessRunner(empty.path());
  Error error;
  EXPECT_FALSE(runner->Bind(&error));
  EXPECT_NE(error.text.find("spawnkit.dll"), std::string::npos) << error.text;
  // The failed answer is kept: a second Bind fails with exactly the same text.
  Error again;
  EXPECT_FALSE(runner->Bind(&again));
  EXPECT_EQ(again.text, error.text);
  // The outputs start at values ExecuteAndReturn must overwrite: an unbound runner returns -1,
  // sets handle to 0 and started to -1.
  int32_t handle = 5, started = 0;
  EXPECT_EQ(runner->ExecuteAndReturn("x", ".", &handle, &started), -1);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(started, -1);
}

class Win32ProcessRunnerMissingExport : public ::testing::TestWithParam<std::string> {};

TEST_P(Win32ProcessRunnerMissingExport, BindFailsNamingTheFunction) {
  auto runner = MakeRealProcessRunner(std::string(STAND_IN_DIR) + "\\without-" + GetParam());
  Error error;
  EXPECT_FALSE(runner->Bind(&error));
  EXPECT_NE(error.text.find(GetParam()), std::string::npos) << error.text;
}

INSTANTIATE_TEST_SUITE_P(Exports, Win32ProcessRunnerMissingExport,
                         ::testing::Values("ExecuteAndReturn", "CheckRomburnStatus",
                                           "GetLastReadBuffer", "CloseStatusHandle"));

TEST(Win32ProcessRunner, EndedChildGivesItsCodeAndTheHandleGoesOnce) {
  TempDir dir;
  auto runner = MakeRealProcessRunner(SPAWNKIT_DIR);
  ASSERT_TRUE(runner->Bind(nullptr));
  // The codes cover zero, a small code and 255, the largest value that fits in one byte.
  for (int code : {0, 3, 255}) {
    int32_t handle = StartChild(*runner, dir, "--exit " + std::to_string(code));
    ASSERT_EQ(runner->WaitForProcess(handle, kWatchdogMs), ProcessRunner::kWaitEnded);
    int32_t exitCode = -1;
    EXPECT_TRUE(runner->ExitCode(handle, &exitCode));
    EXPECT_EQ(exitCode, code);
    EXPECT_EQ(runner->EndNotifier(handle), -1);
    runner->CloseProcess(handle);
    // After CloseProcess the number is no longer the runner's: the wait fails, no exit code comes
    // back, and a second close does nothing.
    EXPECT_EQ(runner->WaitForProcess(handle, 0), ProcessRunner::kWaitFailed);
    EXPECT_FALSE(runner->ExitCode(handle, &exitCode));
    runner->CloseProcess(handle);  // a second close touches nothing
  }
  runner->CloseStatusHandle();
}

TEST(Win32ProcessRunner, RunningChildTimesOutAndHasNoCodeYet) {
  TempDir dir;
  auto runner = MakeRealProcessRunner(SPAWNKIT_DIR);
  ASSERT_TRUE(runner->Bind(nullptr));
  // Waits for a file that never comes, so it runs until ended here.
  int32_t handle = StartChild(*runner, dir, "--sync " + Quoted(dir.path()) + " --fill 10");
  // A zero timeout only polls; both it and the 50 ms wait must see the child still running, and
  // there is no exit code before it ends.
  EXPECT_EQ(runner->WaitForProcess(handle, 0), ProcessRunner::kWaitTimeout);
  EXPECT_EQ(runner->WaitForProcess(handle, 50), ProcessRunner::kWaitTimeout);
  int32_t code = 0;
  EXPECT_FALSE(runner->ExitCode(handle, &code));
  // The runner's int32 handle is the process HANDLE value itself, so the test can end the child
  // directly with code 7 and then check that the runner reports that code.
  HANDLE process = reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
  ASSERT_TRUE(TerminateProcess(process, 7));
  ASSERT_EQ(runner->WaitForProcess(handle, kWatchdogMs), ProcessRunner::kWaitEnded);
  EXPECT_TRUE(runner->ExitCode(handle, &code));
  EXPECT_EQ(code, 7);
  runner->CloseProcess(handle);
  runner->CloseStatusHandle();
}

// Stop ends a program started here; handles that are not ours, or no longer, are left alone.
TEST(Win32ProcessRunner, StopEndsOnlyARunningChildStartedHere) {
  TempDir dir;
  auto runner = MakeRealProcessRunner(SPAWNKIT_DIR);
  ASSERT_TRUE(runner->Bind(nullptr));
  int32_t handle = StartChild(*runner, dir, "--sync " + Quoted(dir.path()) + " --fill 10");
  ASSERT_EQ(runner->WaitForProcess(handle, 0), ProcessRunner::kWaitTimeout);
  // Stop with false ends the running child, which then reports a nonzero code; once the handle is
  // closed, Stop refuses the same number.
  EXPECT_TRUE(runner->Stop(handle, false));
  ASSERT_EQ(runner->WaitForProcess(handle, kWatchdogMs), ProcessRunner::kWaitEnded);
  int32_t code = 0;
  EXPECT_TRUE(runner->ExitCode(handle, &code));
  EXPECT_NE(code, 0);
  runner->CloseProcess(handle);
  EXPECT_FALSE(runner->Stop(handle, true));
  runner->CloseStatusHandle();

  // A duplicated real handle to this process stands for a handle the runner did not start; with
  // -1, the pseudo handle, and 0, Stop must refuse all three.
  HANDLE self = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                              0, FALSE, DUPLICATE_SAME_ACCESS));
  const int32_t own = static_cast<int32_t>(reinterpret_cast<intptr_t>(self));
  for (int32_t other : {-1, 0, own}) EXPECT_FALSE(runner->Stop(other, true)) << other;
  CloseHandle(self);
}

// The program's own pseudo handle (-1) would never end; other numbers may be anyone's handles.
TEST(Win32ProcessRunner, HandlesNotStartedHereCannotBeWaitedOn) {
  auto runner = MakeRealProcessRunner(SPAWNKIT_DIR);
  ASSERT_TRUE(runner->Bind(nullptr));
  HANDLE self = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                              0, FALSE, DUPLICATE_SAME_ACCESS));
  int32_t own = static_cast<int32_t>(reinterpret_cast<intptr_t>(self));
  // 1 and -2 are numbers that may belong to anyone; each must fail to wait, give no code, and be
  // left open by CloseProcess.
  for (int32_t handle : {-1, 0, 1, -2, own}) {
    EXPECT_EQ(runner->WaitForProcess(handle, 100), ProcessRunner::kWaitFailed) << handle;
    int32_t code = 0;
    EXPECT_FALSE(runner->ExitCode(handle, &code)) << handle;
    runner->CloseProcess(handle);
  }
  // CloseProcess left the program's own handle open.
  EXPECT_EQ(WaitForSingleObject(self, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(self);
}

TEST(Win32ProcessRunner, OutputOfTheChildComesBackThroughTheLibrary) {
  TempDir dir;
  auto runner = MakeRealProcessRunner(SPAWNKIT_DIR);
  ASSERT_TRUE(runner->Bind(nullptr));
  // The child writes its counter up to 40 and exits with 0; the read must return 71 bytes, and
  // offset 68 is 71 minus 3, so the check looks at the last three bytes.
  int32_t handle = StartChild(*runner, dir, "--counter 40 --exit 0");
  ASSERT_EQ(runner->WaitForProcess(handle, kWatchdogMs), ProcessRunner::kWaitEnded);
  int32_t percent = -1;
  ASSERT_EQ(runner->CheckRomburnStatus(&percent), 0);
  char chunk[128];
  EXPECT_EQ(runner->GetLastReadBuffer(chunk, sizeof chunk, 0), 71);
  EXPECT_EQ(std::string(chunk + 68, 3), "40\n");
  // CloseStatusHandle returns 1 here, after the child's output has been read.
  EXPECT_EQ(runner->CloseStatusHandle(), 1);
  runner->CloseProcess(handle);
}

}  // namespace
}  // namespace tiltdesk
