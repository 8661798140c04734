#include "app/main_form.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "app/launch_notices.h"
#include "common/message_box.h"
#include "common/number_text.h"
#include "link/game_link.h"
#include "run/update_run.h"
#include "updates/update_library.h"

namespace tiltdesk {

const char kIniSection[] = "MRVOLTUM";
const char kIniFileName[] = "MRVOLTUM.INI";

namespace {

const int kSpeeds[5] = {115200, 57600, 38400, 19200, 9600};

Control Make(const std::string& name, int index, ControlKind kind, const std::string& caption,
             int left, int top, int width, int height, const std::string& container = "") {
  Control c;
  c.name = name;
  c.index = index;
  c.kind = kind;
  c.caption = caption;
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  c.container = container;
  return c;
}

// Why the ports did not open, COM1 first, each cause once. A missing device is told only when
// no port says more: a device that exists but is refused is the one the user came for.
std::string WhyNoPort(const SerialPort& serial) {
  std::vector<std::string> causes, missing;
  for (int n = 1; n <= 2; ++n) {
    Error error = serial.LastOpenError(n);
    if (error.text.empty()) continue;
    std::vector<std::string>& list = error.notFound ? missing : causes;
    if (std::find(list.begin(), list.end(), error.text) == list.end()) list.push_back(error.text);
  }
  std::string why;
  for (const std::string& cause : causes.empty() ? missing : causes)
    why += (why.empty() ? "" : "\n") + cause;
  return why;
}

}  // namespace

Form MakeMainFormLayout() {
  Form f("MainForm", "Marvolt Update Manager", 9420, 6375);
  using K = ControlKind;
  f.Add(Make("Image1", -1, K::Picture, "", 0, 0, 4800, 2400)).accessibleName = "Marvolt picture";
  f.Add(Make("ConnectButton", -1, K::PushButton, "Connect to Game", 4920, 120, 4455, 375));
  f.Add(Make("ScanButton", -1, K::PushButton, "Scan Drive for Updates", 4920, 600, 4455, 375))
      .enabled = false;
  f.Add(Make("Drive1", -1, K::DriveList, "", 4920, 1080, 4455, 315)).accessibleName = "Drive";
  f.Add(Make("Command1", -1, K::PushButton, "Exit", 4920, 1440, 4455, 375));
  f.Add(Make("AboutButton", -1, K::PushButton, "About Marvolt Update Manager", 4920, 1920, 4455,
             375));
  f.Add(Make("Frame1", -1, K::Frame, "Connection Speed (Baud)", 120, 2400, 2055, 2175));
  for (int i = 0; i < 5; ++i) {
    f.Add(Make("Option1", i, K::OptionButton, std::to_string(kSpeeds[i]), 240, 360 + 360 * i, 1455,
               255, "Frame1"));
  }
  f.Add(Make("Frame2", -1, K::Frame, "Connection Port", 2280, 2400, 1455, 2175));
  for (int i = 0; i < 2; ++i) {
    f.Add(Make("Option2", i, K::OptionButton, "Com" + std::to_string(i + 1), 240, 360 + 360 * i,
               975, 255, "Frame2"));
  }
  f.Add(Make("Frame3", -1, K::Frame, "Update Programs", 3840, 2400, 2535, 2175));
  const char* parts[3] = {"Game and Sound Programs", "Game Program Only", "Sound Program Only"};
  for (int i = 0; i < 3; ++i) {
    f.Add(Make("UpdatePartsOptions", i, K::OptionButton, parts[i], 120, 240 + 480 * i, 2295, 375,
               "Frame3"))
        .enabled = false;
  }
  f.Add(Make("GameNumber", -1, K::Label, "", 6480, 2520, 2895, 255));
  f.Add(Make("GameVersion", -1, K::Label, "", 6480, 2760, 2895, 255));
  Control& status = f.Add(Make("StatusText", -1, K::TextBox, "", 6480, 3120, 2895, 1485));
  status.multiLine = status.readOnly = status.verticalScrollBar = true;
  status.accessibleName = "Status";
  f.Add(Make("Label1", -1, K::Label, "Select Update Version", 120, 4680, 4455, 255));
  f.Add(Make("UpdateListBox", -1, K::ListBox, "", 120, 4920, 4455, 1425)).labelledBy = "Label1";
  f.Add(Make("UpdateButton", -1, K::PushButton, "Update", 4680, 4920, 4695, 375)).enabled = false;
  f.Add(Make("UpdateProgressLabel", -1, K::Label, "Update Progress", 4680, 5400, 4695, 255))
      .visible = false;
  Control& progress =
      f.Add(Make("UpdateProgressBar", -1, K::ProgressBar, "", 4680, 5880, 4695, 375));
  progress.visible = false;
  progress.labelledBy = "UpdateProgressLabel";
  f.Add(Make("Timer1", -1, K::Timer, "", 0, 0, 0, 0)).visible = false;
  f.Add(Make("CommPortControl", -1, K::SerialPort, "", 0, 0, 0, 0)).visible = false;
  f.Add(Make("SysInfo1", -1, K::SystemEvents, "", 0, 0, 0, 0)).visible = false;
  return f;
}

MainForm::MainForm(MainModule& module, MainFormServices services)
    : ui_(MakeMainFormLayout()),
      m_(module),
      host_(services.host),
      system_(services.system),
      fs_(services.fs),
      serial_(services.serial),
      CommPortControl1(services.serial),
      locale_(std::move(services.locale)),
      extraDrives_(std::move(services.extraDrives)),
      ini_(services.fs, ""),
      log_(module, ui_("StatusText").caption) {
  // The captions stay "Com1" and "Com2"; the device each one means is shown on pointing at it.
  for (int i = 0; i < 2; ++i) ui_("Option2", i).toolTip = serial_.DeviceText(i + 1);
  ui_.handler = [this](const std::string& control, int index, FormEvent event,
                       const EventArgs& args) { OnEvent(control, index, event, args); };
  WindowView& window = *this;
  link_ = std::make_unique<GameLink>(m_, window, static_cast<LinkView&>(*this), log_,
                                     CommPortControl1, locale_.decimalSeparator);
  updates_ = std::make_unique<UpdateLibrary>(m_, window, static_cast<UpdateListView&>(*this), log_,
                                             fs_, locale_);
  ProcessRunner* runner = services.runner;
  if (!runner) {
    ownRunner_ = MakeLaunchingRunner(MakeRealProcessRunner(), MakeLaunchNotices(m_, log_, *this));
    runner = ownRunner_.get();
  }
  run_ = std::make_unique<UpdateRun>(m_, window, static_cast<RunView&>(*this), log_, *link_,
                                     *updates_, system_, *runner);
  RunGuard& guard = run_->program().guard();
  guard.onStall = [this, &guard] {
    return MsgBox(StallQuestion(guard.StallMs()), kMbYesNo + kMbQuestion, kTroubleTitle) == kIdYes;
  };
  guard.onWarn = [this] { host_.ShowNotice(kStopWarning, kNoticeTitle); };
}

MainForm::~MainForm() = default;

void MainForm::OnEvent(const std::string& control, int index, FormEvent event,
                       const EventArgs& args) {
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
  if (event == FormEvent::MouseUp) {
    if (control == "AboutButton") AboutButton_MouseUp(args.button, args.shift, args.x, args.y);
    return;
  }
  if (event == FormEvent::DblClick) {
    if (control == "UpdateListBox") UpdateListBox_DblClick();
    return;
  }
  if (control == "ConnectButton") {
    ConnectButton_Click();
  } else if (control == "ScanButton") {
    ScanButton_Click();
  } else if (control == "Command1") {
    Command1_Click();
  } else if (control == "AboutButton") {
    AboutButton_Click();
  } else if (control == "Option1") {
    ui_.ChooseOption("Option1", index);
    Option1_Click(index);
  } else if (control == "Option2") {
    ui_.ChooseOption("Option2", index);
    Option2_Click(index);
  } else if (control == "UpdatePartsOptions") {
    ui_.ChooseOption("UpdatePartsOptions", index);
  } else if (control == "UpdateListBox") {
    UpdateListBox_Click();
  } else if (control == "UpdateButton") {
    UpdateButton_Click();
  }
}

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
  ended_ = true;
  host_.EndProgram();
}

