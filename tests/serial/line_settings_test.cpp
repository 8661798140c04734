// Which line settings open a port, read the same on every system.
#include "line_settings.h"

#include <gtest/gtest.h>

namespace tiltdesk {
namespace {

using Parity = LineSettings::Parity;

// Each accepted text has four comma-separated fields: speed, parity letter, data bits and stop
// bits. The letter may be either case, so "300,o,5,1" gives odd parity and "19200,n,6,2" gives
// none.
TEST(LineSettings, ReadsEveryFieldOfAnAcceptedText) {
  struct Case {
    const char* text;
    long baud;
    Parity parity;
    int dataBits;
    int stopBits;
  };
  const Case cases[] = {
      {"9600,N,8,1", 9600, Parity::kNone, 8, 1},
      {"115200,E,7,2", 115200, Parity::kEven, 7, 2},
      {"300,o,5,1", 300, Parity::kOdd, 5, 1},
      {"19200,n,6,2", 19200, Parity::kNone, 6, 2},
  };
  for (const Case& c : cases) {
    LineSettings line;
    // Zeroing baud first means a parser that returned true without storing the speed fails the
    // baud check instead of passing on a leftover value.
    line.baud = 0;
    Error err;
    ASSERT_TRUE(ParseLineSettings(c.text, &line, &err)) << c.text << ": " << err.text;
    EXPECT_EQ(line.baud, c.baud) << c.text;
    EXPECT_EQ(line.parity, c.parity) << c.text;
    EXPECT_EQ(line.dataBits, c.dataBits) << c.text;
    EXPECT_EQ(line.stopBits, c.stopBits) << c.text;
  }
}

// Only the listed letters and counts pass. Numbers must be exact, with no sign, suffix, fraction
// or space, and the speed must be a known rate, so "12345" is refused even though it is a clean
// number.
TEST(LineSettings, RefusesAnythingElseAndSaysWhichField) {
  struct Case {
    const char* text;
    const char* why;  // a part of the reason given
  };
  const Case cases[] = {
      {"", "bad settings"},
      {"9600,N,8", "bad settings"},
      {"9600,N,8,1,", "bad settings"},
      {"9600,N,8,1,0", "bad settings"},
      {"12345,N,8,1", "speed"},
      {"fast,N,8,1", "speed"},
      {"9600x,N,8,1", "speed"},
      {"-9600,N,8,1", "speed"},
      {",N,8,1", "speed"},
      // Mark and space cannot be set on every system; an unknown letter is no "none".
      {"9600,M,8,1", "parity"},
      {"9600,S,8,1", "parity"},
      {"9600,X,8,1", "parity"},
      {"9600,,8,1", "parity"},
      {"9600,None,8,1", "parity"},
      {"9600,N,9,1", "data bits"},
      {"9600,N,4,1", "data bits"},
      {"9600,N,,1", "data bits"},
      {"9600,N,8,0", "stop bits"},
      {"9600,N,8,1.5", "stop bits"},
      {"9600,N,8, 1", "stop bits"},
  };
  for (const Case& c : cases) {
    LineSettings line;
    // No case text carries 4800, so the last check fails if a refused parse writes anything into
    // baud.
    line.baud = 4800;
    Error err;
    EXPECT_FALSE(ParseLineSettings(c.text, &line, &err)) << c.text;
    // Only part of the reason is matched. A wrong field count, including a trailing comma, reports
    // "bad settings", while a bad field is reported by its own name.
    EXPECT_NE(err.text.find(c.why), std::string::npos) << c.text << ": " << err.text;
    EXPECT_EQ(line.baud, 4800) << c.text << ": a refused text leaves the settings as they were";
  }
}

}  // namespace
}  // namespace tiltdesk
