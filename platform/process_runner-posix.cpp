#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "launch_support-posix.h"
#include "program_search.h"
#include "spawnkit_runner.h"

namespace tiltdesk {

namespace {

// Step of the wait where the system offers no process descriptor.
constexpr int kFallbackStepMs = 10;

std::string Absolute(const std::string& folder) {
  if (folder.empty() || folder[0] == '/') return folder;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return folder;
  return std::string(cwd) + "/" + folder;
}

// The library finds bare program words along PATH. An empty entry, "." or any other relative
// entry would make that search look in the current folder, which is the install folder full of
// unpacked files, so those go; the program's own folder comes first so its tools win over
// same-named programs elsewhere.
void PutOwnFolderFirstOnPath(const std::string& ownFolder) {
  // Without PATH the spawn falls back to a built-in search that some C libraries start with the
  // current folder, and an empty PATH is one empty entry; the system's default is named instead.
  std::string fallback;
  size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size > 0) {
    fallback.resize(size);
    confstr(_CS_PATH, &fallback[0], size);
    fallback.resize(size - 1);
  }
  const char* path = std::getenv("PATH");
  std::string rest = path && *path ? path : fallback;
  // A folder containing ':' cannot stand in PATH; it is then left out rather than split.
  std::string cleaned = ownFolder.find(':') == std::string::npos ? ownFolder : "";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    std::string entry = rest.substr(start, end - start);
    if (!entry.empty() && entry[0] == '/' && entry != ownFolder) {
      if (!cleaned.empty()) cleaned += ':';
      cleaned += entry;
    }
    start = end + 1;
  }
  setenv("PATH", cleaned.empty() ? fallback.c_str() : cleaned.c_str(), 1);
}

int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  // The descriptor is close-on-exec, so started programs do not inherit it.
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// The capture file's name as the library builds it: a one-character folder such as "." is a
// prefix of the name, a longer one gets exactly one separator.
std::string CapturePath(const std::string& directory) {
  const bool separator = directory.size() > 1 && directory.back() != '/';
  return directory + (separator ? "/" : "") + SPAWNKIT_CAPTURE_NAME;
}

