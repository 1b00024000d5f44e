// The walk of the element tree: paint order, opacity, clips, culling by ink boxes, opaque
// backdrops for subpixel text, pixel snapping and the layout debug overlay.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "vexa/ui/dragdrop.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/list.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

// Turns the laid-out element tree into a list of scene operations. A frame resets the scene and
// the painter, then walks from the root; each element sets the painter's transform, opacity, clip
// and opaque backdrop for its subtree and puts them back when it leaves. The engine's paint record
// carries what outlives a frame: glyph memos, counters and the links through which optional parts
// such as inputs, inline content and the drag preview are drawn. The inspector highlight and the
// drag preview come after the tree, so they lie on top of it.
constexpr float cutOpacity = 0.001f;
// Added to the shadow's reach when an element is tested against the clip, so that drawing slightly
// outside its box is not dropped.
constexpr float inkSlack = 4;
// Any one of these flags makes an element push a clip around its children.
constexpr uint32_t clipping = flagScrollX | flagScrollY | flagClipX | flagClipY;
constexpr Color marginLine{249, 115, 22, 204}, contentLine{34, 197, 94, 204}, boxLine{59, 130, 246, 230};

// Not owned. Null until a raster is installed, in which case the null raster answers.
std::atomic<textRaster*> installedRaster{nullptr};

scene::Affine toScene(const Affine& a) { return scene::Affine{a.A, a.B, a.C, a.D, a.X, a.Y, a.G, a.H, a.Set}; }
Affine fromScene(const scene::Affine& a) { return Affine{a.A, a.B, a.C, a.D, a.X, a.Y, a.G, a.H, a.Set}; }

// Boxes that only touch, or lie apart, give a size of zero, never a negative one: {0, 0, 10, 10}
// and {10, 0, 5, 5} meet in {10, 0, 0, 0}.
Rect meet(Rect a, Rect b) {
  float l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  float r = std::min(a.X + a.W, b.X + b.W), bt = std::min(a.Y + a.H, b.Y + b.H);
  if (r <= l || bt <= t) return Rect{l, t, 0, 0};
  return Rect{l, t, r - l, bt - t};
}

// The text colour an element inherits, as resolveText finds it: icons need nothing else.
Color inheritedColor(const node* e) {
  for (; e; e = e->parent) {
    if (e->ts.set & tsColor) return e->ts.color;
  }
  return Color{};
}

// The ink box is held as left, top, right and bottom edges, not as a size. The comparisons are
// strict, so ink that only touches the clip does not count.
bool inkMeets(const node* c, const Rect& clip) {
  return c->ink[0] < clip.X + clip.W && c->ink[1] < clip.Y + clip.H && clip.X < c->ink[2] && clip.Y < c->ink[3];
}

// The value-drag preview, drawn by the window's painter over the finished tree.
class painterPreview final : public previewPainter {
 public:
  explicit painterPreview(Painter& p) : p_(p) {}

  // Borrows the window's painter for one subtree, so each field changed here is put back
  // afterwards. The given opacity replaces the element's own, which is switched off in the node
  // itself for the length of the call and then restored.
  void element(node* e, float opacity, Rect clip, const Theme& t) override {
    float savedOpacity = p_.opacity;
    Rect savedClip = p_.clip;
    const Theme* savedTheme = p_.theme;
    bool savedOpaque = p_.opaque, savedCull = p_.cull, ownOpacity = e->opacitySet;
    // The translucent copy lies on nothing opaque of its own: no subpixel glyphs.
    p_.under.swap(none_);
    p_.opacity = opacity;
    p_.clip = clip;
    p_.theme = &t;
    p_.opaque = false;
    p_.cull = false;
    e->opacitySet = false;
    p_.element(e);
    e->opacitySet = ownOpacity;
    p_.under.swap(none_);
    p_.opacity = savedOpacity;
    p_.clip = savedClip;
    p_.theme = savedTheme;
    p_.opaque = savedOpaque;
    p_.cull = savedCull;
  }
  // A layout that cannot be had measures as zero.
  std::pair<float, float> measureText(std::string_view s, float size, int weight) override {
    laidTextRef l = layout(s, size, weight);
    return l ? std::pair<float, float>{l->Width, l->Height} : std::pair<float, float>{0, 0};
  }
  void fill(Rect r, float radius, Color c) override { p_.Fill(r, c, radius); }
  void text(std::string_view s, float x, float y, float size, int weight, Color c) override {
    laidTextRef l = layout(s, size, weight);
    textStyle ts;
    ts.size = size;
    ts.weight = weight;
    ts.set = tsSize | tsWeight;
    // The painter gets a bare pointer; the local reference keeps the layout alive during the call.
    p_.textLayout(l.get(), x, y, c, ts, nullptr);
  }

