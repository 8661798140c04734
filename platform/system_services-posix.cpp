#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "system_services.h"

namespace tiltdesk {

const char kPathSeparator[] = "/";

namespace {

std::string DefaultLockDir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  return "/tmp";
}

class PosixSystemServices : public SystemServices {
 public:
  explicit PosixSystemServices(std::string lockDir) : lockDir_(std::move(lockDir)) {}
  ~PosixSystemServices() override {
    if (lockFd_ >= 0) close(lockFd_);
  }

  bool PreviousInstanceRunning() override {
    if (lockFd_ >= 0) return false;
    std::string dir = lockDir_.empty() ? DefaultLockDir() : lockDir_;
    std::string path = dir + "/tiltdesk-" + std::to_string(getuid()) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;  // no lock to be had: better to run than to refuse silently
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      bool held = errno == EWOULDBLOCK;
      close(fd);
      return held;
    }
    lockFd_ = fd;
    return false;
  }

  std::string CurrentDirectory() override {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return ".";
    return buf;
  }

  bool ChangeDirectory(const std::string& dir) override { return chdir(dir.c_str()) == 0; }

  std::string WindowsDirectory() override { return ""; }

  bool DeleteFile(const std::string& path) override { return unlink(path.c_str()) == 0; }

 private:
  std::string lockDir_;
  int lockFd_ = -1;
};

}  // namespace

std::unique_ptr<SystemServices> MakeRealSystemServices(const std::string& lockDir) {
  return std::make_unique<PosixSystemServices>(lockDir);
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  *content = std::move(out);
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
  // A file the user made read-only stays as it is, as the system's own profile writer leaves it.
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) return false;
  std::string tmp = path + ".tmp-" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Keep the permissions of the file being replaced.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace tiltdesk
