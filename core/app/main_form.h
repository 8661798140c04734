// The main window as a model: its controls, the program-wide start-up and shutdown, the option
// groups, and the routing of every event to the part of the program that owns it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/about_form.h"
#include "app/form.h"
#include "app/ini_file.h"
#include "app/main_module.h"
#include "app/msg_box_form.h"
#include "app/ui_host.h"
#include "link/comm_port_control.h"
#include "locale_info.h"
#include "serial_port.h"
#include "system_services.h"

namespace tiltdesk {

class GameLink;
class UpdateLibrary;

constexpr int kProgramVersionMajor = 1;
constexpr int kProgramVersionMinor = 30;

extern const char kBusyMessage[];  // "Wait until the current process finishes."

// Builds the control table of the main window as it first appears.
Form MakeMainFormLayout();

class MainForm {
 public:
  MainForm(MainModule& module, UiHost& host, SystemServices& system, SerialPort& serial,
           LocaleInfo locale = LocaleInfo());
  ~MainForm();
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  // Start-up. False when the program ended during it (second copy, no serial port); the host has
  // then been told to end.
  bool Form_Load();
  // The first steps of the start-up: version, install directory and settings file path.
  void LoadProgramState();
  void Form_QueryUnload(int* cancel);
  void Form_Unload();
  void Command1_Click();
  void AboutButton_Click();
  void AboutButton_MouseUp(int button, int shift, float x, float y);
  void SysInfo1_QuerySuspend(int* cancel);

  // Speed and port options.
  void SelectStartupSpeed();
  void Option1_Click(int index);
  void Option2_Click(int index);
  bool IsGameConnected() const;

  // Serial port choice.
  std::string ProbeCommPorts();
  void SetCommOptions();

  // Game link.
  void OpenGameLink();
  void Timer1_Timer();
  void ConnectButton_Click();
  void AppendStatusLine();
  void FinishStatusLine(const std::string& suffix);
  void DisconnectFromGame();
  void SendRomburnDisable();

  // Update library.
  void ScanButton_Click();
  void SearchAndFillUpdateList();
  void UpdateListBox_Click();
  void UpdateListBox_DblClick();
  void DeleteExtractedRomFiles();

  // Every message box the core opens goes through here, so the timer's ticks can be held back
  // while one is on screen.
  int MsgBox(const std::string& prompt, int style, const std::string& title);
  bool MessageBoxOpen() const { return openMessageBoxes_ > 0; }

  // True once the program has been told to end.
  bool Ended() const { return ended_; }
  void EndProgram();

  GameLink& link() { return *link_; }
  UpdateLibrary& updates() { return *updates_; }

  Form ui;
  AboutMRVOLT about;
  MsgBoxForm msgBox;
  MainModule& m;
  UiHost& host;
  SystemServices& system;
  CommPortControl CommPortControl1;
  LocaleInfo locale;
  IniFile ini{""};

  std::string PortMap;
  std::string SavedCurrentReply;
  std::vector<UpdateFileInfo> UpdateListFiles;

 private:
  void RemoveOldShortcuts();
  void OnEvent(const std::string& control, int index, FormEvent event, const EventArgs& args);

  std::unique_ptr<GameLink> link_;
  std::unique_ptr<UpdateLibrary> updates_;
  int openMessageBoxes_ = 0;
  bool ended_ = false;
};

extern const char kIniSection[];   // "MRVOLTUM"
extern const char kIniFileName[];  // "MRVOLTUM.INI"

}  // namespace tiltdesk