 private:
  laidTextRef layout(std::string_view s, float size, int weight) {
    textRequest req;
    req.Text.assign(s);
    req.Style.Size = size;
    req.Style.Weight = weight;
    return p_.rt->text->layout(req);
  }
  Painter& p_;
  std::vector<opaqueBox> none_;
};

}  // namespace

// An upper bound for all sides at once, used as the margin of the visibility test. A shadow with y
// 4 and blur 12 reaches 16. Inset shadows stay inside the box, and a negative spread cannot bring
// the result below 0.
float shadowReach(const node* e) {
  float m = 0;
  for (const shadow& s : e->shadows) {
    if (!s.inset) m = std::max(m, std::fabs(s.x) + std::fabs(s.y) + s.blur + s.spread);
  }
  return m;
}

textRaster& sharedTextRaster() {
  textRaster* t = installedRaster.load();
  return t ? *t : nullTextRaster();
}

void installTextRaster(textRaster* t) { installedRaster.store(t); }

paintRecord& paintOf(engine& rt) {
  if (!rt.paintRec) rt.paintRec = std::make_shared<paintRecord>();
  return *rt.paintRec;
}

void installPainter(engine& rt) {
  paintOf(rt);
  // The callbacks below keep this bare pointer, so they must not be called once the engine is
  // gone.
  engine* e = &rt;
  rt.seams.placeWebView = [e](node* n, bool invisible, Rect clip) { noteWebView(*e, n, invisible, clip); };
  paintLinks& links = paintOf(rt).links;
  links.listRow = listRowOf;
  links.occluded = [e] { return e->host && e->host->occluded(); };
  links.paintDrag = [e](Painter& p, float w, float h) {
    painterPreview preview(p);
    e->paintDrag(preview, w, h);
  };
}

void askFrameAt(engine& rt, base::MonoTime t) {
  paintRecord& rec = paintOf(rt);
  if (rec.links.wakeAt) {
    rec.links.wakeAt(t);
    return;
  }
  // The window's own wake-up time: the frame loop arms its timer with it.
  rt.scheduleAt(t);
}

