/*
 * Deletes four fixed Start menu shortcut files from one folder under the Windows directory, and
 * does nothing when that directory comes back empty.
 */
#include "app/old_shortcuts.h"

#include <string>

namespace tiltdesk {

void RemoveOldShortcuts(SystemServices& system, FileSystem& fs) {
  std::string windows = system.WindowsDirectory();
  if (windows.empty()) return;
  std::string folder = windows + "\\Start Menu\\Programs\\Marvolt Update Manager\\";
  for (const char* name :
       {"COM1 Update of Marvolt.lnk", "COM2 Update of Marvolt.lnk",
        "COM1 PROTOTYPE Marvolt Update.lnk", "COM2 PROTOTYPE Marvolt Update.lnk"}) {
    // The result of each delete is not checked, so every name is tried in turn.
    fs.DeleteFile(folder + name, nullptr);
  }
}

}  // namespace tiltdesk
