/*
 * Compiles a parsed SVG element tree into a tree of drawing nodes kept in the shared store_. doc
 * works out the document's size and starts at the root; group and compileElem then call each other
 * down the tree, with viewport and use handling nested coordinate systems and references. vw_ and
 * vh_ hold the viewport that percentages refer to, so they are set before descending. finish runs
 * on a node after its kids, because it reads their boxes and flat flags.
 */
#include "vexa/internal/svg/compile.h"

#include <algorithm>
#include <cmath>

namespace vexa::svg {

namespace {

// Restores a value on every way out of a scope.
template <class T>
struct restore {
  T& ref;
  T old;
  explicit restore(T& r) : ref(r), old(r) {}
  ~restore() { ref = old; }
};

// Other elements draw nothing where they stand; a symbol is drawn only through a use that names
// it.
bool compiles(std::string_view n) {
  return n == "a" || n == "g" || n == "svg" || n == "use" || n == "switch" || isShape(n);
}

}  // namespace

bool isShape(std::string_view n) {
  return n == "line" || n == "path" || n == "rect" || n == "circle" || n == "ellipse" || n == "polygon" ||
         n == "polyline";
}

std::pair<double, bool> absLength(std::string_view v) {
  v = trim(v);
  // A percentage has no outer viewport to refer to here, so doc treats it like a missing
  // attribute.
  if (v.ends_with('%')) return {0, false};
  return parseLength(v, 0);
}

std::string_view hrefID(const elem& e) {
  std::string_view h = trim(e.attrOr("href"));
  if (!h.starts_with('#')) return {};
  return h.substr(1);
}

compiler::compiler(elem* root) : root_(root), store_(std::make_shared<drawing>()) {
  walk(root_, [&](elem* e) {
    const std::string* id = e->attr("id");
    // try_emplace keeps the first element in walk order when an id occurs twice.
    if (id && !id->empty()) ids_.try_emplace(*id, e);
  });
}

const elem* compiler::lookup(std::string_view id) const {
  if (id.empty()) return nullptr;
  auto it = ids_.find(id);
  return it == ids_.end() ? nullptr : it->second;
}

// Callers keep the pointer while more nodes are added, so the container must not move its elements
// as it grows.
node* compiler::newNode() { return &store_->nodes.emplace_back(); }

// The base for percentages that are neither horizontal nor vertical, such as a circle's r: a 300 ×
// 400 viewport gives 353.6.
double compiler::diag() const { return std::sqrt((vw_ * vw_ + vh_ * vh_) / 2); }

double compiler::length(const elem& e, std::string_view name, double base, double def) const {
  const std::string* v = e.attr(name);
  if (!v) return def;
  auto [n, ok] = parseLength(*v, base);
  return ok ? n : def;
}

// Inherits along the element's own ancestors, whereas compileElem inherits from whatever draws the
// element, such as a use.
const style& compiler::domStyle(const elem& e) {
  if (auto it = styles_.find(&e); it != styles_.end()) return it->second;
  // Parents first, iteratively, so a deep chain costs no stack.
  std::vector<const elem*> chain;
  for (const elem* p = &e; p && !styles_.contains(p); p = p->parent) chain.push_back(p);
  // Walks from the outermost uncached ancestor down, so the parent's style is in styles_ when at()
  // asks for it.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const elem* x = *it;
    const style& parent = x->parent ? styles_.at(x->parent) : initialStyle();
    styles_.emplace(x, styleOf(*x, parent));
  }
  return styles_.at(&e);
}

compiled compiler::doc() {
  compiled out;
  out.store = store_;
  auto [vb, hasVB] = parseViewBox(root_->attrOr("viewBox"));
  double w = 0, h = 0;
  bool hasW = false, hasH = false;
  if (const std::string* v = root_->attr("width")) std::tie(w, hasW) = absLength(*v);
  if (const std::string* v = root_->attr("height")) std::tie(h, hasH) = absLength(*v);
  // Without a viewBox, missing sizes fall back to 300 × 150. With one, a single given size sets
  // the other by its proportions: viewBox 200 × 100 and width 400 give height 200.
  if (!hasVB) {
    if (!hasW) w = 300;
    if (!hasH) h = 150;
  } else if (hasW && !hasH) {
    h = w * vb.h / vb.w;
  } else if (hasH && !hasW) {
    w = h * vb.w / vb.h;
  } else if (!hasW && !hasH) {
    w = vb.w, h = vb.h;
  }
  // Must be set before any style or length below is resolved.
  vw_ = hasVB ? vb.w : w;
  vh_ = hasVB ? vb.h : h;
  out.view = hasVB ? vb : box{0, 0, w, h};
  out.par = parseAspect(root_->attrOr("preserveAspectRatio"));
  out.w = std::max(w, 0.0);
  out.h = std::max(h, 0.0);
  style st = computeStyle(*root_, initialStyle(), vw_, vh_);
  if (!st.display) return out;
  node* n = newNode();
  group(*n, *root_, st);
  finish(*n, st);
  out.root = n;
  out.current = current_;
  return out;
}

