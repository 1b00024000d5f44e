#pragma once

// The user's languages and region from the environment, the region's conventions from ICU:
// the locale identifier, the first day of the week and the clock the locale shows.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

using envLookup = std::function<const char*(const char*)>;

// The language list as the C library reads it: LANGUAGE (ignored while the locale is C),
// then LC_ALL, LC_MESSAGES, LANG; raw, each once, C and POSIX left out. The framework
// normalises the tags.
std::vector<std::string> preferredLanguagesOf(const envLookup& env);

// The ICU identifier of a POSIX locale name: the code set goes, "@latin" and "@cyrillic"
// become scripts, other modifiers go; empty for C, POSIX and nothing.
std::string icuLocaleOf(std::string_view posix);

// The locale of dates and times: LC_ALL, LC_TIME, then LANG.
std::string timeLocaleOf(const envLookup& env);

// The region of an ICU locale identifier: first weekday from 0 (Sunday) and hour cycle from
// the locale's preferred hour pattern; -1 and 0 when unknown.
platform::Region regionOf(const std::string& icuLocale);

// 12 or 24 for the first hour letter outside quotes ("h" or "K", "H" or "k"), 0 for none.
int hourCycleOf(std::string_view pattern);

}  // namespace vexa::gtkb
