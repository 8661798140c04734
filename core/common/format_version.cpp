#include "common/format_version.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tiltdesk {

std::string FormatVersion(double value, const std::string& pattern, char decimalSeparator) {
  size_t point = pattern.find('.');
  std::string wholePattern = point == std::string::npos ? pattern : pattern.substr(0, point);
  std::string fracPattern = point == std::string::npos ? "" : pattern.substr(point + 1);
  int minWhole = 0;
  for (char c : wholePattern) minWhole += (c == '0');
  int fracDigits = static_cast<int>(fracPattern.size());

  // Round half away from zero at the last fraction digit; versions carry two decimals, so the
  // small nudge only keeps 1.005-style binary fractions from rounding down. It is a fixed amount:
  // one that grew with the value would push the last digit of large versions up.
  double scale = std::pow(10.0, fracDigits);
  double scaled = std::fabs(value) * scale;
  double rounded = std::floor(scaled + 0.5 + 1e-6);
  if (!std::isfinite(rounded) || rounded > 9e15) return std::to_string(value);
  auto units = static_cast<int64_t>(rounded);
  int64_t divisor = static_cast<int64_t>(scale);
  int64_t whole = units / divisor;
  int64_t frac = units % divisor;

  std::string wholeText = whole == 0 ? "" : std::to_string(whole);
  while (static_cast<int>(wholeText.size()) < minWhole) wholeText.insert(0, "0");
  std::string text = (value < 0 && units != 0) ? "-" + wholeText : wholeText;
  if (point != std::string::npos) {
    std::string fracText = std::to_string(frac);
    while (static_cast<int>(fracText.size()) < fracDigits) fracText.insert(0, "0");
    text += decimalSeparator;
    text += fracDigits > 0 ? fracText : "";
  }
  size_t comma = text.find(',');
  if (comma != std::string::npos) text[comma] = '.';
  return text;
}

}  // namespace tiltdesk
