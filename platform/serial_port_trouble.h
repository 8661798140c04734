// Why a serial device that exists could not be opened, said so that the user can act on it.
#pragma once

#include <string>

namespace tiltdesk {

// For a device the user may not open: the group that may, and how to join it (or, where no group
// may, that the administrator must grant access).
std::string PermissionDeniedText(const std::string& path);

// For a device another program holds: that program's name and process number, where the system
// tells them.
std::string InUseText(const std::string& path);

}  // namespace tiltdesk
