/*
 * Tests the colour steps on literal strings first, then theme lookup and loading against real
 * files in a temporary folder. The fixture clears both environment variables the lookup code
 * reads, so settings on the machine cannot change the expected paths. Loading tests go through At
 * and Theme, and thus cover reading, resolving and conversion together. Several of them compare
 * whole error messages, so a change of wording in the code must be made here too.
 */
#include "tincta/omarchy/omarchy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace tincta::omarchy {
namespace {

using namespace std::literals;

std::optional<RGBA> hex(const char* s) { return ParseHex(s); }

class OmarchyTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.Unset("TINCTA_OMARCHY_DIR"); env_.Unset("OMARCHY_PATH"); }
  // Writes one theme folder and returns its path for inline use. It uses EXPECT because gtest's
  // ASSERT macros need a function that returns void.
  std::string theme(const std::string& dir, const std::string& colors) {
    EXPECT_TRUE(base::MkdirAll(dir, 0700));
    EXPECT_TRUE(base::WriteFile(dir + "/colors.toml", colors));
    return dir;
  }
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
};

TEST(ParseColors, LineRules) {
  // The sv suffix keeps the text after the embedded NUL; a plain C string would end there. The
  // final line has no line feed on purpose.
  ColorTable t = parseColors(
      "[colors]\n"
      "background = \"#1a1b26\"\n"
      "accent = '#7aa2f7' # the accent\n"
      "muted = #565f89 # comment kept\n"
      " \"fg\" = #c0caf5\n"
      "# comment = #000000\n"
      "weird key = #111111\n"
      "bad = #12;34\n"
      "novalue\n"
      "trailing = x=\n"
      "nul\0key = #222222\n"
      "color1 = #ff0000\n"
      "color1 = #ee0000\n"
      "last = #333333"sv);
  EXPECT_EQ(t.at("background"), "#1a1b26");
  EXPECT_EQ(t.at("accent"), "#7aa2f7");
  EXPECT_EQ(t.at("muted"), "#565f89 # comment kept");
  EXPECT_EQ(t.at("fg"), "#c0caf5");
  EXPECT_EQ(t.at("weirdkey"), "#111111");
  EXPECT_EQ(t.at("novalue"), "");
  // The value "x=" loses its only '='.
  EXPECT_EQ(t.at("trailing"), "x");
  EXPECT_EQ(t.at("nulkey"), "#222222");
  EXPECT_EQ(t.at("color1"), "#ee0000");
  // Without an '=' the whole header is the key, and its brackets fail the key check.
  EXPECT_FALSE(t.contains("[colors]"));
  // The semicolon is not a value character, so the whole line is dropped.
  EXPECT_FALSE(t.contains("bad"));
  EXPECT_FALSE(t.contains("last"));
  // Spaces are removed from the key before the '#' test, so this is the name a comment line would
  // have been stored under.
  EXPECT_FALSE(t.contains("#comment"));
  EXPECT_TRUE(parseColors("background = #000000").empty());
}

