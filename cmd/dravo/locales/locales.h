#pragma once

// The app's message catalog: the language files packed into the program, the catalog built
// from them once, and the accessors of messages.h that format a message in the shown
// language.

#include <memory>
#include <string>

#include "base/embed.h"
#include "cmd/dravo/locales/messages.h"
#include "vexa/i18n/catalog.h"

namespace dravo::locales {

// The three language files ("en.json", "ja.json", "zh-Hans.json") at the root.
const base::embed::FS& files();

// The app's catalog, English its source, built from files() on first use and registered
// then, so that its languages are the application's. A fault of the build (no "en.json", a
// file not named after a tag, a file for a pseudo-locale) stops the program.
const std::shared_ptr<vexa::i18n::Catalog>& Catalog();

// Builds and registers the catalog and adds the framework's own Japanese and Chinese texts.
// Called first in main: a static initialiser of a static library may never be linked in.
// Guarded: later calls do nothing.
void Init();

// Messages bound to the language shown now (the framework's current locale, empty when the
// framework installed none, which formats in English).
Messages Shown();

// The name of this system's file manager, as "Reveal in {app}" names it.
std::string FileManagerName();

// The catalog of a set of language files; stops the program with the framework's message
// when it cannot be made.
std::shared_ptr<vexa::i18n::Catalog> build(const base::embed::FS& fsys);

}  // namespace dravo::locales
