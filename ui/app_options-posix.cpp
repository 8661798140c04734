// The parts of the options that ask the system: the environment for the programs the run starts,
// the serial devices found, and the per-user data folder.
#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app_options.h"

namespace tiltdesk {

const char kFolderListSeparator = ':';

namespace {

// The folder with links resolved; empty when it does not exist.
std::string Resolved(const std::string& path) {
  char buf[PATH_MAX];
  if (path.empty() || !realpath(path.c_str(), buf)) return "";
  return buf;
}

// Makes the folder and those above it that are missing, private to the user as the base
// directory rules ask.
bool MakeFolders(const std::string& path, std::string* problem) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *problem = part + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

void ExportPortMapping(const SerialPortPaths& ports) {
  for (const auto& [number, path] : ports.Mapped()) {
    setenv(("TILTDESK_COM" + std::to_string(number)).c_str(), path.c_str(), 1);
  }
}

void DetectPorts(AppOptions* options) {
  options->ports.UseDetected(DetectSerialDevices(*MakeRealDeviceTree(options->deviceRoot)));
}

std::string EnterInstallFolder(std::string* problem) {
  StartFolder start;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) start.current = Resolved(cwd);
  start.currentWritable = !start.current.empty() && access(start.current.c_str(), W_OK) == 0;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* me = getpwuid(getuid());
    home = me ? me->pw_dir : nullptr;
  }
  if (home) start.home = Resolved(home);
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) start.xdgDataHome = xdg;
  std::string folder = ChooseInstallFolder(start);
  if (folder.empty() || !MakeFolders(folder, problem)) return "";
  if (chdir(folder.c_str()) != 0) {
    *problem = folder + ": " + std::strerror(errno);
    return "";
  }
  return folder;
}

}  // namespace tiltdesk
