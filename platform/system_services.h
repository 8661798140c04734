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
  // Deletes a file; failures are the caller's to ignore.
  virtual bool DeleteFile(const std::string& path) = 0;
};

// lockDir: where the single-instance lock lives; empty picks the user's runtime directory.
std::unique_ptr<SystemServices> MakeRealSystemServices(const std::string& lockDir = "");

// Separator the platform puts between a folder and a name.
extern const char kPathSeparator[];

// Reads a whole file as bytes. False when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* content);

// Replaces a file's content so that a crash or a full disk leaves either the old or the new
// content, never a mix: write a temporary file beside it, flush it to disk, rename it over.
bool WriteFileAtomically(const std::string& path, const std::string& content);

}  // namespace tiltdesk
