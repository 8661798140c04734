/*
 * Binds the FileSystem interface to the platform's system calls. RealFileSystem, private to this
 * file, keeps no state and hands each call unchanged to its counterpart in file_calls.
 * MakeRealFileSystem returns a new instance that the caller owns. The walk without progress passes
 * an empty WalkProgress, so the platform walk reports nothing.
 */
#include "file_system.h"

#include "file_system_calls.h"

namespace tiltdesk {
namespace {

class RealFileSystem : public FileSystem {
 public:
  void WalkFileTree(const std::string& root, const NameFilter& wanted,
                    const FileSink& found) override {
    // The empty braces make an empty std::function; that is the only difference from
    // WalkFileTreeTelling.
    file_calls::WalkTree(root, wanted, found, {});
  }
  void WalkFileTreeTelling(const std::string& root, const NameFilter& wanted, const FileSink& found,
                           const WalkProgress& progress) override {
    file_calls::WalkTree(root, wanted, found, progress);
  }
  bool IsFolder(const std::string& path) override { return file_calls::IsFolderPath(path); }
  // A default argument on a virtual is chosen by the static type, so calls through a FileSystem&
  // take the interface's default and not this one.
  bool ReadFile(const std::string& path, std::string* content, Error* err,
                size_t maxBytes = kAnyFileSize) override {
    return file_calls::ReadWhole(path, content, err, maxBytes);
  }
  bool WriteFileAtomically(const std::string& path, const std::string& content,
                           Error* err) override {
    return file_calls::WriteAtomic(path, content, err);
  }
  bool CopyFileReplacing(const std::string& source, const std::string& destination,
                         Error* err) override {
    return file_calls::CopyReplacing(source, destination, err);
  }
  bool DeleteFile(const std::string& path, Error* err) override {
    return file_calls::Remove(path, err);
  }
  bool FreeSpace(const std::string& path, uint64_t* bytes, Error* err) override {
    return file_calls::FreeBytes(path, bytes, err);
  }
  std::vector<MountedVolume> MountedVolumes() override { return file_calls::Volumes(); }
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<RealFileSystem>();
}

}  // namespace tiltdesk
