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
#include "vexa/ui/measure.h"
#include "vexa/ui/node.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/textraster.h"
#include "vexa/ui/transform.h"
#include "vexa/ui/values.h"
#include "vexa/ui/webview.h"

namespace vexa::ui {

class engine;
class Painter;
class Path;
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
  // Paths (the wave of wavy underlines).
  std::function<void(Painter&, const Path&, float width, Color c)> strokePath;
  // Inline runs of a paragraph, text fields, effect and cached layers (true: painted), colour
  // transitions, content transitions (true: painted), materials.
  std::function<void(Painter&, node*)> paintInline;
  std::function<void(Painter&, node*)> paintInput;
  std::function<bool(Painter&, node*)> paintEffect;
  std::function<void(Painter&, node*)> animateColors;
  std::function<bool(Painter&, node*, const spanPaint*, float x, float y, const textStyle&)> contentText;
  std::function<bool(Painter&, node*)> contentImage;
  std::function<bool(Painter&, node*, Rect box, Color c)> contentIcon;
  std::function<void(Painter&, node*, Rect box, const float radius[4])> paintMaterial;
  // A draw callback asked for frames: partial repaint may run it alone next time.
  std::function<void(Painter&, node*, bool after)> registerPart;
  // Partial-repaint baselines after a full paint.
  std::function<void()> recordBaselines;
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

class Painter {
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
  // Strokes a path (drawn by the path part when it is there).
  void StrokePath(const Path& path, float width, Color c);
  // The visible part of the clip in the current local coordinates.
  Rect Visible() const;
  float Scale() const { return scale; }
  base::MonoTime Now() const;
  bool Accelerated() const;
  // Another frame at the display rate; at no more than fps; at Now() + d.
  void AnimationFrame();
  void AnimationFrameRate(float fps);
  void After(base::Duration d);

  // --- State of the walk.
  engine* rt = nullptr;
  scene::Scene* s = nullptr;
  float scale = 1;
  float opacity = 1;
  Rect clip;
  Affine transform;
  node* inlineNode = nullptr;  // the text element whose own text is being painted
  const Theme* theme = nullptr;
  bool opaque = false;
  std::vector<opaqueBox> under;
  std::vector<Rect> holes;
  bool cull = false;
  bool drawing = false;
  bool asked = false;

  // --- The walk (paint.cc).
  void element(node* e);
  void add(scene::Op op);
  void pushClip(Rect r, const float radii[4]);
  bool covered(Rect r) const;
  bool visible(Rect r, float margin) const;
  scene::Rect snap(Rect r) const;
  void debug(node* e);
  void draw(node* e, Rect box, bool after);
  const Theme& themeOrContext() const;
  textRaster& text() const;

  // --- Boxes (boxpaint.cc).
  float borderPx(float w) const;
  scene::Op paintedFill(Rect r, float radius);
  void fill(Rect r, const float radius[4], Color bg, float bw, Color bc);
  void background(node* e, Rect box, bool withBorder);
  void border(node* e, Rect box);
  void gradient(scene::Op& op, const LinearGradient& g);
  void conic(scene::Op& op, const ConicGradient& g);
  void radial(scene::Op& op, const RadialGradient& g);
  scene::Range stops(std::span<const GradientStop> list);
  void shadow(Rect box, const float rad[4], const ui::shadow& sh);
  void insetShadow(Rect box, const float rad[4], const float bw[4], const ui::shadow& sh);
  void dividers(node* e);
  void divider(bool row, float at, float lo, float hi, float width, Color c);

  // --- Text (textpaint.cc).
  void textLayout(const laidText* l, float x, float y, Color color, const textStyle& ts, const spanPaint* sp);
  void textBackgrounds(const laidText* l, float x, float y, const textStyle& ts, const spanPaint* sp);
  void textForeground(const laidText* l, float x, float y, Color color, const textStyle& ts, const spanPaint* sp);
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
  uint16_t glyphWide(Color c);

  // --- Web views (webview.cc).
  void hole(node* e);

 private:
  bool inlineMoves() const;
};

// Where an image of w × h lands in box (dst) and which fraction of it shows (src).
struct fitResult {
  Rect dst, src;
};
fitResult fitIn(Rect box, float w, float h, ui::Fit fit);

// An element's content box: inside its paddings and borders (not clamped).
Rect contentBox(const node* e);

// Extended colours of an op's fill, second fill and border: the ones that count.
scene::WideColors wideSet(const Color* c, const Color* c2, const Color* border);
// Files an entry in the scene's wide list: the last entry again, 0 when full, else a new one.
uint16_t addWide(scene::Scene& s, const scene::WideColors& w);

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
  // Frame requests of draw callbacks and the drawing API.
  bool repainting = false, repaintFull = false, untracked = false;
  float repaintRate = 0;
  base::MonoTime repaintAt{}, wakeAt{};
  paintLinks links;
};

// The painter's record of a window, made on first use.
paintRecord& paintOf(engine& rt);
// Paints the committed tree of a full frame into s (w, h: window size in points).
void paintFrame(engine& rt, scene::Scene& s, node* root, float w, float h, float scale);
// Installs the painter's parts of the commit (web-view notes) into the engine.
void installPainter(engine& rt);
// A frame at t (an earlier request wins), as the build context's After.
void askFrameAt(engine& rt, base::MonoTime t);

// The process's text system for painting; installText makes t it (null: the stand-in).
textRaster& sharedTextRaster();
void installTextRaster(textRaster* t);

}  // namespace vexa::ui
