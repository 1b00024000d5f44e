// Windows over the real text system: layout measures with the fonts' own advances, the painter
// draws glyph and icon masks from the System's atlases, and the layout cache and the frame loop
// follow the one generation.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "base/clock.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/internal/text/linuxfixture_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/headless_host.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/textlink.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path fixture = VEXA_TEXT_TESTDATA;

// The Linux engine over the text package's fixture fonts only, so results do not depend on
// the machine's fonts.
std::unique_ptr<text::engine> fixtureEngine() { return text::fixtureEngine(fixture); }

std::string fontFile(const std::string& name) {
  std::vector<uint8_t> b = text::fileBytes((fixture / "fonts" / name).string());
  // Built from the iterator pair, so zero bytes in the font file are kept.
  return std::string(b.begin(), b.end());
}

class sizedHost final : public headlessHost {
 public:
  // Plain fields, so that realWindow can set them before the runtime is made.
  float w = 200, h = 60;
  hostSize size() override { return {w, h, 1}; }
};

// A window made as the window host makes one, whose text system is a System of its own.
struct realWindow {
  // The order of the members matters. link holds a reference to sys, and rt holds pointers to link
  // and host, so rt comes last and is destroyed first, while all it points to still exists.
  text::System sys{text::defaultAtlasMaker(), fixtureEngine};
  systemText link{sys};
  sizedHost host;
  base::FakeClock clock;
  std::function<void(Context&)> view;
  std::unique_ptr<engine> rt;

  explicit realWindow(float w = 200, float h = 60) {
    host.w = w, host.h = h;
    rt = newRuntime([this](Context& c) {
      // The white background is what inkOf and the pixel checks compare against. view is still
      // empty at construction and is looked up anew on each run, so a test can set it afterwards.
      c.Root().Background(Color{255, 255, 255, 255});
      if (view) view(c);
    }, &host);
    // Time moves only when a test passes a duration to frame, which makes animations repeatable.
    // The lambda keeps this, so a realWindow has to stay where it was made.
    rt->clock = [this] { return clock.Now(); };
    // All three roles go to the one link before the first frame, so measuring, the frame loop and
    // painting share its layouts, generation and atlases.
    rt->text = &link;
    rt->textSys = &link;
    paintOf(*rt).text = &link;
  }
  void frame(base::Duration d = {}) {
    // The clock moves first, so the frame that follows already sees the new time.
    clock.Advance(d);
    rt->requestFrame();
    rt->runFrame();
  }
  std::vector<uint8_t> render() {
    raster::Image img;
    // Sized from the scene of the last frame, so frame has to run before this. The result holds
    // four bytes a pixel, row after row.
    img.Resize(rt->scene.Width, rt->scene.Height);
    raster::Render(img, rt->scene);
    return img.RGBA();
  }
  float widthOf(std::string_view s, float size, std::string_view family = "DejaVu Sans") {
    text::Params p;
    p.Text.assign(s);
    p.Style.Family.assign(family);
    p.Style.Size = size;
    // Asks the same System as the window and may raise LayoutsMade, so tests do not call widthOf
    // between two readings of that counter that they expect to be equal.
    return sys.Layout(p)->Width;
  }
};

// Pixels darker than the white background, split by whether they lie inside r (grown by
// slack on every side).
struct ink {
  int inside = 0, outside = 0;
};
ink inkOf(const std::vector<uint8_t>& pix, int w, int h, Rect r, float slack) {
  ink out;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &pix[(static_cast<size_t>(y) * w + x) * 4];
      // Pixels with all three channels above 200 count as background, which leaves out the
      // faintest edges of antialiased glyphs.
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) continue;
      // Pixel x covers x to x + 1, and touching the grown box is enough to be inside. With r.X at
      // 10 and a slack of 1, column 9 is inside and column 8 is not.
      bool in = x + 1 > r.X - slack && x < r.X + r.W + slack && y + 1 > r.Y - slack && y < r.Y + r.H + slack;
      (in ? out.inside : out.outside)++;
    }
  }
  return out;
}

