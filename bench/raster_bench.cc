// The CPU renderer against cairo, both drawing one description of a typical 1920 × 1080 UI
// frame: a sidebar and a top bar, rounded cards with borders and drop shadows and rounded
// clips, 2,000 runs of text, a few images, buttons and dividers. Each benchmark runs both
// sides in the same run and reports their times and ratio:
//   BM_FullFrame:    every pixel redrawn;
//   BM_DamageFrame:  one line of text changed (the renderer redraws its damage; cairo redraws
//                    the same rectangle, clipped, drawing only the items that touch it), also
//                    as a fraction of the renderer's full frame.
// BM_FullFrame/1 limits the renderer to one thread: its work per core against cairo's.
// Steady frames of the renderer allocate nothing: a counting allocator reports the
// allocations per frame of both kinds of frame.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "vexa/internal/raster/pool.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/internal/scene/scene.h"
#include "bench/report.h"

namespace {

using vexa::scene::Color;
using vexa::scene::Rect;
namespace scene = vexa::scene;
namespace raster = vexa::raster;

// Shared by the scene, the cairo target and the surface that wraps the renderer's pixels, so the
// sizes can't drift apart.
constexpr int W = 1920, H = 1080;

// One run of text at absolute frame positions. The cairo side uses bounds to skip runs outside its
// clip.
struct Text {
  std::vector<cairo_glyph_t> glyphs;  // at whole-pixel pen positions
  Color color;
  Rect bounds;
};
struct Card {
  Rect r;
  float radius;
};
// image is an index into the fixture's pictures, and on the renderer's side into the images
// converted from them in the same order.
struct ImageItem {
  int image;
  Rect dst;
  float radius;
};
// A border of 0 means none; otherwise both sides draw it along the bottom edge alone.
struct Fill {
  Rect r;
  float radius;
  Color color;
  float border = 0;
  Color borderColor{};
};

// Everything one frame shows, in painting order per kind: fills, then cards (shadow, fill,
// border, clip, contents), then free text.
struct Description {
  std::vector<Fill> fills;
  std::vector<Card> cards;
  // Holds indexes into texts. This list and cardImages run parallel to cards, one entry per card.
  std::vector<std::vector<int>> cardTexts;  // text runs inside each card's clip
  std::vector<std::vector<ImageItem>> cardImages;
  std::vector<Text> texts;
  std::vector<Text> alternate;  // the changed line's second text
  int changed = 0;              // index of the line that changes
  std::vector<bool> inCard;     // per text: drawn inside a card's clip
  int free = 0;                 // texts before this one are drawn before the cards
};

// Glyph masks rasterised once by cairo into the renderer's atlas, keyed by glyph index.
struct GlyphCells {
  // u and v locate the mask in the atlas, w and h are its size, and dx and dy lead from the
  // glyph's pen position to the mask's top left corner.
  struct Cell {
    int u = 0, v = 0, w = 0, h = 0, dx = 0, dy = 0;
  };
  scene::Atlas atlas{1, 512, 512};
  // The glyph index suffices as a key because there is a single font and pens sit on whole pixels,
  // so one mask fits each use of a glyph.
  std::map<unsigned long, Cell> cells;
};

// Builds the 13-pixel font that both sides use. Gray antialiasing suits the one-channel masks, and
// hinted metrics round the advances to whole pixels. The scaled font keeps its own references, so
// the face and options can be released here; the caller destroys the result.
cairo_scaled_font_t* makeFont() {
  cairo_font_face_t* face = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t m, id;
  cairo_matrix_init_scale(&m, 13, 13);
  cairo_matrix_init_identity(&id);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
  cairo_scaled_font_t* f = cairo_scaled_font_create(face, &m, &id, opts);
  cairo_font_options_destroy(opts);
  cairo_font_face_destroy(face);
  return f;
}

// Lets cairo turn the text into glyphs, then rounds each pen position so that masks rasterised
// once at a whole offset match what cairo draws. The y argument is the baseline.
Text shape(cairo_scaled_font_t* font, const std::string& s, double x, double y, Color c) {
  cairo_glyph_t* gl = nullptr;
  int n = 0;
  cairo_scaled_font_text_to_glyphs(font, x, y, s.data(), int(s.size()), &gl, &n, nullptr, nullptr, nullptr);
  Text t;
  for (int i = 0; i < n; i++) t.glyphs.push_back({gl[i].index, std::round(gl[i].x), std::round(gl[i].y)});
  // The null array passed in made cairo allocate this one, so it has to be returned with cairo's
  // own call.
  cairo_glyph_free(gl);
  t.color = c;
  // Takes 8 pixels as the width of the last glyph. A run without glyphs ends where it starts and
  // gets zero width.
  double end = t.glyphs.empty() ? x : t.glyphs.back().x + 8;
  // The box runs from 13 pixels above the baseline to 4 below: a baseline at 100 gives 87 to 104.
  t.bounds = {float(x), float(y - 13), float(end - x), 17};
  return t;
}

// Rasterises a glyph on first use and answers from the map afterwards, so a glyph takes up atlas
// space once.
GlyphCells::Cell cellFor(GlyphCells& g, cairo_scaled_font_t* font, unsigned long index) {
  auto it = g.cells.find(index);
  if (it != g.cells.end()) return it->second;
  cairo_glyph_t one{index, 0, 0};
  cairo_text_extents_t e;
  cairo_scaled_font_glyph_extents(font, &one, 1, &e);
  GlyphCells::Cell c;
  // Rounds outward and leaves a margin for antialiased edges. With a bearing of 0.6 and a width of
  // 6.2, dx is -1 and w is 10: the cell spans -1 to 9 around ink from 0.6 to 6.8.
  c.dx = int(std::floor(e.x_bearing)) - 1, c.dy = int(std::floor(e.y_bearing)) - 1;
  c.w = int(std::ceil(e.width)) + 3, c.h = int(std::ceil(e.height)) + 3;
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, c.w, c.h);
  cairo_t* cr = cairo_create(a8);
  cairo_set_scaled_font(cr, font);
  // Negating the offsets puts the pen inside the cell: with dx = -1 it stands at x = 1.
  cairo_glyph_t at{index, double(-c.dx), double(-c.dy)};
  cairo_show_glyphs(cr, &at, 1);
  cairo_destroy(cr);
  // cairo requires a flush before its pixels are read directly.
  cairo_surface_flush(a8);
  auto cell = g.atlas.Alloc(c.w, c.h);
  c.u = cell.X, c.v = cell.Y;
  int stride = cairo_image_surface_get_stride(a8);
  const uint8_t* data = cairo_image_surface_get_data(a8);
  // cairo pads A8 rows to a multiple of four bytes, so a 10-pixel row has a stride of 12 and the
  // stride must be passed apart from the width.
  g.atlas.Put(c.u, c.v, c.w, c.h, {data, size_t(stride) * c.h}, stride);
  cairo_surface_destroy(a8);
  g.cells[index] = c;
  return c;
}

