/*
 * Hands the embedded ja texts to the framework catalog during static initialization; the once flag
 * turns later Load calls into no-ops.
 */
#include "vexa/locales/ja/ja.h"

#include <mutex>

#include "base/embed.h"
#include "vexa/internal/l10n/l10n.h"

namespace vexa::locales::ja {

const base::embed::FS& embedded();

namespace {
const bool loadedAtStart = (Load(), true);
}  // namespace

void Load() {
  (void)loadedAtStart;
  static std::once_flag once;
  std::call_once(once, [] { l10n::AddTranslation(embedded()); });
}

}  // namespace vexa::locales::ja