void compiler::group(node& n, const elem& e, const style& st) {
  for (const elem* k : e.kids) {
    // Elements that draw nothing come back null and are left out, so kids holds no null pointers.
    if (const node* c = compileElem(*k, st)) n.kids.push_back(c);
  }
}

const node* compiler::compileElem(const elem& e, const style& parent) {
  if (!compiles(e.name)) return nullptr;
  // Limits the elements compiled in the whole document, as references multiply: five levels of ten
  // uses each reach 100,000. It is never given back, unlike depth_, which limits recursion and is
  // restored on return.
  if (budget_ <= 0) return nullptr;
  --budget_;
  if (depth_ >= kMaxCompileDepth) return nullptr;
  restore<int> keepDepth(depth_);
  ++depth_;
  style st = styleOf(e, parent);
  if (!st.display) return nullptr;
  node* n = newNode();
  if (e.name == "a" || e.name == "g") {
    group(*n, e, st);
  } else if (e.name == "svg") {
    double x = length(e, "x", vw_, 0), y = length(e, "y", vh_, 0);
    double w = length(e, "width", vw_, vw_), h = length(e, "height", vh_, vh_);
    // Written as !(w > 0) so that NaN is refused along with zero and negative sizes.
    if (!(w > 0) || !(h > 0)) return nullptr;
    n->kids = viewport(e, st, x, y, w, h);
  } else if (e.name == "use") {
    if (!use(*n, e, st)) return nullptr;
  } else if (e.name == "switch") {
    for (const elem* k : e.kids) {
      const std::string* ext = k->attr("requiredExtensions");
      if ((ext && !ext->empty()) || k->name == "title" || k->name == "desc" || k->name == "metadata") continue;
      if (const node* c = compileElem(*k, st)) n->kids.push_back(c);
      // The first child not skipped above is the choice, even when it compiles to nothing; later
      // ones are not tried.
      break;
    }
  } else {
    // Tested for shapes only, since a visible child of a hidden group still draws; display none
    // has already ended the whole subtree.
    if (!st.visible) return nullptr;
    path pa = shapePath(e);
    if (pa.ops.empty()) return nullptr;
    shape& s = store_->shapes.emplace_back();
    s.p = std::move(pa);
    s.fill = paintOf(st.fill, st);
    s.stroke = paintOf(st.stroke, st);
    s.fillOpacity = st.fillOpacity;
    s.strokeOpacity = st.strokeOpacity;
    s.evenOdd = st.fillEvenOdd;
    s.width = st.strokeWidth;
    s.miter = st.miterLimit;
    s.cap = st.cap;
    s.join = st.join;
    s.dashes = st.dashes;
    s.dashOffset = st.dashOffset;
    s.strokeFirst = st.strokeFirst;
    n->sh = &s;
  }
  if (!n->sh && n->kids.empty()) return nullptr;
  // use may already have put its translation into n->m, so the attribute is multiplied with it
  // rather than replacing it.
  if (const std::string* t = e.attr("transform")) n->m = mul(parseTransform(*t), n->m);
  finish(*n, st);
  return n;
}

void compiler::finish(node& n, const style& st) {
  n.opacity = st.opacity;
  n.clip = clipRef(st.clipPath.get());
  n.mask = maskRef(st.mask.get());
  if (n.sh) {
    // The box is that of the path alone, without stroke width, in the node's own coordinates; the
    // parent applies m.
    std::tie(n.bbox, n.hasBox) = n.sh->p.bounds();
    // True when at most one of fill and stroke paints, so the two cannot overlap.
    n.single = n.sh->fill.kind == drawNone || n.sh->stroke.kind == drawNone;
  } else {
    bool any = false;
    box b;
    for (const node* k : n.kids) {
      if (!k->hasBox) continue;
      box kb = transform(k->bbox, k->m);
      // any marks the first box, so that the default b never enters the union.
      b = any ? boxUnion(b, kb) : kb;
      any = true;
    }
    n.bbox = b;
    n.hasBox = any;
    n.single = n.kids.empty() || (n.kids.size() == 1 && n.kids[0]->flat);
  }
  n.flat = n.single || n.clip || n.mask;
}

