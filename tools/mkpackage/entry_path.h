// The rule for names inside a package: a relative path of plain components below the folder the
// package unpacks into, spelt the same way on every platform the unpacker runs on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mkpackage {

// True for a relative path whose components are non-empty, not "." or "..", and free of control
// characters, backslashes and colons (a drive or stream marker elsewhere). A folder entry may end
// in one '/'. On false, *reason says what is wrong.
bool IsSafeEntryPath(std::string_view path, bool folder, std::string* reason);

// The non-empty components of an entry path, in order.
std::vector<std::string> EntryComponents(const std::string& path);

}  // namespace mkpackage
