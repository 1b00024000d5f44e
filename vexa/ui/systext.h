#pragma once

// Text fields shape their text with the process's text system directly: they need its caret
// tables, hit tests, visual caret movement and selections, and they shape outside its cache
// because their text changes with every key. A test installs a text system of its own.

#include "vexa/internal/text/layout.h"
#include "vexa/ui/textlink.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

// The text system of fields: the installed one, else the process's.
text::System& fieldSystem();
// Installs a text system for fields (it must outlive its use); null restores the process's.
void useFieldSystem(text::System* s);

inline Rect toRect(const text::Rect& r) { return Rect{r.X, r.Y, r.W, r.H}; }

// The measurer over a text system for ordinary text elements next to fields.
using systemMeasurer = systemText;

}  // namespace vexa::ui