int32_t StatusToCode(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

class PosixProcessRunner : public SpawnkitRunner {
 public:
  explicit PosixProcessRunner(const std::string& ownDirectory)
      : SpawnkitRunner(Absolute(ownDirectory.empty() ? OwnFolder() : ownDirectory)) {}

  ~PosixProcessRunner() override {
    CloseOutput();
    for (auto& [pid, child] : children_) {
      if (child.notifier >= 0) close(child.notifier);
    }
  }

  WaitResult WaitForProcess(int32_t processHandle, int timeoutMs) override {
    // waitpid treats 0 and negative ids as "any child" or process groups; never wait on those.
    if (processHandle <= 0) return kWaitFailed;
    Child& child = children_[processHandle];
    if (child.reaped) return kWaitEnded;
    WaitResult result = Reap(processHandle, &child);
    if (result != kWaitTimeout || timeoutMs == 0) return Settle(processHandle, result);

    // A negative time-out waits without limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto msLeft = [&]() -> int {
      if (timeoutMs < 0) return -1;
      // Rounded up, so the wait never ends before the time asked for.
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    int notifier = Notifier(processHandle, &child);
    while (result == kWaitTimeout) {
      int left = msLeft();
      if (notifier >= 0) {
        pollfd end{notifier, POLLIN, 0};
        int ready = poll(&end, 1, left);
        if (ready < 0 && errno != EINTR) return Settle(processHandle, kWaitFailed);
        if (ready == 0) return kWaitTimeout;
      } else {
        if (left == 0) return kWaitTimeout;
        int step = left < 0 || left > kFallbackStepMs ? kFallbackStepMs : left;
        timespec pause{0, step * 1000000L};
        nanosleep(&pause, nullptr);
      }
      result = Reap(processHandle, &child);
    }
    return Settle(processHandle, result);
  }

  int EndNotifier(int32_t processHandle) override {
    if (processHandle <= 0) return -1;
    auto found = children_.find(processHandle);
    if (found != children_.end() && (found->second.reaped || found->second.notifier >= 0)) {
      // Once reaped, the id may belong to someone else: no descriptor can be opened for it.
      return found->second.notifier;
    }
    // Only a child of ours that is not reaped yet; WNOWAIT leaves an ended one for the wait.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(processHandle), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return -1;
    }
    Child& child = children_[processHandle];
    return Notifier(processHandle, &child);
  }

  bool ExitCode(int32_t processHandle, int32_t* code) override {
    auto found = children_.find(processHandle);
    if (found == children_.end() || !found->second.reaped) return false;
    if (code) *code = found->second.code;
    return true;
  }

  bool Stop(int32_t processHandle, bool force) override {
    if (processHandle <= 0) return false;
    // Once reaped, the id may belong to someone else's group by now.
    auto found = children_.find(processHandle);
    if (found != children_.end() && found->second.reaped) return false;
    // Only a child of this program, running or not yet reaped: while it is unreaped its id, and
    // so its group's, cannot have gone to anyone else.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(processHandle), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
      return false;
    return kill(-static_cast<pid_t>(processHandle), force ? SIGKILL : SIGTERM) == 0;
  }

  void CloseProcess(int32_t processHandle) override {
    if (processHandle <= 0) return;
    Child& child = children_[processHandle];
    if (!child.reaped) Reap(processHandle, &child);
    Forget(processHandle);
  }

  bool ReadNewOutput(std::string* bytes, size_t maxBytes) override {
    if (output_ < 0) return false;
    char buffer[16384];
    size_t taken = 0;
    while (taken < maxBytes) {
      size_t want = std::min(sizeof buffer, maxBytes - taken);
      ssize_t got = read(output_, buffer, want);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      bytes->append(buffer, static_cast<size_t>(got));
      taken += static_cast<size_t>(got);
    }
    return true;
  }

  std::string StartFailureReason(const std::string& commandLine, int32_t code) override {
    StartFailure failure = StartFailure::kOther;
    if (code == ENOENT) failure = StartFailure::kNotFound;
    if (code == ENOEXEC) failure = StartFailure::kNotAProgram;
    if (code == EACCES || code == EPERM) failure = StartFailure::kNotAllowed;
    return StartFailureText(failure, ProgramWord(commandLine), SearchedFolders());
  }

 private:
  struct Child {
    int notifier = -1;
    bool noNotifier = false;
    bool reaped = false;
    int32_t code = 0;
  };

  void PrepareSearch() override { PutOwnFolderFirstOnPath(ownFolder()); }

  void Started(int32_t processHandle, const std::string& directory) override {
    // A new child may reuse the id of one that was reaped but never closed; forget that one.
    if (processHandle > 0) Forget(processHandle);
    // The library keeps the file until CloseStatusHandle, so it is there even when the child has
    // already ended; this descriptor then keeps it readable after the library removed its name.
    output_ = open(CapturePath(directory).c_str(), O_RDONLY | O_CLOEXEC);
  }

  // Where a bare program word is looked for, in order: the PATH that Bind set up, which starts with
  // the program's own folder.
  std::vector<std::string> SearchedFolders() const {
    std::vector<std::string> folders;
    if (!ownFolder().empty()) folders.push_back(ownFolder());
    const char* path = std::getenv("PATH");
    AddSearchPathFolders(path ? path : "", ':', &folders);
    return folders;
  }

  void CloseOutput() override {
    if (output_ >= 0) close(output_);
    output_ = -1;
  }

  // The process descriptor, opened at the first need; -1 for good once the system has none.
  int Notifier(int32_t pid, Child* child) {
    if (child->notifier < 0 && !child->noNotifier && !child->reaped) {
      child->notifier = OpenProcessDescriptor(pid);
      child->noNotifier = child->notifier < 0;
    }
    return child->notifier;
  }

  // One look without blocking: kWaitEnded once reaped now, kWaitTimeout while it runs,
  // kWaitFailed when it is no child of ours.
  static WaitResult Reap(int32_t pid, Child* child) {
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return kWaitFailed;
    if (got == 0) return kWaitTimeout;
    child->reaped = true;
    child->code = StatusToCode(status);
    return kWaitEnded;
  }

  void Forget(int32_t pid) {
    auto found = children_.find(pid);
    if (found == children_.end()) return;
    if (found->second.notifier >= 0) close(found->second.notifier);
    children_.erase(found);
  }

  // Forgets an id that turned out not to be a child, so the table keeps only real ones.
  WaitResult Settle(int32_t pid, WaitResult result) {
    if (result == kWaitFailed) Forget(pid);
    return result;
  }

  std::map<int32_t, Child> children_;
  int output_ = -1;  // this runner's own read of the last run's capture file
};

}  // namespace

std::unique_ptr<ProcessRunner> MakeRealProcessRunner(const std::string& ownDirectory) {
  return std::make_unique<PosixProcessRunner>(ownDirectory);
}

}  // namespace tiltdesk
