/*
 * Implements SystemServices on POSIX: a per-user lock file held with flock marks the running copy,
 * and the directory calls go straight to getcwd and chdir.
 */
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
    // This process already holds the lock, so the running copy is this one.
    if (lockFd_ >= 0) return false;
    std::string dir = lockDir_.empty() ? DefaultLockDir() : lockDir_;
    // The user id in the name gives each user a lock of their own.
    std::string path = dir + "/tiltdesk-" + std::to_string(getuid()) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;  // no lock to be had: better to run than to refuse silently
    // Only EWOULDBLOCK means another process holds the lock; any other flock failure lets this
    // copy run.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      bool held = errno == EWOULDBLOCK;
      close(fd);
      return held;
    }
    // The descriptor stays open, and the lock held, until the object is destroyed.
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

 private:
  std::string lockDir_;
  int lockFd_ = -1;
};

}  // namespace

std::unique_ptr<SystemServices> MakeRealSystemServices(const std::string& lockDir) {
  return std::make_unique<PosixSystemServices>(lockDir);
}

}  // namespace tiltdesk
