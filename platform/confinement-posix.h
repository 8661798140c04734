// Confines a package's run with bubblewrap: the system folders read-only, a private /tmp, /dev and
// /proc of its own, no network and no other user namespace resource shared, and nothing of the
// user's folders but the few named for the run. The package's processes end with the run.
#pragma once

#include <string>
#include <vector>

namespace tiltdesk {

class Confinement {
 public:
  // True when confined runs work here: bwrap is on the search path and starts a program
  // (user namespaces allowed). Found out once; *why says what is missing otherwise.
  bool Available(std::string* why);

  // The start of a command line that runs a program confined, with writable folders (the first
  // is where it starts) and readable files. The options travel in a descriptor (*argsFd) that
  // the caller closes once the program has started. False when no descriptor could be made.
  bool Wrap(const std::vector<std::string>& writable, const std::vector<std::string>& readable,
            std::vector<std::string>* words, int* argsFd);

 private:
  std::vector<std::string> SystemOptions() const;

  bool probed_ = false;
  bool available_ = false;
  std::string why_;
  std::string bwrap_;
};

}  // namespace tiltdesk