// Gives only numbered colours and a cursor, so each name checked below except cursor has to come
// from a fill.
TEST(Resolve, FillsFromNumberedColours) {
  std::string data;
  const char* c[16] = {"#101010", "#aa0000", "#00aa00", "#aaaa00", "#0000aa", "#aa00aa", "#00aaaa", "#c0c0c0",
                       "#505050", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#fafafa"};
  for (int i = 0; i < 16; ++i) data += "color" + std::to_string(i) + " = " + c[i] + "\n";
  data += "cursor = #ff0000\n";
  ColorTable t = Resolve(data, false);
  EXPECT_EQ(t.at("background"), "#101010");
  EXPECT_EQ(t.at("foreground"), "#c0c0c0");
  EXPECT_EQ(t.at("cursor"), "#fafafa");  // always bright_foreground
  // color8 is preferred to color0 here; using the background instead would give "#101010".
  EXPECT_EQ(t.at("selection"), "#505050");
  EXPECT_EQ(t.at("muted"), "#505050");
  EXPECT_EQ(t.at("mode"), "dark");
  EXPECT_EQ(t.at("theme_type"), "dark");
  // The legacy name is written back even though the file uses neither form.
  EXPECT_EQ(t.at("bg"), "#101010");
  Palette p = FromColors(t);
  EXPECT_EQ(p.Background, hex("#101010"));
  EXPECT_EQ(p.Cursor, hex("#fafafa"));
  EXPECT_EQ(p.SelectionBackground, hex("#505050"));
  EXPECT_EQ(p.Muted, hex("#505050"));
  EXPECT_EQ(p.ANSI[9], hex("#ff5555"));
  // No accent is given, so it falls back to Info, which is ANSI slot 4, and Border in turn falls
  // back to Accent.
  EXPECT_EQ(p.Accent, p.Info);
  EXPECT_EQ(p.Info, hex("#0000aa"));
  EXPECT_EQ(p.Border, p.Accent);
  EXPECT_EQ(p.Source, "omarchy");
}

// The cases cover both sides of the brightness split, the marker file beating brightness, and an
// explicit mode or theme_type beating both. The last has a background that is not six-digit hex,
// which gives dark.
TEST(Resolve, ModeAndMixes) {
  struct Case {
    const char* data;
    bool light_file;
    const char* mode;
  } cases[] = {
      {"background = #808080\n", false, "light"},
      {"background = #7f7f7f\n", false, "dark"},
      {"background = #ffffff\n", true, "light"},
      {"background = #000000\n", true, "light"},
      {"background = #ffffff\nmode = dark\n", true, "dark"},
      {"background = #ffffff\ntheme_type = dark\n", false, "dark"},
      {"background = rgb(1,2,3)\n", false, "dark"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.data, c.light_file).at("mode"), c.mode) << c.data;
  ColorTable t = Resolve("background = #000000\norange = #ff8800\nred = #ff0000\n", false);
  EXPECT_EQ(t.at("brown"), "#804400");
  // 20% white adds 51 (33) to the two empty channels, while red stays at 255.
  EXPECT_EQ(t.at("bright_red"), "#ff3333");
  EXPECT_EQ(mixColor("#ff8800", "#000000", 0.5), "#804400");
  EXPECT_EQ(mixColor("", "#000000", 0.5), "#000000");
  // At amount 1 the start colour has no weight, so its bad digits do not show. At 0 they count in
  // full: two digits of -1 make -17.
  EXPECT_EQ(mixColor("#zz0000", "#000000", 1), "#000000");
  EXPECT_EQ(mixColor("#zz0000", "#000000", 0), "#fffffffffffffff00000");  // -16.5 truncates to -16
  EXPECT_TRUE(FromColors(Resolve("background = #ffffff\nmode = light\n", false)).Light);
}

// The cases mix angles, hex and decimal forms. "rgb(10, 20, 30)" yields nothing because the text
// is split at spaces first, leaving "rgb(10," without its closing bracket. In "RGB(300,0,0)" the
// case is ignored and 300 is capped at 255.
TEST(Resolve, BorderFromGradient) {
  struct Case {
    const char* border;
    std::optional<RGBA> want;
  } cases[] = {
      {"rgba(33ccffee) rgba(00ff99ee) 45deg", hex("#33ccff")},
      {"45deg rgb(10,20,30)", RGBA{10, 20, 30, 255}},
      {"rgb(10, 20, 30)", std::nullopt},
      {"$accent 90deg", std::nullopt},
      {"-12.5deg #abcdef", hex("#abcdef")},
      {"#abcdef80", hex("#abcdef")},
      {"RGB(300,0,0)", RGBA{255, 0, 0, 255}},
      {"rgb(1,2)", std::nullopt},
      {"rgb(1,2,3,4)", RGBA{1, 2, 3, 255}},
      {"#abc", std::nullopt},
      {"45deg", std::nullopt},
  };
  ColorTable t;
  // The table is still empty, so each field has to parse as a colour by itself.
  for (const Case& c : cases) EXPECT_EQ(gradientStart(c.border, t), c.want) << c.border;
  t["accent"] = "#123456";
  // The same kind of bare word works once the table has an entry for it.
  EXPECT_EQ(gradientStart("accent", t), hex("#123456"));
  for (const char* a : {"45deg", "-12.5deg", "0deg"}) EXPECT_TRUE(isAngle(a)) << a;
  for (const char* a : {"deg", "45.deg", ".5deg", "45", "4x5deg"}) EXPECT_FALSE(isAngle(a)) << a;
  // The spaced gradient does not parse, so the border takes the accent.
  Palette p = FromColors(Resolve("background = #000000\naccent = #7aa2f7\nhyprland_active_border = rgb(10, 20, 30)\n", false));
  EXPECT_EQ(p.Border, hex("#7aa2f7"));
}

TEST(DisplayName, Words) {
  EXPECT_EQ(DisplayName("catppuccin-latte"), "Catppuccin Latte");
  EXPECT_EQ(DisplayName("rose-pine-dawn"), "Rose Pine Dawn");
  EXPECT_EQ(DisplayName("tokyo-night"), "Tokyo Night");
  // A leading digit is left alone, and the letter after it does not start a word.
  EXPECT_EQ(DisplayName("9lives-x"), "9lives X");
}

TEST_F(OmarchyTest, AppliedThemeSource) {
  std::string current = tmp_.path() + "/state/omarchy/current";
  theme(current + "/theme", "background = #1a1b26\nforeground = #c0caf5\naccent = \"#7aa2f7\" # note\n");
  ASSERT_TRUE(base::WriteFile(current + "/theme.name", "  tokyo-night\n"));
  // The first folder does not exist, so Load has to move on to the second.
  auto src = At({tmp_.path() + "/nothing", current});
  auto p = src->Load();
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->ID, "tokyo-night");
  EXPECT_EQ(p->Name, "Tokyo Night");
  // The comment after the closing quote must not become part of the colour.
  EXPECT_EQ(p->Accent, hex("#7aa2f7"));
  EXPECT_EQ(src->Name(), "omarchy");
  EXPECT_TRUE(src->Relevant(current + "/theme.generation"));
  // Cleaning the path removes the trailing slash before the comparison.
  EXPECT_TRUE(src->Relevant(current + "/"));
  // Only names directly inside the folder count, not files within the theme.
  EXPECT_FALSE(src->Relevant(current + "/theme/colors.toml"));
  EXPECT_FALSE(src->Relevant(current + "/other"));

  auto none = At({tmp_.path() + "/nothing"})->Load();
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(ErrNotFound()));
  EXPECT_EQ(none.error().Message(), "omarchy: no applied theme: tincta: theme source not found");

  env_.Set("TINCTA_OMARCHY_DIR", current);
  // The variable replaces both defaults, so the home argument plays no part.
  EXPECT_EQ(CurrentDirs("/home/x"), (std::vector<std::string>{current}));
  env_.Unset("TINCTA_OMARCHY_DIR");
  EXPECT_EQ(CurrentDirs("/home/x"), (std::vector<std::string>{"/home/x/.local/state/omarchy/current",
                                                              "/home/x/.config/omarchy/current"}));
}

