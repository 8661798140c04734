#include "link/game_link.h"

#include "app/format_version.h"
#include "app/main_form.h"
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

void GameLink::OpenGameLink() {
  f_.ui("GameVersion").caption = "";
  f_.ui("GameNumber").caption = "";
  f_.m.IdleTicksLeft = 6;
  talkingTicks_ = 0;
  f_.ui.mousePointer = kPointerHourglass;
  if (f_.CommPortControl1.PortOpen()) f_.CommPortControl1.SetPortOpen(false);
  f_.CommPortControl1.CommPort = f_.m.CommPortNumber;
  f_.CommPortControl1.Settings = "9600,N,8,1";
  f_.CommPortControl1.RThreshold = 1000;
  f_.CommPortControl1.Handshaking = 0;
  if (!f_.CommPortControl1.SetPortOpen(true)) {
    // A port that another program holds, or a device that went away, fails like a console that
    // never answers; retrying at once would find it just the same.
    f_.m.ConnectMode = kConnectByUser;
    ShowConnectFailure();
    return;
  }
  f_.m.AcquireState = 1;
  f_.ui("Timer1").interval = 500;
  f_.CommPortControl1.Output("\r");
}

void GameLink::Timer1_Timer() {
  MainModule& m = f_.m;
  CommPortControl& port = f_.CommPortControl1;
  bool dataCame = false;
  if (port.PortOpen() && port.InBufferCount() > 0) {
    std::string text = port.Input();
    dataCame = !text.empty();
    m.ConsoleBuffer += text;
  }
  if (m.ConsoleBuffer.size() > kConsoleBufferLimit) {
    // No console reply is this long: what came is noise, and it is dropped with the step.
    m.ConsoleBuffer.clear();
    HandleTimeOut();
    return;
  }
  if (m.IdleTicksLeft >= 1 && !dataCame) {
    --m.IdleTicksLeft;
    if (m.IdleTicksLeft == 0) {
      HandleTimeOut();
      return;
    }
  }
  bool completed = ActOnState();
  if (dataCame && !completed && m.IdleTicksLeft >= 1 && f_.ui("Timer1").interval != 0 &&
      ++talkingTicks_ >= kTalkingTicksPerIdleTick) {
    talkingTicks_ = 0;
    if (--m.IdleTicksLeft == 0) HandleTimeOut();
  }
}

bool GameLink::ActOnState() {
  MainModule& m = f_.m;
  const std::string& buffer = m.ConsoleBuffer;
  switch (m.AcquireState) {
    case 0:
      m.ConsoleBuffer.clear();
      return false;
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
      break;
    case 3:
      // While the reply to "bootdata current" arrives, the first sight of the identity lines
      // decides whether this is the NOVAX ROM and the extended connect begins.
      if (m.StatusMessage != kExtendedStandby && Contains(buffer, "game_reloc:")) {
        ReadGameIdentity(m.ConnectedGame);
        if (IsNovaxRomIdentity(m.ConnectedGame)) {
          if (Contains(buffer, "NOVAX ROM")) m.AcquireState = 6;
          m.StatusMessage = kExtendedStandby;
          AppendStatusLine();
        }
      }
      break;
    case 4:
      // The prompt that answered "reboot" before the machine went down does not count.
      if (!Contains(buffer, "im_mask") && !Contains(buffer, "Type(")) return false;
      break;
    default:
      f_.MsgBox("bad acquire state", kMbOk, kTroubleTitle);
      return false;
  }
  if (!EndsWithPrompt(buffer)) return false;
  f_.ui("Timer1").interval = 0;
  AdvanceAcquire();
  return true;
}

void GameLink::HandleTimeOut() {
  if (f_.m.ConnectMode == kConnectAfterRestart) {
    f_.m.ConnectMode = kConnectByUser;
    OpenGameLink();
    return;
  }
  ShowConnectFailure();
}

