#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "system_services.h"

namespace tiltdesk {

namespace {

// Named mutexes live in the session's namespace, so each signed-in user runs one copy.
constexpr char kDefaultMutexName[] = "Local\\tiltdesk-single-copy";

class Win32SystemServices : public SystemServices {
 public:
  explicit Win32SystemServices(std::string mutexName) : mutexName_(std::move(mutexName)) {}
  ~Win32SystemServices() override {
    if (mutex_) CloseHandle(mutex_);
  }

  bool PreviousInstanceRunning() override {
    if (mutex_) return false;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName_.c_str());
    // No mutex to be had: better to run than to refuse silently.
    if (!mutex) return GetLastError() == ERROR_ACCESS_DENIED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(mutex);
      return true;
    }
    // Held, never released, until the process ends: then the system drops it.
    mutex_ = mutex;
    return false;
  }

  std::string CurrentDirectory() override {
    DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (size == 0) return ".";
    std::string dir(size, '\0');
    DWORD length = GetCurrentDirectoryA(size, &dir[0]);
    if (length == 0 || length >= size) return ".";
    dir.resize(length);
    return dir;
  }

  bool ChangeDirectory(const std::string& dir) override {
    return SetCurrentDirectoryA(dir.c_str()) != 0;
  }

  std::string WindowsDirectory() override {
    char buf[MAX_PATH + 1];
    UINT length = GetWindowsDirectoryA(buf, sizeof buf);
    if (length == 0 || length >= sizeof buf) return "";
    return std::string(buf, length);
  }

 private:
  std::string mutexName_;
  HANDLE mutex_ = nullptr;
};

// The lock's place on POSIX is a folder; here it becomes part of the mutex name, so tests (and
// two installations that want to run side by side) can each have their own.
std::string MutexName(const std::string& lockDir) {
  if (lockDir.empty()) return kDefaultMutexName;
  std::string name = kDefaultMutexName;
  name += '-';
  // Backslashes are the one character a kernel object name may not hold.
  for (char c : lockDir) name += c == '\\' ? '/' : c;
  return name;
}

}  // namespace

std::unique_ptr<SystemServices> MakeRealSystemServices(const std::string& lockDir) {
  return std::make_unique<Win32SystemServices>(MutexName(lockDir));
}

}  // namespace tiltdesk
