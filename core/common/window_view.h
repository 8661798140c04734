// What every part of the program may ask of the main window, whatever part it is: a message box
// (while one is up no tick of the dialogue runs), a pass of the window system's events, and the
// mouse pointer.
#pragma once

#include <string>

namespace tiltdesk {

class WindowView {
 public:
  virtual ~WindowView() = default;
  // Shows a modal message box with the standard style numbers and returns the answer.
  virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
  // Lets the window system deliver what is waiting, then returns.
  virtual void DoEvents() = 0;
  // kPointerDefault or kPointerHourglass.
  virtual void SetPointer(int pointer) = 0;
};

}  // namespace tiltdesk
