#pragma once

// The painter: after layout and commit, one walk of the element tree turns it into the frame's
// scene, a flat list of device-pixel drawing operations with side lists of glyphs, gradient
// stops and wide colours. Each element paints, in a fixed order, its shadows, background,
// content (text, image, icon), clipped children, scroll bars, border, focus ring and the output
// of its draw callbacks. Opacity multiplies down the tree, clips narrow it, children whose ink
// box misses the clip are skipped, and the painter tracks which areas lie on an opaque
// background so that glyphs there may use subpixel masks.
//
// The same Painter is the drawing API of draw callbacks: its calls work in window logical
// units, inherit the current transform, clip, opacity and theme, and emit ops exactly as the
// element painter does. Every op goes through `add`, which applies the current transform.
//
// Everything runs on the window's UI thread inside a frame; painting allocates nothing of its
// own beyond the growth of the scene's lists.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "vexa/internal/scene/scene.h"
#include "vexa/ui/affine.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/color.h"
#include "vexa/ui/effects.h"
#include "vexa/ui/flatmap.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/node.h"
#include "vexa/ui/pathpaint.h"
#include "vexa/ui/scrollbar.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/textraster.h"
#include "vexa/ui/transform.h"
#include "vexa/ui/values.h"
#include "vexa/ui/webview.h"

namespace vexa::ui {

class engine;
class Painter;
class Path;
class TextLayout;
struct state;
struct Theme;

// An opaque background of the current ancestry, and how many holes were cut before it.
struct opaqueBox {
  Rect r;
  int holes = 0;
};

struct ImageOptions {
  bool FlipX = false, FlipY = false;
  Color Tint;  // the zero colour: none
};

// One decoration request, from a text style or a span.
struct decoration {
  bool underline = false, wavy = false, dotted = false, strike = false;
  Color color;  // alpha 0: the text colour
  float thick = 0;
};

// Rich-text paint of one text element: per span its colour, background and decorations, and
// the rune index where the matching text span ends.
struct paintSpan {
  Color color;       // alpha 0: the text colour
  Color background;  // alpha 0: none
  decoration deco;
  float radius = 0;  // above 0: the background is a padded rounded box around the glyphs
  float shift = 0;   // the run's baseline shift
};
struct spanPaint {
  std::vector<paintSpan> spans;
  std::vector<int> ends;  // ascending, one per span
  // The span of a rune: the first whose end exceeds it, -1 for none.
  int spanAt(int cluster) const;
  // Maximal runs of a line's glyphs in one span: fn(span, first glyph, end glyph, left, right).
  void runs(const textLine& line, const std::function<void(int, int, int, float, float)>& fn) const;
};

// A run of neighbouring glyphs that the text system may rasterise as one image.
// The glyphs one layout made at one place under one painter state: painting it again while
// nothing they depend on changed copies them instead of asking the raster glyph by glyph.
struct glyphMemo {
  laidTextRef l;  // held, so that a new layout at the same address never matches
  float x = 0, y = 0, scale = 0, opacity = 0;
  Color color;
  Rect clip;
  bool opaque = false;
  uint64_t atlases[2] = {0, 0}, text = 0;
  const void* raster = nullptr;
  const void* atlasOf[2] = {nullptr, nullptr};
  scene::TextParams params;
  std::vector<scene::Glyph> glyphs;

  void clear() {
    l.reset();
    glyphs.clear();
  }
};

struct glyphRun {
  const textFont* font = nullptr;
  Shade shade = 0;
  std::vector<uint32_t> ids;
  std::vector<float> pens;
  std::vector<scene::Glyph> glyphs;
  glyphImage last;

  void add(Painter& p, const textFont* f, uint32_t id, const glyphImage& gi, float pen, const scene::Glyph& sg,
           Shade shade, float baseline);
  void flush(Painter& p, float baseline);
  void clear();
};

// A face for the shaping API, and one shaped glyph of it.
struct FontMetrics {
  float Ascent = 0, Descent = 0, LineGap = 0;
};
struct Font {
  std::string Family;
  float Size = 0;
  int Weight = 0;
  bool Italic = false;
  std::string Features, Lang;
  float LineHeight = 0;
  bool Thicken = false, Antialiased = false;