// fillLines takes its index modulo 20, the number of words here, so a change to the list must
// change both.
const char* words[] = {"terminal", "pane", "git", "agent", "review", "diff", "ok", "split", "commit", "main",
                       "idle", "build", "tests", "run", "notes", "fix", "src", "cd", "make", "log"};

// Short runs of text, one per word (as highlighted code and table cells come), filling the
// lines of a box at 16-pixel line spacing.
int fillLines(Description& d, cairo_scaled_font_t* font, Rect box, int n, int limit, Color c, Color dim,
              std::vector<int>* runs) {
  // limit caps the total in d.texts, not the runs added by this call. The first baseline lies 13
  // pixels into the box, so the ascent stays inside it.
  for (float y = box.Y + 13; y < box.Y + box.H && int(d.texts.size()) < limit; y += 16) {
    double x = box.X;
    for (int k = 0; int(d.texts.size()) < limit; k++, n++) {
      // n and k advance together, so the index moves by 8 within a line: from n = 0, words 0, 8,
      // 16, 4 and 12, then again from 0. k restarts with each line, which shifts the pattern. One
      // run in five is dimmed.
      Text t = shape(font, words[(n * 7 + k) % 20], x, y, n % 5 == 0 ? dim : c);
      double end = t.glyphs.empty() ? x : t.glyphs.back().x + 9;
      // A run that doesn't fit ends the line and is dropped. The break skips n++, so the next line
      // starts with the same n.
      if (end > box.X + box.W) break;
      t.bounds.W = float(end - x);
      // Recorded before the push, when the size is still the index that the run is about to get.
      if (runs) runs->push_back(int(d.texts.size()));
      d.texts.push_back(t);
      x = end + 5;
    }
  }
  // Handing n back lets the next box continue the word sequence instead of repeating it.
  return n;
}

