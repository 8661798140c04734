#include "updates/update_library.h"

#include <cmath>
#include <cstdlib>
#include <exception>

#include "app/main_form.h"
#include "app/number_text.h"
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

bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == kPathSeparator[0];
}

}  // namespace

void UpdateLibrary::ScanButton_Click() {
  if (f_.m.Busy) {
    f_.MsgBox(kBusyMessage, kMbOk, kNoticeTitle);
    return;
  }
  f_.ui.mousePointer = kPointerHourglass;
  // Only what lies inside the install directory is left where it is; a sibling folder whose name
  // merely begins with the same text is imported like any other.
  const std::string installDir = UpperCaseFileName(WithoutTrailingSeparator(f_.m.InstallDir));
  const std::string drive = SelectedDrive();
  f_.m.StatusMessage = "Scanning Drive " + drive + " for updates....";
  f_.AppendStatusLine();
  f_.host.DoEvents();
  FindUpdatePackages(f_.m.FoundFiles, drive, true);
  f_.FinishStatusLine(" - completed");

  // Any failure from here on ends the click quietly with the pointer restored.
  try {
    // A copy: a message box lets window events run, and they may search again.
    const std::vector<UpdateFileInfo> found = f_.m.FoundFiles;
    for (size_t i = 1; i < found.size(); ++i) {
      const UpdateFileInfo& file = found[i];
      if (!IsUpdatePackageName(UpperCaseFileName(file.FileName))) continue;
      if (IsBelow(UpperCaseFileName(file.FullPath), installDir)) continue;
      int error = 0;
      if (!CopyFileToDirectory(file.FullPath, f_.m.InstallDir, file.SourcePath, &error)) {
        f_.MsgBox(
            "Scan/copy of update file failed <" + file.FullPath + ">: " + std::to_string(error),
            kMbOk, kTroubleTitle);
      }
    }
    FillUpdateList(true);
  } catch (const std::exception&) {
  }
  f_.ui.mousePointer = kPointerDefault;
}

void UpdateLibrary::SearchAndFillUpdateList() {
  FillUpdateList(false);
}

bool UpdateLibrary::FillUpdateList(bool endOnBadName) {
  std::vector<UpdateFileInfo>& found = f_.m.FoundFiles;
  FindUpdatePackages(found, f_.m.InstallDir, true);
  Control& list = f_.ui("UpdateListBox");
  list.items.clear();
  list.listIndex = -1;
  f_.ui("UpdateButton").enabled = false;
  size_t n = 0;
  for (size_t i = 1; i < found.size(); ++i) {
    const UpdateFileInfo& file = found[i];
    int32_t game = 0;
    if (!PackageGameNumber(file.FileName, &game)) {
      if (endOnBadName) return false;
      continue;
    }
    if (game != f_.m.ConnectedGame.Number) continue;
    if (!IsUpdatePackageName(file.FileName)) continue;
    UpdateFileInfo entry = file;
    std::string text;
    if (!MakeUpdateListEntry(file.FileName, entry, f_.m.RequiredProgramVersion, f_.locale, &text)) {
      if (endOnBadName) return false;
      continue;
    }
    // Element k belongs to item k; elements beyond the items of this fill are dropped.
    f_.UpdateListFiles.resize(n);
    f_.UpdateListFiles.push_back(std::move(entry));
    list.items.push_back(text);
    ++n;
  }
  if (f_.m.RequiredProgramVersion > f_.m.ProgramVersion) {
    f_.MsgBox(std::string("A new version of ") + kNoticeTitle +
                  "\r\nis available for download at " + kDownloadAddress,
              kMbOk, kNoticeTitle);
    // Rounded half to even, so the notice comes again at the next fill.
    f_.m.RequiredProgramVersion = static_cast<int32_t>(std::nearbyint(f_.m.ProgramVersion));
  }
  return true;
}

void UpdateLibrary::UpdateListBox_Click() {
  const Control& list = f_.ui("UpdateListBox");
  if (list.listIndex != -1 && !list.items.empty()) {
    f_.ui("UpdateButton").enabled = true;
    SetUpdatePartsOptions();
  } else {
    f_.ui("UpdateButton").enabled = false;
  }
}

void UpdateLibrary::UpdateListBox_DblClick() {
  // The update starts exactly as if its button had been pressed.
  if (f_.ui("UpdateButton").enabled) f_.ui.Raise("UpdateButton", -1, FormEvent::Click);
}

