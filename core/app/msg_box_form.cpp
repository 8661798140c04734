#include "app/msg_box_form.h"

namespace tiltdesk {
Form MakeMsgBoxFormLayout() {
  Form f("MsgBoxForm", kTroubleTitle, 6075, 1545);
  Control label = MakeControl("MsgBoxLabel", -1, ControlKind::TextBox, "", 120, 120, 5775, 735);
  label.multiLine = label.readOnly = label.buttonFaceBackground = true;
  label.accessibleName = "Message";
  f.Add(label);
  f.Add(MakeControl("MsgBoxOkButton", -1, ControlKind::PushButton, "OK", 2880, 1080, 1455, 375));
  f.Add(MakeControl("MsgBoxDetailsButton", -1, ControlKind::PushButton, "Details >>", 4440, 1080,
                    1455, 375));
  Control details =
      MakeControl("DetailTextBox", -1, ControlKind::TextBox, "", 120, 1080, 5895, 1095);
  details.multiLine = details.readOnly = details.verticalScrollBar = true;
  details.buttonFaceBackground = true;
  details.horizontalScrollBar = true;
  details.showsEnd = true;
  details.accessibleName = "Details";
  details.visible = false;
  f.Add(details);
  // OK answers Enter and Escape as well as its click.
  f.defaultButton = f.cancelButton = "MsgBoxOkButton";
  return f;
}

MsgBoxForm::Contents MsgBoxForm::Read(const Form& form) {
  return Contents{form("MsgBoxLabel").caption, form("DetailTextBox").caption};
}

std::string MsgBoxForm::Details(const std::array<std::string, 8>& runOutput) {
  // Entries left empty after the last one would be blank lines below the tool's last words, and
  // the details open on their end.
  size_t used = runOutput.size();
  while (used > 0 && runOutput[used - 1].empty()) --used;
  std::string details;
  for (size_t i = 0; i < used; ++i) {
    if (i > 0) details += "\r\n";
    details += runOutput[i];
  }
  return details;
}

MsgBoxForm::MsgBoxForm() : ui(MakeMsgBoxFormLayout()) {
  Attach();
}

void MsgBoxForm::Attach() {
  ui.handler = [this](const std::string& control, int, FormEvent event, const EventArgs&) {
    if (event == FormEvent::Click && control == "MsgBoxDetailsButton") {
      MsgBoxDetailsButton_Click();
    } else if (event == FormEvent::Click && control == "MsgBoxOkButton") {
      MsgBoxOkButton_Click();
    } else if (event == FormEvent::QueryUnload) {
      // Closing the dialog by its title bar puts it away like OK.
      MsgBoxOkButton_Click();
    }
  };
}

void MsgBoxForm::Form_Load() {
  const Control& label = ui("MsgBoxLabel");
  int top = label.top + label.height + 100;
  ui("MsgBoxOkButton").top = top;
  ui("MsgBoxDetailsButton").top = top;
  ui.loaded = true;
}

void MsgBoxForm::FitMessage(int neededHeight) {
  Control& label = ui("MsgBoxLabel");
  if (neededHeight <= label.height) return;
  int height = neededHeight;
  if (height > kMessageMostHeight) {
    height = kMessageMostHeight;
    label.verticalScrollBar = true;
  }
  const int growth = height - label.height;
  label.height = height;
  ui("MsgBoxOkButton").top += growth;
  ui("MsgBoxDetailsButton").top += growth;
  ui("DetailTextBox").top += growth;
  ui.clientHeight += growth;
}

void MsgBoxForm::MsgBoxDetailsButton_Click() {
  const Control& details = ui("DetailTextBox");
  ui.outerHeight = details.top + details.height + ui("MsgBoxDetailsButton").height + 800;
  ui("MsgBoxOkButton").top = details.top + details.height + 100;
  ui("MsgBoxDetailsButton").visible = false;
  ui("DetailTextBox").visible = true;
}

void MsgBoxForm::MsgBoxOkButton_Click() {
  if (!ui.visible) return;
  ui.visible = false;
  if (host_) host_->HideForm(ui);
}

void MsgBoxForm::ShowTrouble(UiHost& host, const std::string& message,
                             const std::array<std::string, 8>& runOutput) {
  const std::string details = Details(runOutput);
  host_ = &host;
  ui = MakeMsgBoxFormLayout();
  Attach();
  Form_Load();
  ui.title = kTroubleTitle;
  ui("MsgBoxLabel").caption = message;
  ui("DetailTextBox").caption = details;
  // A reason with its run log, or the folders a missing tool was looked for in, takes more lines
  // than the box was drawn for.
  FitMessage(host.TextBoxHeight(ui("MsgBoxLabel"), message));
  ui.visible = true;
  host.ShowForm(ui, true);
  // Unload: the next showing starts from the designed layout again.
  ui.visible = false;
  ui.loaded = false;
  host_ = nullptr;
}

}  // namespace tiltdesk
