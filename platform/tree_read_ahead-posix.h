// Reading a folder tree ahead of a depth-first walk on a few threads, so that a medium whose
// folders are not in memory yet has several reads waiting at once instead of one. The walk still
// opens every folder itself and decides what to enter; it takes a folder's listing from here
// only when the folder read ahead is the very one it opened.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "file_system.h"

namespace tiltdesk {
namespace file_calls {

// An entry of a folder that the walk comes back to: a sub-folder to enter, or a wanted file.
struct Pending {
  std::string name;
  bool isFolder;
  uint32_t sizeLow;
  ino_t ino;  // of a folder, as the listing gives it
};

// Lists the folder open at fd, from its start, in the order the file system gives: every
// sub-folder (not a link to one) and every wanted regular file, a link to a regular file counting
// as that file.
void ReadFolder(int fd, const NameFilter& wanted, std::vector<Pending>* out);

// A folder's place in a depth-first walk: the index of each folder entry on the way down from
// the root. Comparing two places orders them as the walk meets them.
using TreePlace = std::vector<uint32_t>;

// When a walk starts its readers: once the medium shows itself slow (what the program does), at
// once, or never (the plain walk).
enum class ReadAheadStart { kWhenSlow, kAtOnce, kNever };

// The walk behind FileSystem::WalkFileTree, with the choice of when it reads ahead.
void WalkTreeReadingAhead(const std::string& root, const NameFilter& wanted, const FileSink& found,
                          const WalkProgress& progress, ReadAheadStart start);

class TreeReadAhead {
 public:
  // Folders below this depth are left to the walk: their places would cost more than the reads.
  static constexpr size_t kMaxDepth = 64;

  // Starts up to threads readers on the tree open at rootFd, a descriptor of its own that it
  // closes at the end, keeping to the file system device. wanted is called on the readers' threads,
  // several at once. Started() is false when no thread could be started.
  TreeReadAhead(int rootFd, dev_t device, const NameFilter& wanted, size_t threads);
  ~TreeReadAhead();
  TreeReadAhead(const TreeReadAhead&) = delete;
  TreeReadAhead& operator=(const TreeReadAhead&) = delete;

  bool Started() const { return !threads_.empty(); }

  // The walk read the folder at path (relative to the root, "" for the root) itself: its
  // sub-folders from entries[from] on are queued for reading, at their places below place.
  void Expect(const std::string& path, const TreePlace& place, const std::vector<Pending>& entries,
              size_t from);
  // Hands over the listing of the folder at path and the descriptor it was read through, which
  // the walk then owns, when it was read ahead and its inode is ino: the inode its parent's
  // listing gives, so that the folder read is the very one listed there. Waits while a reader is
  // at it; waiting runs every so often during that wait. False: the walk opens and reads the
  // folder itself.
  bool Take(const std::string& path, ino_t ino, std::vector<Pending>* entries, int* fd,
            const std::function<void()>& waiting);
  // The walk is done with the folder at path and everything below it (or passes it over).
  void Drop(const std::string& path);

 private:
  enum class State { kQueued, kReading, kRead, kFailed };
  struct Folder {
    State state = State::kQueued;
    uint64_t id = 0;
    size_t depth = 0;
    ino_t ino = 0;
    int fd = -1;  // open while read and not taken
    std::vector<Pending> entries;
  };
  struct Job {
    TreePlace place;
    std::string path;
    bool operator<(const Job& other) const { return other.place < place; }  // earliest on top
  };

  void Queue(const std::string& path, const TreePlace& place, const std::vector<Pending>& entries,
             size_t from);
  void Read();
  void Release(Folder& folder);

  const int rootFd_;
  const dev_t device_;
  const NameFilter& wanted_;
  std::mutex mutex_;
  std::condition_variable work_;  // readers wait for a job and for room
  std::condition_variable done_;  // the walk waits for a folder being read
  std::map<std::string, Folder> folders_;
  std::priority_queue<Job> jobs_;
  std::unordered_set<ino_t> seen_;  // inodes read ahead, so a loop of mounts ends
  size_t held_ = 0;                 // folders being read or read and not yet taken
  size_t maxHeld_;                  // each holds a descriptor
  uint64_t nextId_ = 0;
  size_t idleReaders_ = 0;
  bool walkWaiting_ = false;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace file_calls
}  // namespace tiltdesk
