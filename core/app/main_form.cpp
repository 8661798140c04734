/*
 * Models the main window: the constructor builds the control layout, sends every form event to
 * OnEvent, and creates the game link, update library and update run with this window as their
 * views. OnEvent filters events by unload, scan and type, and OnClick dispatches by control name
 * to handlers that mostly forward to link_, updates_ or run_. State is shared through the
 * MainModule (Busy, CommSpeed, CommPortNumber) and the settings file ini_. Form_Load must follow
 * construction, and closing goes QueryUnload, then Form_Unload, then EndProgram.
 */
#include "app/main_form.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "app/comm_settings.h"
#include "app/launch_notices.h"
#include "app/main_form_layout.h"
#include "app/old_shortcuts.h"
#include "common/message_box.h"
#include "common/number_text.h"
#include "link/game_link.h"
#include "run/update_run.h"
#include "updates/update_library.h"

namespace tiltdesk {

// ini_ starts with an empty path and is only given the real one in LoadProgramState, so nothing
// may read settings before that. ui_ is declared first, so the status text caption that log_
// writes into already exists.
MainForm::MainForm(MainModule& module, MainFormServices services)
    : ui_(MakeMainFormLayout()),
      m_(module),
      host_(services.host),
      system_(services.system),
      fs_(services.fs),
      serial_(services.serial),
      commPort_(services.serial),
      locale_(std::move(services.locale)),
      extraDrives_(std::move(services.extraDrives)),
      ini_(services.fs, ""),
      log_(module, ui_("StatusText").caption) {
  // The captions stay "Com1" and "Com2"; the device each one means is shown on pointing at it.
  for (int i = 0; i < 2; ++i) ui_("Option2", i).toolTip = serial_.DeviceText(i + 1);
  ui_.handler = [this](const std::string& control, int index, FormEvent event,
                       const EventArgs& args) { OnEvent(control, index, event, args); };
  WindowView& window = *this;
  // The static_casts pick which privately inherited view each part receives.
  link_ = std::make_unique<GameLink>(m_, window, static_cast<LinkView&>(*this), log_, commPort_,
                                     locale_.decimalSeparator);
  updates_ = std::make_unique<UpdateLibrary>(m_, window, static_cast<UpdateListView&>(*this), log_,
                                             fs_, locale_);
  ProcessRunner* runner = services.runner;
  // With no runner supplied, the window owns a real one wrapped with the launch notices.
  // ownRunner_ is declared before run_, so it is destroyed after the run that refers to it.
  if (!runner) {
    ownRunner_ = MakeLaunchingRunner(MakeRealProcessRunner(), MakeLaunchNotices(m_, log_, *this));
    runner = ownRunner_.get();
  }
  run_ = std::make_unique<UpdateRun>(m_, window, static_cast<RunView&>(*this), log_, *link_,
                                     *updates_, system_, *runner);
  RunGuard& guard = run_->program().guard();
  // Returns true only when the technician answers Yes to the stall question, which carries the
  // stalled time from the guard.
  guard.onStall = [this, &guard] {
    return MsgBox(StallQuestion(guard.StallMs()), kMbYesNo + kMbQuestion, kTroubleTitle) == kIdYes;
  };
  guard.onWarn = [this] { host_.ShowNotice(kStopWarning, kNoticeTitle); };
}

// Defined here because the unique_ptr members hold types that the header only declares.
MainForm::~MainForm() = default;

void MainForm::OnEvent(const std::string& control, int index, FormEvent event,
                       const EventArgs& args) {
  // Unload questions are handled before the scan check, so closing during a scan is still decided
  // by Form_QueryUnload. A null cancel pointer leaves nothing to answer.
  if (event == FormEvent::QueryUnload) {
    if (args.cancel) Form_QueryUnload(args.cancel);
    return;
  }
  // During a scan the window paints and answers, but starts nothing: a click gets the busy
  // notice; the mouse-up and double click that come with clicks are dropped.
  if (updates_->Scanning()) {
    if (event == FormEvent::Click) MsgBox(kBusyMessage, kMbOk, kNoticeTitle);
    return;
  }
  // Only the About button reacts to a mouse-up.
  if (event == FormEvent::MouseUp) {
    if (control == "AboutButton") AboutButton_MouseUp(args.button, args.shift, args.x, args.y);
    return;
  }
  if (event == FormEvent::DblClick) {
    if (control == "UpdateListBox") UpdateListBox_DblClick();
    return;
  }
  // Every remaining event is treated as a click.
  OnClick(control, index);
}

void MainForm::OnClick(const std::string& control, int index) {
  // An option button is chosen first; then the speed and port options act on it.
  if (control == "Option1" || control == "Option2" || control == "UpdatePartsOptions") {
    ui_.ChooseOption(control, index);
    // The parts options have no handler; their choice is read later through ChosenParts.
    if (control == "Option1") SpeedOption_Click(index);
    if (control == "Option2") PortOption_Click(index);
    return;
  }
  using Click = void (MainForm::*)();
  // "Command1" is the Exit button. A control name not in this table is ignored.
  static const std::pair<const char*, Click> kClicks[] = {
      {"ConnectButton", &MainForm::ConnectButton_Click},
      {"ScanButton", &MainForm::ScanButton_Click},
      {"Command1", &MainForm::ExitButton_Click},
      {"AboutButton", &MainForm::AboutButton_Click},
      {"UpdateListBox", &MainForm::UpdateListBox_Click},
      {"UpdateButton", &MainForm::UpdateButton_Click},
  };
  for (const auto& [name, click] : kClicks) {
    if (control == name) {
      (this->*click)();
      return;
    }
  }
}

// Only boxes with the trouble title are counted as failures, with empty details. A count rather
// than a flag keeps MessageBoxOpen true until the last open box closes.
int MainForm::MsgBox(const std::string& prompt, int style, const std::string& title) {
  if (title == kTroubleTitle) {
    ++troubleCount_;
    lastTrouble_ = Trouble{title, prompt, ""};
  }
  ++openMessageBoxes_;
  int answer = host_.MsgBox(prompt, style, title);
  --openMessageBoxes_;
  return answer;
}

void MainForm::EndProgram() {
  // ended_ is set first so Form_Load can see that SetCommOptions ended the program.
  ended_ = true;
  host_.EndProgram();
}

bool MainForm::Form_Load() {
  // A second copy ends at once, before any settings are read or written.
  if (system_.PreviousInstanceRunning()) {
    EndProgram();
    return false;
  }
  // This must come before the port and speed steps, which read and write ini_.
  LoadProgramState();
  ui_.title = "Marvolt Update Manager";
  RemoveOldShortcuts(system_, fs_);
  PortMap_ = ProbeCommPorts(commPort_);
  SetCommOptions();
  // SetCommOptions ends the program when no port opened; the remaining steps are then skipped.
  if (ended_) return false;
  SelectStartupSpeed();
  updates_->LoadDrives(extraDrives_);
  ui_.loaded = true;
  return true;
}

void MainForm::LoadProgramState() {
  // For example, 1 + 30 / 100.0 gives 1.3.
  m_.ProgramVersion = kProgramVersionMajor + kProgramVersionMinor / 100.0;
  m_.InstallDir = system_.CurrentDirectory();
  m_.IniFilePath = m_.InstallDir + kPathSeparator + kIniFileName;
  ini_ = IniFile(fs_, m_.IniFilePath);
}

void MainForm::Form_QueryUnload(int* cancel) {
  // Unlike ExitButton_Click, this also refuses during a scan.
  if (m_.Busy || updates_->Scanning()) {
    BusyNotice();
    *cancel = 1;
  }
}

void MainForm::Form_Unload() {
  // Each step ends on a run-time failure with its reason in the status log, so the next one
  // still runs.
  auto step = [this](const char* what, const std::function<void()>& run) {
    // Only run-time errors and lack of memory are caught; any other exception leaves the remaining
    // steps unrun. For example, a runtime_error "x" in the first step logs "Closing the About
    // window failed: x", and the unpacked files are still deleted.
    try {
      run();
    } catch (const std::runtime_error& e) {
      log_.Say(std::string(what) + " failed: " + e.what());
    } catch (const std::bad_alloc&) {
      log_.Say(std::string(what) + " failed: out of memory");
    }
  };
  step("Closing the About window", [this] { about_.Unload(host_); });
  step("Removing the unpacked update files", [this] { updates_->DeleteExtractedRomFiles(); });
}

bool MainForm::RequestClose(const std::function<void()>& accepted) {
  int cancel = 0;
  EventArgs args;
  args.cancel = &cancel;
  // Raising the event through the form sends it through OnEvent to Form_QueryUnload, the same path
  // the window's own close takes.
  ui_.Raise(std::string(), -1, FormEvent::QueryUnload, args);
  if (cancel) return false;
  if (accepted) accepted();
  Form_Unload();
  EndProgram();
  return true;
}

bool MainForm::RefusedWhileBusy() {
  if (!m_.Busy) return false;
  BusyNotice();
  return true;
}

void MainForm::DrivesChanged() {
  updates_->RefreshDrives();
}

void MainForm::AddDriveFolder(const std::string& path) {
  updates_->AddDriveFolder(path);
}

void MainForm::ExitButton_Click() {
  // Only Busy is checked here: during a scan OnEvent drops the click before it gets this far.
  if (m_.Busy) {
    BusyNotice();
    return;
  }
  Form_Unload();
  EndProgram();
}

void MainForm::AboutButton_Click() {
  about_.Show(host_, m_.ProgramVersion, locale_.decimalSeparator);
}

void MainForm::AboutButton_MouseUp(int, int shift, float, float) {
  // Only a mouse-up with shift state 3 offers the disable question; any other mouse-up does
  // nothing.
  if (shift != 3) return;
  // Refused before the question: the answer could only be refused in turn.
  if (m_.Busy) {
    BusyNotice();
    return;
  }
  int answer = MsgBox("Click OK to disable update. Click Cancel to leave update in current state.",
                      kMbOkCancel + kMbQuestion, kNoticeTitle);
  // Cancel leaves the update state untouched.
  if (answer == kIdOk) link_->SendRomburnDisable();
}

bool MainForm::StopRequest() {
  // The guard takes the request first while a program run is under way. Otherwise a busy update
  // refuses with the notice, and only an idle program returns false.
  if (run_->program().guard().Request()) return true;
  if (!m_.Busy) return false;
  BusyNotice();
  return true;
}

void MainForm::QuerySuspend(int* cancel) {
  // Only an update blocks suspending; a scan does not.
  if (m_.Busy) *cancel = 1;
}

void MainForm::SelectStartupSpeed() {
  // All speed options are cleared first so that only the stored one ends up chosen.
  for (int i = 0; i < kCommSpeedCount; ++i) ui_("Option1", i).value = false;
  const int chosen = StoredSpeedOption(ini_);
  ui_.ChooseOption("Option1", chosen);
  SpeedOption_Click(chosen);
  StoreSpeed(ini_, m_.CommSpeed);
}

void MainForm::SpeedOption_Click(int index) {
  // Index 2 gives 38400, for example. An index out of range keeps the old speed, which is still
  // written back.
  if (index >= 0 && index < kCommSpeedCount) {
    m_.CommSpeed = kCommSpeeds[index];
  } else {
    MsgBox("Internal error Option1_Click(" + std::to_string(index) + ")", kMbOk, kTroubleTitle);
  }
  StoreSpeed(ini_, m_.CommSpeed);
}

void MainForm::PortOption_Click(int index) {
  // Choosing the current port does nothing, which also ends the recursion below.
  if (index == m_.CommPortNumber - 1) return;
  // While connected, the choice is undone: the option goes back to the current port, and the
  // recursive call returns at once because the index now matches.
  if (link_->Connected()) {
    ui_.ChooseOption("Option2", m_.CommPortNumber - 1);
    PortOption_Click(m_.CommPortNumber - 1);
    return;
  }
  m_.CommPortNumber = index + 1;
  StorePort(ini_, m_.CommPortNumber);
}

void MainForm::SetCommOptions() {
  // PortMap_ holds 'T' for each port that opened. Only its first two entries have option buttons.
  ui_("Option2", 0).enabled = PortMap_.size() > 0 && PortMap_[0] == 'T';
  ui_("Option2", 1).enabled = PortMap_.size() > 1 && PortMap_[1] == 'T';
  m_.CommPortNumber = StoredPort(ini_, PortMap_.size());
  // If the stored port did not open, the first one that did is used instead. For example, with map
  // "FT" and stored port 1, find returns 1 and the port becomes 2.
  if (PortMap_[m_.CommPortNumber - 1] != 'T') {
    size_t first = PortMap_.find('T');
    if (first == std::string::npos) {
      std::string text = "It does not appear that there is any available communications port.";
      std::string why = WhyNoPort(serial_);
      if (!why.empty()) text += "\n" + why;
      MsgBox(text, kMbOk, kTroubleTitle);
      EndProgram();
      return;
    }
    m_.CommPortNumber = static_cast<int32_t>(first) + 1;
  }
  ui_.ChooseOption("Option2", m_.CommPortNumber - 1);
  PortOption_Click(m_.CommPortNumber - 1);
  StorePort(ini_, m_.CommPortNumber);
}

// The game link and the update library own these; the main window routes to them.
void MainForm::DialogueTick() {
  // A tick that arrives while a message box opened from a tick is on screen is dropped: the
  // dialogue must not move on under the user's eyes.
  if (MessageBoxOpen()) return;
  // Nor while a scan lets window events run: the dialogue waits for the scan as it always did.
  if (updates_->Scanning()) return;
  // The link advances its dialogue only when neither of the checks above held it back.
  link_->DialogueTick();
}
void MainForm::ConnectButton_Click() {
  link_->ConnectButton_Click();
}
void MainForm::ScanButton_Click() {
  updates_->ScanButton_Click();
}
// A run took its entry and parts at the click; choosing during it changes nothing, and the list
// is filled anew once the machine is back.
void MainForm::UpdateListBox_Click() {
  if (m_.Busy) return;
  updates_->UpdateListBox_Click();
}
void MainForm::UpdateListBox_DblClick() {
  if (m_.Busy) return;
  updates_->UpdateListBox_DblClick();
}

// These are the list's items as the window holds them, not as the library computed them.
const std::vector<std::string>& MainForm::UpdateListTexts() const {
  return ui_("UpdateListBox").items;
}

void MainForm::UpdateButton_Click() {
  run_->UpdateButton_Click();
}

// The label and the bar are shown and hidden together.
void MainForm::ShowProgress(bool visible) {
  ui_("UpdateProgressLabel").visible = visible;
  ui_("UpdateProgressBar").visible = visible;
}

void MainForm::SetProgress(int percent) {
  ui_("UpdateProgressBar").progress = percent;
}

void MainForm::ShowTrouble(const std::string& message,
                           const std::array<std::string, 8>& runOutput) {
  // The trouble dialog is recorded like a trouble message box, but its details come from the run's
  // output lines.
  ++troubleCount_;
  lastTrouble_ = Trouble{kTroubleTitle, message, MsgBoxForm::Details(runOutput)};
  msgBox_.ShowTrouble(host_, message, runOutput);
}

ProcessRunner::WaitResult MainForm::WaitWhileResponsive(ProcessRunner& runner, int32_t process,
                                                        int timeoutMs) {
  // The wait goes through the host so the window keeps answering while the process runs.
  return host_.WaitForProcess(runner, process, timeoutMs);
}

void MainForm::ShowGame(const std::string& number, const std::string& version) {
  ui_("GameNumber").caption = number;
  ui_("GameVersion").caption = version;
  // run_ may still be null here, because the link is built before the run in the constructor.
  if (!number.empty() && run_) run_->MachineIdentified();
}

void MainForm::ShowConnectButton(bool connected, bool enabled) {
  Control& button = ui_("ConnectButton");
  button.caption = connected ? "Disconnect from Game" : "Connect to Game";
  button.enabled = enabled;
  // Losing the connection also disables the Update button.
  if (!connected) EnableUpdate(false);
}

void MainForm::EnableConnectButton(bool enabled) {
  ui_("ConnectButton").enabled = enabled;
}

void MainForm::EnableScan(bool enabled) {
  ui_("ScanButton").enabled = enabled;
}

void MainForm::SetTimerInterval(int ms) {
  ui_("Timer1").interval = ms;
}

int MainForm::TimerInterval() const {
  return ui_("Timer1").interval;
}

void MainForm::RefillUpdateList() {
  updates_->SearchAndFillUpdateList();
}

void MainForm::ClearUpdateList() {
  updates_->ClearUpdateList();
}

void MainForm::ShowUpdateList(const std::vector<std::string>& items) {
  Control& list = ui_("UpdateListBox");
  list.items = items;
  // New items always start with nothing selected.
  list.listIndex = -1;
}

int MainForm::SelectedUpdate() const {
  const Control& list = ui_("UpdateListBox");
  // An empty list reports -1 whatever listIndex holds.
  return list.items.empty() ? -1 : list.listIndex;
}

void MainForm::EnableUpdate(bool enabled) {
  // An update needs a machine to write to, and one update at a time.
  ui_("UpdateButton").enabled = enabled && link_->Connected() && !m_.Busy;
}

void MainForm::BusyNotice() {
  host_.ShowNotice(kBusyMessage, kNoticeTitle);
}

bool MainForm::UpdateEnabled() const {
  return ui_("UpdateButton").enabled;
}

void MainForm::ShowPartsOptions(const std::array<bool, 3>& enabled, int chosen) {
  for (int i = 0; i < 3; ++i) {
    ui_("UpdatePartsOptions", i).enabled = enabled[static_cast<size_t>(i)];
    // kClearParts clears every option value. A negative chosen value then leaves no option chosen.
    if (chosen == kClearParts) ui_("UpdatePartsOptions", i).value = false;
  }
  if (chosen >= 0) ui_.ChooseOption("UpdatePartsOptions", chosen);
}

int MainForm::ChosenParts() const {
  for (int i = 0; i < 3; ++i) {
    // Returns the index of the first chosen option, in the order of the parts captions, or -1 when
    // none is chosen.
    if (ui_("UpdatePartsOptions", i).value) return i;
  }
  return -1;
}

void MainForm::ShowDrives(const std::vector<std::string>& items, int selected) {
  Control& list = ui_("Drive1");
  list.items = items;
  // The selection is taken as given, -1 included.
  list.listIndex = selected;
}

int MainForm::SelectedDriveIndex() const {
  return ui_("Drive1").listIndex;
}

void MainForm::StartUpdate() {
  // Raising the click through the form gives it the same routing as a user's click, including the
  // scan check in OnEvent.
  ui_.Raise("UpdateButton", -1, FormEvent::Click);
}

}  // namespace tiltdesk
