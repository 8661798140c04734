// A UI host for tests: records every message box and answers from a script, counts event pumps
// and form showings, and notes when the program was told to end.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/form.h"
#include "app/ui_host.h"

namespace tiltdesk {

struct ShownMessage {
  std::string prompt;
  int style;
  std::string title;
};

class ScriptedHost : public UiHost {
 public:
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    // A real host runs a loop of its own for a message box: opened from inside the wait for a
    // program, it would hold that wait up until answered.
    if (waiting > 0) ++modalInWait;
    messages.push_back({prompt, style, title});
    if (onMsgBox) onMsgBox(messages.back());
    if (!answers.empty()) {
      int a = answers.front();
      answers.pop_front();
      return a;
    }
    int buttons = MessageBoxButtons(style);
    return buttons == kMbYesNo ? kIdYes : kIdOk;
  }
  void ShowNotice(const std::string& prompt, const std::string& title) override {
    notices.push_back({prompt, kMbOk, title});
    messages.push_back(notices.back());
  }
  ProcessRunner::WaitResult WaitForProcess(ProcessRunner& runner, int32_t process,
                                           int timeoutMs) override {
    ++waiting;
    ProcessRunner::WaitResult result = UiHost::WaitForProcess(runner, process, timeoutMs);
    --waiting;
    return result;
  }
  void DoEvents() override {
    ++pumps;
    if (onDoEvents) onDoEvents();
  }
  void ShowForm(Form& form, bool modal) override {
    shown.push_back(form.name + (modal ? " modal" : " modeless"));
    if (modal && onModal) onModal(form);
  }
  void HideForm(Form& form) override { hidden.push_back(form.name); }
  void EndProgram() override { ended = true; }

  // The texts of the message boxes shown so far.
  std::vector<std::string> Prompts() const {
    std::vector<std::string> texts;
    for (const ShownMessage& msg : messages) texts.push_back(msg.prompt);
    return texts;
  }

  std::deque<int> answers;  // answers to give, in order; default OK / Yes
  std::vector<ShownMessage> messages;
  std::vector<ShownMessage> notices;  // shown without waiting for an answer; also in messages
  int waiting = 0;                    // depth of program waits under way
  int modalInWait = 0;                // message boxes opened inside one
  std::vector<std::string> shown;
  std::vector<std::string> hidden;
  int pumps = 0;
  bool ended = false;
  std::function<void(const ShownMessage&)> onMsgBox;
  std::function<void()> onDoEvents;
  std::function<void(Form&)> onModal;  // runs while a modal form is up, e.g. to click in it
};

}  // namespace tiltdesk
