// The game link: the Connect button, the status log, the acquire dialogue with the machine's
// console (one step per tick of Timer1), and the update-disable command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/main_module.h"
#include "common/status_log.h"
#include "common/window_view.h"
#include "link/comm_port_control.h"
#include "link/link_view.h"

namespace tiltdesk {

class GameLink {
 public:
  // A reply that grows past this without ending in the prompt ends its step like silence does.
  static constexpr size_t kConsoleBufferLimit = 1 << 20;
  // In the command steps, ticks on which text came but the step did not complete also wear down
  // the step's idle count, one idle tick per this many, so a console that never stops talking
  // still times out. The restart wait is not charged: boot output may run long before the prompt.
  static constexpr int kTalkingTicksPerIdleTick = 2;

  GameLink(MainModule& m, WindowView& window, LinkView& view, StatusLog& log, CommPortControl& port,
           char decimalSeparator)
      : m_(m),
        window_(window),
        view_(view),
        log_(log),
        port_(port),
        decimalSeparator_(decimalSeparator) {}

  // True while a game is identified and the window shows it (Connect reads "Disconnect").
  bool Connected() const { return connected_; }
  // True while a dialogue or the update-disable command has the port.
  bool DialogueRunning() const { return view_.TimerInterval() != 0; }

  void OpenGameLink();
  void Timer1_Timer();
  void AdvanceAcquire();
  void ReadGameIdentity(GameIdentity& target);
  void ConnectButton_Click();
  void DisconnectFromGame();
  void SendRomburnDisable();
  // After a flash run: the machine restarts, and the dialogue waits for it on the port and
  // settings of the last connect and acquires it again. done is told once, when that dialogue
  // ends: true with the machine identified again, false when it did not come back.
  void AwaitRestartAfterFlash(std::function<void(bool back)> done = nullptr);
  // True from AwaitRestartAfterFlash until the dialogue it began has ended.
  bool AwaitingRestart() const { return restartDone_ != nullptr; }

 private:
  // Acts on the received text for the current state; true when the step completed.
  bool ActOnState();
  void HandleTimeOut();
  void ShowConnectFailure();
  void BeginStep(AcquireStep state, const char* command);
  // Closes the port if open, then opens COM<CommPortNumber> at the console's settings.
  bool ReopenPort();
  void SetConnected(bool connected, bool enabled);
  // Ends the restart wait, if one is on, and tells whoever began it.
  void EndRestartWait(bool back);

  MainModule& m_;
  WindowView& window_;
  LinkView& view_;
  StatusLog& log_;
  CommPortControl& port_;
  char decimalSeparator_;
  bool connected_ = false;
  int talkingTicks_ = 0;
  // The reply to "bootdata current" kept while the flash is asked about.
  std::string SavedCurrentReply;
  std::function<void(bool)> restartDone_;
};

}  // namespace tiltdesk
