// An in-memory file system for tests where a real tree adds nothing: files are texts under their
// full paths, folders exist where files lie below them or where they were made.
#pragma once

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_system.h"

namespace tiltdesk {

// An in-memory FileSystem whose public fields are both the tree and the record of calls, so a test
// sets contents and failures before a call and checks counters, deletions and contents after it.
class VirtualFileSystem : public FileSystem {
 public:
  // Walks the map in key order, so hits come sorted by full path; each file below root is split at
  // its last separator, and only the name part is offered to the filter.
  void WalkFileTree(const std::string& root, const NameFilter& wanted,
                    const FileSink& found) override {
    for (const auto& [path, content] : files) {
      if (!IsBelow(path, root)) continue;
      size_t slash = path.rfind(kPathSeparator[0]);
      std::string name = path.substr(slash + 1);
      if (wanted(name.c_str(), name.size()))
        found(path.substr(0, slash), name, static_cast<uint32_t>(content.size()));
    }
  }
  // A path counts as a folder if it was added to folders or if any stored file lies below it, so
  // writing a/b/f alone makes both a and a/b folders.
  bool IsFolder(const std::string& path) override {
    if (folders.count(path)) return true;
    for (const auto& entry : files) {
      if (IsBelow(entry.first, path)) return true;
    }
    return false;
  }
  bool ReadFile(const std::string& path, std::string* content, Error* err,
                size_t maxBytes = kAnyFileSize) override {
    // Counted before any check, so failed reads are counted too.
    ++reads;
    // The unreadable set is checked before the map, so a listed path fails with EACCES even when
    // no file is stored there; only a missing file sets notFound.
    if (unreadable.count(path)) return Fail(err, EACCES, false);
    auto it = files.find(path);
    if (it == files.end()) return Fail(err, ENOENT, true);
    // Example: with maxBytes 4, a stored text of 5 bytes fails with EFBIG and content is left as
    // it was.
    if (it->second.size() > maxBytes) return Fail(err, EFBIG, false);
    *content = it->second;
    return true;
  }
  bool WriteFileAtomically(const std::string& path, const std::string& content,
                           Error* err) override {
    // A read-only path fails before the counter moves, so writes counts only writes that landed.
    if (readOnly.count(path)) return Fail(err, EACCES, false);
    ++writes;
    files[path] = content;
    return true;
  }
  bool CopyFileReplacing(const std::string& source, const std::string& destination,
                         Error* err) override {
    std::string content;
    // The source goes through ReadFile, so reads, unreadable and a missing source all apply; the
    // destination is stored directly, without readOnly or the writes counter.
    if (!ReadFile(source, &content, err)) return false;
    files[destination] = content;
    return true;
  }
  bool DeleteFile(const std::string& path, Error* err) override {
    // Recorded before the erase, so an attempt on a path never stored is recorded as well.
    deleted.push_back(path);
    if (files.erase(path) == 0) return Fail(err, ENOENT, true);
    return true;
  }
  bool FreeSpace(const std::string&, uint64_t* bytes, Error*) override {
    *bytes = freeBytes;
    return true;
  }
  std::vector<MountedVolume> MountedVolumes() override { return volumes; }

  // Test conveniences.
  void Write(const std::string& path, const std::string& content) { files[path] = content; }
  std::string Read(const std::string& path) const {
    // A missing path reads as an empty string, just as an empty file does.
    auto it = files.find(path);
    return it == files.end() ? std::string() : it->second;
  }

  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::set<std::string> unreadable;  // exist, but reading them fails
  std::set<std::string> readOnly;    // writing them fails
  std::vector<std::string> deleted;
  std::vector<MountedVolume> volumes{{"/", "ext4", "/dev/sda1", false}};
  // One gibibyte unless a test sets less.
  uint64_t freeBytes = 1ull << 30;
  int reads = 0;
  int writes = 0;

 private:
  // notFound is set only when an Error was passed in.
  static bool Fail(Error* err, int code, bool notFound) {
    Error::Set(err, code, "virtual file system");
    if (err) err->notFound = notFound;
    return false;
  }
};

// The real file system, except that deleting only records the path: for tests that check what
// the program would remove from a real tree.
class DeleteRecordingFileSystem : public FileSystem {
 public:
  // Every call except DeleteFile is passed to the real file system made here.
  DeleteRecordingFileSystem() : real_(MakeRealFileSystem()) {}
  void WalkFileTree(const std::string& root, const NameFilter& wanted,
                    const FileSink& found) override {
    real_->WalkFileTree(root, wanted, found);
  }
  bool IsFolder(const std::string& path) override { return real_->IsFolder(path); }
  bool ReadFile(const std::string& path, std::string* content, Error* err,
                size_t maxBytes = kAnyFileSize) override {
    return real_->ReadFile(path, content, err, maxBytes);
  }
  bool WriteFileAtomically(const std::string& path, const std::string& content,
                           Error* err) override {
    return real_->WriteFileAtomically(path, content, err);
  }
  bool CopyFileReplacing(const std::string& source, const std::string& destination,
                         Error* err) override {
    return real_->CopyFileReplacing(source, destination, err);
  }
  // Nothing is removed from disk; the path is recorded and the call reports success.
  bool DeleteFile(const std::string& path, Error*) override {
    deleted.push_back(path);
    return true;
  }
  bool FreeSpace(const std::string& path, uint64_t* bytes, Error* err) override {
    return real_->FreeSpace(path, bytes, err);
  }
  std::vector<MountedVolume> MountedVolumes() override { return real_->MountedVolumes(); }

  std::vector<std::string> deleted;

 private:
  std::unique_ptr<FileSystem> real_;
};

}  // namespace tiltdesk
