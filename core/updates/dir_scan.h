// The file search by name prefix behind the drive scan, the update list and the clean-up at
// shutdown, and the copy that imports a package. The files found are listed in the order of the
// search.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/main_module.h"
#include "error.h"
#include "file_system.h"

namespace tiltdesk {

// Appends every file below folder, at any depth, whose name is at least minLength characters
// long and, upper-cased, begins with prefix. FullPath carries the upper-cased name, SourcePath
// the name as stored, which is what must be opened on a case-sensitive file system.
// progress, when given, is told now and then how far the search got.
using SearchProgress = std::function<void(uint64_t foldersSearched, size_t filesFound)>;
void FindFiles(FileSystem& fs, std::vector<UpdateFileInfo>& found, const std::string& prefix,
               const std::string& folder, int minLength, const SearchProgress& progress = {});

// The package search: every "ZELKOVA_" file of at least 38 characters below folder, added to
// found or, with clearFirst, in place of what it held.
void FindUpdatePackages(FileSystem& fs, std::vector<UpdateFileInfo>& found,
                        const std::string& folder, bool clearFirst,
                        const SearchProgress& progress = {});

// Copies the file into folder under the name that ends path, replacing a file of that name; the
// bytes are read from readFrom when given (the file as stored), else from path. A failed copy
// leaves an existing file of that name untouched; err->code then holds the system's error code.
bool CopyFileToDirectory(FileSystem& fs, const std::string& path, const std::string& folder,
                         const std::string& readFrom, Error* err);

}  // namespace tiltdesk