std::vector<const node*> compiler::viewport(const elem& e, const style& st, double x, double y, double w,
                                            double h) {
  // Put back on return, because the siblings that follow refer to the outer viewport.
  restore<double> keepW(vw_), keepH(vh_);
  node* inner = newNode();
  auto [vb, ok] = parseViewBox(e.attrOr("viewBox"));
  if (ok) {
    inner->m = viewBoxTransform(vb, parseAspect(e.attrOr("preserveAspectRatio")), w, h);
    // Percentages inside now refer to the viewBox: 10% is 5 units in a viewBox 50 wide, however
    // large the viewport.
    vw_ = vb.w, vh_ = vb.h;
  } else {
    vw_ = w, vh_ = h;
  }
  group(*inner, e, st);
  if (inner->kids.empty()) return {};
  // The initial style is used because compileElem applies a nested svg's own opacity, clip and
  // mask to the enclosing node; st here would apply them twice.
  finish(*inner, initialStyle());
  node* outer = newNode();
  outer->m = translation(x, y);
  outer->kids.push_back(inner);
  finish(*outer, initialStyle());
  clipDef& cd = store_->clips.emplace_back();
  node* cn = newNode();
  shape& cs = store_->shapes.emplace_back();
  // The clip is in viewport units, so it belongs on outer; inner's coordinates are already those
  // of the viewBox.
  cs.p.rect(0, 0, w, h, 0, 0);
  cs.fill = cs.stroke = paint{};
  cn->sh = &cs;
  cd.kids.push_back(cn);
  outer->clip = &cd;
  // finish ran before the clip was attached, so flat is set by hand to match its rule.
  outer->flat = true;
  return {outer};
}

bool compiler::use(node& n, const elem& e, const style& st) {
  const elem* ref = lookup(hrefID(e));
  if (!ref) return false;
  if (using_.size() >= kMaxUseNesting) return false;
  // Stops cycles through references: a use whose target is already being expanded draws nothing.
  if (std::find(using_.begin(), using_.end(), ref) != using_.end()) return false;
  // Catches a use inside the element it names, which using_ does not hold when that element was
  // reached directly.
  for (const elem* p = &e; p; p = p->parent) {
    if (p == ref) return false;
  }
  using_.push_back(ref);
  // Pops on every return below, so using_ lists just the references now being expanded.
  struct popper {
    std::vector<const elem*>& v;
    ~popper() { v.pop_back(); }
  } pop{using_};
  double x = length(e, "x", vw_, 0), y = length(e, "y", vh_, 0);
  if (ref->name == "symbol") {
    // The symbol inherits from the use element, not from its own parent.
    style sst = styleOf(*ref, st);
    if (!sst.display) return false;
    double w = length(e, "width", vw_, vw_), h = length(e, "height", vh_, vh_);
    if (!(w > 0) || !(h > 0)) return false;
    n.kids = viewport(*ref, sst, x, y, w, h);
    return !n.kids.empty();
  }
  const node* kid = compileElem(*ref, st);
  if (!kid) return false;
  n.m = translation(x, y);
  n.kids = {kid};
  return true;
}

std::pair<double, double> compiler::radii(const elem& e, double vw, double vh) const {
  double rx = 0, ry = 0;
  bool hasX = false, hasY = false;
  if (const std::string* v = e.attr("rx")) {
    auto [r, ok] = parseLength(*v, vw);
    // The flags are kept apart from the values, so that an explicit 0 counts as given while a
    // negative or unreadable radius counts as missing and takes the other's value. rx 8 alone
    // gives 8 and 8.
    if (ok && r >= 0) rx = r, hasX = true;
  }
  if (const std::string* v = e.attr("ry")) {
    auto [r, ok] = parseLength(*v, vh);
    if (ok && r >= 0) ry = r, hasY = true;
  }
  if (hasX && hasY) return {rx, ry};
  if (hasX) return {rx, rx};
  if (hasY) return {ry, ry};
  return {0, 0};
}

path compiler::shapePath(const elem& e) const {
  path p;
  auto X = [&](std::string_view n) { return length(e, n, vw_, 0); };
  auto Y = [&](std::string_view n) { return length(e, n, vh_, 0); };
  const std::string& n = e.name;
  if (n == "line") {
    p.moveTo({X("x1"), Y("y1")});
    p.lineTo({X("x2"), Y("y2")});
  } else if (n == "path") {
    p = parsePath(e.attrOr("d"));
  } else if (n == "rect") {
    double x = X("x"), y = Y("y"), w = X("width"), h = Y("height");
    if (!(w > 0) || !(h > 0)) return p;
    auto [rx, ry] = radii(e, vw_, vh_);
    // Limited after a missing radius has been filled in: a 20 × 10 rectangle with rx 8 gets 8 and
    // 5.
    p.rect(x, y, w, h, std::min(rx, w / 2), std::min(ry, h / 2));
  } else if (n == "circle") {
    double r = length(e, "r", diag(), 0);
    if (!(r > 0)) return p;
    p.ellipse(X("cx"), Y("cy"), r, r);
  } else if (n == "ellipse") {
    auto [rx, ry] = radii(e, vw_, vh_);
    if (rx > 0 && ry > 0) p.ellipse(X("cx"), Y("cy"), rx, ry);
  } else if (n == "polyline" || n == "polygon") {
    std::vector<double> v = numbers(e.attrOr("points"));
    // Takes numbers in pairs and ignores an odd last one: five numbers give two points.
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
      if (i == 0) {
        p.moveTo({v[0], v[1]});
      } else {
        p.lineTo({v[i], v[i + 1]});
      }
    }
    if (n == "polygon") p.close();
  }
  return p;
}

}  // namespace vexa::svg