TEST_F(OmarchyTest, LoadFailures) {
  std::string dir = tmp_.path() + "/t";
  ASSERT_TRUE(base::MkdirAll(dir, 0700));
  // The folder exists but has no colors.toml, which must count as not found.
  auto missing = (Theme{"t", dir}.Load());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrNotFound()));
  EXPECT_TRUE(missing.error().Message().starts_with("omarchy: tincta: theme source not found: "));

  theme(dir, "background = #000000");  // no line feed: nothing counts
  auto nobg = (Theme{"t", dir}.Load());
  ASSERT_FALSE(nobg);
  EXPECT_EQ(nobg.error().Message(), "omarchy: " + dir + "/colors.toml names no background");

  // One byte over the limit, so the size check refuses it before any parsing.
  theme(dir, std::string(65537, '\n'));
  auto big = (Theme{"t", dir}.Load());
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Message(), "omarchy: " + dir + "/colors.toml is larger than 65536 bytes");
  // Exactly 65536 bytes: the size check passes and the missing background becomes the error
  // instead.
  theme(dir, std::string(65535, '\n') + "\n");
  EXPECT_EQ((Theme{"t", dir}.Load()).error().Message(), "omarchy: " + dir + "/colors.toml names no background");

  // A FIFO where the file belongs is refused at once instead of blocking the reader.
  ASSERT_EQ(::unlink((dir + "/colors.toml").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/colors.toml").c_str(), 0600), 0);
  auto fifo = (Theme{"t", dir}.Load());
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().Message(), "omarchy: " + dir + "/colors.toml is not a regular file");
  // A folder in its place is named the same way, not by the read's errno.
  ASSERT_EQ(::unlink((dir + "/colors.toml").c_str()), 0);
  ASSERT_TRUE(base::MkdirAll(dir + "/colors.toml", 0700));
  auto folder = (Theme{"t", dir}.Load());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Message(), "omarchy: " + dir + "/colors.toml is not a regular file");

  // Black would count as dark by brightness, so the empty marker file alone makes this light.
  std::string light = theme(tmp_.path() + "/l", "background = #000000\n");
  ASSERT_TRUE(base::WriteFile(light + "/light.mode", ""));
  EXPECT_TRUE((Theme{"l", light}.Load())->Light);
}

TEST_F(OmarchyTest, InstalledThemes) {
  std::string home = tmp_.path();
  std::string a = home + "/.config/omarchy/themes", b = home + "/share";
  // The same name appears in both folders with different backgrounds, which shows further down
  // which copy was kept.
  theme(a + "/rose-pine", "background = #191724\n");
  theme(b + "/rose-pine", "background = #faf4ed\n");
  theme(b + "/nord", "background = #2e3440\n");
  // Three entries must be left out: a folder without colors.toml, a hidden one, and one whose
  // colors.toml is itself a folder.
  ASSERT_TRUE(base::MkdirAll(b + "/empty", 0700));
  theme(b + "/.hidden", "background = #000000\n");
  ASSERT_TRUE(base::MkdirAll(b + "/dirfile/colors.toml", 0700));
  auto themes = ThemesIn({a, home + "/missing", b});
  // The result is sorted by ID across folders, so "nord" comes first although its folder is
  // scanned last. The missing folder is passed over.
  EXPECT_EQ(themes, (std::vector<Theme>{{"nord", b + "/nord"}, {"rose-pine", a + "/rose-pine"}}));
  EXPECT_EQ(themes[1].Name(), "Rose Pine");
  EXPECT_EQ(themes[1].Load()->Background, hex("#191724"));
  // The variable adds a folder in second place, behind the user's own themes and ahead of the
  // system ones.
  env_.Set("OMARCHY_PATH", "/opt/om");
  EXPECT_EQ(ThemeDirs(home), (std::vector<std::string>{a, "/opt/om/themes", "/usr/share/omarchy/themes",
                                                       home + "/.local/share/omarchy/themes"}));
}

}  // namespace
}  // namespace tincta::omarchy
