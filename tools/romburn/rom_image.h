// The images romburn writes: files "<prefix>game.rom" and "<prefix>sound.rom" in the folder given
// on the command line, names matched without regard to case. Each begins with a 64-byte header,
//   "MVIMG game=<game> version=<v.vv> part=<game|sound>\n" padded with NULs,
// followed by the body that goes into the machine.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace romburn {

constexpr size_t kImageHeaderBytes = 64;

struct RomImage {
  std::string part;  // "game" or "sound"
  std::string path;
  int game = 0;
  std::string version;  // as in the header, e.g. "1.20"
  std::string body;
};

struct ImageHeader {
  int game = 0;
  std::string version;
  std::string part;
};
// False with the reason when the first kImageHeaderBytes bytes are not a valid header.
bool ParseImageHeader(const std::string& header, ImageHeader* parsed, std::string* error);

// The version's four digits as they appear in a file prefix: 1.20 -> 0120, 12.34 -> 1234.
std::string VersionDigits(const std::string& version);

// Finds, reads and checks the images the request names (both parts: every one present, at least
// one). False with a reason fit to show when one is missing or unusable.
bool LoadRomImages(const BurnRequest& request, std::vector<RomImage>* images, std::string* error);

}  // namespace romburn
