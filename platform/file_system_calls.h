// The system calls behind the real file system, one set per platform (file_system-posix.cpp,
// file_system-win32.cpp); file_system.cpp turns them into the FileSystem every caller sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

namespace tiltdesk {
namespace file_calls {

void WalkTree(const std::string& root, const NameFilter& wanted, const FileSink& found,
              const WalkProgress& progress);
bool IsFolderPath(const std::string& path);
bool ReadWhole(const std::string& path, std::string* content, Error* err, size_t maxBytes);
bool WriteAtomic(const std::string& path, const std::string& content, Error* err);
bool CopyReplacing(const std::string& source, const std::string& destination, Error* err);
bool Remove(const std::string& path, Error* err);
bool FreeBytes(const std::string& path, uint64_t* bytes, Error* err);
std::vector<MountedVolume> Volumes();

}  // namespace file_calls
}  // namespace tiltdesk
