#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "locale_info.h"

namespace tiltdesk {

LocaleInfo UserLocale() {
  LocaleInfo info;
  char buf[80];
  // Texts in the ANSI code page, as everything else the program shows.
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) == 2) {
    info.decimalSeparator = buf[0];  // one character and its terminator
  }
  for (int m = 0; m < 12; ++m) {
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVMONTHNAME1 + m, buf, sizeof buf) > 1) {
      info.shortMonths[m] = buf;
    }
  }
  return info;
}

}  // namespace tiltdesk
