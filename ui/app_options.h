// Options shared by the window and the command-line mode. The environment is read here, once,
// and what it says is passed on to the core.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "serial_port.h"

namespace tiltdesk {

struct AppOptions {
  SerialPortPaths ports;                 // --com1 PATH, --com2 PATH, TILTDESK_COM1..4
  std::vector<std::string> extraDrives;  // TILTDESK_DRIVES, folders separated by colons
  std::string command;                   // empty for the window; "connect", "scan", ...
  std::vector<std::string> args;         // the command's own words and options
  std::deque<int> answers;               // --ok, --cancel, --yes, --no, in order
  std::vector<std::string> error;        // what was wrong with the command line
};

// Takes the port options and the answers out of argv; the first other word is the command.
AppOptions ParseAppOptions(int argc, char** argv);

// True for the words that answer questions (--ok, --cancel, --yes, --no).
bool IsAnswerOption(const std::string& word);

// Makes the port mapping visible to the programs the run starts, so that "com1" on the flash
// tool's command line means the device this program uses for COM1.
void ExportPortMapping(const SerialPortPaths& ports);

}  // namespace tiltdesk
