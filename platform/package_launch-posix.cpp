/*
 * Wraps a process runner so that package unpacking and the flash tool start correctly on POSIX.
 * ExecuteAndReturn recognises a package path followed by the extract options. It starts that
 * package, through Wine when it is a Windows program and confined when possible, inside a fresh
 * unpack folder. It reroutes the flash tool to a Windows romburn.exe under Wine when no native
 * tool is on PATH, and passes every other line to the inner runner. For packages, packages_ ties
 * the process handle to its run. The first successful ExitCode moves the game folders into the
 * install folder, and CloseProcess deletes the unpack folder.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "confinement-posix.h"
#include "forwarding_process_runner.h"
#include "launch_support-posix.h"
#include "package_launch.h"
#include "serial_port.h"
#include "spawnkit/spawnkit.h"
#include "wine_prefix-posix.h"

namespace tiltdesk {
namespace {

// A package line is recognised by ending in these options, and the same words are rebuilt for the
// real start.
const char kExtractOptions[] = " -dir -over=all";
const char kFlashTool[] = "romburn";
const char kPreparing[] = "Preparing to run Windows programs...";
const char kUnpackPrefix[] = ".unpack-";
// Folders nested deeper than this in a package's game folder are not taken over.
constexpr int kMaxDepth = 16;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CurrentFolder() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

// A Windows program: the "MZ" header, and the PE signature where it points.
bool IsWindowsProgram(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[64];
  bool windows = false;
  // A file shorter than 64 bytes is not a Windows program. The PE offset is the little-endian
  // 32-bit value in bytes 60 to 63; for example, bytes 80 00 00 00 point to offset 128.
  if (pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) && head[0] == 'M' &&
      head[1] == 'Z') {
    uint32_t pe = static_cast<uint32_t>(head[60]) | static_cast<uint32_t>(head[61]) << 8 |
                  static_cast<uint32_t>(head[62]) << 16 | static_cast<uint32_t>(head[63]) << 24;
    char signature[4];
    windows = pread(fd, signature, 4, pe) == 4 && std::memcmp(signature, "PE\0\0", 4) == 0;
  }
  close(fd);
  return windows;
}

std::string WineMissing(const std::string& program) {
  return program +
         " is a Windows program. Wine is needed to run it, and Wine was not found.\r"
         "On Debian, install Wine with its 32-bit part (32-bit Windows programs need the i386 "
         "architecture and wine32):\r"
         "  sudo dpkg --add-architecture i386\r"
         "  sudo apt update\r"
         "  sudo apt install wine wine32:i386";
}

std::string NoConfinement(const std::string& why) {
  return "Note: update packages run without confinement (" + why +
         "); a package can change any of your files. To confine them, install bubblewrap "
         "(Debian: sudo apt install bubblewrap) and allow unprivileged user namespaces.";
}

// Moves what src holds into dst, replacing files of the same name; only folders and regular
// files, never links or devices, so nothing outside dst is reached through them.
int MoveInto(const std::string& src, const std::string& dst, int depth) {
  // Deeper folders are skipped with success, so they stay in the unpack folder and are deleted
  // along with it.
  if (depth > kMaxDepth) return 0;
  struct stat there;
  // A file or link under dst's name is removed first so that mkdir can put a real folder there.
  // lstat keeps a link to a folder from becoming the target.
  if (lstat(dst.c_str(), &there) == 0 && !S_ISDIR(there.st_mode)) {
    if (unlink(dst.c_str()) != 0) return errno;
  }
  if (mkdir(dst.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  // The names are gathered and the folder closed before anything moves. Renames therefore cannot
  // disturb readdir, and only one folder is open at a time, however deep the recursion.
  std::vector<std::string> names;
  if (DIR* dir = opendir(src.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : names) {
    const std::string from = src + "/" + name;
    const std::string to = dst + "/" + name;
    struct stat info;
    if (lstat(from.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // The first error stops the move, and what was already moved stays where it is.
      if (int error = MoveInto(from, to, depth + 1)) return error;
    } else if (S_ISREG(info.st_mode)) {
      struct stat old;
      // A folder in the way is deleted so the file can be renamed over it. rename onto an existing
      // file replaces that file.
      if (lstat(to.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) RemoveTree(to);
      if (rename(from.c_str(), to.c_str()) != 0) return errno;
    }
  }
  return 0;
}

// Unpack folders that a run broken off (the program killed, the machine off) left behind. Only one
// copy of the program runs at a time, so none of them is in use.
void RemoveLeftUnpackFolders(const std::string& install) {
  std::vector<std::string> left;
  if (DIR* dir = opendir(install.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::strncmp(entry->d_name, kUnpackPrefix, sizeof kUnpackPrefix - 1) == 0)
        left.push_back(install + "/" + entry->d_name);
    }
    closedir(dir);
  }
  for (const std::string& folder : left) RemoveTree(folder);
}

// The game folder a package's images land in: the five-digit game number of its name.
std::vector<std::string> GameFolders(const std::string& packagePath, const std::string& unpacked) {
  const std::string name = BaseName(packagePath);
  // A name of at least 13 characters has its game number at characters 8 to 12. For example,
  // "abcdefgh12345" gives "12345".
  std::string game = name.size() >= 13 ? name.substr(8, 5) : "";
  bool digits = game.size() == 5;
  for (char c : game) digits = digits && c >= '0' && c <= '9';
  // Only that folder is tried, even when the package made others. HandOver skips it when it is
  // absent.
  if (digits) return {game};
  // A name of another form: every five-digit folder it made.
  std::vector<std::string> found;
  if (DIR* dir = opendir(unpacked.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string folder = entry->d_name;
      bool five = folder.size() == 5;
      for (char c : folder) five = five && c >= '0' && c <= '9';
      if (five) found.push_back(folder);
    }
    closedir(dir);
  }
  return found;
}

class LaunchingRunner : public ForwardingProcessRunner {
 public:
  // The base takes a reference to *inner before inner is moved into owned_, which keeps the runner
  // alive for as long as that reference is used.
  LaunchingRunner(std::unique_ptr<ProcessRunner> inner, LaunchNotices notices)
      : ForwardingProcessRunner(*inner),
        owned_(std::move(inner)),
        notices_(std::move(notices)),
        prefix_(ProgramDataFolder() + "/wine") {}

  int32_t ExecuteAndReturn(const std::string& commandLine, const std::string& directory,
                           int32_t* processHandle, int32_t* started) override {
    // sizeof counts the terminator, so size + 1 - sizeof drops exactly the options. Requiring a
    // longer line leaves at least one character of path.
    if (EndsWith(commandLine, kExtractOptions) && commandLine.size() > sizeof kExtractOptions) {
      std::string path = commandLine.substr(0, commandLine.size() + 1 - sizeof kExtractOptions);
      if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
      // A bare name without a slash is left to the inner runner.
      if (path.find('/') != std::string::npos)
        return StartPackage(path, directory, processHandle, started);
    }
    if (IsFlashToolLine(commandLine))
      return StartFlashTool(commandLine, directory, processHandle, started);
    return inner().ExecuteAndReturn(commandLine, directory, processHandle, started);
  }

  std::string StartFailureReason(const std::string& commandLine, int32_t code) override {
    // Wine's absence has been told in its own words; the native search would blame the wrong file.
    if (std::exchange(refusedForWine_, false)) return "";
    std::string reason = inner().StartFailureReason(commandLine, code);
    if (code == ENOENT && !reason.empty() && IsFlashToolLine(commandLine))
      reason += "\rNo romburn.exe (run through Wine) was found there either.";
    return reason;
  }

  bool ExitCode(int32_t processHandle, int32_t* code) override {
    if (!inner().ExitCode(processHandle, code)) return false;
    auto run = packages_.find(processHandle);
    if (run != packages_.end() && code) {
      // The hand-over runs once per run, and only after exit code 0. Later calls reuse the stored
      // error, and that error replaces the 0 each time.
      if (!run->second.handedOver) {
        run->second.handedOver = true;
        run->second.handOverError = *code == 0 ? HandOver(run->second) : 0;
      }
      // A package that unpacked but whose images could not be taken over has not unpacked.
      if (*code == 0 && run->second.handOverError != 0) *code = run->second.handOverError;
    }
    return true;
  }

  void CloseProcess(int32_t processHandle) override {
    inner().CloseProcess(processHandle);
    auto run = packages_.find(processHandle);
    if (run != packages_.end()) {
      // The unpack folder is removed even when the hand-over failed or never ran, and any files
      // that were not moved go with it.
      RemoveTree(run->second.unpackFolder);
      packages_.erase(run);
    }
  }

 private:
  struct PackageRun {
    std::string package;
    std::string unpackFolder;
    std::string installFolder;
    bool handedOver = false;
    int handOverError = 0;
  };

  int HandOver(const PackageRun& run) {
    for (const std::string& game : GameFolders(run.package, run.unpackFolder)) {
      const std::string from = run.unpackFolder + "/" + game;
      struct stat info;
      if (lstat(from.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
      if (int error = MoveInto(from, run.installFolder + "/" + game, 0)) return error;
    }
    return 0;
  }

  static bool IsFlashToolLine(const std::string& commandLine) {
    // The line must be "romburn" followed by its end or a blank, so "romburner" does not count.
    return commandLine.compare(0, sizeof kFlashTool - 1, kFlashTool) == 0 &&
           (commandLine.size() == sizeof kFlashTool - 1 ||
            commandLine[sizeof kFlashTool - 1] == ' ');
  }

  static int32_t Refuse(int error, int32_t* processHandle, int32_t* started) {
    if (processHandle) *processHandle = 0;
    // The outputs mark a start that never happened, and the errno value becomes the result.
    if (started) *started = SPAWNKIT_NOT_STARTED;
    return error;
  }

  // Wine for a Windows program, with the prefix ready; empty (the message shown) when missing.
  std::string WineFor(const std::string& program) {
    std::string wine = FindOnPath("wine");
    if (wine.empty()) {
      if (notices_.trouble) notices_.trouble(WineMissing(program));
      return "";
    }
    // The prefix is prepared only when it is not already Ready. kPreparing is shown first because
    // preparation can take long, and problem carries Prepare's reason into the message.
    if (!prefix_.Ready()) {
      if (notices_.say) notices_.say(kPreparing);
      std::string problem;
      if (!prefix_.Prepare(wine, notices_.pump, &problem)) {
        if (notices_.trouble)
          notices_.trouble("Unable to prepare Wine for " + program + ": " + problem);
        return "";
      }
    }
    return wine;
  }

  // romburn.exe beside the program, else on the search path, when no native tool is found.
  static std::string WindowsFlashTool() {
    // A native romburn on PATH wins: the empty result makes StartFlashTool pass the line on
    // unchanged. Otherwise this program's own folder is searched before PATH, in both spellings,
    // and the execute bit is not required.
    if (!FindOnPath(kFlashTool).empty()) return "";
    std::string own = OwnFolder();
    for (const char* name : {"romburn.exe", "ROMBURN.EXE"}) {
      std::string beside = own.empty() ? "" : ExecutableAt(own + "/" + name, false);
      if (!beside.empty()) return beside;
    }
    for (const char* name : {"romburn.exe", "ROMBURN.EXE"}) {
      std::string found = FindOnPath(name, false);
      if (!found.empty()) return found;
    }
    return "";
  }

  int32_t StartFlashTool(const std::string& commandLine, const std::string& directory,
                         int32_t* processHandle, int32_t* started) {
    const std::string exe = WindowsFlashTool();
    if (exe.empty())
      return inner().ExecuteAndReturn(commandLine, directory, processHandle, started);
    const std::string wine = WineFor(BaseName(exe));
    if (wine.empty()) {
      // With this set, StartFailureReason returns an empty reason instead of blaming a missing
      // file.
      refusedForWine_ = true;
      return Refuse(ENOENT, processHandle, started);
    }
    // The port is the command line's last word, "com" and its number.
    size_t blank = commandLine.rfind(' ');
    std::string last = blank == std::string::npos ? "" : commandLine.substr(blank + 1);
    // For example, "com3" gives port 3, while "com" alone or "comX" gives 0 and no port is mapped.
    int port = last.size() > 3 && last.compare(0, 3, "com") == 0 ? std::atoi(last.c_str() + 3) : 0;
    if (port > 0) {
      std::string device = SerialPortPaths::FromEnvironment().PathOf(port);
      std::string problem;
      if (!device.empty() && !prefix_.MapPort(port, device, &problem) && notices_.trouble) {
        notices_.trouble("Unable to give " + BaseName(exe) + " the port com" +
                         std::to_string(port) + ": " + problem);
      }
    }
    std::string wineWord, exeWord;
    // A path holding a double quote, or a blank together with a trailing backslash, cannot be
    // written, so the start is refused with EINVAL.
    if (!CommandWord(wine, &wineWord) || !CommandWord(exe, &exeWord))
      return Refuse(EINVAL, processHandle, started);
    EnvironmentScope env(prefix_.Environment());
    // The Wine environment holds only while the inner runner starts the child, so the child
    // inherits it. "romburn -x com3" becomes the quoted wine, the quoted exe and " -x com3", with
    // the rest of the line kept from its leading blank on.
    return inner().ExecuteAndReturn(
        wineWord + " " + exeWord + commandLine.substr(sizeof kFlashTool - 1), directory,
        processHandle, started);
  }

  int32_t StartPackage(const std::string& givenPath, const std::string& directory,
                       int32_t* processHandle, int32_t* started) {
    const std::string install = CurrentFolder();
    // The current folder is the install folder. The package path is made absolute against it, and
    // the unpack folder goes inside it.
    if (install.empty()) return Refuse(errno, processHandle, started);
    const std::string package = givenPath[0] == '/' ? givenPath : install + "/" + givenPath;
    const bool windows = IsWindowsProgram(package);
    std::vector<std::string> words;
    std::string wine;
    if (windows) {
      wine = WineFor(BaseName(package));
      if (wine.empty()) {
        refusedForWine_ = true;
        return Refuse(ENOENT, processHandle, started);
      }
      words.push_back(wine);
    } else if (!WindowsFlashTool().empty() && !FindOnPath("wine").empty() && !prefix_.Ready()) {
      // The flash tool will need Wine: the long first preparation happens now, before the
      // flashing starts, rather than in the middle of its status line.
      WineFor("romburn.exe");
    }
    // A Windows package runs as wine followed by the package and the options; a native package
    // runs itself.
    words.push_back(package);
    words.push_back("-dir");
    words.push_back("-over=all");

    // Left-over unpack folders are cleared before a new one is made. mkdtemp fills in XXXXXX with
    // a unique suffix and creates the folder with owner-only access.
    RemoveLeftUnpackFolders(install);
    std::string unpack = install + "/" + kUnpackPrefix + "XXXXXX";
    if (!mkdtemp(&unpack[0])) return Refuse(errno, processHandle, started);

    int argsFd = -1;
    std::string why;
    // With confinement, only the unpack folder and, for a Windows package, the Wine prefix are
    // passed as writable. Wrap returns the words that go before the command, and argsFd, when set,
    // is closed once the start is over.
    if (confinement_.Available(&why)) {
      std::vector<std::string> writable{unpack};
      if (windows) writable.push_back(prefix_.folder());
      std::vector<std::string> start;
      if (!confinement_.Wrap(writable, {package}, &start, &argsFd)) {
        RemoveTree(unpack);
        return Refuse(errno ? errno : EIO, processHandle, started);
      }
      words.insert(words.begin(), start.begin(), start.end());
    } else if (!toldUnconfined_) {
      toldUnconfined_ = true;
      if (notices_.say) notices_.say(NoConfinement(why));
    }

    std::string line;
    for (const std::string& word : words) {
      std::string written;
      // Each failure after the unpack folder exists removes that folder and closes argsFd, so a
      // refused start leaves nothing behind.
      if (!CommandWord(word, &written)) {
        if (argsFd >= 0) close(argsFd);
        RemoveTree(unpack);
        return Refuse(EINVAL, processHandle, started);
      }
      line += (line.empty() ? "" : " ") + written;
    }
    // The capture file stays where the caller put it; the package starts in its own folder.
    const std::string capture =
        directory.empty() || directory[0] != '/' ? install + "/" + directory : directory;
    int32_t result;
    {
      std::optional<EnvironmentScope> env;
      if (windows) env.emplace(prefix_.Environment());
      // chdir changes the working folder of the whole process. The package inherits the unpack
      // folder, and the install folder is restored right after the start.
      if (chdir(unpack.c_str()) != 0) {
        int error = errno;
        if (argsFd >= 0) close(argsFd);
        RemoveTree(unpack);
        return Refuse(error, processHandle, started);
      }
      result = inner().ExecuteAndReturn(line, capture, processHandle, started);
      // A failed return to the install folder is reported only when the start itself succeeded.
      if (chdir(install.c_str()) != 0) result = result ? result : errno;
    }
    if (argsFd >= 0) close(argsFd);
    // A run without a valid handle cannot be tracked, so its unpack folder is removed at once and
    // the inner result is returned.
    if (result != SPAWNKIT_OK || !processHandle || *processHandle <= 0) {
      RemoveTree(unpack);
      return result;
    }
    // Keying by handle lets ExitCode and CloseProcess find the run. The package path stored here
    // is absolute.
    packages_[*processHandle] = PackageRun{package, unpack, install};
    return 0;
  }

  std::unique_ptr<ProcessRunner> owned_;  // the runner that inner() names
  LaunchNotices notices_;
  WinePrefix prefix_;
  Confinement confinement_;
  bool refusedForWine_ = false;  // the last start was refused because Wine is missing
  bool toldUnconfined_ = false;
  std::map<int32_t, PackageRun> packages_;
};

}  // namespace

std::unique_ptr<ProcessRunner> MakeLaunchingRunner(std::unique_ptr<ProcessRunner> inner,
                                                   LaunchNotices notices) {
  return std::make_unique<LaunchingRunner>(std::move(inner), std::move(notices));
}

}  // namespace tiltdesk
