// File-system services of the package library: the tree walk behind the package search, the
// copy that imports a package, and the volumes offered for a scan.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tiltdesk {

// Decides from a bare name whether a file is wanted; called for every regular file of the tree.
using NameFilter = std::function<bool(const char* name, size_t length)>;
// Receives each wanted file: the folder's path as built from the root, the name as stored on
// disk, and the low 32 bits of its size.
using FileSink =
    std::function<void(const std::string& folder, const std::string& name, uint32_t sizeLow)>;

// Walks every folder below root, depth first: a folder's entries are taken in the order the file
// system lists them, and a sub-folder is walked completely before its parent's next entry.
// Links to folders are never entered, the walk stays on root's file system, each folder is
// walked once even when mounted twice, and folders that cannot be opened are passed over. The
// depth of the tree costs heap, not stack, and a bounded number of open descriptors. A link to a
// regular file counts as that file; other special files (devices, pipes, sockets) are skipped.
void WalkFileTree(const std::string& root, const NameFilter& wanted, const FileSink& found);

// Copies source to destination, replacing a file of that name. The bytes go to a temporary file
// in the destination's folder that is flushed and then renamed over the destination, so a
// failure (disk full, read error) leaves the old destination as it was. The source is only read.
// On failure *error receives the system's error number.
bool CopyFileReplacing(const std::string& source, const std::string& destination, int* error);

// True when path names an existing folder.
bool IsFolder(const std::string& path);

struct MountedVolume {
  std::string path;    // mount point
  std::string fsType;  // file-system type as the kernel names it
  std::string source;  // device or other source of the mount
  bool removable = false;
};

// Reads the kernel's table of mounts (the format of /proc/self/mountinfo) and keeps those that can
// hold files a technician brings: pseudo and system file systems are dropped, a mount point
// mounted over keeps its last mount. isRemovableDevice answers for a "major:minor" device number;
// mounts below the usual media folders count as removable too. Removable volumes come first,
// each group in table order.
std::vector<MountedVolume> ParseMountTable(
    const std::string& mountinfo, const std::function<bool(const std::string&)>& isRemovableDevice);

// The volumes of this computer, from the live mount table; mount points that are not folders
// (single files bound into place) are left out.
std::vector<MountedVolume> MountedVolumes();

}  // namespace tiltdesk
