/*
 * Formats romburn's fixed-width output lines, wrapping long text over several lines, and writes
 * each line in one call.
 */
#include "report.h"

#include <cstdio>

#include "report_output.h"

namespace romburn {
namespace {

const char kLead[] = "romburn: ";
constexpr size_t kLeadSize = sizeof kLead - 1;
// With the 9-byte lead and the counter at column 68, 59 bytes of text fit on each line.
constexpr size_t kTextRoom = Report::kCounterAt - kLeadSize;

}  // namespace

std::string Report::FormatLine(const std::string& text, long counter) {
  std::string line(kLineBytes, ' ');
  line.replace(0, kLeadSize, kLead);
  for (size_t i = 0; i < text.size() && i < kTextRoom; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Any non-printable byte, including a line end, becomes '?' so the line keeps its fixed
    // layout.
    line[kLeadSize + i] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  if (counter >= 0) {
    char field[kCounterWidth + 1];
    std::snprintf(field, sizeof field, "%*ld", static_cast<int>(kCounterWidth),
                  counter % 100000000);
    line.replace(kCounterAt, kCounterWidth, field);
  }
  line[kLineBytes - 1] = '\n';
  return line;
}

void Report::Say(const std::string& text, long counter) const {
  std::string rest = text;
  // The loop runs at least once, so empty text still writes one line.
  do {
    std::string piece = rest;
    if (piece.size() > kTextRoom) {
      // Break at the last blank that fits, or hard at the edge.
      size_t cut = rest.rfind(' ', kTextRoom);
      // A blank at position 0 would give an empty piece, so that case also cuts hard at the edge.
      if (cut == std::string::npos || cut == 0) cut = kTextRoom;
      piece = rest.substr(0, cut);
      size_t next = rest.find_first_not_of(' ', cut);
      rest = next == std::string::npos ? std::string() : rest.substr(next);
    } else {
      rest.clear();
    }
    WriteWhole(stream_, FormatLine(piece, counter));
  } while (!rest.empty());
}

}  // namespace romburn
