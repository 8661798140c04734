/*
 * Drives the main window through the same handlers its controls call, then reads the outcome back
 * from the form's controls, its link and the shared module. Connect and Disconnect both press the
 * one connect button, guarded by the link's state, and RunDialogue advances the dialogue one timer
 * interval per tick.
 */
#include "app/session.h"

#include "link/game_link.h"
#include "run/update_run.h"
#include "updates/update_library.h"

namespace tiltdesk {

bool Session::Start() {
  return form_.Form_Load();
}

bool Session::PortAvailable(int port) const {
  const std::string& map = form_.PortMap();
  // Port n is available when the port map holds 'T' at index n-1, so COM3 reads map[2]; a port
  // beyond the map's length is refused.
  return port >= 1 && static_cast<size_t>(port) <= map.size() && map[port - 1] == 'T';
}

bool Session::ChoosePort(int port) {
  if (!PortAvailable(port)) return false;
  form_.ui().ChooseOption("Option2", port - 1);
  form_.PortOption_Click(port - 1);
  // The choice counts only if the click handler actually took the port into the module.
  return form_.module().CommPortNumber == port;
}

bool Session::Connected() const {
  return form_.link().Connected();
}

void Session::Connect() {
  if (!Connected()) form_.ConnectButton_Click();
}

void Session::Disconnect() {
  if (Connected()) form_.ConnectButton_Click();
}

bool Session::DialogueRunning() const {
  return form_.link().DialogueRunning();
}

int Session::TickInterval() const {
  return form_.ui()("Timer1").interval;
}

long Session::RunDialogue(const std::function<void(int ms)>& wait, long maxTicks,
                          const std::function<void()>& afterTick) {
  long ticks = 0;
  // The limit is checked before each wait, so with maxTicks 0 a running dialogue returns -1
  // without any tick. The loop also stops once the program has ended.
  while (DialogueRunning() && !Ended()) {
    if (ticks >= maxTicks) return -1;
    wait(TickInterval());
    Tick();
    ++ticks;
    if (afterTick) afterTick();
  }
  return ticks;
}

bool Session::RequestDisable() {
  // The window's hidden gesture: Shift+Ctrl on the About button asks first, then sends.
  form_.AboutButton_MouseUp(1, 3, 0, 0);
  // The gesture counts as sent only when a dialogue started in the disable-command mode.
  return DialogueRunning() && form_.link().ConnectMode() == kConnectDisableCommand;
}

bool Session::Scan(const std::string& folder) {
  form_.updates().AddDriveFolder(folder);
  int before = TroubleCount();
  form_.ScanButton_Click();
  // Success means the scan showed no new trouble, judged by comparing the count before and after.
  return TroubleCount() == before;
}

bool Session::ScanFor(const std::string& folder, int32_t game) {
  form_.module().ConnectedGame.Number = game;
  return Scan(folder);
}

void Session::ListFor(int32_t game) {
  form_.module().ConnectedGame.Number = game;
  form_.updates().SearchAndFillUpdateList();
}

bool Session::SelectUpdate(int index) {
  if (index < 0 || static_cast<size_t>(index) >= OfferedUpdates().size()) return false;
  form_.ui()("UpdateListBox").listIndex = index;
  form_.UpdateListBox_Click();
  return form_.updates().SelectedEntry() != nullptr;
}

bool Session::ChooseParts(int parts) {
  // Refuses parts outside 0..2, and options the chosen package left disabled, before choosing.
  if (parts < 0 || parts > 2 || !form_.ui()("UpdatePartsOptions", parts).enabled) return false;
  form_.ui().ChooseOption("UpdatePartsOptions", parts);
  return true;
}

void Session::Update() {
  form_.UpdateButton_Click();
}

const UpdateOutcome& Session::LastOutcome() const {
  return form_.run().LastOutcome();
}

RunGuard& Session::Guard() {
  return form_.run().program().guard();
}

int Session::Progress() const {
  return static_cast<int>(form_.ui()("UpdateProgressBar").progress);
}

bool Session::ProgressShown() const {
  return form_.ui()("UpdateProgressBar").visible;
}

std::vector<std::string> Session::OfferedUpdates() const {
  return form_.UpdateListTexts();
}

const std::vector<UpdateFileInfo>& Session::OfferedEntries() const {
  return form_.updates().UpdateListFiles();
}

std::vector<std::string> Session::StatusLines() const {
  std::vector<std::string> lines;
  const std::string& text = form_.statusLog().Text();
  if (text.empty()) return lines;
  size_t pos = 0;
  while (true) {
    size_t br = text.find("\r\n", pos);
    if (br == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, br - pos));
    // This skips both characters of CR LF. Text that ends in CR LF yields a final empty line, so
    // "a\r\nb\r\n" gives "a", "b" and "".
    pos = br + 2;
  }
  return lines;
}

}  // namespace tiltdesk
