#include "run/update_run.h"

#include <ctime>

#include "common/format_version.h"
#include "common/message_box.h"
#include "run/run_report.h"

namespace tiltdesk {

std::string RomFilePrefix(int32_t game, double version) {
  const std::string text = FormatVersion(version, "00.00", '.');
  const std::string digits = text.substr(0, 2) + text.substr(text.size() - 2);
  return "zelkova_" + std::to_string(game) + "_" + digits + "_";
}

std::string RomburnCommandLine(int32_t speed, int32_t game, double version, int parts,
                               int32_t port) {
  std::string line = "romburn -b" + std::to_string(speed) + " -p.\\" + std::to_string(game) +
                     " -f" + RomFilePrefix(game, version);
  if (parts == 2) {
    line += " -sfonly";
  } else if (parts == 1) {
    line += " -gfonly";
  }
  return line + " com" + std::to_string(port);
}

void UpdateRun::MachineIdentified() {
  if (!runLog_.AwaitingMachine()) return;
  runLog_.Line("Machine after: game " + std::to_string(m_.ConnectedGame.Number) + ", version " +
               FormatVersion(m_.ConnectedGame.Version, "#0.00", '.'));
  runLog_.End(std::time(nullptr));
}

void UpdateRun::Restore() {
  window_.SetPointer(kPointerDefault);
  view_.EnableUpdate(true);
}

bool UpdateRun::ConfirmVersion(double packageVersion) {
  const double machine = m_.ConnectedGame.Version;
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
  if (m_.Busy || !selected || !link_.Connected()) return;
  const UpdateFileInfo entry = *selected;

  window_.SetPointer(kPointerHourglass);
  view_.EnableUpdate(false);
  system_.ChangeDirectory(m_.InstallDir);
  if (!ConfirmVersion(entry.Version)) {
    Restore();
    return;
  }
  runLog_.Start(RunLog::FolderFor(m_.IniFilePath), std::time(nullptr));
  BeginRunRecord(runLog_, m_, entry);
  int32_t extracted = program_.ExtractPackage(entry.FullPath);
  if (extracted != 0) {
    const std::string message =
        ExtractFailureText(extracted, program_, m_.InstallDir, m_.ConnectedGame.Number);
    runLog_.Line("Result: " + message);
    window_.MsgBox(WithRunLogLine(message, runLog_), kMbOk, kTroubleTitle);
    runLog_.End(std::time(nullptr));
    Restore();
    return;
  }
  view_.SetProgress(0);
  view_.ShowProgress(true);
  system_.ChangeDirectory(m_.InstallDir);
  const std::string command = RomburnCommandLine(
      m_.CommSpeed, m_.ConnectedGame.Number, entry.Version, view_.ChosenParts(), m_.CommPortNumber);
  log_.Say("Updating Game....");
  window_.DoEvents();
  int32_t result = program_.RunProgram(command, true);
  view_.ShowProgress(false);
  if (result == 0) {
    log_.FinishStatusLine(" - completed");
    log_.Say("Reconnect to machine....");
    view_.ClearGame();
    runLog_.Line("Result: flashed; waiting for the machine to restart");
    runLog_.AwaitMachine(true);
    // The pointer and the disabled Update button stay until the dialogue has the machine back.
    link_.AwaitRestartAfterFlash();
    return;
  }
  const std::string message = FlashFailureText(result, program_);
  runLog_.Line("Result: " + message);
  // Whenever the tool's exit code was read, its output goes with it, whatever the number.
  if (program_.ExitCodeRead()) {
    view_.ShowTrouble(WithRunLogLine(message, runLog_), m_.RunOutput);
  } else {
    window_.MsgBox(WithRunLogLine(message, runLog_), kMbOk, kTroubleTitle);
  }
  runLog_.End(std::time(nullptr));
  Restore();
  log_.FinishStatusLine(" - failed");
  link_.DisconnectFromGame();
}

}  // namespace tiltdesk
