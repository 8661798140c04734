/*
 * Builds a ROM image from a text header, cut or padded with NUL bytes to kRomHeaderSize, and a
 * body drawn from a generator seeded with a hash of game, version and part, so equal inputs always
 * give equal bytes.
 */
#include "rom_image.h"

namespace mkpackage {
namespace {

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

uint64_t SplitMix64(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

std::string MakeRomImage(const std::string& game, const std::string& version,
                         const std::string& part, uint64_t body_size) {
  std::string image = "MVIMG game=" + game + " version=" + version + " part=" + part + "\n";
  image.resize(kRomHeaderSize, '\0');
  image.reserve(kRomHeaderSize + body_size);
  uint64_t state = Fnv1a(game + "|" + version + "|" + part);
  // Each generator word gives eight bytes, low byte first, and the last word is cut short:
  // body_size 10 takes two words and keeps 2 bytes of the second.
  for (uint64_t done = 0; done < body_size; done += 8) {
    uint64_t word = SplitMix64(&state);
    for (uint64_t i = 0; i < 8 && done + i < body_size; ++i)
      image.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
  }
  return image;
}

}  // namespace mkpackage
