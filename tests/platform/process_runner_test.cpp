// The process runner on the real system: binding the library, waiting for real children, exit
// codes, reaping, and where bare program words are looked for.
#include "process_runner.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

// Every wait on a child is bounded by this; reaching it fails the test.
constexpr int kWatchdogMs = 10000;

std::string Quoted(const std::string& path) {
  // Makes a path containing blanks a single word on the command line; quotes inside the path are
  // not escaped.
  return "\"" + path + "\"";
}

void WriteScript(const TempDir& dir, const std::string& name, int exitCode) {
  // A shell script that only exits with exitCode, made executable so a runner can start it as a
  // program.
  dir.Write(name, "#!/bin/sh\nexit " + std::to_string(exitCode) + "\n");
  chmod(dir.File(name).c_str(), 0755);
}

bool Readable(int fd, int timeoutMs) {
  // True only when poll reports the descriptor readable within timeoutMs; 0 checks without
  // waiting. End notifiers become readable when their child ends.
  pollfd end{fd, POLLIN, 0};
  return poll(&end, 1, timeoutMs) == 1 && (end.revents & POLLIN);
}

bool Reaped(int32_t pid) {
  // ECHILD means pid is no longer a child of this process, that is, it was already reaped. A
  // running child gives 0, and a zombie would be reaped by this very call and give false.
  return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class ProcessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // PATH is saved together with whether it existed, so TearDown can restore an absent PATH as
    // absent.
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    if (path) savedPath_ = path;
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
  }

  // Binding changes the process's PATH and a test may change folder; both go back, and a child
  // that a failed test left running is ended.
  void TearDown() override {
    if (hadPath_) {
      setenv("PATH", savedPath_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    EXPECT_EQ(chdir(savedCwd_.c_str()), 0);
    // A child still running after the test (waitpid answers 0) is killed and waited for, so it
    // does not outlive the test.
    for (int32_t pid : started_) {
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }

  // Binds at once; a failed bind is a non-fatal failure and the runner is still returned. By
  // default the own folder is the library's build folder.
  std::unique_ptr<ProcessRunner> Bound(const std::string& ownDirectory = SPAWNKIT_DIR) {
    auto runner = MakeRealProcessRunner(ownDirectory);
    Error error;
    EXPECT_TRUE(runner->Bind(&error)) << error.text;
    return runner;
  }

  // Starts a command line with its capture file in the work folder; 0 when it did not start.
  int32_t Start(ProcessRunner& runner, const std::string& commandLine) {
    int32_t pid = 0;
    int32_t started = -1;
    // Success means a result of 0 with started set to 0; any pid above 0 is recorded so TearDown
    // can end it.
    int32_t result = runner.ExecuteAndReturn(commandLine, work_.path(), &pid, &started);
    EXPECT_EQ(result, 0) << commandLine;
    EXPECT_EQ(started, 0);
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

  int32_t StartChild(ProcessRunner& runner, const std::string& arguments) {
    return Start(runner, Quoted(SPAWNKIT_CHILD) + " " + arguments);
  }

  // Waits for the end and gives the exit code, -1000 when there is none.
  int32_t EndCode(ProcessRunner& runner, int32_t pid) {
    EXPECT_EQ(runner.WaitForProcess(pid, kWatchdogMs), ProcessRunner::kWaitEnded);
    int32_t code = -1000;
    EXPECT_TRUE(runner.ExitCode(pid, &code));
    return code;
  }

  // work_ is the folder children start in. sync_ is handed to the child with --sync, and writing
  // go.0 into it lets a held child go on and end.
  TempDir work_;
  TempDir sync_;

 private:
  bool hadPath_ = false;
  std::string savedPath_;
  std::string savedCwd_;
  // Pids of every child started through Start, ended in TearDown if still running.
  std::vector<int32_t> started_;
};

TEST_F(ProcessRunnerTest, MissingLibraryIsReportedAndTheAnswerKept) {
  // If the system's library search already finds a copy, a missing library cannot be shown, so the
  // test is skipped.
  if (void* system = dlopen("libspawnkit.so", RTLD_NOW)) {
    dlclose(system);
    GTEST_SKIP() << "the system's library search finds a copy";
  }
  TempDir empty;
  // The own folder is empty, so binding can only fail.
  auto runner = MakeRealProcessRunner(empty.path());
  Error error;
  EXPECT_FALSE(runner->Bind(&error));
  EXPECT_NE(error.text.find("libspawnkit.so"), std::string::npos) << error.text;

  // A library that turns up later does not change the first answer.
  std::filesystem::copy_file(SPAWNKIT_LIBRARY, empty.File("libspawnkit.so"));
  Error again;
  EXPECT_FALSE(runner->Bind(&again));
  EXPECT_EQ(again.text, error.text);
}

struct MissingExport {
  const char* name;
  const char* folder;
};

std::ostream& operator<<(std::ostream& out, const MissingExport& c) {
  return out << c.name;
}

class ProcessRunnerMissingExportTest : public ProcessRunnerTest,
                                       public ::testing::WithParamInterface<MissingExport> {};

TEST_P(ProcessRunnerMissingExportTest, BindFailsNamingTheFunction) {
  // Each folder holds a library that lacks the named function.
  auto runner = MakeRealProcessRunner(GetParam().folder);
  Error error;
  EXPECT_FALSE(runner->Bind(&error));
  EXPECT_NE(error.text.find(GetParam().name), std::string::npos) << error.text;
  int32_t pid = 5;
  int32_t started = 0;
  // After a failed bind the call returns -1 and overwrites both outputs: pid 5 becomes 0 and
  // started 0 becomes -1.
  EXPECT_EQ(runner->ExecuteAndReturn("true", work_.path(), &pid, &started), -1);
  EXPECT_EQ(pid, 0);
  EXPECT_EQ(started, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ProcessRunnerMissingExportTest,
    ::testing::Values(MissingExport{"ExecuteAndReturn", WITHOUT_ExecuteAndReturn_DIR},
                      MissingExport{"CheckRomburnStatus", WITHOUT_CheckRomburnStatus_DIR},
                      MissingExport{"GetLastReadBuffer", WITHOUT_GetLastReadBuffer_DIR},
                      MissingExport{"CloseStatusHandle", WITHOUT_CloseStatusHandle_DIR}),
    [](const auto& info) { return std::string(info.param.name); });

class ProcessRunnerExitCodeTest : public ProcessRunnerTest,
                                  public ::testing::WithParamInterface<int> {};

TEST_P(ProcessRunnerExitCodeTest, EndedChildGivesItsCodeAndLeavesNoZombie) {
  auto runner = Bound();
  int32_t pid = StartChild(*runner, "--exit " + std::to_string(GetParam()));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(EndCode(*runner, pid), GetParam());
  // Asked again, a reaped process still counts as ended.
  EXPECT_EQ(runner->WaitForProcess(pid, 0), ProcessRunner::kWaitEnded);
  // Closing reaps the child, after which the runner no longer knows the pid, so ExitCode fails.
  runner->CloseProcess(pid);
  EXPECT_TRUE(Reaped(pid));
  int32_t code = 0;
  EXPECT_FALSE(runner->ExitCode(pid, &code));
}

// Cover zero, a small code and the largest exit status.
INSTANTIATE_TEST_SUITE_P(Codes, ProcessRunnerExitCodeTest, ::testing::Values(0, 3, 255));

TEST_F(ProcessRunnerTest, CloseReapsAChildThatEndedUnwaited) {
  auto runner = Bound();
  int32_t pid = StartChild(*runner, "--exit 3");
  ASSERT_GT(pid, 0);
  // The descriptor becomes readable once the child ends; a value below 0 means the system has no
  // process descriptors.
  int notifier = runner->EndNotifier(pid);
  if (notifier < 0) GTEST_SKIP() << "no process descriptors on this system";
  ASSERT_TRUE(Readable(notifier, kWatchdogMs));
  int32_t code = 0;
  // The child has ended, but no wait has collected its status, so there is no code yet.
  EXPECT_FALSE(runner->ExitCode(pid, &code)) << "no wait has seen the end yet";
  runner->CloseProcess(pid);
  EXPECT_TRUE(Reaped(pid));
  // F_GETFD on a closed descriptor answers -1.
  EXPECT_EQ(fcntl(notifier, F_GETFD), -1) << "the descriptor is closed with the process";
}

TEST_F(ProcessRunnerTest, WaitTimesOutUntilTheChildIsReleased) {
  auto runner = Bound();
  int32_t pid = StartChild(*runner, "--sync " + Quoted(sync_.path()) + " --fill 1 --exit 5");
  ASSERT_GT(pid, 0);

  auto before = std::chrono::steady_clock::now();
  // The child is held by the sync folder, so a 20 ms wait must time out, and only after at least
  // that long.
  EXPECT_EQ(runner->WaitForProcess(pid, 20), ProcessRunner::kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
  int32_t code = 0;
  EXPECT_FALSE(runner->ExitCode(pid, &code));

  int notifier = runner->EndNotifier(pid);
  ASSERT_GE(notifier, 0);
  // Asking again returns the same descriptor rather than opening a new one.
  EXPECT_EQ(runner->EndNotifier(pid), notifier);
  EXPECT_FALSE(Readable(notifier, 0));

  // Releasing the child makes the notifier readable, and a zero-length wait then reports the end.
  sync_.Write("go.0", "");
  ASSERT_TRUE(Readable(notifier, kWatchdogMs));
  EXPECT_EQ(runner->WaitForProcess(pid, 0), ProcessRunner::kWaitEnded);
  ASSERT_TRUE(runner->ExitCode(pid, &code));
  EXPECT_EQ(code, 5);
  runner->CloseProcess(pid);
  EXPECT_TRUE(Reaped(pid));
}

class ProcessRunnerSignalTest : public ProcessRunnerTest,
                                public ::testing::WithParamInterface<int> {};

TEST_P(ProcessRunnerSignalTest, ChildEndedBySignalGives128PlusTheSignal) {
  auto runner = Bound();
  int32_t pid = StartChild(*runner, "--sync " + Quoted(sync_.path()) + " --fill 1");
  ASSERT_GT(pid, 0);
  // A zero wait checks, without blocking, that the child is still running before it is signalled.
  EXPECT_EQ(runner->WaitForProcess(pid, 0), ProcessRunner::kWaitTimeout);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  // On Linux, SIGKILL (9) gives 137 and SIGTERM (15) gives 143.
  EXPECT_EQ(EndCode(*runner, pid), 128 + GetParam());
  runner->CloseProcess(pid);
  EXPECT_TRUE(Reaped(pid));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProcessRunnerSignalTest, ::testing::Values(SIGKILL, SIGTERM));

// Stop asks a running child to end (or kills it, with force); once reaped it is left alone.
TEST_F(ProcessRunnerTest, StopEndsARunningChildAndNothingAfterItsEnd) {
  for (bool force : {false, true}) {
    auto runner = Bound();
    int32_t pid = StartChild(*runner, "--sync " + Quoted(sync_.path()) + " --fill 1");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(runner->WaitForProcess(pid, 0), ProcessRunner::kWaitTimeout);
    // Without force the child gets SIGTERM and with force SIGKILL, as the exit code of 128 plus
    // the signal shows.
    EXPECT_TRUE(runner->Stop(pid, force)) << force;
    EXPECT_EQ(EndCode(*runner, pid), 128 + (force ? SIGKILL : SIGTERM)) << force;
    // Once the end has been waited for, Stop refuses even with force, and again after the close.
    EXPECT_FALSE(runner->Stop(pid, true)) << force;
    runner->CloseProcess(pid);
    EXPECT_FALSE(runner->Stop(pid, true)) << force;
    EXPECT_TRUE(Reaped(pid));
  }
}

class ProcessRunnerForeignHandleTest : public ProcessRunnerTest,
                                       public ::testing::WithParamInterface<int32_t> {};

TEST_P(ProcessRunnerForeignHandleTest, HandleThatIsNoChildCannotBeWaitedOn) {
  auto runner = Bound();
  // A child of ours that is running must stay untouched by waits on other handles.
  int32_t child = StartChild(*runner, "--sync " + Quoted(sync_.path()) + " --fill 1 --exit 6");
  ASSERT_GT(child, 0);
  // Covers -1, the test's own pid, pid 1 and a negative value.
  int32_t handle = GetParam() == 0 ? getpid() : GetParam();
  // None of these is a child of the runner, so waiting fails, there is no notifier or exit code,
  // and Stop refuses.
  EXPECT_EQ(runner->WaitForProcess(handle, 10), ProcessRunner::kWaitFailed);
  EXPECT_EQ(runner->EndNotifier(handle), -1);
  int32_t code = 0;
  EXPECT_FALSE(runner->ExitCode(handle, &code));
  // Stop on a handle that is no child would signal another process group (or, for -1, every
  // process there is).
  EXPECT_FALSE(runner->Stop(handle, true));
  runner->CloseProcess(handle);

  // The child is released only after the calls on the foreign handle, so its code of 6 shows they
  // left it alone.
  sync_.Write("go.0", "");
  EXPECT_EQ(EndCode(*runner, child), 6);
  runner->CloseProcess(child);
}

// 0 stands for the test's own process id.
INSTANTIATE_TEST_SUITE_P(Handles, ProcessRunnerForeignHandleTest, ::testing::Values(-1, 0, 1, -2));

struct OwnFolderCase {
  const char* label;
  std::string ownDirectory;
};

std::ostream& operator<<(std::ostream& out, const OwnFolderCase& c) {
  return out << c.label;
}

class ProcessRunnerOwnFolderTest : public ProcessRunnerTest,
                                   public ::testing::WithParamInterface<OwnFolderCase> {};

TEST_P(ProcessRunnerOwnFolderTest, BareProgramWordFindsTheOwnFolderBeforePath) {
  // Both own folders hold the child: the library's build folder and the test program's.
  TempDir decoy;
  // A decoy of the same name that exits with 42 is put first on PATH; an exit code of 7 shows the
  // own folder was searched before PATH.
  WriteScript(decoy, "spawnkit-child", 42);
  setenv("PATH", (decoy.path() + ":" + std::getenv("PATH")).c_str(), 1);

  auto runner = Bound(GetParam().ownDirectory);
  int32_t pid = Start(*runner, "spawnkit-child --exit 7");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(EndCode(*runner, pid), 7);
  runner->CloseProcess(pid);
}

// An empty own directory stands for the running test program's folder.
INSTANTIATE_TEST_SUITE_P(Folders, ProcessRunnerOwnFolderTest,
                         ::testing::Values(OwnFolderCase{"Given", SPAWNKIT_DIR},
                                           OwnFolderCase{"RunningProgram", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

struct CurrentFolderPath {
  const char* label;
  const char* before;  // put before the inherited PATH
  const char* after;   // put after it
};

std::ostream& operator<<(std::ostream& out, const CurrentFolderPath& c) {
  return out << c.label;
}

class ProcessRunnerCurrentFolderTest : public ProcessRunnerTest,
                                       public ::testing::WithParamInterface<CurrentFolderPath> {};

TEST_P(ProcessRunnerCurrentFolderTest, ProgramOnlyInTheCurrentFolderIsNotFound) {
  TempDir current;
  WriteScript(current, "tiltdesk-here-only", 0);
  ASSERT_EQ(chdir(current.path().c_str()), 0);
  // Each form adds the current folder to PATH: an empty entry at the start, at the end or in the
  // middle, ".", or "./".
  std::string path = std::string(GetParam().before) + std::getenv("PATH") + GetParam().after;
  setenv("PATH", path.c_str(), 1);

  auto runner = Bound();
  int32_t pid = 5;
  int32_t started = 0;
  // The program exists only in the current folder, so starting it gives 2 with pid 0 and started
  // -1; a failed bind gives -1 instead.
  EXPECT_EQ(runner->ExecuteAndReturn("tiltdesk-here-only", work_.path(), &pid, &started), 2);
  EXPECT_EQ(pid, 0);
  EXPECT_EQ(started, -1);
}

INSTANTIATE_TEST_SUITE_P(PathForms, ProcessRunnerCurrentFolderTest,
                         ::testing::Values(CurrentFolderPath{"EmptyFirst", ":", ""},
                                           CurrentFolderPath{"EmptyLast", "", ":"},
                                           CurrentFolderPath{"EmptyBetween", "/nonexistent::", ""},
                                           CurrentFolderPath{"DotFirst", ".:", ""},
                                           CurrentFolderPath{"DotLast", "", ":."},
                                           CurrentFolderPath{"RelativeEntry", "./:", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// The wait where the kernel has no process descriptors: a child process of the test makes
// pidfd_open answer ENOSYS and runs the waits there, reporting the first failed step.
TEST_F(ProcessRunnerTest, WaitWorksWithoutProcessDescriptors) {
  // The status the helper exits with when it cannot install the filter; the parent then skips the
  // test.
  constexpr int kNoFilter = 77;
  pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    // If a step hangs, SIGALRM ends the helper after 30 seconds, and the parent reports it as
    // ended by a signal.
    alarm(kWatchdogMs / 1000 * 3);
    // Loads the system call number; pidfd_open returns ENOSYS, and every other call is allowed.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // An unprivileged process must set no-new-privileges before it may install a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      _exit(kNoFilter);
    }
    int32_t pid = 0;
    // Kills a child already started so it does not outlive the helper, then exits with the number
    // of the failed step.
    auto fail = [&](int step) {
      if (pid > 0) kill(pid, SIGKILL);
      _exit(step);
    };
    auto runner = MakeRealProcessRunner(SPAWNKIT_DIR);
    Error error;
    if (!runner->Bind(&error)) fail(1);
    int32_t started = -1;
    std::string command = Quoted(SPAWNKIT_CHILD) + " --sync " + Quoted(sync_.path()) + " --fill 1";
    if (runner->ExecuteAndReturn(command + " --exit 5", work_.path(), &pid, &started) != 0) fail(2);
    if (runner->WaitForProcess(pid, 20) != ProcessRunner::kWaitTimeout) fail(3);
    // Without process descriptors there is no notifier, so the waits must work another way.
    if (runner->EndNotifier(pid) != -1) fail(4);
    sync_.Write("go.0", "");
    if (runner->WaitForProcess(pid, kWatchdogMs) != ProcessRunner::kWaitEnded) fail(5);
    int32_t code = 0;
    if (!runner->ExitCode(pid, &code) || code != 5) fail(6);
    runner->CloseProcess(pid);
    if (!Reaped(pid)) fail(7);
    // _exit skips exit handlers and destructors in the forked copy of the test program.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  ASSERT_TRUE(WIFEXITED(status)) << "helper ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kNoFilter) GTEST_SKIP() << "no system-call filter to be had";
  // A non-zero status is the number of the first step that failed.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed step";
}

}  // namespace
}  // namespace tiltdesk