void GameLink::ShowConnectFailure() {
  MainModule& m = f_.m;
  // The timer stops before the message goes up, so no tick runs while it is on screen.
  f_.ui("Timer1").interval = 0;
  m.AcquireState = 0;
  if (m.ConnectMode == kConnectByUser) {
    f_.MsgBox("Cannot connect on com" + std::to_string(m.CommPortNumber), kMbOk, kTroubleTitle);
  }
  if (f_.CommPortControl1.PortOpen()) f_.CommPortControl1.SetPortOpen(false);
  if (m.ConnectMode != kConnectDisableCommand) {
    f_.ui("ConnectButton").enabled = true;
    f_.ui("ConnectButton").caption = "Connect to Game";
    FinishStatusLine(" - failed");
  }
  f_.ui.mousePointer = kPointerDefault;
}

// Sends the next console command and waits for its reply with a fresh buffer and the usual
// allowance of 60 silent ticks.
void GameLink::BeginStep(int32_t state, const char* command) {
  f_.m.AcquireState = state;
  f_.m.ConsoleBuffer.clear();
  f_.m.IdleTicksLeft = 60;
  f_.ui("Timer1").interval = 500;
  f_.CommPortControl1.Output(std::string(command) + "\r");
}

void GameLink::AdvanceAcquire() {
  MainModule& m = f_.m;
  CommPortControl& port = f_.CommPortControl1;
  Control& timer = f_.ui("Timer1");
  talkingTicks_ = 0;
  switch (m.AcquireState) {
    case 1:
      BeginStep(3, "bootdata current");
      return;
    case 3:
      ReadGameIdentity(m.ConnectedGame);
      if (IsNovaxRomIdentity(m.ConnectedGame)) {
        if (Contains(m.ConsoleBuffer, "NOVAX ROM")) {
          // The reply already holds the ROM's identity: state 2 reads it from the same text.
          m.AcquireState = 2;
          m.IdleTicksLeft = 5;
          timer.interval = 500;
          return;
        }
        m.StatusMessage = "extended connect...part 2....";
        AppendStatusLine();
      }
      BeginStep(2, "bootdata rom");
      return;
    case 2:
      ReadGameIdentity(m.RomGame);
      m.AcquireState = 0;
      port.SetPortOpen(false);
      f_.ui.mousePointer = kPointerDefault;
      if (m.ConnectedGame.Number != m.RomGame.Number) m.ConnectedGame = m.RomGame;
      f_.ui("GameNumber").caption = GameNumberCaption(m.ConnectedGame);
      f_.ui("GameVersion").caption =
          GameVersionCaption(m.ConnectedGame, f_.locale.decimalSeparator);
      f_.ui("ScanButton").enabled = true;
      f_.SearchAndFillUpdateList();
      f_.ui.mousePointer = kPointerDefault;
      FinishStatusLine(" - completed");
      f_.ui("ConnectButton").caption = "Disconnect from Game";
      f_.ui("ConnectButton").enabled = true;
      return;
    case 6:
      f_.SavedCurrentReply = m.ConsoleBuffer;
      BeginStep(7, "bootdata flash");
      return;
    case 7:
      if (FlashHoldsFinishedUpdate(m.ConsoleBuffer)) {
        ReadGameIdentity(m.ConnectedGame);
        m.StatusMessage =
            "Completing previous update to " +
            FormatVersion(m.ConnectedGame.Version, "#0.00", f_.locale.decimalSeparator) +
            " ...standby....";
        AppendStatusLine();
        BeginStep(8, "romburn enable");
      } else {
        // Connect as the NOVAX ROM: the next tick finds the prompt at the end of the restored
        // reply and ends the acquisition through state 2.
        m.AcquireState = 3;
        m.ConsoleBuffer = f_.SavedCurrentReply;
        m.StatusMessage = kExtendedStandby;
        m.IdleTicksLeft = 5;
        timer.interval = 100;
      }
      return;
    case 8:
      m.StatusMessage = "resetting machine....";
      AppendStatusLine();
      BeginStep(4, "reboot");
      f_.ui("GameNumber").caption = "";
      f_.ui("GameVersion").caption = "";
      m.ConnectMode = kConnectAfterRestart;
      return;
    case 4:
      port.SetPortOpen(false);
      m.ConsoleBuffer.clear();
      OpenGameLink();
      return;
    default:
      f_.MsgBox("Internal problem: ACQUIRE " + std::to_string(m.AcquireState), kMbOk,
                kTroubleTitle);
      f_.ui.mousePointer = kPointerDefault;
      FinishStatusLine(" - failed");
      return;
  }
}

