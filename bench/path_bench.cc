// Path masks against cairo: generated paths (curves, joins, caps, dashes) filled and stroked
// into coverage masks by the path painter (flattening, snapping, the key, rasterisation) and by
// cairo into an A8 surface of the same size, in the same run:
//   BM_Masks/<family>:  every mask drawn afresh (a cache miss), against cairo (goal: at
//                       most half cairo's time);
//   BM_CachedRedraw:    the same paths redrawn from the mask cache, against drawing them afresh,
//                       with the allocations per redrawn path (steady painting makes none);
//   BM_DiscTiles:       a 10,000-pixel disc seen through a 1600 × 1000 window, its outline
//                       tiles drawn afresh (the shared inside mask stays cached, as in the
//                       atlas), against cairo drawing the visible part.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "bench/alloc_count.h"
#include "vexa/ui/pathpaint.h"
#include "bench/report.h"

namespace {

namespace ui = vexa::ui;
namespace scene = vexa::scene;
using clock_type = std::chrono::steady_clock;

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A painter stand-in: masks either always drawn (cached false) or drawn once per key.
class host : public ui::pathHost {
 public:
  bool cached = false;
  float scale_ = 1;
  // Starts at -1e9 and is 2e9 wide and high, so it reaches from -1e9 to 1e9 and none of the
  // generated paths is cut off; BM_DiscTiles narrows it to its window.
  ui::Rect visible_{-1e9f, -1e9f, 2e9f, 2e9f};
  scene::Scene s;
  // Keys seen so far, consulted just when cached is set. They stay until a benchmark clears them.
  std::unordered_set<uint64_t> keys;
  int64_t drawn = 0;
  // Takes one byte of each drawn mask and is handed to DoNotOptimize at the end, so the drawing
  // has a result that counts as used.
  uint64_t sink = 0;

  float pixelScale() const override { return scale_; }
  float alpha() const override { return 1; }
  void setAlpha(float) override {}
  ui::Rect Visible() const override { return visible_; }
  bool Accelerated() const override { return false; }
  scene::Scene& scene() override { return s; }
  ui::pathCell mask(uint64_t key, const std::function<ui::pathPixels()>& draw) override {
    // With cached false the test stops before the insert, so keys stays empty and draw runs on
    // every call. With cached true, insert reports success just for a new key, so a repeated key
    // skips draw.
    if (!cached || keys.insert(key).second) {
      ui::pathPixels p = draw();
      sink += p.pix.empty() ? 0 : p.pix[p.pix.size() / 2];
      drawn++;
    }
    // There is no atlas behind this host: every mask gets the same answer, whether or not it was
    // drawn.
    return {true, 0, 0};
  }
  uint16_t glyphWide(ui::Color) override { return 0; }
  uint16_t opWide(const ui::Color*, const ui::Color*) override { return 0; }
  void gradient(scene::Op&, const ui::LinearGradient&) override {}
  void conic(scene::Op&, const ui::ConicGradient&) override {}
  void add(const scene::Op&) override {}
};

// SplitMix64: a fixed seed gives the same sequence, so each run of a build measures the same
// paths.
struct rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // The shift keeps the top 53 bits, and dividing by 2^53 scales them to 0..1. Rounding to float
  // can give exactly 1, so b itself is possible. A draw of one half in (2, 10) gives 6.
  float in(float a, float b) { return a + (b - a) * float(next() >> 11) / float(1ULL << 53); }
};

// The values index familyNames and are the benchmark's arguments 0 to 4, so the enum, the names
// and the DenseRange of BM_Masks must change together.
enum family { fills, mitred, rounded, dashed, scaled };
const char* familyNames[] = {"fill_curves", "stroke_miter_butt", "stroke_round", "stroke_dashed", "stroke_scale2"};

// One generated path with what cairo needs to draw the same.
struct item {
  ui::Path path;
  float width = 0;  // logical; 0 fills
  float scale = 1;
  // Filled in by the first draw: the mask box, for cairo's surface.
  float x0 = 0, y0 = 0;
  int w = 0, h = 0;
  // Owned, but without a destructor: release() frees it. A copied item would share the pointer.
  cairo_surface_t* surface = nullptr;
};