void paintFrame(engine& rt, scene::Scene& s, node* root, float w, float h, float scale) {
  paintRecord& rec = paintOf(rt);
  // This number stamps the text memos used in the paint, which is how unused ones are found at the
  // end.
  rec.paints++;
  rec.web.scale = scale;
  Painter& p = rec.painter;
  textRaster& tr = rec.text ? *rec.text : sharedTextRaster();

  // Under a content zoom the window's own size decides: w × scale may round past it.
  auto [pw, ph] = rt.pixels(w, h, scale);
  s.Reset(pw, ph, scene::Color{});
  s.Drawn = {};
  s.Scale = scale;
  s.Zoom = rt.contentZoom == 0 ? 1 : rt.contentZoom;
  s.MaskAtlas = tr.MaskAtlas();
  s.ColorAtlas = tr.ColorAtlas();
  s.Text = tr.TextParams();

  p.under.clear();
  p.holes.clear();
  // Only a plain, fully opaque colour counts. A root with another fill or with opacity below 1
  // leaves the backdrop clear, and text then needs an opaque box of its own beneath it.
  bool rootOpaque = root && root->bg.A == 255 && root->fill == fillColor && (!root->opacitySet || root->opacity >= 1);
  if (rootOpaque) {
    s.Background = scene::Color{root->bg.R, root->bg.G, root->bg.B, root->bg.A};
    p.under.push_back(opaqueBox{Rect{0, 0, w, h}, 0});
  } else {
    s.Background = scene::Color{};
  }
  p.rt = &rt;
  p.s = &s;
  p.scale = scale;
  p.opacity = 1;
  p.clip = Rect{0, 0, w, h};
  p.transform = Affine{};
  p.inlineNode = nullptr;
  p.theme = nullptr;
  p.opaque = rootOpaque;
  p.drawing = p.asked = false;
  // A running count; the difference at the end of the walk is what this frame used.
  rec.transientAtStart = tr.TransientUses();
  rec.frame = &s;
  rec.parts.drawn.clear();
  rec.parts.partTransient = 0;
  // Culling trusts the ink boxes, so it stays off while they are stale; otherwise visible children
  // could be skipped.
  p.cull = !rt.inkStale;

  if (root) p.element(root);
  // The overlays are drawn without culling.
  p.cull = false;
  if (rt.insp.open && rec.links.inspectorHighlight) rec.links.inspectorHighlight(p);
  if (rt.drag && rec.links.paintDrag) rec.links.paintDrag(p, w, h);
  p.under.clear();
  p.holes.clear();
  recordBaselines(rt, s, tr.TransientUses() - rec.transientAtStart);
  // Memos of texts this paint did not draw let their layouts go.
  if (rec.texts.size() > rec.textsUsed) {
    // The ids are collected first and erased afterwards, so the map does not change while it is
    // walked. With 10 memos and 7 used in this paint, 3 go.
    std::vector<uint64_t>& gone = rec.goneTexts;
    gone.clear();
    rec.texts.forEach([&](uint64_t id, paintRecord::textMemo& m) {
      if (m.paint != rec.paints) gone.push_back(id);
    });
    for (uint64_t id : gone) rec.texts.erase(id);
  }
  rec.textsUsed = 0;
}

glyphMemo& textMemoOf(paintRecord& rec, uint64_t id) {
  paintRecord::textMemo& m = rec.texts[id];
  // Counts a text once per paint however often it is asked for, so that the count can be compared
  // with the number of memos.
  if (m.paint != rec.paints) {
    m.paint = rec.paints;
    rec.textsUsed++;
  }
  return m.glyphs;
}

textRaster& Painter::text() const {
  paintRecord& rec = paintOf(*rt);
  return rec.text ? *rec.text : sharedTextRaster();
}

// The nearest themed element wins, then the context's theme, then that of the pass.
const Theme& Painter::themeOrContext() const {
  if (theme) return *theme;
  if (rt->c.theme) return *rt->c.theme;
  return rt->passTheme;
}

void Painter::add(const scene::Op& op) {
  s->Ops.push_back(op);
  // The operation's own transform is combined with the painter's current one, so callers give
  // coordinates in the element's space.
  s->Ops.back().Transform = toScene(composeOp(transform, scale, fromScene(op.Transform)));
}

// Rounds the edges, not the size, so that neighbours keep a common edge. At scale 1.5 a box from 1
// to 2 becomes 2 to 3 and the next, from 2 to 3, becomes 3 to 5: the widths differ but no gap
// opens.
scene::Rect Painter::snap(Rect r) const {
  float x0 = std::round(r.X * scale), y0 = std::round(r.Y * scale);
  float x1 = std::round((r.X + r.W) * scale), y1 = std::round((r.Y + r.H) * scale);
  return scene::Rect{x0, y0, x1 - x0, y1 - y0};
}

// The box is taken through the current transform, since the clip is kept in window coordinates.
bool Painter::visible(Rect r, float margin) const {
  Rect t = transformRect(transform, r);
  return t.X - margin < clip.X + clip.W && t.Y - margin < clip.Y + clip.H && clip.X < t.X + t.W + margin &&
         clip.Y < t.Y + t.H + margin;
}

