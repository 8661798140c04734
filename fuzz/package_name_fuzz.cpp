// Any file name a drive can hold, through the package test and the update-list reading. A name
// that fails leaves the entry and the required program version as they were; one that passes
// gives the list text from its own characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "updates/package_name.h"

namespace {

// Compares these six fields one by one, so a failing MakeUpdateListEntry that changed any of them
// shows.
bool SameEntry(const tiltdesk::UpdateFileInfo& a, const tiltdesk::UpdateFileInfo& b) {
  return a.FullPath == b.FullPath && a.FileName == b.FileName && a.FileSize == b.FileSize &&
         a.Version == b.Version && a.Parts == b.Parts && a.SourcePath == b.SourcePath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tiltdesk;
  const std::string raw(reinterpret_cast<const char*>(data), size);

  // Only a to z may change, and the length stays: "ab_1" must give "AB_1".
  const std::string name = UpperCaseFileName(raw);
  FUZZ_CHECK(name.size() == raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    FUZZ_CHECK(name[i] == (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c));
  }

  bool package = IsUpdatePackageName(name);
  if (package) {
    // A passing name is 42 characters ending in ".EXE" with underscores at positions 7, 13, 18, 27
    // and 29.
    FUZZ_CHECK(name.size() == 42 && name.compare(38, 4, ".EXE") == 0);
    for (size_t at : {7, 13, 18, 27, 29}) FUZZ_CHECK(name[at] == '_');
  }

  // A sentinel that a failed read must leave untouched; the result is checked against atoi only
  // when the five characters from 8 are all digits.
  int32_t number = -12345;
  if (PackageGameNumber(name, &number)) {
    std::string field = name.substr(8, 5);
    if (field.find_first_not_of("0123456789") == std::string::npos)
      FUZZ_CHECK(number == std::atoi(field.c_str()));
  } else {
    FUZZ_CHECK(number == -12345);
  }

  const LocaleInfo locale;
  UpdateFileInfo entry;
  entry.FileName = name;
  entry.Version = 7.5;
  entry.Parts = "?";
  const UpdateFileInfo before = entry;
  // data[0] % 12 is 0 to 11, so the starting value is -1 to 10.
  int32_t required = size > 0 ? data[0] % 12 - 1 : 0;
  const int32_t requiredBefore = required;
  std::string text = "unchanged";
  if (!MakeUpdateListEntry(name, entry, required, locale, &text)) {
    FUZZ_CHECK(SameEntry(entry, before) && required == requiredBefore && text == "unchanged");
    return 0;
  }
  // Success needs at least 42 characters, never lowers the required version, and takes Parts from
  // character 28.
  FUZZ_CHECK(name.size() >= 42);
  FUZZ_CHECK(required >= requiredBefore);
  FUZZ_CHECK(entry.Parts == name.substr(28, 1));
  // "Version ", characters 14-15, a point, characters 16-17: 13 characters, so "0312" there gives
  // "Version 03.12".
  FUZZ_CHECK(text.compare(0, 13, "Version " + name.substr(14, 2) + "." + name.substr(16, 2)) == 0);
  bool monthShown = false;
  // After those 13 come three blanks and one of the locale's short month names.
  for (const std::string& month : locale.shortMonths)
    monthShown = monthShown || text.compare(13, 3 + month.size(), "   " + month) == 0;
  FUZZ_CHECK(monthShown);
  return 0;
}
