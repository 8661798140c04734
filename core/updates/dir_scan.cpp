#include "updates/dir_scan.h"

#include "updates/package_name.h"

namespace tiltdesk {

void ClearFoundFiles(std::vector<UpdateFileInfo>& FoundFiles) {
  FoundFiles.assign(1, UpdateFileInfo());
}

void FindFiles(FileSystem& fs, std::vector<UpdateFileInfo>& FoundFiles, const std::string& prefix,
               const std::string& folder, int minLength, const SearchProgress& progress) {
  if (FoundFiles.empty()) FoundFiles.emplace_back();  // element 0 is never a hit
  const size_t minimum = minLength > 0 ? static_cast<size_t>(minLength) : 0;
  auto wanted = [&](const char* name, size_t length) {
    if (length < minimum || length < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  auto found = [&](const std::string& at, const std::string& name, uint32_t sizeLow) {
    UpdateFileInfo info;
    info.FileName = UpperCaseFileName(name);
    info.FullPath = at + kPathSeparator + info.FileName;
    info.FileSize = static_cast<int32_t>(sizeLow);
    info.SourcePath = at + kPathSeparator + name;
    FoundFiles.push_back(std::move(info));
  };
  if (!progress) {
    fs.WalkFileTree(folder, wanted, found);
    return;
  }
  const size_t before = FoundFiles.size();
  fs.WalkFileTreeTelling(folder, wanted, found,
                         [&](uint64_t folders) { progress(folders, FoundFiles.size() - before); });
}

void FindUpdatePackages(FileSystem& fs, std::vector<UpdateFileInfo>& FoundFiles,
                        const std::string& folder, bool clearFirst,
                        const SearchProgress& progress) {
  if (clearFirst) ClearFoundFiles(FoundFiles);
  FindFiles(fs, FoundFiles, "ZELKOVA_", folder, 38, progress);
}

bool CopyFileToDirectory(FileSystem& fs, const std::string& path, const std::string& folder,
                         const std::string& readFrom, Error* err) {
  size_t cut = path.rfind(kPathSeparator);
  std::string destination =
      cut == std::string::npos ? folder + kPathSeparator + path : folder + path.substr(cut);
  return fs.CopyFileReplacing(readFrom.empty() ? path : readFrom, destination, err);
}

}  // namespace tiltdesk
