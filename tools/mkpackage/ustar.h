// A small reader and writer for POSIX ustar archives: regular files and folders only on the writing
// side; the reader keeps every entry type as found so the caller decides what to refuse.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mkpackage {

struct TarEntry {
  char type = '0';   // '0' regular file, '5' folder; anything else as read from the archive
  std::string path;  // prefix and name joined by '/', exactly as stored
  std::string link;  // target of a link entry
  std::string data;
  bool clean_name = true;  // false when a name field holds bytes after its terminating NUL
};

// Writes entries plus the end-of-archive blocks to *archive. Fails (with *error set) when a path
// cannot be split into the 155-byte prefix and 100-byte name fields or a file is too large.
bool WriteTar(const std::vector<TarEntry>& entries, std::string* archive, std::string* error);

// Reads a whole archive. Fails (with *error set) on a bad header checksum or magic, a malformed
// number field, data running past the end, a missing end-of-archive marker, or anything but zero
// bytes after that marker.
bool ReadTar(std::string_view archive, std::vector<TarEntry>* entries, std::string* error);

}  // namespace mkpackage
