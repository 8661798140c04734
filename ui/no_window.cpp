/*
 * Used in builds without a window: it prints a hint and exits with 2.
 */
#include <cstdio>

#include "window.h"

namespace tiltdesk {

int RunWindow(int, char**, const AppOptions&) {
  std::fprintf(stderr,
               "tiltdesk: built without a window; run \"tiltdesk help\" for the commands\n");
  return 2;
}

}  // namespace tiltdesk
