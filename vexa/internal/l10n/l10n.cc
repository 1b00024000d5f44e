#include "vexa/internal/l10n/l10n.h"

#include <cstdio>
#include <cstdlib>

#include "base/embed.h"
#include "vexa/internal/i18nlink/i18nlink.h"

namespace vexa::l10n {

const base::embed::FS& embedded();

namespace {

std::shared_ptr<i18n::Catalog> make() {
  // Made on first use rather than at static initialisation, so that the link installed by
  // vexa/i18n is in place whatever the order of start-up code.
  i18n::linkLibraryCatalogs();
  auto r = i18nlink::NewLibraryCatalog()(embedded().Sub("messages"), "en", "vexa");
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().Message().c_str());
    std::abort();
  }
  return std::static_pointer_cast<i18n::Catalog>(*r);
}

// Made at start-up like the other framework tables.
const bool madeAtStart = (Catalog(), true);

}  // namespace

const std::shared_ptr<i18n::Catalog>& Catalog() {
  (void)madeAtStart;
  static const auto* c = new std::shared_ptr<i18n::Catalog>(make());
  return *c;
}

const std::vector<std::string>& Languages() {
  static const auto* l = new std::vector<std::string>{"ja", "zh-Hans", "zh-Hant"};
  return *l;
}

void AddTranslation(const base::embed::FS& files) {
  auto st = Catalog()->Add(files);
  if (!st) {
    std::fprintf(stderr, "%s\n", st.error().Message().c_str());
    std::abort();
  }
}

}  // namespace vexa::l10n
