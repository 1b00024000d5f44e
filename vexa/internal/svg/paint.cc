// Paint servers, clip paths and masks: the references from a style to other elements, each
// compiled once per document and shared by every node that uses it.
#include <algorithm>
#include <cmath>

#include "vexa/internal/svg/compile.h"

namespace vexa::svg {

namespace {

// Names are compared with their exact case.
bool isGradient(const elem& e) { return e.name == "linearGradient" || e.name == "radialGradient"; }

// Counts nested clip and mask builds; past the cap a reference resolves to nothing.
struct nesting {
  int& depth;
  bool ok;
  // ok looks at the depth before this build is counted. The destructor takes the increment back
  // even when ok is false, so an early return leaves the count balanced.
  explicit nesting(int& d) : depth(d), ok(d < kMaxRefNesting) { ++depth; }
  ~nesting() { --depth; }
};

}  // namespace

// A reference falls back only when its id does not lead to a gradient; a gradient that has no
// stops gives the empty paint instead.
paint compiler::paintOf(const paintSpec& ps, const style& st) {
  switch (ps.kind) {
    case paintColor:
      return paint{drawColor, ps.color, nullptr};
    case paintCurrent:
      if (st.colorSet) return paint{drawColor, st.color, nullptr};
      // Records that some colour is left open until drawing, when the renderer fills in its own
      // current colour.
      current_ = true;
      return paint{drawCurrent, {}, nullptr};
    case paintRef: {
      const elem* el = lookup(ps.id.get());
      if (el && isGradient(*el)) {
        const gradient* g = gradientOf(*el);
        if (g && !g->stops.empty()) return paint{drawGradient, {}, g};
        return paint{};
      }
      // The rebuilt spec has paintNone as its fallback, so this recursion ends after at most two
      // levels.
      return paintOf(paintSpec{ps.fallback, ps.color, {}, paintNone}, st);
    }
    default:
      return paint{};
  }
}

// Builds the gradient from e and the gradients it refers to through href, nearest first. Each
// attribute comes from the first element in that chain which has it, and the result is cached by
// element, so later calls get the same pointer.
const gradient* compiler::gradientOf(const elem& e) {
  if (auto it = grads_.find(&e); it != grads_.end()) return it->second;
  grads_[&e] = nullptr;
  std::vector<const elem*> chain{&e};
  while (chain.size() < kMaxGradientChain) {
    const elem* next = lookup(hrefID(*chain.back()));
    // Stops at an element already in the chain, so gradients that refer to each other in a circle
    // do not loop.
    if (!next || !isGradient(*next) || std::find(chain.begin(), chain.end(), next) != chain.end()) break;
    chain.push_back(next);
  }
  gradient& g = store_->grads.emplace_back();
  g.radial = e.name == "radialGradient";
  auto first = [&](std::string_view attr, bool sameKind) -> const std::string* {
    for (const elem* m : chain) {
      // Geometry is inherited only between gradients of the same kind; units, transform and spread
      // method pass between linear and radial ones.
      if (sameKind && m->name != e.name) continue;
      if (const std::string* v = m->attr(attr)) return v;
    }
    return nullptr;
  };
  if (const std::string* v = first("gradientUnits", false)) g.bbox = trim(*v) != "userSpaceOnUse";
  if (const std::string* v = first("gradientTransform", false)) g.m = parseTransform(*v);
  if (const std::string* v = first("spreadMethod", false)) {
    std::string_view s = trim(*v);
    g.spread = s == "reflect" ? 1 : s == "repeat" ? 2 : 0;
  }
  auto geo = [&](std::string_view attr, std::string_view def, double base) {
    // In bounding box units a percentage is a fraction of the unit square, so 50% becomes 0.5
    // whatever the viewport size. This relies on g.bbox having been set above.
    if (g.bbox) base = 1;
    if (const std::string* v = first(attr, true)) {
      auto [n, ok] = parseLength(*v, base);
      if (ok) return n;
    }
    return parseLength(def, base).first;
  };
  if (!g.radial) {
    g.x1 = geo("x1", "0%", vw_);
    g.y1 = geo("y1", "0%", vh_);
    g.x2 = geo("x2", "100%", vw_);
    g.y2 = geo("y2", "0%", vh_);
  } else {
    g.cx = geo("cx", "50%", vw_);
    g.cy = geo("cy", "50%", vh_);
    g.r = geo("r", "50%", diag());
    // The focus defaults to the resolved centre, so cx and cy must be read before it.
    g.fx = first("fx", true) ? geo("fx", "50%", vw_) : g.cx;
    g.fy = first("fy", true) ? geo("fy", "50%", vh_) : g.cy;
    g.fr = geo("fr", "0%", diag());
    double dx = g.fx - g.cx, dy = g.fy - g.cy, d = std::hypot(dx, dy);
    // Keeps the focus just inside the circle. With r = 10 and a focus 20 away, k is 9.99 / 20 =
    // 0.4995 and the focus ends up 9.99 from the centre. The test on d avoids a division by 0 when
    // r is 0 too.
    if (d > 0.999 * g.r && d > 0) {
      double k = 0.999 * g.r / d;
      g.fx = g.cx + dx * k;
      g.fy = g.cy + dy * k;
    }
  }
  // Stops are never merged: the nearest element that has any supplies the whole list.
  for (const elem* m : chain) {
    g.stops = stops(*m);
    if (!g.stops.empty()) break;
  }
  grads_[&e] = &g;
  return &g;
}

std::vector<stop> compiler::stops(const elem& e) {
  std::vector<stop> out;
  double last = 0;
  for (const elem* k : e.kids) {
    if (k->name != "stop") continue;
    const style& st = domStyle(*k);
    stop s;
    // Offsets never decrease: 0.5 followed by 0.3 is stored as 0.5 and 0.5. gradientLUT depends on
    // this order, as it only walks forward.
    s.offset = std::max(parseOpacity(trim(k->attrOr("offset")), 0), last);
    last = s.offset;
    if (st.stopColor.kind == paintCurrent) {
      if (st.colorSet) {
        s.color = st.color;
      } else {
        s.current = true;
        current_ = true;
      }
    } else {
      s.color = st.stopColor.color;
    }
    s.opacity = st.stopOpacity;
    out.push_back(s);
  }
  return out;
}

// Compiles a clip path once and returns the cached result afterwards.
const clipDef* compiler::clipRef(std::string_view id) {
  const elem* el = lookup(id);
  if (!el || el->name != "clipPath") return nullptr;
  if (auto it = clips_.find(el); it != clips_.end()) return it->second;
  nesting guard(refDepth_);
  // Returns before the cache is touched, so a reference refused for its depth can still be built
  // later from a shallower place.
  if (!guard.ok) return nullptr;
  // The null entry marks a build in progress: a clip path that refers back to itself finds it and
  // gets no inner clip instead of recursing.
  clips_[el] = nullptr;
  // cd stays in use while clipRef below may append further clips, and its address goes into the
  // cache, so the store must not move its elements when it grows.
  clipDef& cd = store_->clips.emplace_back();
  if (const std::string* t = el->attr("transform")) cd.m = parseTransform(*t);
  cd.bbox = trim(el->attrOr("clipPathUnits")) == "objectBoundingBox";
  const style st = domStyle(*el);
  for (const elem* k : el->kids) {
    if (const node* n = clipKid(*k, st, 0)) cd.kids.push_back(n);
  }
  cd.clip = clipRef(st.clipPath.get());
  clips_[el] = &cd;
  return &cd;
}

// Turns one child of a clip path into a node, or null when it adds nothing. A direct child has
// depth 0 and the target of a use depth 1.
const node* compiler::clipKid(const elem& k, const style& parent, int depth) {
  if (budget_ <= 0 || depth >= 2) return nullptr;
  --budget_;
  style st = styleOf(k, parent);
  if (!st.display || !st.visible) return nullptr;
  node* n = newNode();
  if (const std::string* t = k.attr("transform")) n->m = parseTransform(*t);
  if (k.name == "use") {
    const elem* ref = lookup(hrefID(k));
    // A use inside a clip path may point only to a shape, not to a group.
    if (!ref || !isShape(ref->name)) return nullptr;
    const node* kid = clipKid(*ref, st, depth + 1);
    if (!kid) return nullptr;
    // The offset applies before the element's own transform: with scale(2) and x = 5 the target
    // moves by 10.
    n->m = mul(n->m, translation(length(k, "x", vw_, 0), length(k, "y", vh_, 0)));
    n->kids = {kid};
    return n;
  }
  if (!isShape(k.name)) return nullptr;
  path pa = shapePath(k);
  if (pa.ops.empty()) return nullptr;
  shape& s = store_->shapes.emplace_back();
  s.p = std::move(pa);
  s.evenOdd = st.clipEvenOdd;
  // Clipping reads only the path and its fill rule, so the painting values are cleared.
  s.width = 0, s.miter = 0, s.fillOpacity = 0, s.strokeOpacity = 0;
  n->sh = &s;
  return n;
}

const maskDef* compiler::maskRef(std::string_view id) {
  const elem* el = lookup(id);
  if (!el || el->name != "mask") return nullptr;
  if (auto it = masks_.find(el); it != masks_.end()) return it->second;
  nesting guard(refDepth_);
  if (!guard.ok) return nullptr;
  masks_[el] = nullptr;
  maskDef& md = store_->masks.emplace_back();
  md.units = trim(el->attrOr("maskUnits")) != "userSpaceOnUse";
  md.content = trim(el->attrOr("maskContentUnits")) == "objectBoundingBox";
  double bw = md.units ? 1 : vw_, bh = md.units ? 1 : vh_;
  // By default the region reaches a tenth beyond the box on each side: x is -0.1 and width 1.2 in
  // box units, or -20 and 240 for a viewport 200 wide.
  md.region = {length(*el, "x", bw, -0.1 * bw), length(*el, "y", bh, -0.1 * bh),
               length(*el, "width", bw, 1.2 * bw), length(*el, "height", bh, 1.2 * bh)};
  const style st = domStyle(*el);
  md.alpha = st.maskAlpha;
  // Mask content is compiled as ordinary elements and may carry clips and masks of its own;
  // refDepth_ and the null entry above bound that recursion.
  for (const elem* k : el->kids) {
    if (const node* n = compileElem(*k, st)) md.kids.push_back(n);
  }
  masks_[el] = &md;
  return &md;
}

}  // namespace vexa::svg
