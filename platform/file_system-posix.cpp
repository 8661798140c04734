#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "file_system.h"
#include "file_system_calls.h"
#include "tree_read_ahead-posix.h"

namespace tiltdesk {
namespace file_calls {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadWhole(const std::string& path, std::string* content, Error* err,
               size_t maxBytes = kAnyFileSize) {
  auto fail = [&](int code, const std::string& why) {
    Error::Set(err, code, path + ": " + why);
    if (err) err->notFound = code == ENOENT || code == ENOTDIR;
    return false;
  };
  // Non-blocking, so a pipe or a device with nothing to give fails instead of holding the
  // caller; a regular file reads as ever.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno, std::strerror(errno));
  auto tooLong = [&] {
    close(fd);
    return fail(EFBIG, "longer than " + std::to_string(maxBytes) + " bytes");
  };
  std::string out;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return tooLong();
    out.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    // One byte more than still fits tells a file that goes on past the limit.
    size_t room = maxBytes - out.size();
    size_t want = room < sizeof buf ? room + 1 : sizeof buf;
    ssize_t n = read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      close(fd);
      return fail(code, std::strerror(code));
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > room) return tooLong();
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  *content = std::move(out);
  return true;
}

// Follows path while it is a symbolic link and gives the name of the file it leads to, which need
// not exist yet (a dangling link names the file to create). A relative link is taken from the
// link's own folder.
bool ResolveLinks(const std::string& path, std::string* target, int* error) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return true;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink(at.c_str(), buf, sizeof buf);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) {
      *error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    std::string next(buf, static_cast<size_t>(n));
    if (next.empty()) {
      *error = ENOENT;
      return false;
    }
    size_t slash = at.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = at.substr(0, slash + 1) + next;
    at = next;
  }
  *error = ELOOP;
  return false;
}

