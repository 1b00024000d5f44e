/*
 * Keeps the process-wide catalog hook, made on first call and never destroyed.
 */
#include "vexa/internal/i18nlink/i18nlink.h"

namespace vexa::i18nlink {

NewLibraryCatalogFn& NewLibraryCatalog() {
  static auto* fn = new NewLibraryCatalogFn();
  return *fn;
}

}  // namespace vexa::i18nlink
