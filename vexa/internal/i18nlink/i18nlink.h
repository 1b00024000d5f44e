#pragma once

// The one way framework packages make library catalogs without depending on vexa/i18n: the
// start-up code of vexa/i18n fills NewLibraryCatalog in.

#include <functional>
#include <memory>
#include <string_view>

#include "base/embed.h"
#include "base/error.h"

namespace vexa::i18nlink {

// (file system, source language, namespace) -> the catalog, as an opaque pointer.
using NewLibraryCatalogFn =
    std::function<base::Result<std::shared_ptr<void>>(const base::embed::FS&, std::string_view, std::string_view)>;

// The installed function; empty until vexa/i18n sets it.
NewLibraryCatalogFn& NewLibraryCatalog();

}  // namespace vexa::i18nlink
