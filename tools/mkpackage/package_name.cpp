/*
 * Checks the fields that describe a package and builds the names derived from them. ParseVersion
 * turns the version text into two numbers, and CheckPackageInfo tests the fields in a fixed order,
 * reporting only the first failure. PackageFileName, RomPrefix and VersionText then format the
 * checked fields and rely on major and minor lying in 0..99, so that TwoDigits always yields two
 * characters.
 */
#include "package_name.h"

#include <cctype>
#include <cstdio>

namespace mkpackage {
namespace {

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  // Empty text does not count as all digits.
  return !text.empty();
}

// Expects digits only; every caller checks with AllDigits first.
int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool IsValidDate(const std::string& date) {
  if (date.size() != 8 || !AllDigits(date)) return false;
  int month = Number(date.substr(0, 2));
  int day = Number(date.substr(2, 2));
  int year = Number(date.substr(4, 4));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  // Gregorian rule: a year divisible by 100 is a leap year only when it is also divisible by 400,
  // and only then does February allow day 29.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string TwoDigits(int value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

bool ParseVersion(std::string_view text, int* major, int* minor) {
  // A one-digit fraction counts in tenths: "1.5" gives minor 50, "1.05" gives 5, and "12" gives 12
  // with minor 0.
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (!AllDigits(whole) || whole.size() > 2) return false;
  // A dot must be followed by one or two digits, so "1." and "1.2.3" fail, and "" or ".5" fail on
  // the whole part.
  if (dot != std::string_view::npos && (!AllDigits(fraction) || fraction.size() > 2)) return false;
  *major = Number(whole);
  *minor = fraction.empty() ? 0 : Number(fraction) * (fraction.size() == 1 ? 10 : 1);
  return true;
}

bool CheckPackageInfo(const PackageInfo& info, std::string* error) {
  if (info.game.size() != 5 || !AllDigits(info.game) || info.game[0] == '0') {
    *error = "game must be a five-digit number without a leading zero";
  } else if (info.major < 0 || info.major > 99 || info.minor < 0 || info.minor > 99) {
    *error = "version must lie between 0.00 and 99.99";
  } else if (!IsValidDate(info.date)) {
    *error = "date must be a real day written MMDDYYYY";
  } else if (info.parts != 'P' && info.parts != 'S' && info.parts != 'B') {
    *error = "parts must be P, S or B";
  } else if (info.program < '0' || info.program > '9') {
    *error = "program version must be one digit";
  } else if (info.serial.size() != 4 ||
             info.serial.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") !=
                 std::string::npos) {
    *error = "serial must be four digits or upper-case letters";
  } else {
    return true;
  }
  return false;
}

std::string PackageFileName(const PackageInfo& info) {
  // Major and minor are each padded to two digits, so version 1.20 becomes "0120" in the name.
  return "ZELKOVA_" + info.game + "_" + TwoDigits(info.major) + TwoDigits(info.minor) + "_" +
         info.date + "_" + info.parts + "_" + info.program + "REL" + info.serial + ".EXE";
}

std::string RomPrefix(const PackageInfo& info) {
  return "zelkova_" + info.game + "_" + TwoDigits(info.major) + TwoDigits(info.minor) + "_";
}

std::string VersionText(const PackageInfo& info) {
  // The major part keeps no padding but the minor part has two digits: major 1 with minor 5 gives
  // "1.05".
  return std::to_string(info.major) + "." + TwoDigits(info.minor);
}

}  // namespace mkpackage
