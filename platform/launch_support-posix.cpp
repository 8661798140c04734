/*
 * POSIX helpers for starting programs: finding a file on PATH or at a path, finding the running
 * program's folder, running a child with its standard streams on /dev/null under a deadline,
 * changing environment variables for a scope, quoting a command word, and deleting a folder tree.
 * The helpers share no state except the process environment, which EnvironmentScope changes and
 * posix_spawn passes on through environ.
 */
#include "launch_support-posix.h"

#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tiltdesk {

std::string ExecutableAt(const std::string& path, bool executable) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  return !executable || access(path.c_str(), X_OK) == 0 ? path : "";
}

std::string FindOnPath(const std::string& name, bool executable) {
  const char* path = std::getenv("PATH");
  // A name holding a slash is a path and is not searched for; an unset PATH or an empty name finds
  // nothing.
  if (!path || name.empty() || name.find('/') != std::string::npos) return "";
  std::string rest = path;
  size_t start = 0;
  // The <= lets the loop see the empty entry after a trailing colon. For "/bin:" it checks "/bin",
  // then the empty entry at 5, which is skipped, and then start 6 ends the loop.
  while (start <= rest.size()) {
    size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    std::string folder = rest.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      std::string found = ExecutableAt(folder + "/" + name, executable);
      if (!found.empty()) return found;
    }
    start = end + 1;
  }
  return "";
}

std::string OwnFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string exe(path, static_cast<size_t>(length));
  size_t slash = exe.rfind('/');
  // A program directly in / has its slash at 0 and gets "/" rather than an empty folder.
  return slash == 0 ? "/" : exe.substr(0, slash);
}

int RunAndWait(const std::vector<std::string>& argv, int timeoutMs,
               const std::function<void()>& whileWaiting) {
  if (argv.empty()) return -1;
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that a time limit ends whatever it started too.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  int error = posix_spawn(&pid, words[0], &actions, &attributes, words.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      // The negative pid signals the whole process group set up at spawn. The blocking waitpid
      // then reaps the child, so no zombie is left behind.
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    if (whileWaiting) whileWaiting();
    // The wait polls every 20 ms, so the deadline can be overshot by one step plus the time
    // whileWaiting takes.
    timespec step{0, 20 * 1000000L};
    nanosleep(&step, nullptr);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

EnvironmentScope::EnvironmentScope(
    const std::map<std::string, std::optional<std::string>>& changes) {
  for (const auto& [name, value] : changes) {
    const char* old = std::getenv(name.c_str());
    // saved_ records each name's value from before this scope. The destructor puts that value
    // back, or unsets the name when it had none.
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

EnvironmentScope::~EnvironmentScope() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

bool CommandWord(const std::string& word, std::string* out) {
  if (word.empty() || word.find('"') != std::string::npos) return false;
  if (word.find_first_of(" \t") == std::string::npos) {
    *out = word;
    return true;
  }
  // Under the Windows rules, a backslash just before the closing quote would escape it.
  if (word.back() == '\\') return false;
  *out = "\"" + word + "\"";
  return true;
}

namespace {
int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  return 0;
}
}  // namespace

void RemoveTree(const std::string& path) {
  // FTW_DEPTH hands over a folder's contents before the folder itself, so remove() finds it empty.
  // FTW_PHYS reports links as links, so they are removed without being followed. Failures are
  // ignored, and up to 16 descriptors are held open.
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace tiltdesk