bool MainForm::Form_Load() {
  if (system_.PreviousInstanceRunning()) {
    EndProgram();
    return false;
  }
  LoadProgramState();
  ui_.title = "Marvolt Update Manager";
  RemoveOldShortcuts();
  PortMap_ = ProbeCommPorts();
  SetCommOptions();
  if (ended_) return false;
  SelectStartupSpeed();
  updates_->LoadDrives(extraDrives_);
  ui_.loaded = true;
  return true;
}

void MainForm::LoadProgramState() {
  m_.ProgramVersion = kProgramVersionMajor + kProgramVersionMinor / 100.0;
  m_.InstallDir = system_.CurrentDirectory();
  m_.IniFilePath = m_.InstallDir + kPathSeparator + kIniFileName;
  ini_ = IniFile(fs_, m_.IniFilePath);
}

void MainForm::RemoveOldShortcuts() {
  std::string windows = system_.WindowsDirectory();
  if (windows.empty()) return;
  std::string folder = windows + "\\Start Menu\\Programs\\Marvolt Update Manager\\";
  for (const char* name :
       {"COM1 Update of Marvolt.lnk", "COM2 Update of Marvolt.lnk",
        "COM1 PROTOTYPE Marvolt Update.lnk", "COM2 PROTOTYPE Marvolt Update.lnk"}) {
    fs_.DeleteFile(folder + name, nullptr);
  }
}