// Searches from the topmost opaque box down, and the first one that contains the whole of r
// decides; two boxes that cover it only together do not count. Each box remembers how many holes
// existed when it was pushed, so only holes cut later can show through it. An empty area counts as
// covered.
bool Painter::covered(Rect r) const {
  if (r.W <= 0 || r.H <= 0) return true;
  for (size_t i = under.size(); i-- > 0;) {
    const opaqueBox& b = under[i];
    if (!(r.X >= b.r.X && r.Y >= b.r.Y && r.X + r.W <= b.r.X + b.r.W && r.Y + r.H <= b.r.Y + b.r.H)) continue;
    for (size_t k = static_cast<size_t>(b.holes); k < holes.size(); k++) {
      Rect m = meet(holes[k], r);
      if (m.W > 0 && m.H > 0) return false;
    }
    return true;
  }
  return false;
}

void Painter::pushClip(Rect r, const float radii[4]) {
  // The painter's own clip is a bounding rectangle used for culling; the operation below carries
  // the exact shape with its radii. The caller must add the matching pop and restore the clip.
  clip = meet(clip, transformRect(transform, r));
  scene::Op op;
  op.Kind = scene::OpPushClip;
  op.Rect = snap(r);
  for (int i = 0; i < 4; i++) op.Radii[static_cast<size_t>(i)] = radii[i] * scale;
  op.Continuous = true;
  add(op);
}

