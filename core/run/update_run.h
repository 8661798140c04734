// The update sequence behind the Update button: the version question, unpacking the chosen
// package, the flash tool's run with its progress, and then either the hand-over to the
// dialogue that waits for the restarted machine or the report of the failure.
#pragma once

#include <cstdint>
#include <string>

#include "common/main_module.h"
#include "common/status_log.h"
#include "common/window_view.h"
#include "link/game_link.h"
#include "run/program_run.h"
#include "run/run_log.h"
#include "run/run_view.h"
#include "system_services.h"
#include "updates/update_library.h"

namespace tiltdesk {

// "zelkova_" + game + "_" + four version digits + "_": the ROM file prefix the flash tool is
// given. The digits are the first two and the last two of the version formatted as "00.00".
std::string RomFilePrefix(int32_t game, double version);

// The flash tool's command line; parts is the chosen parts option (0 both, 1 game, 2 sound).
std::string RomburnCommandLine(int32_t speed, int32_t game, double version, int parts,
                               int32_t port);

class UpdateRun {
 public:
  UpdateRun(MainModule& m, WindowView& window, RunView& view, StatusLog& log, GameLink& link,
            UpdateLibrary& updates, SystemServices& system, ProcessRunner& runner)
      : m_(m),
        window_(window),
        view_(view),
        log_(log),
        link_(link),
        updates_(updates),
        system_(system),
        program_(m, window, view, runner) {
    program_.SetLog(&runLog_);
  }

  void UpdateButton_Click();

  ProgramRun& program() { return program_; }
  // The record of the last update run.
  const RunLog& runLog() const { return runLog_; }
  // The machine has been identified; ends the record of a run that waited for it.
  void MachineIdentified();

 private:
  // Asks before a package that is not newer than the machine; true to go on.
  bool ConfirmVersion(double packageVersion);
  void Restore();

  MainModule& m_;
  WindowView& window_;
  RunView& view_;
  StatusLog& log_;
  GameLink& link_;
  UpdateLibrary& updates_;
  SystemServices& system_;
  ProgramRun program_;
  RunLog runLog_;
};

}  // namespace tiltdesk
