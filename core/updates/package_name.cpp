/*
 * Reads update package names by fixed character positions: upper-casing, checking the layout, and
 * taking out the game number, version, date, parts letter and program digit. MakeUpdateListEntry
 * relies on IsUpdatePackageName having passed, since it checks only the length and the numeric
 * fields, not the separators.
 */
#include "updates/package_name.h"

#include "common/number_text.h"

namespace tiltdesk {
namespace {

constexpr size_t kPackageNameLength = 42;

// Characters first..last (1-based, inclusive) of the name.
std::string Chars(const std::string& name, size_t first, size_t last) {
  // A field starting past the end gives empty text rather than letting substr throw; one that runs
  // past the end is cut short.
  if (first > name.size()) return "";
  return name.substr(first - 1, last - first + 1);
}

bool Whole(const std::string& text, long long* value) {
  return ParseWholeNumber(text, value);
}

}  // namespace

std::string UpperCaseFileName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsUpdatePackageName(const std::string& name) {
  if (name.size() != kPackageNameLength) return false;
  // Positions are 1-based as in the name's layout: 8 ends "ZELKOVA_", and 14, 19, 28 and 30 follow
  // the game number, version, date and parts letter.
  for (size_t position : {8, 14, 19, 28, 30}) {
    if (name[position - 1] != '_') return false;
  }
  return name.compare(kPackageNameLength - 4, 4, ".EXE") == 0;
}

bool PackageGameNumber(const std::string& name, int32_t* number) {
  long long value = 0;
  if (!Whole(Chars(name, 9, 13), &value)) return false;
  *number = static_cast<int32_t>(value);
  return true;
}

bool MakeUpdateListEntry(const std::string& name, UpdateFileInfo& entry,
                         int32_t& RequiredProgramVersion, const LocaleInfo& locale,
                         std::string* text) {
  if (name.size() < kPackageNameLength) return false;
  long long major = 0, minor = 0, month = 0, day = 0, year = 0, programDigit = 0;
  // Every field is read before anything changes, so a bad name leaves no trace.
  if (!Whole(Chars(name, 15, 16), &major) || !Whole(Chars(name, 17, 18), &minor) ||
      !Whole(Chars(name, 20, 21), &month) || !Whole(Chars(name, 22, 23), &day) ||
      !Whole(Chars(name, 24, 27), &year) || !Whole(Chars(name, 31, 31), &programDigit))
    return false;
  if (month < 1 || month > 12) return false;

  // The two-digit minor counts hundredths: major 03 and minor 07 give 3.07.
  entry.Version = static_cast<double>(major) + static_cast<double>(minor) / 100;
  std::string out = "Version " + Chars(name, 15, 16) + "." + Chars(name, 17, 18);
  out += "   " + locale.shortMonths[month - 1] + " " + std::to_string(day);
  out += ", " + Chars(name, 24, 27);
  entry.Parts = Chars(name, 29, 29);
  if (entry.Parts == "P") {
    out += "   Program Only";
  } else if (entry.Parts == "S") {
    out += "   Sound Only";
  } else if (entry.Parts == "B") {
    out += "   Both Program and Sound";
  }
  // The digit only ever raises RequiredProgramVersion, so after a fill it holds the highest digit
  // seen, or its earlier value if that was higher.
  if (programDigit > RequiredProgramVersion)
    RequiredProgramVersion = static_cast<int32_t>(programDigit);
  *text = out;
  return true;
}

}  // namespace tiltdesk
