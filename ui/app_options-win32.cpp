// The parts of the options that ask the system, on Windows: COMn is the system's own port name
// unless the environment or an option names another, and the program works where it is started
// (a shortcut's "Start in" folder is the install folder).
#include <cstdlib>

#include "app_options.h"

namespace tiltdesk {

const char kFolderListSeparator = ';';

void ExportPortMapping(const SerialPortPaths& ports) {
  for (const auto& [number, path] : ports.Mapped()) {
    _putenv_s(("TILTDESK_COM" + std::to_string(number)).c_str(), path.c_str());
  }
}

void DetectPorts(AppOptions*) {}

std::string EnterInstallFolder(std::string*) {
  return "";
}

}  // namespace tiltdesk
