// The UI host of the command-line mode: message boxes are printed with their titles and answered
// from the command line's options, never by waiting on a terminal that may not be there.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "app/ui_host.h"

namespace tiltdesk {

class ConsoleHost : public UiHost {
 public:
  explicit ConsoleHost(std::deque<int> answers = {}, FILE* out = stdout)
      : answers_(std::move(answers)), out_(out) {}

  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  // The moments the window would repaint: the run's progress and status lines, and a long
  // search's progress, are shown then too.
  void DoEvents() override {
    if (onWait) onWait();
    if (onEvents) onEvents();
  }
  void ShowForm(Form& form, bool modal) override;
  void HideForm(Form&) override {}
  void EndProgram() override {}
  ProcessRunner::WaitResult WaitForProcess(ProcessRunner& runner, int32_t process,
                                           int timeoutMs) override {
    ProcessRunner::WaitResult result = runner.WaitForProcess(process, timeoutMs);
    if (onWait) onWait();
    return result;
  }

  // Runs after each step of waiting for an outside program and at each DoEvents, to show how the
  // run goes.
  std::function<void()> onWait;
  // Runs where a window would let its events through, as a long search does now and then.
  std::function<void()> onEvents;
  // Runs before a message is printed, so that a line drawn in place (the progress bar on a
  // terminal) is ended first and the message starts a line of its own.
  std::function<void()> beforeMessage;

 private:
  std::deque<int> answers_;  // what is left of the answers; when none is left, the default
  FILE* out_;
};

}  // namespace tiltdesk