void GameLink::ReadGameIdentity(GameIdentity& target) {
  IdentityReading reading = ParseGameIdentity(f_.m.ConsoleBuffer);
  ApplyIdentityReading(reading, &target);
  if (!reading.trouble.empty()) f_.MsgBox(reading.trouble, kMbOk, kTroubleTitle);
}

void GameLink::ConnectButton_Click() {
  if (f_.m.Busy) {
    f_.MsgBox(kBusyMessage, kMbOk, kNoticeTitle);
    return;
  }
  if (f_.ui("ConnectButton").caption == "Disconnect from Game") {
    DisconnectFromGame();
    return;
  }
  f_.m.ConnectMode = kConnectByUser;
  f_.ui("ConnectButton").enabled = false;
  f_.m.StatusMessage = "Connecting to game....";
  AppendStatusLine();
  f_.host.DoEvents();
  OpenGameLink();
}

// The log's view follows its last line: front ends keep a read-only log box scrolled to its end
// whenever its text changes.
void GameLink::AppendStatusLine() {
  std::string& text = f_.ui("StatusText").caption;
  if (!text.empty()) text += "\r\n";
  text += f_.m.StatusMessage;
}

void GameLink::FinishStatusLine(const std::string& suffix) {
  std::string& text = f_.ui("StatusText").caption;
  const std::string& msg = f_.m.StatusMessage;
  if (msg.size() >= 4 && msg.compare(msg.size() - 4, 4, "....") == 0 && text.size() >= 4) {
    text = text.substr(0, text.size() - 4) + suffix;
  } else {
    text += suffix;
  }
}

void GameLink::DisconnectFromGame() {
  f_.ui("ConnectButton").enabled = true;
  f_.ui("ConnectButton").caption = "Connect to Game";
  f_.ui("GameNumber").caption = "";
  f_.ui("GameVersion").caption = "";
  f_.ui("UpdateButton").enabled = false;
  f_.ui("UpdateListBox").items.clear();
  f_.ui("UpdateListBox").listIndex = -1;
  for (int i = 0; i < 3; ++i) {
    f_.ui("UpdatePartsOptions", i).value = false;
    f_.ui("UpdatePartsOptions", i).enabled = false;
  }
  f_.m.StatusMessage = "Disconnected from Game";
  AppendStatusLine();
}

void GameLink::SendRomburnDisable() {
  // The command must not cut a running connect or go out under a flash run: the port belongs to
  // them until they end.
  if (f_.m.Busy || f_.ui("Timer1").interval != 0) {
    f_.MsgBox(kBusyMessage, kMbOk, kNoticeTitle);
    return;
  }
  // Sent on the port the technician chose, whatever the last connect used.
  if (f_.CommPortControl1.PortOpen()) f_.CommPortControl1.SetPortOpen(false);
  f_.CommPortControl1.CommPort = f_.m.CommPortNumber;
  f_.CommPortControl1.Settings = "9600,N,8,1";
  if (!f_.CommPortControl1.SetPortOpen(true)) {
    f_.MsgBox("Cannot connect on com" + std::to_string(f_.m.CommPortNumber), kMbOk, kTroubleTitle);
    return;
  }
  f_.m.AcquireState = 0;
  f_.m.IdleTicksLeft = 10;
  talkingTicks_ = 0;
  f_.ui("Timer1").interval = 500;
  f_.m.ConnectMode = kConnectDisableCommand;
  f_.CommPortControl1.Output("romburn disable\r");
}

}  // namespace tiltdesk
