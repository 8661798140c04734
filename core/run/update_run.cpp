#include "run/update_run.h"

#include "common/format_version.h"
#include "common/message_box.h"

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
  int32_t extracted = program_.ExtractPackage(entry.FullPath);
  if (extracted != 0) {
    window_.MsgBox("Unable to extract update files [" + std::to_string(extracted) + "].\r" +
                       "Check for sufficient space in " + m_.InstallDir,
                   kMbOk, kTroubleTitle);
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
    // The pointer and the disabled Update button stay until the dialogue has the machine back.
    link_.AwaitRestartAfterFlash();
    return;
  }
  const std::string message =
      "Unable to update due to romburn failure [" + std::to_string(result) + "]";
  if (result > 0) {
    view_.ShowTrouble(message, m_.RunOutput);
  } else {
    window_.MsgBox(message, kMbOk, kTroubleTitle);
  }
  Restore();
  log_.FinishStatusLine(" - failed");
  link_.DisconnectFromGame();
}

}  // namespace tiltdesk
