#pragma once

// The framework's own message set: a library catalog with English as its source and the
// namespace "vexa"; applications override a text with the key "vexa." + its key.

#include <memory>
#include <string>
#include <vector>

#include "base/embed.h"
#include "vexa/i18n/catalog.h"
#include "vexa/internal/l10n/messages.h"

namespace vexa::l10n {

// The framework catalog, made on first use; a failure stops the program.
const std::shared_ptr<i18n::Catalog>& Catalog();

// Adds a translation package's files to the framework catalog; a failure stops the program.
void AddTranslation(const base::embed::FS& files);

// Languages for which the framework offers translation packages.
const std::vector<std::string>& Languages();

}  // namespace vexa::l10n
