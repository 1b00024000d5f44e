// The app's looks: the built-in ones before the first pair, one pair per theme key, the
// accent a terminal theme gives, and the backdrop of opaque and translucent windows.

#include <gtest/gtest.h>

#include <cmath>

#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/settings/kelvotheme.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/theme/registry.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/theme.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;

// A registered theme of each kind, for settings that name one.
std::string aTheme(bool dark) {
  kelvo::theme::EnsureRegistry();
  for (const auto& id : kelvo::theme::AvailableThemes()) {
    auto [isDark, known] = kelvo::theme::ThemeIsDark(id);
    if (known && isDark == dark && roles::FromTheme(id)) return id;
  }
  ADD_FAILURE() << "no registered theme with dark " << dark;
  return {};
}

// What a frame of a window in that mode, translucent or not, asks of the looks.
struct framed {
  lookPtr look;
  ui::LinearGradient root, row;
};
framed frameOf(bool dark, bool translucent) {
  framed out;
  const ui::Theme theme = dark ? ui::DarkTheme() : ui::LightTheme();
  ui::testing::window w([&](ui::Context& ctx) {
    ctx.SetTheme(theme);
    ctx.runtime()->c.vibrancy = translucent;
    ui::Element row = ui::testing::Flex(ctx);
    out.look = lookFor(ctx);
    backdrop(ctx, row);
    out.root = ctx.Root().resolve()->extraFills().linear;
    out.row = row.resolve()->extraFills().linear;
  });
  w.frame();
  return out;
}

APP_TEST(Looks, BuiltInUntilTheFirstPair) {
  for (bool dark : {false, true}) {
    framed f = frameOf(dark, false);
    EXPECT_EQ(f.look, ownLook(dark)) << dark;
    EXPECT_EQ(f.look->pal.dark, dark);
    ASSERT_NE(f.look->term, nullptr);
  }
  EXPECT_EQ(loadedLooks(), nullptr);
  testing::scene s;
  looksPtr cur = currentLooksOf(*s.a);
  // Both settings follow kelvo, which names no theme: the built-in looks.
  EXPECT_EQ(cur->light, ownLook(false));
  EXPECT_EQ(cur->dark, ownLook(true));
  EXPECT_EQ(frameOf(true, false).look, cur->dark);
}

APP_TEST(Looks, OnePairPerThemeKey) {
  testing::scene s;
  looksPtr first = currentLooksOf(*s.a);
  EXPECT_EQ(currentLooksOf(*s.a), first) << "the same key gives the same object";
  EXPECT_EQ(loadedLooks(), first);

  // Both settings naming one dark theme: two looks of the same colours, dark by the theme.
  const std::string dark = aTheme(true);
  s.a->set.LightTheme = dark;
  s.a->set.DarkTheme = dark;
  looksPtr both = currentLooksOf(*s.a);
  ASSERT_NE(both, first);
  EXPECT_EQ(both->key, dark + std::string(1, '\0') + dark);
  EXPECT_EQ(both->light->pal, both->dark->pal);
  EXPECT_TRUE(both->light->pal.dark) << "the theme decides, not the window";
  EXPECT_EQ(fromTerm(*both->light->term), fromTerm(*kelvoTermTheme(dark)));
  EXPECT_EQ(currentLooksOf(*s.a), both);

  // A setting naming no theme follows kelvo; "none" is the built-in look.
  s.a->set.LightTheme = "no-such-theme";
  s.a->set.DarkTheme = "none";
  looksPtr own = currentLooksOf(*s.a);
  EXPECT_EQ(own->light, ownLook(false));
  EXPECT_EQ(own->dark, ownLook(true));
}

// A theme of the given cursor, foreground and palette colour 4 on a dark background.
vexa::terminal::ThemeRef themeWith(ui::Color cursor, ui::Color fg, ui::Color blue) {
  auto t = std::make_shared<vexa::terminal::Theme>();
  t->Background = ui::Hex("#1e1e2e");
  t->Foreground = fg;
  t->Cursor = cursor;
  for (auto& c : t->Palette) c = ui::Hex("#808080");
  t->Palette[4] = blue;
  return t;
}

