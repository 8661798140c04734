// The system's own wording of a Windows error code, for the texts the platform layer returns.
#pragma once

#include <string>

namespace tiltdesk {

// FormatMessageA's text without its closing line break; "error <code>" where it has none.
std::string Win32ErrorText(unsigned long code);

}  // namespace tiltdesk
