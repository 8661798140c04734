#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "program_search.h"
#include "spawnkit_runner.h"

namespace tiltdesk {

namespace {

std::string ExecutableFolder() {
  char path[MAX_PATH + 1];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "";
  std::string exe(path, length);
  size_t cut = exe.find_last_of("\\/");
  return cut == std::string::npos ? "" : exe.substr(0, cut);
}

std::string Absolute(const std::string& folder) {
  if (folder.empty()) return folder;
  char full[MAX_PATH + 1];
  DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return folder;
  std::string out(full, length);
  while (out.size() > 3 && (out.back() == '\\' || out.back() == '/')) out.pop_back();
  return out;
}

// The capture file's name as the library builds it: a one-character folder such as "." is a
// prefix of the name, a longer one gets exactly one separator.
std::string CapturePath(const std::string& directory) {
  const bool separator = directory.size() > 1 && directory.back() != '\\';
  return directory + (separator ? "\\" : "") + SPAWNKIT_CAPTURE_NAME;
}

// A file the system cannot start as a program: a Windows program begins with "MZ". Checked before
// the start because a file of another system's format may otherwise be handed to a loader that
// starts it in a way whose end can never be waited for.
bool IsForeignFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char head[2] = {0, 0};
  DWORD got = 0;
  BOOL read = ReadFile(file, head, sizeof head, &got, nullptr);
  CloseHandle(file);
  return read && !(got == 2 && head[0] == 'M' && head[1] == 'Z');
}

// The current folder is the install folder, full of unpacked files: neither a library nor a
// program named by a bare word may come from there. The program's own folder stays first in
// both searches, as the system puts the folder of the running program first.
void KeepCurrentFolderOutOfSearches() {
  SetDllDirectoryA("");
  SetEnvironmentVariableA("NoDefaultCurrentDirectoryInExePath", "1");
}

class Win32ProcessRunner : public SpawnkitRunner {
 public:
  explicit Win32ProcessRunner(const std::string& ownDirectory)
      : SpawnkitRunner(Absolute(ownDirectory.empty() ? ExecutableFolder() : ownDirectory)) {}

  ~Win32ProcessRunner() override {
    CloseOutput();
    for (int32_t handle : started_) CloseHandle(AsHandle(handle));
  }

  WaitResult WaitForProcess(int32_t processHandle, int timeoutMs) override {
    // Only handles this runner started: any other number may be someone else's handle, and -1
    // is the program itself, which would never end.
    if (!started_.count(processHandle)) return kWaitFailed;
    DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    switch (WaitForSingleObject(AsHandle(processHandle), wait)) {
      case WAIT_OBJECT_0:
        return kWaitEnded;
      case WAIT_TIMEOUT:
        return kWaitTimeout;
      default:
        return kWaitFailed;
    }
  }

  // A process handle is not a descriptor: the window's wait takes the handle itself together
  // with its input (MsgWaitForMultipleObjects), so there is nothing to hand out here.
  int EndNotifier(int32_t) override { return -1; }

  bool ExitCode(int32_t processHandle, int32_t* code) override {
    if (!started_.count(processHandle)) return false;
    HANDLE h = AsHandle(processHandle);
    // Asked only of an ended process: a running one would report STILL_ACTIVE as its code.
    if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return false;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(h, &exitCode)) return false;
    if (code) *code = static_cast<int32_t>(exitCode);
    return true;
  }

  bool Stop(int32_t processHandle, bool) override {
    if (!started_.count(processHandle)) return false;
    return TerminateProcess(AsHandle(processHandle), 1) != 0;
  }

  void CloseProcess(int32_t processHandle) override {
    // Closed once: a second close could hit a handle the system has given out again since.
    if (started_.erase(processHandle)) CloseHandle(AsHandle(processHandle));
  }

  bool ReadNewOutput(std::string* bytes, size_t maxBytes) override {
    if (output_ == INVALID_HANDLE_VALUE) return false;
    char buffer[16384];
    size_t taken = 0;
    while (taken < maxBytes) {
      DWORD want = static_cast<DWORD>(std::min(sizeof buffer, maxBytes - taken));
      DWORD got = 0;
      if (!ReadFile(output_, buffer, want, &got, nullptr) || got == 0) break;
      bytes->append(buffer, got);
      taken += got;
    }
    return true;
  }

  std::string StartFailureReason(const std::string& commandLine, int32_t code) override {
    StartFailure failure = StartFailure::kOther;
    switch (static_cast<DWORD>(code)) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        failure = StartFailure::kNotFound;
        break;
      case ERROR_BAD_EXE_FORMAT:
      case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      case ERROR_INVALID_EXE_SIGNATURE:
        failure = StartFailure::kNotAProgram;
        break;
      case ERROR_ACCESS_DENIED:
        failure = StartFailure::kNotAllowed;
        break;
      default:
        break;
    }
    return StartFailureText(failure, ProgramWord(commandLine), SearchedFolders());
  }

 private:
  void PrepareSearch() override { KeepCurrentFolderOutOfSearches(); }

  int32_t RefuseStart(const std::string& commandLine) override {
    const std::string word = ProgramWord(commandLine);
    if (!NamesAPath(word) || !IsForeignFile(word)) return 0;
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return ERROR_BAD_EXE_FORMAT;
  }

  void Started(int32_t processHandle, const std::string& directory) override {
    if (processHandle != 0) started_.insert(processHandle);
    // Every handle on the capture file shares delete access (the library's are delete-on-close);
    // this one keeps the file readable until the next run, after the library let it go.
    output_ = CreateFileA(CapturePath(directory).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  // Where CreateProcessA looks for a bare program word, in order (never the current folder, see
  // KeepCurrentFolderOutOfSearches).
  std::vector<std::string> SearchedFolders() const {
    std::vector<std::string> folders;
    if (!ownFolder().empty()) folders.push_back(ownFolder());
    char system[MAX_PATH + 1];
    UINT length = GetSystemDirectoryA(system, sizeof system);
    if (length > 0 && length < sizeof system) folders.emplace_back(system, length);
    length = GetWindowsDirectoryA(system, sizeof system);
    if (length > 0 && length < sizeof system) folders.emplace_back(system, length);
    char path[32768];
    DWORD size = GetEnvironmentVariableA("PATH", path, sizeof path);
    AddSearchPathFolders(size > 0 && size < sizeof path ? std::string(path, size) : "", ';',
                         &folders);
    return folders;
  }

  void CloseOutput() override {
    if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    output_ = INVALID_HANDLE_VALUE;
  }

  // On 32-bit Windows a handle fits the library's 32-bit integer.
  static HANDLE AsHandle(int32_t value) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value));
  }

  std::set<int32_t> started_;             // handles from ExecuteAndReturn not closed yet
  HANDLE output_ = INVALID_HANDLE_VALUE;  // this runner's own read of the last capture file
};

}  // namespace

std::unique_ptr<ProcessRunner> MakeRealProcessRunner(const std::string& ownDirectory) {
  return std::make_unique<Win32ProcessRunner>(ownDirectory);
}

}  // namespace tiltdesk
