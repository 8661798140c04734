// The settings of a serial line as the program writes them, "9600,N,8,1": speed, parity, data
// bits, stop bits. Read here once, so that every system opens a line from the same answer.
#pragma once

#include <string>

#include "error.h"

namespace tiltdesk {

struct LineSettings {
  // Mark and space parity are left out: a POSIX line has them only through a Linux-only flag, and
  // a setting one system would quietly drop must not open a line anywhere.
  enum class Parity { kNone, kEven, kOdd };

  long baud = 9600;
  Parity parity = Parity::kNone;
  int dataBits = 8;
  int stopBits = 1;
};

// The speeds every system the program runs on can set.
constexpr long kLineSpeeds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Reads "9600,N,8,1": one of kLineSpeeds, N, E or O (either case), 5 to 8 data bits, 1 or 2 stop
// bits, nothing else. On a text that is not exactly that, returns false and says why in
// err->text (code left 0 for the caller's system to fill in).
bool ParseLineSettings(const std::string& text, LineSettings* out, Error* err);

}  // namespace tiltdesk