Description describe(cairo_scaled_font_t* font) {
  Description d;
  Color text{30, 34, 40, 255}, dim{110, 116, 128, 255}, white{255, 255, 255, 255};
  d.fills.push_back({{0, 0, float(W), float(H)}, 0, {243, 244, 246, 255}});
  d.fills.push_back({{0, 0, 280, float(H)}, 0, {32, 35, 42, 255}});
  d.fills.push_back({{280, 0, float(W - 280), 56}, 0, white, 1, {220, 222, 228, 255}});
  // Six buttons from the right edge inward, the first at x = 1800 and the last at x = 1250.
  for (int i = 0; i < 6; i++) d.fills.push_back({{float(W - 120 - i * 110), 12, 96, 32}, 8, {70, 110, 230, 255}});
  for (int i = 0; i < 40; i++) d.fills.push_back({{12, float(72 + i * 24), 256, 1}, 0, {48, 52, 62, 255}});
  const int limit = 2000;
  int n = fillLines(d, font, {20, 64, 240, 980}, 0, 180, {220, 222, 230, 255}, {140, 146, 160, 255}, nullptr);
  // The limit counts the sidebar's runs too, so when those reach 180 the top bar adds at most 20.
  // The box is high enough for a single line.
  n = fillLines(d, font, {300, 20, 900, 20}, n, 200, text, dim, nullptr);
  d.free = int(d.texts.size());
  for (int row = 0; row < 3; row++) {
    for (int col = 0; col < 4; col++) {
      Card c{{float(310 + col * 400), float(86 + row * 330), 380, 310}, 12};
      d.cards.push_back(c);
      std::vector<int> runs;
      std::vector<ImageItem> imgs;
      // The card has already been pushed, so the pictures are taken in the order 1, 2, 0. A radius
      // of 20 on a 40-pixel square makes a circle.
      imgs.push_back({int(d.cards.size() % 3), {c.r.X + 16, c.r.Y + 16, 40, 40}, 20});
      // Shares the remaining runs among the cards still to come, this one included. With 200 texts
      // placed, the first card may take (2000 - 200) / 12 = 150; what a card can't fit is spread
      // over the later ones.
      int room = (limit - int(d.texts.size())) / (12 - int(d.cards.size() - 1));
      // Starts 12 pixels below the divider, which both sides draw 64 pixels into the card.
      n = fillLines(d, font, {c.r.X + 16, c.r.Y + 76, c.r.W - 32, c.r.H - 84}, n, int(d.texts.size()) + room, text, dim,
                    &runs);
      d.cardTexts.push_back(runs);
      d.cardImages.push_back(imgs);
    }
  }
  d.inCard.assign(d.texts.size(), false);
  for (const auto& runs : d.cardTexts) {
    for (int t : runs) d.inCard[size_t(t)] = true;
  }
  // The middle run of the sixth card, second row and second column. That card must hold at least
  // one run for the index to exist.
  d.changed = d.cardTexts[5][d.cardTexts[5].size() / 2];
  const Text& old = d.texts[size_t(d.changed)];
  // shape() placed the box 13 above the baseline, so adding 13 puts the new text on the same
  // baseline.
  Text alt = shape(font, "other", old.bounds.X, old.bounds.Y + 13, old.color);
  // Both versions share one box, so cairo's clip test treats them alike.
  alt.bounds.W = old.bounds.W;
  d.alternate.push_back(alt);
  return d;
}

// Renderer side -------------------------------------------------------------------------------

struct Ours {
  // The scene keeps a pointer to the atlas inside this member, so an Ours must stay where it was
  // constructed.
  GlyphCells glyphs;
  // Image ops hold raw pointers to these. Separate allocations keep the addresses valid while the
  // vector grows.
  std::vector<std::unique_ptr<scene::Image>> images;
  scene::Scene s;
  int changedOp = -1;
  // Copies of the changing line's glyphs in its two versions, the source for flip().
  std::vector<scene::Glyph> lineA, lineB;
  size_t changedStart = 0;
  bool flipped = false;
  raster::Renderer r;

  // Appends the run's glyphs to the shared list and then one op that names them as the range from
  // start up to, but not including, End. Ops and glyphs therefore grow in the same order, which
  // flip() depends on.
  void addText(cairo_scaled_font_t* font, const Text& t, std::vector<scene::Glyph>* copy = nullptr) {
    int start = int(s.Glyphs.size());
    for (const auto& g : t.glyphs) {
      auto c = cellFor(glyphs, font, g.index);
      // The pen position plus the cell's offset gives the top left corner. Source and target sizes
      // are equal, so the mask is used without scaling.
      s.Glyphs.push_back({.X = float(g.x + c.dx), .Y = float(g.y + c.dy), .W = float(c.w), .H = float(c.h),
                          .U = uint16_t(c.u), .V = uint16_t(c.v), .UW = uint16_t(c.w), .VH = uint16_t(c.h), .Color = t.color});
    }
    if (copy) copy->assign(s.Glyphs.begin() + start, s.Glyphs.end());
    s.Ops.push_back({.Kind = scene::OpGlyphs, .Start = start, .End = int(s.Glyphs.size())});
  }

