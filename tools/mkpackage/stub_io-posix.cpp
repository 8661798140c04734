/*
 * Reads the unpacker's own program through /proc/self/exe and writes entries by walking from the
 * current folder one component at a time with openat and O_NOFOLLOW, so a link on the way makes
 * the open fail instead of being followed. A file goes to a uniquely named temporary in its target
 * folder, is written in full, synced and closed, and only then renamed over the target; on a
 * failure in those steps the temporary is unlinked.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "entry_path.h"
#include "stub_io.h"

namespace pkgstub {
namespace {

std::string SystemError(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

// Owns one descriptor and closes it on destruction; move assignment closes what it held first, and
// release hands the descriptor out so it can be closed with its result checked.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opens the folder reached through folders (created where missing) from the current folder; a
// link or a non-folder on the way is an error.
bool OpenFolder(const std::vector<std::string>& folders, size_t count, Fd* result,
                std::string* error) {
  Fd dir(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    *error = SystemError("cannot open the current folder", errno);
    return false;
  }
  std::string walked;
  for (size_t i = 0; i < count; ++i) {
    walked += (walked.empty() ? "" : "/") + folders[i];
    // EEXIST is accepted so existing folders are reused; whether the name is a folder is left to
    // the open below, where O_DIRECTORY refuses a non-folder and O_NOFOLLOW refuses a link.
    if (mkdirat(dir.get(), folders[i].c_str(), 0755) != 0 && errno != EEXIST) {
      *error = SystemError("cannot create folder " + walked, errno);
      return false;
    }
    Fd next(openat(dir.get(), folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      *error = SystemError("cannot open folder " + walked, errno);
      return false;
    }
    // Assigning closes the parent, so one folder descriptor is open at a time and each step is
    // resolved relative to the folder just opened.
    dir = std::move(next);
  }
  *result = std::move(dir);
  return true;
}

bool WriteAll(int fd, std::string_view data, int* err) {
  while (!data.empty()) {
    // write may take fewer bytes than asked; the loop resumes where it stopped and retries a call
    // interrupted by a signal.
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool ReadOwnProgram(std::string* bytes, std::string* error) {
  Fd fd(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
    *error = SystemError("cannot open the package file", errno);
    return false;
  }
  bytes->clear();
  bytes->reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = SystemError("cannot read the package file", errno);
      return false;
    }
    if (n == 0) return true;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

bool MakeFolders(const std::string& relative_path, std::string* error) {
  std::vector<std::string> parts = mkpackage::EntryComponents(relative_path);
  Fd dir;
  return OpenFolder(parts, parts.size(), &dir, error);
}

bool WriteFileSafely(const std::string& relative_path, std::string_view data, std::string* error) {
  // Past a file-size limit the write must fail with EFBIG rather than kill the process.
  signal(SIGXFSZ, SIG_IGN);

  std::vector<std::string> parts = mkpackage::EntryComponents(relative_path);
  if (parts.empty()) {
    *error = "empty file name";
    return false;
  }
  Fd dir;
  if (!OpenFolder(parts, parts.size() - 1, &dir, error)) return false;
  const std::string& name = parts.back();

  std::string temp;
  Fd file;
  // O_EXCL fails if the name exists, so a leftover temporary is never reused; up to 100 numbered
  // names are tried, and any error other than EEXIST stops at once.
  for (int attempt = 0; file.get() < 0; ++attempt) {
    temp = ".pkgstub-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    file = Fd(openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0644));
    if (file.get() < 0 && (errno != EEXIST || attempt == 99)) {
      *error = SystemError("cannot create a temporary file for " + relative_path, errno);
      return false;
    }
  }

  int err = 0;
  std::string step;
  // The steps run in order and stop at the first failure, keeping its errno; release lets the
  // descriptor be closed here with its result checked, before the rename.
  if (!WriteAll(file.get(), data, &err)) {
    step = "cannot write ";
  } else if (fsync(file.get()) != 0) {
    err = errno;
    step = "cannot flush ";
  } else if (close(file.release()) != 0) {
    err = errno;
    step = "cannot close ";
  } else if (renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
    err = errno;
    step = "cannot replace ";
  }
  if (!step.empty()) {
    unlinkat(dir.get(), temp.c_str(), 0);
    *error = SystemError(step + relative_path, err);
    return false;
  }
  // Make the rename itself durable; some file systems cannot sync a folder, which is harmless.
  fsync(dir.get());
  return true;
}

}  // namespace pkgstub
