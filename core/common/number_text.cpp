/*
 * Reads numbers from text without exceptions. TrimBlanks strips spaces and tabs, and IsNumericText
 * checks the decimal shape by hand. NumericTextToWhole rounds an already checked number read
 * through a classic-locale stream, and ParseWholeNumber builds a plain integer digit by digit.
 */
#include "common/number_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace tiltdesk {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Only the blank and the tab count, so a newline stays in the text and makes it non-numeric.
bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool IsNumericText(const std::string& text) {
  std::string t = TrimBlanks(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  // A sign or a point alone, such as "-" or ".", has no digits and fails here.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Any character left over, as in "12a", makes the text non-numeric.
  return i == t.size();
}

bool NumericTextToWhole(const std::string& text, long long* value) {
  if (!IsNumericText(text)) return false;
  // Parsed with the classic locale: the user's decimal comma must never change what is read.
  std::istringstream in(TrimBlanks(text));
  in.imbue(std::locale::classic());
  double d = 0;
  in >> d;
  if (in.fail() || !std::isfinite(d)) return false;
  double r = std::nearbyint(d);  // default rounding mode: half to even
  // Half to even turns 2.5 into 2 and 3.5 into 4; 3e9 fails this range check.
  if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) return false;
  *value = static_cast<long long>(r);
  return true;
}

bool ParseWholeNumber(const std::string& text, long long* value) {
  std::string t = TrimBlanks(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  long long n = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) return false;
    n = n * 10 + (t[i] - '0');
    // The cap of 2147483648 keeps long digit strings from overflowing n and still lets
    // "-2147483648" through; its positive form then fails the check below.
    if (n > 2147483648LL) return false;
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) return false;
  *value = n;
  return true;
}

}  // namespace tiltdesk
