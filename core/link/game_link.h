// The game link: the Connect button, the status log, the acquire dialogue with the machine's
// console (one step per tick of Timer1), and the update-disable command.
#pragma once

#include <string>

namespace tiltdesk {

class MainForm;

class GameLink {
 public:
  explicit GameLink(MainForm& form) : f_(form) {}

  void OpenGameLink();
  void Timer1_Timer();
  void AdvanceAcquire();
  void ConnectButton_Click();
  void AppendStatusLine();
  void FinishStatusLine(const std::string& suffix);
  void DisconnectFromGame();
  void SendRomburnDisable();

 private:
  MainForm& f_;
};

}  // namespace tiltdesk
