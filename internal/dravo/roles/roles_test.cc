/*
 * Checks the colour maths against fixed values, then the palettes derived from registered themes
 * and the built-in look. Tests that read the theme registry use the RolesTest fixture, which gives
 * them a temporary home and configuration; the others need no setup. The broadest test runs every
 * available theme through FromTheme and Look and measures the contrast that results.
 */
#include "internal/dravo/roles/roles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/testutil/testutil.h"
#include "internal/theme/registry.h"

namespace dravo::roles {
namespace {

class RolesTest : public ::testing::Test {
 protected:
  // The variables are set before the reset, so whatever the registry loads afterwards is loaded
  // under the temporary directories.
  void SetUp() override {
    env_.Set("HOME", tmp_.path());
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/config");
    env_.Set("XDG_CONFIG_DIRS", tmp_.path() + "/dirs");
    kelvo::theme::testing_only::ResetRegistry();
  }
  // Runs before the members are destroyed, while the temporary environment is still in place.
  void TearDown() override { kelvo::theme::testing_only::ResetRegistry(); }
  // Declared before env_ and therefore destroyed after it, so the directory outlives the variables
  // that point to it.
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
};

// Alpha is not compared; a test that cares checks it separately.
void expectNear(Color got, Color want, int tol) {
  EXPECT_NEAR(got.R, want.R, tol);
  EXPECT_NEAR(got.G, want.G, tol);
  EXPECT_NEAR(got.B, want.B, tol);
}

TEST(RolesMath, Primitives) {
  Color black = Hex("#000000"), white = Hex("#ffffff");
  EXPECT_EQ(black.Mix(white, 0.5f), Hex("#808080"));
  EXPECT_EQ(black.Mix(white, -1), black);
  EXPECT_EQ(black.Mix(white, 2), white);
  // 255 times 0.04 is 10.2, which rounds to 10.
  EXPECT_EQ(alphaByte(0.04f), 10);
  EXPECT_EQ(alphaByte(0), 0);
  EXPECT_EQ(alphaByte(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(alphaByte(1.2f), 255);
  EXPECT_EQ(white.Alpha(0.5f).A, 128);
  EXPECT_EQ((Color{255, 255, 255, 0}).Over(black), black);
  // An opaque colour hides the base completely, yet the result takes the base's alpha of 7.
  EXPECT_EQ(white.Over(Color{0, 0, 0, 7}), (Color{255, 255, 255, 7}));
  // White has luminance 1 and black 0, so this is 1.05 / 0.05.
  EXPECT_DOUBLE_EQ(Contrast(white, black), 21);
  EXPECT_DOUBLE_EQ(Contrast(Hex("#123456"), Hex("#abcdef")), Contrast(Hex("#abcdef"), Hex("#123456")));
  EXPECT_EQ(Hex("#1A2b3C"), (Color{0x1a, 0x2b, 0x3c, 255}));
  // The abort happens in a child process, and the pattern is matched against what that process
  // wrote to stderr.
  EXPECT_DEATH(Hex("#12345"), "roles: invalid colour #12345");
  EXPECT_DEATH(Hex("#12345g"), "roles: invalid colour");
}

// Reference values from the culori library (oklch converter, and toGamut into p3 and then
// rgb with the OKLab distance and a 0.02 threshold).
TEST(RolesMath, OklchMatchesReference) {
  struct Case {
    const char* hex;
    float l, c, h;
  } cases[] = {
      {"#ff8000", 0.7318948f, 0.1858032f, 52.98467f},
      {"#6b50ff", 0.5682698f, 0.2452769f, 282.29816f},
      {"#14131c", 0.1923151f, 0.0180843f, 289.67362f},
      {"#89dceb", 0.8467114f, 0.0833361f, 210.25454f},
  };
  for (const Case& c : cases) {
    LCh v = ToOklch(Hex(c.hex));
    EXPECT_NEAR(v.L, c.l, 1e-5) << c.hex;
    EXPECT_NEAR(v.C, c.c, 1e-5) << c.hex;
    EXPECT_NEAR(v.h, c.h, 1e-3) << c.hex;
    // The float coordinates are precise enough for these colours to return to exactly the same
    // bytes.
    EXPECT_EQ(Oklch(v.L, v.C, v.h), Hex(c.hex)) << c.hex;
  }
  struct Map {
    float l, c, h;
    const char* want;
  } maps[] = {
      {0.7f, 0.4f, 150, "#00c537"},
      {0.5f, 0.3f, 30, "#ca0000"},
      {0.9f, 0.2f, 270, "#cbddff"},
      {0.6f, 0.1f, 200, "#0d9298"},
  };
  for (const Map& m : maps) {
    Color got = Oklch(m.l, m.c, m.h);
    EXPECT_EQ(got.A, 255);
    expectNear(got, Hex(m.want), 2);
  }
}

TEST(RolesMath, OklchEdges) {
  EXPECT_EQ(Oklch(1, 0.3f, 40), Hex("#ffffff"));
  EXPECT_EQ(Oklch(0, 0.3f, 40), Hex("#000000"));
  EXPECT_EQ(Oklch(0.6f, 0.1f, std::numeric_limits<float>::quiet_NaN()), Oklch(0.6f, 0.1f, 0));
  EXPECT_EQ(Oklch(0.6f, 0.1f, std::numeric_limits<float>::infinity()), Oklch(0.6f, 0.1f, 0));
  // Chroma is capped at 1, so 5 and 1 start the same search.
  EXPECT_EQ(Oklch(0.6f, 5, 120), Oklch(0.6f, 1, 120));
  // Steps of 51 give six values a channel, from 0 to 255, hence 216 colours including the greys,
  // black and white.
  for (int r = 0; r < 256; r += 51) {
    for (int g = 0; g < 256; g += 51) {
      for (int b = 0; b < 256; b += 51) {
        Color c{uint8_t(r), uint8_t(g), uint8_t(b), 255};
        LCh v = ToOklch(c);
        expectNear(Oklch(v.L, v.C, v.h), c, 1);
      }
    }
  }
  // Darker lowers lightness.
  EXPECT_LT(ToOklch(Darker(Hex("#7a4fd6"), 0.1f)).L, ToOklch(Hex("#7a4fd6")).L - 0.09f);
}

TEST(RolesMath, Adjusters) {
  auto [fill, ink] = InkFill(Hex("#ffffff"));
  EXPECT_EQ(fill, Hex("#ffffff"));
  EXPECT_EQ(ink, Hex("#171717"));
  EXPECT_NEAR(Contrast(fill, ink), 17.9, 0.1);
  auto [mid, midInk] = InkFill(Hex("#d0402f"));  // neither ink reaches 5:1 at first
  EXPECT_GE(Contrast(mid, midInk), 5);
  // The fill has to get darker, as InkFill reaches its ratio by lowering the fill and not by
  // changing the inks.
  EXPECT_LT(ToOklch(mid).L, ToOklch(Hex("#d0402f")).L);

  Color bg = Hex("#202020");
  // With alpha 0 the search never starts, and the background's channels come back with no alpha.
  EXPECT_EQ(dimVeil(Hex("#ffffff"), bg, Hex("#000000"), 0), (Color{0x20, 0x20, 0x20, 0}));
  EXPECT_EQ(AwayFrom(Hex("#808080"), Hex("#ffffff"), 0.5f), Hex("#404040"));
  EXPECT_EQ(AwayFrom(Hex("#808080"), Hex("#000000"), 0.5f), Hex("#c0c0c0"));

  // readable keeps a colour far enough from the ground, else takes the further one.
  EXPECT_EQ(readable(Hex("#ffffff"), Hex("#808080"), bg), Hex("#ffffff"));
  // The ground's lightness is about 0.24 and these are about 0.31 and 0.43. Both gaps are under
  // 0.3, so the wider one wins, and the swapped call shows that argument order does not decide it.
  EXPECT_EQ(readable(Hex("#303030"), Hex("#505050"), bg), Hex("#505050"));
  EXPECT_EQ(readable(Hex("#505050"), Hex("#303030"), bg), Hex("#505050"));

  // deepen goes darker here because the ground is bright, while apart in the next line goes
  // lighter because its colour starts out lighter than the ground.
  EXPECT_GE(Contrast(deepen(Hex("#c27b0f"), Hex("#ffffff"), 4.5), Hex("#ffffff")), 4.5);
  EXPECT_GE(Contrast(apart(Hex("#404040"), bg, 5), bg), 5);
  EXPECT_GE(Contrast(legible(Hex("#303030"), Hex("#ffffff"), bg, 4.5), bg), 4.5);
}

TEST_F(RolesTest, FromTheme) {
  EXPECT_FALSE(FromTheme(""));
  EXPECT_FALSE(FromTheme("no-such-theme"));
  auto t = FromTheme("dracula_plus");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Foreground, Hex("#F8F8F2"));
  EXPECT_EQ(t->Background, Hex("#202020"));
  EXPECT_EQ(t->Cursor, Hex("#ECEFF3"));
  EXPECT_EQ(t->CursorText, t->Background);
  // The first colour is the theme's palette slot 4, of which 40 percent remains in the selection.
  EXPECT_EQ(t->Selection, Hex("#82AAFF").Mix(Hex("#202020"), 0.6f));
  EXPECT_EQ(t->Palette[13], Hex("#FF92DF"));
}

TEST_F(RolesTest, LookPicksAccent) {
  Term t = *FromTheme("dracula_plus");
  // The zero colour means no cursor, which makes Look try the foreground.
  t.Cursor = Color{};
  auto [p, accent, ground] = Look(t);
  // The foreground is grey, so palette colour 4 takes over.
  EXPECT_EQ(accent, t.Palette[4]);
  // A foreground with enough chroma is kept as the accent, so slot 4 is no longer needed.
  t.Foreground = Hex("#ff5599");
  EXPECT_EQ(std::get<1>(Look(t)), Hex("#ff5599"));
  EXPECT_TRUE(p.Dark);
  EXPECT_LT(ToOklch(ground).L, ToOklch(t.Background).L);
}

TEST_F(RolesTest, DerivedRolesMeetTheirTargets) {
  // Grounds near the middle of the lightness range cannot give 5:1 in every direction, so
  // the targets are checked on clearly dark or light grounds.
  int checked = 0;
  for (const std::string& id : kelvo::theme::AvailableThemes()) {
    auto t = FromTheme(id);
    ASSERT_TRUE(t) << id;
    auto [p, accent, ground] = Look(*t);
    Color bg = t->Background;
    // These three pairs do not depend on the background, so they are checked for mid-tone themes
    // too, before the skip below.
    EXPECT_GE(Contrast(p.AccentFill, p.AccentInk), 5) << id;
    EXPECT_GE(Contrast(p.AttnFill, p.AttnInk), 5) << id;
    EXPECT_GE(Contrast(p.DangerFill, Hex("#ffffff")), 4.5) << id;
    float l = ToOklch(bg).L;
    if (l > 0.35f && l < 0.75f) continue;
    EXPECT_EQ(p.Dark, ToOklch(bg).L < 0.5f) << id;
    // finish does not alter the roles worstSurface reads, so this finds the same surface that
    // finish worked against.
    Color worst = worstSurface(p, bg);
    // Mirrors the list in finish; a ground added there is not covered until it is added here.
    std::vector<Color> grounds = {bg, Darker(bg, 0.04f), Darker(bg, 0.03f)};
    if (!p.Dark) grounds.push_back(bg.Mix(p.Sidebar, 0.6f));
    for (Color g : grounds) {
      // finish aims for 5, but its walks have a step limit, so the bounds here are looser.
      EXPECT_GE(Contrast(p.Text, g), 4.5) << id;
      EXPECT_GE(Contrast(p.TextMuted, g), 3.0) << id;
    }
    EXPECT_GE(Contrast(p.Text, worst), 4.5) << id;
    ++checked;
  }
  // Keeps the test from passing on an empty theme list or with nearly all themes skipped.
  EXPECT_GT(checked, 300);
}

TEST(RolesLook, Roduz) {
  auto [dt, dp, dg] = Roduz(true);
  auto [lt, lp, lg] = Roduz(false);
  EXPECT_EQ(dg, Hex("#14131c"));
  EXPECT_EQ(lg, Hex("#f6f4fb"));
  EXPECT_EQ(dt.Background, Hex("#1b1a25"));
  EXPECT_EQ(lt.Background, Hex("#ffffff"));
  EXPECT_TRUE(dp.Dark);
  EXPECT_FALSE(lp.Dark);
  EXPECT_EQ(dp.tiers[0], Hex("#a8a3ba"));
  EXPECT_EQ(lp.tiers[1], Hex("#6f6a82"));
  EXPECT_EQ(dp.Sidebar, Hex("#14131c"));
  EXPECT_EQ(lp.Popover, Hex("#ffffff"));
  // 255 times 0.15 is 38.25, so the expected alpha is 38.
  EXPECT_EQ(dp.AttnSoft, Hex("#f9cf7a").Alpha(0.15f));
  EXPECT_EQ(dt.Palette[15], Hex("#a6adc8"));
  // The built-in look keeps 30 percent of the accent in the selection, where FromTheme keeps 40
  // percent of slot 4.
  EXPECT_EQ(lt.Selection, Hex("#7a4fd6").Mix(Hex("#ffffff"), 0.7f));
  // The muted tier starts from text2: already readable, it stays close to it.
  EXPECT_LE(std::abs(int(dp.TextMuted.R) - 0xa8), 40);
  EXPECT_GE(Contrast(dp.TextMuted, dt.Background), 4.5);
  EXPECT_GE(Contrast(lp.TextFaint, lt.Background), 3);
}

}  // namespace
}  // namespace dravo::roles
