// The game link: the Connect button, the status log, the acquire dialogue with the machine's
// console (one step per dialogue tick), and the update-disable command.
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

// Steps of the acquire dialogue with the machine's console; the numbers are the dialogue's own
// and are what the state reads as.
enum AcquireStep : int32_t {
  kAcquireIdle = 0,             // no dialogue; received text is dropped
  kAcquirePrompt = 1,           // waiting for the prompt that answers the first carriage return
  kAcquireRomIdentity = 2,      // "bootdata rom" sent
  kAcquireCurrentIdentity = 3,  // "bootdata current" sent
  kAcquireRestart = 4,          // waiting for the machine's restart output
  kAcquireNovaxCurrent = 6,     // the current image is the NOVAX ROM; its flash is asked next
  kAcquireFlashStatus = 7,      // "bootdata flash" sent
  kAcquireEnable = 8,           // "romburn enable" sent
};

// Acquire dialogue modes.
constexpr int32_t kConnectByUser = 0;
constexpr int32_t kConnectAfterRestart = 1;
constexpr int32_t kConnectDisableCommand = -2;

class GameLink {
 public:
  // A reply that grows past this without ending in the prompt ends its step like silence does.
  static constexpr size_t kConsoleBufferLimit = 1 << 20;
  // Only silent ticks wear down a step's idle count, so a machine that prints a long boot log
  // before its prompt is waited for. A console that never stops talking is given up after this
  // many ticks with text in one step: 60 s at the 500 ms tick, some 57,000 characters at the
  // console's 9600 baud. A boot log takes seconds; this is many times the longest, and still
  // gives the technician the Connect button back within a minute or two.
  static constexpr int kMaxTalkingTicks = 120;
  // The dialogue's tick, and the quicker one that re-reads a reply already at hand.
  static constexpr int kTickMs = 500;
  static constexpr int kQuickTickMs = 100;
  // Silent ticks each wait is allowed before it ends as a time-out.
  static constexpr int kFirstPromptIdleTicks = 6;  // the prompt answering the first return
  static constexpr int kReplyIdleTicks = 60;       // the reply to a console command
  static constexpr int kKeptReplyIdleTicks = 5;    // a reply already received, read again
  static constexpr int kRestartIdleTicks = 180;    // the machine restarting after a flash run
  static constexpr int kDisableIdleTicks = 10;     // the update-disable command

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

  // Starts a dialogue on the port chosen now (CommPortNumber). The dialogue keeps that port to
  // its end, through the restart of the machine and the silent retry; a port chosen meanwhile
  // applies from the next Connect.
  void OpenGameLink();
  void DialogueTick();
  void AdvanceAcquire();
  void ReadGameIdentity(GameIdentity& target);
  void ConnectButton_Click();
  void DisconnectFromGame();
  void SendRomburnDisable();
  // After a flash run: the machine restarts, and the dialogue waits for it on the port and
  // settings of the last connect and acquires it again. A port that cannot be had (gone, or held
  // by another program) is reported at once. done is told once, when that dialogue ends: true
  // with the machine identified again, false when it did not come back.
  void AwaitRestartAfterFlash(std::function<void(bool back)> done = nullptr);
  // True from AwaitRestartAfterFlash until the dialogue it began has ended.
  bool AwaitingRestart() const { return restartDone_ != nullptr; }
  // The port the current (or last) dialogue opened.
  int DialoguePort() const { return dialoguePort_; }
  // The dialogue as it stands: its step, what the console has sent for it, the silent ticks it
  // has left, and how it was started.
  AcquireStep AcquireState() const { return acquireState_; }
  const std::string& ConsoleBuffer() const { return consoleBuffer_; }
  int IdleTicksLeft() const { return idleTicksLeft_; }
  int32_t ConnectMode() const { return connectMode_; }

 private:
  // Acts on the received text for the current state; true when the step completed.
  bool ActOnState();
  // The steps after a complete reply: to "bootdata current" (the NOVAX ROM is asked on), to
  // "bootdata rom" (the machine is connected), to "bootdata flash" (a finished update waiting
  // there is enabled).
  void AfterCurrentIdentity();
  void CompleteConnect();
  void AfterFlashStatus();
  // (Re)starts the dialogue at its first prompt on the dialogue's port.
  void StartDialogue();
  void HandleTimeOut();
  // Ends the dialogue as failed; `cause` (why the port could not be had) follows the message.
  void ShowConnectFailure(const std::string& cause = "");
  // The open line went away under the dialogue: false (and the dialogue ended) unless the port
  // could be opened again at once.
  bool RecoverLostLine();
  void BeginStep(AcquireStep state, const char* command);
  // The console buffer starts over for the next reply.
  void NewReply();
  // Closes the port if open, then opens COM<port> at the console's settings.
  bool ReopenPort(int port, Error* why);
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
  AcquireStep acquireState_ = kAcquireIdle;
  std::string consoleBuffer_;
  int idleTicksLeft_ = 0;
  int32_t connectMode_ = kConnectByUser;
  int dialoguePort_ = 1;
  // Ticks with text in the current step that did not complete it.
  int talkingTicks_ = 0;
  // The update waiting in flash was enabled and the machine restarted during this Connect.
  bool completionTried_ = false;
  // Each reply gets a number, so that trouble found in it is shown once however often it is read.
  int reply_ = 0;
  int troubleShownFor_ = -1;
  // The reply to "bootdata current" kept while the flash is asked about, and its number.
  std::string savedCurrentReply_;
  int savedReply_ = 0;
  std::function<void(bool)> restartDone_;
};

}  // namespace tiltdesk