void UpdateLibrary::SetUpdatePartsOptions() {
  int index = f_.ui("UpdateListBox").listIndex;
  if (index < 0 || static_cast<size_t>(index) >= f_.UpdateListFiles.size()) return;
  const std::string& parts = f_.UpdateListFiles[static_cast<size_t>(index)].Parts;
  struct Row {
    const char* parts;
    bool enabled[3];
    int selected;
  };
  static const Row kRows[] = {
      {"P", {false, true, false}, 1},
      {"S", {false, false, true}, 2},
      {"B", {true, true, true}, 0},
  };
  Row row{"", {false, false, false}, -1};
  for (const Row& r : kRows) {
    if (parts == r.parts) row = r;
  }
  for (int i = 0; i < 3; ++i) f_.ui("UpdatePartsOptions", i).enabled = row.enabled[i];
  if (row.selected >= 0) f_.ui.ChooseOption("UpdatePartsOptions", row.selected);
}

void UpdateLibrary::DeleteExtractedRomFiles() {
  // Position of the first character after the install directory and its separator.
  const size_t start = WithoutTrailingSeparator(f_.m.InstallDir).size() + 1;
  std::vector<UpdateFileInfo>& found = f_.m.FoundFiles;
  ClearFoundFiles(found);
  FindFiles(found, "ZELKOVA_", f_.m.InstallDir, 10);
  for (size_t i = 1; i < found.size(); ++i) {
    const UpdateFileInfo& file = found[i];
    const std::string name = UpperCaseFileName(file.FileName);
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ROM") != 0) continue;
    if (file.FullPath.size() < start) continue;
    // The first five characters of the path below the install directory: a game-number folder
    // such as 50070.
    const std::string s = file.FullPath.substr(start, 5);
    if (s > "99999" || s < "00000" || !IsNumericText(s)) continue;
    if (s.size() < 3 || s.compare(1, 2, "00") != 0) continue;
    f_.system.DeleteFile(file.SourcePath.empty() ? file.FullPath : file.SourcePath);
  }
}

void UpdateLibrary::AddDrive(const std::string& path, const std::string& text) {
  drives_.push_back(path);
  f_.ui("Drive1").items.push_back(text);
}

void UpdateLibrary::LoadDrives() {
  Control& list = f_.ui("Drive1");
  list.items.clear();
  list.listIndex = -1;
  drives_.clear();
  const std::string installDir = f_.m.InstallDir;
  size_t holder = 0, holderLength = 0;
  std::vector<MountedVolume> volumes = MountedVolumes();
  // The root always holds files, even where the mount table does not show it (a chroot, some
  // containers); without it the install directory would have no volume to be chosen by.
  bool hasRoot = false;
  for (const MountedVolume& v : volumes) hasRoot = hasRoot || v.path == kPathSeparator;
  if (!hasRoot) volumes.push_back(MountedVolume{kPathSeparator, "", "", false});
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
  if (!drives_.empty()) list.listIndex = static_cast<int>(holder);
  if (const char* extra = std::getenv("TILTDESK_DRIVES")) {
    const std::string folders = extra;
    size_t pos = 0;
    while (pos <= folders.size()) {
      size_t end = folders.find(':', pos);
      if (end == std::string::npos) end = folders.size();
      std::string folder = folders.substr(pos, end - pos);
      if (!folder.empty()) AddDrive(folder, folder + " (folder)");
      pos = end + 1;
    }
    if (list.listIndex == -1 && !drives_.empty()) list.listIndex = 0;
  }
}

void UpdateLibrary::AddDriveFolder(const std::string& path) {
  std::string folder = WithoutTrailingSeparator(path);
  if (folder.empty()) folder = path.empty() ? "" : kPathSeparator;
  if (folder.empty()) return;
  Control& list = f_.ui("Drive1");
  for (size_t i = 0; i < drives_.size(); ++i) {
    if (drives_[i] == folder) {
      list.listIndex = static_cast<int>(i);
      return;
    }
  }
  AddDrive(folder, folder + " (folder)");
  list.listIndex = static_cast<int>(drives_.size()) - 1;
}

std::string UpdateLibrary::SelectedDrive() const {
  int index = f_.ui("Drive1").listIndex;
  if (index < 0 || static_cast<size_t>(index) >= drives_.size()) return "";
  return drives_[static_cast<size_t>(index)];
}

}  // namespace tiltdesk
