/*
 * The POSIX side of the harness. It binds the library's four exports with dlopen and dlsym, and it
 * gives the library's error codes as errno values. It wraps files, directories and child processes
 * in plain system calls. A process handle here is a pid: WaitExit reaps it without blocking, so
 * the caller's timeout still holds, and Kill reaps it after SIGKILL. ExeDir and OpenHandleCount
 * read /proc/self, so they need a Linux-style /proc.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "harness.h"

namespace skt {

bool LoadApi(const std::string& path, Api* api, std::string* error) {
  // RTLD_NOW resolves every symbol while loading, so a broken library fails here with dlerror's
  // text and not later on a call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    *error = dlerror();
    return false;
  }
  api->execute = reinterpret_cast<decltype(api->execute)>(dlsym(library, "ExecuteAndReturn"));
  api->poll = reinterpret_cast<decltype(api->poll)>(dlsym(library, "CheckRomburnStatus"));
  api->chunk = reinterpret_cast<decltype(api->chunk)>(dlsym(library, "GetLastReadBuffer"));
  api->close = reinterpret_cast<decltype(api->close)>(dlsym(library, "CloseStatusHandle"));
  // All four must resolve, since each case calls through any of them without a null check.
  if (!api->execute || !api->poll || !api->chunk || !api->close) {
    *error = "an export is missing";
    return false;
  }
  return true;
}

Codes PlatformCodes() {
  // The order follows Codes: missing program, path too long, command too long, invalid argument.
  return {ENOENT, ENAMETOOLONG, E2BIG, EINVAL};
}
int32_t LastSystemError() {
  return errno;
}
char Separator() {
  return '/';
}

std::string ExeDir() {
  char path[PATH_MAX];
  // readlink does not NUL-terminate, so the returned length builds the string; a failure falls
  // back to the current directory.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string exe(path, static_cast<std::size_t>(length));
  return exe.substr(0, exe.rfind('/'));
}

std::string LibraryFileName() {
  return "libspawnkit.so";
}
std::string ChildFileName() {
  return "spawnkit-child";
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the XXXXXX in place, so the
  // buffer must be writable.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/spawnkit-test-XXXXXX";
  if (!mkdtemp(&pattern[0])) return "";
  return pattern;
}

bool MakeDir(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0;
}

void RemoveDir(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string inner = path + "/" + name;
      struct stat info;
      // lstat does not follow links, so a link to a directory is unlinked, not recursed into.
      if (lstat(inner.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        RemoveDir(inner);
      } else {
        unlink(inner.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool Touch(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  return file && std::fclose(file) == 0;
}

std::string CurrentDir() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) ? path : "";
}

bool ChangeDir(const std::string& path) {
  return chdir(path.c_str()) == 0;
}

bool WaitExit(int32_t handle, int timeoutMs, int* exitCode) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the child still runs, so the loop rechecks until the deadline.
    pid_t done = waitpid(handle, &status, WNOHANG);
    if (done == handle) {
      *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    // A negative result (for example a pid that is not a child or was already reaped) ends the
    // wait as a failure.
    if (done < 0 || std::chrono::steady_clock::now() > deadline) return false;
    PauseBriefly();
  }
}

void Kill(int32_t handle) {
  kill(handle, SIGKILL);
  int status;
  // The blocking waitpid reaps the killed child, so no zombie keeps the pid.
  waitpid(handle, &status, 0);
}

std::size_t OpenHandleCount() {
  std::size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

void PauseBriefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace skt
