// Process facts and the user's locale from the Windows system layer.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>

#include "locale_info.h"
#include "system_services.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

// Every MakeRealSystemServices given the same folder path asks about the same name. The first
// object to ask becomes the holder, and each later object with that path sees a running copy for
// as long as the holder lives.
TEST(Win32SystemServices, OneCopyHoldsTheMutexUntilItEnds) {
  TempDir dir;  // a name of its own, so a running program is not disturbed
  auto first = MakeRealSystemServices(dir.path());
  EXPECT_FALSE(first->PreviousInstanceRunning());
  // The holder's second query must still read false: only a different object under the same name
  // reports a previous instance.
  EXPECT_FALSE(first->PreviousInstanceRunning()) << "the holder asked again";
  {
    auto second = MakeRealSystemServices(dir.path());
    EXPECT_TRUE(second->PreviousInstanceRunning());
    // A suffixed path is a different name, so it finds no holder even while first still holds the
    // original.
    auto other = MakeRealSystemServices(dir.path() + "-other");
    EXPECT_FALSE(other->PreviousInstanceRunning()) << "another name is another program";
  }
  // second and other are already gone at the closing brace, so destroying first must release the
  // name, and a fresh object afterwards finds none.
  first.reset();
  auto later = MakeRealSystemServices(dir.path());
  EXPECT_FALSE(later->PreviousInstanceRunning());
}

TEST(Win32SystemServices, CurrentDirectoryFollowsChanges) {
  TempDir dir;
  auto system = MakeRealSystemServices();
  // Kept so the process ends the test in the directory it started in.
  const std::string start = system->CurrentDirectory();
  ASSERT_TRUE(system->ChangeDirectory(dir.path()));
  char actual[MAX_PATH];
  // The system's own answer is the reference, so CurrentDirectory must match it exactly, not
  // merely the form of the path given to ChangeDirectory.
  ASSERT_GT(GetCurrentDirectoryA(sizeof actual, actual), 0u);
  EXPECT_EQ(system->CurrentDirectory(), actual);
  EXPECT_EQ(
      GetFileAttributesA((system->CurrentDirectory() + "\\.").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
      static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // A missing folder must make ChangeDirectory fail and leave the current directory as it was.
  EXPECT_FALSE(system->ChangeDirectory(dir.File("missing")));
  EXPECT_EQ(system->CurrentDirectory(), actual);
  EXPECT_TRUE(system->ChangeDirectory(start));
}

TEST(Win32SystemServices, WindowsDirectoryIsAFolder) {
  std::string windows = MakeRealSystemServices()->WindowsDirectory();
  // A drive-letter path has the letter at index 0 followed by ":\\", so it needs at least three
  // characters.
  ASSERT_GE(windows.size(), 3u);
  EXPECT_EQ(windows.substr(1, 2), ":\\");
  DWORD attributes = GetFileAttributesA(windows.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The locales the test script runs under; any other is left unchecked.
TEST(Win32Locale, SeparatorAndMonthsOfTheUsersLocale) {
  struct Known {
    LANGID language;
    char separator;
    std::array<const char*, 3> months;  // January, March, December
  };
  const Known known[] = {{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), '.', {"Jan", "Mar", "Dec"}},
                         {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), ',', {"Jan", "M\xe4r", "Dez"}}};
  // Only the language part of the user's LCID is compared, so other bits of the LCID do not affect
  // the match.
  LANGID language = LANGIDFROMLCID(GetUserDefaultLCID());
  LocaleInfo info = UserLocale();
  for (const Known& k : known) {
    if (k.language != language) continue;
    EXPECT_EQ(info.decimalSeparator, k.separator);
    EXPECT_EQ(info.shortMonths[0], k.months[0]);
    EXPECT_EQ(info.shortMonths[2], k.months[1]);
    EXPECT_EQ(info.shortMonths[11], k.months[2]);
    return;
  }
  // Reached only when no entry's language matched; the ID is printed in hex.
  GTEST_SKIP() << "no expectations for language " << std::hex << language;
}

}  // namespace
}  // namespace tiltdesk