TEST(UITextLink, TextIsMeasuredWithTheFontAndPaintedInsideItsBox) {
  realWindow win;
  Rect box;
  win.view = [&](Context& ctx) {
    Element t = Text(ctx, "Hello, world").Font("DejaVu Sans").FontSize(20).TextColor(Color{0, 0, 0, 255});
    t.Absolute().Left(10).Top(12);
    box = t.LayoutBounds();
  };
  win.frame();
  uint64_t made = win.link.LayoutsMade();
  uint64_t gen = win.link.Generation();
  EXPECT_GT(made, 0u);
  win.frame();
  EXPECT_EQ(win.link.LayoutsMade(), made) << "the second frame reuses the layout";
  EXPECT_EQ(win.link.Generation(), gen);
  EXPECT_EQ(win.rt->gen, gen) << "the frame loop reads the System's generation";

  float want = win.widthOf("Hello, world", 20);
  EXPECT_NEAR(box.W, want, 0.01f);
  // An advance of half the font size for each of the 12 characters would give 120.
  EXPECT_NE(box.W, 12 * 0.5f * 20) << "not the fixed advances";
  EXPECT_FLOAT_EQ(box.X, 10);
  EXPECT_FLOAT_EQ(box.Y, 12);
  // Of the 12 characters 10 are letters, so the scene must hold at least 10 glyphs.
  EXPECT_GT(win.rt->scene.Glyphs.size(), 9u) << "one glyph a letter, the space and comma aside";
  // One pixel of slack lets antialiased edges spill just over the box.
  ink k = inkOf(win.render(), 200, 60, box, 1);
  EXPECT_GT(k.inside, 100) << "the glyphs draw ink";
  EXPECT_EQ(k.outside, 0) << "and none outside the text's box";
}

TEST(UITextLink, RegisteringAFontStartsANewGenerationAndLaysTextOutAgain) {
  realWindow win;
  std::string family = "DejaVu Sans";
  Rect box;
  win.view = [&](Context& ctx) {
    Element t = Text(ctx, "Registered").Font(family).FontSize(16);
    t.Absolute();
    box = t.LayoutBounds();
  };
  win.frame();
  win.frame();
  float sans = box.W;
  uint64_t gen = win.link.Generation(), made = win.link.LayoutsMade();
  // The window still shows the old family here. Registering a face it does not use must make its
  // layout stale all the same, which the next frame shows in LayoutsMade.
  ASSERT_TRUE(win.link.RegisterFont(fontFile("DejaVuSerif.ttf"), "Link Serif").has_value());
  EXPECT_GT(win.link.Generation(), gen);
  win.frame();
  EXPECT_GT(win.link.LayoutsMade(), made) << "the cached layout went stale with the generation";
  EXPECT_EQ(win.rt->gen, win.link.Generation());
  // The view reads family by reference, so this alone switches the text to the registered face.
  family = "Link Serif";
  win.frame();
  win.frame();
  EXPECT_NEAR(box.W, win.widthOf("Registered", 16, "Link Serif"), 0.01f);
  EXPECT_GT(std::abs(box.W - sans), 1) << "the registered face has advances of its own";
  bool listed = false;
  for (const FontFamily& f : win.link.FontFamilies()) listed |= f.Name == "Link Serif" && f.Registered;
  EXPECT_TRUE(listed);
  EXPECT_FALSE(win.link.RegisterFont("not a font", "Bad").has_value());
}

