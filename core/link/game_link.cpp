#include "link/game_link.h"

#include "common/format_version.h"
#include "common/message_box.h"
#include "link/game_identity.h"

namespace tiltdesk {
namespace {

const char kPrompt[] = "% ";
const char kExtendedStandby[] = "extended connect...standby....";
constexpr int32_t kNovaxGameNumber = 50070;
constexpr double kNovaxGameVersion = 0.10;

// The status texts of "bootdata flash" that together say a finished update waits in flash.
const char* const kFlashReadyTexts[] = {
    "game_id:             50070", "magic_cookie:        \"13Dec96\"",
    "boot_state:          0",     "im_sys0 is:       OK",
    "game code is:     OK",       "symbol table is:  OK",
    "im_mask[0-3] are: OK",
};

bool EndsWithPrompt(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, kPrompt) == 0;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// A status text counts only from the reply's second character on.
bool FlashHoldsFinishedUpdate(const std::string& reply) {
  for (const char* text : kFlashReadyTexts) {
    if (reply.find(text, 1) == std::string::npos) return false;
  }
  return true;
}

bool IsNovaxRomIdentity(const GameIdentity& game) {
  return game.Number == kNovaxGameNumber && game.Version == kNovaxGameVersion;
}

}  // namespace

bool GameLink::ReopenPort(int port, Error* why) {
  if (port_.PortOpen()) port_.SetPortOpen(false);
  port_.CommPort = port;
  port_.Settings = "9600,N,8,1";
  return port_.SetPortOpen(true, why);
}

void GameLink::NewReply() {
  consoleBuffer_.clear();
  ++reply_;
}

void GameLink::SetConnected(bool connected, bool enabled) {
  connected_ = connected;
  view_.ShowConnectButton(connected, enabled);
}

void GameLink::EndRestartWait(bool back) {
  if (!restartDone_) return;
  // Taken first: the one told may start another wait.
  std::function<void(bool)> done = std::move(restartDone_);
  restartDone_ = nullptr;
  done(back);
}

void GameLink::OpenGameLink() {
  dialoguePort_ = m_.CommPortNumber;
  completionTried_ = false;
  StartDialogue();
}

void GameLink::StartDialogue() {
  view_.ShowGame("", "");
  // Every dialogue starts from nothing: text left from the last one (a completed connect ends on
  // the prompt, "reboot" leaves its echo) would otherwise pass for this console's answer.
  NewReply();
  idleTicksLeft_ = kFirstPromptIdleTicks;
  talkingTicks_ = 0;
  window_.SetPointer(kPointerHourglass);
  port_.RThreshold = 1000;
  port_.Handshaking = 0;
  Error why;
  if (!ReopenPort(dialoguePort_, &why)) {
    // A port that another program holds, or a device that went away, fails at once with its
    // cause; retrying would find it just the same.
    connectMode_ = kConnectByUser;
    ShowConnectFailure(why.text);
    return;
  }
  acquireState_ = kAcquirePrompt;
  view_.SetTimerInterval(kTickMs);
  port_.Output("\r");
}

void GameLink::DialogueTick() {
  if (port_.LineLost() && !RecoverLostLine()) return;
  bool dataCame = false;
  if (port_.PortOpen() && port_.InBufferCount() > 0) {
    std::string text = port_.Input();
    dataCame = !text.empty();
    consoleBuffer_ += text;
  }
  if (consoleBuffer_.size() > kConsoleBufferLimit) {
    // No console reply is this long: what came is noise, and it is dropped with the step.
    NewReply();
    HandleTimeOut();
    return;
  }
  if (idleTicksLeft_ >= 1 && !dataCame) {
    --idleTicksLeft_;
    if (idleTicksLeft_ == 0) {
      HandleTimeOut();
      return;
    }
  }
  bool completed = ActOnState();
  // Text does not wear down the silent allowance; a console that never stops talking ends its
  // step at the talking cap instead.
  if (dataCame && !completed && view_.TimerInterval() != 0 && ++talkingTicks_ >= kMaxTalkingTicks) {
    NewReply();
    HandleTimeOut();
  }
}

bool GameLink::RecoverLostLine() {
  // A device that came straight back (a fresh terminal under the same name) carries on;
  // otherwise the dialogue ends now instead of counting silent ticks on a line that cannot answer.
  port_.SetPortOpen(false);
  Error why;
  if (ReopenPort(dialoguePort_, &why)) return true;
  port_.SetPortOpen(false);
  if (connectMode_ != kConnectDisableCommand) connectMode_ = kConnectByUser;
  ShowConnectFailure(why.text);
  return false;
}

bool GameLink::ActOnState() {
  const std::string& buffer = consoleBuffer_;
  switch (acquireState_) {
    case kAcquireIdle:
      consoleBuffer_.clear();
      return false;
    case kAcquirePrompt:
    case kAcquireRomIdentity:
    case kAcquireNovaxCurrent:
    case kAcquireFlashStatus:
    case kAcquireEnable:
      break;
    case kAcquireCurrentIdentity:
      // While the reply to "bootdata current" arrives, the first sight of the identity lines
      // decides whether this is the NOVAX ROM and the extended connect begins.
      if (m_.StatusMessage != kExtendedStandby && Contains(buffer, "game_reloc:")) {
        ReadGameIdentity(m_.ConnectedGame);
        if (IsNovaxRomIdentity(m_.ConnectedGame)) {
          // An update that was enabled once in this Connect and did not take is not tried again:
          // the machine is connected as it is.
          if (Contains(buffer, "NOVAX ROM") && !completionTried_)
            acquireState_ = kAcquireNovaxCurrent;
          log_.Say(kExtendedStandby);
        }
      }
      break;
    case kAcquireRestart:
      // The prompt that answered "reboot" before the machine went down does not count.
      if (!Contains(buffer, "im_mask") && !Contains(buffer, "Type(")) return false;
      break;
    default:
      window_.MsgBox("bad acquire state", kMbOk, kTroubleTitle);
      return false;
  }
  if (!EndsWithPrompt(buffer)) return false;
  view_.SetTimerInterval(0);
  AdvanceAcquire();
  return true;
}

void GameLink::HandleTimeOut() {
  if (connectMode_ == kConnectAfterRestart) {
    connectMode_ = kConnectByUser;
    StartDialogue();
    return;
  }
  ShowConnectFailure();
}

void GameLink::ShowConnectFailure(const std::string& cause) {
  // The timer stops before the message goes up, so no tick runs while it is on screen.
  view_.SetTimerInterval(0);
  acquireState_ = kAcquireIdle;
  if (connectMode_ == kConnectByUser) {
    window_.MsgBox("Cannot connect on com" + std::to_string(dialoguePort_) +
                       (cause.empty() ? "" : "\n" + cause),
                   kMbOk, kTroubleTitle);
  }
  if (port_.PortOpen()) port_.SetPortOpen(false);
  if (connectMode_ != kConnectDisableCommand) {
    SetConnected(false, true);
    log_.FinishStatusLine(" - failed");
  }
  window_.SetPointer(kPointerDefault);
  EndRestartWait(false);
}

// Sends the next console command and waits for its reply with a fresh buffer and the usual
// allowance of silent ticks.
void GameLink::BeginStep(AcquireStep state, const char* command) {
  acquireState_ = state;
  NewReply();
  idleTicksLeft_ = kReplyIdleTicks;
  view_.SetTimerInterval(kTickMs);
  port_.Output(std::string(command) + "\r");
}

void GameLink::AdvanceAcquire() {
  talkingTicks_ = 0;
  switch (acquireState_) {
    case kAcquirePrompt:
      BeginStep(kAcquireCurrentIdentity, "bootdata current");
      return;
    case kAcquireCurrentIdentity:
      AfterCurrentIdentity();
      return;
    case kAcquireRomIdentity:
      CompleteConnect();
      return;
    case kAcquireNovaxCurrent:
      savedCurrentReply_ = consoleBuffer_;
      savedReply_ = reply_;
      BeginStep(kAcquireFlashStatus, "bootdata flash");
      return;
    case kAcquireFlashStatus:
      AfterFlashStatus();
      return;
    case kAcquireEnable:
      log_.Say("resetting machine....");
      completionTried_ = true;
      BeginStep(kAcquireRestart, "reboot");
      view_.ShowGame("", "");
      connectMode_ = kConnectAfterRestart;
      return;
    case kAcquireRestart:
      port_.SetPortOpen(false);
      StartDialogue();
      return;
    default:
      window_.MsgBox("Internal problem: ACQUIRE " + std::to_string(acquireState_), kMbOk,
                     kTroubleTitle);
      window_.SetPointer(kPointerDefault);
      log_.FinishStatusLine(" - failed");
      EndRestartWait(false);
      return;
  }
}

void GameLink::AfterCurrentIdentity() {
  ReadGameIdentity(m_.ConnectedGame);
  if (IsNovaxRomIdentity(m_.ConnectedGame)) {
    if (Contains(consoleBuffer_, "NOVAX ROM")) {
      if (completionTried_)
        log_.Say("previous update did not take; connecting to the machine as it is....");
      // The reply already holds the ROM's identity: kAcquireRomIdentity reads it from the same
      // text.
      acquireState_ = kAcquireRomIdentity;
      idleTicksLeft_ = kKeptReplyIdleTicks;
      view_.SetTimerInterval(kTickMs);
      return;
    }
    log_.Say("extended connect...part 2....");
  }
  BeginStep(kAcquireRomIdentity, "bootdata rom");
}

void GameLink::CompleteConnect() {
  ReadGameIdentity(m_.RomGame);
  acquireState_ = kAcquireIdle;
  port_.SetPortOpen(false);
  window_.SetPointer(kPointerDefault);
  if (m_.ConnectedGame.Number != m_.RomGame.Number) m_.ConnectedGame = m_.RomGame;
  view_.ShowGame(GameNumberCaption(m_.ConnectedGame),
                 GameVersionCaption(m_.ConnectedGame, decimalSeparator_));
  view_.EnableScan(true);
  view_.RefillUpdateList();
  window_.SetPointer(kPointerDefault);
  log_.FinishStatusLine(" - completed");
  SetConnected(true, true);
  EndRestartWait(true);
}

void GameLink::AfterFlashStatus() {
  if (FlashHoldsFinishedUpdate(consoleBuffer_)) {
    ReadGameIdentity(m_.ConnectedGame);
    log_.Say("Completing previous update to " +
             FormatVersion(m_.ConnectedGame.Version, "#0.00", decimalSeparator_) +
             " ...standby....");
    BeginStep(kAcquireEnable, "romburn enable");
    return;
  }
  // Connect as the NOVAX ROM: the next tick finds the prompt at the end of the restored reply
  // and ends the acquisition through kAcquireRomIdentity.
  acquireState_ = kAcquireCurrentIdentity;
  consoleBuffer_ = savedCurrentReply_;
  reply_ = savedReply_;
  m_.StatusMessage = kExtendedStandby;
  idleTicksLeft_ = kKeptReplyIdleTicks;
  view_.SetTimerInterval(kQuickTickMs);
}

void GameLink::ReadGameIdentity(GameIdentity& target) {
  IdentityReading reading = ParseGameIdentity(consoleBuffer_);
  ApplyIdentityReading(reading, &target);
  // A reply is read more than once (while it arrives, when it is complete, and for the ROM's
  // identity in the NOVAX ROM case); its trouble is told once.
  if (!reading.trouble.empty() && troubleShownFor_ != reply_) {
    troubleShownFor_ = reply_;
    window_.MsgBox(reading.trouble, kMbOk, kTroubleTitle);
  }
}

void GameLink::ConnectButton_Click() {
  if (m_.Busy) {
    window_.BusyNotice();
    return;
  }
  if (connected_) {
    DisconnectFromGame();
    return;
  }
  connectMode_ = kConnectByUser;
  view_.EnableConnectButton(false);
  log_.Say("Connecting to game....");
  window_.DoEvents();
  OpenGameLink();
}

void GameLink::DisconnectFromGame() {
  SetConnected(false, true);
  view_.ShowGame("", "");
  view_.ClearUpdateList();
  log_.Say("Disconnected from Game");
}

void GameLink::SendRomburnDisable() {
  // The command must not cut a running connect or go out under a flash run: the port belongs to
  // them until they end.
  if (m_.Busy || DialogueRunning()) {
    window_.BusyNotice();
    return;
  }
  // Sent on the port the technician chose, whatever the last connect used.
  Error why;
  if (!ReopenPort(m_.CommPortNumber, &why)) {
    window_.MsgBox("Cannot connect on com" + std::to_string(m_.CommPortNumber) +
                       (why.text.empty() ? "" : "\n" + why.text),
                   kMbOk, kTroubleTitle);
    return;
  }
  acquireState_ = kAcquireIdle;
  idleTicksLeft_ = kDisableIdleTicks;
  talkingTicks_ = 0;
  view_.SetTimerInterval(kTickMs);
  connectMode_ = kConnectDisableCommand;
  port_.Output("romburn disable\r");
}

void GameLink::AwaitRestartAfterFlash(std::function<void(bool back)> done) {
  // Without a listener the wait still counts as one, so the window stays guarded until its end.
  restartDone_ = done ? std::move(done) : [](bool) {};
  connectMode_ = kConnectAfterRestart;
  acquireState_ = kAcquireRestart;
  NewReply();
  talkingTicks_ = 0;
  completionTried_ = false;
  // The port and settings of the last connect: the control still holds them. A port that is gone
  // or held by another program now will not come back by waiting for the machine.
  dialoguePort_ = port_.CommPort;
  Error why;
  if (!port_.SetPortOpen(true, &why)) {
    connectMode_ = kConnectByUser;
    ShowConnectFailure(why.text);
    return;
  }
  idleTicksLeft_ = kRestartIdleTicks;
  view_.SetTimerInterval(kTickMs);
}

}  // namespace tiltdesk
