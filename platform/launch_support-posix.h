// Small POSIX helpers shared by the package launch, the Wine prefix and the confinement: the
// program search, a bounded synchronous run, and environment changes for one start.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tiltdesk {

// The first regular, executable file called name in the folders of PATH (absolute entries only,
// as the process runner leaves them); empty when there is none. A Windows program run through
// Wine need not carry the execute bit: executable false finds any regular file.
std::string FindOnPath(const std::string& name, bool executable = true);

// path when it is a regular file, and executable where asked; else empty.
std::string ExecutableAt(const std::string& path, bool executable = true);

// The running program's own folder.
std::string OwnFolder();

// Runs argv[0] (a path) with its output discarded and waits at most timeoutMs for it, calling
// whileWaiting (when given) at each short step of the wait; the exit code, or -1 when it could not
// start or was stopped at the time limit.
int RunAndWait(const std::vector<std::string>& argv, int timeoutMs,
               const std::function<void()>& whileWaiting = {});

// Changes the environment until it goes out of scope: each name to its value, or removed for no
// value. Programs started meanwhile see the change.
class EnvironmentScope {
 public:
  explicit EnvironmentScope(const std::map<std::string, std::optional<std::string>>& changes);
  ~EnvironmentScope();
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A word for a command line split by the Windows C runtime's rules: quoted when it holds a blank.
// False when the word cannot be written so (it holds a double quote, or a quoted word would end
// in a backslash).
bool CommandWord(const std::string& word, std::string* out);

// Removes a folder with everything in it, never following links out of it.
void RemoveTree(const std::string& path);

}  // namespace tiltdesk
