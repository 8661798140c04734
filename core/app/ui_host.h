// What the core asks of whichever front end hosts it: message boxes, the event pump, showing
// forms, and ending the program. Tests supply a scripted host.
#pragma once

#include <string>

namespace tiltdesk {

class Form;

// Message-box styles and answers of the standard message box.
constexpr int kMbOk = 0;
constexpr int kMbOkCancel = 1;
constexpr int kMbYesNo = 4;
constexpr int kMbQuestion = 32;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

constexpr int kPointerDefault = 0;
constexpr int kPointerHourglass = 11;

extern const char kTroubleTitle[];  // "Marvolt Update Manager Trouble"
extern const char kNoticeTitle[];   // "Marvolt Update Manager"

class UiHost {
 public:
  virtual ~UiHost() = default;
  // Shows a modal message box and returns the answer (kIdOk, kIdCancel, kIdYes, kIdNo).
  virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
  // Lets the window system deliver what is waiting, then returns.
  virtual void DoEvents() = 0;
  // Shows a form. A modal showing returns once the form is hidden again.
  virtual void ShowForm(Form& form, bool modal) = 0;
  // The form's model says it is hidden or unloaded; the host takes its window away.
  virtual void HideForm(Form& form) = 0;
  // Ends the program at once, without the main window's unload steps. The caller returns
  // straight after this call.
  virtual void EndProgram() = 0;
};

}  // namespace tiltdesk
