#pragma once

// Which language the interface is shown in, which regional formats apply and which way it is
// written: an override (VEXA_LOCALE, the saved choice or SetLocale) with the system's preferred
// languages and the catalogs' languages, published as one immutable record any thread reads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/i18n/region.h"
#include "vexa/internal/platform/contract.h"

namespace vexa {

struct shownLocale {
  std::string locale;                  // the tag the interface is shown in
  std::vector<std::string> preferred;  // the system's preferred languages, normalised
  i18n::Region region;
};

// The published record (none before the first resolution), or the locale's tag ("" then).
std::shared_ptr<const shownLocale> publishedLocale();
std::string shownLocaleTag();
// The published record, resolving it on the main thread when there is none yet.
std::shared_ptr<const shownLocale> shownLocaleNow();

// The best of override-then-preferred among supported; a pseudo-locale override is kept as
// it is; nothing matching gives the first supported language.
std::string resolveLocale(const std::string& override, const std::vector<std::string>& preferred,
                          const std::vector<std::string>& supported);
// The languages the app is written in: its catalogs', else "en".
std::vector<std::string> appLanguages();
// The shown locale first, then the preferred languages not already listed (case ignored).
std::vector<std::string> webLanguages(const shownLocale& s);
bool appRightToLeft();
// A platform locale identifier, keywords such as "@rg=gbzzzz" applied, as a tag.
std::string regionLocale(const std::string& identifier);
i18n::Region regionOf(const platform::Region& p, const std::vector<std::string>& preferred);

// Listens for changes of the regional settings.
std::function<void()> onRegionChanged(std::function<void(const i18n::Region&)> fn);

// Main thread.
void updateLocale(bool tell);
void startLocale();
// What the localisation library asks for (any thread).
std::string currentLocale();

// The locale file: "locale" in the userData folder, the fallback store of the chosen tag.
base::Result<std::string> localeFilePath();
std::string readLocaleFile();
void writeLocaleFile(const std::string& tag);

// For tests: forget the loaded override so the environment and the saved choice are read
// again, and drop the published record.
void resetLocaleForTest();

}  // namespace vexa
