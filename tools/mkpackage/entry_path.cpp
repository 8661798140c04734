/*
 * Checks entry names taken from a package and splits them into components. IsSafeEntryPath stops
 * at the first failed check and reports it through *reason, while EntryComponents only cuts at '/'
 * and drops empty pieces.
 */
#include "entry_path.h"

namespace mkpackage {

bool IsSafeEntryPath(std::string_view path, bool folder, std::string* reason) {
  // Only one trailing slash is dropped, so a folder named "a//" becomes "a/" and then fails on its
  // empty last component.
  if (folder && !path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) {
    *reason = "empty path";
    return false;
  }
  if (path.front() == '/') {
    *reason = "absolute path";
    return false;
  }
  for (char c : path) {
    // The cast makes bytes above 0x7f compare as large values, so non-ASCII bytes pass while NUL
    // and the other control bytes fail.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\' || c == ':') {
      *reason = "forbidden character in path";
      return false;
    }
  }
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string_view component = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (component.empty()) {
      *reason = "empty path component";
      return false;
    }
    if (component == "." || component == "..") {
      *reason = "'" + std::string(component) + "' component";
      return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::vector<std::string> EntryComponents(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Using start <= size lets the text after the last '/' still be read; "a//b/" gives "a" and "b",
  // and an empty string gives no parts.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace mkpackage
