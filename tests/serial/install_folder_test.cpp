// Where an installed program keeps its settings and packages: the folder it is started in, unless
// that is no install folder, then the user's data folder.
#include <gtest/gtest.h>

#include "app_options.h"

namespace tiltdesk {
namespace {

// Checks ChooseInstallFolder against a table of start situations, where an empty expected path
// means the program stays in the folder it was started in; otherwise the expected path is an
// absolute XDG_DATA_HOME plus tiltdesk, or else home plus .local/share/tiltdesk.
TEST(InstallFolder, StaysInAFolderOfItsOwnElseTakesTheUserDataFolder) {
  struct Case {
    const char* what;
    // Given as working folder, whether it may be written, home folder and XDG_DATA_HOME, in that
    // order; an empty working folder is the case of one that is gone.
    StartFolder start;
    const char* expected;
  } cases[] = {
      {"a writable folder of its own", {"/srv/marvolt", true, "/home/tech", ""}, ""},
      {"a writable folder below home", {"/home/tech/marvolt", true, "/home/tech", ""}, ""},
      {"the home folder, as from a menu",
       {"/home/tech", true, "/home/tech", ""},
       "/home/tech/.local/share/tiltdesk"},
      {"a folder it may not write",
       {"/usr/lib/tiltdesk", false, "/home/tech", ""},
       "/home/tech/.local/share/tiltdesk"},
      {"the root folder", {"/", true, "/root", ""}, "/root/.local/share/tiltdesk"},
      {"a working folder that is gone",
       {"", false, "/home/tech", ""},
       "/home/tech/.local/share/tiltdesk"},
      {"XDG_DATA_HOME set",
       {"/home/tech", true, "/home/tech", "/data/tech"},
       "/data/tech/tiltdesk"},
      {"XDG_DATA_HOME relative: ignored",
       {"/home/tech", true, "/home/tech", "data"},
       "/home/tech/.local/share/tiltdesk"},
      {"XDG_DATA_HOME does not move a folder of its own",
       {"/srv/marvolt", true, "/home/tech", "/data/tech"},
       ""},
      {"no home: stays", {"/", false, "", "/data/tech"}, ""},
  };
  // Each failure prints the case text so the broken row is named; for example "/" unwritable with
  // no home still expects "", as no data folder can be built.
  for (const Case& c : cases) EXPECT_EQ(ChooseInstallFolder(c.start), c.expected) << c.what;
}

}  // namespace
}  // namespace tiltdesk
