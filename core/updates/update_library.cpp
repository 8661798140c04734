#include "updates/update_library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <stdexcept>

#include "common/message_box.h"
#include "common/number_text.h"
#include "file_system.h"
#include "updates/dir_scan.h"
#include "updates/package_name.h"

namespace tiltdesk {

const char kDownloadAddress[] = "https://updates.marvolt.example/tiltdesk";

namespace {

// A folder's text without separators at its end; the root becomes empty, so that adding a
// separator and a name gives a proper path.
std::string WithoutTrailingSeparator(std::string folder) {
  while (!folder.empty() && folder.back() == kPathSeparator[0]) folder.pop_back();
  return folder;
}

}  // namespace

std::string ScanProgressNote(uint64_t folders, size_t packages) {
  return std::to_string(folders) + (folders == 1 ? " folder" : " folders") + " searched, " +
         std::to_string(packages) + (packages == 1 ? " package" : " packages") + " found";
}

void UpdateLibrary::ScanButton_Click() {
  if (m_.Busy || scanning_) {
    window_.BusyNotice();
    return;
  }
  window_.SetPointer(kPointerHourglass);
  // Only what lies inside the install directory is left where it is; a sibling folder whose name
  // merely begins with the same text is imported like any other.
  const std::string installDir = UpperCaseFileName(WithoutTrailingSeparator(m_.InstallDir));
  const std::string drive = SelectedDrive();
  std::vector<UpdateFileInfo> found;
  log_.Say("Scanning Drive " + drive + " for updates....");
  {
    // The window goes on painting and answers clicks with the busy notice while the drive is
    // searched, which can take a while on a large disk or a slow stick.
    struct Scanning {
      bool& flag;
      explicit Scanning(bool& f) : flag(f) { flag = true; }
      ~Scanning() { flag = false; }
    } scanning(scanning_);
    window_.DoEvents();
    FindUpdatePackages(fs_, found, drive, true, [&](uint64_t folders, size_t files) {
      log_.ShowProgress(ScanProgressNote(folders, files));
      window_.DoEvents();
    });
  }
  log_.FinishStatusLine(" - completed");

  // A run-time failure from here on (out of memory, a failed conversion) ends the click with its
  // reason in the status log and the pointer restored; a programming error is not hidden.
  try {
    for (const UpdateFileInfo& file : found) {
      if (!IsUpdatePackageName(UpperCaseFileName(file.FileName))) continue;
      if (IsBelow(UpperCaseFileName(file.FullPath), installDir)) continue;
      Error error;
      if (!CopyFileToDirectory(fs_, file.FullPath, m_.InstallDir, file.SourcePath, &error)) {
        window_.MsgBox("Scan/copy of update file failed <" + file.FullPath +
                           ">: " + std::to_string(error.code),
                       kMbOk, kTroubleTitle);
      }
    }
    SearchAndFillUpdateList();
  } catch (const std::runtime_error& e) {
    log_.Say(std::string("Scan stopped: ") + e.what());
  } catch (const std::bad_alloc&) {
    log_.Say("Scan stopped: out of memory");
  }
  window_.SetPointer(kPointerDefault);
}

// A name that cannot be read (no number where one belongs, a month 13) is passed over: one badly
// named file must not hide the packages after it, nor the new-version notice they may bring.
void UpdateLibrary::SearchAndFillUpdateList() {
  std::vector<UpdateFileInfo> found;
  FindUpdatePackages(fs_, found, m_.InstallDir, true);
  std::vector<std::string> items;
  view_.EnableUpdate(false);
  for (const UpdateFileInfo& file : found) {
    int32_t game = 0;
    if (!PackageGameNumber(file.FileName, &game)) continue;
    if (game != m_.ConnectedGame.Number) continue;
    if (!IsUpdatePackageName(file.FileName)) continue;
    UpdateFileInfo entry = file;
    std::string text;
    if (!MakeUpdateListEntry(file.FileName, entry, m_.RequiredProgramVersion, locale_, &text))
      continue;
    // Element k belongs to item k; elements beyond the items of this fill are dropped.
    updateListFiles_.resize(items.size());
    updateListFiles_.push_back(std::move(entry));
    items.push_back(text);
  }
  view_.ShowUpdateList(items);
  if (m_.RequiredProgramVersion > m_.ProgramVersion) {
    window_.MsgBox(std::string("A new version of ") + kNoticeTitle +
                       "\r\nis available for download at " + kDownloadAddress,
                   kMbOk, kNoticeTitle);
    // Rounded half to even, so the notice comes again at the next fill.
    m_.RequiredProgramVersion = static_cast<int32_t>(std::nearbyint(m_.ProgramVersion));
  }
}

void UpdateLibrary::UpdateListBox_Click() {
  if (view_.SelectedUpdate() != -1 && !updateListFiles_.empty()) {
    view_.EnableUpdate(true);
    SetUpdatePartsOptions();
  } else {
    view_.EnableUpdate(false);
  }
}

void UpdateLibrary::UpdateListBox_DblClick() {
  if (view_.UpdateEnabled()) view_.StartUpdate();
}

const UpdateFileInfo* UpdateLibrary::SelectedEntry() const {
  int index = view_.SelectedUpdate();
  if (index < 0 || static_cast<size_t>(index) >= updateListFiles_.size()) return nullptr;
  return &updateListFiles_[static_cast<size_t>(index)];
}

void UpdateLibrary::ClearUpdateList() {
  view_.EnableUpdate(false);
  view_.ShowUpdateList({});
  view_.ShowPartsOptions({false, false, false}, UpdateListView::kClearParts);
}

void UpdateLibrary::SetUpdatePartsOptions() {
  const UpdateFileInfo* entry = SelectedEntry();
  if (!entry) return;
  struct Row {
    const char* parts;
    std::array<bool, 3> enabled;
    int selected;
  };
  static const Row kRows[] = {
      {"P", {false, true, false}, 1},
      {"S", {false, false, true}, 2},
      {"B", {true, true, true}, 0},
  };
  Row row{"", {false, false, false}, UpdateListView::kKeepParts};
  for (const Row& r : kRows) {
    if (entry->Parts == r.parts) row = r;
  }
  view_.ShowPartsOptions(row.enabled, row.selected);
}

void UpdateLibrary::DeleteExtractedRomFiles() {
  // Position of the first character after the install directory and its separator.
  const size_t start = WithoutTrailingSeparator(m_.InstallDir).size() + 1;
  std::vector<UpdateFileInfo> found;
  FindFiles(fs_, found, "ZELKOVA_", m_.InstallDir, 10);
  for (const UpdateFileInfo& file : found) {
    const std::string name = UpperCaseFileName(file.FileName);
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ROM") != 0) continue;
    if (file.FullPath.size() < start) continue;
    // The first five characters of the path below the install directory: a game-number folder
    // such as 50070.
    const std::string s = file.FullPath.substr(start, 5);
    if (s > "99999" || s < "00000" || !IsNumericText(s)) continue;
    if (s.size() < 3 || s.compare(1, 2, "00") != 0) continue;
    fs_.DeleteFile(file.SourcePath.empty() ? file.FullPath : file.SourcePath, nullptr);
  }
}

void UpdateLibrary::AddDrive(const std::string& path, const std::string& text) {
  drives_.push_back(path);
  driveTexts_.push_back(text);
}

void UpdateLibrary::LoadDrives(const std::vector<std::string>& extraFolders) {
  extraFolders_ = extraFolders;
  drives_.clear();
  driveTexts_.clear();
  const std::string installDir = m_.InstallDir;
  size_t holder = 0, holderLength = 0;
  std::vector<MountedVolume> volumes = fs_.MountedVolumes();
  for (const MountedVolume& v : volumes) {
    std::string root = WithoutTrailingSeparator(v.path);
    if (installDir == v.path || IsBelow(installDir, root)) {
      if (root.size() >= holderLength) {
        holder = drives_.size();
        holderLength = root.size();
      }
    }
    AddDrive(v.path, v.removable ? v.path + " (removable)" : v.path);
  }
  int selected = drives_.empty() ? -1 : static_cast<int>(holder);
  for (const std::string& folder : extraFolders) {
    if (!folder.empty()) AddDrive(folder, folder + " (folder)");
  }
  if (selected == -1 && !drives_.empty()) selected = 0;
  view_.ShowDrives(driveTexts_, selected);
}

void UpdateLibrary::AddDriveFolder(const std::string& path) {
  std::string folder = WithoutTrailingSeparator(path);
  if (folder.empty()) folder = path.empty() ? "" : kPathSeparator;
  if (folder.empty()) return;
  for (size_t i = 0; i < drives_.size(); ++i) {
    if (drives_[i] == folder) {
      view_.ShowDrives(driveTexts_, static_cast<int>(i));
      return;
    }
  }
  AddDrive(folder, folder + " (folder)");
  addedFolders_.push_back(folder);
  view_.ShowDrives(driveTexts_, static_cast<int>(drives_.size()) - 1);
}

void UpdateLibrary::RefreshDrives() {
  const std::string chosen = SelectedDrive();
  const std::vector<std::string> added = addedFolders_;
  LoadDrives(extraFolders_);
  for (const std::string& folder : added) {
    if (std::find(drives_.begin(), drives_.end(), folder) == drives_.end())
      AddDrive(folder, folder + " (folder)");
  }
  int selected = view_.SelectedDriveIndex();
  for (size_t i = 0; i < drives_.size(); ++i) {
    if (drives_[i] == chosen) selected = static_cast<int>(i);
  }
  view_.ShowDrives(driveTexts_, selected);
}

std::string UpdateLibrary::SelectedDrive() const {
  int index = view_.SelectedDriveIndex();
  if (index < 0 || static_cast<size_t>(index) >= drives_.size()) return "";
  return drives_[static_cast<size_t>(index)];
}

}  // namespace tiltdesk