// Creates a new, empty file beside path for the replacement. O_EXCL with O_NOFOLLOW: whatever
// already lies at a candidate name, a planted link above all, is never opened; the next name is
// tried instead.
int CreateTemporary(const std::string& path, std::string* tmp) {
  const std::string base = path + ".tmp-" + std::to_string(getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tmp = attempt == 0 ? base : base + "." + std::to_string(attempt);
    int fd = open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAtomic(const std::string& path, const std::string& content, Error* err) {
  auto fail = [&](int code) {
    Error::Set(err, code, path + ": " + std::strerror(code));
    return false;
  };
  // Through a link, the file it leads to is replaced where it lies; the link stays a link.
  std::string target;
  int resolveError = 0;
  if (!ResolveLinks(path, &target, &resolveError)) return fail(resolveError);
  // A file the user made read-only stays as it is, as the system's own profile writer leaves it.
  if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) return fail(EACCES);
  std::string tmp;
  int fd = CreateTemporary(target, &tmp);
  if (fd < 0) return fail(errno);
  // Keep the permissions of the file being replaced.
  struct stat st;
  if (stat(target.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  if (!WriteAll(fd, content.data(), content.size())) {
    int code = errno;
    close(fd);
    unlink(tmp.c_str());
    return fail(code);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    int code = errno;
    unlink(tmp.c_str());
    return fail(code);
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    int code = errno;
    unlink(tmp.c_str());
    return fail(code);
  }
  // Make the new name itself durable.
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  int dirFd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

// One folder on the way down from the root. Its entries are read in full when it is entered, so
// its descriptor is needed only to open its sub-folders; far from the top the descriptor is
// closed and opened again through ".." of the child on the way back up.
struct Frame {
  int fd;  // -1 while closed
  ino_t ino;
  size_t pathLength;  // length of the folder's path text
  std::vector<Pending> entries;
  size_t next = 0;
};

// Descriptors held open below the deepest folder; deeper trees reopen parents on the way up.
constexpr size_t kOpenFrames = 48;

// Opens the parent of an open folder again and checks that it is still the folder left earlier.
int ReopenParent(int child, ino_t expected, dev_t device) {
  int fd = openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_ino != expected || st.st_dev != device) {
    close(fd);
    return -1;
  }
  return fd;
}

// Opens a path that may be longer than the system accepts in one call, a folder at a time.
int OpenLongPath(const std::string& path, int flags) {
  if (path.size() < PATH_MAX) return open(path.c_str(), flags);
  int base = AT_FDCWD;
  std::string rest = path;
  while (rest.size() >= PATH_MAX) {
    size_t cut = rest.rfind('/', PATH_MAX - 2);
    if (cut == std::string::npos || cut == 0) {
      if (base != AT_FDCWD) close(base);
      errno = ENAMETOOLONG;
      return -1;
    }
    int next = openat(base, rest.substr(0, cut).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int saved = errno;
    if (base != AT_FDCWD) close(base);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    base = next;
    rest.erase(0, cut + 1);
  }
  int fd = openat(base, rest.c_str(), flags);
  int saved = errno;
  if (base != AT_FDCWD) close(base);
  errno = saved;
  return fd;
}

// Copies the open source into fd; false with errno set when a read or a write fails.
bool CopyContent(int from, int to) {
  std::vector<char> buf(256 * 1024);
  for (;;) {
    ssize_t n = read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buf.data(), static_cast<size_t>(n))) return false;
  }
}

// Readers that keep folder reads waiting on the medium while the walk goes on with what is read.
constexpr size_t kReadAheadThreads = 8;
// A folder whose reading took this long may have come from the medium rather than from memory:
// a folder of a few dozen entries in memory is listed in a few microseconds, a read from a fast
// disk takes tens. The thread's count of blocks read tells it from a busy machine's late answer.
constexpr std::chrono::microseconds kSlowRead(40);
// The readers start when this many of a run of reads went to the medium; a tree in memory never
// pays for them.
constexpr int kSlowReadsToStart = 8;
constexpr int kReadsPerRun = 32;

// The readers start too when the walk gets less than this share of a processor over a stretch
// of this length: waiting on the medium, or on other programs for its turn. More threads then
// finish sooner; a walk that has a processor to itself is left alone, as it is fastest.
constexpr double kFairShare = 0.6;
constexpr std::chrono::milliseconds kShareStretch(20);

long BlocksReadByThisThread() {
  struct rusage usage;
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_inblock : 0;
}

std::chrono::nanoseconds ProcessorTimeOfThisThread() {
  struct timespec t;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return std::chrono::nanoseconds(0);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// How often the walk tells its progress.
constexpr std::chrono::milliseconds kProgressEvery(100);

void WalkTree(const std::string& root, const NameFilter& wanted, const FileSink& found,
              const WalkProgress& progress) {
  WalkTreeReadingAhead(root, wanted, found, progress, ReadAheadStart::kWhenSlow);
}

void WalkTreeReadingAhead(const std::string& root, const NameFilter& wanted, const FileSink& found,
                          const WalkProgress& progress, ReadAheadStart start) {
  using Clock = std::chrono::steady_clock;
  if (root.empty()) return;
  std::string path = root;
  while (!path.empty() && path.back() == '/') path.pop_back();  // "/" walks from ""
  const size_t rootLength = path.size();
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  const int rootFd = fd;
  const dev_t device = st.st_dev;
  // Only folders of the root's file system are entered, so the inode number alone tells whether
  // a folder was met before (a folder mounted twice, or a loop made of mounts).
  std::unordered_set<ino_t> seen{st.st_ino};
  std::vector<Frame> frames;
  frames.push_back({rootFd, st.st_ino, path.size(), {}, 0});
  ReadFolder(rootFd, wanted, &frames.back().entries);

  uint64_t foldersRead = 1;
  Clock::time_point lastTold = Clock::now();
  auto tell = [&](bool due) {
    if (!progress) return;
    Clock::time_point now = Clock::now();
    if (!due && now - lastTold < kProgressEvery) return;
    lastTold = now;
    progress(foldersRead);
  };
  std::function<void()> waiting = [&] { tell(true); };
  const bool measure = start == ReadAheadStart::kWhenSlow;

  // The place in the walk of each folder on the way down, as deep as folders are read ahead.
  std::vector<TreePlace> places{TreePlace()};
  auto relativeTo = [&](size_t length) {
    return length > rootLength ? path.substr(rootLength + 1, length - rootLength - 1)
                               : std::string();
  };
  // The readers, once the medium shows itself slow; they hold the root open through a
  // descriptor of their own.
  std::unique_ptr<TreeReadAhead> ahead;
  int reads = 0, slowReads = 0;
  long blocksRead = measure ? BlocksReadByThisThread() : 0;
  Clock::time_point stretchStarted = Clock::now();
  std::chrono::nanoseconds processorAtStretch =
      measure ? ProcessorTimeOfThisThread() : std::chrono::nanoseconds(0);
  auto startReadAhead = [&] {
    int aheadRoot = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (aheadRoot < 0) return;
    ahead = std::make_unique<TreeReadAhead>(aheadRoot, device, wanted, kReadAheadThreads);
    // What the walk has still to enter, from the root down.
    for (size_t i = 0; i < places.size() && i < frames.size(); ++i)
      ahead->Expect(relativeTo(frames[i].pathLength), places[i], frames[i].entries, frames[i].next);
  };

  if (start == ReadAheadStart::kAtOnce) startReadAhead();

  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next == top.entries.size()) {
      if (ahead && frames.size() > 1) ahead->Drop(relativeTo(top.pathLength));
      const int child = top.fd;
      frames.pop_back();
      if (places.size() > frames.size()) places.pop_back();
      if (!frames.empty()) {
        Frame& parent = frames.back();
        if (parent.fd < 0) {
          parent.fd = child >= 0 ? ReopenParent(child, parent.ino, device) : -1;
          // The tree moved under the walk: the rest of this folder is out of reach.
          if (parent.fd < 0) parent.next = parent.entries.size();
        }
        path.resize(parent.pathLength);
      }
      if (child >= 0) close(child);
      continue;
    }
    const size_t index = top.next++;
    const Pending& entry = top.entries[index];
    if (!entry.isFolder) {
      found(path, entry.name, entry.sizeLow);
      continue;
    }
    auto passOver = [&] {
      if (!ahead) return;
      std::string at = relativeTo(path.size());
      ahead->Drop(at.empty() ? entry.name : at + "/" + entry.name);
    };
    const bool placed = places.size() == frames.size();
    const std::string at = ahead && placed ? relativeTo(path.size()) : std::string();
    const std::string childAt = ahead && placed ? (at.empty() ? "" : at + "/") + entry.name : at;
    // The folder and its listing come from the readers when they read the very folder listed
    // here, else from here.
    Frame frame{-1, entry.ino, 0, {}, 0};
    const bool taken =
        ahead && placed && ahead->Take(childAt, entry.ino, &frame.entries, &frame.fd, waiting);
    const Clock::time_point started = !ahead && measure ? Clock::now() : Clock::time_point();
    if (!taken) {
      frame.fd = openat(top.fd, entry.name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (frame.fd < 0) {  // unreadable, gone, or replaced by a link
        passOver();
        continue;
      }
      if (fstat(frame.fd, &st) != 0 || st.st_dev != device) {
        close(frame.fd);
        passOver();
        continue;
      }
      frame.ino = st.st_ino;
    }
    if (!seen.insert(frame.ino).second) {
      close(frame.fd);
      passOver();
      continue;
    }
    if (!taken) ReadFolder(frame.fd, wanted, &frame.entries);
    TreePlace place;
    if (placed) {
      place = places.back();
      place.push_back(static_cast<uint32_t>(index));
      if (ahead && !taken) ahead->Expect(childAt, place, frame.entries, 0);
    }
    path += '/';
    path += entry.name;
    frame.pathLength = path.size();
    frames.push_back(std::move(frame));
    if (placed && place.size() < TreeReadAhead::kMaxDepth) places.push_back(std::move(place));
    ++foldersRead;
    if (!ahead && measure) {
      const Clock::time_point now = Clock::now();
      if (now - started >= kSlowRead) {
        long blocks = BlocksReadByThisThread();
        slowReads += blocks > blocksRead;
        blocksRead = blocks;
      }
      if (slowReads >= kSlowReadsToStart) startReadAhead();
      if (++reads == kReadsPerRun) reads = slowReads = 0;
      if (!ahead && now - stretchStarted >= kShareStretch) {
        std::chrono::nanoseconds processor = ProcessorTimeOfThisThread();
        if (processor - processorAtStretch < (now - stretchStarted) * kFairShare) startReadAhead();
        stretchStarted = now;
        processorAtStretch = processor;
      }
    }
    tell(false);
    // Keep the number of open descriptors bounded however deep the tree goes; the root stays
    // open so a lost folder never loses the whole walk.
    size_t depth = frames.size() - 1;
    if (depth > kOpenFrames) {
      Frame& old = frames[depth - kOpenFrames];
      if (old.fd >= 0) {
        close(old.fd);
        old.fd = -1;
      }
    }
  }
}

bool CopyReplacingWithCode(const std::string& source, const std::string& destination, int* error) {
  int saved = 0;
  int from = OpenLongPath(source, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (from < 0) {
    *error = errno;
    return false;
  }
  struct stat st;
  if (fstat(from, &st) != 0) {
    *error = errno;
    close(from);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(from);
    return false;
  }
  size_t slash = destination.rfind('/');
  std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash);
  std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
  // The temporary name starts with a dot, so no search ever takes a left-over for a package.
  std::string temp = folder + "/." + name + ".part-XXXXXX";
  std::vector<char> tempName(temp.begin(), temp.end());
  tempName.push_back('\0');
  int to = mkostemp(tempName.data(), O_CLOEXEC);
  if (to < 0) {
    *error = errno;
    close(from);
    return false;
  }
  // Packages are programs: the copy is always readable, writable and runnable by its owner, also
  // when the source lacks the bits (a download, a medium whose file system has none). Group and
  // others keep what the source gives them, without write.
  fchmod(to, (st.st_mode & 0755) | S_IRWXU);
  bool ok = CopyContent(from, to) && fsync(to) == 0;
  if (!ok) saved = errno;
  if (close(to) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  close(from);
  if (ok && rename(tempName.data(), destination.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(tempName.data());
    *error = saved;
    return false;
  }
  // Make the new name itself durable.
  int dirFd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

bool IsFolderPath(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Mount points in the table escape blanks, tabs, new lines and backslashes as octal.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool InOrBelow(const std::string& path, const std::string& folder) {
  return path == folder || IsBelow(path, folder);
}

bool IsSystemFileSystem(const std::string& type) {
  static const char* const kTypes[] = {
      "proc",        "sysfs",          "cgroup",    "cgroup2",    "devpts",      "devtmpfs",
      "mqueue",      "debugfs",        "tracefs",   "securityfs", "pstore",      "bpf",
      "configfs",    "fusectl",        "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs",
      "rpc_pipefs",  "nsfs",           "selinuxfs", "ramfs",      "squashfs",    "nfsd",
      "fuse.portal", "fuse.gvfsd-fuse"};
  for (const char* t : kTypes) {
    if (type == t) return true;
  }
  return false;
}

bool IsSystemFolder(const std::string& path) {
  if (InOrBelow(path, "/run/media")) return false;
  for (const char* folder : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"}) {
    if (InOrBelow(path, folder)) return true;
  }
  return false;
}

bool IsMediaFolder(const std::string& path) {
  for (const char* folder : {"/media", "/run/media", "/mnt"}) {
    if (IsBelow(path, folder)) return true;
  }
  return false;
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    if (end > pos) fields.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return fields;
}

bool ReadsOne(const std::string& path) {
  std::string text;
  return ReadWhole(path, &text, nullptr) && !text.empty() && text[0] == '1';
}

}  // namespace file_calls

using namespace file_calls;

bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == kPathSeparator[0];
}

std::vector<MountedVolume> ParseMountTable(
    const std::string& mountinfo,
    const std::function<bool(const std::string&)>& isRemovableDevice) {
  std::vector<MountedVolume> volumes;
  size_t pos = 0;
  while (pos < mountinfo.size()) {
    size_t end = mountinfo.find('\n', pos);
    if (end == std::string::npos) end = mountinfo.size();
    std::vector<std::string> f = SplitFields(mountinfo.substr(pos, end - pos));
    pos = end + 1;
    if (f.size() < 9) continue;
    // Optional fields of varying number stand between the mount options and a lone "-".
    auto dash = std::find(f.begin() + 6, f.end(), "-");
    if (f.end() - dash < 3) continue;
    MountedVolume v;
    v.path = Unescape(f[4]);
    v.fsType = dash[1];
    v.source = Unescape(dash[2]);
    // A later mount on the same point hides the earlier one.
    volumes.erase(std::remove_if(volumes.begin(), volumes.end(),
                                 [&](const MountedVolume& o) { return o.path == v.path; }),
                  volumes.end());
    if (v.path.empty() || v.path[0] != '/' || IsSystemFileSystem(v.fsType) ||
        IsSystemFolder(v.path))
      continue;
    v.removable = IsMediaFolder(v.path) || isRemovableDevice(f[2]);
    volumes.push_back(v);
  }
  std::stable_partition(volumes.begin(), volumes.end(),
                        [](const MountedVolume& v) { return v.removable; });
  return volumes;
}

namespace file_calls {

std::vector<MountedVolume> Volumes() {
  std::string table;
  if (!ReadWhole("/proc/self/mountinfo", &table, nullptr)) return {};
  std::vector<MountedVolume> volumes = ParseMountTable(table, [](const std::string& device) {
    // A partition's flag is on its disk, one level up.
    std::string base = "/sys/dev/block/" + device;
    return ReadsOne(base + "/removable") || ReadsOne(base + "/../removable");
  });
  volumes.erase(std::remove_if(volumes.begin(), volumes.end(),
                               [](const MountedVolume& v) { return !IsFolderPath(v.path); }),
                volumes.end());
  // The root always holds files, even where the mount table does not show it (a chroot, some
  // containers); without it the install directory would have no volume to be chosen by.
  bool hasRoot = false;
  for (const MountedVolume& v : volumes) hasRoot = hasRoot || v.path == "/";
  if (!hasRoot) volumes.push_back(MountedVolume{"/", "", "", false});
  return volumes;
}

bool CopyReplacing(const std::string& source, const std::string& destination, Error* err) {
  int code = 0;
  if (CopyReplacingWithCode(source, destination, &code)) return true;
  Error::Set(err, code, source + ": " + std::strerror(code));
  return false;
}

bool Remove(const std::string& path, Error* err) {
  if (unlink(path.c_str()) == 0) return true;
  Error::Set(err, errno, path + ": " + std::strerror(errno));
  return false;
}

bool FreeBytes(const std::string& path, uint64_t* bytes, Error* err) {
  struct statvfs vfs;
  if (statvfs(path.c_str(), &vfs) != 0) {
    Error::Set(err, errno, path + ": " + std::strerror(errno));
    return false;
  }
  *bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

}  // namespace file_calls

const char kPathSeparator[] = "/";

}  // namespace tiltdesk
