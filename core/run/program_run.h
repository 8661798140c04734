// Runs an outside program through the process runner library while the window stays alive:
// RunProgram starts a command line, waits for it in steps of at most 500 ms, reads everything it
// writes, shows the flash tool's progress, keeps its last lines for the trouble dialog and
// returns its exit code; ExtractPackage runs a package so that it unpacks itself.
#pragma once

#include <cstdint>
#include <string>

#include "common/main_module.h"
#include "common/window_view.h"
#include "process_runner.h"
#include "run/run_guard.h"
#include "run/run_log.h"
#include "run/run_view.h"
#include "run/tool_output.h"

namespace tiltdesk {

class ProgramRun {
 public:
  static constexpr int kWaitStepMs = 500;
  // Most output taken in per wait step, so a program that writes without pause cannot hold the
  // window; after its end the rest is read in full.
  static constexpr size_t kReadPerStep = 1 << 20;

  ProgramRun(MainModule& m, WindowView& window, RunView& view, ProcessRunner& runner)
      : m_(m), window_(window), view_(view), runner_(runner), guard_(runner) {}

  // The program's exit code when it ran to its end; -1 when it could not be started or the run
  // broke off, with the reason in Failure() for the caller to report. Busy is true for the whole
  // call.
  int32_t RunProgram(const std::string& commandLine, bool showProgress);
  // Runs the package at path with " -dir -over=all"; 0 when it unpacked itself.
  int32_t ExtractPackage(const std::string& packagePath);

  // The extraction command line. A path with a blank is quoted, so that no prefix of it can be
  // taken for the program.
  static std::string ExtractCommandLine(const std::string& packagePath);

  // Every run from now on writes its command line, times, output and exit code here; null for
  // none. The log outlives the runs.
  void SetLog(RunLog* log) { log_ = log; }

  // About the last run. ExitCodeRead: the program ran and its exit code was read, whatever the
  // number (on Windows a crash code such as 0xC0000005 reads as negative).
  bool ExitCodeRead() const { return exitCodeRead_; }
  // Started: the program was started. StartReasonKnown: it was not, and the message said why in
  // words beyond the number.
  bool Started() const { return started_; }
  bool StartReasonKnown() const { return startReasonKnown_; }
  // Why the last run returned -1 without an exit code ("Unable to start program: ..."); empty
  // when it ran to its end.
  const std::string& Failure() const { return failure_; }
  // What it wrote (every run, monitored or not).
  const ToolOutput& Output() const { return output_; }

  // Stop requests and the stall rule for the program under way.
  RunGuard& guard() { return guard_; }

 private:
  int32_t Run(const std::string& commandLine, bool showProgress);
  // Takes in what the program wrote since the last call; at most kReadPerStep unless whole.
  void TakeOutput(bool whole);
  // The library's last chunks, for a run whose capture file this side could not read.
  void TakeLibraryChunks();
  // Changes whenever the program has written something new.
  uint64_t OutputSignature();

  MainModule& m_;
  WindowView& window_;
  RunView& view_;
  ProcessRunner& runner_;
  RunLog* log_ = nullptr;
  ToolOutput output_;
  bool ownRead_ = false;  // the capture file was read beside the library
  bool exitCodeRead_ = false;
  bool started_ = false;
  bool startReasonKnown_ = false;
  std::string failure_;
  uint64_t takenBytes_ = 0;  // all the output taken in so far, for the stall rule
  RunGuard guard_;
};

}  // namespace tiltdesk