  FontMetrics Metrics() const;
};
struct Glyph {
  int Cluster = 0, Runes = 0;
  float X = 0, Advance = 0;
  const textFont* font = nullptr;  // none: not drawn
  uint32_t id = 0;
  bool thick = false, flat = false;
};
// Shapes s on one line; line breaks do not move glyphs down.
std::vector<Glyph> Shape(std::string_view s, const Font& f);
// Appends runes shaped one by one; false (dst as it was) when they need full shaping.
std::pair<std::vector<Glyph>, bool> AppendShapeAlone(std::vector<Glyph> dst, std::u32string_view runes,
                                                     const Font& f);

// The selection of a selectable text's editor, as painting reads it.
struct textSelectionRange {
  uint64_t scope = 0;  // text scope of the state; 0 none
  int start = 0, end = 0;
};

// What painting calls of the parts built elsewhere; an empty function means the part is not
// there and its step draws nothing (or, for the questions, answers no).
struct paintLinks {
  // Inline runs of a paragraph, text fields, colour transitions, content transitions (true:
  // painted).
  std::function<void(Painter&, node*)> paintInline;
  std::function<void(Painter&, node*)> paintInput;
  std::function<void(Painter&, node*)> animateColors;
  std::function<bool(Painter&, node*, const spanPaint*, float x, float y, const textStyle&)> contentText;
  std::function<bool(Painter&, node*)> contentImage;
  std::function<bool(Painter&, node*, Rect box, Color c)> contentIcon;
  // The inspector's highlight and the value-drag preview, over the finished tree.
  std::function<void(Painter&)> inspectorHighlight;
  std::function<void(Painter&, float w, float h)> paintDrag;
  // A list container's row: its index (-1 for a child that is not a row) and the row count.
  std::function<std::pair<int, int>(const node* list, const node* child)> listRow;
  // Rich-text spans of a text element.
  std::function<const spanPaint*(node*)> paintSpans;
  // Selection of a selectable text's editor, and the active cross-element selection scope.
  std::function<std::optional<textSelectionRange>(state*)> selection;
  std::function<uint64_t()> activeScope;
  // The window: occluded, drawing with the GPU, a frame wanted at a time, web views placed.
  std::function<bool()> occluded;
  std::function<bool()> accelerated;
  std::function<void(base::MonoTime)> wakeAt;
  std::function<void(const std::vector<placedWebView>&)> placeWebViews;
};

class Painter : public pathHost {
 public:
  // --- Drawing for draw callbacks; rectangles, radii and widths in logical units.
  void Fill(Rect r, Color c, float radius = 0);
  void FillGradient(Rect r, const LinearGradient& g, float radius = 0);
  void FillConicGradient(Rect r, const ConicGradient& g, float radius = 0);
  void FillRadialGradient(Rect r, const RadialGradient& g, float radius = 0);
  // An outline of width max(1, round(width × scale)) device pixels inside r.
  void Stroke(Rect r, Color c, float radius, float width);
  void StrokeDashed(Rect r, Color c, float radius, float width);
  void Shadow(Rect r, float radius, float x, float y, float blur, float spread, Color c);
  // An axis-aligned bar through the two points along the dominant axis.
  void Line(float x0, float y0, float x1, float y1, float width, Color c);
  // s at size with its first line box's top-left at (x, y).
  void Text(float x, float y, std::string_view s, float size, Color c);
  void Image(const ImageSource& src, Rect r, ui::Fit fit);
  // The src rectangle of b (image pixels; empty: the whole image) into dst.
  void ImageRegion(const Bitmap& b, Rect src, Rect dst, const ImageOptions& o = {});
  void Icon(const SVG& s, Rect r, Color c);
  void FocusRing(Rect r, const float radius[4]);
  void Clip(Rect r, float radius, const std::function<void()>& fn);
  // fn drawn through t applied about the pivot (ox, oy).
  void Transform(const ui::Transform& t, float ox, float oy, const std::function<void()>& fn);
  // A shaped run with its start at x and its baseline at y.
  void Glyphs(std::span<const ui::Glyph> glyphs, float x, float y, Color c);
  // The first line of a layout, each cluster in its own colour.
  void TextLine(const laidText* l, float x, float y, const std::function<Color(int)>& color);
  // Rich text laid out at a wrap width with its top-left at (x, y), and only measured; the
  // size. A text layout object with its top-left at (x, y).
  std::pair<float, float> RichText(const std::vector<Span>& spans, float x, float y, float width);
  std::pair<float, float> MeasureText(const std::vector<Span>& spans, float width);
  void TextLayout(const ui::TextLayout* layout, float x, float y, Color c);
  // Paths in logical units, filled by the non-zero rule or stroked with their caps, joins,
  // dashes and trims; widths in logical units.
  void FillPath(const Path& path, Color c);
  void FillPathGradient(const Path& path, const LinearGradient& g);
  void FillPathConicGradient(const Path& path, const ConicGradient& g);
  void StrokePath(const Path& path, float width, Color c);
  void StrokePathGradient(const Path& path, float width, const LinearGradient& g);
  void StrokePathConicGradient(const Path& path, float width, const ConicGradient& g);
  // Round caps and joins; a point that is not finite breaks the line.
  void StrokePolyline(std::span<const Point> points, float width, Color c);
  // The toolkit's overlay scrollbar for s in the theme's colour (st's colour tints it).
  void Scrollbar(const ui::Scrollbar& s, const ScrollbarState& st);
  // The visible part of the clip in the current local coordinates.
  Rect Visible() const override;
  float Scale() const { return scale; }
  base::MonoTime Now() const;
  bool Accelerated() const override;
  // Another frame at the display rate; at no more than fps; at Now() + d.
  void AnimationFrame();
  void AnimationFrameRate(float fps);
  void After(base::Duration d);

