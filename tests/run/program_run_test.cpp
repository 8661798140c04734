// RunProgram and ExtractPackage over the real process runner library and real child processes.
// The stand-in window counts its waits and, for children that write in steps, lets the child
// write its next piece only after the run has polled the last one, so every poll reads one chunk.
#include "run/program_run.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "forwarding_process_runner.h"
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
  ProcessRunner::WaitResult WaitWhileResponsive(ProcessRunner& runner, int32_t process,
                                                int timeoutMs) override {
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
        ProcessRunner::WaitResult result = runner.WaitForProcess(process, 10);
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

// The details as the trouble dialog joins them, split back into lines.
std::vector<std::string> DetailLines(const std::array<std::string, 8>& output) {
  std::string joined;
  for (size_t i = 0; i < output.size(); ++i) joined += (i ? "\r\n" : "") + output[i];
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = joined.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(joined.substr(start, end - start));
  lines.push_back(joined.substr(start));
  lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
  return lines;
}

TEST(RunProgram, AToolThatWritesABurstAndFailsKeepsItsLastLinesWholeAndItsLastCounter) {
  // A flash tool that writes about 5 KiB in one go, before the first poll: 128-byte lines with
  // the counter falling from 400 at column 68, then its reason on standard error.
  struct Case {
    int lastCounter;
    int percent;
  } cases[] = {{0, 100}, {100, 75}};
  for (const Case& c : cases) {
    Runner r;
    r.folder.Script("romburn", "i=400\nwhile [ $i -ge " + std::to_string(c.lastCounter) +
                                   " ]; do\n"
                                   "  printf '%-68s%8d%51s\\n' \"romburn: writing block\" $i ''\n"
                                   "  i=$((i - 10))\n"
                                   "done\n"
                                   "echo 'romburn: error: machine refused block 3 of 256 of the "
                                   "game image:' >&2\n"
                                   "echo 'romburn: flash write error' >&2\n"
                                   "exit 5\n");
    EXPECT_EQ(r.run.RunProgram("romburn -b115200 com1", true), 5);
    EXPECT_TRUE(r.window.messages.empty());
    ASSERT_FALSE(r.window.progress.empty());
    EXPECT_EQ(r.window.progress.back(), c.percent) << c.lastCounter;

    std::vector<std::string> lines = DetailLines(r.m.RunOutput);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "romburn: flash write error");
    EXPECT_EQ(lines[lines.size() - 2],
              "romburn: error: machine refused block 3 of 256 of the game image:");
    // The lines before are whole progress lines (trailing blanks dropped), the newest last.
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
      char expected[96];
      std::snprintf(expected, sizeof expected, "%-68s%8d", "romburn: writing block",
                    c.lastCounter + static_cast<int>(10 * (lines.size() - 3 - i)));
      EXPECT_EQ(lines[i], expected);
    }
    for (const std::string& entry : r.m.RunOutput) EXPECT_LE(entry.size(), 255u);
  }
}

// The real runner, but the capture file cannot be read beside the library.
class WithoutOwnRead : public ForwardingProcessRunner {
 public:
  explicit WithoutOwnRead(ProcessRunner& inner) : ForwardingProcessRunner(inner) {}
  bool ReadNewOutput(std::string*, size_t) override { return false; }
};

TEST(RunProgram, WithoutItsOwnReadTheLibrarysChunksStillGiveTheDetails) {
  Runner r;
  WithoutOwnRead runner(r.folder.runner());
  ProgramRun run(r.m, r.window, r.window, runner);
  EXPECT_EQ(run.RunProgram(r.Child("--stderr \"romburn: flash write error\" --exit 6"), true), 6);
  EXPECT_EQ(r.m.RunOutput[0], "romburn: flash write error");
  EXPECT_TRUE(std::filesystem::is_empty(r.work.path()));
}

TEST(RunProgram, AProgramThatCannotBeStartedIsReportedWithTheSystemCode) {
  Runner r;
  EXPECT_EQ(r.run.RunProgram("no-such-program-anywhere --x", true), -1);
  // Told by the caller, once: the run shows nothing itself.
  EXPECT_TRUE(r.window.messages.empty());
  // The written line first, then the name, where it was looked for and where it belongs.
  const std::string& shown = r.run.Failure();
  EXPECT_EQ(shown.rfind("Unable to start program: 2\r"
                        "no-such-program-anywhere was not found. Looked in:\r  " +
                            r.folder.dir().path() + "\r",
                        0),
            0u)
      << shown;
  EXPECT_NE(shown.find("\r  /usr/bin\r"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Put no-such-program-anywhere into " + r.folder.dir().path()),
            std::string::npos);
  EXPECT_FALSE(r.run.Started());
  EXPECT_FALSE(r.m.Busy);
  // A run that ends afterwards leaves no failure behind.
  EXPECT_EQ(r.run.RunProgram(r.Child("--exit 0"), false), 0);
  EXPECT_TRUE(r.run.Failure().empty());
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
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(run.Failure().rfind("Unable to start program: ", 0), 0u);
  EXPECT_NE(run.Failure().find("libspawnkit.so"), std::string::npos);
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
