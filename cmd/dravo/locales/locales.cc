/*
 * Builds the message catalog once, on first use, and registers it with the framework; Init forces
 * that build before it loads the framework's Japanese and Chinese texts.
 */
#include "cmd/dravo/locales/locales.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "vexa/locales/ja/ja.h"
#include "vexa/locales/zh-Hans/zh_hans.h"

namespace dravo::locales {

std::shared_ptr<vexa::i18n::Catalog> build(const base::embed::FS& fsys) {
  auto c = vexa::i18n::NewCatalog(fsys, "en");
  if (!c) {
    // A broken build: no window may open with texts that cannot be found.
    std::fprintf(stderr, "%s\n", c.error().Message().c_str());
    std::abort();
  }
  return *c;
}

const std::shared_ptr<vexa::i18n::Catalog>& Catalog() {
  // The pointer is never deleted, so the catalog is still there for code that runs during static
  // destruction.
  static const auto* c = [] {
    auto* made = new std::shared_ptr<vexa::i18n::Catalog>(build(files()));
    vexa::i18n::Register(*made);
    return made;
  }();
  return *c;
}

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    Catalog();
    vexa::locales::ja::Load();
    vexa::locales::zh_hans::Load();
  });
}

Messages Shown() { return Messages{vexa::i18n::CurrentLocale()}; }

std::string FileManagerName() {
#if defined(__APPLE__)
  return FileManagerFinder();
#else
  return FileManagerFiles();
#endif
}

}  // namespace dravo::locales
