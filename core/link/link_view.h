// What the game link shows in the main window. The window implements it; the link never sees
// the window's controls.
#pragma once

#include <string>

namespace tiltdesk {

class LinkView {
 public:
  virtual ~LinkView() = default;
  // The game number and version captions; empty texts clear them.
  virtual void ShowGame(const std::string& number, const std::string& version) = 0;
  // The Connect button: its connected look ("Disconnect from Game") or not, and whether it takes
  // clicks.
  virtual void ShowConnectButton(bool connected, bool enabled) = 0;
  virtual void EnableConnectButton(bool enabled) = 0;
  virtual void EnableScan(bool enabled) = 0;
  // Timer1, which paces the dialogue: an interval in milliseconds, 0 stops it.
  virtual void SetTimerInterval(int ms) = 0;
  virtual int TimerInterval() const = 0;
  // A game was identified: offer the updates that fit it.
  virtual void RefillUpdateList() = 0;
  // The link was dropped: no updates offered, nothing to choose.
  virtual void ClearUpdateList() = 0;
};

}  // namespace tiltdesk
