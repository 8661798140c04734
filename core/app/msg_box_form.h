// The trouble dialog: a failure message with the flash tool's last output behind "Details >>".
#pragma once

#include <array>
#include <string>

#include "app/form.h"
#include "app/ui_host.h"
#include "common/message_box.h"

namespace tiltdesk {

Form MakeMsgBoxFormLayout();

class MsgBoxForm {
 public:
  MsgBoxForm();
  // Loads the dialog, fills it with the message and the eight output chunks (one per line), shows
  // it modally and unloads it once it is put away.
  void ShowTrouble(UiHost& host, const std::string& message,
                   const std::array<std::string, 8>& runOutput);

  // For hosts that cannot show the dialog (the command line): whether a form is this dialog, its
  // message and details, and putting it away as OK does.
  struct Contents {
    std::string message;
    std::string details;
  };
  static bool Describes(const Form& form) { return form.name == "MsgBoxForm"; }
  static Contents Read(const Form& form);
  // The details text: the eight chunks joined by CR LF, seven breaks even when chunks are empty.
  static std::string Details(const std::array<std::string, 8>& runOutput);
  static void Dismiss(Form& form) { form.Raise("MsgBoxOkButton", -1, FormEvent::Click); }

  void Form_Load();
  // Gives the message the room it needs (twips, 0 for unknown): the box grows and the buttons and
  // the details below it move down with the dialog's bottom; a message taller than
  // kMessageMostHeight keeps that height and scrolls.
  void FitMessage(int neededHeight);
  static constexpr int kMessageMostHeight = 6000;
  void MsgBoxDetailsButton_Click();
  void MsgBoxOkButton_Click();

  Form ui;

 private:
  void Attach();
  UiHost* host_ = nullptr;
};

}  // namespace tiltdesk
