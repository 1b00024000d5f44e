/*
 * Parses and compiles a document into a Doc, and paints it. Draw and DrawRotated only work out the
 * matrix from view box units to pixels; the private draw renders the tree into a layer and blends
 * that layer's dirty rectangle over the destination.
 */
#include "vexa/internal/svg/svg.h"

#include <cmath>

#include "vexa/internal/svg/render.h"

namespace vexa::svg {

base::Result<Doc> Parse(std::string_view data) {
  auto d = TRY(parseXML(data));
  compiled c = compiler(d->root).doc();
  Doc doc;
  doc.store_ = c.store;
  doc.root_ = c.root;
  doc.view_ = c.view;
  doc.par_ = c.par;
  doc.w_ = c.w;
  doc.h_ = c.h;
  doc.current_ = c.current;
  return doc;
}

void Doc::Draw(RGBA dst, Color8 current, bool stretch) const {
  aspect a = stretch ? aspect{true, 0, 0, false} : par_;
  draw(dst, current, viewBoxTransform(view_, a, dst.Bounds.W(), dst.Bounds.H()));
}

void Doc::DrawRotated(RGBA dst, Color8 current, double w, double h, double degrees) const {
  double t = M_PI * degrees / 180, s = std::sin(t), c = std::cos(t);
  double cx = dst.Bounds.W() / 2.0, cy = dst.Bounds.H() / 2.0;
  // The innermost matrix applies first: fit into the w x h box, move its centre to the origin,
  // turn, then move to the image's centre.
  matrix m = mul(translation(cx, cy),
                 mul(matrix{c, s, -s, c, 0, 0}, mul(translation(-w / 2, -h / 2), viewBoxTransform(view_, par_, w, h))));
  draw(dst, current, m);
}

void Doc::draw(RGBA dst, Color8 current, const matrix& m) const {
  int W = dst.Bounds.W(), H = dst.Bounds.H();
  if (W <= 0 || H <= 0 || !root_ || !dst.Pix) return;
  auto r = takeRenderer();
  r->begin(W, H, rgba{current.R / 255.0, current.G / 255.0, current.B / 255.0, current.A / 255.0});
  layer* l = r->takeLayer();
  r->drawNode(*root_, m, *l, 1);
  const Rect& d = l->dirty;
  for (int y = d.y0; y < d.y1; ++y) {
    const uint8_t* s = l->pix.data() + (static_cast<size_t>(y) * W + d.x0) * 4;
    uint8_t* o = dst.Pix + static_cast<size_t>(y) * dst.Stride + static_cast<size_t>(d.x0) * 4;
    for (int x = d.x0; x < d.x1; ++x, s += 4, o += 4) {
      int a = s[3];
      if (a == 0) continue;
      if (a == 255) {
        o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = 255;
        continue;
      }
      int k = 255 - a;
      // Source over destination, both premultiplied: with a = 128, half of the old pixel is kept
      // (k = 127). The clamp stops a sum above 255 from wrapping in the byte.
      for (int i = 0; i < 4; ++i) o[i] = static_cast<uint8_t>(std::min(255, s[i] + div255(o[i] * k)));
    }
  }
  r->release(l);
  giveRenderer(std::move(r));
}

}  // namespace vexa::svg
