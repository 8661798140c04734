#include "console_host.h"

#include "app/form.h"
#include "app/msg_box_form.h"

namespace tiltdesk {
namespace {

const char* AnswerName(int answer) {
  switch (answer) {
    case kIdOk:
      return "OK";
    case kIdYes:
      return "Yes";
    case kIdNo:
      return "No";
    default:
      return "Cancel";
  }
}

// A message's line breaks (a carriage return, alone or before a line feed) as a terminal's, the
// later lines indented under the first; a bare carriage return would overwrite the line.
std::string AsLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\n  ";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int ConsoleHost::MsgBox(const std::string& prompt, int style, const std::string& title) {
  if (beforeMessage) beforeMessage();
  std::fprintf(out_, "[%s] %s\n", title.c_str(), AsLines(prompt).c_str());
  int answer = kIdOk;
  if (MessageBoxButtons(style) != kMbOk) {
    answer = DefaultAnswer(style);
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    std::fprintf(out_, "  answered: %s\n", AnswerName(answer));
  }
  std::fflush(out_);
  return answer;
}

void ConsoleHost::ShowForm(Form& form, bool modal) {
  if (MsgBoxForm::Describes(form)) {
    // The trouble dialog: print the message and the details it would offer, then put it away.
    MsgBoxForm::Contents contents = MsgBoxForm::Read(form);
    if (beforeMessage) beforeMessage();
    std::fprintf(out_, "[%s] %s\n", form.title.c_str(), AsLines(contents.message).c_str());
    if (!contents.details.empty()) std::fprintf(out_, "Details:\n%s\n", contents.details.c_str());
    if (modal) MsgBoxForm::Dismiss(form);
  }
  std::fflush(out_);
}

}  // namespace tiltdesk
