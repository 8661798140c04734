// RunProgram and ExtractPackage over the real process runner library and real child processes.
// The stand-in window counts its waits and, for children that write in steps, lets the child
// write its next piece only after the run has polled the last one, so every poll reads one chunk.
#include "run/program_run.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "program_folder.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

constexpr int kWatchdogMs = 10000;

class StandInWindow : public WindowView, public RunView {
 public:
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    messages.push_back(title + ": " + prompt);
    return DefaultAnswer(style);
  }
  void DoEvents() override {}
  void SetPointer(int) override {}
  void ShowProgress(bool) override {}
  void SetProgress(int percent) override { progress.push_back(percent); }
  void EnableUpdate(bool) override {}
  int ChosenParts() const override { return 0; }
  void ClearGame() override {}
  void ShowTrouble(const std::string&, const std::array<std::string, 8>&) override {}
  int32_t WaitWhileResponsive(ProcessRunner& runner, int32_t process, int timeoutMs) override {
    ++waits;
    busySeen = busySeen || module->Busy;
    if (!sync.empty()) {
      // Release the step the last poll has read, then wait (bounded) for the next piece or the end.
      if (step > 0) Touch(sync + "/go." + std::to_string(step - 1));
      for (int waited = 0; waited < kWatchdogMs; waited += 10) {
        if (std::filesystem::exists(sync + "/done." + std::to_string(step))) {
          ++step;
          return ProcessRunner::kWaitTimeout;
        }
        int32_t result = runner.WaitForProcess(process, 10);
        if (result != ProcessRunner::kWaitTimeout) return result;
      }
      return ProcessRunner::kWaitFailed;
    }
    return runner.WaitForProcess(process, timeoutMs > kWatchdogMs ? kWatchdogMs : timeoutMs);
  }
  static void Touch(const std::string& path) { std::ofstream(path).flush(); }

  MainModule* module = nullptr;
  std::vector<std::string> messages;
  std::vector<int> progress;
  std::string sync;  // the child's step folder, for children that write in steps
  int step = 0;
  int waits = 0;
  bool busySeen = false;
};

struct Runner {
  Runner() {
    window.module = &m;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
  }
  ~Runner() { std::filesystem::current_path(previous); }
  std::string Child(const std::string& args) const {
    return std::string("\"") + SPAWNKIT_CHILD + "\" " + args;
  }

  TempDir work;
  std::filesystem::path previous;
  MainModule m;
  StandInWindow window;
  ProgramFolder folder;
  ProgramRun run{m, window, window, folder.runner()};
};

TEST(RunProgram, ReturnsTheExitCodeAndKeepsNoOutputOfAnUnmonitoredRun) {
  struct Case {
    const char* args;
    bool showProgress;
    int32_t code;
  } cases[] = {
      {"--exit 0", true, 0},
      {"--exit 3", true, 3},
      {"--fill 100 --exit 7", false, 7},
  };
  for (const Case& c : cases) {
    Runner r;
    r.m.RunOutput[2] = "left from before";
    EXPECT_EQ(r.run.RunProgram(r.Child(c.args), c.showProgress), c.code) << c.args;
    EXPECT_TRUE(r.window.messages.empty()) << c.args;
    EXPECT_TRUE(r.window.busySeen) << c.args;
    EXPECT_FALSE(r.m.Busy) << c.args;
    EXPECT_GE(r.window.waits, 1) << c.args;
    for (const std::string& chunk : r.m.RunOutput) EXPECT_EQ(chunk, "") << c.args;
    // No capture file is left behind, monitored or not.
    EXPECT_TRUE(std::filesystem::is_empty(r.work.path())) << c.args;
  }
}

