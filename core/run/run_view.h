// What an update run shows in the main window and asks of it. The window implements it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "process_runner.h"

namespace tiltdesk {

class RunView {
 public:
  virtual ~RunView() = default;
  // The progress label and bar together.
  virtual void ShowProgress(bool visible) = 0;
  // 0..100.
  virtual void SetProgress(int percent) = 0;
  virtual void EnableUpdate(bool enabled) = 0;
  // The chosen parts option: 0 game and sound, 1 game only, 2 sound only; -1 for none.
  virtual int ChosenParts() const = 0;
  // Empties the game number and version captions.
  virtual void ClearGame() = 0;
  // The trouble dialog: the message, with the flash tool's last output behind "Details >>".
  virtual void ShowTrouble(const std::string& message,
                           const std::array<std::string, 8>& runOutput) = 0;
  // Waits at most timeoutMs for the process to end while the window keeps answering its input.
  // Returns what ProcessRunner::WaitForProcess would.
  virtual ProcessRunner::WaitResult WaitWhileResponsive(ProcessRunner& runner, int32_t process,
                                                        int timeoutMs) = 0;
};

}  // namespace tiltdesk
