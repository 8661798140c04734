/*
 * Searches a folder tree for files whose upper-cased names begin with a prefix, recording each
 * match under both its upper-cased and its stored name, and copies a found file into a folder.
 * FindUpdatePackages narrows FindFiles to package names, and the copy names its target from the
 * path it is given but may read the bytes from the stored name.
 */
#include "updates/dir_scan.h"

#include "updates/package_name.h"

namespace tiltdesk {

void FindFiles(FileSystem& fs, std::vector<UpdateFileInfo>& found, const std::string& prefix,
               const std::string& folder, int minLength, const SearchProgress& progress) {
  const size_t minimum = minLength > 0 ? static_cast<size_t>(minLength) : 0;
  auto wanted = [&](const char* name, size_t length) {
    // The length test runs first so the prefix loop never reads past a short name; only the name's
    // letters are upper-cased, so the prefix must already be upper case to match.
    if (length < minimum || length < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  auto take = [&](const std::string& at, const std::string& name, uint32_t sizeLow) {
    UpdateFileInfo info;
    info.FileName = UpperCaseFileName(name);
    info.FullPath = at + kPathSeparator + info.FileName;
    info.FileSize = static_cast<int32_t>(sizeLow);
    info.SourcePath = at + kPathSeparator + name;
    found.push_back(std::move(info));
  };
  if (!progress) {
    fs.WalkFileTree(folder, wanted, take);
    return;
  }
  const size_t before = found.size();
  // filesFound counts only this call's additions: found may already hold entries from an earlier
  // search, and before leaves those out.
  fs.WalkFileTreeTelling(folder, wanted, take,
                         [&](uint64_t folders) { progress(folders, found.size() - before); });
}

void FindUpdatePackages(FileSystem& fs, std::vector<UpdateFileInfo>& found,
                        const std::string& folder, bool clearFirst,
                        const SearchProgress& progress) {
  if (clearFirst) found.clear();
  FindFiles(fs, found, "ZELKOVA_", folder, 38, progress);
}

bool CopyFileToDirectory(FileSystem& fs, const std::string& path, const std::string& folder,
                         const std::string& readFrom, Error* err) {
  size_t cut = path.rfind(kPathSeparator);
  std::string destination =
      cut == std::string::npos ? folder + kPathSeparator + path : folder + path.substr(cut);
  return fs.CopyFileReplacing(readFrom.empty() ? path : readFrom, destination, err);
}

}  // namespace tiltdesk
