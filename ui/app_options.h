// Options shared by the window and the command-line mode. The environment is read here, once,
// and what it says is passed on to the core.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "serial_port.h"

namespace tiltdesk {

// What separates the folders of TILTDESK_DRIVES: the system's path-list separator (a colon, or a
// semicolon where a colon belongs to a drive letter).
extern const char kFolderListSeparator;

struct AppOptions {
  SerialPortPaths ports;                 // --com1 PATH, --com2 PATH, TILTDESK_COM1..4
  std::vector<std::string> extraDrives;  // TILTDESK_DRIVES, see kFolderListSeparator
  std::string command;                   // empty for the window; "connect", "scan", ...
  std::vector<std::string> args;         // the command's own words and options
  std::deque<int> answers;               // --ok, --cancel, --yes, --no, in order
  std::vector<std::string> error;        // what was wrong with the command line
  bool verbose = false;                  // --verbose: say which device each port means
  std::string deviceRoot;                // TILTDESK_DEV_ROOT: look for devices below this folder
};

// Takes the port options and the answers out of argv; the first other word is the command.
AppOptions ParseAppOptions(int argc, char** argv);

// Gives the ports no one named the serial devices found below options->deviceRoot.
void DetectPorts(AppOptions* options);

// What decides the install folder of a program started without one of its own.
struct StartFolder {
  std::string current;  // the working folder, links resolved; empty when unknown
  bool currentWritable = false;
  std::string home;         // the user's home folder, links resolved
  std::string xdgDataHome;  // $XDG_DATA_HOME as set; empty when unset
};

// The per-user data folder to work in when the working folder is no install folder (unknown, not
// writable, the root or the user's home: where a menu or a file manager starts a program); empty
// to stay where the user started the program.
std::string ChooseInstallFolder(const StartFolder& start);

// Moves into the folder ChooseInstallFolder picks for this process, creating it on first use.
// Returns the folder moved to; empty when the program stays (or, with *problem set, could not
// move). On Windows a program works in the folder it is started in, so it always stays.
std::string EnterInstallFolder(std::string* problem);

// True for the words that answer questions (--ok, --cancel, --yes, --no).
bool IsAnswerOption(const std::string& word);

// Makes the port mapping visible to the programs the run starts, so that "com1" on the flash
// tool's command line means the device this program uses for COM1.
void ExportPortMapping(const SerialPortPaths& ports);

}  // namespace tiltdesk
