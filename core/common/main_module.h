// Program-wide state shared by every part of the window program. Everything lives on the window's
// thread; `Busy` is the only guard against re-entry while a program run pumps events.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tiltdesk {

struct GameIdentity {
  int32_t Number = 0;
  double Version = 0.0;  // major + minor / 100
};

struct UpdateFileInfo {
  std::string FullPath;    // searched folder, separator, upper-cased name
  std::string FileName;    // upper-cased name without folder
  int32_t FileSize = 0;    // low 32 bits of the size
  double Version = 0.0;    // filled for update-list entries only
  std::string Parts;       // "P", "S" or "B"; update-list entries only
  std::string SourcePath;  // the path as found on disk, the one to open for reading
};

struct MainModule {
  std::string InstallDir;
  std::string IniFilePath;
  double ProgramVersion = 0.0;
  int32_t CommSpeed = 0;
  int32_t CommPortNumber = 0;
  bool Busy = false;
  GameIdentity ConnectedGame;
  GameIdentity RomGame;
  std::string StatusMessage;
  int32_t RequiredProgramVersion = 0;
  std::array<std::string, 8> RunOutput;
};

}  // namespace tiltdesk
