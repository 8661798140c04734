// Update package file names: the test that tells a package from any other file, and the reading
// of a name into the entry offered in the update list. A package name has 42 characters:
// "ZELKOVA_", game number (5), "_", version (4: major, minor), "_", release month, day and year
// (8), "_", parts letter, "_", lowest program version that installs it (1), 7 more, ".EXE".
#pragma once

#include <cstdint>
#include <string>

#include "common/main_module.h"
#include "locale_info.h"

namespace tiltdesk {

// Names are compared upper-cased. Only ASCII letters change, so names in any encoding keep their
// bytes otherwise.
std::string UpperCaseFileName(const std::string& name);

// True when the name has the separators and extension of a package at their places; the
// comparison is exact, so callers pass upper-cased names. The digits are not checked here.
bool IsUpdatePackageName(const std::string& name);

// The game number held in characters 9-13 of a found file's name; false when they are not a
// whole number.
bool PackageGameNumber(const std::string& name, int32_t* number);

// Makes the update-list text for a name that passed IsUpdatePackageName, fills entry.Version and
// entry.Parts, and raises RequiredProgramVersion to the package's program-version digit. False,
// with nothing changed, when a numeric field is not a number or the month is not 01 to 12.
bool MakeUpdateListEntry(const std::string& name, UpdateFileInfo& entry,
                         int32_t& RequiredProgramVersion, const LocaleInfo& locale,
                         std::string* text);

}  // namespace tiltdesk
