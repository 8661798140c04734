// A second copy of the program shows no window of its own; it brings the running copy's window to
// the front instead, with the dialog that copy waits on.
#pragma once

namespace tiltdesk {

// True when a running copy's main window was found and brought forward.
bool BringRunningCopyForward();

}  // namespace tiltdesk
