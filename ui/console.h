// The terminal the command-line mode prints to.
#pragma once

#include <cstdio>

namespace tiltdesk {

// Makes stdout and stderr reach the terminal the program was started from. A window program on
// Windows has none of its own: it borrows its parent's console where its output is not already
// redirected. Elsewhere the standard streams are already there.
void UseParentConsole();

// True when the stream goes to a terminal (a progress bar can be redrawn in place).
bool IsTerminal(FILE* stream);

}  // namespace tiltdesk
