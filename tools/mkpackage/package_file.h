// Layout of a package file: the unpacker program, then the payload (a ustar archive whose last
// entry is the manifest), then a fixed 32-byte trailer at the very end of the file:
//   bytes  0..7   magic "TDPKGTRL"
//   bytes  8..15  payload offset from the start of the file, little-endian
//   bytes 16..23  payload length, little-endian
//   bytes 24..27  CRC-32 of the payload, little-endian
//   bytes 28..31  zero
// The payload must end exactly where the trailer begins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ustar.h"

namespace mkpackage {

inline constexpr size_t kTrailerSize = 32;

// Results of opening a package; the unpacker exits with these values.
enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,
  kExitCorrupt = 2,
  kExitUnsafe = 3,
  kExitWriteFailed = 4,
};

// Appends the payload built from entries (plus a manifest of the regular files) and the trailer to
// stub. Entry names are stored as given, unchecked. Fails only when an entry cannot be stored.
bool BuildPackage(std::string_view stub, const std::vector<TarEntry>& entries, std::string* package,
                  std::string* error);

// Checks a whole package file: trailer, payload CRC, archive structure, entry types and paths, and
// each file against the manifest. On kExitOk, *entries holds the folders and regular files to
// create, in archive order, without the manifest. Otherwise returns kExitCorrupt or kExitUnsafe
// with *error set.
ExitCode OpenPackage(std::string_view package, std::vector<TarEntry>* entries, std::string* error);

}  // namespace mkpackage
