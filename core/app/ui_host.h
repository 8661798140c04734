// What the core asks of whichever front end hosts it: message boxes, the event pump, showing
// forms, and ending the program. Tests supply a scripted host.
#pragma once

#include <string>

#include "common/message_box.h"
#include "process_runner.h"

namespace tiltdesk {

class Form;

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