  // --- Materials and shader effects (effectpaint.cc); rectangles in logical units.
  // The theme of the nearest ancestor that set one, else the window's.
  const ui::Theme& Theme() const;
  // The colour as shader inputs: sRGB fractions and its extended-range form.
  std::pair<scene::Vec4, scene::Vec4> EffectColor(Color c);
  // fx over the rounded rectangle r with parameters p0..p4, the backdrop blurred by blur
  // device pixels when fx reads it.
  void Effect(const scene::Effect* fx, Rect r, std::array<float, 4> radii, float blur,
              const std::array<scene::Vec4, 5>& params);
  // Where the backdrop of an effect over r with that blur lies; inset in device pixels.
  ui::EffectBackdrop EffectBackdrop(Rect r, float blur, Point inset);
  // n zeroed uniform words of this frame's shared list.
  ShaderWords EffectWords(int n);
  void ShaderEffect(const scene::Effect* fx, Rect r, float radius, const ShaderInput& in);
  // Runs fn and turns the glyph runs it drew into fx filling the glyphs' shapes; colour
  // glyphs keep their colours and are drawn after the fill.
  void ShaderFill(const scene::Effect* fx, Rect box, const ShaderInput& in, const std::function<void()>& fn);

  // --- State of the walk.
  engine* rt = nullptr;
  scene::Scene* s = nullptr;
  float scale = 1;
  float opacity = 1;
  Rect clip;
  Affine transform;
  node* inlineNode = nullptr;  // the text element whose own text is being painted
  const ui::Theme* theme = nullptr;
  bool opaque = false;
  std::vector<opaqueBox> under;
  std::vector<Rect> holes;
  bool cull = false;
  bool drawing = false;
  bool asked = false;

  // --- The walk (paint.cc).
  void element(node* e);
  void add(const scene::Op& op) override;
  void pushClip(Rect r, const float radii[4]);
  bool covered(Rect r) const;
  bool visible(Rect r, float margin) const;
  scene::Rect snap(Rect r) const;
  void debug(node* e);
  void draw(node* e, Rect box, bool after);
  const ui::Theme& themeOrContext() const;
  textRaster& text() const;

