#include "tree_read_ahead-posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace tiltdesk {
namespace file_calls {
namespace {

// Folders read and not yet taken by the walk, at most: what the readers may run ahead by. Each
// holds a descriptor, so no more than a quarter of those the process may open.
constexpr size_t kHeldFolders = 1024;

size_t HeldFoldersAllowed() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kHeldFolders;
  return std::max<size_t>(4, std::min<size_t>(kHeldFolders, limit.rlim_cur / 4));
}

bool IsDotOrDotDot(const char* n) {
  return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]));
}

uint32_t LowBits(off_t size) {
  return static_cast<uint32_t>(static_cast<uint64_t>(size));
}

}  // namespace

void ReadFolder(int fd, const NameFilter& wanted, std::vector<Pending>* out) {
  // The listing is taken in large pieces straight from the kernel: no stream to set up per
  // folder, and a few calls for a folder of thousands of entries.
  alignas(8) static thread_local char buffer[64 * 1024];
  for (;;) {
    ssize_t length = getdents64(fd, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return;  // the end, or a folder that went away while it was read
    for (ssize_t at = 0; at < length;) {
      const struct dirent64* e = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += e->d_reclen;
      const char* name = e->d_name;
      if (IsDotOrDotDot(name)) continue;
      unsigned char type = e->d_type;
      struct stat st;
      bool haveStat = false;
      if (type == DT_UNKNOWN) {
        // Some file systems do not report the type in the listing.
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        haveStat = true;
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
               : S_ISLNK(st.st_mode) ? DT_LNK
                                     : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        out->push_back({name, true, 0, static_cast<ino_t>(e->d_ino)});
        continue;
      }
      if (type != DT_REG && type != DT_LNK) continue;
      if (!wanted(name, std::strlen(name))) continue;
      if (type == DT_LNK || !haveStat) {
        // A link counts as the regular file it names; a link to a folder is never entered.
        if (fstatat(fd, name, &st, type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW) != 0) continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      out->push_back({name, false, LowBits(st.st_size), 0});
    }
  }
}

TreeReadAhead::TreeReadAhead(int rootFd, dev_t device, const NameFilter& wanted, size_t threads)
    : rootFd_(rootFd), device_(device), wanted_(wanted), maxHeld_(HeldFoldersAllowed()) {
  try {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Read(); });
  } catch (const std::system_error&) {
    // Fewer readers, or none: the walk reads what they do not.
  }
}

TreeReadAhead::~TreeReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
  for (auto& entry : folders_) Release(entry.second);
  close(rootFd_);
}

void TreeReadAhead::Queue(const std::string& path, const TreePlace& place,
                          const std::vector<Pending>& entries, size_t from) {
  if (place.size() >= kMaxDepth) return;
  size_t queued = 0;
  for (size_t i = from; i < entries.size(); ++i) {
    if (!entries[i].isFolder) continue;
    std::string child = path.empty() ? entries[i].name : path + "/" + entries[i].name;
    if (child.size() >= PATH_MAX) continue;  // too long for one call: the walk gets there itself
    auto added = folders_.emplace(child, Folder());
    if (!added.second) continue;
    added.first->second.id = ++nextId_;
    added.first->second.depth = place.size() + 1;
    TreePlace at = place;
    at.push_back(static_cast<uint32_t>(i));
    jobs_.push(Job{std::move(at), std::move(child)});
    ++queued;
  }
  // As many readers as there are new jobs; waking them all would have them queue for the lock.
  for (size_t i = 0; i < queued && i < idleReaders_; ++i) work_.notify_one();
}

void TreeReadAhead::Expect(const std::string& path, const TreePlace& place,
                           const std::vector<Pending>& entries, size_t from) {
  if (!Started()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Queue(path, place, entries, from);
}

void TreeReadAhead::Release(Folder& folder) {
  // A folder still being read is let go by its reader when it finds the folder gone.
  if (folder.state != State::kRead) return;
  if (folder.fd >= 0) close(folder.fd);
  folder.fd = -1;
  folder.state = State::kFailed;
  // Readers wait for room only when all of it was taken.
  if (held_-- == maxHeld_ && idleReaders_ > 0) work_.notify_one();
}

bool TreeReadAhead::Take(const std::string& path, ino_t ino, std::vector<Pending>* entries, int* fd,
                         const std::function<void()>& waiting) {
  if (!Started()) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = folders_.find(path);
  if (it == folders_.end()) return false;
  // Only the walk removes folders, so it stays valid while the lock is let go.
  while (it->second.state == State::kReading) {
    walkWaiting_ = true;
    if (done_.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout && waiting) {
      walkWaiting_ = false;
      lock.unlock();
      waiting();
      lock.lock();
    }
  }
  walkWaiting_ = false;
  Folder& folder = it->second;
  bool taken = folder.state == State::kRead && folder.ino == ino;
  if (taken) {
    *entries = std::move(folder.entries);
    *fd = folder.fd;
    folder.fd = -1;
  }
  Release(folder);
  folders_.erase(it);
  return taken;
}

void TreeReadAhead::Drop(const std::string& path) {
  if (!Started()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = path.empty() ? folders_.begin() : folders_.lower_bound(path);
  // path itself, then everything below it: "path/..." sorts before "path0".
  const std::string end = path + static_cast<char>('/' + 1);
  while (it != folders_.end() && (path.empty() || it->first < end)) {
    bool inside = path.empty() || it->first == path ||
                  (it->first.size() > path.size() && it->first.compare(0, path.size(), path) == 0 &&
                   it->first[path.size()] == '/');
    if (!inside) {
      ++it;
      continue;
    }
    Release(it->second);
    it = folders_.erase(it);
  }
}

void TreeReadAhead::Read() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Job job;
    std::map<std::string, Folder>::iterator it;
    for (;;) {
      if (stop_) return;
      if (!jobs_.empty() && held_ < maxHeld_) {
        job = std::move(const_cast<Job&>(jobs_.top()));
        jobs_.pop();
        it = folders_.find(job.path);
        if (it != folders_.end() && it->second.state == State::kQueued) break;
        continue;
      }
      ++idleReaders_;
      work_.wait(lock);
      --idleReaders_;
    }
    it->second.state = State::kReading;
    const uint64_t id = it->second.id;
    ++held_;
    lock.unlock();

    std::vector<Pending> entries;
    bool read = false;
    struct stat st;
    int fd = openat(rootFd_, job.path.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == device_) {
      ReadFolder(fd, wanted_, &entries);
      read = true;
    }

    lock.lock();
    it = folders_.find(job.path);
    if (it == folders_.end() || it->second.id != id) {
      if (fd >= 0) close(fd);
      --held_;  // the walk passed it while it was read
      continue;
    }
    Folder& folder = it->second;
    if (read && seen_.insert(st.st_ino).second) {
      folder.state = State::kRead;
      folder.ino = st.st_ino;
      folder.fd = fd;
      folder.entries = std::move(entries);
      Queue(job.path, job.place, folder.entries, 0);
    } else {
      if (fd >= 0) close(fd);
      folder.state = State::kFailed;
      --held_;
    }
    if (walkWaiting_) done_.notify_one();
  }
}

}  // namespace file_calls
}  // namespace tiltdesk
