// Runs an outside program through the process runner library while the window stays alive:
// RunProgram starts a command line, waits for it in steps of at most 500 ms, shows the flash
// tool's progress, keeps its last eight output chunks and returns its exit code; ExtractPackage
// runs a package so that it unpacks itself.
#pragma once

#include <cstdint>
#include <string>

#include "common/main_module.h"
#include "common/window_view.h"
#include "process_runner.h"
#include "run/run_guard.h"
#include "run/run_view.h"

namespace tiltdesk {

class ProgramRun {
 public:
  static constexpr int kWaitStepMs = 500;

  ProgramRun(MainModule& m, WindowView& window, RunView& view, ProcessRunner& runner)
      : m_(m), window_(window), view_(view), runner_(runner), guard_(runner) {}

  // The program's exit code when it ran to its end; -1 when it could not be started or the run
  // broke off (the reason has been shown). Busy is true for the whole call.
  int32_t RunProgram(const std::string& commandLine, bool showProgress);
  // Runs the package at path with " -dir -over=all"; 0 when it unpacked itself.
  int32_t ExtractPackage(const std::string& packagePath);

  // The extraction command line. A path with a blank is quoted, so that no prefix of it can be
  // taken for the program.
  static std::string ExtractCommandLine(const std::string& packagePath);

  // Stop requests and the stall rule for the program under way.
  RunGuard& guard() { return guard_; }

 private:
  int32_t Run(const std::string& commandLine, bool showProgress);
  void CollectOutput();
  // Changes whenever the tool has written something new.
  uint64_t OutputSignature();

  MainModule& m_;
  WindowView& window_;
  RunView& view_;
  ProcessRunner& runner_;
  RunGuard guard_;
};

}  // namespace tiltdesk