  // --- Boxes (boxpaint.cc).
  float borderPx(float w) const;
  scene::Op paintedFill(Rect r, float radius);
  void fill(Rect r, const float radius[4], Color bg, float bw, Color bc);
  void background(node* e, Rect box, bool withBorder);
  void border(node* e, Rect box);
  void gradient(scene::Op& op, const LinearGradient& g) override;
  void conic(scene::Op& op, const ConicGradient& g) override;
  void radial(scene::Op& op, const RadialGradient& g);
  scene::Range stops(std::span<const GradientStop> list);
  void shadow(Rect box, const float rad[4], const ui::shadow& sh);
  void insetShadow(Rect box, const float rad[4], const float bw[4], const ui::shadow& sh);
  void dividers(node* e);
  void divider(bool row, float at, float lo, float hi, float width, Color c);

  // --- Text (textpaint.cc).
  void textLayout(const laidText* l, float x, float y, Color color, const textStyle& ts, const spanPaint* sp);
  // What textLayout paints under the glyphs: line and span backgrounds, the selection.
  void textUnder(const laidText* l, float x, float y, const textStyle& ts, const spanPaint* sp);
  void textBackgrounds(const laidText* l, float x, float y, const textStyle& ts, const spanPaint* sp);
  void textForeground(const laidText* l, float x, float y, Color color, const textStyle& ts, const spanPaint* sp);
  // The same, through a memo of the last time l was painted.
  void textForeground(const laidTextRef& l, float x, float y, Color color, const textStyle& ts, const spanPaint* sp,
                      glyphMemo& memo);
  void decorations(const laidText& l, int li, int i, int j, float x, float y, const decoration& d, Color c);
  void decorationRun(const laidText& l, int li, int i, int j, float x, float y, const decoration& d, Color c);
  void wave(float x0, float x1, float y, float thick, Color c);
  void dots(float x0, float x1, float bottom, float thick, Color c);
  void textObjects(const laidText* l, float x, float y, const std::function<void(Painter&, int, Rect)>& fn);
  uint8_t glyphAlpha(uint8_t a) const;
  // The scene glyph of an image at a pen on a device baseline, and the op of glyphs from g0.
  scene::Glyph sceneGlyph(const glyphImage& gi, float pen, float baseline, Color c);
  void glyphsOp(size_t g0);

  // --- Images and scroll bars (imagepaint.cc).
  void image(node* e);
  void drawBitmap(const Bitmap& b, Rect box, ui::Fit fit, const float radius[4], bool gray);
  void scrollbars(node* e);
  void scrollThumbFill(Rect bar, bool horizontal, bool dragging, Color c);

  // --- Icons and pictures (svgicon.cc).
  void drawIcon(const SVG& s, Rect r, Color c, float rotate);
  void drawSVG(const SVG& s, Rect box, ui::Fit fit, const float radius[4], Color current, bool gray);

  // --- Wide colours (wide.cc): 0 for none; a null colour adds nothing.
  uint16_t wide(const Color* c, const Color* c2, const Color* border);
  uint16_t glyphWide(Color c) override;

  // --- What the path painter asks of its host (pathpaint.h).
  float pixelScale() const override { return scale; }
  float alpha() const override { return opacity; }
  void setAlpha(float o) override { opacity = o; }
  scene::Scene& scene() override { return *s; }
  pathCell mask(uint64_t key, const std::function<pathPixels()>& draw) override;
  uint16_t opWide(const Color* c, const Color* c2) override { return wide(c, c2, nullptr); }

  // --- Web views (webview.cc).
  void hole(node* e);

  // --- Effect, blur and cached layers (layers.cc): true when e was dealt with there.
  bool paintEffect(node* e);
  // The painter's transform in device pixels, as add applies it.
  Affine deviceTransform() const;