TEST(Looks, AccentFromTheCursor) {
  const ui::Color pink = ui::Hex("#f5a0c0"), green = ui::Hex("#40d080"), blue = ui::Hex("#4060f0");
  struct row {
    const char* name;
    ui::Color cursor, fg, accent;
  } rows[] = {
      {"a coloured cursor", pink, green, pink},
      {"an unset cursor takes the foreground", ui::Color{}, green, green},
      {"a grey cursor takes colour 4", ui::Hex("#c8c8c8"), green, blue},
      {"an unset cursor and a grey foreground take colour 4", ui::Color{}, ui::Hex("#e0e0e0"), blue},
  };
  for (const auto& r : rows) {
    auto th = themeWith(r.cursor, r.fg, blue);
    lookPtr l = ghosttyLook(th);
    ASSERT_NE(l, nullptr) << r.name;
    EXPECT_EQ(l->term, th) << r.name << ": handed to terminals as it is";
    ASSERT_EQ(l->glow.Stops.size(), 2u);
    for (const auto& stop : l->glow.Stops) {
      EXPECT_EQ(stop.Color, r.accent.Alpha(0)) << r.name << ": the glow is the accent at alpha 0";
    }
    EXPECT_TRUE(l->pal.dark);
  }
  EXPECT_EQ(ghosttyLook(nullptr), nullptr);
}

TEST(Looks, GradientsOfALook) {
  auto th = themeWith(ui::Hex("#f5a0c0"), ui::Hex("#cdd6f4"), ui::Hex("#89b4fa"));
  lookPtr l = ghosttyLook(th);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->base.Angle, 180);
  EXPECT_TRUE(l->base.Oklab);
  ASSERT_EQ(l->base.Stops.size(), 2u);
  EXPECT_EQ(l->base.Stops[0].At, 0);
  EXPECT_EQ(l->base.Stops[1].At, 1);
  EXPECT_EQ(l->base.Stops[0].Color, l->base.Stops[1].Color) << "a plain fill";
  // The ground: the background a little darker.
  const ui::Color ground = l->base.Stops[0].Color;
  EXPECT_EQ(ground.A, 255);
  EXPECT_LT(ground.R + ground.G + ground.B, th->Background.R + th->Background.G + th->Background.B);
  EXPECT_EQ(l->glow.Angle, 225);
  EXPECT_TRUE(l->glow.Oklab);
  EXPECT_EQ(l->glow.Stops[0].At, 0);
  EXPECT_EQ(l->glow.Stops[1].At, 0.5f);
  // The built-in glow is the ground at alpha 0.
  for (bool dark : {false, true}) {
    const lookPtr& own = ownLook(dark);
    EXPECT_EQ(own->glow.Stops[0].Color, own->base.Stops[0].Color.Alpha(0));
  }
}

TEST(Looks, Backdrop) {
  for (bool dark : {false, true}) {
    const lookPtr& own = ownLook(dark);
    const ui::Color ground = own->base.Stops[0].Color;
    framed opaque = frameOf(dark, false);
    ASSERT_EQ(opaque.root.Stops.size(), 2u);
    EXPECT_EQ(opaque.root.Stops[0].Color, ground) << "full alpha in an opaque window";
    EXPECT_EQ(opaque.root.Angle, 180);
    framed glass = frameOf(dark, true);
    ASSERT_EQ(glass.root.Stops.size(), 2u);
    for (const auto& stop : glass.root.Stops) {
      EXPECT_EQ(stop.Color.A, static_cast<uint8_t>(std::lround(ground.A * 0.95))) << "95 % when translucent";
      EXPECT_EQ(stop.Color.R, ground.R);
    }
    EXPECT_EQ(own->base.Stops[0].Color, ground) << "the look itself is left as it was";
    // The glow over the row draws nothing.
    ASSERT_EQ(glass.row.Stops.size(), 2u);
    for (const auto& stop : glass.row.Stops) EXPECT_EQ(stop.Color.A, 0);
    EXPECT_EQ(glass.row.Angle, 225);
  }
}

TEST(Looks, ConversionsRoundTrip) {
  auto [terms, p, ground] = roles::Roduz(true);
  EXPECT_EQ(fromTerm(toTerm(terms)), terms);
  vexa::terminal::Theme th = toTerm(terms);
  EXPECT_EQ(th.Search, ui::Color{}) << "the search colours stay unset";
  palette pal = fromRoles(p);
  EXPECT_EQ(pal.kbdBorder, toUI(p.KbdBorder));
  EXPECT_EQ(pal.controlShadow, p.ControlShadow);
  EXPECT_NEAR(contrast(ui::Hex("#000000"), ui::Hex("#ffffff")), 21.0, 1e-9);
  // Towards black under light ink, towards white under dark ink.
  EXPECT_EQ(awayFrom(ui::Hex("#808080"), ui::Hex("#ffffff"), 0.5f), ui::Hex("#404040"));
  EXPECT_EQ(awayFrom(ui::Hex("#808080"), ui::Hex("#000000"), 1.0f), ui::Hex("#ffffff"));
}

}  // namespace
}  // namespace dravo::app
