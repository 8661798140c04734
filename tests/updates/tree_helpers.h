// Real folder trees for the update-library tests.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "unprivileged.h"

namespace tiltdesk {

inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder, sorted.
inline std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline int OpenDescriptorCount() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// Lets everyone reach a test folder; a fresh test folder is open to its owner only.
inline void OpenToAll(const std::string& folder) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_directory() && !e.is_symlink()) chmod(e.path().c_str(), 0777);
    if (e.is_regular_file() && !e.is_symlink()) chmod(e.path().c_str(), 0666);
  }
  chmod(folder.c_str(), 0777);
}

// A chain of folders named "d", depth levels below folder; the names given are written at the
// levels given (level 1 is folder/d). Paths this deep exceed what one system call accepts, so the
// chain is made and removed a level at a time.
inline bool MakeDeepChain(const std::string& folder, int depth,
                          const std::vector<std::pair<int, std::string>>& files) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 1; fd >= 0 && level <= depth; ++level) {
    if (mkdirat(fd, "d", 0755) != 0) break;
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    for (const auto& f : files) {
      if (f.first != level || fd < 0) continue;
      int file = openat(fd, f.second.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (file >= 0) {
        ssize_t ignored = write(file, "deep", 4);
        (void)ignored;
        close(file);
      }
    }
    if (level == depth) {
      close(fd);
      return true;
    }
  }
  if (fd >= 0) close(fd);
  return false;
}

inline void RemoveDeepChain(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int depth = 0;
  for (;;) {
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) break;
    close(fd);
    fd = next;
    ++depth;
  }
  for (; depth > 0; --depth) {
    // Empty this level of its files, then step up and remove it.
    std::vector<std::string> names;
    int dup = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* dir = fdopendir(dup)) {
      while (struct dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(dir);
    }
    for (const std::string& n : names) unlinkat(fd, n.c_str(), 0);
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = up;
    unlinkat(fd, "d", AT_REMOVEDIR);
  }
  close(fd);
}

// Files written by this process may not grow past the limit while it is in force: a real write
// failure in the middle of a copy, the way a full disk shows itself.
class WriteLimit {
 public:
  explicit WriteLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~WriteLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  struct rlimit saved_;
  void (*oldHandler_)(int);
};

}  // namespace tiltdesk
