#include <langinfo.h>
#include <locale.h>

#include "locale_info.h"

namespace tiltdesk {

LocaleInfo UserLocale() {
  LocaleInfo info;
  // A private locale object: the process-wide C locale stays "C" so number parsing elsewhere is
  // never affected by the user's decimal comma.
  locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return info;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  if (radix && radix[0] && !radix[1]) info.decimalSeparator = radix[0];
  for (int m = 0; m < 12; ++m) {
    const char* name = nl_langinfo_l(ABMON_1 + m, loc);
    if (name && *name) info.shortMonths[m] = name;
  }
  freelocale(loc);
  return info;
}

}  // namespace tiltdesk
