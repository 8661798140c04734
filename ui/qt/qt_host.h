// The window program's host: standard message boxes, the event pump, the dialog windows of the
// forms, and the end of the program.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/form.h"
#include "app/ui_host.h"

class QEventLoop;
class QWidget;

namespace tiltdesk {

class FormDialog;
class MainWindow;

class QtHost : public UiHost {
 public:
  QtHost();
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  // A message box that blocks input to its window but has no loop of its own; a second notice
  // while one is up takes its place in the same box.
  void ShowNotice(const std::string& prompt, const std::string& title) override;
  void DoEvents() override;
  int TextBoxHeight(const Control& box, const std::string& text) override;
  // A modeless form gets one window, brought forward when shown again; a modal form gets a fresh
  // window and a local event loop that runs until the model hides the form.
  void ShowForm(Form& form, bool modal) override;
  void HideForm(Form& form) override;
  void EndProgram() override;
  // Runs the window's event loop until the process ends or the time is up, whichever comes
  // first: input is handled as it arrives and the end is seen at once, with no polling.
  ProcessRunner::WaitResult WaitForProcess(ProcessRunner& runner, int32_t process,
                                           int timeoutMs) override;

  void SetMainWindow(MainWindow* window) { main_ = window; }
  // Mirrors every form's model into its window.
  void SyncAll();
  bool Ending() const { return ending_; }
  // The window showing a dialog form, or null.
  FormDialog* DialogFor(const Form& form) const;
  // Takes every dialog window away; for the end of the program, before the forms go.
  void CloseDialogs();

  // When set, answers message boxes instead of showing them (tests).
  std::function<int(const std::string& prompt, int style, const std::string& title)> answerHook;

 private:
  QWidget* MessageParent() const;

  MainWindow* main_ = nullptr;
  QPointer<QWidget> notice_;
  std::map<const Form*, std::unique_ptr<FormDialog>> dialogs_;
  std::map<const Form*, QEventLoop*> modalLoops_;
  bool ending_ = false;
};

}  // namespace tiltdesk
