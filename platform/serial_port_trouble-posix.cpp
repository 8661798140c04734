#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "serial_port_trouble.h"

namespace tiltdesk {
namespace {

std::string GroupName(gid_t gid) {
  if (const group* g = getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// True when the user is a member of the group in the user database, though this process (and
// so the session it came from) is not: the membership takes effect at the next login.
bool JoinedSinceLogin(gid_t gid) {
  const passwd* me = getpwuid(getuid());
  if (!me) return false;
  std::string user = me->pw_name;
  bool listed = me->pw_gid == gid;
  if (const group* g = getgrgid(gid)) {
    for (char** member = g->gr_mem; member && *member; ++member) listed |= user == *member;
  }
  if (!listed) return false;
  int count = getgroups(0, nullptr);
  std::vector<gid_t> mine(count > 0 ? static_cast<size_t>(count) : 0);
  if (count > 0 && getgroups(count, mine.data()) < 0) return false;
  return getegid() != gid && std::find(mine.begin(), mine.end(), gid) == mine.end();
}

// The process number of an flock() holder of the file with this identity, from /proc/locks; 0
// when there is none.
pid_t FlockHolder(const struct stat& st) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4321 00:05:87 0 EOF"; a waiter has "->" after its number.
    std::istringstream in(line);
    std::string id, kind, mode, access, device;
    long pid = 0;
    if (!(in >> id >> kind) || kind != "FLOCK") continue;
    if (!(in >> mode >> access >> pid >> device)) continue;
    unsigned devMajor = 0, devMinor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &devMajor, &devMinor, &inode) != 3) continue;
    if (devMajor == major(st.st_dev) && devMinor == minor(st.st_dev) && inode == st.st_ino &&
        pid > 0)
      return static_cast<pid_t>(pid);
  }
  return 0;
}

// A process that has the device open, found among the open files /proc lets us see (our own
// processes, or all of them for root); 0 when none is seen.
pid_t OpenedBy(const struct stat& st) {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  pid_t found = 0;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == getpid()) continue;
    std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) continue;
    while (dirent* f = readdir(fds)) {
      struct stat target;
      if (f->d_name[0] == '.' || stat((fdDir + "/" + f->d_name).c_str(), &target) != 0) continue;
      if (target.st_rdev == st.st_rdev && target.st_ino == st.st_ino &&
          target.st_dev == st.st_dev) {
        found = static_cast<pid_t>(pid);
        break;
      }
    }
    closedir(fds);
    if (found) break;
  }
  closedir(proc);
  return found;
}

std::string CommandName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::string PermissionDeniedText(const std::string& path) {
  std::string text = path + ": permission denied";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return text;
  const std::string group = GroupName(st.st_gid);
  const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (groupMayUse && st.st_gid != 0) {
    if (JoinedSinceLogin(st.st_gid))
      return text + " \u2014 you are in the '" + group +
             "' group, but not yet in this session: log out and in again";
    return text + " \u2014 add your user to the '" + group + "' group and log in again";
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text + " \u2014 the device (mode " + mode + ", group '" + group +
         "') gives no group access to it: ask the administrator for a udev rule that does";
}

std::string InUseText(const std::string& path) {
  std::string text = path + ": in use by another program";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return text;
  pid_t holder = FlockHolder(st);
  if (!holder) holder = OpenedBy(st);
  if (!holder) return text;
  std::string name = CommandName(holder);
  if (name.empty()) return text + " (pid " + std::to_string(holder) + ")";
  return text + " (" + name + ", pid " + std::to_string(holder) + ")";
}

}  // namespace tiltdesk
