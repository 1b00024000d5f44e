/*
 * Checks extended-range colours from their making to the scene. The first test compares the 8-bit
 * fallback that fromWide gives with the colour asked for, in Oklch. The others check how the
 * painter numbers and shares entries of the scene's wide list, first by calling it directly and
 * then through the ops of painted boxes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vexa/internal/gamut/gamut.h"
#include "vexa/ui/paint_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::paintWindow;

// Decodes the encoded channels to linear light before the Oklab step. The result holds lightness,
// chroma and hue in degrees, in that order.
gamut::Triple lchOf(double r, double g, double b) {
  gamut::Triple lab = gamut::Oklab(gamut::Decode(r), gamut::Decode(g), gamut::Decode(b));
  return gamut::Oklch(lab[0], lab[1], lab[2]);
}

// Channels a hair outside 0 to 1, such as 1.001 or -0.001, are clamped to plain colours, while
// 1.01 is already extended.
TEST(UIWide, FallbackTable) {
  struct row {
    float r, g, b;
    bool extended;
    Color plain;  // for colours that fit sRGB
  } rows[] = {
      {0.5f, 0.25f, 1, false, {128, 64, 255, 255}},
      {1.001f, 0, 0, false, {255, 0, 0, 255}},
      {-0.001f, 1, 0.5f, false, {0, 255, 128, 255}},
      {1.01f, 0, 0, true, {}},
      {1.2f, 0.1f, -0.2f, true, {}},
      {0, 1.3f, 0, true, {}},
      {-0.3f, 0.2f, 1.1f, true, {}},
      {5, 0, 0, true, {}},
  };
  for (const row& r : rows) {
    Color c = fromWide(r.r, r.g, r.b);
    ASSERT_EQ(c.hasWide(), r.extended) << r.r << " " << r.g << " " << r.b;
    EXPECT_EQ(c.A, 255);
    if (!r.extended) {
      EXPECT_EQ(c, r.plain);
      continue;
    }
    for (int i = 0; i < 3; i++) {
      const float in[3] = {r.r, r.g, r.b};
      // Channels are stored in steps of 1/8192 and clamped to 16 bits: 5 would be 40960, so it is
      // held at 32767, just under 4.
      EXPECT_EQ(c.wide[i], static_cast<int16_t>(std::clamp(std::round(in[i] * 8192), -32767.0f, 32767.0f)));
    }
    // The fallback keeps the colour's lightness and hue and lowers its chroma, to within the
    // just-noticeable Oklab distance (0.02) at which the mapping clips, plus the 8-bit rounding.
    double wr = c.wide[0] / 8192.0, wg = c.wide[1] / 8192.0, wb = c.wide[2] / 8192.0;
    // The wanted colour is read back from the stored channels, so that a clamped input is compared
    // with what was kept.
    gamut::Triple want = lchOf(wr, wg, wb), got = lchOf(c.R / 255.0, c.G / 255.0, c.B / 255.0);
    // Colours as light as white or lighter are left out of the comparison.
    if (want[0] < 1) {
      double h = want[2] * M_PI / 180, gh = got[2] * M_PI / 180;
      // Both hues are taken at the fallback's own chroma, so the distance measures the shift in
      // lightness and hue and leaves out the intended loss of chroma.
      double dl = got[0] - want[0], da = got[1] * (std::cos(gh) - std::cos(h)), db = got[1] * (std::sin(gh) - std::sin(h));
      EXPECT_LE(std::sqrt(dl * dl + da * da + db * db), 0.025) << r.r << " " << r.g << " " << r.b;
      EXPECT_LE(got[1], want[1] + 0.002);
    }
  }
  // 1.01 * 8192 = 8273.92, rounded to 8274.
  EXPECT_EQ(fromWide(1.01f, 0, 0).wide[0], 8274);
  EXPECT_EQ(fromWide(NAN, 0, 0), (Color{0, 0, 0, 255}));
  Color w = fromWide(1.2f, 0.1f, -0.2f);
  Color s = w.SRGB();
  EXPECT_FALSE(s.hasWide());
  // Dropping the extended part keeps the fallback's 8-bit channels as they were.
  EXPECT_EQ((std::tuple{s.R, s.G, s.B, s.A}), (std::tuple{w.R, w.G, w.B, w.A}));
}

TEST(UIWide, EntriesAreSharedByNeighbours) {
  paintWindow win([](Context&) {});
  win.frame();
  Painter& p = win.painter();
  Color a = fromWide(1.2f, 0, 0), b = fromWide(0, 1.2f, 0), plain{1, 2, 3, 255};
  Color clear = a;
  clear.A = 0;
  EXPECT_EQ(p.wide(&plain, nullptr, nullptr), 0) << "plain colours never touch the list";
  EXPECT_EQ(p.wide(&clear, nullptr, nullptr), 0) << "an extended colour of alpha 0 does not count";
  EXPECT_EQ(p.wide(&a, nullptr, nullptr), 1);
  EXPECT_EQ(p.wide(&a, nullptr, nullptr), 1) << "the same colour again shares the entry";
  EXPECT_EQ(p.wide(&b, nullptr, nullptr), 2);
  EXPECT_EQ(p.wide(&a, nullptr, nullptr), 3) << "only the last entry is compared";
  EXPECT_EQ(p.wide(&plain, &b, &a), 4);
  // References count from 1, with 0 for none, so entry 4 is at index 3. The plain first colour
  // sets no bit in it.
  const scene::WideColors& e = win.scene.Wide[3];
  EXPECT_EQ(e.Set, scene::WideColor2 | scene::WideBorder);
  EXPECT_NEAR(e.Border[0], 1.2f, 1e-3);
  EXPECT_EQ(e.Border[3], 1);
  EXPECT_EQ(p.glyphWide(b), 5);
  EXPECT_EQ(win.scene.Wide[4].Set, scene::WideColor);
  // Blank entries fill the list to its limit. The last one does not match the colour, so it cannot
  // be shared either.
  win.scene.Wide.resize(65535);
  EXPECT_EQ(p.wide(&a, nullptr, nullptr), 0) << "a full list leaves the op its 8-bit colours";
}

TEST(UIWide, OpsOfExtendedColoursReferToTheirEntry) {
  Color a = fromWide(1.2f, 0, 0);
  paintWindow win([&](Context& ctx) {
    Box(ctx).Size(10, 10).Background(a);
    Box(ctx).Left(20).Size(10, 10).Background(a);
    Box(ctx).Left(40).Size(10, 10).Background(Color{0, 0, 0, 255});
  });
  win.frame();
  ASSERT_EQ(win.scene.Ops.size(), 3u);
  EXPECT_EQ(win.scene.Ops[0].Wide, 1);
  EXPECT_EQ(win.scene.Ops[1].Wide, 1);
  EXPECT_EQ(win.scene.Ops[2].Wide, 0);
  EXPECT_EQ(win.scene.Ops[0].Color, (scene::Color{a.R, a.G, a.B, 255})) << "the fallback is the op's 8-bit colour";
}

}  // namespace
}  // namespace vexa::ui