void Painter::element(node* e) {
  if (e->hidden) return;
  Affine savedTransform = transform;
  node* savedInline = inlineNode;
  const ui::Theme* savedTheme = theme;
  // Covers the early returns below. Opacity, clip and the opaque boxes are not part of it and are
  // put back by hand, so a return added after they change must restore them too.
  struct restore {
    Painter& p;
    Affine t;
    node* in;
    const ui::Theme* th;
    ~restore() {
      p.transform = t;
      p.inlineNode = in;
      p.theme = th;
    }
  } restoreOnExit{*this, savedTransform, savedInline, savedTheme};
  // The world transform already includes the ancestors', so it replaces the current one instead of
  // being combined with it.
  transform = e->world;
  inlineNode = nullptr;
  if (e->rare().themed) theme = e->rare().themed;

  paintRecord& rec = paintOf(*rt);
  paintLinks& links = rec.links;
  if (const auto& style = e->more().styleFn) style(e);
  // After the restyling, which may set the rare parts.
  const nodeMore& more = e->more();
  if (links.animateColors) links.animateColors(*this, e);
  if ((e->flags & flagInvisible) || (e->backface && facesAway(more.transform))) return;
  // Children of a text are placed by its layout, so they are handed to the inline painter and do
  // not take the normal path.
  if (e->parent && e->parent->ls.kind == kindText) {
    if (links.paintInline) links.paintInline(*this, e);
    return;
  }
  // Only an effect, a blur or a cached layer takes the element elsewhere.
  if ((more.effect || e->blur > 0 || e->cache) && paintEffect(e)) return;

  float savedOpacity = opacity;
  if (e->flags & flagDisabled) opacity *= 0.5f;
  if (e->opacitySet) opacity *= e->opacity;
  // A pose's fade: 1 hides, anything above counts as 1.
  if (e->poseFade > 0) opacity *= 1 - std::min(e->poseFade, 1.0f);
  // Drops the whole subtree, since the opacity is multiplied down and no child could be stronger.
  if (opacity <= cutOpacity) {
    opacity = savedOpacity;
    return;
  }
  Rect box{e->x, e->y, e->w, e->h};
  size_t underLen = under.size();
  bool savedOpaque = opaque;
  // Requires the accumulated opacity, not just the colour, to be full: under a parent at 0.5 an
  // opaque background still lets the backdrop through.
  if (e->fill == fillColor && e->bg.A == 255 && opacity >= 1) {
    under.push_back(opaqueBox{box, static_cast<int>(holes.size())});
  }
  // Only content and draw callbacks read whether they lie on an opaque background; a plain
  // box keeps its parent's answer, which nothing of its own reads.
  if (e->ls.kind != kindBox || more.paintFn || more.paintAfterFn) opaque = !e->world.Set && covered(meet(box, clip));

  float m = shadowReach(e);
  bool clips = e->flags & clipping;
  const float* bw = e->ls.border;
  bool anyBorder = bw[0] > 0 || bw[1] > 0 || bw[2] > 0 || bw[3] > 0;
  bool gradientBorder = e->grads && e->gradsSet && e->grads->border != 0;
  bool borderShows = anyBorder && (e->borderC.A != 0 || gradientBorder);
  // When children are clipped the border is left out of the background and drawn after them, so
  // that scrolled content cannot cover it.
  bool borderOver = clips && e->first && borderShows;
  bool shown = visible(box, m + inkSlack);
  // A text with inline children can have something in view even when its own box is outside the
  // clip.
  if (!shown && e->ls.kind == kindText && e->first) shown = inlineVisible(e, clip);

  if (shown) {
    for (const ui::shadow& sh : e->shadows) {
      if (!sh.inset) shadow(box, e->radius, sh);
    }
    // A clear colour without a border paints nothing.
    if (e->fill != fillColor || e->bg.A != 0 || (borderShows && !borderOver)) background(e, box, !borderOver);
    if (e->rare().webView) hole(e);
    for (const ui::shadow& sh : e->shadows) {
      if (sh.inset) insetShadow(box, e->radius, bw, sh);
    }
    if (more.paintFn) draw(e, box, false);
    switch (e->ls.kind) {
      case kindText: {
        textStyle& ts = rec.style;
        resolveText(e, ts);
        float ox = e->x + bw[sideLeft] + e->ls.pad[sideLeft], oy = e->y + bw[sideTop] + e->ls.pad[sideTop];
        // Set only while the text and its spans are drawn, and cleared again before the children
        // are walked.
        inlineNode = e;
        const spanPaint* sp = links.paintSpans ? links.paintSpans(e) : nullptr;
        // The link may draw the content itself and return true; otherwise the normal text is
        // drawn. Images and icons below follow the same rule.
        if (!(e->contentSet && links.contentText && links.contentText(*this, e, sp, ox, oy, ts))) {
          textUnder(e->tl.get(), ox, oy, ts, sp);
          textForeground(e->tl, ox, oy, ts.color, ts, sp, textMemoOf(rec, e->id));
          if (more.objectFn) textObjects(e->tl.get(), ox, oy, more.objectFn);
        }
        inlineNode = nullptr;
        break;
      }
      case kindImage:
        if (!(e->contentSet && links.contentImage && links.contentImage(*this, e))) image(e);
        break;
      case kindInput:
        if (links.paintInput) links.paintInput(*this, e);
        break;
      case kindIcon: {
        Color c = inheritedColor(e);
        if (e->gray) {
          // The usual luminance weights, with 0.5 added to round: pure green gives 182.376, so
          // 182. Alpha is kept.
          auto lvl = static_cast<uint8_t>(static_cast<int>(0.2126 * c.R + 0.7152 * c.G + 0.0722 * c.B + 0.5));
          c = Color{lvl, lvl, lvl, c.A};
        }
        Rect cb = contentBox(e);
        if (!(e->contentSet && links.contentIcon && links.contentIcon(*this, e, cb, c))) drawIcon(e->svg, cb, c, e->rare().rotate);
        break;
      }
      default:
        break;
    }
  }

  Rect savedClip = clip;
  bool childrenShow = true;
  if (clips) {
    clipShape cs = clipRectOf(e);
    pushClip(cs.r, cs.radii);
    // An empty clip skips the children, but the pop below still runs, so that pushes and pops stay
    // balanced.
    childrenShow = clip.W > 0 && clip.H > 0;
  }
  if (childrenShow) {
    // Leaving children are drawn first and so lie beneath the others; the loop over absolute
    // children passes over them.
    if (e->ghosts) {
      for (node* c = e->first; c; c = c->next) {
        if (c->leaving != 0) element(c);
      }
    }
    auto paintChild = [&](node* c) {
      // Only direct children are tested here, each before its own walk, so one that is culled
      // costs nothing for its subtree.
      if (cull && !c->noCull && !inkMeets(c, clip)) {
        rec.culled++;
        return;
      }
      element(c);
    };
    // Children in the flow come first, then the dividers, then absolute children, which therefore
    // lie on top.
    for (node* c = e->first; c; c = c->next) {
      if (!(c->flags & flagAbsolute)) paintChild(c);
    }
    if ((e->flags & flagDividers) && !e->ls.grid) dividers(e);
    for (node* c = e->first; c; c = c->next) {
      if ((c->flags & flagAbsolute) && c->leaving == 0) paintChild(c);
    }
  }
  if (clips) {
    scene::Op pop;
    pop.Kind = scene::OpPopClip;
    // Pushed directly because a pop has no geometry to transform.
    s->Ops.push_back(pop);
    clip = savedClip;
  }
  // After the pop, so the scrollbars are not cut by the clip of the content they belong to.
  if (shown && (e->flags & (flagScrollX | flagScrollY))) scrollbars(e);
  if (shown && borderOver) border(e, box);
  if (shown && more.paintAfterFn) draw(e, box, true);
  // The overlay walks the whole subtree itself, so it starts only where the parent does not carry
  // the flag; otherwise nested boxes would be outlined repeatedly.
  if ((e->flags & flagDebug) && (!e->parent || !(e->parent->flags & flagDebug))) debug(e);
  if (shown && e->ls.kind != kindInput && (e->flags & flagFocusable) && !(e->flags & flagOwnRing) &&
      e->id == rt->focused && rt->focusVisible) {
    // Noted before the window's focus is tested, so it is recorded even when no ring is drawn.
    rt->focusRead = true;
    if (rt->windowFocused) FocusRing(box, e->radius);
  }
  opacity = savedOpacity;
  opaque = savedOpaque;
  // Drops the opaque boxes of this subtree so that siblings do not count them as their backdrop.
  // Holes stay in the list until the frame ends.
  under.resize(underLen);
}

