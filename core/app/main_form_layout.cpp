/*
 * Builds the main window's controls with their positions, sizes, captions and starting states. The
 * connect, scan, drive, exit and about buttons sit in a column on the right. Three frames hold the
 * indexed option arrays for speed, port and update parts, each option positioned inside its frame.
 * The scan button, parts options and Update button start disabled, and the progress label and bar
 * start hidden. The timer, serial port and system events controls are added hidden, at zero size.
 */
#include "app/main_form_layout.h"

#include <string>

namespace tiltdesk {

// Option1 index i means kCommSpeeds[i]: index 0 is 115200 and index 4 is 9600.
const int kCommSpeeds[kCommSpeedCount] = {115200, 57600, 38400, 19200, 9600};

Form MakeMainFormLayout() {
  Form f("MainForm", "Marvolt Update Manager", 9420, 6375);
  using K = ControlKind;
  f.Add(MakeControl("Image1", -1, K::Picture, "", 0, 0, 4800, 2400)).accessibleName =
      "Marvolt picture";
  f.Add(MakeControl("ConnectButton", -1, K::PushButton, "Connect to Game", 4920, 120, 4455, 375));
  f.Add(
       MakeControl("ScanButton", -1, K::PushButton, "Scan Drive for Updates", 4920, 600, 4455, 375))
      .enabled = false;
  f.Add(MakeControl("Drive1", -1, K::DriveList, "", 4920, 1080, 4455, 315)).accessibleName =
      "Drive";
  f.Add(MakeControl("Command1", -1, K::PushButton, "Exit", 4920, 1440, 4455, 375));
  f.Add(MakeControl("AboutButton", -1, K::PushButton, "About Marvolt Update Manager", 4920, 1920,
                    4455, 375));
  f.Add(MakeControl("Frame1", -1, K::Frame, "Connection Speed (Baud)", 120, 2400, 2055, 2175));
  for (int i = 0; i < kCommSpeedCount; ++i) {
    // Tops are measured within the frame. The last speed option, i = 4, sits at 1800, inside the
    // frame's height of 2175.
    f.Add(MakeControl("Option1", i, K::OptionButton, std::to_string(kCommSpeeds[i]), 240,
                      360 + 360 * i, 1455, 255, "Frame1"));
  }
  f.Add(MakeControl("Frame2", -1, K::Frame, "Connection Port", 2280, 2400, 1455, 2175));
  for (int i = 0; i < 2; ++i) {
    f.Add(MakeControl("Option2", i, K::OptionButton, "Com" + std::to_string(i + 1), 240,
                      360 + 360 * i, 975, 255, "Frame2"));
  }
  f.Add(MakeControl("Frame3", -1, K::Frame, "Update Programs", 3840, 2400, 2535, 2175));
  // The index of each caption is what ChosenParts returns.
  const char* parts[3] = {"Game and Sound Programs", "Game Program Only", "Sound Program Only"};
  for (int i = 0; i < 3; ++i) {
    f.Add(MakeControl("UpdatePartsOptions", i, K::OptionButton, parts[i], 120, 240 + 480 * i, 2295,
                      375, "Frame3"))
        .enabled = false;
  }
  f.Add(MakeControl("GameNumber", -1, K::Label, "", 6480, 2520, 2895, 255));
  f.Add(MakeControl("GameVersion", -1, K::Label, "", 6480, 2760, 2895, 255));
  Control& status = f.Add(MakeControl("StatusText", -1, K::TextBox, "", 6480, 3120, 2895, 1485));
  // The status box is read-only and multi-line, and showsEnd keeps its newest lines in view.
  status.multiLine = status.readOnly = status.verticalScrollBar = true;
  status.showsEnd = true;
  status.accessibleName = "Status";
  f.Add(MakeControl("Label1", -1, K::Label, "Select Update Version", 120, 4680, 4455, 255));
  f.Add(MakeControl("UpdateListBox", -1, K::ListBox, "", 120, 4920, 4455, 1425)).labelledBy =
      "Label1";
  f.Add(MakeControl("UpdateButton", -1, K::PushButton, "Update", 4680, 4920, 4695, 375)).enabled =
      false;
  f.Add(MakeControl("UpdateProgressLabel", -1, K::Label, "Update Progress", 4680, 5400, 4695, 255))
      .visible = false;
  Control& progress =
      f.Add(MakeControl("UpdateProgressBar", -1, K::ProgressBar, "", 4680, 5880, 4695, 375));
  progress.visible = false;
  progress.labelledBy = "UpdateProgressLabel";
  // These controls are never shown; they carry the timer interval and the serial and system
  // services.
  f.Add(MakeControl("Timer1", -1, K::Timer, "", 0, 0, 0, 0)).visible = false;
  f.Add(MakeControl("CommPortControl", -1, K::SerialPort, "", 0, 0, 0, 0)).visible = false;
  f.Add(MakeControl("SysInfo1", -1, K::SystemEvents, "", 0, 0, 0, 0)).visible = false;
  return f;
}

}  // namespace tiltdesk
