/*
 * Builds image and icon nodes from a bitmap or SVG, recording the source's size on the node and
 * fixing its aspect ratio from that size.
 */
#include "vexa/ui/media.h"

#include "vexa/ui/context.h"
#include "vexa/ui/controls.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/image.h"

namespace vexa::ui {

node* coreImage(context& c, const ImageSource* src) {
  node* n = c.newElement(kindImage);
  if (auto* b = dynamic_cast<const Bitmap*>(src)) n->setMore().image = *b;
  else if (auto* s = dynamic_cast<const SVG*>(src)) n->svg = *s;
  if (src) {
    auto [w, h] = src->imageSize();
    n->mediaW = w;
    n->mediaH = h;
    // A 200 by 100 source gives the ratio 2; a zero height sets none, as it cannot be a divisor.
    if (h > 0) n->AspectRatio(w / h);
  }
  return n;
}

Element Image(const Context& ctx, const ImageSource& src) {
  return publicCall(ctx, [&](context& c) { return coreImage(c, &src); });
}

node* coreIcon(context& c, const SVG& s) {
  node* n = c.newElement(kindIcon);
  n->svg = s;
  auto [w, h] = s.imageSize();
  n->mediaW = w;
  n->mediaH = h;
  // An empty SVG gets no ratio, whatever size it reports.
  if (s && h > 0) n->AspectRatio(w / h);
  return n;
}

Element Icon(Context& ctx, const SVG& s) {
  engine* rt = ctx.runtime();
  if (!rt) return Element();
  return Element::of(coreIcon(rt->c, s));
}

}  // namespace vexa::ui
