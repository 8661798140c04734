// What the core asks of whichever front end hosts it: message boxes, the event pump, showing
// forms, and ending the program. Tests supply a scripted host.
#pragma once

#include <string>

#include "common/message_box.h"
#include "process_runner.h"

namespace tiltdesk {

class Form;
struct Control;

class UiHost {
 public:
  virtual ~UiHost() = default;
  // Shows a modal message box and returns the answer (kIdOk, kIdCancel, kIdYes, kIdNo).
  virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
  // Shows a message box with an OK button and returns at once, without a loop of its own: the
  // caller may be inside a wait that must go on. Hosts whose message boxes return at once anyway
  // (scripted, console) need not override it.
  virtual void ShowNotice(const std::string& prompt, const std::string& title) {
    MsgBox(prompt, kMbOk, title);
  }
  // The height in twips that a multi-line, read-only text box as wide as `box` needs to show
  // `text` whole, wrapped the way the box wraps it, its borders included. 0 where the host cannot
  // tell; the box then keeps the height it was drawn with.
  virtual int TextBoxHeight(const Control& box, const std::string& text) {
    (void)box;
    (void)text;
    return 0;
  }
  // Lets the window system deliver what is waiting, then returns.
  virtual void DoEvents() = 0;
  // Shows a form. A modal showing returns once the form is hidden again.
  virtual void ShowForm(Form& form, bool modal) = 0;
  // The form's model says it is hidden or unloaded; the host takes its window away.
  virtual void HideForm(Form& form) = 0;
  // Waits at most timeoutMs for the process to end while the windows keep answering their input;
  // returns what ProcessRunner::WaitForProcess would. Hosts with an event loop wait for the
  // process and for input together; this plain one waits, then lets pending events through.
  virtual ProcessRunner::WaitResult WaitForProcess(ProcessRunner& runner, int32_t process,
                                                   int timeoutMs) {
    ProcessRunner::WaitResult result = runner.WaitForProcess(process, timeoutMs);
    DoEvents();
    return result;
  }
  // Ends the program at once, without the main window's unload steps. The caller returns
  // straight after this call.
  virtual void EndProgram() = 0;
};

}  // namespace tiltdesk
