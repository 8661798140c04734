// The trouble dialog: a failure message with the flash tool's last output behind "Details >>".
#pragma once

#include <array>
#include <string>

#include "app/form.h"
#include "app/ui_host.h"

namespace tiltdesk {

Form MakeMsgBoxFormLayout();

class MsgBoxForm {
 public:
  MsgBoxForm();
  // Loads the dialog, fills it with the message and the eight output chunks (one per line), shows
  // it modally and unloads it once it is put away.
  void ShowTrouble(UiHost& host, const std::string& message,
                   const std::array<std::string, 8>& runOutput);

  void Form_Load();
  void MsgBoxDetailsButton_Click();
  void MsgBoxOkButton_Click();

  Form ui;

 private:
  void Attach();
  UiHost* host_ = nullptr;
};

}  // namespace tiltdesk
