// What the update library shows in the main window: the list of offered updates with the Update
// button and the parts options, and the drive list. The window implements it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tiltdesk {

class UpdateListView {
 public:
  virtual ~UpdateListView() = default;
  // Replaces the list's texts; nothing is selected afterwards.
  virtual void ShowUpdateList(const std::vector<std::string>& items) = 0;
  // The selected entry, -1 for none.
  virtual int SelectedUpdate() const = 0;
  virtual void EnableUpdate(bool enabled) = 0;
  virtual bool UpdateEnabled() const = 0;
  // Which of the three parts options may be chosen, and the one to choose: kKeepParts leaves the
  // choice as it is, kClearParts chooses none.
  static constexpr int kKeepParts = -1;
  static constexpr int kClearParts = -2;
  virtual void ShowPartsOptions(const std::array<bool, 3>& enabled, int chosen) = 0;
  // The chosen parts option: 0 game and sound, 1 game only, 2 sound only; -1 for none.
  virtual int ChosenParts() const = 0;
  virtual void ShowDrives(const std::vector<std::string>& items, int selected) = 0;
  virtual int SelectedDriveIndex() const = 0;
  // The list's double click: the update starts as if its button had been pressed.
  virtual void StartUpdate() = 0;
};

}  // namespace tiltdesk
