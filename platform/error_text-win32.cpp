/*
 * Turns a Windows error code into the system's message, with trailing line breaks, blanks and full
 * stops removed, or "error N" when the system has no text.
 */
#define WIN32_LEAN_AND_MEAN
#include "error_text-win32.h"

#include <windows.h>

namespace tiltdesk {

std::string Win32ErrorText(unsigned long code) {
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buf, sizeof buf, nullptr);
  while (n > 0 &&
         (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ' || buf[n - 1] == '.')) {
    --n;
  }
  if (n == 0) return "error " + std::to_string(code);
  return std::string(buf, n);
}

}  // namespace tiltdesk
