// The package library in the install directory: the drive scan that fills it, the list of updates
// offered for the connected game, and the clean-up of extracted images at shutdown.
#pragma once

#include <string>
#include <vector>

namespace tiltdesk {

class MainForm;

// Where the notice of a newer version of this program sends the technician.
extern const char kDownloadAddress[];

class UpdateLibrary {
 public:
  explicit UpdateLibrary(MainForm& form) : f_(form) {}

  void ScanButton_Click();
  // Rebuilds UpdateListBox from the install directory for the connected game. A package whose
  // name holds no number where a number belongs is passed over.
  void SearchAndFillUpdateList();
  void UpdateListBox_Click();
  void UpdateListBox_DblClick();
  void DeleteExtractedRomFiles();

  // Fills Drive1 with the volumes a technician would pick, removable media first, then the
  // folders named in TILTDESK_DRIVES (separated by colons), and selects the volume holding the
  // install directory.
  void LoadDrives();
  // Adds a folder to Drive1 (and selects it), for packages that lie outside any listed volume.
  void AddDriveFolder(const std::string& path);
  // The folder the scan searches: the selected entry of Drive1.
  std::string SelectedDrive() const;

 private:
  // The fill behind SearchAndFillUpdateList. With endOnBadName a name that cannot be read ends
  // the fill at once, without the notice, and the result is false.
  bool FillUpdateList(bool endOnBadName);
  void SetUpdatePartsOptions();
  void AddDrive(const std::string& path, const std::string& text);

  MainForm& f_;
  std::vector<std::string> drives_;  // the folder behind each item of Drive1
};

}  // namespace tiltdesk
