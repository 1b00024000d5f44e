/*
 * Registers the embedded zh-Hans texts with the framework catalog during static initialization;
 * the once flag turns later Load calls into no-ops.
 */
#include "vexa/locales/zh-Hans/zh_hans.h"

#include <mutex>

#include "base/embed.h"
#include "vexa/internal/l10n/l10n.h"

namespace vexa::locales::zh_hans {

const base::embed::FS& embedded();

namespace {
const bool loadedAtStart = (Load(), true);
}  // namespace

void Load() {
  (void)loadedAtStart;
  static std::once_flag once;
  std::call_once(once, [] { l10n::AddTranslation(embedded()); });
}

}  // namespace vexa::locales::zh_hans
