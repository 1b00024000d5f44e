#pragma once

// The user's regional preferences and the formatting locale they make with an interface
// language.

#include <string>
#include <string_view>

namespace vexa::i18n {

struct Region {
  std::string Locale;    // the region settings' locale, any form Normalize accepts
  int FirstWeekday = 0;  // 0 Sunday to 6 Saturday
  int HourCycle = 0;     // 12 or 24; anything else means no clock is set

  // The interface language with this region and, when a clock is set, its week and hour keys.
  std::string FormatLocale(std::string_view lang) const;
};

}  // namespace vexa::i18n
