// The ROM images a package carries, as the flash tool reads them: a 64-byte header, the text
// "MVIMG game=<game> version=<v.vv> part=<game|sound>\n" padded with NUL bytes, then a body of
// pseudo-random bytes that depend only on game, version and part, so every build is identical.
#pragma once

#include <cstdint>
#include <string>

namespace mkpackage {

inline constexpr size_t kRomHeaderSize = 64;

// part is "game" or "sound"; version is the two-decimal text, such as "1.20".
std::string MakeRomImage(const std::string& game, const std::string& version,
                         const std::string& part, uint64_t body_size);

}  // namespace mkpackage