std::vector<item> generate(family f) {
  rng r{uint64_t(f) + 7};
  std::vector<item> out(48);
  for (item& it : out) {
    ui::Path& p = it.path;
    // Shifts the whole path, so with points drawn from 0 to 200 the coordinates lie within 0 to
    // 240 on each axis.
    float ox = r.in(0, 40), oy = r.in(0, 40);
    int n = f == fills ? 5 : 7;
    p.MoveTo(ox + r.in(0, 200), oy + r.in(0, 200));
    for (int i = 0; i < n; i++) {
      // Straight segments give this family real corners for its miter joins; the others get
      // cubics.
      if (f == mitred) {
        p.LineTo(ox + r.in(0, 200), oy + r.in(0, 200));
      } else {
        p.CubeTo(ox + r.in(0, 200), oy + r.in(0, 200), ox + r.in(0, 200), oy + r.in(0, 200), ox + r.in(0, 200),
                 oy + r.in(0, 200));
      }
    }
    if (f == fills) p.Close();
    // Fills keep width 0, which draw() and cairoDraw() take to mean "fill". Every stroke width
    // starts at 1 or more, so no stroke is mistaken for a fill.
    switch (f) {
      case fills: break;
      case mitred: it.width = r.in(2, 10), p.Cap(ui::CapButt).Join(ui::JoinMiter).MiterLimit(6); break;
      case rounded: it.width = r.in(2, 14); break;
      case dashed: it.width = r.in(1.5f, 5), p.Cap(ui::CapSquare).Join(ui::JoinBevel).Dash(r.in(0, 10), 9, 4, 2, 4); break;
      case scaled: it.width = r.in(1, 4), it.scale = 2, p.Join(ui::JoinMiter); break;
    }
  }
  return out;
}

void draw(ui::pathRecord& rec, host& h, item& it) {
  h.scale_ = it.scale;
  // Cleared first, so that Glyphs[0] below belongs to this path and not to the one before.
  h.s.Glyphs.clear();
  if (it.width == 0) {
    ui::fillPath(rec, h, it.path, ui::Color{0, 0, 0, 255});
  } else {
    ui::strokePath(rec, h, it.path, it.width, ui::Color{0, 0, 0, 255});
  }
  // Only the first draw that records a glyph makes the surface, sized to the mask box; later draws
  // reuse it. A path that records no glyph keeps a null surface, and cairoDraw() skips it.
  if (!h.s.Glyphs.empty() && !it.surface) {
    const scene::Glyph& g = h.s.Glyphs[0];
    it.x0 = g.X, it.y0 = g.Y, it.w = int(g.W), it.h = int(g.H);
    it.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, it.w, it.h);
  }
}

void cairoDraw(const item& it) {
  if (!it.surface) return;
  // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards. The
  // clear uses the stride, not the width, since cairo may pad rows.
  cairo_surface_flush(it.surface);
  std::memset(cairo_image_surface_get_data(it.surface), 0,
              size_t(cairo_image_surface_get_stride(it.surface)) * size_t(it.h));
  cairo_surface_mark_dirty(it.surface);
  cairo_t* cr = cairo_create(it.surface);
  // The box is in device pixels, so the translation comes before the scale. At scale 2 with x0 =
  // 30, a point at x = 20 lands on 2 × 20 - 30 = 10.
  cairo_translate(cr, -it.x0, -it.y0);
  cairo_scale(cr, it.scale, it.scale);
  double px = 0, py = 0;
  for (const ui::pathCmd& c : it.path.cmds()) {
    switch (c.op) {
      case ui::pathMove: cairo_move_to(cr, c.pts[0].X, c.pts[0].Y); px = c.pts[0].X, py = c.pts[0].Y; break;
      case ui::pathLine: cairo_line_to(cr, c.pts[0].X, c.pts[0].Y); px = c.pts[0].X, py = c.pts[0].Y; break;
      case ui::pathQuad:
        // Cairo has no quadratic curve, so it is raised to a cubic whose controls lie two thirds
        // of the way from each end to the quadratic's control. From 0 by 3 to 6 the controls are 2
        // and 4. This is why px and py track the current point.
        cairo_curve_to(cr, px + 2.0 / 3 * (c.pts[0].X - px), py + 2.0 / 3 * (c.pts[0].Y - py),
                       c.pts[1].X + 2.0 / 3 * (c.pts[0].X - c.pts[1].X), c.pts[1].Y + 2.0 / 3 * (c.pts[0].Y - c.pts[1].Y),
                       c.pts[1].X, c.pts[1].Y);
        px = c.pts[1].X, py = c.pts[1].Y;
        break;
      case ui::pathCubic:
        cairo_curve_to(cr, c.pts[0].X, c.pts[0].Y, c.pts[1].X, c.pts[1].Y, c.pts[2].X, c.pts[2].Y);
        px = c.pts[2].X, py = c.pts[2].Y;
        break;
      default: cairo_close_path(cr);
    }
  }
  if (it.width == 0) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  } else {
    const ui::Path& p = it.path;
    cairo_set_line_width(cr, it.width);
    cairo_set_line_cap(cr, p.cap() == ui::CapButt ? CAIRO_LINE_CAP_BUTT
                           : p.cap() == ui::CapSquare ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, p.join() == ui::JoinMiter ? CAIRO_LINE_JOIN_MITER
                            : p.join() == ui::JoinRound ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_BEVEL);
    // Set explicitly because cairo's own default is 10; a limit of 0 becomes 4.
    cairo_set_miter_limit(cr, p.miter() ? p.miter() : 4);
    std::vector<double> d(p.dash().begin(), p.dash().end());
    if (!d.empty()) cairo_set_dash(cr, d.data(), int(d.size()), p.dashOffset());
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(it.surface);
}

