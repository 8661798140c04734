// Options shared by the window and the command-line mode.
#pragma once

#include <string>
#include <vector>

#include "serial_port.h"

namespace tiltdesk {

struct AppOptions {
  SerialPortPaths ports;           // --com1 PATH, --com2 PATH (and TILTDESK_COM1..4)
  std::string command;             // empty for the window; "connect", "disable", "scan", "list"
  std::vector<std::string> args;   // the command's own words and options
  std::vector<std::string> error;  // what was wrong with the command line
};

// Takes the port options out of argv; the first other word is the command.
AppOptions ParseAppOptions(int argc, char** argv);

}  // namespace tiltdesk
