// A fresh directory under the system's temporary folder, removed with everything in it at the
// end of the test.
#pragma once

#include <filesystem>
#include <string>

namespace tiltdesk {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The name joined with the system's own separator.
  std::string File(const std::string& name) const {
    return path_ + static_cast<char>(std::filesystem::path::preferred_separator) + name;
  }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace tiltdesk
