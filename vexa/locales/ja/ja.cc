#include "vexa/locales/ja/ja.h"

#include <cstdio>
#include <cstdlib>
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
  std::call_once(once, [] {
    auto st = l10n::Catalog()->Add(embedded());
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().Message().c_str());
      std::abort();
    }
  });
}

}  // namespace vexa::locales::ja
