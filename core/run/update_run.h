// The update sequence behind the Update button: the version question, unpacking the chosen
// package, the flash tool's run with its progress, and then either the hand-over to the
// dialogue that waits for the restarted machine or the report of the failure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

// What the technician asked for, taken from the window at the click: later clicks in the list or
// the parts options do not change a run under way.
struct UpdateRequest {
  UpdateFileInfo entry;
  int parts = 0;  // 0 game and sound, 1 game only, 2 sound only
  // The install folder: the package unpacks into it and the flash tool runs in it.
  std::string folder;
};

// How an update ended.
enum class UpdateResult {
  Verified,      // the machine came back and reports the package's version
  OtherVersion,  // the machine came back with another version
  ToolFailed,    // the flash tool ended with an error, or could not be run
  NoPackageRun,  // declined, or the package did not unpack: the machine was not touched
  NotBack,       // the flash tool succeeded but the machine was not identified again
  Stopped,       // the technician stopped the flash tool
};

struct UpdateOutcome {
  UpdateResult result = UpdateResult::NoPackageRun;
  double packageVersion = 0;
  // The version the machine reports after the restart (Verified, OtherVersion).
  double machineVersion = 0;
  // The flash tool's exit code (ToolFailed: -1 when it could not be run) and last output.
  int32_t toolCode = 0;
  std::array<std::string, 8> toolOutput;
};

// What is said when the flash tool has stalled for stallMs, and the question the window asks.
std::string StallReport(int64_t stallMs);
std::string StallQuestion(int64_t stallMs);
// Said at the first request to stop a run; a second one soon after stops the tool.
extern const char kStopWarning[];

// The warning for a machine that came back with another version than the package's.
std::string OtherVersionWarning(double packageVersion, double machineVersion);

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
  // Runs an update; the outcome goes to onOutcome (and to done, when given) once the run, and
  // after a good flash the wait for the restarted machine, has ended. Busy throughout.
  void Start(const UpdateRequest& request,
             std::function<void(const UpdateOutcome&)> done = nullptr);
  // True from the click until the outcome is known.
  bool Running() const { return running_; }

  // Told every outcome, whoever started the run.
  std::function<void(const UpdateOutcome&)> onOutcome;
  const UpdateOutcome& LastOutcome() const { return last_; }

  ProgramRun& program() { return program_; }
  // The record of the last update run.
  const RunLog& runLog() const { return runLog_; }
  // The machine has been identified; ends the record of a run that waited for it.
  void MachineIdentified();

 private:
  // Asks before a package that is not newer than the machine; true to go on.
  bool ConfirmVersion(double packageVersion);
  void Finish(UpdateOutcome outcome);
  void RestartEnded(bool back);

  MainModule& m_;
  WindowView& window_;
  RunView& view_;
  StatusLog& log_;
  GameLink& link_;
  UpdateLibrary& updates_;
  SystemServices& system_;
  ProgramRun program_;
  RunLog runLog_;
  bool running_ = false;
  UpdateRequest request_;
  std::function<void(const UpdateOutcome&)> done_;
  UpdateOutcome last_;
};

}  // namespace tiltdesk
