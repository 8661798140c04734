/*
 * Builds bubblewrap options and the command start for confined runs. SystemOptions gives the base
 * set shared by the probe and every run. Available runs bwrap once with that set on a true program
 * and caches the answer, the reason and the bwrap path in members. Wrap adds the run's own
 * folders, writes all options to an in-memory file and returns words that point bwrap at that
 * descriptor. Wrap takes bwrap_ from Available, which alone sets it, so Available has to be called
 * first.
 */
#include "confinement-posix.h"

#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launch_support-posix.h"

namespace tiltdesk {
namespace {

// Twenty seconds, in milliseconds, for the probe run.
constexpr int kProbeLimitMs = 20000;

}  // namespace

std::vector<std::string> Confinement::SystemOptions() const {
  std::vector<std::string> options{
      "--unshare-all", "--die-with-parent", "--new-session", "--ro-bind", "/usr", "/usr"};
  // Merged systems link these folders into /usr; elsewhere they are folders of their own.
  for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    // lstat rather than stat, so a link is seen as a link and not as the folder it points to; a
    // missing entry is skipped.
    struct stat info;
    if (lstat(top, &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      char target[PATH_MAX];
      // The target is rebuilt inside with its own text, unresolved (a /bin pointing to usr/bin
      // stays so); readlink adds no terminator, so only n bytes are used.
      ssize_t n = readlink(top, target, sizeof target - 1);
      if (n <= 0) continue;
      options.insert(options.end(),
                     {"--symlink", std::string(target, static_cast<size_t>(n)), top});
    } else if (S_ISDIR(info.st_mode)) {
      options.insert(options.end(), {"--ro-bind", top, top});
    }
  }
  // The system's font cache: without it every Wine start scans all fonts anew (seconds).
  options.insert(options.end(),
                 {"--ro-bind-try", "/var/cache/fontconfig", "/var/cache/fontconfig"});
  // The -try binds skip paths that do not exist; unsetting the display and session variables keeps
  // the program off the user's screen and session bus.
  options.insert(options.end(), {"--ro-bind-try",   "/etc",       "/etc",
                                 "--ro-bind-try",   "/opt",       "/opt",
                                 "--dev",           "/dev",       "--proc",
                                 "/proc",           "--tmpfs",    "/tmp",
                                 "--unsetenv",      "DISPLAY",    "--unsetenv",
                                 "WAYLAND_DISPLAY", "--unsetenv", "DBUS_SESSION_BUS_ADDRESS",
                                 "--unsetenv",      "XAUTHORITY"});
  return options;
}

bool Confinement::Available(std::string* why) {
  // Only the first call probes; later ones return the cached result and reason.
  if (!probed_) {
    probed_ = true;
    bwrap_ = FindOnPath("bwrap");
    if (bwrap_.empty()) {
      why_ = "bwrap is not on the search path";
    } else {
      std::vector<std::string> probe{bwrap_};
      for (const std::string& option : SystemOptions()) probe.push_back(option);
      // /bin/true when it is there, /usr/bin/true otherwise.
      const std::string truth = ExecutableAt("/bin/true").empty() ? "/usr/bin/true" : "/bin/true";
      probe.insert(probe.end(), {"--", truth});
      // The probe uses the very options of a real run, so exit status 0 means those options work
      // here.
      available_ = RunAndWait(probe, kProbeLimitMs) == 0;
      if (!available_) why_ = "bwrap cannot start a program here (user namespaces not allowed)";
    }
  }
  // The reason is copied only on failure and only when the caller gave somewhere to put it.
  if (!available_ && why) *why = why_;
  return available_;
}

bool Confinement::Wrap(const std::vector<std::string>& writable,
                       const std::vector<std::string>& readable, std::vector<std::string>* words,
                       int* argsFd) {
  std::vector<std::string> options = SystemOptions();
  // bwrap applies options in order, so a writable path that is also readable ends up writable.
  for (const std::string& path : readable) options.insert(options.end(), {"--ro-bind", path, path});
  for (const std::string& path : writable) options.insert(options.end(), {"--bind", path, path});
  if (!writable.empty()) options.insert(options.end(), {"--chdir", writable.front()});
  // Each option ends in a NUL, the form bwrap reads after --args.
  std::string block;
  for (const std::string& option : options) {
    block += option;
    block += '\0';
  }
  // Inherited by bwrap on purpose: it reads its options from there, which keeps the command line
  // short whatever the paths are.
  int fd = memfd_create("tiltdesk-confinement", 0);
  if (fd < 0) return false;
  size_t written = 0;
  // write may take fewer bytes than asked; loop until all are in, closing the descriptor on any
  // failure.
  while (written < block.size()) {
    ssize_t n = write(fd, block.data() + written, block.size() - written);
    if (n <= 0) {
      close(fd);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  // Back to the start, or bwrap would read nothing after the write left the offset at the end.
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return false;
  }
  *argsFd = fd;
  *words = {bwrap_, "--args", std::to_string(fd), "--"};
  return true;
}

}  // namespace tiltdesk
