// The user's regional settings that the program shows: decimal separator and short month names.
#pragma once

#include <array>
#include <string>

namespace tiltdesk {

struct LocaleInfo {
  char decimalSeparator = '.';
  std::array<std::string, 12> shortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
};

// Reads the user's locale from the environment (LC_ALL, LC_NUMERIC, LC_TIME, LANG); English
// month names and a full stop where the locale is unknown or lacks the data.
LocaleInfo UserLocale();

}  // namespace tiltdesk
