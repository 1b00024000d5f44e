/*
 * Checks the configuration accessors by giving them unset, malformed and out-of-range settings and
 * comparing what comes back with fixed values. Most of the checks run as tables: a row holds an
 * input and its expected result, a loop calls the accessor, and the row's text is streamed into
 * the failure message so that a broken row can be told from its neighbours. Durations and box
 * sizes are checked together with their error texts, so rewording a message means changing a row
 * here. Rules for opening files are tested through the argument list they produce, which covers
 * glob matching, path handling and rule order in one step.
 */
#include "internal/config/accessors.h"

#include <gtest/gtest.h>

#include "base/testutil/testutil.h"
#include "internal/config/boxsize.h"

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

// Numbers and flags are turned into text so that one table can hold accessors of different return
// types; a bool therefore reads as "0" or "1". The rows keep unset apart from a written zero where
// the two differ: an absent paste limit gives 20 but a written 0 stays 0, and an absent scale
// gives 2 while 0 is raised to 1.
TEST(AccessorsTest, FallbacksAndClamps) {
  DockTabsConfig tabs;
  // Glyph n sits at index n - 1, so Icon(tabs, 1) finds the first entry. An empty entry (2), a
  // number past the end (3) and 0 all fall back to the plain number.
  tabs.NumberGlyphs = {"①", ""};
  tabs.Style = " flat ";
  PasteBuffersConfig pb;
  PiPConfig pip;
  // Below the smallest size, so Size is expected to raise it to 12; the height is left unset and
  // comes out as 12 too.
  pip.Width = 5;
  pip.Corner = "Top-Left";
  ScreenshotConfig shot;
  SpotlightConfig spot;
  FilesConfig files;
  struct Case {
    std::string what;
    // Called from the loop at the end, in table order, with the locals captured by reference. The
    // "keep" rows write to files itself, so the "ask 0" row after them sees OpenCopyKeepDays at 3.
    // Rows that vary tabs, pb, shot or spot change a copy and leave the other rows alone.
    std::function<std::string()> got;
    std::string want;
  } cases[] = {
      {"icon 0", [&] { return Icon(tabs, 0); }, "0"},
      {"icon 1", [&] { return Icon(tabs, 1); }, "①"},
      {"icon 2 empty", [&] { return Icon(tabs, 2); }, "2"},
      {"icon 3", [&] { return Icon(tabs, 3); }, "3"},
      {"underline flat", [&] { return std::to_string(Underlined(tabs)); }, "0"},
      {"underline set", [&] { auto t = tabs; t.ActiveUnderline = true; return std::to_string(Underlined(t)); }, "1"},
      {"keep -1", [&] { files.OpenCopyKeepDays = -1; return std::to_string(OpenCopyKeep(files).count()); }, "0"},
      {"keep 0", [&] { files.OpenCopyKeepDays = 0; return std::to_string(std::chrono::duration_cast<std::chrono::hours>(OpenCopyKeep(files)).count()); }, "168"},
      {"keep 3", [&] { files.OpenCopyKeepDays = 3; return std::to_string(std::chrono::duration_cast<std::chrono::hours>(OpenCopyKeep(files)).count()); }, "72"},
      {"ask 0", [&] { return std::to_string(OpenCopyAskBytes(files)); }, "209715200"},
      {"paste absent", [&] { return std::to_string(Resolved(pb).first); }, "20"},
      {"paste 0", [&] { auto p = pb; p.Limit = 0; return std::to_string(Resolved(p).first); }, "0"},
      {"paste 5000", [&] { auto p = pb; p.Limit = 5000; return std::to_string(Resolved(p).first); }, "1000"},
      {"paste kb", [&] { auto p = pb; p.MaxKB = 300000; return std::to_string(Resolved(p).second); }, "268435456"},
      {"pip size", [&] { auto [w, h] = Size(pip); return std::to_string(w) + "x" + std::to_string(h); }, "12x12"},
      {"pip corner", [&] { return CornerName(pip); }, "bottom-right"},
      {"scale absent", [&] { return std::to_string(ScaleFactor(shot)); }, "2"},
      {"scale 0", [&] { auto s = shot; s.Scale = 0; return std::to_string(ScaleFactor(s)); }, "1"},
      {"scale 9", [&] { auto s = shot; s.Scale = 9; return std::to_string(ScaleFactor(s)); }, "4"},
      {"padding -3", [&] { auto s = shot; s.Padding = -3; return std::to_string(PaddingPx(s)); }, "0"},
      {"padding absent", [&] { return std::to_string(PaddingPx(shot)); }, "48"},
      {"format", [&] { return EffectiveFormat(shot); }, "png"},
      {"radius 1", [&] { auto s = spot; s.Radius = 1; return std::to_string(RadiusRows(s)); }, "2"},
      {"dim 99", [&] { auto s = spot; s.Dim = 99; return std::to_string(DimPercent(s)); }, "95"},
      {"dim 5", [&] { auto s = spot; s.Dim = 5; return std::to_string(DimPercent(s)); }, "10"},
      {"follow", [&] { auto s = spot; s.Follow = "Cursor"; return FollowMode(s); }, "mouse"},
      {"effect retired", [] { ScreensaverConfig s; s.Effect = "colorshift"; return EffectName(s); }, "random"},
      {"effect plugin", [] { ScreensaverConfig s; s.Effect = "plugin/x"; return EffectName(s); }, "plugin/x"},
      {"effect nope", [] { ScreensaverConfig s; s.Effect = "nope"; return EffectName(s); }, "random"},
      {"idle", [] { ScreensaverConfig s; s.IdleMinutes = 999; return std::to_string(IdleDelayMinutes(s)); }, "240"},
      {"labels", [] { return NormalizePaneLabelKeys("A1a!b"); }, "a1b"},
      {"labels short", [] { return NormalizePaneLabelKeys("!"); }, "1234567890"},
      {"navigator", [] { PanesConfig p; p.NavigatorLayout = " Flat "; return NavigatorLayoutInUse(p); }, "flat"},
      {"scratch", [] { ScratchConfig s; s.Width = "abc"; return WidthSpec(s); }, "80%"},
      {"return", [] { return std::to_string(ReturnsWhenEmpty(WorkspacesConfig{})); }, "1"},
      {"clock", [] { return DockClockFormat(DockConfig{}, DefaultSettings()); }, "15:04"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got(), c.want) << c.what;
}

// A side that is neither left nor center gets the right-hand defaults. A list written as empty
// stays empty and isn't replaced by the defaults, which apply only while the list is unset.
TEST(AccessorsTest, DockLists) {
  DockConfig d;
  EXPECT_EQ(DockList(d, "bottom"), defaultDockRight());
  d.Left = std::vector<std::string>{};
  EXPECT_TRUE(DockList(d, "left").empty());
  EXPECT_EQ(DockList(d, "center"), Words{"windows"});
}

// The flag tells bad text from a missing value, since both give 120ms: "" is accepted, while
// "garbage" and "-1s" are not. Surrounding spaces and a leading plus are allowed, and the last row
// spells the micro sign as its two UTF-8 bytes.
TEST(AccessorsTest, DropPreviewDelay) {
  struct Case {
    std::string v;
    base::Duration d;
    bool ok;
  } cases[] = {{"", 120ms, true}, {"garbage", 120ms, false}, {"0", 0ms, true},
               {"1.5s", 1500ms, true}, {"-1s", 120ms, false}, {" +200ms ", 200ms, true},
               {"1m30s", 90s, true}, {"2\xc2\xb5s", 2us, true}};
  for (const auto& c : cases) {
    auto [d, ok] = ParseDropPreviewDelay(c.v);
    EXPECT_EQ(d, c.d) << c.v;
    EXPECT_EQ(ok, c.ok) << c.v;
  }
  EXPECT_EQ(checkDropPreviewDelay("soon").error().Message(),
            "\"soon\" is not a duration such as 120ms, or 0");
}

TEST(AccessorsTest, BoxSizes) {
  struct Case {
    std::string spec;
    int64_t n;
    bool percent;
    std::string err;
  } cases[] = {
      {" 60 ", 60, false, ""},
      {"60%", 60, true, ""},
      {"60 %", 60, true, ""},
      {"0", 0, false, "\"0\" is not a size, ask for at least 1"},
      {"101%", 0, false, "\"101%\" is more than the whole region, ask for 100% or less"},
      {"abc", 0, false, "\"abc\" is not a number of cells or a percentage, e.g. 60 or 60%"},
      {"60%%", 0, false, "\"60%%\" is not a number of cells or a percentage, e.g. 60 or 60%"},
      {"   ", 0, false, "size is empty"},
      {"+60", 60, false, ""},
      {" +60% ", 60, true, ""},
      {"+-5", 0, false, "\"+-5\" is not a number of cells or a percentage, e.g. 60 or 60%"},
      {"++5", 0, false, "\"++5\" is not a number of cells or a percentage, e.g. 60 or 60%"},
      {"+", 0, false, "\"+\" is not a number of cells or a percentage, e.g. 60 or 60%"},
  };
  for (const auto& c : cases) {
    auto r = ParseBoxSize(c.spec);
    // An empty err marks a row that must parse; n and percent are compared only for those. ASSERT
    // leaves the test at the first wrong outcome, because reading the value or the error of a
    // result that holds the other one is not valid.
    if (c.err.empty()) {
      ASSERT_TRUE(r.has_value()) << c.spec;
      EXPECT_EQ(r->Value, c.n);
      EXPECT_EQ(r->Percent, c.percent);
    } else {
      ASSERT_FALSE(r.has_value()) << c.spec;
      EXPECT_EQ(r.error().Message(), c.err);
    }
  }
}

TEST(AccessorsTest, SplitWordsAndFileRules) {
  EXPECT_EQ(splitWords("open -a \"Sublime Text\""), (Words{"open", "-a", "Sublime Text"}));
  // Quotes with nothing between them still make a word, and a quote left open runs to the end of
  // the text.
  EXPECT_EQ(splitWords("a '' b"), (Words{"a", "", "b"}));
  EXPECT_EQ(splitWords("a 'b c"), (Words{"a", "b c"}));

  FilesConfig f;
  // The first pattern is malformed and must be passed over without stopping the rules after it. A
  // command without "{path}" gets the path appended as its last word; one with it gets the path in
  // that place.
  f.Open = {{"bad[", {"x"}}, {"*.PDF", {"zathura"}}, {"docs/", {"code", "{path}"}},
            {"src/*.c", {"vim", "-R", "--"}}};
  EXPECT_FALSE(usable(f.Open[0]));
  EXPECT_EQ(OpenArgv(f, "/x/Report.pdf", false), (Words{"zathura", "/x/Report.pdf"}));
  // The trailing slash in "docs/" limits the rule to directories, so the same path with isDir
  // false finds no rule and gives an empty list.
  EXPECT_EQ(OpenArgv(f, "/w/docs", true), (Words{"code", "/w/docs"}));
  EXPECT_TRUE(OpenArgv(f, "/w/docs", false).empty());
  EXPECT_EQ(OpenArgv(f, "src/main.c", false), (Words{"vim", "-R", "--", "src/main.c"}));
  EXPECT_TRUE(OpenArgv(f, "/w/src/main.c", false).empty());

  struct G {
    std::string p, n;
    bool m;
  } globs[] = {{"*.c", "a.c", true}, {"*.c", "d/a.c", false}, {"a?c", "abc", true},
               {"[^a]b", "cb", true}, {"[a-c]x", "dx", false}, {"\\*", "*", true},
               // Characters, not bytes.
               {"?.pdf", "\xc3\xa9.pdf", true}, {"[\xc3\xa0-\xc3\xbf]t\xc3\xa9", "\xc3\xa9t\xc3\xa9", true},
               {"[^\xc3\xa9]x", "\xc3\xa9x", false}, {"\xe2\x82\xac?", "\xe2\x82\xac\xf0\x9f\x98\x80", true},
               {"a?b", "a\xff" "b", true}, {"a??b", "a\xff" "b", false}};
  for (const auto& g : globs) EXPECT_EQ(globMatch(g.p, g.n).matched, g.m) << g.p << " " << g.n;
  // Case folds beyond ASCII on both sides.
  FilesConfig u;
  // The first pattern is upper case against a lower-case name. The second mixes both, with a
  // capital sigma against a small one and a small iota against a capital, so folding only one side
  // would fail. The path handed to the command keeps its own case.
  u.Open = {{"\xc3\x89*", {"view"}}, {"\xce\xa3\xce\xb9*", {"greek"}}};
  EXPECT_EQ(OpenArgv(u, "/x/\xc3\xa9t\xc3\xa9", false), (Words{"view", "/x/\xc3\xa9t\xc3\xa9"}));
  EXPECT_EQ(OpenArgv(u, "/x/\xcf\x83\xce\x99\xce\xbd", false), (Words{"greek", "/x/\xcf\x83\xce\x99\xce\xbd"}));
}

TEST(AccessorsTest, ResolveDirectory) {
  base::testutil::ScopedEnv env({"HOME"});
  env.Set("HOME", "/home/u");
  ScreenshotConfig s;
  // With no directory set, the result is built from HOME, which is why the test fixes it first. A
  // written path is also normalised, dropping the "." step.
  EXPECT_EQ(ResolveDirectory(s), "/home/u/Pictures/kelvo");
  s.Directory = "/tmp/./shots";
  EXPECT_EQ(ResolveDirectory(s), "/tmp/shots");
}

}  // namespace
}  // namespace kelvo::config

namespace kelvo::config {
namespace {

// Forty stars against 200 letters can be lined up in an astronomical number of ways, and the final
// "b" makes each of them fail. A matcher that tried them all would not finish in practice; no time
// is measured, so such a slowdown shows as a test that hangs.
TEST(AccessorsTest, ManyStarsStayCheap) {
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "b";
  EXPECT_FALSE(globMatch(pattern, std::string(200, 'a')).matched);
}

}  // namespace
}  // namespace kelvo::config
