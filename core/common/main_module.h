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

// Steps of the acquire dialogue with the machine's console; the numbers are the dialogue's own
// and are what the state reads as.
enum AcquireStep : int32_t {
  kAcquireIdle = 0,             // no dialogue; received text is dropped
  kAcquirePrompt = 1,           // waiting for the prompt that answers the first carriage return
  kAcquireRomIdentity = 2,      // "bootdata rom" sent
  kAcquireCurrentIdentity = 3,  // "bootdata current" sent
  kAcquireRestart = 4,          // waiting for the machine's restart output
  kAcquireNovaxCurrent = 6,     // the current image is the NOVAX ROM; its flash is asked next
  kAcquireFlashStatus = 7,      // "bootdata flash" sent
  kAcquireEnable = 8,           // "romburn enable" sent
};

// Acquire dialogue modes.
constexpr int32_t kConnectByUser = 0;
constexpr int32_t kConnectAfterRestart = 1;
constexpr int32_t kConnectDisableCommand = -2;

struct MainModule {
  std::string InstallDir;
  std::string IniFilePath;
  double ProgramVersion = 0.0;
  int32_t CommSpeed = 0;
  int32_t CommPortNumber = 0;
  bool Busy = false;
  GameIdentity ConnectedGame;
  GameIdentity RomGame;
  std::string ConsoleBuffer;
  AcquireStep AcquireState = kAcquireIdle;
  int32_t IdleTicksLeft = 0;
  int32_t ConnectMode = 0;
  std::string StatusMessage;
  int32_t RequiredProgramVersion = 0;
  std::array<std::string, 8> RunOutput;
  std::vector<UpdateFileInfo> FoundFiles;
};

}  // namespace tiltdesk
