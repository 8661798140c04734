// The main window as a model: its controls, the program-wide start-up and shutdown, the option
// groups, and the routing of every event to the part of the program that owns it. The window
// implements the small views through which the game link and the update library show their work;
// they never see its controls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/about_form.h"
#include "app/form.h"
#include "app/ini_file.h"
#include "app/msg_box_form.h"
#include "app/ui_host.h"
#include "common/main_module.h"
#include "common/status_log.h"
#include "common/window_view.h"
#include "file_system.h"
#include "link/comm_port_control.h"
#include "link/link_view.h"
#include "locale_info.h"
#include "process_runner.h"
#include "run/run_view.h"
#include "serial_port.h"
#include "system_services.h"
#include "updates/update_list_view.h"

namespace tiltdesk {

class GameLink;
class UpdateLibrary;
class UpdateRun;

constexpr int kProgramVersionMajor = 1;
constexpr int kProgramVersionMinor = 30;

// What the window needs of the world around it.
struct MainFormServices {
  UiHost& host;
  SystemServices& system;
  SerialPort& serial;
  FileSystem& fs;
  LocaleInfo locale = LocaleInfo();
  // Folders offered in the drive list beside the mounted volumes.
  std::vector<std::string> extraDrives = {};
  // Starts the outside programs of an update; null: the real one, bound at the first run.
  ProcessRunner* runner = nullptr;
};

// A failure the window showed: its title, message and, from the trouble dialog, the details.
struct Trouble {
  std::string title;
  std::string text;
  std::string details;
};

class MainForm : private WindowView, private LinkView, private UpdateListView, private RunView {
 public:
  MainForm(MainModule& module, MainFormServices services);
  ~MainForm() override;
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  // Start-up. False when the program ended during it (second copy, no serial port); the host has
  // then been told to end.
  bool Form_Load();
  // The first steps of the start-up: version, install directory and settings file path.
  void LoadProgramState();
  void Form_QueryUnload(int* cancel);
  void Form_Unload();
  // The window's close box (or the system closing it): refused with the busy notice while a run
  // or a scan is under way. Otherwise accepted runs, then the unload steps, and the program ends;
  // true then.
  bool RequestClose(const std::function<void()>& accepted = {});
  void ExitButton_Click();
  void AboutButton_Click();
  void AboutButton_MouseUp(int button, int shift, float x, float y);
  void QuerySuspend(int* cancel);
  // A request from outside to end the program (a termination signal). During a program run it
  // follows the run's stop rule (the first warns, a second soon after stops the tool); during the
  // rest of an update it is refused with the busy notice. False when nothing is under way and
  // the program may end.
  bool StopRequest();
  // "Wait until the current process finishes.", shown without holding up the run under way; for
  // the front ends' own requests that would open a dialog of their own.
  void BusyNotice() override;
  // True while an update is under way.
  bool Busy() const { return m_.Busy; }
  // For the front ends' own dialogs, which would hold up a run under way: true, after the busy
  // notice, when one must not open now.
  bool RefusedWhileBusy();

  // The drive list: volumes came or went; a folder the user chose.
  void DrivesChanged();
  void AddDriveFolder(const std::string& path);

  // Speed and port options.
  void SelectStartupSpeed();
  void SpeedOption_Click(int index);
  void PortOption_Click(int index);

  // Serial port choice: the Com options as the ports opened at start-up allow.
  void SetCommOptions();

  // Game link and update library.
  void DialogueTick();
  void ConnectButton_Click();
  void ScanButton_Click();
  void UpdateListBox_Click();
  void UpdateListBox_DblClick();
  void UpdateButton_Click();

  // Every message box the core opens goes through here, so the timer's ticks can be held back
  // while one is on screen.
  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  bool MessageBoxOpen() const { return openMessageBoxes_ > 0; }

  // Failures shown so far (message boxes with the trouble title and the trouble dialog).
  int TroubleCount() const { return troubleCount_; }
  const Trouble& LastTrouble() const { return lastTrouble_; }
  // The texts of the update list, as shown.
  const std::vector<std::string>& UpdateListTexts() const;

  // True once the program has been told to end.
  bool Ended() const { return ended_; }
  // Tells the host to end the program at once (after the unload steps, where they apply).
  void EndProgram();

  // The form models, for a front end to render and to raise the user's events on.
  Form& ui() { return ui_; }
  const Form& ui() const { return ui_; }
  AboutMRVOLT& about() { return about_; }
  MsgBoxForm& msgBox() { return msgBox_; }

  // The parts the window owns, for the program's command interface.
  MainModule& module() { return m_; }
  const MainModule& module() const { return m_; }
  GameLink& link() { return *link_; }
  const GameLink& link() const { return *link_; }
  UpdateLibrary& updates() { return *updates_; }
  UpdateRun& run() { return *run_; }
  const UpdateLibrary& updates() const { return *updates_; }
  const StatusLog& statusLog() const { return log_; }
  CommPortControl& port() { return commPort_; }
  // "T" or "F" per port, COM1 first: which ports opened at start-up.
  const std::string& PortMap() const { return PortMap_; }

 private:
  void OnEvent(const std::string& control, int index, FormEvent event, const EventArgs& args);
  // A click (or a choice in a list) on the control, routed to its handler.
  void OnClick(const std::string& control, int index);

  // WindowView.
  void DoEvents() override { host_.DoEvents(); }
  void SetPointer(int pointer) override { ui_.mousePointer = pointer; }
  // LinkView.
  void ShowGame(const std::string& number, const std::string& version) override;
  void ShowConnectButton(bool connected, bool enabled) override;
  void EnableConnectButton(bool enabled) override;
  void EnableScan(bool enabled) override;
  void SetTimerInterval(int ms) override;
  int TimerInterval() const override;
  void RefillUpdateList() override;
  void ClearUpdateList() override;
  // UpdateListView.
  void ShowUpdateList(const std::vector<std::string>& items) override;
  int SelectedUpdate() const override;
  void EnableUpdate(bool enabled) override;
  bool UpdateEnabled() const override;
  void ShowPartsOptions(const std::array<bool, 3>& enabled, int chosen) override;
  int ChosenParts() const override;
  void ShowDrives(const std::vector<std::string>& items, int selected) override;
  int SelectedDriveIndex() const override;
  void StartUpdate() override;
  // RunView.
  void ShowProgress(bool visible) override;
  void SetProgress(int percent) override;
  void ClearGame() override { ShowGame("", ""); }
  void ShowTrouble(const std::string& message,
                   const std::array<std::string, 8>& runOutput) override;
  ProcessRunner::WaitResult WaitWhileResponsive(ProcessRunner& runner, int32_t process,
                                                int timeoutMs) override;

  Form ui_;
  AboutMRVOLT about_;
  MsgBoxForm msgBox_;
  MainModule& m_;
  UiHost& host_;
  SystemServices& system_;
  FileSystem& fs_;
  SerialPort& serial_;
  CommPortControl commPort_;
  LocaleInfo locale_;
  std::vector<std::string> extraDrives_;
  IniFile ini_;
  StatusLog log_;
  std::string PortMap_;

  std::unique_ptr<ProcessRunner> ownRunner_;
  std::unique_ptr<GameLink> link_;
  std::unique_ptr<UpdateLibrary> updates_;
  std::unique_ptr<UpdateRun> run_;
  int openMessageBoxes_ = 0;
  int troubleCount_ = 0;
  Trouble lastTrouble_;
  bool ended_ = false;
};

}  // namespace tiltdesk