TEST(UITextLink, IconsDrawTheirMaskFromTheSystemsAtlas) {
  realWindow win(40, 40);
  // Only the left half of the 20 by 20 icon is filled. Placed at (10, 10), its ink covers columns
  // 10 to 19 and rows 10 to 29, so (19, 29) is the last red pixel, while columns 9 and 20 stay
  // white.
  SVG s = MustParseSVG(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><rect width="10" height="20"/></svg>)");
  win.view = [&](Context& ctx) { Icon(ctx, s).Absolute().Left(10).Top(10).Size(20, 20).TextColor(Color{255, 0, 0, 255}); };
  win.frame();
  auto pix = win.render();
  auto at = [&](int x, int y) {
    const uint8_t* p = &pix[(static_cast<size_t>(y) * 40 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(12, 20), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(19, 29), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(20, 20), (std::array<int, 4>{255, 255, 255, 255})) << "the right half is empty";
  EXPECT_EQ(at(9, 20), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(win.rt->scene.MaskAtlas, win.link.MaskAtlas());
  ASSERT_NE(win.link.MaskAtlas(), nullptr);
}

TEST(UITextLink, ColourGlyphsComeFromTheColourAtlas) {
  realWindow win(60, 40);
  win.view = [&](Context& ctx) {
    Text(ctx, "\U0001F600").FontSize(24).TextColor(Color{0, 0, 0, 255}).Absolute().Left(4).Top(4);
  };
  win.frame();
  ASSERT_EQ(win.rt->scene.Glyphs.size(), 1u);
  EXPECT_TRUE(win.rt->scene.Glyphs[0].Colored);
  EXPECT_EQ(win.rt->scene.ColorAtlas, win.link.ColorAtlas());
  auto pix = win.render();
  int colourful = 0;
  // Black text on white has equal red and blue even at its antialiased edges, so a difference
  // above 60 has to come from the glyph's own colours.
  for (size_t i = 0; i < pix.size(); i += 4) colourful += std::abs(pix[i] - pix[i + 2]) > 60;
  EXPECT_GT(colourful, 30) << "the face is drawn in its own colours, not the black of the text";
}

TEST(UITextLink, AFullAtlasIsGrownAndTheFrameDrawnAgain) {
  realWindow win(1200, 200);
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  win.view = [&](Context& ctx) {
    Text(ctx, letters).Font("DejaVu Sans").FontSize(64).TextColor(Color{0, 0, 0, 255}).Absolute().Left(0).Top(0).Width(1200);
  };
  // Read before the first frame, while no glyph has been placed yet, to have a width to compare
  // with.
  int w0 = win.link.MaskAtlas()->W;
  win.frame();
  EXPECT_GT(win.link.MaskAtlas()->W, w0) << "the glyphs did not fit the first atlas";
  EXPECT_FALSE(win.link.Full());
  size_t drawn = 0;
  // Each letter has ink, so each of the 52 glyphs should have an image of some width.
  for (const scene::Glyph& g : win.rt->scene.Glyphs) drawn += g.UW > 0;
  EXPECT_EQ(drawn, letters.size()) << "every letter has its image after the frame made room";
}

// Intrinsic widths and wrapping, measured by the real fonts.
TEST(UITextLink, LayoutWrapsAndSizesByTheFontsAdvances) {
  realWindow win(400, 200);
  Rect row, narrow, wide;
  float narrowWidth = 0;
  win.view = [&](Context& ctx) {
    Element r = Row(ctx);
    r.Absolute().Left(0).Top(0);
    r.Children([&] { Text(ctx, "iiii MMMM").Font("DejaVu Sans").FontSize(20); });
    row = r.LayoutBounds();
    Element n = Text(ctx, "iiii MMMM").Font("DejaVu Sans").FontSize(20);
    n.Absolute().Left(0).Top(50).Width(narrowWidth);
    narrow = n.LayoutBounds();
    Element w = Text(ctx, "MMMM iiii").Font("DejaVu Sans").FontSize(20).NoWrap();
    w.Absolute().Left(0).Top(100).Width(narrowWidth);
    wide = w.LayoutBounds();
  };
  // One unit wider than the four Ms, so either word fits alone but not both together. The wrapping
  // text breaks at its space, and the NoWrap text runs past its width instead.
  narrowWidth = win.widthOf("MMMM", 20) + 1;
  win.frame();
  win.frame();
  EXPECT_NEAR(row.W, win.widthOf("iiii MMMM", 20), 0.01f) << "a row's text takes its max-content width";
  // Guards the test's own premise: with equal advances the wrapping checks would say nothing about
  // the fonts.
  EXPECT_LT(win.widthOf("iiii", 20) * 2, win.widthOf("MMMM", 20)) << "narrow and wide letters differ";
  // The height of a single x in the same style serves as the height of one line, so no font metric
  // is written into the test.
  float line = win.sys.Layout([] {
                  text::Params p;
                  p.Text = "x";
                  p.Style.Family = "DejaVu Sans";
                  p.Style.Size = 20;
                  return p;
                }())->Height;
  EXPECT_NEAR(narrow.H, 2 * line, 0.01f) << "two lines when only the wide word fits";
  EXPECT_NEAR(wide.H, line, 0.01f) << "one line without wrapping";
  // Taken after the last widthOf and Layout calls, so only the frame below could raise it.
  uint64_t made = win.link.LayoutsMade();
  win.frame();
  EXPECT_EQ(win.link.LayoutsMade(), made) << "every text came from the cache";
}

// The adapter copies what the System laid out; selections and decorations come from its own
// layout.
TEST(UITextLink, LaidTextMirrorsTheSystemsLayout) {
  text::System sys{text::defaultAtlasMaker(), fixtureEngine};
  systemText link{sys};
  textRequest r;
  // A Hebrew word between Latin ones puts both directions into one text, and the width of 40 makes
  // it break into several lines.
  r.Text = "ab שלום cd";
  r.Style.Family = "DejaVu Sans";
  r.Style.Size = 18;
  r.Width = 40;
  laidTextRef l = link.layout(r);
  text::Params p;
  p.Text = r.Text;
  p.Style.Family = r.Style.Family;
  p.Style.Size = 18;
  p.Width = 40;
  // p repeats the fields set in r, so the System's answer can be compared with the adapter's copy
  // line by line and glyph by glyph.
  text::LayoutRef s = sys.Layout(p);
  ASSERT_EQ(l->Lines.size(), s->Lines.size());
  ASSERT_GT(l->Lines.size(), 1u);
  EXPECT_EQ(l->Width, s->Width);
  EXPECT_EQ(l->Height, s->Height);
  for (size_t i = 0; i < s->Lines.size(); i++) {
    const text::Line& a = s->Lines[i];
    const textLine& b = l->Lines[i];
    EXPECT_EQ(b.Start, a.Start);
    EXPECT_EQ(b.End, a.End);
    EXPECT_EQ(b.RTL, a.RTL);
    EXPECT_EQ(b.Baseline, a.Baseline);
    ASSERT_EQ(b.Glyphs.size(), a.Glyphs.size());
    for (size_t j = 0; j < a.Glyphs.size(); j++) {
      EXPECT_EQ(b.Glyphs[j].ID, a.Glyphs[j].ID);
      EXPECT_EQ(b.Glyphs[j].X, a.Glyphs[j].X);
      EXPECT_EQ(b.Glyphs[j].Cluster, a.Glyphs[j].Cluster);
      // Passes the copied face back through the adapter, which shows that the opaque pointer still
      // leads to the System's font.
      EXPECT_EQ(link.FontSize(b.Glyphs[j].Font), 18);
    }
  }
  // The first call left only a key in the table, but l is still held, so the live copy is found
  // through copies_.
  EXPECT_EQ(link.layout(r), l) << "an unchanged request answers the same copy";

  std::vector<Rect> got;
  // Offsets 0 to 2 cover "ab". The adapter has to answer from the layout behind the copy, so its
  // widths equal the System's own.
  link.selection(*l, 0, 2, got);
  std::vector<text::Rect> want = s->Selection(0, 2);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(got[0].W, want[0].W);
  EXPECT_GT(got[0].W, 0);

  // The baseline is passed as y = 30 and Y grows downwards, so a larger Top lies below it.
  std::vector<textStroke> under = link.Decorate(*l, 0, 0, 2, 10, 30, 1, decoUnderline, 0);
  ASSERT_FALSE(under.empty());
  EXPECT_GT(under[0].Top, 30) << "under the baseline";
  // This measurer's layouts have no Source, which is the case in which Decorate returns no
  // strokes.
  fixedAdvanceMeasurer fixed;
  EXPECT_TRUE(link.Decorate(*fixed.layout(r), 0, 0, 2, 10, 30, 1, decoUnderline, 0).empty())
      << "a layout of another measurer has nothing to decorate";
}

TEST(UITextLink, ACopyAskedForAgainIsKeptForItsFramesAndGeneration) {
  realWindow win;
  textRequest r;
  r.Text = "kept across frames";
  r.Style.Family = "DejaVu Sans";
  r.Style.Size = 13;
  // The returned reference dies at the end of this statement, so the weak pointer shows whether
  // the adapter kept the copy.
  std::weak_ptr<const laidText> first = win.link.layout(r);
  EXPECT_TRUE(first.expired()) << "a text asked for once is not held";
  laidTextRef second = win.link.layout(r);
  std::weak_ptr<const laidText> kept = second;
  // Lets go of the test's own reference, so that only the adapter's table can keep the copy alive.
  second.reset();
  ASSERT_FALSE(kept.expired()) << "asked for twice: held by the adapter";
  EXPECT_EQ(win.link.layout(r), kept.lock());
  // Another request is never answered by it, whatever their hashes.
  textRequest wider = r;
  // Only the width differs, which makes it another request: the table compares the whole request
  // and not just its hash.
  wider.Width = 50;
  EXPECT_NE(win.link.layout(wider), kept.lock());
  EXPECT_EQ(win.link.layout(wider)->Params, wider);
  // Used in a frame it stays; idle for a few frames it goes.
  win.link.BeginFrame();
  // This use stamps the copy with the current frame, from which its idle frames are counted.
  EXPECT_EQ(win.link.layout(r), kept.lock());
  win.link.EndFrame();
  // Eight frames are twice the limit of four. The copy was last used in frame 1, so it goes when
  // frame 5 begins, the fourth round of this loop.
  for (int i = 0; i < 8; i++) {
    win.link.BeginFrame();
    win.link.EndFrame();
  }
  EXPECT_TRUE(kept.expired());
  // A new generation drops what was kept.
  win.link.layout(r);
  // Dropping the copy cleared the slot's key as well, so the request counts as new and again takes
  // two calls before it is kept.
  kept = win.link.layout(r);
  ASSERT_FALSE(kept.expired());
  ASSERT_TRUE(win.link.RegisterFont(fontFile("DejaVuSerif.ttf"), "Kept Serif").has_value());
  // Registering the font does not touch the adapter's table. This call reads the new generation
  // and clears the table, which releases the old copy.
  laidTextRef fresh = win.link.layout(r);
  EXPECT_TRUE(kept.expired());
  EXPECT_EQ(fresh->Params, r);
}

// Columns x0 to x1 of two renders of a 200-pixel-wide window are the same.
bool sameColumns(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x0, int x1, int h) {
  for (int y = 0; y < h; y++) {
    // An empty column range compares nothing and answers true, so callers must pass x0 below x1
    // for the check to mean anything.
    for (int x = x0; x < x1; x++) {
      size_t i = (static_cast<size_t>(y) * 200 + x) * 4;
      // Compares all four bytes of the pixel exactly, with no tolerance.
      if (!std::equal(&a[i], &a[i] + 4, &b[i])) return false;
    }
  }
  return true;
}

TEST(UITextLink, ANumericTextRollsOnlyTheCharactersThatChanged) {
  realWindow win;
  std::string label = "10 items";
  win.view = [&](Context& ctx) {
    Text(ctx, label).Font("DejaVu Sans").FontSize(20).TextColor(Color{0, 0, 0, 255}).Absolute().Left(0).Top(20)
        .ContentTransition(ContentTransition{.Numeric = true, .Animation = Animation{.Duration = 100ms, .Ease = Linear}});
  };
  win.frame();
  std::vector<uint8_t> before = win.render();
  label = "11 items";
  // The first frame after the change sees the new label. The next one, 50 ms later, lands halfway
  // through the 100 ms transition.
  win.frame(16ms);
  win.frame(50ms);
  std::vector<uint8_t> mid = win.render();
  // Columns up to one hold the unchanged "1", those from one to ten the digit that changes, and
  // the rest " items". Rounding down and up, with a pixel of margin in the checks, keeps glyph
  // edges shared by two parts out of the comparison.
  int one = static_cast<int>(win.widthOf("1", 20)), ten = static_cast<int>(std::ceil(win.widthOf("10", 20)));
  int all = static_cast<int>(std::ceil(win.widthOf("10 items", 20)));
  EXPECT_TRUE(sameColumns(before, mid, 0, one - 1, 60)) << "the common beginning stays";
  EXPECT_TRUE(sameColumns(before, mid, ten + 1, all + 2, 60)) << "and the common end";
  EXPECT_FALSE(sameColumns(before, mid, one + 1, ten - 1, 60)) << "the changed digit rolls";
  // Now 110 ms after the frame that first saw the change, which is past the transition's end.
  win.frame(60ms);
  std::vector<uint8_t> after = win.render();
  // A second window that shows the new text from its first frame, with no transition, is the
  // picture the animated one must end on.
  realWindow plain;
  plain.view = [&](Context& ctx) {
    Text(ctx, "11 items").Font("DejaVu Sans").FontSize(20).TextColor(Color{0, 0, 0, 255}).Absolute().Left(0).Top(20);
  };
  plain.frame();
  EXPECT_TRUE(sameColumns(after, plain.render(), 0, 200, 60)) << "the new text in place at the end";
  EXPECT_FALSE(sameColumns(after, mid, one + 1, ten - 1, 60)) << "halfway it showed neither digit in place";
}

TEST(UITextLink, InstallingTheSystemTextGivesNewWindowsOneObjectForAllThree) {
  headlessHost before;
  // Made before the install on purpose: the checks below show that installing affects later
  // windows and leaves this one as it was.
  auto old = newRuntime([](Context&) {}, &before);
  installSystemText();
  systemText& t = sharedSystemText();
  EXPECT_EQ(&sharedMeasurer(), &t);
  EXPECT_EQ(&sharedText(), &t);
  EXPECT_EQ(&sharedTextRaster(), &t);
  headlessHost h;
  auto rt = newRuntime([](Context&) {}, &h);
  // systemText has three base classes, and each role is a pointer to a different one, so every
  // comparison first casts to the base that the field holds.
  EXPECT_EQ(rt->text, static_cast<textMeasurer*>(&t));
  EXPECT_EQ(rt->textSys, static_cast<textSystem*>(&t));
  EXPECT_EQ(&t.system(), &text::shared());
  EXPECT_EQ(paintOf(*rt).text, static_cast<textRaster*>(&t));
  EXPECT_NE(old->text, rt->text) << "a window made before keeps its measurer";
  EXPECT_EQ(paintOf(*old).text, &nullTextRaster()) << "and its painter's text";
  // The rest of this binary runs on the stand-ins.
  installMeasurer(nullptr);
  installText(nullptr);
  installTextRaster(nullptr);
  EXPECT_EQ(&sharedMeasurer(), &defaultMeasurer());
}

}  // namespace
}  // namespace vexa::ui
