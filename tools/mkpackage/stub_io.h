// The unpacker's only contact with the operating system: reading its own program file and
// writing files below the current folder. Each platform supplies its own implementation file.
#pragma once

#include <string>
#include <string_view>

namespace pkgstub {

// Reads the whole file of the running program.
bool ReadOwnProgram(std::string* bytes, std::string* error);

// Creates the folders of relative_path (all its components) below the current folder. Never
// follows a link on the way, so nothing lands outside the current folder.
bool MakeFolders(const std::string& relative_path, std::string* error);

// Writes data to relative_path below the current folder, replacing what stands there: the bytes go
// to a freshly created temporary file in the target's folder, are flushed to disk, and only then
// is the temporary renamed over the target. On failure the temporary is removed and the target is
// left as it was. Creates missing folders on the way, never following a link.
bool WriteFileSafely(const std::string& relative_path, std::string_view data, std::string* error);

}  // namespace pkgstub
