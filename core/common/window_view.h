// What every part of the program may ask of the main window, whatever part it is: a message box
// (while one is up no tick of the dialogue runs), the busy notice, a pass of the window system's
// events, and the mouse pointer.
#pragma once

#include <string>

#include "common/message_box.h"

namespace tiltdesk {

class WindowView {
 public:
  virtual ~WindowView() = default;
  // Shows a modal message box with the standard style numbers and returns the answer.
  virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
  // Tells the user that an update is under way and their request was refused. It never waits
  // for an answer: the request may come from inside the wait for the flash tool, which must go
  // on while the notice is up.
  virtual void BusyNotice() { MsgBox(kBusyMessage, kMbOk, kNoticeTitle); }
  // Lets the window system deliver what is waiting, then returns.
  virtual void DoEvents() = 0;
  // kPointerDefault or kPointerHourglass.
  virtual void SetPointer(int pointer) = 0;
};

}  // namespace tiltdesk
