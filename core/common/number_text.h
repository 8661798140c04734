// Numbers read from text the user or a machine supplied. Nothing here throws or overflows: text
// that is not a number, or a number out of range, is reported as such.
#pragma once

#include <string>

namespace tiltdesk {

// The text without the blanks and tabs around it.
std::string TrimBlanks(const std::string& text);

// True for an optionally signed decimal number with blanks around it, an optional fraction and
// an optional exponent ("115200", " -3 ", "1.5", "1e5"); false for anything else, "" included.
bool IsNumericText(const std::string& text);

// Converts such text to the nearest whole number (a half rounds to even). False when the text is
// not numeric or the value lies outside the 32-bit signed range.
bool NumericTextToWhole(const std::string& text, long long* value);

// The text as a whole number when it is one: blanks around it, an optional sign, digits only.
// False for anything else or a value outside the 32-bit signed range.
bool ParseWholeNumber(const std::string& text, long long* value);

}  // namespace tiltdesk
