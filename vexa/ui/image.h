#pragma once

// The public image builder: an image element showing a Bitmap or an SVG, sized by it and
// keeping its proportions when only one side is set.

#include "vexa/ui/api.h"
#include "vexa/ui/bitmap.h"

namespace vexa::ui {

Element Image(const Context& ctx, const ImageSource& src);

}  // namespace vexa::ui
