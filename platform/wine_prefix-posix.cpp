/*
 * Keeps a private Wine prefix for this program. It creates the prefix with wineboot, marks it as
 * prepared, and points COM ports at devices in both its system.reg and its dosdevices folder.
 * RegistryWithPort edits the registry text in memory. MapPort reads the file, waits for the
 * prefix's Wine server to end so the server's copy cannot overwrite the edit, and then swaps in
 * the result. Environment supplies the variables that Prepare runs Wine under, and Ready tests for
 * the files Prepare leaves behind.
 */
#include "wine_prefix-posix.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "launch_support-posix.h"

namespace tiltdesk {
namespace {

// Written only after wineboot succeeded, so a prefix whose setup failed midway never reads as
// ready.
const char kPreparedMark[] = "/.tiltdesk-prepared";
const char kSystemRegistry[] = "/system.reg";
// The registry file writes each backslash of a key name twice.
const char kPortsKey[] = "[Software\\\\Wine\\\\Ports]";
// Time limits in milliseconds, for wineboot and for wineserver -w.
constexpr int kPrepareLimitMs = 300000;
constexpr int kServerEndLimitMs = 60000;

bool MakeFolders(const std::string& path) {
  // The search starts at index 1, so a leading slash gives no empty first part; "/h/u/d" makes
  // "/h", then "/h/u", then "/h/u/d" once find returns npos, with EEXIST taken as success.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Quoted registry values need backslash and double quote escaped, so a device a\b is stored as
// a\\b.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Waits until the prefix's Wine server has ended, so that the registry file is ours to change
// (a running server writes its own copy back).
void AwaitServerEnd(const std::function<void()>& whileWaiting = {}) {
  std::string server = FindOnPath("wineserver");
  // Without wineserver on PATH there is nothing to wait for, and the call returns at once.
  if (!server.empty()) RunAndWait({server, "-w"}, kServerEndLimitMs, whileWaiting);
}

}  // namespace

std::string ProgramDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG_DATA_HOME is ignored.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/tiltdesk";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* me = getpwuid(getuid());
    home = me ? me->pw_dir : "/tmp";
  }
  return std::string(home) + "/.local/share/tiltdesk";
}

bool WinePrefix::Ready() const {
  return access((folder_ + kPreparedMark).c_str(), F_OK) == 0 &&
         access((folder_ + kSystemRegistry).c_str(), F_OK) == 0;
}

std::map<std::string, std::optional<std::string>> WinePrefix::Environment() const {
  std::map<std::string, std::optional<std::string>> env{
      {"WINEPREFIX", folder_},
      {"WINEDEBUG", std::string("-all")},
      {"WINEDLLOVERRIDES", std::string("mscoree,mshtml=")},
  };
  // Covers ports 1 to 9 only.
  for (int port = 1; port <= 9; ++port) env["TILTDESK_COM" + std::to_string(port)] = std::nullopt;
  return env;
}

bool WinePrefix::Prepare(const std::string& wine, const std::function<void()>& whileWaiting,
                         std::string* problem) {
  // Only the parent of the prefix is made; wineboot creates the prefix folder itself.
  size_t slash = folder_.rfind('/');
  if (slash == std::string::npos || !MakeFolders(folder_.substr(0, slash))) {
    *problem = "cannot make the folder " + folder_ + ": " + std::strerror(errno);
    return false;
  }
  // The scope stays open past AwaitServerEnd, so wineserver -w also sees WINEPREFIX and waits for
  // this prefix's server.
  EnvironmentScope env(Environment());
  int code = RunAndWait({wine, "wineboot", "--init"}, kPrepareLimitMs, whileWaiting);
  AwaitServerEnd(whileWaiting);
  if (code != 0 || access((folder_ + kSystemRegistry).c_str(), F_OK) != 0) {
    *problem = "Wine could not set up " + folder_;
    return false;
  }
  std::ofstream mark(folder_ + kPreparedMark);
  mark << "prepared\n";
  return static_cast<bool>(mark);
}

std::optional<std::string> RegistryWithPort(const std::string& text, int port,
                                            const std::string& device) {
  const std::string name = "\"COM" + std::to_string(port) + "\"=";
  const std::string entry = name + "\"" + Escaped(device) + "\"";
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  size_t section = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    // When the key header appears more than once, the last occurrence is the section used.
    if (lines[i].compare(0, std::strlen(kPortsKey), kPortsKey) == 0) section = i;
  }
  size_t existing = lines.size();
  size_t insertAt = lines.size();
  if (section < lines.size()) {
    // New entries go after the comment lines that directly follow the key header.
    insertAt = section + 1;
    while (insertAt < lines.size() && !lines[insertAt].empty() && lines[insertAt][0] == '#')
      ++insertAt;
    // The section ends at its first empty line or at the next key header; a repeated name keeps
    // its last line.
    for (size_t i = section + 1; i < lines.size() && !lines[i].empty() && lines[i][0] != '['; ++i) {
      if (lines[i].compare(0, name.size(), name) == 0) existing = i;
    }
  }
  if (existing < lines.size()) {
    if (lines[existing] == entry) return std::nullopt;
    lines[existing] = entry;
  } else if (section < lines.size()) {
    lines.insert(lines.begin() + static_cast<long>(insertAt), entry);
  } else {
    // A missing key is appended after a blank line; port 3 with /dev/ttyUSB0 then adds the line
    // "COM3"="/dev/ttyUSB0".
    lines.push_back("");
    lines.push_back(std::string(kPortsKey) + " 0");
    lines.push_back(entry);
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

bool WinePrefix::MapPort(int port, const std::string& device, std::string* problem) {
  const std::string registry = folder_ + kSystemRegistry;
  std::ifstream in(registry);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  // The first pass only decides whether waiting for the server is needed; when the value is
  // already set, the registry is left alone and only the link is renewed.
  if (RegistryWithPort(text.str(), port, device)) {
    AwaitServerEnd();
    // Read again: the server may have written its copy while it ended.
    std::ifstream again(registry);
    std::stringstream latest;
    latest << again.rdbuf();
    again.close();
    std::optional<std::string> changed = RegistryWithPort(latest.str(), port, device);
    const std::string temporary = registry + ".tiltdesk-new";
    if (changed) {
      {
        std::ofstream out(temporary, std::ios::trunc);
        out << *changed;
        if (!out) {
          *problem = "cannot write " + temporary;
          return false;
        }
      }
      if (std::rename(temporary.c_str(), registry.c_str()) != 0) {
        *problem = "cannot replace " + registry + ": " + std::strerror(errno);
        return false;
      }
    }
  }
  const std::string link = folder_ + "/dosdevices/com" + std::to_string(port);
  // symlink will not replace an existing name, so any old link is removed first; a failing unlink,
  // such as for a missing link, is ignored.
  unlink(link.c_str());
  if (symlink(device.c_str(), link.c_str()) != 0) {
    *problem = "cannot link " + link + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tiltdesk