void Painter::debug(node* e) {
  float saved = opacity;
  // The lines are drawn at full strength even inside a faded element.
  opacity = 1;
  const float none[4] = {0, 0, 0, 0};
  std::vector<node*> stack{e};
  while (!stack.empty()) {
    node* n = stack.back();
    stack.pop_back();
    // Skips the descendants too, since children are pushed only at the end of the loop body.
    if ((n->flags & flagInvisible) || n->hidden) continue;
    const float* mg = n->ls.margin;
    float mx = marginX(n), my = marginY(n);
    if (mx > 0 || my > 0) {
      // An infinite margin has no length to draw and counts as 0 here.
      auto side = [](float v) { return std::isinf(v) ? 0.0f : v; };
      fill(Rect{n->x - side(mg[sideLeft]), n->y - side(mg[sideTop]), n->w + mx, n->h + my}, none, Color{}, 1,
           marginLine);
    }
    if (padX(n) > 0 || padY(n) > 0) fill(contentBox(n), none, Color{}, 1, contentLine);
    fill(Rect{n->x, n->y, n->w, n->h}, none, Color{}, 1, boxLine);
    // Children in order: pushed last to first.
    size_t at = stack.size();
    for (node* c = n->first; c; c = c->next) stack.insert(stack.begin() + static_cast<std::ptrdiff_t>(at), c);
  }
  opacity = saved;
}

// Takes padding and border off each side. A box 100 wide with 8 of padding and a border of 1 on
// both sides has its content 9 in from the left and 82 wide. The size is not limited at 0, so
// padding larger than the box gives a negative one.
Rect contentBox(const node* e) {
  const float* p = e->ls.pad;
  const float* b = e->ls.border;
  return Rect{e->x + p[sideLeft] + b[sideLeft], e->y + p[sideTop] + b[sideTop],
              e->w - p[sideLeft] - p[sideRight] - b[sideLeft] - b[sideRight],
              e->h - p[sideTop] - p[sideBottom] - b[sideTop] - b[sideBottom]};
}

}  // namespace vexa::ui
