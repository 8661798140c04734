// The file system as the program uses it: the tree walk behind the package search, reading and
// atomically replacing whole files, the copy that imports a package, deleting, free space, and
// the volumes offered for a scan. Core code takes a FileSystem& so tests can hand it an
// in-memory stand-in where a real tree adds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "error.h"

namespace tiltdesk {

// Separator the platform puts between a folder and a name.
extern const char kPathSeparator[];

// Decides from a bare name whether a file is wanted; called for every regular file of the tree.
using NameFilter = std::function<bool(const char* name, size_t length)>;
// Receives each wanted file: the folder's path as built from the root, the name as stored on
// disk, and the low 32 bits of its size.
using FileSink =
    std::function<void(const std::string& folder, const std::string& name, uint32_t sizeLow)>;
// Told a few times a second during a walk, on the walking thread, how many folders it has read,
// also while it waits for a slow medium.
using WalkProgress = std::function<void(uint64_t foldersRead)>;

struct MountedVolume {
  std::string path;    // mount point
  std::string fsType;  // file-system type as the kernel names it
  std::string source;  // device or other source of the mount
  bool removable = false;
};

// No limit on the size of a file read.
constexpr size_t kAnyFileSize = SIZE_MAX;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Walks every folder below root, depth first: a folder's entries are taken in the order the
  // file system lists them, and a sub-folder is walked completely before its parent's next entry.
  // Links to folders are never entered, the walk stays on root's file system, each folder is
  // walked once even when mounted twice, and folders that cannot be opened are passed over. The
  // depth of the tree costs heap, not stack, and a bounded number of open descriptors. A link to
  // a regular file counts as that file; other special files (devices, pipes, sockets) are skipped.
  // On the real file system wanted may be called on other threads, several at once, while
  // found is called on the caller's thread only, in the order above.
  virtual void WalkFileTree(const std::string& root, const NameFilter& wanted,
                            const FileSink& found) = 0;
  // The same walk, telling its progress on the way; a stand-in may tell none.
  virtual void WalkFileTreeTelling(const std::string& root, const NameFilter& wanted,
                                   const FileSink& found, const WalkProgress& progress) {
    (void)progress;
    WalkFileTree(root, wanted, found);
  }
  // True when path names an existing folder.
  virtual bool IsFolder(const std::string& path) = 0;
  // Reads a whole file as bytes. A file longer than maxBytes fails with EFBIG and *content
  // unchanged; at most maxBytes + 1 bytes are taken in to find out, whatever the file is (a
  // device or a pipe has no size to look at first).
  virtual bool ReadFile(const std::string& path, std::string* content, Error* err,
                        size_t maxBytes = kAnyFileSize) = 0;
  // Replaces a file's content so that a crash or a full disk leaves either the old or the new
  // content, never a mix: a temporary file beside it, flushed, renamed over it. When path is a
  // symbolic link, the file it leads to is replaced (in that file's folder) and the link stays.
  // The temporary file is created under a name that did not exist, never through a link. A file
  // the user made read-only is left as it is (false).
  virtual bool WriteFileAtomically(const std::string& path, const std::string& content,
                                   Error* err) = 0;
  // Copies source to destination, replacing a file of that name, by way of a flushed temporary
  // file in the destination's folder: a failure (disk full, read error) leaves the old
  // destination as it was. The source is only read. Where files carry permission bits, the copy
  // is readable, writable and runnable by its owner, whatever the source's bits.
  virtual bool CopyFileReplacing(const std::string& source, const std::string& destination,
                                 Error* err) = 0;
  virtual bool DeleteFile(const std::string& path, Error* err) = 0;
  // Bytes free for this user on the volume holding path.
  virtual bool FreeSpace(const std::string& path, uint64_t* bytes, Error* err) = 0;
  // The volumes of this computer, from the live mount table; mount points that are not folders
  // (single files bound into place) are left out. On POSIX systems the root is always among
  // them.
  virtual std::vector<MountedVolume> MountedVolumes() = 0;
};

std::unique_ptr<FileSystem> MakeRealFileSystem();

// True when path lies inside folder: it begins with the folder's text and a separator follows.
// A sibling whose name merely begins with the same text (".../tiltdesk2") is not inside.
bool IsBelow(const std::string& path, const std::string& folder);

// Reads the kernel's table of mounts (the format of /proc/self/mountinfo) and keeps those that can
// hold files a technician brings: pseudo and system file systems are dropped, a mount point
// mounted over keeps its last mount. isRemovableDevice answers for a "major:minor" device number;
// mounts below the usual media folders count as removable too. Removable volumes come first,
// each group in table order.
std::vector<MountedVolume> ParseMountTable(
    const std::string& mountinfo, const std::function<bool(const std::string&)>& isRemovableDevice);

}  // namespace tiltdesk
