// The list of files a package carries, with each file's size and CRC-32. It travels as the last
// entry of the payload archive, so the unpacker can check every file before writing any.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mkpackage {

inline constexpr char kManifestName[] = "MANIFEST";

struct ManifestLine {
  std::string path;
  uint64_t size = 0;
  uint32_t crc = 0;
};

// One header line, then one line per file: eight lower-case hex digits of the CRC, a blank, the
// size in decimal, a blank and the path (the rest of the line).
std::string WriteManifest(const std::vector<ManifestLine>& lines);

// Fails (with *error set) on a missing header line or a malformed line.
bool ReadManifest(std::string_view text, std::vector<ManifestLine>* lines, std::string* error);

}  // namespace mkpackage
