/*
 * Checks how themes expand to 256 colours, where the built-in ones take their colours from, and
 * what a live emulator holds after a theme is applied. The first two tests work on plain theme
 * values; the last runs a session over a connection and reads the colours back from its emulator
 * under the terminal's lock.
 */
#include "vexa/plugins/terminal/theme.h"

#include <gtest/gtest.h>

#include "vexa/plugins/terminal/session_test.h"
#include "vexa/ui/theme.h"

namespace vexa::terminal {
namespace {

TEST(Theme, PaletteCubeAndGreys) {
  auto p = DarkTheme().palette();
  struct Case {
    int i;
    vt::RGB want;
  };
  // Entries 16 and 231 are the ends of the cube, 232 and 255 the ends of the grey ramp. Entry 67
  // has three different levels, so swapped channels would show.
  const Case cases[] = {
      {1, {0xcd, 0x31, 0x31}}, {15, {255, 255, 255}}, {16, {0, 0, 0}},       {21, {0, 0, 255}},
      {196, {255, 0, 0}},      {231, {255, 255, 255}}, {232, {8, 8, 8}},     {255, {238, 238, 238}},
      {67, {95, 135, 175}},
  };
  for (const Case& c : cases) EXPECT_EQ(p[c.i], c.want) << c.i;
  // Only the base colours differ between the built-in themes.
  auto l = LightTheme().palette();
  EXPECT_EQ(l[2], (vt::RGB{0x00, 0xbc, 0x00}));
  EXPECT_TRUE(std::equal(p.begin() + 16, p.end(), l.begin() + 16));
}

TEST(Theme, BuiltInThemesTakeTheWindowColours) {
  Theme d = DarkTheme(), l = LightTheme();
  EXPECT_EQ(d.Foreground, ui::Hex("#f4f4f5"));
  EXPECT_EQ(d.Background, ui::Hex("#18181b"));
  EXPECT_EQ(l.Foreground, ui::Hex("#18181b"));
  EXPECT_EQ(l.Background, ui::Hex("#ffffff"));
  EXPECT_EQ(d.Foreground, ui::DarkTheme().Text);
  EXPECT_EQ(d.Background, ui::DarkTheme().Background);
  EXPECT_EQ(l.Foreground, ui::LightTheme().Text);
  EXPECT_EQ(l.Background, ui::LightTheme().Background);
  EXPECT_EQ(d.Cursor.A, 0);
  EXPECT_EQ(d.Selection.A, 0);
  EXPECT_TRUE(darkBackground(d.Background));
  EXPECT_FALSE(darkBackground(l.Background));
  // Pointers are compared, not colours: a theme rebuilt on each call would fail here.
  EXPECT_EQ(builtinTheme(true).get(), builtinTheme(true).get());
  EXPECT_TRUE(darkBackground(builtinTheme(true)->Background));
  EXPECT_FALSE(darkBackground(builtinTheme(false)->Background));
}

TEST_F(Session, ApplyingAThemeSetsTheEmulatorsDefaults) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  auto custom = std::make_shared<Theme>(DarkTheme());
  custom->Foreground = ui::Hex("#102030");
  custom->Cursor = ui::Color{1, 2, 3, 0};  // unset
  t->UseTheme(custom);
  {
    // The block lets the lock go before the next UseTheme, which takes it itself and would
    // otherwise wait for this thread forever.
    auto lock = access::lock(*t);
    vt::TermColors c = access::emulator(*t)->Colors(true);
    EXPECT_EQ(c.Foreground, (vt::RGB{0x10, 0x20, 0x30}));
    EXPECT_EQ(c.Background, (vt::RGB{0x18, 0x18, 0x1b}));
    EXPECT_FALSE(c.HasCursor);
    EXPECT_EQ(c.Palette[196], (vt::RGB{255, 0, 0}));
  }
  // A new object rather than a change to the first: the terminal compares themes by identity.
  auto cursor = std::make_shared<Theme>(*custom);
  cursor->Cursor = ui::Color{1, 2, 3, 40};  // any alpha but 0 sets it, the alpha dropped
  t->UseTheme(cursor);
  auto lock = access::lock(*t);
  vt::TermColors c = access::emulator(*t)->Colors(true);
  EXPECT_TRUE(c.HasCursor);
  EXPECT_EQ(c.Cursor, (vt::RGB{1, 2, 3}));
}

}  // namespace
}  // namespace vexa::terminal
