// Version numbers as text. Versions are doubles, major + minor / 100.
#pragma once

#include <string>

namespace tiltdesk {

// Formats value with a pattern of '0' (digit always written), '#' (digit written only when
// significant) and '.' (the decimal separator), using the locale's decimal separator, then turns
// the first comma of the result into a full stop so the text always carries a point.
// Patterns in use: "00.00", "#0.00", "#.00".
std::string FormatVersion(double value, const std::string& pattern, char decimalSeparator);

}  // namespace tiltdesk
