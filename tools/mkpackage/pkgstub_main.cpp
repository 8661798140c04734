// The front of every update package. Started as "<package> -dir -over=all" with the install folder
// as current folder, it reads its own file, checks the payload appended behind it in full, and only
// then writes the payload's folders and files below the current folder, replacing files without
// asking.
//
// Exit codes:
//   0  every file written
//   1  usage: "-dir" or "-over=all" missing, or an unknown option
//   2  payload corrupt or missing: no or bad trailer, checksum mismatch, truncated archive,
//      manifest missing or not matching
//   3  unsafe entry refused: absolute path, "..", "." or empty component, forbidden character,
//      link or special file; nothing has been written
//   4  write failure: disk full, permission, file-size limit, a non-folder in the way
// On failure one line goes to standard error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "package_file.h"
#include "stub_io.h"

namespace {

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "pkgstub: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  bool dir = false, overwriteAll = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-dir") == 0) {
      dir = true;
    } else if (std::strcmp(argv[i], "-over=all") == 0) {
      overwriteAll = true;
    } else {
      return Fail(mkpackage::kExitUsage,
                  std::string("unknown option ") + argv[i] + "; usage: <package> -dir -over=all");
    }
  }
  if (!dir || !overwriteAll) {
    return Fail(mkpackage::kExitUsage, "usage: <package> -dir -over=all");
  }

  std::string error, package;
  if (!pkgstub::ReadOwnProgram(&package, &error)) return Fail(mkpackage::kExitCorrupt, error);

  std::vector<mkpackage::TarEntry> entries;
  mkpackage::ExitCode opened = mkpackage::OpenPackage(package, &entries, &error);
  if (opened != mkpackage::kExitOk) return Fail(opened, error);

  for (const mkpackage::TarEntry& entry : entries) {
    bool written = entry.type == '5' ? pkgstub::MakeFolders(entry.path, &error)
                                     : pkgstub::WriteFileSafely(entry.path, entry.data, &error);
    if (!written) return Fail(mkpackage::kExitWriteFailed, error);
  }
  return mkpackage::kExitOk;
}
