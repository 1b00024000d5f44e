// The element setters: each stores its value in the node and returns it for chaining.

#include "vexa/ui/node.h"

#include <algorithm>

#include "vexa/ui/canvas.h"
#include "vexa/ui/controls.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/context.h"
#include "vexa/ui/effects.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/state.h"

namespace vexa::ui {

namespace {

// One value: all sides; two: vertical, horizontal; three: top, horizontal, bottom; four:
// top, right, bottom, left; any other count: all 0.
void fourSides(const float* v, size_t n, float out[4]) {
  switch (n) {
    case 1:
      out[0] = out[1] = out[2] = out[3] = v[0];
      return;
    case 2:
      out[0] = out[2] = v[0];
      out[1] = out[3] = v[1];
      return;
    case 3:
      out[0] = v[0];
      out[1] = out[3] = v[1];
      out[2] = v[2];
      return;
    case 4:
      std::copy(v, v + 4, out);
      return;
    default:
      // A count of 0 ends here without reading v, so an empty list may come with a null pointer.
      out[0] = out[1] = out[2] = out[3] = 0;
  }
}

// Puts the fields back one by one in the existing object. Both extraFills and Gradient rely on it
// to leave no stops behind.
void clearGradient(LinearGradient& g) {
  g.From = g.To = Color{};
  g.Angle = g.Start = g.End = 0;
  g.Oklab = false;
  g.Stops.clear();
}

length points(float v) { return length{v, unitPoints}; }
length percent(float p) { return length{p, unitPercent}; }

// Applies t after (outside) the element's transform so far.
void thenTransform(node& n, const Transform& t) {
  // Call order decides the result: Translate(10, 0) then Scale(2, 2) takes x = 3 to 13 and then to
  // 26, while the other order gives 6 and then 16.
  Transform& own = n.setMore().transform;
  own = Then(own, t);
}

}  // namespace

// When set, the window host reports a maximize-button element's box to the platform.
bool placeMaximizeButton = false;

const nodeMore blankMore{};
// What setRare copies over a record that still holds an earlier pass's values.
const nodeRare blankRare{};

// Empties the record but keeps it allocated for the next pass. setMore hands out an existing
// record as it is, so a member added to nodeMore needs a line here, or its value would show up in
// the next pass. Dropping the functions and shared pointers also lets go of what they hold.
void nodeMore::clear() {
  transform = ui::Transform{};
  ownText.clear();
  spansKey.clear();
  accValue.clear();
  inputFn = nullptr;
  keysFirstFn = nullptr;
  accFill = nullptr;
  paintFn = nullptr;
  paintAfterFn = nullptr;
  objectFn = nullptr;
  styleFn = nullptr;
  material.reset();
  effect.reset();
  image = Bitmap();
  cols.clear();
  rows.clear();
  frags.clear();
}

// Compares the words from layoutWords::from on, four at a time. An entry of 1 in kinds marks a
// float word; any other entry is a mask of the bits that count. Floats compare by value, so 0 and
// -0 are the same, and a NaN differs even from itself.
bool layoutFields::sameValues(const layoutFields& o) const {
  using floats = float __attribute__((vector_size(16)));
  using words = uint32_t __attribute__((vector_size(16)));
  using lanes = int32_t __attribute__((vector_size(16)));
  const char *p = reinterpret_cast<const char*>(this), *q = reinterpret_cast<const char*>(&o);
  // Float words by value, the others by their bytes that count.
  lanes all = {-1, -1, -1, -1};
  // Each step loads four words and four kinds, so the count must be a multiple of four or the last
  // load would run past the end.
  for (size_t i = 0; i < layoutWords::count; i += 4) {
    floats fa, fb;
    words kind;
    // Copying with memcpy lets the words be read at any alignment and as either type without
    // breaking the aliasing rules.
    std::memcpy(&fa, p + layoutWords::from + 4 * i, 16);
    std::memcpy(&fb, q + layoutWords::from + 4 * i, 16);
    std::memcpy(&kind, &layoutWords::kinds[i], 16);
    words wa, wb;
    std::memcpy(&wa, &fa, 16);
    std::memcpy(&wb, &fb, 16);
    const lanes isFloat = kind == 1;
    // With mask 0x0000ffff, the words 0xaaaa0001 and 0xbbbb0001 differ by 0x11110000, which the
    // mask cuts to 0: they count as the same.
    const lanes sameBytes = ((wa ^ wb) & kind) == 0;
    // A vector comparison gives -1 (all bits set) or 0 per lane, so isFloat picks one of the two
    // results without a branch.
    all &= (isFloat & (fa == fb)) | (~isFloat & sameBytes);
  }
  return (all[0] & all[1] & all[2] & all[3]) == -1;
}

// Readies the node for reuse. Members that own storage are emptied one by one; the rest is
// overwritten with zeros, so nodeFields may hold only members whose default is all zero bytes. The
// rare record and the gradients are left alone here, because setRare and extraFills wipe them on
// the first write of a pass.
void node::clear() {
  // Only a record this pass wrote holds anything to let go of.
  if (moreSet) moreRec->clear();
  // Every blank field is zero bytes: zero stores are half the instructions of copying a blank
  // record.
  zeroStores<sizeof(nodeFields)>(static_cast<nodeFields*>(this));
  // In the order of the record, for the prefetcher.
  ls.clear();
  ts.clear();
  tl.reset();
  label.clear();
  shadows.clear();
  // A blank key holds nothing to reset; most elements have none.
  if (!key.empty()) key.clear();
  spans.clear();
  widget.clear();
  description.clear();
  svg = ui::SVG();
}

// Unlike setRare, this wipes nothing: node::clear has already emptied a record that was written.
// Setting moreSet is what makes the next clear do so.
nodeMore& node::setMore() {
  if (!moreRec) moreRec = std::make_unique<nodeMore>();
  moreSet = true;
  return *moreRec;
}

nodeRare& node::setRare() {
  // The record keeps an earlier pass's values until this pass first writes it.
  if (!rareRec) {
    rareRec = std::make_unique<nodeRare>();
  } else if (!rareSet) {
    *rareRec = blankRare;
  }
  // Set after the wipe, so later calls in the same pass keep what earlier ones wrote: Stripes
  // followed by TransformOrigin keeps both.
  rareSet = true;
  return *rareRec;
}

// Hands out the one record that the fill and border gradients share, making it on first use. The
// first call of a pass wipes the old values and later calls leave the record alone, so a fill
// gradient and a border gradient can be set together.
gradients& node::extraFills() {
  if (!grads) grads = std::make_unique<gradients>();
  if (!gradsSet) {
    clearGradient(grads->linear);
    grads->conic.Stops.clear();
    grads->conic.Center = {};
    grads->conic.Angle = 0;
    grads->conic.Oklab = false;
    grads->radial.Stops.clear();
    grads->radial.Center = {};
    grads->radial.Radius = 0;
    grads->radial.Oklab = false;
    clearGradient(grads->borderLinear);
    grads->borderConic.Stops.clear();
    grads->borderConic.Center = {};
    grads->borderConic.Angle = 0;
    grads->borderConic.Oklab = false;
    // Stays 0 until BorderLinearGradient writes 1 or BorderConicGradient writes 2.
    grads->border = 0;
    gradsSet = true;
  }
  return *grads;
}

node& node::padding(const float* v, size_t n) {
  fourSides(v, n, ls.pad);
  // All four sides were just written, so start and end values asked for earlier no longer apply.
  ls.logical &= ~(logPadStart | logPadEnd);
  return *this;
}

node& node::margins(const float* v, size_t n) {
  fourSides(v, n, ls.margin);
  ls.logical &= ~(logMarginStart | logMarginEnd);
  return *this;
}

node& node::borderWidths(const float* v, size_t n) {
  fourSides(v, n, ls.border);
  ls.logical &= ~(logBorderStart | logBorderEnd);
  return *this;
}

node& node::scrollbarInsets(const float* v, size_t n) {
  fourSides(v, n, barInset);
  return *this;
}

// The right side is the end in a left-to-right element and the start in a right-to-left one.
node& node::Right(float v) {
  ls.inset[sideRight] = points(v);
  // The direction is read now, so it should be settled before this call: in a right-to-left
  // element Right(8) clears the start bit, and a later change of direction does not revisit that
  // choice.
  ls.logical &= ~(rtl() ? logInsetStart : logInsetEnd);
  return *this;
}

node& node::Left(float v) {
  ls.inset[sideLeft] = points(v);
  ls.logical &= ~(rtl() ? logInsetEnd : logInsetStart);
  return *this;
}

node& node::RightPercent(float p) {
  ls.inset[sideRight] = percent(p);
  ls.logical &= ~(rtl() ? logInsetStart : logInsetEnd);
  return *this;
}

node& node::LeftPercent(float p) {
  ls.inset[sideLeft] = percent(p);
  ls.logical &= ~(rtl() ? logInsetEnd : logInsetStart);
  return *this;
}

node& node::Attach(Anchor at, Anchor self) {
  flags |= flagAbsolute;
  // Packs both anchors into one byte, with 0 kept for "not attached". Anchors at = 2 and self = 5
  // give 5 + 30 + 1 = 36; taking off 1 and dividing by 15 gives back 2, remainder 5. The caps at
  // 14 hold the largest value to 225, which still fits.
  attach = static_cast<uint8_t>(std::min<int>(self, 14) + std::min<int>(at, 14) * 15 + 1);
  return *this;
}

node& node::AttachTo(node* target, Anchor at, Anchor self) {
  // Leaves before anything is written, so without a target the element stays unattached.
  if (!target) return *this;
  Attach(at, self);
  setRare().popover = target;
  // Copies the direction the target has at this moment, unless the element was given its own.
  if (!(ls.dir & dirExplicit)) setDir(target->rtl(), false);
  return *this;
}

node& node::Gradient(Color from, Color to, float angle) {
  LinearGradient& g = extraFills().linear;
  // extraFills wipes only once per pass, so stops from an earlier SetLinearGradient on this
  // element would otherwise remain.
  clearGradient(g);
  g.From = from;
  g.To = to;
  g.Angle = angle;
  // One field selects the fill, so among the gradient, stripe and material setters the last call
  // wins. The values of the others stay stored.
  fill = fillGradient;
  return *this;
}

node& node::SetLinearGradient(const LinearGradient& g) {
  extraFills().linear = g;
  fill = fillGradient;
  return *this;
}

node& node::SetConicGradient(const ConicGradient& g) {
  extraFills().conic = g;
  fill = fillConic;
  return *this;
}

node& node::SetRadialGradient(const RadialGradient& g) {
  extraFills().radial = g;
  fill = fillRadial;
  return *this;
}

node& node::BorderLinearGradient(const LinearGradient& g) {
  extraFills().borderLinear = g;
  // Calling extraFills again is harmless: gradsSet is already true, so the gradient just stored is
  // kept.
  extraFills().border = 1;
  return *this;
}

node& node::BorderConicGradient(const ConicGradient& g) {
  extraFills().borderConic = g;
  extraFills().border = 2;
  return *this;
}

node& node::Stripes(Color col, float width, float gap, float angle) {
  setRare().stripes = ui::stripes{col, width, gap, angle};
  fill = fillStripes;
  return *this;
}

node& node::Blur(float sigma) {
  // A negative sigma becomes 0: Blur(-3) stores 0.
  blur = std::max(sigma, 0.0f);
  return *this;
}

node& node::Material(std::shared_ptr<const ui::Material> m) {
  // The cast gives null for a null m, which then skips the builder. The builder itself stays alive
  // during the call, as m holds it until the result is assigned.
  if (auto* b = dynamic_cast<const nodeMaterialBuilder*>(m.get())) m = b->BuildMaterial(this);
  setMore().material = std::move(m);
  fill = fillMaterial;
  return *this;
}

node& node::Effect(std::shared_ptr<const ui::Effect> fx) {
  setMore().effect = std::move(fx);
  return *this;
}

node& node::Cache() {
  cache = &keptLayers();
  return *this;
}

// There is one slot per kind of function: a second Draw replaces the first, but leaves those of
// DrawOver and DrawObjects in place.
node& node::Draw(std::function<void(Painter&, Rect)> fn) {
  setMore().paintFn = std::move(fn);
  return *this;
}

node& node::DrawOver(std::function<void(Painter&, Rect)> fn) {
  setMore().paintAfterFn = std::move(fn);
  return *this;
}

node& node::DrawObjects(std::function<void(Painter&, int cluster, Rect)> fn) {
  setMore().objectFn = std::move(fn);
  return *this;
}

node& node::radii(const float* v, size_t n) {
  // Unlike fourSides, other counts change nothing: Radius(3) followed by two values keeps 3 on
  // every corner.
  if (n == 1) radius[0] = radius[1] = radius[2] = radius[3] = v[0];
  else if (n == 4) std::copy(v, v + 4, radius);
  return *this;
}

node& node::Dividers(float width, Color col) {
  // Dividers that could not be seen set no flag and queue no request.
  if (width <= 0 || col.A == 0) return *this;
  flags |= flagDividers;
  if (c) c->dividers.push_back(dividerRequest{this, width, col});
  return *this;
}

// Shadows add up in call order, outer and inset in one list, where most setters replace the
// earlier value.
node& node::Shadow(float x_, float y_, float blur_, float spread, Color col) {
  shadows.push_back(shadow{x_, y_, blur_, spread, col, false});
  return *this;
}

node& node::InsetShadow(float x_, float y_, float blur_, float spread, Color col) {
  shadows.push_back(shadow{x_, y_, blur_, spread, col, true});
  return *this;
}

node& node::Font(std::string_view family) {
  ts.family.assign(family);
  ts.set |= tsFamily;
  return *this;
}

// Replaces the earlier list rather than adding to it; "tnum" and "ss01" become "tnum,ss01". With
// no tags the text is empty but tsFeatures is still set.
node& node::fontFeatures(const std::string_view* tags, size_t n) {
  ts.features.clear();
  for (size_t i = 0; i < n; i++) {
    if (i > 0) ts.features += ',';
    ts.features += tags[i];
  }
  ts.set |= tsFeatures;
  return *this;
}

node& node::Lang(std::string_view tag) {
  ts.lang.assign(tag);
  // An empty tag takes the bit away, so the language is inherited again. Font differs: it sets its
  // bit even for an empty name.
  if (tag.empty()) ts.set &= ~tsLang;
  else ts.set |= tsLang;
  return *this;
}

node& node::Ellipsis(std::string_view s) {
  ls.ellipsis.assign(s);
  return *this;
}

// Walks from the node itself up to the root, so Disabled(false) on a child does not undo a
// disabled ancestor.
bool node::IsDisabled() const {
  for (const node* n = this; n; n = n->parent) {
    if (n->flags & flagDisabled) return true;
  }
  return false;
}

node& node::MaximizeButton() {
  maximizeButton = true;
  // This one is a global, not a node field, so node::clear does not reset it.
  placeMaximizeButton = true;
  return *this;
}

node& node::AppMenuButton() {
  appMenuButton = true;
  // Opening it goes through the menu steps of input routing.
  if (c && c->rt) installMenus(*c->rt);
  // Like a menu bar, a press leaves the keyboard where it was: the menu's editing items act
  // on the element that has it.
  flags |= flagMenuButton | flagClickable | flagFocusable | flagKeepFocus;
  // Only a missing role or a plain button's is replaced; another role set earlier stays.
  if (role == 0 || role == widgetRole::button) role = widgetRole::menuButton;
  return *this;
}

node& node::SetTransform(const ui::Transform& t) {
  // Replaces the transform built up so far, whereas Translate, Scale and the like add to it.
  setMore().transform = t;
  return *this;
}

node& node::Translate(float x_, float y_) {
  thenTransform(*this, Translation(x_, y_));
  return *this;
}

node& node::Scale(float x_, float y_) {
  thenTransform(*this, Scaling(x_, y_));
  return *this;
}

node& node::Skew(float x_, float y_) {
  thenTransform(*this, Skewing(x_, y_));
  return *this;
}

// An icon turns its raster instead of its box.
node& node::Rotate(float degrees) {
  checkFinite({degrees});
  // A second call replaces an icon's angle but adds to a box's turn: Rotate(30) then Rotate(15)
  // leaves an icon at 15 and a box at 45.
  if (ls.kind == kindIcon) setRare().rotate = degrees;
  else thenTransform(*this, Rotation(degrees));
  return *this;
}

node& node::RotateX(float degrees) {
  thenTransform(*this, RotationX(degrees));
  return *this;
}

node& node::RotateY(float degrees) {
  thenTransform(*this, RotationY(degrees));
  return *this;
}

node& node::Perspective(float distance) {
  thenTransform(*this, ui::Perspective(distance));
  return *this;
}

node& node::TransformOrigin(float x_, float y_) {
  checkFinite({x_, y_});
  nodeRare& nr = setRare();
  nr.originX = x_;
  nr.originY = y_;
  // Tells an origin set to 0, 0 apart from one that was not set.
  nr.originSet = true;
  return *this;
}

namespace {

const state* committed(const node* n) {
  // Each test guards the next pointer. A closed engine counts as having no state.
  if (!n->st || !n->c || !n->c->rt || n->c->rt->closed) return nullptr;
  return n->st;
}

}  // namespace

// Gives the box around the transformed element, while LayoutBounds leaves the transform out: under
// a quarter turn a 20 by 10 box has bounds 10 wide and 20 high.
Rect node::Bounds() const {
  const state* s = committed(this);
  return s ? s->world.Bounds(Rect{s->x, s->y, s->w, s->h}) : Rect{};
}

Rect node::LayoutBounds() const {
  const state* s = committed(this);
  return s ? Rect{s->x, s->y, s->w, s->h} : Rect{};
}

Point node::LocalToWindow(float x_, float y_) const {
  const state* s = committed(this);
  // The world transform takes layout coordinates, so the element's corner is added first: local 1,
  // 2 in an element at 5, 6 is mapped as 6, 8.
  return s ? s->world.Map(x_ + s->x, y_ + s->y) : Point{};
}

std::pair<bool, Point> node::WindowToLocal(float x_, float y_) const {
  const state* s = committed(this);
  if (!s) return {};
  auto [inv, ok] = s->world.Inverse();
  // A transform that flattens the element, such as Scale(0, 1), cannot be undone. The false tells
  // this apart from a real point at 0, 0.
  if (!ok) return {};
  Point p = inv.Map(x_, y_);
  // Undoes LocalToWindow in reverse: the transform first, then the corner.
  return {true, Point{p.X - s->x, p.Y - s->y}};
}

}  // namespace vexa::ui