  Ours(const Description& d, cairo_scaled_font_t* font, const std::vector<cairo_surface_t*>& pictures) {
    for (cairo_surface_t* p : pictures) {
      int w = cairo_image_surface_get_width(p), h = cairo_image_surface_get_height(p);
      auto img = std::make_unique<scene::Image>(w, h);
      const uint8_t* src = cairo_image_surface_get_data(p);
      // cairo stores ARGB32 as B, G, R, A on a little-endian machine, so the first and third bytes
      // trade places. A single index over w * h works because rows of this format have no padding.
      for (int i = 0; i < w * h; i++) {
        img->Pix[size_t(4 * i)] = src[4 * i + 2], img->Pix[size_t(4 * i + 1)] = src[4 * i + 1];
        img->Pix[size_t(4 * i + 2)] = src[4 * i], img->Pix[size_t(4 * i + 3)] = src[4 * i + 3];
      }
      images.push_back(std::move(img));
    }
    s.Reset(W, H, {243, 244, 246, 255});
    s.MaskAtlas = &glyphs.atlas;
    for (const Fill& f : d.fills) {
      scene::Op op{.Kind = scene::OpFill, .Rect = f.r, .Radii = {f.radius, f.radius, f.radius, f.radius}, .Color = f.color};
      // The third border value is the bottom edge, the strip that the cairo side draws as a
      // rectangle.
      if (f.border > 0) op.Border = {0, 0, f.border, 0}, op.BorderColor = f.borderColor;
      s.Ops.push_back(op);
    }
    for (int i = 0; i < d.free; i++) addText(font, d.texts[size_t(i)]);
    for (size_t c = 0; c < d.cards.size(); c++) {
      const Card& k = d.cards[c];
      scene::Radii rr{k.radius, k.radius, k.radius, k.radius};
      // The card's shape moved down by 8 pixels. It comes before the card's own fill, which then
      // covers the part beneath it.
      s.Ops.push_back({.Kind = scene::OpShadow, .Rect = {k.r.X, k.r.Y + 8, k.r.W, k.r.H}, .Radii = rr,
                       .Color = {0, 0, 0, 40}, .Blur = 24, .Cast = k.r, .CastRadii = rr});
      s.Ops.push_back({.Kind = scene::OpFill, .Rect = k.r, .Radii = rr, .Color = {255, 255, 255, 255}, .Border = {1, 1, 1, 1},
                       .BorderColor = {222, 224, 230, 255}});
      // Holds for the image, divider and text ops up to the matching OpPopClip at the end of this
      // iteration.
      s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = k.r, .Radii = rr});
      for (const ImageItem& im : d.cardImages[c]) {
        s.Ops.push_back({.Kind = scene::OpImage, .Rect = im.dst, .Radii = {im.radius, im.radius, im.radius, im.radius},
                         .Image = images[size_t(im.image)].get(),
                         .Src = {0, 0, float(images[size_t(im.image)]->W), float(images[size_t(im.image)]->H)}});
      }
      s.Ops.push_back({.Kind = scene::OpFill, .Rect = {k.r.X, k.r.Y + 64, k.r.W, 1}, .Color = {230, 232, 236, 255}});
      for (int t : d.cardTexts[c]) {
        // Both versions go through addText, so the atlas holds the glyphs of both before the first
        // frame and a flip adds no masks. The second op and its glyphs are then removed, which
        // leaves the scene showing the first text.
        if (t == d.changed) {
          changedOp = int(s.Ops.size());
          addText(font, d.texts[size_t(t)], &lineA);
          addText(font, d.alternate[0], &lineB);
          s.Ops.pop_back();  // the second text only provides the glyphs to swap in
          s.Glyphs.resize(s.Glyphs.size() - lineB.size());
          continue;
        }
        addText(font, d.texts[size_t(t)]);
      }
      s.Ops.push_back({.Kind = scene::OpPopClip});
    }
    for (size_t i = size_t(d.free); i < d.texts.size(); i++) {
      if (!d.inCard[i]) addText(font, d.texts[i]);
    }
    // Room for the longer of the two versions of the changing line.
    changedStart = size_t(s.Ops[size_t(changedOp)].Start);
  }

  // Swaps the changed line between its two texts, keeping the glyph list's other entries.
  void flip() {
    flipped = !flipped;
    // flipped selects the target version: true is the alternate text, false the original.
    const auto& to = flipped ? lineB : lineA;
    scene::Op& op = s.Ops[size_t(changedOp)];
    size_t have = size_t(op.End - op.Start);
    // A different length moves the glyphs behind the line, so later ranges need correcting. If the
    // line holds 700 to 704 and the new text has five glyphs, delta is 1 and a following run at
    // 704 to 709 becomes 705 to 710.
    if (to.size() != have) {
      s.Glyphs.erase(s.Glyphs.begin() + std::ptrdiff_t(changedStart), s.Glyphs.begin() + std::ptrdiff_t(changedStart + have));
      s.Glyphs.insert(s.Glyphs.begin() + std::ptrdiff_t(changedStart), to.begin(), to.end());
      // Signed, because going to the shorter text moves the later runs back.
      int delta = int(to.size()) - int(have);
      // Ops after this one refer to glyphs behind the line because addText appended both in step.
      // Other kinds of op have no glyph range to move.
      for (size_t i = size_t(changedOp) + 1; i < s.Ops.size(); i++) {
        if (s.Ops[i].Kind == scene::OpGlyphs) s.Ops[i].Start += delta, s.Ops[i].End += delta;
      }
      op.End = op.Start + int(to.size());
    } else {
      // With equal lengths the glyphs are overwritten in place and no range changes.
      std::copy(to.begin(), to.end(), s.Glyphs.begin() + std::ptrdiff_t(changedStart));
    }
  }
};

