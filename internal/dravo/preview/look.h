#pragma once

// What the preview frame decides without drawing: the views a kind offers, the catalog keys
// of view and kind names, and the catalog key of an error.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/dravo/preview/kind.h"

namespace dravo::preview {

enum class LookView : int { Preview = 0, Source = 1, Hex = 2, Details = 3 };

// Past this the source view leaves the editor (text files switch to the large text screen).
inline constexpr int64_t editorMax = int64_t{16} << 20;

std::vector<LookView> views(Kind k, int64_t size);
// The view at position min(view, n - 1).
LookView currentView(Kind k, int64_t size, int view);
// A position taken modulo the list's length; negative positions wrap.
int wrapView(int i, int n);

std::string_view viewNameKey(Kind k, LookView v);
std::string_view kindNameKey(Kind k);
// The catalog key whose text tells the user what went wrong; the first match along the chain.
std::string_view lookErrKey(const base::Error& err);

}  // namespace dravo::preview
