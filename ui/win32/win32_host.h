// The window program's host on Windows: standard message boxes, the message pump, the dialog
// windows of the forms, the wait for an outside program, and the end of the program.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "app/form.h"
#include "app/ui_host.h"

namespace tiltdesk {

class FormWindow;
class MainWindow;

class Win32Host : public UiHost {
 public:
  Win32Host();
  ~Win32Host() override;
  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;

  // The style numbers are the system's own (0, 1, 4, plus 32 for the question icon), and so are
  // the answers.
  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  // The system's message box on a thread of its own, so that this thread's waits and message
  // loop go on; one at a time.
  void ShowNotice(const std::string& prompt, const std::string& title) override;
  void DoEvents() override;
  int TextBoxHeight(const Control& box, const std::string& text) override;
  // A modeless form gets one window, brought forward when shown again; a modal form gets a fresh
  // window and a message loop of its own that runs, with the main window disabled, until the
  // model hides the form.
  void ShowForm(Form& form, bool modal) override;
  void HideForm(Form& form) override;
  void EndProgram() override;
  // Waits on the process handle and the message queue together: input is handled as it arrives
  // and the end of the process is seen at once.
  ProcessRunner::WaitResult WaitForProcess(ProcessRunner& runner, int32_t process,
                                           int timeoutMs) override;

  void SetMainWindow(MainWindow* window) { main_ = window; }
  // Runs the message loop until the program ends; returns the exit status.
  int Run();
  // Mirrors every form's model into its window.
  void SyncAll();
  bool Ending() const { return ending_; }
  // The window showing a dialog form, or null.
  FormWindow* WindowFor(const Form& form) const;
  // Takes every dialog window away; for the end of the program, before the forms go.
  void CloseDialogs();

 private:
  // Hands out every waiting message; false once the quit message has been seen.
  bool Pump();
  void Dispatch(MSG& msg);
  HWND MessageOwner() const;

  MainWindow* main_ = nullptr;
  std::map<const Form*, std::unique_ptr<FormWindow>> dialogs_;
  std::vector<const Form*> modal_;  // innermost last
  bool ending_ = false;
  bool quit_ = false;
  int exitStatus_ = 0;
};

}  // namespace tiltdesk
