// The package library in the install directory: the drive scan that fills it, the list of updates
// offered for the connected game, and the clean-up of extracted images at shutdown.
#pragma once

namespace tiltdesk {

class MainForm;

class UpdateLibrary {
 public:
  explicit UpdateLibrary(MainForm& form) : f_(form) {}

  void ScanButton_Click();
  void SearchAndFillUpdateList();
  void UpdateListBox_Click();
  void UpdateListBox_DblClick();
  void DeleteExtractedRomFiles();

 private:
  MainForm& f_;
};

}  // namespace tiltdesk
