// A whole connect over the stand-in port, with a console that answers every step at once.
#pragma once

#include <string>

#include "app/main_form.h"
#include "fakes.h"

namespace tiltdesk {

inline void ConnectToAnsweringConsole(MainForm& form, FakeSerialPort& serial,
                                      const std::string& game = "50120",
                                      const std::string& version = "1.10") {
  const std::string identity = "game_id:             " + game +
                               "\r\ngame_version:        " + version +
                               "\r\ngame_reloc:          0x00400000\r\n% ";
  form.ConnectButton_Click();
  for (const std::string& reply :
       {std::string("\r\n% "), "bootdata current\r\n" + identity, "bootdata rom\r\n" + identity}) {
    serial.incoming += reply;
    form.DialogueTick();
  }
}

}  // namespace tiltdesk
