/*
 * Terminal helpers for POSIX, where the standard streams need no setup.
 */
#include <unistd.h>

#include "console.h"

namespace tiltdesk {

void UseParentConsole() {}

bool IsTerminal(FILE* stream) {
  return isatty(fileno(stream)) != 0;
}

}  // namespace tiltdesk
