// The Start menu shortcuts that earlier versions of the program installed and that now lead
// nowhere.
#pragma once

#include "file_system.h"
#include "system_services.h"

namespace tiltdesk {

// Deletes them where they are still found; nothing when the system names no Windows folder.
void RemoveOldShortcuts(SystemServices& system, FileSystem& fs);

}  // namespace tiltdesk
