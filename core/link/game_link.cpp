#include "link/game_link.h"

#include "app/main_form.h"

namespace tiltdesk {

void GameLink::OpenGameLink() {
  f_.ui("GameVersion").caption = "";
  f_.ui("GameNumber").caption = "";
  f_.m.IdleTicksLeft = 6;
  f_.ui.mousePointer = kPointerHourglass;
  if (f_.CommPortControl1.PortOpen()) f_.CommPortControl1.SetPortOpen(false);
  f_.CommPortControl1.CommPort = f_.m.CommPortNumber;
  f_.CommPortControl1.Settings = "9600,N,8,1";
  f_.CommPortControl1.RThreshold = 1000;
  f_.CommPortControl1.Handshaking = 0;
  if (!f_.CommPortControl1.SetPortOpen(true)) {
    // A port that another program holds, or a device that went away, fails like a console that
    // never answers.
    f_.m.AcquireState = 0;
    f_.ui("Timer1").interval = 0;
    f_.MsgBox("Cannot connect on com" + std::to_string(f_.m.CommPortNumber), kMbOk, kTroubleTitle);
    if (f_.m.ConnectMode != kConnectDisableCommand) {
      f_.ui("ConnectButton").enabled = true;
      f_.ui("ConnectButton").caption = "Connect to Game";
      FinishStatusLine(" - failed");
    }
    f_.ui.mousePointer = kPointerDefault;
    return;
  }
  f_.m.AcquireState = 1;
  f_.ui("Timer1").interval = 500;
  f_.CommPortControl1.Output("\r");
}

void GameLink::Timer1_Timer() {}

void GameLink::AdvanceAcquire() {}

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
  f_.ui("Timer1").interval = 500;
  f_.m.ConnectMode = kConnectDisableCommand;
  f_.CommPortControl1.Output("romburn disable\r");
}

}  // namespace tiltdesk