void MainForm::Form_QueryUnload(int* cancel) {
  if (m_.Busy || updates_->Scanning()) {
    BusyNotice();
    *cancel = 1;
  }
}

void MainForm::Form_Unload() {
  // Each step ends quietly on a run-time failure so the next one still runs.
  try {
    about_.Unload(host_);
  } catch (const std::runtime_error&) {
  } catch (const std::bad_alloc&) {
  }
  try {
    updates_->DeleteExtractedRomFiles();
  } catch (const std::runtime_error&) {
  } catch (const std::bad_alloc&) {
  }
}

void MainForm::Command1_Click() {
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
  if (shift != 3) return;
  // Refused before the question: the answer could only be refused in turn.
  if (m_.Busy) {
    BusyNotice();
    return;
  }
  int answer = MsgBox("Click OK to disable update. Click Cancel to leave update in current state.",
                      kMbOkCancel + kMbQuestion, kNoticeTitle);
  if (answer == kIdOk) link_->SendRomburnDisable();
}

bool MainForm::StopRequest() {
  if (run_->program().guard().Request()) return true;
  if (!m_.Busy) return false;
  BusyNotice();
  return true;
}

void MainForm::SysInfo1_QuerySuspend(int* cancel) {
  if (m_.Busy) *cancel = 1;
}

void MainForm::SelectStartupSpeed() {
  std::string text;
  int count = ini_.GetString(kIniSection, "COMSPEED", "115200", 20, &text);
  if (count < 4 || !IsNumericText(text)) text = "115200";
  for (int i = 0; i < 5; ++i) ui_("Option1", i).value = false;
  // A stored speed that passed the check is honoured: technicians expect their speed to persist.
  long long speed = 0;
  int chosen = 0;
  if (NumericTextToWhole(text, &speed)) {
    for (int i = 0; i < 5; ++i) {
      if (speed == kSpeeds[i]) chosen = i;
    }
  }
  ui_.ChooseOption("Option1", chosen);
  Option1_Click(chosen);
  ini_.WriteString(kIniSection, "COMSPEED", std::to_string(m_.CommSpeed));
}

void MainForm::Option1_Click(int index) {
  if (index >= 0 && index <= 4) {
    m_.CommSpeed = kSpeeds[index];
  } else {
    MsgBox("Internal error Option1_Click(" + std::to_string(index) + ")", kMbOk, kTroubleTitle);
  }
  ini_.WriteString(kIniSection, "COMSPEED", std::to_string(m_.CommSpeed));
}

