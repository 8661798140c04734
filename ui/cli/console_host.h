// The UI host of the command-line mode: message boxes are printed with their titles and answered
// from the command line's options, never by waiting on a terminal that may not be there.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "app/ui_host.h"

namespace tiltdesk {

class ConsoleHost : public UiHost {
 public:
  explicit ConsoleHost(FILE* out = stdout) : out_(out) {}

  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  void DoEvents() override {}
  void ShowForm(Form& form, bool modal) override;
  void HideForm(Form&) override {}
  void EndProgram() override { ended_ = true; }

  // Answers for questions, in order; when none is left, questions get Cancel / No.
  std::deque<int> answers;
  bool ended() const { return ended_; }
  int troubleCount() const { return troubleCount_; }

 private:
  FILE* out_;
  bool ended_ = false;
  int troubleCount_ = 0;
};

}  // namespace tiltdesk
