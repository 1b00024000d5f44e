/*
 * Checks text painting against a fake text system, by comparing the ops and glyphs of a scene with
 * numbers worked out by hand. Most cases build a small window, run a frame and read the scene
 * along with the calls the fake recorded; others run an empty frame first and then call the
 * painter directly. The fake's advance is half the font size, so text of the default size moves 7
 * points per letter. Callbacks capture local variables by reference, so a test changes a variable
 * and runs another frame to see the effect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "vexa/ui/paint_test.h"
#include "vexa/ui/path.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::fakeText;
using testing::opRow;
using testing::opsAre;
using testing::paintWindow;
using testing::Text;

const Color red{255, 0, 0, 255}, black{0, 0, 0, 255}, white{255, 255, 255, 255};

size_t count(const scene::Scene& s, scene::Kind k) {
  return static_cast<size_t>(std::count_if(s.Ops.begin(), s.Ops.end(), [k](const scene::Op& o) { return o.Kind == k; }));
}

// The last row is black at half alpha and still expects shade 0: the shade depends on the colour's
// red, green and blue, not on its alpha. Opacity then halves the alpha, 255 giving 127.5, which
// rounds to 128.
TEST(UITextPaint, ShadesAndGlyphAlpha) {
  struct row {
    Color c;
    Shade shade;
  } rows[] = {{white, 3}, {black, 0}, {Color{128, 128, 128, 255}, 1}, {Color{0, 0, 0, 128}, 0}};
  for (const row& r : rows) {
    paintWindow win([&](Context& ctx) { Box(ctx).Opacity(0.5f).Children([&] { Text(ctx, "x").TextColor(r.c); }); });
    win.frame();
    ASSERT_EQ(win.text.calls.size(), 1u);
    EXPECT_EQ(win.text.calls[0].shade, r.shade) << int(r.c.R);
    ASSERT_EQ(win.scene.Glyphs.size(), 1u);
    EXPECT_EQ(win.scene.Glyphs[0].Color.A, r.c.A == 255 ? 128 : 64) << "alpha 128 at opacity 0.5 is 64";
    ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpGlyphs}})) << "one op carries the glyphs, without an opacity of its own";
  }
}

// A scale of 2 tells points from pixels. The box's left edge at 10 points puts the first pen at
// pixel 20, and the baseline falls at 20 + 18.5 points.
TEST(UITextPaint, GlyphsSitOnTheDeviceBaseline) {
  paintWindow win([&](Context& ctx) { Box(ctx).Left(10).Top(20).Children([&] { Text(ctx, "ab").FontSize(20).TextColor(black); }); },
                  400, 300, 2);
  win.frame();
  ASSERT_EQ(win.scene.Glyphs.size(), 2u);
  // Lines are 25 high, the baseline 2.5 + 16 down: 38.5 points, 77 pixels.
  const scene::Glyph& a = win.scene.Glyphs[0];
  const scene::Glyph& b = win.scene.Glyphs[1];
  EXPECT_EQ(a.X, 21) << "one pixel right of the pen at 20";
  EXPECT_EQ(b.X, 41) << "the next pen 10 points on";
  EXPECT_EQ(a.Y, 77 - 28);
  EXPECT_EQ(a.W, 16);
  EXPECT_EQ(a.H, 28);
}

TEST(UITextPaint, SpansColourGlyphsAndPaintBackgrounds) {
  // Declared before the window, so that it outlives the window whose link returns a pointer to it.
  spanPaint sp;
  sp.spans = {paintSpan{}, paintSpan{white, red, {}}};
  // Ends are exclusive: clusters 0 and 1 belong to the plain span, 2 and 3 to the white one on
  // red.
  sp.ends = {2, 4};
  paintWindow win([&](Context& ctx) { Text(ctx, "abcd").TextColor(black); });
  win.rec().links.paintSpans = [&](node*) { return &sp; };
  win.frame();
  ASSERT_EQ(win.text.calls.size(), 4u);
  EXPECT_EQ(win.text.calls[0].shade, 0) << "a span without a colour: the text colour and its shade";
  EXPECT_EQ(win.text.calls[2].shade, 3);
  EXPECT_EQ(win.scene.Glyphs[0].Color, (scene::Color{0, 0, 0, 255}));
  EXPECT_EQ(win.scene.Glyphs[3].Color, (scene::Color{255, 255, 255, 255}));
  // The second span's background covers its two runes of 7 points each.
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpFill, {14, 0, 14, 18}, {}, {255, 0, 0, 255}}, {scene::OpGlyphs}}));
}

// Lines start at 0, 17.5 and 35, and the fourth at 52.5 is below the clip's edge at 50. Once the
// parent is rotated, all 40 lines of two letters are painted.
TEST(UITextPaint, OnlyUntransformedTextIsCulledByLine) {
  bool rotated = false;
  paintWindow win(
      [&](Context& ctx) {
        Element parent = Box(ctx);
        if (rotated) parent.Rotate(0.5f);
        parent.Children([&] {
          std::string many;
          for (int i = 0; i < 40; i++) many += "ab\n";
          Text(ctx, many).TextColor(black);
        });
      },
      100, 50);
  win.frame();
  size_t shown = win.scene.Glyphs.size();
  EXPECT_EQ(shown, 3u * 2) << "lines of 17.5 points: three meet a window 50 high";
  rotated = true;
  win.frame();
  EXPECT_EQ(win.scene.Glyphs.size(), 80u) << "a transformed paragraph paints every line";
}

TEST(UITextPaint, DecorationsFromTheTextSystemsStrokes) {
  // Alpha 0 means that no decoration colour is set, which the first frame relies on.
  Color deco{};
  paintWindow win([&](Context& ctx) {
    Text(ctx, "ab").TextColor(red).Underline().DecorationColor(deco);
    Text(ctx, "ab").TextColor(red).Strikethrough().WavyUnderline().Top(30).Left(0).Absolute();
  });
  win.frame();
  // Underline one pixel under the baseline (11.2 + 1.75), 1 thick, under both glyphs.
  auto fills = [&] {
    std::vector<scene::Op> out;
    for (const auto& o : win.scene.Ops) {
      if (o.Kind == scene::OpFill) out.push_back(o);
    }
    return out;
  };
  std::vector<scene::Op> f = fills();
  ASSERT_GE(f.size(), 1u);
  // The baseline at 12.95 snaps to 13, and the stroke lies one pixel further down.
  EXPECT_EQ(f[0].Rect, (scene::Rect{0, 14, 14, 1}));
  EXPECT_EQ(f[0].Color, (scene::Color{255, 0, 0, 255})) << "a decoration colour of alpha 0 is the text colour";
  // Only the first text takes this colour, so the wave of the second stays red and can be found by
  // its colour below.
  deco = Color{0, 0, 255, 255};
  win.frame();
  f = fills();
  EXPECT_EQ(f[0].Color, (scene::Color{0, 0, 255, 255}));
  EXPECT_EQ(f.size(), 2u) << "the strike-through ignores wavy and dotted: a plain bar";
  // The wavy underline of the second text is a stroked path: one glyph op of one mask in the
  // text colour, around the underline's place (y 44, swinging 0.75 either side of 44.75).
  std::vector<const scene::Op*> masks;
  for (const auto& o : win.scene.Ops) {
    // Text ops here hold at least two glyphs, so a single red glyph less than 6 pixels high can
    // only be the wave.
    if (o.Kind == scene::OpGlyphs && o.End - o.Start == 1 && win.scene.Glyphs[size_t(o.Start)].Color == scene::Color{255, 0, 0, 255} &&
        win.scene.Glyphs[size_t(o.Start)].H < 6)
      masks.push_back(&o);
  }
  ASSERT_EQ(masks.size(), 1u) << "the wave";
  const scene::Glyph& g = win.scene.Glyphs[size_t(masks[0]->Start)];
  EXPECT_GE(g.W, 14.0f);
  EXPECT_LE(g.Y, 44.0f);
  EXPECT_GE(g.Y + g.H, 45.5f);
  EXPECT_LE(g.H, 6.0f);
}

// Calls the two drawing helpers directly at scale 2, after an empty frame has set the painter up.
// Their arguments are device pixels.
TEST(UITextPaint, WavyAndDottedUnderlines) {
  paintWindow win([](Context&) {}, 100, 100, 2);
  win.frame();
  Painter& p = win.painter();
  size_t before = win.scene.Ops.size();
  p.wave(0, 16.8f, 10, 1.4f, red);
  std::vector<Point> pts;
  // wave leaves its path in the shared paint record, where it can be read back. It consists of one
  // move and then lines, so each command has a single point.
  for (const pathCmd& c : win.rec().wave.cmds()) pts.push_back(c.pts[0]);
  ASSERT_EQ(win.scene.Ops.size(), before + 1) << "one mask";
  EXPECT_EQ(win.scene.Ops.back().Kind, scene::OpGlyphs);
  {
    // Stroked 1.4 device pixels wide over a peak-to-peak of 2.1: 3.5 px of mask height plus
    // the antialiased edge.
    const scene::Glyph& g = win.scene.Glyphs[size_t(win.scene.Ops.back().Start)];
    EXPECT_NEAR(g.H, 5, 1);
    EXPECT_NEAR(g.W, 18.5f, 1.5f);
  }
  // Period 8.4 px, eight segments each, peak 1.05 px about 10 + 1.05; path in points (scale 2).
  ASSERT_EQ(pts.size(), 17u);
  EXPECT_NEAR(pts[0].Y * 2, 11.05f, 1e-4);
  float lo = 1e9f, hi = -1e9f;
  for (const Point& q : pts) lo = std::min(lo, q.Y * 2), hi = std::max(hi, q.Y * 2);
  EXPECT_NEAR(lo, 11.05f - 1.05f, 1e-4);
  EXPECT_NEAR(hi, 11.05f + 1.05f, 1e-4);
  // Point 2 is 2 × 1.05 pixels along, a quarter of the 8.4 period. The sine is 1 there, which puts
  // the point at the top of the swing, 11.05 - 1.05 = 10.
  EXPECT_NEAR(pts[2].X * 2, 2.1f, 1e-4) << "a quarter period in";
  EXPECT_NEAR(pts[2].Y * 2, lo, 1e-4);

  size_t n = win.scene.Ops.size();
  // A thickness of 1.4 rounds to squares of 1 pixel, so their top is at 19. The step is max(6, 2)
  // = 6, and the next square would start at 18, beyond the end at 13.
  p.dots(0, 13, 20, 1.4f, red);
  ASSERT_TRUE(opsAre(win.scene, n,
                     {{scene::OpFill, {0, 19, 1, 1}, {}, {255, 0, 0, 255}},
                      {scene::OpFill, {6, 19, 1, 1}, {}, {255, 0, 0, 255}},
                      {scene::OpFill, {12, 19, 1, 1}, {}, {255, 0, 0, 255}}}))
      << "1-pixel squares every max(3 × scale, 2) pixels";
}

TEST(UITextPaint, SelectionShowsOnlyWhileTheWindowIsFocused) {
  uint64_t id = 0;
  paintWindow win([&](Context& ctx) {
    Element t = Text(ctx, "abcd").TextColor(black);
    t.resolve()->flags |= flagSelectable;
    id = t.ID();
  });
  win.rt.defaultTheme();
  win.rt.theme.Selection = Color{0, 128, 255, 255};
  // Scope 0 ties the selection to the focused element. The range from 1 to 3 covers the second and
  // third letters, from x 7 to x 21.
  win.rec().links.selection = [](state*) { return textSelectionRange{0, 1, 3}; };
  win.frame();
  // The element's id and state exist only after the first frame, so the editor and the focus are
  // set between frames. Without an editor the text would show no selection.
  win.st(id)->editor = std::make_unique<testing::fakeEditor>();
  win.rt.setFocused(id, false);
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpFill, {7, 0, 14, 18}, {}, {0, 128, 255, 255}}, {scene::OpGlyphs}}));
  EXPECT_TRUE(win.rt.focusRead);
  // The element keeps its focus; only the window loses it, and that alone must hide the selection.
  win.windowKey(false);
  win.frame();
  EXPECT_EQ(count(win.scene, scene::OpFill), 0u);
}

TEST(UITextPaint, InlineObjectsOutsideTheClipAreSkipped) {
  paintWindow win([](Context&) {}, 100, 100);
  win.frame();
  // The layout is put together by hand, so the object places do not depend on any measurer. Both
  // objects lie on one line, the second far to the right of the 100-point window.
  laidText l;
  l.Params.Spans = "1:10:2:0;2:10:2:0";
  textLine line;
  line.Baseline = 12;
  textGlyph in, out;
  in.Object = out.Object = true;
  in.X = 10, in.Advance = 8, in.Cluster = 0;
  out.X = 500, out.Advance = 8, out.Cluster = 1;
  line.Glyphs = {in, out};
  l.Lines.push_back(line);
  std::vector<std::pair<int, Rect>> seen;
  win.painter().textObjects(&l, 5, 5, [&](Painter&, int cluster, Rect r) { seen.push_back({cluster, r}); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, 0);
  // Left is 5 + 10. The top is 5 + 12 less the object's height of 10, and the descent of 2 brings
  // the height to 12.
  EXPECT_EQ(seen[0].second, (Rect{15, 7, 8, 12}));
}

TEST(UITextPaint, NeighbouringGlyphsJoinIntoRuns) {
  paintWindow win([&](Context& ctx) {
    Text(ctx, "abc").TextColor(black);
    // The literal is split before the e because a hex escape takes in all hex digits that follow,
    // and e is one.
    Text(ctx, "d\xf0\x9f\x98\x80" "e").TextColor(black).Absolute().Top(40);
  });
  win.text.joins = true;
  win.frame();
  // A run of one glyph is added as it is, without asking for a run image, so only abc counts.
  EXPECT_EQ(win.text.runsAsked, 1) << "abc joins; d, the colour glyph and e each stand alone";
  ASSERT_EQ(win.scene.Glyphs.size(), 4u);
  // The third pen is 14 pixels after the first, and the image reaches 6 pixels beyond it.
  EXPECT_EQ(win.scene.Glyphs[0].W, 7 * 2 + 6);
  EXPECT_TRUE(win.scene.Glyphs[2].Colored);
}

// Covers shaping without a window first, through a raster installed for the whole process, and
// then drawing of the shaped glyphs in a window.
TEST(UITextPaint, ShapingAPI) {
  fakeText shared;
  installTextRaster(&shared);
  Font f{"", 20, 0, false, "", "", 0, true, false};
  EXPECT_TRUE(Shape("", f).empty());
  std::vector<Glyph> gs = Shape("ab", f);
  ASSERT_EQ(gs.size(), 2u);
  EXPECT_EQ(gs[1].X, 10);
  EXPECT_TRUE(gs[0].thick);
  Font tall = f;
  tall.LineHeight = 2;
  EXPECT_EQ(tall.Metrics().LineGap, f.Metrics().LineGap) << "the line height does not count";
  EXPECT_NEAR(f.Metrics().LineGap, 5, 1e-4);
  // The accent combines with the x, so the text cannot be shaped as separate glyphs and the call
  // reports failure.
  auto [kept, ok] = AppendShapeAlone(gs, U"x\u0301", f);
  EXPECT_FALSE(ok);
  EXPECT_EQ(kept.size(), 2u) << "a failure leaves the list as it was";
  auto [more, fine] = AppendShapeAlone(gs, U"xy", f);
  EXPECT_TRUE(fine);
  EXPECT_EQ(more.size(), 4u);
  // The installed raster is a local of this test, so the global pointer must be reset before it
  // goes away.
  installTextRaster(nullptr);

  bool turned = false;
  paintWindow win([&](Context& ctx) {
    Element e = Box(ctx).Size(100, 100).Draw([&](Painter& p, Rect) {
      // A copy is changed, so gs keeps its places for the next frame.
      std::vector<Glyph> far = gs;
      far[1].X = 5000;
      p.Glyphs({}, 0, 20, black);
      p.Glyphs(far, 0, 20, black);
    });
    if (turned) e.Rotate(1);
  });
  win.frame();
  ASSERT_EQ(win.text.calls.size(), 1u) << "the far glyph is culled";
  EXPECT_EQ(win.text.calls[0].shade, Thick) << "thickened fonts draw with the thick shade whatever the colour";
  EXPECT_EQ(count(win.scene, scene::OpGlyphs), 1u) << "an empty run adds no op";
  turned = true;
  win.text.calls.clear();
  win.frame();
  EXPECT_EQ(win.text.calls.size(), 2u) << "with a transform nothing is culled";
}

TEST(UITextPaint, TextLineDrawsTheFirstLineInClusterColours) {
  paintWindow win([](Context&) {}, 200, 100);
  win.frame();
  textRequest req;
  req.Text = "ab cd";
  // Five characters of 7 points need 35, so a width of 20 breaks the text at the space.
  req.Width = 20;
  laidTextRef l = win.rt.text->layout(req);
  ASSERT_EQ(l->Lines.size(), 2u);
  win.painter().TextLine(l.get(), 0, 20, [](int cluster) { return cluster == 0 ? Color{255, 255, 255, 255} : Color{0, 0, 0, 255}; });
  ASSERT_EQ(win.scene.Glyphs.size(), 2u) << "a, b; the space has no image and the second line is not drawn";
  EXPECT_EQ(win.text.calls[0].shade, 3);
  EXPECT_EQ(win.text.calls[1].shade, 0);

  // Two colours alike in their 8-bit part but not in their extended part stay two colours.
  Color plain{255, 0, 0, 255}, wider = plain;
  // Only the extended part differs. Comparing just the 8-bit parts would take b's colour for a's
  // and draw both letters alike.
  wider.wide[0] = 9000;
  win.scene.Glyphs.clear();
  win.painter().TextLine(l.get(), 0, 20, [&](int cluster) { return cluster == 0 ? wider : plain; });
  ASSERT_EQ(win.scene.Glyphs.size(), 2u);
  EXPECT_NE(win.scene.Glyphs[0].Wide, 0) << "a";
  EXPECT_EQ(win.scene.Glyphs[1].Wide, 0) << "b keeps its own, plain colour";
}

// A kept paint of a layout is copied only while everything its glyphs depend on is unchanged:
// the layout, its place, its colour, the clip and the atlases.
TEST(UITextPaint, KeptGlyphsFollowWhatTheyDependOn) {
  paintWindow win([](Context&) {}, 200, 100);
  win.frame();
  textRequest req;
  req.Text = "ab";
  laidTextRef l = win.rt.text->layout(req);
  // The same text laid out by another measurer: a layout of its own (one measurer answers a
  // request asked again with the layout it made).
  fixedAdvanceMeasurer another;
  laidTextRef other = another.layout(req);
  ASSERT_NE(other, l);
  glyphMemo memo;
  textStyle ts;
  Painter& p = win.painter();
  // Returns only the glyphs this paint added. The recorded calls are cleared first, so an empty
  // list afterwards means that the glyphs came from the memo.
  auto paint = [&](const laidTextRef& t, float x, Color c) {
    win.text.calls.clear();
    size_t g0 = win.scene.Glyphs.size();
    p.textForeground(t, x, 20, c, ts, nullptr, memo);
    return std::vector<scene::Glyph>(win.scene.Glyphs.begin() + static_cast<long>(g0), win.scene.Glyphs.end());
  };
  std::vector<scene::Glyph> first = paint(l, 0, black);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(win.text.calls.size(), 2u);
  EXPECT_EQ(paint(l, 0, black), first);
  EXPECT_TRUE(win.text.calls.empty()) << "kept glyphs are copied";
  struct change {
    const char* what;
    std::function<void()> apply;
  };
  Rect clip = p.clip;
  const change changes[] = {
      {"another layout", [&] { paint(other, 0, black); }},
      {"another place", [&] { paint(l, 3, black); }},
      {"another colour", [&] { paint(l, 0, red); }},
      {"another clip", [&] { p.clip = Rect{0, 0, 50, 50}; paint(l, 0, black); }},
      {"a grown atlas", [&] { win.text.mask.Grow(); paint(l, 0, black); }},
  };
  for (const change& c : changes) {
    // Refills the memo with the unchanged paint, so that each change is tested alone and not
    // against what the previous one left behind. The clip is put back after each round for the
    // same reason.
    paint(l, 0, black);
    c.apply();
    EXPECT_FALSE(win.text.calls.empty()) << c.what;
    p.clip = clip;
  }
  // Wide colours and decorations are painted afresh every time.
  Color wideRed = red;
  wideRed.wide[0] = 1200;
  // The first paint would miss the memo anyway because the colour is new; the second shows that
  // nothing was kept.
  paint(l, 0, wideRed);
  paint(l, 0, wideRed);
  EXPECT_EQ(win.text.calls.size(), 2u) << "a wide colour's glyphs point into the frame's table";
  // The paint helper holds ts by reference, so the underline applies to the calls below.
  ts.underline = true;
  paint(l, 0, black);
  paint(l, 0, black);
  EXPECT_EQ(win.text.calls.size(), 2u);
}

}  // namespace
}  // namespace vexa::ui