 private:
  bool inlineMoves() const;
};

// Where an image of w × h lands in box (dst) and which fraction of it shows (src).
struct fitResult {
  Rect dst, src;
};
fitResult fitIn(Rect box, float w, float h, ui::Fit fit);

// How far an element's outer shadows reach beyond its box.
float shadowReach(const node* e);

// An element's content box: inside its paddings and borders (not clamped).
Rect contentBox(const node* e);

// Extended colours of an op's fill, second fill and border: the ones that count.
scene::WideColors wideSet(const Color* c, const Color* c2, const Color* border);
// Files an entry in the scene's wide list: the last entry again, 0 when full, else a new one.
uint16_t addWide(scene::Scene& s, const scene::WideColors& w);

// A draw callback of the last full paint that asked for frames, or that was asked to repaint
// from outside a frame: a repaint frame runs it alone with the painter as it was and splices
// its new ops in place of its old ones.
struct paintPart {
  node* e = nullptr;  // valid until the next pass
  bool after = false;  // the draw-over callback
  bool asked = false;  // it asked for frames: every repaint frame runs it
  Rect box;
  int start = 0, end = 0;  // its ops in the current scene
  Painter painter;         // the whole state just before it ran, opaque boxes and holes included
  int from = 0, to = 0;    // ops of its latest re-run
};

// Partial repaint's bookkeeping.
struct partialRecord {
  std::vector<paintPart> drawn;
  size_t partsBase = 0;  // side-list entries after the last full paint
  uint64_t atlases[2] = {0, 0};
  uint64_t partTransient = 0;  // transient glyph uses of registered callbacks in the full paint
  bool transient = false;      // the full paint used transient glyphs elsewhere
  bool untracked = false;      // the last paint asked for a frame outside a tracked callback
  std::vector<scene::Op> partOps;
  std::vector<scene::Group> partGroups;
  uint64_t partPaints = 0;
  // Elements asked to repaint from outside a frame: full paints keep their callbacks too.
  std::vector<uint64_t> watched;
  std::vector<paintPart*> runs;  // the parts of the current repaint
  int ran = 0;                   // how many parts the last repaint ran
};

// The painter's record of one window: the painter, its scratch, caches and counters, what it
// asks of the frame loop, and the links to the parts built elsewhere.
struct paintRecord {
  Painter painter;
  uint64_t paints = 0;
  uint64_t culled = 0;  // children skipped by their ink box, over all paints
  uint64_t transientAtStart = 0;  // the text system's transient glyph uses when the paint began
  textRaster* text = nullptr;  // null: the process's
  glyphRun run;     // shared by text layouts
  glyphRun ownRun;  // the fresh joiner of each Glyphs call
  svgRecord svgs;
  webRecord web;
  textStyle style;  // scratch of the element being painted
  std::vector<Rect> rects;
  std::vector<textSpan> spans;
  pathRecord paths;  // buffers of every path drawn
  Path wave;         // the last wavy underline
  scene::Scene* frame = nullptr;  // the window's scene, which canvases are listed in
  std::vector<scene::Op> fillOps;  // scratch of ShaderFill
  std::vector<std::pair<node*, Affine>> worlds;  // world transforms kept while a layer renders
  partialRecord parts;
  Painter saved;  // the painter before a draw callback ran
  // A frame the video player asked for, when no wake-up link is there.
  base::MonoTime wakeAt{};
  paintLinks links;
  // The glyphs of text elements as last painted, by element id, with the paint that last used
  // them; how many this paint used.
  struct textMemo {
    uint64_t paint = 0;
    glyphMemo glyphs;
  };
  idMap<textMemo> texts;
  size_t textsUsed = 0;
  std::vector<uint64_t> goneTexts;  // scratch of the sweep
};

// The glyph memo of the text element id in this paint.
glyphMemo& textMemoOf(paintRecord& rec, uint64_t id);

// The painter's record of a window, made on first use.
paintRecord& paintOf(engine& rt);
// Paints the committed tree of a full frame into s (w, h: window size in points).
void paintFrame(engine& rt, scene::Scene& s, node* root, float w, float h, float scale);
// Installs the painter's parts of the commit (web-view notes) into the engine.
void installPainter(engine& rt);
// A repaint frame that runs only the draw callbacks that asked for frames and those of the
// engine's partsNow, and splices their ops into the kept scene; false when everything must be
// painted.
bool repaintParts(engine& rt);
// What a later partial repaint is checked against, after a full paint into s that made
// transientUses transient glyph images.
void recordBaselines(engine& rt, const scene::Scene& s, uint64_t transientUses);
// A frame at t (an earlier request wins), as the build context's After.
void askFrameAt(engine& rt, base::MonoTime t);

// The process's text system for painting; installText makes t it (null: the stand-in).
textRaster& sharedTextRaster();
void installTextRaster(textRaster* t);

}  // namespace vexa::ui