void MainForm::Option2_Click(int index) {
  if (index == m_.CommPortNumber - 1) return;
  if (link_->Connected()) {
    ui_.ChooseOption("Option2", m_.CommPortNumber - 1);
    Option2_Click(m_.CommPortNumber - 1);
    return;
  }
  m_.CommPortNumber = index + 1;
  ini_.WriteString(kIniSection, "COMPORT", std::to_string(m_.CommPortNumber));
}

std::string MainForm::ProbeCommPorts() {
  std::string result = "FFFF";
  CommPortControl1.Settings = "9600,N,8,1";
  for (int n = 2; n >= 1; --n) {
    CommPortControl1.CommPort = n;
    if (CommPortControl1.SetPortOpen(true)) {
      result[n - 1] = 'T';
      CommPortControl1.SetPortOpen(false);
    }
  }
  return result;
}

void MainForm::SetCommOptions() {
  ui_("Option2", 0).enabled = PortMap_.size() > 0 && PortMap_[0] == 'T';
  ui_("Option2", 1).enabled = PortMap_.size() > 1 && PortMap_[1] == 'T';
  m_.CommPortNumber = ini_.GetInt(kIniSection, "COMPORT", 1);
  if (m_.CommPortNumber > static_cast<int>(PortMap_.size()) || m_.CommPortNumber < 1)
    m_.CommPortNumber = 1;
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
  Option2_Click(m_.CommPortNumber - 1);
  ini_.WriteString(kIniSection, "COMPORT", std::to_string(m_.CommPortNumber));
}

// The game link and the update library own these; the main window routes to them.
void MainForm::Timer1_Timer() {
  // A tick that arrives while a message box opened from a tick is on screen is dropped: the
  // dialogue must not move on under the user's eyes.
  if (MessageBoxOpen()) return;
  // Nor while a scan lets window events run: the dialogue waits for the scan as it always did.
  if (updates_->Scanning()) return;
  link_->Timer1_Timer();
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

const std::vector<std::string>& MainForm::UpdateListTexts() const {
  return ui_("UpdateListBox").items;
}

void MainForm::UpdateButton_Click() {
  run_->UpdateButton_Click();
}

void MainForm::ShowProgress(bool visible) {
  ui_("UpdateProgressLabel").visible = visible;
  ui_("UpdateProgressBar").visible = visible;
}

void MainForm::SetProgress(int percent) {
  ui_("UpdateProgressBar").progress = percent;
}

void MainForm::ShowTrouble(const std::string& message,
                           const std::array<std::string, 8>& runOutput) {
  ++troubleCount_;
  lastTrouble_ = Trouble{kTroubleTitle, message, MsgBoxForm::Details(runOutput)};
  msgBox_.ShowTrouble(host_, message, runOutput);
}

int32_t MainForm::WaitWhileResponsive(ProcessRunner& runner, int32_t process, int timeoutMs) {
  return host_.WaitForProcess(runner, process, timeoutMs);
}

void MainForm::ShowGame(const std::string& number, const std::string& version) {
  ui_("GameNumber").caption = number;
  ui_("GameVersion").caption = version;
  if (!number.empty() && run_) run_->MachineIdentified();
}

void MainForm::ShowConnectButton(bool connected, bool enabled) {
  Control& button = ui_("ConnectButton");
  button.caption = connected ? "Disconnect from Game" : "Connect to Game";
  button.enabled = enabled;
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
  list.listIndex = -1;
}

int MainForm::SelectedUpdate() const {
  const Control& list = ui_("UpdateListBox");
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
    if (chosen == kClearParts) ui_("UpdatePartsOptions", i).value = false;
  }
  if (chosen >= 0) ui_.ChooseOption("UpdatePartsOptions", chosen);
}

int MainForm::ChosenParts() const {
  for (int i = 0; i < 3; ++i) {
    if (ui_("UpdatePartsOptions", i).value) return i;
  }
  return -1;
}

void MainForm::ShowDrives(const std::vector<std::string>& items, int selected) {
  Control& list = ui_("Drive1");
  list.items = items;
  list.listIndex = selected;
}

int MainForm::SelectedDriveIndex() const {
  return ui_("Drive1").listIndex;
}

void MainForm::StartUpdate() {
  ui_.Raise("UpdateButton", -1, FormEvent::Click);
}

}  // namespace tiltdesk
