#include "console_host.h"

#include "app/form.h"

namespace tiltdesk {

int ConsoleHost::MsgBox(const std::string& prompt, int style, const std::string& title) {
  if (title == kTroubleTitle) ++troubleCount_;
  std::string text = prompt;
  for (char& c : text) {
    if (c == '\r') c = ' ';
  }
  std::fprintf(out_, "[%s] %s\n", title.c_str(), text.c_str());
  int buttons = style & 7;
  int answer = kIdOk;
  if (buttons != kMbOk) {
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    } else {
      answer = buttons == kMbYesNo ? kIdNo : kIdCancel;
    }
    const char* name = answer == kIdOk    ? "OK"
                       : answer == kIdYes ? "Yes"
                       : answer == kIdNo  ? "No"
                                          : "Cancel";
    std::fprintf(out_, "  answered: %s\n", name);
  }
  std::fflush(out_);
  return answer;
}

void ConsoleHost::ShowForm(Form& form, bool modal) {
  if (form.name == "MsgBoxForm") {
    // The trouble dialog: print the message and the details it would offer.
    std::fprintf(out_, "[%s] %s\n", form.title.c_str(), form("MsgBoxLabel").caption.c_str());
    std::string details = form("DetailTextBox").caption;
    if (!details.empty()) std::fprintf(out_, "Details:\n%s\n", details.c_str());
    ++troubleCount_;
  }
  if (modal) form.Raise(form.name == "MsgBoxForm" ? "MsgBoxOkButton" : "", -1, FormEvent::Click);
  std::fflush(out_);
}

}  // namespace tiltdesk
