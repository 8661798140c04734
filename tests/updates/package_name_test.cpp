/*
 * Checks the package-name rules: the name test, the game-number reader, upper-casing, and
 * MakeUpdateListEntry, which turns a name into list text, version, parts letter and program level.
 * Cases are built from one good 42-character name by With, which overwrites characters in place,
 * so each case alters only the field under test. Counting from 1, the separators stand at 8, 14,
 * 19, 28 and 30, the version digits at 15 to 18, the date at 20 to 27 as month, day and year, the
 * parts letter at 29, the level digit at 31 and the extension at 39 to 42.
 */
#include "updates/package_name.h"

#include <gtest/gtest.h>

namespace tiltdesk {
namespace {

const char kGood[] = "ZELKOVA_05007_0105_12071999_P_2ABCDEFG.EXE";

// kGood with the characters from position (1-based) replaced.
std::string With(size_t position, const std::string& replacement) {
  std::string name = kGood;
  // Overwrites as many characters as the replacement holds, so the length stays 42 unless the
  // replacement runs past the end.
  return name.replace(position - 1, replacement.size(), replacement);
}

TEST(PackageName, SeparatorsLengthAndExtensionDecide) {
  struct Case {
    std::string name;
    bool package;
  } cases[] = {
      {kGood, true},
      {"ZELKOVA_05007_0105_12071999_P_2ABCDEF.EXE", false},    // 41 characters
      {"ZELKOVA_05007_0105_12071999_P_2ABCDEFGH.EXE", false},  // 43 characters
      {With(19, "-"), false},
      {With(8, "X"), false},
      {With(14, "X"), false},
      {With(28, "X"), false},
      {With(30, "X"), false},
      {With(39, ".exe"), false},  // lower-case extension, as found on disk
      {With(39, ".EXF"), false},
      {With(1, "XELKOVA"), true},  // the prefix is the search's business
      {With(9, "AB_CD"), true},    // and the digits are read later
      {With(32,
            " \xc3\xa9"
            "FGH"),
       true},  // blank and non-ASCII in the free characters
      {"", false},
  };
  // Bytes are counted: the blank and two-byte non-ASCII case replaces six bytes with six, so the
  // name stays 42 long and passes.
  for (const Case& c : cases) {
    EXPECT_EQ(IsUpdatePackageName(c.name), c.package) << c.name;
  }
  // Every caller upper-cases first; only ASCII letters change.
  EXPECT_TRUE(IsUpdatePackageName(UpperCaseFileName("zelkova_05007_0105_12071999_p_2abcdefg.exe")));
  // Only ASCII letters change; the non-ASCII bytes pass through unchanged.
  EXPECT_EQ(UpperCaseFileName("zelkova_\xc3\xa9_x.exe"), "ZELKOVA_\xc3\xa9_X.EXE");
}

TEST(PackageName, GameNumberIsReadAsAWholeNumber) {
  int32_t game = -1;
  EXPECT_TRUE(PackageGameNumber(kGood, &game));
  EXPECT_EQ(game, 5007);
  EXPECT_TRUE(PackageGameNumber(With(9, "50070"), &game));
  EXPECT_EQ(game, 50070);
  // A non-digit inside the five digits fails.
  EXPECT_FALSE(PackageGameNumber(With(9, "5A007"), &game));
  EXPECT_FALSE(PackageGameNumber("ZELKOVA_", &game));
  // The failed call on a name too short to hold the number left game at 50070 from before.
  EXPECT_EQ(game, 50070);
}

TEST(PackageName, ListEntryTextVersionPartsAndProgramLevel) {
  struct Case {
    std::string name;
    int32_t levelBefore;
    const char* text;
    double version;
    const char* parts;
    int32_t levelAfter;
  } cases[] = {
      {kGood, 0, "Version 01.05   Dec 7, 1999   Program Only", 1.05, "P", 2},
      {With(15, "1000_01152003_S_0"), 0, "Version 10.00   Jan 15, 2003   Sound Only", 10.0, "S", 0},
      {With(29, "B_9"), 3, "Version 01.05   Dec 7, 1999   Both Program and Sound", 1.05, "B", 9},
      {With(29, "X_1"), 1, "Version 01.05   Dec 7, 1999", 1.05, "X", 1},
      {With(15, "0099_06302010"), 5, "Version 00.99   Jun 30, 2010   Program Only", 0.99, "P", 5},
  };
  // The default LocaleInfo gives the English month names in the expected texts.
  LocaleInfo english;
  for (const Case& c : cases) {
    UpdateFileInfo entry;
    entry.FullPath = "kept";
    // Each case fits the level becoming the larger of levelBefore and the digit at 31: in the
    // third it rises from 3 to 9, in the last it stays 5 though the digit is 2.
    int32_t level = c.levelBefore;
    std::string text;
    ASSERT_TRUE(MakeUpdateListEntry(c.name, entry, level, english, &text)) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_DOUBLE_EQ(entry.Version, c.version) << c.name;
    // The letter is kept as read; X gives no parts text in the list entry.
    EXPECT_EQ(entry.Parts, c.parts) << c.name;
    EXPECT_EQ(level, c.levelAfter) << c.name;
    EXPECT_EQ(entry.FullPath, "kept");
  }
}

TEST(PackageName, MonthNamesComeFromTheLocale) {
  LocaleInfo french;
  french.shortMonths = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                        "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
  UpdateFileInfo entry;
  int32_t level = 0;
  std::string text;
  ASSERT_TRUE(MakeUpdateListEntry(kGood, entry, level, french, &text));
  // Only the month name follows the locale; the rest of the text is unchanged.
  EXPECT_EQ(text, "Version 01.05   déc. 7, 1999   Program Only");
}

TEST(PackageName, NumericFieldsThatAreNoNumbersLeaveEverythingAsItWas) {
  const std::string bad[] = {
      With(15, "0A"),    // major version
      With(17, "x5"),    // minor version
      With(20, "00"),    // month
      With(20, "13"),    // month
      With(20, "1a"),    // month
      With(22, "0x"),    // day
      With(24, "19X9"),  // year
      With(31, "Z"),     // program-version digit
      With(31, "-"),
  };
  for (const std::string& name : bad) {
    // Each bad name passes the name test, so only the reading of its digits can reject it.
    ASSERT_TRUE(IsUpdatePackageName(name)) << name;
    UpdateFileInfo entry;
    entry.Version = 7.5;
    entry.Parts = "?";
    int32_t level = 4;
    std::string text = "untouched";
    // On failure nothing is written: entry, level and text keep what they held.
    EXPECT_FALSE(MakeUpdateListEntry(name, entry, level, LocaleInfo(), &text)) << name;
    EXPECT_EQ(entry.Version, 7.5) << name;
    EXPECT_EQ(entry.Parts, "?") << name;
    EXPECT_EQ(level, 4) << name;
    EXPECT_EQ(text, "untouched") << name;
  }
}

}  // namespace
}  // namespace tiltdesk
