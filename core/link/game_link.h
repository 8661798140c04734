// The game link: the Connect button, the status log, the acquire dialogue with the machine's
// console (one step per tick of Timer1), and the update-disable command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/main_module.h"

namespace tiltdesk {

class MainForm;

class GameLink {
 public:
  // A reply that grows past this without ending in the prompt ends its step like silence does.
  static constexpr size_t kConsoleBufferLimit = 1 << 20;
  // Ticks on which text came but the step did not complete also wear down the step's idle count,
  // one idle tick per this many, so a console that never stops talking still times out.
  static constexpr int kTalkingTicksPerIdleTick = 2;

  explicit GameLink(MainForm& form) : f_(form) {}

  void OpenGameLink();
  void Timer1_Timer();
  void AdvanceAcquire();
  void ReadGameIdentity(GameIdentity& target);
  void ConnectButton_Click();
  void AppendStatusLine();
  void FinishStatusLine(const std::string& suffix);
  void DisconnectFromGame();
  void SendRomburnDisable();

 private:
  // Acts on the received text for the current state; true when the step completed.
  bool ActOnState();
  void HandleTimeOut();
  void ShowConnectFailure();
  void BeginStep(int32_t state, const char* command);

  MainForm& f_;
  int talkingTicks_ = 0;
};

}  // namespace tiltdesk