TEST(RunProgram, KeepsTheLastEightChunksEachToItsLast255AndClampsTheProgress) {
  Runner r;
  TempDir sync;
  r.window.sync = sync.path();
  // Ten pieces: a counter falling from 400 to 0 in steps, and pieces longer than 255 bytes.
  std::string args = "--sync \"" + sync.path() + "\" --counter 400";
  for (int i = 1; i <= 8; ++i) args += " --fill " + std::to_string(100 + 60 * i);
  // The last counter, 0, padded so that its chunk is long enough to carry one.
  std::string last(68, 'a');
  last += "   0\n";
  std::string hex;
  for (unsigned char c : last) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", c);
    hex += byte;
  }
  args += " --hex " + hex + " --exit 4";
  EXPECT_EQ(r.run.RunProgram(r.Child(args), true), 4);
  EXPECT_TRUE(r.window.messages.empty());
  // Chunks 3..10 of 10, oldest first; each fill of n bytes ends in a newline.
  for (int i = 0; i < 7; ++i) {
    size_t length = static_cast<size_t>(100 + 60 * (i + 2));
    const std::string& chunk = r.m.RunOutput[static_cast<size_t>(i)];
    EXPECT_EQ(chunk.size(), std::min<size_t>(length, 255)) << i;
    // A long chunk keeps its end, where a failing tool leaves its reason.
    EXPECT_EQ(chunk.back(), '\n') << i;
  }
  EXPECT_NE(r.m.RunOutput[7].find('0'), std::string::npos);
  ASSERT_FALSE(r.window.progress.empty());
  EXPECT_EQ(r.window.progress.front(), 0);
  EXPECT_EQ(r.window.progress.back(), 100);
  for (int p : r.window.progress) EXPECT_TRUE(p >= 0 && p <= 100) << p;
}

TEST(RunProgram, AProgramThatCannotBeStartedIsReportedWithTheSystemCode) {
  Runner r;
  EXPECT_EQ(r.run.RunProgram("no-such-program-anywhere --x", true), -1);
  EXPECT_EQ(r.window.messages,
            std::vector<std::string>{"Marvolt Update Manager Trouble: Unable to start program: 2"});
  EXPECT_FALSE(r.m.Busy);
}

TEST(RunProgram, AMissingLibraryIsReportedWithTheLoadersText) {
  // The system's own search must not find a copy either, or there is nothing to test.
  if (void* found = dlopen("libspawnkit.so", RTLD_NOW)) {
    dlclose(found);
    GTEST_SKIP() << "a libspawnkit.so is installed on this system";
  }
  TempDir empty;
  MainModule m;
  StandInWindow window;
  window.module = &m;
  std::unique_ptr<ProcessRunner> runner = MakeRealProcessRunner(empty.path());
  ProgramRun run(m, window, window, *runner);
  EXPECT_EQ(run.RunProgram("anything", true), -1);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(
      window.messages[0].rfind("Marvolt Update Manager Trouble: Unable to start program: ", 0), 0u);
  EXPECT_NE(window.messages[0].find("libspawnkit.so"), std::string::npos);
  EXPECT_FALSE(m.Busy);
}

TEST(ExtractPackage, APathWithABlankIsQuotedSoNoPrefixOfItRuns) {
  EXPECT_EQ(ProgramRun::ExtractCommandLine("/opt/tilt desk/ZELKOVA_X.EXE"),
            "\"/opt/tilt desk/ZELKOVA_X.EXE\" -dir -over=all");
  EXPECT_EQ(ProgramRun::ExtractCommandLine("/opt/tiltdesk/ZELKOVA_X.EXE"),
            "/opt/tiltdesk/ZELKOVA_X.EXE -dir -over=all");

  // A decoy at the prefix before the blank would run if the path went unquoted.
  Runner r;
  std::filesystem::create_directories(r.work.File("tilt desk"));
  r.work.Write("tilt", "#!/bin/sh\nexit 9\n");
  chmod(r.work.File("tilt").c_str(), 0755);
  const std::string package = r.work.File("tilt desk/package");
  r.work.Write("tilt desk/package", "#!/bin/sh\n[ \"$1 $2\" = \"-dir -over=all\" ] || exit 5\n");
  chmod(package.c_str(), 0755);
  EXPECT_EQ(r.run.ExtractPackage(package), 0);
}

}  // namespace
}  // namespace tiltdesk