// cairo side ----------------------------------------------------------------------------------

void rounded(cairo_t* cr, Rect r, double radius) {
  // Adds an outline to the current path and leaves filling or clipping to the caller. Without a
  // radius a plain rectangle is enough.
  if (radius <= 0) {
    cairo_rectangle(cr, r.X, r.Y, r.W, r.H);
    return;
  }
  // Without a new sub-path, cairo would draw a line from the current point to the first arc.
  cairo_new_sub_path(cr);
  // Clockwise from the top right corner. cairo joins successive arcs with straight lines, which
  // form the sides, and closing the path adds the top edge.
  cairo_arc(cr, r.X + r.W - radius, r.Y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.X + r.W - radius, r.Y + r.H - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.X + radius, r.Y + r.H - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.X + radius, r.Y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void rgba(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0); }

// The comparisons are strict, so a shared edge doesn't count: a box from 0 to 280 doesn't touch a
// clip that starts at 280.
bool touches(const Rect& r, const scene::IntRect& clip) {
  return r.X < float(clip.Max.X) && r.X + r.W > float(clip.Min.X) && r.Y < float(clip.Max.Y) && r.Y + r.H > float(clip.Min.Y);
}

struct Theirs {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_surface_t* shadow = nullptr;  // the cards' blurred shadow mask, made once as toolkits cache it
  int shadowPad = 0;
  // References, not copies: the description and the pictures must outlive this object. The fixture
  // provides that, as it is never destroyed.
  const Description& d;
  cairo_scaled_font_t* font;
  const std::vector<cairo_surface_t*>& pictures;
  bool flipped = false;

  Theirs(const Description& desc, cairo_scaled_font_t* f, const std::vector<cairo_surface_t*>& p)
      : d(desc), font(f), pictures(p) {
    // The drop shadow: the card's shape blurred with a Gaussian of sigma 12 (three box blurs).
    const Card& k = d.cards[0];
    // Each of the three passes below can carry ink 10 pixels outward, 30 in all, so 36 pixels of
    // padding hold the whole blur. One mask serves all the cards because describe() gives them the
    // same size and radius.
    shadowPad = 36;
    int sw = int(k.r.W) + 2 * shadowPad, sh = int(k.r.H) + 2 * shadowPad;
    shadow = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
    cairo_t* cr = cairo_create(shadow);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    rounded(cr, {float(shadowPad), float(shadowPad), k.r.W, k.r.H}, k.radius);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(shadow);
    uint8_t* px = cairo_image_surface_get_data(shadow);
    int stride = cairo_image_surface_get_stride(shadow);
    // Holds one row or column of results. Writing them back after the line is finished keeps the
    // sums from reading pixels already blurred in this step.
    std::vector<int> tmp(size_t(std::max(sw, sh)));
    for (int pass = 0; pass < 3; pass++) {
      const int r = 10;
      for (int y = 0; y < sh; y++) {
        for (int x = 0; x < sw; x++) {
          int s = 0;
          // A window of 21 pixels. Clamping repeats the edge pixel outside the mask, and the
          // padding keeps those edges empty.
          for (int i = -r; i <= r; i++) s += px[y * stride + std::clamp(x + i, 0, sw - 1)];
          tmp[size_t(x)] = s / (2 * r + 1);
        }
        for (int x = 0; x < sw; x++) px[y * stride + x] = uint8_t(tmp[size_t(x)]);
      }
      // The same average down the columns. A row step followed by a column step equals one square
      // box, at far lower cost.
      for (int x = 0; x < sw; x++) {
        for (int y = 0; y < sh; y++) {
          int s = 0;
          for (int i = -r; i <= r; i++) s += px[std::clamp(y + i, 0, sh - 1) * stride + x];
          tmp[size_t(y)] = s / (2 * r + 1);
        }
        for (int y = 0; y < sh; y++) px[y * stride + x] = uint8_t(tmp[size_t(y)]);
      }
    }
    // Tells cairo that the pixels were changed behind its back; it must come after the last direct
    // write.
    cairo_surface_mark_dirty(shadow);
  }
  // Frees what this object created. The font and the pictures belong to the fixture.
  ~Theirs() {
    cairo_surface_destroy(shadow);
    cairo_surface_destroy(target);
  }

  // Uses the scaled font that draw() set on this context.
  void text(cairo_t* cr, const Text& t) {
    rgba(cr, t.color);
    cairo_show_glyphs(cr, t.glyphs.data(), int(t.glyphs.size()));
  }

  // Paints in the same order as the renderer's ops: fills, free texts, then card by card. The
  // target persists between calls, so a call with a small clip updates that part and leaves the
  // other pixels alone.
  void draw(const scene::IntRect& clip) {
    cairo_t* cr = cairo_create(target);
    cairo_set_scaled_font(cr, font);
    cairo_rectangle(cr, clip.Min.X, clip.Min.Y, clip.Dx(), clip.Dy());
    cairo_clip(cr);
    for (const Fill& f : d.fills) {
      if (!touches(f.r, clip)) continue;
      rgba(cr, f.color);
      rounded(cr, f.r, f.radius);
      cairo_fill(cr);
      if (f.border > 0) {
        rgba(cr, f.borderColor);
        cairo_rectangle(cr, f.r.X, f.r.Y + f.r.H - f.border, f.r.W, f.border);
        cairo_fill(cr);
      }
    }
    for (int i = 0; i < d.free; i++) {
      if (touches(d.texts[size_t(i)].bounds, clip)) text(cr, d.texts[size_t(i)]);
    }
    for (size_t c = 0; c < d.cards.size(); c++) {
      const Card& k = d.cards[c];
      // The mask's place in the frame, moved down by 8 and out by the padding. For the first card
      // at (310, 86) it starts at (274, 58).
      Rect shadowBox{k.r.X - float(shadowPad), k.r.Y + 8 - float(shadowPad), k.r.W + 2 * float(shadowPad), k.r.H + 2 * float(shadowPad)};
      if (!touches(shadowBox, clip)) continue;
      // The shadow, not under the card (the card is opaque, so drawing it over is the same).
      cairo_set_source_rgba(cr, 0, 0, 0, 40 / 255.0);
      // The mask's coverage scales the black set above, so the shadow is at most 40/255 opaque.
      cairo_mask_surface(cr, shadow, shadowBox.X, shadowBox.Y);
      cairo_set_source_rgba(cr, 1, 1, 1, 1);
      rounded(cr, k.r, k.radius);
      // Keeps the card's outline in the path. The inner outline added next turns it into a ring
      // one pixel wide under the even-odd rule.
      cairo_fill_preserve(cr);
      // The border: an even-odd ring.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      rounded(cr, {k.r.X + 1, k.r.Y + 1, k.r.W - 2, k.r.H - 2}, k.radius - 1);
      cairo_set_source_rgba(cr, 222 / 255.0, 224 / 255.0, 230 / 255.0, 1);
      cairo_fill(cr);
      // The fill rule belongs to the context, so it is set back before the shapes that follow.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      // A clip can reach the shadow without reaching the card. This test stands before cairo_save,
      // so skipping leaves no save without its restore.
      if (!touches(k.r, clip)) continue;
      // A cairo clip can only shrink; the restore at the end of the card is what widens it again.
      cairo_save(cr);
      rounded(cr, k.r, k.radius);
      cairo_clip(cr);
      for (const ImageItem& im : d.cardImages[c]) {
        if (!touches(im.dst, clip)) continue;
        // A second level, so the image's round clip and its scaling don't reach the divider and
        // texts drawn after it.
        cairo_save(cr);
        rounded(cr, im.dst, im.radius);
        cairo_clip(cr);
        cairo_surface_t* p = pictures[size_t(im.image)];
        // Moving before scaling makes the picture's own pixels the unit: one 128 wide is scaled by
        // 40 / 128 = 0.3125 to fill its 40-pixel box.
        cairo_translate(cr, im.dst.X, im.dst.Y);
        cairo_scale(cr, im.dst.W / cairo_image_surface_get_width(p), im.dst.H / cairo_image_surface_get_height(p));
        cairo_set_source_surface(cr, p, 0, 0);
        // The filter belongs to the source pattern, and setting a surface as source creates a new
        // one, so this has to follow that call.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_restore(cr);
      }
      cairo_set_source_rgba(cr, 230 / 255.0, 232 / 255.0, 236 / 255.0, 1);
      cairo_rectangle(cr, k.r.X, k.r.Y + 64, k.r.W, 1);
      cairo_fill(cr);
      for (int t : d.cardTexts[c]) {
        // Picks the alternate text when the renderer's scene has been flipped too; BM_DamageFrame
        // copies the flag across.
        const Text& tx = (t == d.changed && flipped) ? d.alternate[0] : d.texts[size_t(t)];
        if (touches(tx.bounds, clip)) text(cr, tx);
      }
      cairo_restore(cr);
    }
    for (size_t i = size_t(d.free); i < d.texts.size(); i++) {
      if (!d.inCard[i] && touches(d.texts[i].bounds, clip)) text(cr, d.texts[i]);
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
  }
};

struct Fixture {
  // Members are initialised in the order they are declared, and describe() needs the font, so font
  // must stay above d.
  cairo_scaled_font_t* font = makeFont();
  std::vector<cairo_surface_t*> pictures;
  Description d = describe(font);
  Fixture() {
    for (int i = 0; i < 3; i++) {
      // Widths of 96, 128 and 160, so scaling to the square image boxes differs from picture to
      // picture.
      int w = 96 + 32 * i, h = 96;
      cairo_surface_t* p = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      cairo_t* cr = cairo_create(p);
      cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
      cairo_pattern_add_color_stop_rgb(g, 0, 0.9, 0.3 * i, 0.2);
      cairo_pattern_add_color_stop_rgb(g, 1, 0.1, 0.4, 0.9);
      cairo_set_source(cr, g);
      cairo_paint(cr);
      cairo_pattern_destroy(g);
      cairo_destroy(cr);
      cairo_surface_flush(p);
      pictures.push_back(p);
    }
  }
  ~Fixture() {
    for (auto* p : pictures) cairo_surface_destroy(p);
    cairo_scaled_font_destroy(font);
  }
};

// Built on first use and shared by the benchmarks that compare with cairo. It is never deleted, so
// references to it stay valid until the process ends.
Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

using clock_type = std::chrono::steady_clock;
double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// state.range(0): the processors the renderer may use (0: all it finds).
void BM_FullFrame(benchmark::State& state) {
  // Set before the renderer is constructed, and put back to 0 after the loop so that later
  // benchmarks aren't limited.
  raster::SetProcessorsForTest(int(state.range(0)));
  Fixture& f = fixture();
  Ours ours(f.d, f.font, f.pictures);
  Theirs theirs(f.d, f.font, f.pictures);
  // The first frame sets up the renderer's storage outside the timing, so the loop measures steady
  // frames.
  ours.r.Render(ours.s);
  double a = 0, b = 0;
  int64_t allocs = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    // The scene doesn't change between iterations, so without this call there would be no damage
    // to redraw.
    ours.r.Invalidate();
    // The count is taken right around Render, so allocations by cairo or the benchmark library
    // stay out of it.
    const uint64_t a0 = bench::allocations();
    ours.r.Render(ours.s);
    allocs += static_cast<int64_t>(bench::allocations() - a0);
    auto t1 = clock_type::now();
    theirs.draw({{0, 0}, {W, H}});
    auto t2 = clock_type::now();
    a += ms(t1 - t0), b += ms(t2 - t1);
  }
  double n = double(state.iterations());
  state.counters["renderer_ms"] = a / n;
  state.counters["cairo_ms"] = b / n;
  bench::ReportRatio(state, a, b);
  state.counters["allocs_per_frame"] = double(allocs) / n;
  raster::SetProcessorsForTest(0);
  // RASTER_BENCH_PNG=prefix writes both frames, to see that the two draw the same thing.
  if (const char* prefix = std::getenv("RASTER_BENCH_PNG")) {
    cairo_surface_write_to_png(theirs.target, (std::string(prefix) + "-cairo.png").c_str());
    // Wraps the renderer's own pixels as a cairo surface without copying, so it has to be
    // destroyed while the renderer is alive.
    cairo_surface_t* mine = cairo_image_surface_create_for_data(ours.r.Image.Pix.data(), CAIRO_FORMAT_ARGB32, W, H, ours.r.Image.Stride);
    cairo_surface_write_to_png(mine, (std::string(prefix) + "-renderer.png").c_str());
    cairo_surface_destroy(mine);
  }
}
// All processors, and one: the renderer's work per core against cairo's.
BENCHMARK(BM_FullFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_DamageFrame(benchmark::State& state) {
  Fixture& f = fixture();
  Ours ours(f.d, f.font, f.pictures);
  Theirs theirs(f.d, f.font, f.pictures);
  // Gives the renderer a complete frame to compare with, so that later frames redraw just what
  // changed.
  ours.r.Render(ours.s);
  // The renderer's full frame, for the fraction.
  double full = 0;
  // The mean of 20 full frames, measured in this run so that the fraction compares like with like.
  for (int i = 0; i < 20; i++) {
    auto t0 = clock_type::now();
    ours.r.Invalidate();
    ours.r.Render(ours.s);
    full += ms(clock_type::now() - t0);
  }
  full /= 20;
  // Warm up both texts of the line so that later frames only reuse storage.
  for (int i = 0; i < 4; i++) {
    // Four flips show each version twice and end on the original text.
    ours.flip();
    ours.r.Render(ours.s);
  }
  double a = 0, b = 0, area = 0;
  int64_t allocs = 0;
  for (auto _ : state) {
    // Changing the scene happens before the clock starts. Both sides then have to show the same
    // version, so the flag is copied over.
    ours.flip();
    theirs.flipped = ours.flipped;
    auto t0 = clock_type::now();
    const uint64_t a0 = bench::allocations();
    // Returns the rectangles that were redrawn. cairo is then given exactly those, so both sides
    // cover the same area.
    auto damage = ours.r.Render(ours.s);
    allocs += static_cast<int64_t>(bench::allocations() - a0);
    auto t1 = clock_type::now();
    for (const auto& r : damage) theirs.draw(r);
    auto t2 = clock_type::now();
    // Added up after the last clock reading, so it costs neither side any time.
    for (const auto& r : damage) area += double(r.Area());
    a += ms(t1 - t0), b += ms(t2 - t1);
  }
  double n = double(state.iterations());
  state.counters["renderer_ms"] = a / n;
  state.counters["cairo_ms"] = b / n;
  bench::ReportRatio(state, a, b);
  state.counters["renderer_full_ms"] = full;
  // The mean damage frame over the mean full frame: 0.5 ms against 5 ms would give 0.1.
  state.counters["fraction_of_full"] = a / n / full;
  state.counters["damage_px"] = area / n;
  state.counters["allocs_per_frame"] = double(allocs) / n;
}
BENCHMARK(BM_DamageFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

// Card shadows as settings pages, sidebars and pane grids draw them, on one processor: pairs of
// blurred drop shadows a pixel below their cards, sharp rings around cards and the window's
// hairline inset ring, over a flat page and over a striped one (no two rows alike).
void BM_CardShadows(benchmark::State& state) {
  raster::SetProcessorsForTest(1);
  const bool striped = state.range(0) != 0;
  const int w = 1280, h = 800;
  scene::Scene s;
  s.Reset(w, h, {243, 244, 246, 255});
  if (striped) {
    // A line one pixel high at every third row, 267 in all.
    for (int y = 0; y < h; y += 3) s.Ops.push_back({.Kind = scene::OpFill, .Rect = {0, float(y), float(w), 1}, .Color = {230, 232, 240, 255}});
  }
  for (int i = 0; i < 12; i++) {
    // Four columns by three rows: card 5 is in column 1, row 1, at x = 330 and y = 280.
    const scene::Rect r{20.0f + float(i % 4) * 310, 30.0f + float(i / 4) * 250, 280, 190};
    // The radii cycle through 6, 10 and 14.
    const float rad = 6 + float(i % 3) * 4;
    const scene::Radii rr{rad, rad, rad, rad};
    // Two shadows per card, both one pixel lower than the card: the wide one has alpha 9, the
    // tight one alpha 18.
    for (float blur : {6.0f, 2.0f}) {
      s.Ops.push_back({.Kind = scene::OpShadow, .Rect = {r.X, r.Y + 1, r.W, r.H}, .Radii = rr, .Color = {0, 0, 0, uint8_t(blur > 4 ? 9 : 18)},
                       .Blur = blur, .Cast = r, .CastRadii = rr});
    }
    const scene::Radii ringR{rad + 0.5f, rad + 0.5f, rad + 0.5f, rad + 0.5f};
    s.Ops.push_back({.Kind = scene::OpShadow, .Rect = {r.X, r.Y, r.W + 1, r.H + 1}, .Radii = ringR, .Color = {0, 0, 0, 15}, .Cast = r, .CastRadii = rr});
    // Painted after the card's shadows and ring, so it covers whatever they leave inside its
    // outline.
    s.Ops.push_back({.Kind = scene::OpFill, .Rect = r, .Radii = rr, .Color = {255, 255, 255, 255}});
  }
  s.Ops.push_back({.Kind = scene::OpShadow, .Rect = {0.5f, 0.5f, float(w) - 1, float(h) - 1}, .Radii = {10.5f, 10.5f, 10.5f, 10.5f},
                   .Color = {0, 0, 0, 40}, .Inset = true, .Cast = {0, 0, float(w), float(h)}, .CastRadii = {11, 11, 11, 11}});
  raster::Renderer r;
  r.Render(s);
  for (auto _ : state) {
    // Forces the unchanged scene to be drawn in full. There is no cairo side here, so the
    // benchmark library's own clock gives the time.
    r.Invalidate();
    r.Render(s);
  }
  raster::SetProcessorsForTest(0);
}
BENCHMARK(BM_CardShadows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace
