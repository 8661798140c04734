// The settings file, read and written with the observable behaviour of the Windows profile
// functions: case-insensitive section and key names, defaults for what is missing, and every line
// the program does not own kept exactly as it was.
#pragma once

#include <cstddef>
#include <string>

#include "file_system.h"

namespace tiltdesk {

class IniFile {
 public:
  // A settings file longer than this is no settings file: it is treated as unreadable, so it is
  // neither taken into memory nor replaced.
  static constexpr size_t kMaxFileBytes = 1 << 20;

  IniFile(FileSystem& fs, std::string path) : fs_(&fs), path_(std::move(path)) {}

  // Copies the value (blanks around it and one pair of enclosing quotes removed), or the default
  // when the section or key is missing, cut to bufferSize - 1 characters. Returns the number of
  // characters copied into *out.
  int GetString(const std::string& section, const std::string& key, const std::string& def,
                int bufferSize, std::string* out) const;
  // The value read as a whole number the way the profile functions do: leading blanks, an
  // optional sign, then decimal digits up to the first other character ("x" gives 0). Missing or
  // empty: the default.
  int GetInt(const std::string& section, const std::string& key, int def) const;
  // Writes or replaces the key, creating the file and the section when needed. The whole file is
  // replaced atomically (through a link, the file it leads to). False when the file could not be
  // written; only a missing file is created: one that exists but cannot be read (or is too long)
  // is never replaced, so what it holds is not lost.
  // Each of these operations reads the file once.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);

  const std::string& path() const { return path_; }

 private:
  FileSystem* fs_;
  std::string path_;
};

}  // namespace tiltdesk
