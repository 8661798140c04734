// Process and system facts the start-up and shutdown need, behind one interface so the core can
// be driven by tests without touching the real system.
#pragma once

#include <memory>
#include <string>

namespace tiltdesk {

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // True when another copy of the program already runs. The first caller takes a lock that it
  // holds until the process ends.
  virtual bool PreviousInstanceRunning() = 0;
  virtual std::string CurrentDirectory() = 0;
  virtual bool ChangeDirectory(const std::string& dir) = 0;
  // The Windows directory, or empty where the system has none.
  virtual std::string WindowsDirectory() = 0;
};

// lockDir: where the single-instance lock lives; empty picks the user's runtime directory.
std::unique_ptr<SystemServices> MakeRealSystemServices(const std::string& lockDir = "");

}  // namespace tiltdesk
