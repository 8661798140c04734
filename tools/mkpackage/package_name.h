// What a package's 42-character file name says: game, version, release date, parts letter,
// lowest program version and a release serial; and the lower-case ROM file prefix derived from it.
#pragma once

#include <string>
#include <string_view>

namespace mkpackage {

struct PackageInfo {
  std::string game;             // five digits, no leading zero
  int major = 0;                // 0..99
  int minor = 0;                // 0..99, hundredths
  std::string date;             // MMDDYYYY
  char parts = 'B';             // 'P' game image, 'S' sound image, 'B' both
  char program = '1';           // lowest program version that installs the package, '0'..'9'
  std::string serial = "0001";  // four characters, digits or upper-case letters
};

// Reads "1.20", "0.1" (= 0.10), "12.34" or "3" (= 3.00); false for anything else.
bool ParseVersion(std::string_view text, int* major, int* minor);

// Checks every field; on false, *error names the first bad one.
bool CheckPackageInfo(const PackageInfo& info, std::string* error);

// "ZELKOVA_50120_0120_03152026_B_1REL0001.EXE" for a checked PackageInfo.
std::string PackageFileName(const PackageInfo& info);

// "zelkova_50120_0120_": the prefix of the ROM image file names.
std::string RomPrefix(const PackageInfo& info);

// The version with two decimals and no leading zero in the whole part: "1.20", "0.10", "12.34".
std::string VersionText(const PackageInfo& info);

}  // namespace mkpackage
