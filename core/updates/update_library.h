// The package library in the install directory: the drive scan that fills it, the list of updates
// offered for the connected game, and the clean-up of extracted images at shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/main_module.h"
#include "common/status_log.h"
#include "common/window_view.h"
#include "file_system.h"
#include "locale_info.h"
#include "updates/update_list_view.h"

namespace tiltdesk {

// Where the notice of a newer version of this program sends the technician.
extern const char kDownloadAddress[];

// How far a scan got, as the status line shows it while the scan runs.
std::string ScanProgressNote(uint64_t folders, size_t packages);

class UpdateLibrary {
 public:
  UpdateLibrary(MainModule& m, WindowView& window, UpdateListView& view, StatusLog& log,
                FileSystem& fs, LocaleInfo locale)
      : m_(m), window_(window), view_(view), log_(log), fs_(fs), locale_(std::move(locale)) {}

  void ScanButton_Click();
  // True while the scan searches the drive; the window's events are then answered with the busy
  // notice.
  bool Scanning() const { return scanning_; }
  // Rebuilds UpdateListBox from the install directory for the connected game. A package whose
  // name cannot be read is passed over; the fill and the new-version notice go on.
  void SearchAndFillUpdateList();
  void UpdateListBox_Click();
  void UpdateListBox_DblClick();
  void DeleteExtractedRomFiles();
  // The link was dropped: nothing offered, nothing chosen.
  void ClearUpdateList();

  // Fills Drive1 with the volumes a technician would pick, removable media first, then the given
  // folders, and selects the volume holding the install directory.
  void LoadDrives(const std::vector<std::string>& extraFolders);
  // Adds a folder to Drive1 (and selects it), for packages that lie outside any listed volume.
  void AddDriveFolder(const std::string& path);
  // The mounted volumes changed (a stick plugged in or pulled out): Drive1 is filled again with
  // the folders given and added so far, and the technician's choice stays where it still exists.
  void RefreshDrives();
  // The folder the scan searches: the selected entry of Drive1.
  std::string SelectedDrive() const;

  // The offered updates, element k behind item k of the list.
  const std::vector<UpdateFileInfo>& UpdateListFiles() const { return updateListFiles_; }
  // The entry selected in the list, or null when none is (or the list and the entries disagree).
  const UpdateFileInfo* SelectedEntry() const;

 private:
  void SetUpdatePartsOptions();
  void AddDrive(const std::string& path, const std::string& text);

  MainModule& m_;
  WindowView& window_;
  UpdateListView& view_;
  StatusLog& log_;
  FileSystem& fs_;
  LocaleInfo locale_;
  std::vector<UpdateFileInfo> updateListFiles_;
  std::vector<std::string> drives_;        // the folder behind each item of Drive1
  std::vector<std::string> driveTexts_;    // the items of Drive1
  std::vector<std::string> extraFolders_;  // given at start-up
  std::vector<std::string> addedFolders_;  // added by the technician
  bool scanning_ = false;
};

}  // namespace tiltdesk
