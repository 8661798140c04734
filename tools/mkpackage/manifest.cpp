/*
 * Turns manifest lines into text and back. WriteManifest prints each line's CRC with %08x and its
 * size with to_string. ReadManifest checks the header, cuts the rest at newlines and reads each
 * CRC and size through ParseUnsigned, which accepts exactly the digits the writer emits.
 */
#include "manifest.h"

#include <cstdio>

namespace mkpackage {
namespace {

constexpr std::string_view kHeader = "tiltdesk-manifest 1";

// Accepts only lower-case hex letters, matching the %08x output. It refuses empty text, text
// longer than 20 characters (the most a decimal uint64_t needs) and any value beyond UINT64_MAX.
bool ParseUnsigned(std::string_view text, int base, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    // The bound is tested before multiplying: v*base+digit fits only while v <= (UINT64_MAX -
    // digit)/base.
    if (digit >= base || v > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) return false;
    v = v * base + static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

}  // namespace

std::string WriteManifest(const std::vector<ManifestLine>& lines) {
  std::string text(kHeader);
  text += '\n';
  for (const ManifestLine& line : lines) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(line.crc));
    text += std::string(crc) + ' ' + std::to_string(line.size) + ' ' + line.path + '\n';
  }
  return text;
}

bool ReadManifest(std::string_view text, std::vector<ManifestLine>* lines, std::string* error) {
  lines->clear();
  size_t end = text.find('\n');
  // The header must be the exact first line, so a text with no newline at all also fails here.
  if (end == std::string_view::npos || text.substr(0, end) != kHeader) {
    *error = "manifest header missing";
    return false;
  }
  text.remove_prefix(end + 1);
  // Every line, the last one included, must end in '\n'. A manifest with only the header yields an
  // empty list.
  while (!text.empty()) {
    end = text.find('\n');
    if (end == std::string_view::npos) {
      *error = "manifest ends inside a line";
      return false;
    }
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    size_t blank1 = line.find(' ');
    size_t blank2 = blank1 == std::string_view::npos ? blank1 : line.find(' ', blank1 + 1);
    uint64_t crc = 0, size = 0;
    // blank1 == 8 demands exactly eight CRC digits, so the parsed value fits in 32 bits and the
    // cast below keeps it whole. The path is everything after the second blank and may itself hold
    // blanks: "0000abcd 12 a b" gives size 12 and path "a b".
    if (blank2 == std::string_view::npos || blank1 != 8 ||
        !ParseUnsigned(line.substr(0, blank1), 16, &crc) ||
        !ParseUnsigned(line.substr(blank1 + 1, blank2 - blank1 - 1), 10, &size)) {
      *error = "malformed manifest line";
      return false;
    }
    lines->push_back({std::string(line.substr(blank2 + 1)), size, static_cast<uint32_t>(crc)});
  }
  return true;
}

}  // namespace mkpackage
