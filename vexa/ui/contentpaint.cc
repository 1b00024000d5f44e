// The painter as the canvas of content transitions. Old icons, pictures and bitmaps are kept
// as media whose identity is the picture's document or the bitmap's data (what their equality
// compares) and whose deleter holds a copy of the value, so they can still be drawn after the
// element moved on to another one.

#include "vexa/ui/contentpaint.h"

#include <vector>

#include "vexa/ui/content.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/transition.h"

namespace vexa::ui {

namespace {

// Holds the value while media made from it lives; frees nothing else.
template <class T>
struct holder {
  T value;
  void operator()(const void*) const {}
};

template <class T>
contentMedia mediaOf(const T& v, const void* identity) {
  if (!identity) return nullptr;
  return contentMedia(identity, holder<T>{v});
}

template <class T>
const T* valueOf(const contentMedia& m) {
  const auto* h = m ? std::get_deleter<holder<T>>(m) : nullptr;
  return h ? &h->value : nullptr;
}

class painterCanvas final : public contentCanvas {
 public:
  explicit painterCanvas(Painter& p) : p_(p) {}

  uint64_t paints() override { return paintOf(*p_.rt).paints; }
  float opacity() override { return p_.opacity; }
  void setOpacity(float o) override { p_.opacity = o; }
  Affine transform() override { return p_.transform; }
  void setTransform(const Affine& m) override { p_.transform = m; }
  void pushClip(Rect r) override {
    clips_.push_back(p_.clip);
    const float square[4] = {0, 0, 0, 0};
    p_.pushClip(r, square);
  }
  void popClip() override {
    scene::Op pop;
    pop.Kind = scene::OpPopClip;
    p_.s->Ops.push_back(pop);
    if (!clips_.empty()) {
      p_.clip = clips_.back();
      clips_.pop_back();
    }
  }
  void text(const laidText& tl, float x, float y, Color c, const textStyle& ts) override {
    p_.textLayout(&tl, x, y, c, ts, nullptr);
  }
  void icon(const contentMedia& svg, Rect box, float rotate, Color c) override {
    if (const SVG* s = valueOf<SVG>(svg)) p_.drawIcon(*s, box, c, rotate);
  }
  void picture(const node* e, const contentMedia& svg, Rect box, Color current) override {
    if (const SVG* s = valueOf<SVG>(svg)) p_.drawSVG(*s, box, static_cast<ui::Fit>(e->fit), e->radius, current, e->gray);
  }
  void bitmap(const node* e, const contentMedia& img, Rect box) override {
    if (const Bitmap* b = valueOf<Bitmap>(img)) p_.drawBitmap(*b, box, static_cast<ui::Fit>(e->fit), e->radius, e->gray);
  }
  bool hasPixels(const contentMedia& img) override {
    const Bitmap* b = valueOf<Bitmap>(img);
    if (!b) return false;
    auto [w, h] = b->Size();
    return w > 0 && h > 0;
  }
  void image(const node* e) override { p_.image(const_cast<node*>(e)); }
  contentMedia svgOf(const node* e) override { return mediaOf(e->svg, e->svg.doc()); }
  contentMedia imageOf(const node* e) override { return mediaOf(e->more().image, e->more().image.data()); }
  Rect contentBox(const node* e) override { return ui::contentBox(e); }
  // A frame of its own, as poses in motion ask for: the view need not run again.
  void animationFrame() override {
    engine& rt = *p_.rt;
    rt.repainting = rt.repaintFull = rt.untracked = true;
  }

 private:
  Painter& p_;
  std::vector<Rect> clips_;
};

}  // namespace

void installContentPaint(engine& rt) {
  engine* e = &rt;
  paintLinks& links = paintOf(rt).links;
  links.animateColors = [e](Painter&, node* n) { paintColors(*e, n); };
  links.contentText = [](Painter& p, node* n, const spanPaint* sp, float x, float y, const textStyle& ts) {
    painterCanvas c(p);
    return contentText(c, n, x, y, ts, sp != nullptr);
  };
  links.contentIcon = [](Painter& p, node* n, Rect box, Color color) {
    painterCanvas c(p);
    return contentIcon(c, n, box, color);
  };
  links.contentImage = [](Painter& p, node* n) {
    painterCanvas c(p);
    return contentImage(c, n);
  };
}

}  // namespace vexa::ui
