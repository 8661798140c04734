/*
 * Parses a "speed,parity,data,stop" text into LineSettings. SplitFields splits at every comma, and
 * Number and ParityOf each read a single field. ParseLineSettings checks the fields in order and
 * stops at the first bad one. *out is written only when all four pass.
 */
#include "line_settings.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace tiltdesk {
namespace {

// Every field, empty ones and a trailing one included, so that "9600,N,8,1," is five fields.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// A whole decimal number of at most nine digits, or -1.
long Number(const std::string& field) {
  constexpr size_t kMaxDigits = 9;
  // With nine digits at most, the value stays below one thousand million and fits a 32-bit long.
  if (field.empty() || field.size() > kMaxDigits) return -1;
  long value = 0;
  for (char c : field) {
    // Signs and blanks are refused, so " 9600" and "+8" both give -1.
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool ParityOf(const std::string& field, LineSettings::Parity* parity) {
  if (field.size() != 1) return false;
  switch (field[0]) {
    case 'N':
    case 'n':
      *parity = LineSettings::Parity::kNone;
      return true;
    case 'E':
    case 'e':
      *parity = LineSettings::Parity::kEven;
      return true;
    case 'O':
    case 'o':
      *parity = LineSettings::Parity::kOdd;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ParseLineSettings(const std::string& text, LineSettings* out, Error* err) {
  const std::vector<std::string> fields = SplitFields(text);
  // "9600,N,8,1," gives five fields and fails here. An empty text also fails, since it gives one
  // empty field.
  if (fields.size() != 4) {
    Error::Set(err, 0, "bad settings \"" + text + "\"");
    return false;
  }
  LineSettings line;
  // A bad number reads as -1. That is in neither kLineSpeeds nor the data and stop ranges below,
  // so it fails the check that follows.
  line.baud = Number(fields[0]);
  if (std::find(std::begin(kLineSpeeds), std::end(kLineSpeeds), line.baud) ==
      std::end(kLineSpeeds)) {
    Error::Set(err, 0, "unsupported speed " + fields[0]);
    return false;
  }
  if (!ParityOf(fields[1], &line.parity)) {
    Error::Set(err, 0, "unsupported parity \"" + fields[1] + "\" (N, E or O)");
    return false;
  }
  line.dataBits = static_cast<int>(Number(fields[2]));
  if (line.dataBits < 5 || line.dataBits > 8) {
    Error::Set(err, 0, "unsupported data bits \"" + fields[2] + "\" (5 to 8)");
    return false;
  }
  line.stopBits = static_cast<int>(Number(fields[3]));
  if (line.stopBits != 1 && line.stopBits != 2) {
    Error::Set(err, 0, "unsupported stop bits \"" + fields[3] + "\" (1 or 2)");
    return false;
  }
  *out = line;
  return true;
}

}  // namespace tiltdesk
