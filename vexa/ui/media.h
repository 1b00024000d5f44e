#pragma once

// Elements that show media: an image element (a bitmap, a picture or nothing) and an icon.

#include "vexa/ui/api.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/svgicon.h"

namespace vexa::ui {

class context;

// An image element showing src (a Bitmap or an SVG; null: nothing), sized by it.
node* coreImage(context& c, const ImageSource* src);
// An icon element; an SVG with a height keeps its aspect ratio.
node* coreIcon(context& c, const SVG& s);
Element Icon(Context& ctx, const SVG& s);

}  // namespace vexa::ui
