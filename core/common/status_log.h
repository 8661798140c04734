// The status log of the main window: one line per step of work. Work in progress ends in "....";
// finishing it replaces those four points with a suffix such as " - completed".
#pragma once

#include <string>

#include "common/main_module.h"

namespace tiltdesk {

class StatusLog {
 public:
  // The log writes StatusMessage's lines into text (the window's status box), which must outlive
  // it.
  StatusLog(MainModule& m, std::string& text) : m_(m), text_(text) {}

  // Adds StatusMessage as a new line.
  void AppendStatusLine();
  void FinishStatusLine(const std::string& suffix);
  // Sets StatusMessage and adds it.
  void Say(const std::string& message) {
    m_.StatusMessage = message;
    AppendStatusLine();
  }

  // Shows how far the work of the last line got, after its text. Any other change of the log
  // takes the note away first, so the lines themselves read as if it had never been there.
  void ShowProgress(const std::string& note);

  const std::string& Text() const { return text_; }

 private:
  void ClearProgress();

  MainModule& m_;
  std::string& text_;
  std::string progress_;  // the note as it ends text_, with its leading blank
};

}  // namespace tiltdesk
