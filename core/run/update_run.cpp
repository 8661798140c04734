/*
 * Drives one update of the connected machine. Start asks about the version, opens the run log and
 * unpacks the package. It then runs the flash tool on the serial port with its progress shown, and
 * either hands off to the link's restart wait or reports the failure. RestartEnded takes the
 * link's answer and compares the returned machine's version with the package's. Every path ends in
 * Finish, which clears running_ and Busy, restores the pointer and the Update button, and passes
 * the outcome to the one-off done callback and to onOutcome.
 */
#include "run/update_run.h"

#include <ctime>

#include "common/format_version.h"
#include "common/message_box.h"
#include "run/run_report.h"

namespace tiltdesk {

// For a text such as "02.15", the first two and last two characters give "0215", so game 7 gives
// "zelkova_7_0215_".
std::string RomFilePrefix(int32_t game, double version) {
  const std::string text = FormatVersion(version, "00.00", '.');
  const std::string digits = text.substr(0, 2) + text.substr(text.size() - 2);
  return "zelkova_" + std::to_string(game) + "_" + digits + "_";
}

std::string RomburnCommandLine(int32_t speed, int32_t game, double version, int parts,
                               int32_t port) {
  // The -p path is relative, naming the game's folder under the current directory; Start sets that
  // directory to the request's folder before the run.
  std::string line = "romburn -b" + std::to_string(speed) + " -p.\\" + std::to_string(game) +
                     " -f" + RomFilePrefix(game, version);
  // Parts 2 adds -sfonly and parts 1 adds -gfonly; 0, -1 and any other value add no flag.
  if (parts == 2) {
    line += " -sfonly";
  } else if (parts == 1) {
    line += " -gfonly";
  }
  return line + " com" + std::to_string(port);
}

std::string StallReport(int64_t stallMs) {
  const int64_t seconds = stallMs / 1000;
  // Whole minutes show as minutes: 60000 ms gives "1 minute", 120000 gives "2 minutes" and 90000
  // gives "90 seconds".
  const std::string time =
      seconds % 60 == 0 && seconds >= 60
          ? std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes")
          : std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  return "The flash tool has written nothing and its progress has not moved for " + time +
         ": it may have stalled.\rStopping it can leave the machine unable to start until it is "
         "updated again.";
}

std::string StallQuestion(int64_t stallMs) {
  return StallReport(stallMs) + "\rStop the flash tool?";
}

const char kStopWarning[] =
    "A flash update is running. Stopping it can leave the machine unable to start until it is "
    "updated again.\rAsk to stop again within 5 seconds to stop the flash tool.";

std::string OtherVersionWarning(double packageVersion, double machineVersion) {
  return "The machine came back with version " + FormatVersion(machineVersion, "#0.00", '.') +
         ", not with the package's version " + FormatVersion(packageVersion, "#0.00", '.') +
         ".\rThe update did not take effect.";
}

void UpdateRun::MachineIdentified() {
  if (!runLog_.AwaitingMachine()) return;
  runLog_.Line("Machine after: game " + std::to_string(m_.ConnectedGame.Number) + ", version " +
               FormatVersion(m_.ConnectedGame.Version, "#0.00", '.'));
  runLog_.End(std::time(nullptr));
}

bool UpdateRun::ConfirmVersion(double packageVersion) {
  const double machine = m_.ConnectedGame.Version;
  // Only a strictly newer package goes ahead without asking; the same or an older version needs a
  // Yes.
  if (machine < packageVersion) return true;
  const std::string which = machine == packageVersion
                                ? "The version you have selected is the same as the current "
                                  "machine version."
                                : "The version you have selected is older than the current "
                                  "machine version.";
  return window_.MsgBox(which + "\rDo you still wish to update the machine?",
                        kMbYesNo + kMbQuestion, kNoticeTitle) == kIdYes;
}

void UpdateRun::UpdateButton_Click() {
  // The button is enabled only with an entry chosen and a machine identified; a click that comes
  // without them (a double click racing a refill) starts nothing and indexes nothing.
  const UpdateFileInfo* selected = updates_.SelectedEntry();
  if (m_.Busy || running_ || !selected || !link_.Connected()) return;
  Start(UpdateRequest{*selected, view_.ChosenParts(), m_.InstallDir});
}

void UpdateRun::Start(const UpdateRequest& request,
                      std::function<void(const UpdateOutcome&)> done) {
  // A second Start while one is under way, or while the program is busy, is dropped without
  // calling done.
  if (m_.Busy || running_) return;
  running_ = true;
  request_ = request;
  done_ = std::move(done);
  // Busy from here to the outcome: the question, both program runs, and the restart wait.
  m_.Busy = true;
  const UpdateFileInfo& entry = request_.entry;
  UpdateOutcome outcome;
  outcome.packageVersion = entry.Version;

  window_.SetPointer(kPointerHourglass);
  view_.EnableUpdate(false);
  // The flash tool's relative -p path and the blocking-file check in ExtractFailureText both
  // expect the game's folder under this folder.
  system_.ChangeDirectory(request_.folder);
  if (!ConfirmVersion(entry.Version)) {
    // Declining ends the update with the outcome's default result, before any run log is opened.
    Finish(outcome);
    return;
  }
  runLog_.Start(RunLog::FolderFor(m_.IniFilePath), std::time(nullptr));
  BeginRunRecord(runLog_, m_, entry);
  int32_t extracted = program_.ExtractPackage(entry.FullPath);
  if (extracted != 0) {
    // outcome.result keeps its default unless the extraction was stopped by the technician.
    if (program_.guard().Stopped()) outcome.result = UpdateResult::Stopped;
    const std::string message =
        ExtractFailureText(extracted, program_, request_.folder, m_.ConnectedGame.Number);
    runLog_.Line("Result: " + message);
    // The result line is logged before the dialog, and the log is ended only after it, so the
    // dialog can name the log file.
    window_.MsgBox(TroubleText(message, program_, runLog_), kMbOk, kTroubleTitle);
    runLog_.End(std::time(nullptr));
    Finish(outcome);
    return;
  }
  view_.SetProgress(0);
  view_.ShowProgress(true);
  system_.ChangeDirectory(request_.folder);
  const std::string command = RomburnCommandLine(m_.CommSpeed, m_.ConnectedGame.Number,
                                                 entry.Version, request_.parts, m_.CommPortNumber);
  log_.Say("Updating Game....");
  // Lets the window show the new status line before the flash tool starts.
  window_.DoEvents();
  int32_t result = program_.RunProgram(command, true);
  view_.ShowProgress(false);
  // A tool that was told to stop has not finished its work, whatever it answered.
  if (result == 0 && !program_.guard().Stopped()) {
    log_.FinishStatusLine(" - completed");
    log_.Say("Reconnect to machine....");
    view_.ClearGame();
    runLog_.Line("Result: flashed; waiting for the machine to restart");
    // Set so that MachineIdentified or RestartEnded writes the machine's identity and ends the log
    // later.
    runLog_.AwaitMachine(true);
    // The pointer and the disabled Update button stay until the dialogue has the machine back.
    link_.AwaitRestartAfterFlash([this](bool back) { RestartEnded(back); });
    return;
  }
  const bool stopped = program_.guard().Stopped();
  outcome.result = stopped ? UpdateResult::Stopped : UpdateResult::ToolFailed;
  outcome.toolCode = result;
  outcome.toolOutput = m_.RunOutput;
  const std::string message =
      stopped ? "The update was stopped before romburn ended [" + std::to_string(result) +
                    "].\rThe machine may not start until it is updated again."
              : FlashFailureText(result, program_);
  runLog_.Line("Result: " + message);
  // Whenever the tool's exit code was read, its output goes with it, whatever the number.
  if (program_.ExitCodeRead() || stopped) {
    // ShowTrouble puts the tool's last output behind the details. A run without a read exit code,
    // and not stopped, gets a plain message box instead.
    view_.ShowTrouble(TroubleText(message, program_, runLog_), m_.RunOutput);
  } else {
    window_.MsgBox(TroubleText(message, program_, runLog_), kMbOk, kTroubleTitle);
  }
  runLog_.End(std::time(nullptr));
  log_.FinishStatusLine(" - failed");
  // After a failed flash the link is dropped, and UpdateButton_Click starts nothing until it is
  // connected again.
  link_.DisconnectFromGame();
  Finish(outcome);
}

void UpdateRun::RestartEnded(bool back) {
  UpdateOutcome outcome;
  outcome.packageVersion = request_.entry.Version;
  outcome.toolOutput = m_.RunOutput;
  if (!back) {
    // The log is still waiting only if MachineIdentified has not already ended it.
    if (runLog_.AwaitingMachine()) {
      runLog_.Line("Result: the machine did not come back after the flash");
      runLog_.End(std::time(nullptr));
    }
    outcome.result = UpdateResult::NotBack;
    Finish(outcome);
    return;
  }
  // MachineIdentified returns early once the log is no longer awaiting the machine, so the
  // after-line is written at most once.
  MachineIdentified();
  outcome.machineVersion = m_.ConnectedGame.Version;
  // Compared as shown: two decimals, the way versions are written on packages and machines.
  const bool same = FormatVersion(outcome.machineVersion, "#0.00", '.') ==
                    FormatVersion(outcome.packageVersion, "#0.00", '.');
  // An update the link reports back counts as Verified only when both versions show the same two
  // decimals.
  outcome.result = same ? UpdateResult::Verified : UpdateResult::OtherVersion;
  Finish(outcome);
}

void UpdateRun::Finish(UpdateOutcome outcome) {
  // running_ and Busy are cleared before the callbacks, so a done or onOutcome handler can start
  // another update.
  running_ = false;
  m_.Busy = false;
  window_.SetPointer(kPointerDefault);
  // Update is enabled again only when an entry is still selected.
  view_.EnableUpdate(updates_.SelectedEntry() != nullptr);
  last_ = std::move(outcome);
  // The version mismatch is told here, before the callbacks, and only the OtherVersion result
  // shows it.
  if (last_.result == UpdateResult::OtherVersion) {
    log_.Say("Update check: machine at version " +
             FormatVersion(last_.machineVersion, "#0.00", '.') + ", package " +
             FormatVersion(last_.packageVersion, "#0.00", '.') + " - failed");
    window_.MsgBox(OtherVersionWarning(last_.packageVersion, last_.machineVersion), kMbOk,
                   kTroubleTitle);
  }
  // done_ is moved out and cleared before the call, so a handler that calls Start can set a new
  // done_ without it being wiped afterwards.
  std::function<void(const UpdateOutcome&)> done = std::move(done_);
  done_ = nullptr;
  if (done) done(last_);
  if (onOutcome) onOutcome(last_);
}

}  // namespace tiltdesk