void release(std::vector<item>& items) {
  for (item& it : items) {
    if (it.surface) cairo_surface_destroy(it.surface);
  }
}

void BM_Masks(benchmark::State& state) {
  std::vector<item> items = generate(family(state.range(0)));
  ui::pathRecord rec;
  host h;
  // Makes the cairo surfaces before the clock starts; without this pass the first iteration would
  // pay for them.
  for (item& it : items) draw(rec, h, it);
  double a = 0, b = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (item& it : items) draw(rec, h, it);
    auto t1 = clock_type::now();
    for (const item& it : items) cairoDraw(it);
    auto t2 = clock_type::now();
    a += ms(t1 - t0), b += ms(t2 - t1);
  }
  double n = double(state.iterations());
  state.SetLabel(familyNames[state.range(0)]);
  state.counters["ours_ms"] = a / n;
  state.counters["cairo_ms"] = b / n;
  // The sums go in undivided, as dividing both by n would leave their ratio unchanged.
  bench::ReportRatio(state, a, b, 0.5);
  benchmark::DoNotOptimize(h.sink);
  release(items);
}
BENCHMARK(BM_Masks)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_CachedRedraw(benchmark::State& state) {
  std::vector<item> items = generate(rounded);
  std::vector<item> more = generate(fills);
  // Moved before anything is drawn, while all surfaces are still null.
  items.insert(items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  ui::pathRecord rec;
  host miss, hit;
  hit.cached = true;
  // Fills hit.keys, so that the loop finds these masks cached.
  for (item& it : items) draw(rec, hit, it);
  double a = 0, b = 0;
  int64_t allocs = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    const uint64_t a0 = bench::allocations();
    for (item& it : items) draw(rec, hit, it);
    // Read before the miss pass, so only the cached pass is counted.
    allocs += static_cast<int64_t>(bench::allocations() - a0);
    auto t1 = clock_type::now();
    for (item& it : items) draw(rec, miss, it);
    auto t2 = clock_type::now();
    a += ms(t1 - t0), b += ms(t2 - t1);
  }
  double n = double(state.iterations());
  state.counters["cached_ms"] = a / n;
  state.counters["miss_ms"] = b / n;
  bench::ReportRatio(state, a, b);
  state.counters["allocs_per_path"] = double(allocs) / n / double(items.size());
  benchmark::DoNotOptimize(miss.sink);
  release(items);
}
BENCHMARK(BM_CachedRedraw)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_DiscTiles(benchmark::State& state) {
  ui::Path disc;
  disc.Circle(5000, 5000, 5000);
  // The top of the disc: the outline touches y = 0 at x = 5000 and leaves the window's sides at
  // about y = 64, so most of the view is inside.
  const ui::Rect view{4200, 0, 1600, 1000};
  ui::pathRecord rec;
  host h;
  h.cached = true;
  h.visible_ = view;
  const uint64_t inside = ui::tileKey(0, -1, -1, ui::pathTile, ui::pathTile);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, int(view.W), int(view.H));
  double a = 0, b = 0;
  int64_t drawn = 0, tiles = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    h.s.Glyphs.clear();
    h.drawn = 0;
    // Forgetting the keys makes the outline tiles miss again in each iteration. The inside key
    // must go back in after the clear, or the shared mask would be drawn and counted too.
    h.keys.clear();
    h.keys.insert(inside);
    ui::fillPath(rec, h, disc, ui::Color{0, 0, 0, 255});
    drawn += h.drawn;
    tiles += int64_t(h.s.Glyphs.size());
    auto t1 = clock_type::now();
    cairo_t* cr = cairo_create(surf);
    // Wipes the last iteration's disc within cairo's timed part; OVER must be restored before the
    // fill, or the disc would clear instead of paint.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_translate(cr, -view.X, -view.Y);
    cairo_arc(cr, 5000, 5000, 5000, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    auto t2 = clock_type::now();
    a += ms(t1 - t0), b += ms(t2 - t1);
  }
  double n = double(state.iterations());
  state.counters["ours_ms"] = a / n;
  state.counters["cairo_ms"] = b / n;
  bench::ReportRatio(state, a, b);
  // Shown counts every glyph recorded, inside tiles included; drawn counts just the masks
  // rasterised.
  state.counters["tiles_shown"] = double(tiles) / n;
  state.counters["tiles_drawn"] = double(drawn) / n;
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_DiscTiles)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace
