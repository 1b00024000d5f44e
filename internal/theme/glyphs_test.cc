/*
 * Checks glyph set lookup, inheritance, file validation and the characters the overlay ends up
 * drawing. Tests that need user sets write JSON into a temporary glyphs folder, load it through
 * ReloadGlyphSets or SetActiveGlyphs, and read the outcome from ResolveGlyphSet, Glyphs or the
 * overlay functions. The active set and the overlay's ASCII switch are shared by the whole
 * process, so the fixture resets them between tests.
 */
#include "internal/theme/glyphs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/overlay/chrome.h"
#include "internal/overlay/color.h"

namespace kelvo::theme {
namespace {

class GlyphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("HOME", tmp_.path());
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/config");
    // Both config variables point inside the temporary folder, so glyph sets installed on the
    // machine cannot change the expected lists.
    env_.Set("XDG_CONFIG_DIRS", tmp_.path() + "/dirs");
    dir_ = tmp_.path() + "/config/kelvo/glyphs";
    ASSERT_TRUE(base::MkdirAll(dir_, 0700));
    testing_only::ResetGlyphs();
  }
  void TearDown() override {
    testing_only::ResetGlyphs();
    overlay::SetASCII(false);
  }
  // A failed ASSERT here returns only from this helper: the test is marked failed, but its body
  // runs on.
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(base::WriteFile(dir_ + "/" + name, text));
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::string dir_;
};

TEST_F(GlyphTest, DefaultsBeforeAndAfterFirstRefresh) {
  EXPECT_EQ(ActiveGlyphSetID(), "default");
  // Before the first refresh even the ID field is empty, although ActiveGlyphSetID already answers
  // "default".
  EXPECT_EQ(*Glyphs(), GlyphSet{});
  SetActiveGlyphs("");
  EXPECT_EQ(ActiveGlyphSetID(), "default");
  auto g = Glyphs();
  EXPECT_EQ(g->ID, "default");
  EXPECT_TRUE(g->Close.empty() && g->Ellipsis.empty() && !g->Border);
  EXPECT_EQ(overlay::Ellipsis(), "\u2026");
}

TEST_F(GlyphTest, BuiltinSets) {
  SetActiveGlyphs("heavy");
  auto h = Glyphs();
  ASSERT_TRUE(h->Border);
  EXPECT_EQ(h->Border->TopLeft, "┏");
  EXPECT_EQ(h->Rule, "━");
  EXPECT_FALSE(h->ASCII);
  // heavy has no sigil or dash rule: the overlay keeps its own characters.
  EXPECT_EQ(overlay::SigilMark(), "\u203A");
  EXPECT_EQ(overlay::DashRuleGlyph(), "\u254C");

  SetActiveGlyphs("ascii");
  auto a = Glyphs();
  EXPECT_TRUE(a->ASCII);
  EXPECT_EQ(a->TreeLast, "`- ");
  EXPECT_EQ(a->StateMark("done"), "#");
  EXPECT_EQ(a->StateMark("sleeping"), "");
  EXPECT_EQ(overlay::Ellipsis(), "...");
  EXPECT_EQ(overlay::SigilMark(), ">");

  SetActiveGlyphs("unicode");
  EXPECT_EQ(Glyphs()->Minimize, "\u2212");
  EXPECT_EQ(overlay::SigilMark(), "›");
  overlay::SetASCII(true);
  EXPECT_EQ(overlay::SigilMark(), ">");  // not pure ASCII
  for (const char* id : {"", "default", "unicode", "heavy", "ascii"}) EXPECT_TRUE(GlyphSetExists(id)) << id;
  EXPECT_FALSE(GlyphSetExists("nope"));
}

TEST_F(GlyphTest, UserFilesInheritAndAreChecked) {
  // With no id in the file, the file name without its extension serves as both ID and display
  // name.
  write("mine.json", R"({"inherits": "unicode", "close": "X"})");
  write("wide.json", R"({"id": "wide", "close": "世", "state_done": "✅", "state_idle": "abc",
                         "tree_branch": "|-", "minimize": "a\u0007", "separator": "  wide  ",
                         "border": {"top": "══", "left": "|"}, "ascii": true, "bullet": "·"})");
  write("broken.json", "{");
  // A file with another extension is passed over silently: it appears neither in the ids nor among
  // the problems.
  write("Skip.TXT", "{}");
  write("Ärmel.json", R"({"close": "X"})");
  auto [ids, problems] = ReloadGlyphSets();
  // The ids are in byte order, so "ärmel" comes last: its first byte, 0xC3, is above every ASCII
  // letter. The capital in the file name has been lowered too.
  EXPECT_EQ(ids, (std::vector<std::string>{"mine", "wide", "ärmel"}));
  std::vector<std::string> want = {
      "skipping glyph set broken.json: failed to parse glyph set JSON: ",
      "glyph set wide: close is 2 cells wide and the layout budgets 1, so it keeps the default",
      "glyph set wide: minimize holds a control character or a byte that is not UTF-8, so it keeps the default",
      "glyph set wide: tree_branch is 2 cells wide and the layout budgets 3, so it keeps the default",
      "glyph set wide: state_idle is 3 cells wide and the layout budgets 1 or 2, so it keeps the default",
      "glyph set wide: a border rune must be one cell, so \"══\" keeps the default",
  };
  // The exact count rules out extra reports, while the prefix match below leaves the parser's own
  // wording and the order of the problems open.
  ASSERT_EQ(problems.size(), want.size());
  for (const std::string& w : want) {
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                            [&](const std::string& p) { return p.starts_with(w); }))
        << w;
  }
  GlyphSet mine = ResolveGlyphSet("mine");
  EXPECT_EQ(mine.Close, "X");
  // The file sets only close, so this glyph comes from the inherited "unicode" set.
  EXPECT_EQ(mine.Maximize, "□");
  EXPECT_EQ(mine.DisplayName, "mine");

  GlyphSet wide = ResolveGlyphSet("wide");
  EXPECT_EQ(wide.Close, "");
  EXPECT_EQ(wide.StateDone, "✅");  // two cells is within a state mark's budget
  EXPECT_EQ(wide.StateIdle, "");
  EXPECT_EQ(wide.Separator, "  wide  ");
  ASSERT_TRUE(wide.Border);
  // A rejected border piece empties that piece alone; the rest of the border survives.
  EXPECT_EQ(wide.Border->Top, "");
  EXPECT_EQ(wide.Border->Left, "|");
  EXPECT_FALSE(wide.ASCII);  // the file's flag is recomputed
}

// Sets a and b inherit from each other, and resolving must still end. A set's own glyph wins over
// an inherited one, so a keeps "A" for close and takes only dot from b.
TEST_F(GlyphTest, CyclesAndOverrides) {
  write("a.json", R"({"id": "a", "inherits": "b", "close": "A"})");
  write("b.json", R"({"id": "b", "inherits": "a", "close": "B", "dot": "b"})");
  // Inheriting its own id leads back to this file, not to the built-in set it replaces.
  write("ascii.json", R"({"id": "ascii", "inherits": "ascii", "close": "Z"})");
  ReloadGlyphSets();
  GlyphSet a = ResolveGlyphSet("a");
  EXPECT_EQ(a.Close, "A");
  EXPECT_EQ(a.Dot, "b");
  GlyphSet ascii = ResolveGlyphSet("ascii");
  EXPECT_EQ(ascii.Close, "Z");
  EXPECT_EQ(ascii.Rule, "");  // the built-in is hidden completely
  EXPECT_TRUE(ascii.ASCII);
}

// Each set inherits the next, so s0 to s7 are the eight that get read. The glyph in s7 reaches s0,
// and the one in s8 does not.
TEST_F(GlyphTest, ChainsStopAfterEightSets) {
  for (int i = 0; i < 10; ++i) {
    write("s" + std::to_string(i) + ".json",
          "{\"id\": \"s" + std::to_string(i) + "\", \"inherits\": \"s" + std::to_string(i + 1) +
              "\", \"display_name\": \"\"}");
  }
  write("s7.json", R"({"id": "s7", "inherits": "s8", "dot": "7"})");
  write("s8.json", R"({"id": "s8", "inherits": "s9", "close": "8"})");
  ReloadGlyphSets();
  GlyphSet g = ResolveGlyphSet("s0");
  EXPECT_EQ(g.Dot, "7");
  EXPECT_EQ(g.Close, "");  // the ninth set is never read
}

TEST_F(GlyphTest, SetActiveReloadsUnknownIds) {
  // An id without a file is still accepted as active and resolves to a set that has the ID but no
  // glyphs.
  SetActiveGlyphs("later");
  EXPECT_EQ(Glyphs()->ID, "later");
  EXPECT_EQ(Glyphs()->Close, "");
  write("later.json", R"({"sigil": "$", "ellipsis": "~"})");
  // No explicit reload happens after the write, so looking up an unknown id has to read the folder
  // again.
  EXPECT_TRUE(GlyphSetExists("later"));
  SetActiveGlyphs("later");
  EXPECT_EQ(Glyphs()->Sigil, "$");
  EXPECT_EQ(overlay::SigilMark(), "$");
  EXPECT_EQ(overlay::Ellipsis(), "~");
  EXPECT_EQ(ActiveGlyphSetID(), "later");
}

TEST_F(GlyphTest, SetActiveRefreshesWhenTheFolderIsUnusable) {
  SetActiveGlyphs("ascii");
  // Establishes that the ASCII sigil is in use, so the last check proves it was replaced and did
  // not merely stay at the default.
  ASSERT_EQ(overlay::SigilMark(), ">");
  // Directories cannot be created under /proc, even by root, so finding the glyphs folder fails.
  env_.Set("XDG_CONFIG_HOME", "/proc/no-such/place");
  env_.Set("XDG_CONFIG_DIRS", "/proc/also-not");
  auto [ids, problems] = ReloadGlyphSets();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].starts_with("failed to get glyphs directory: "));
  SetActiveGlyphs("missing");
  EXPECT_EQ(ActiveGlyphSetID(), "missing");
  EXPECT_EQ(Glyphs()->ID, "missing");
  EXPECT_EQ(Glyphs()->Sigil, "");
  EXPECT_EQ(overlay::SigilMark(), "\u203A");
}

TEST_F(GlyphTest, MarkWidth) {
  EXPECT_EQ(MarkWidth("*"), std::make_pair(1, true));
  EXPECT_EQ(MarkWidth("世"), std::make_pair(2, true));
  // The measured width is returned even when the mark is refused.
  EXPECT_EQ(MarkWidth("abc"), std::make_pair(3, false));
  EXPECT_FALSE(MarkWidth("\x01").second);
  EXPECT_FALSE(MarkWidth("\xff").second);
  // The lines are 2, 4 and 1 cells wide, and the widest counts.
  EXPECT_EQ(DisplayWidth("ab\nabcd\nx"), 4);
}

TEST_F(GlyphTest, SpecialFilesAreSkipped) {
  // Opening a FIFO for reading normally blocks until a writer appears, so the loader must refuse
  // it by file type or this test would hang.
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.json").c_str(), 0600), 0);
  auto [ids, problems] = ReloadGlyphSets();
  EXPECT_TRUE(ids.empty());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "skipping glyph set pipe.json: failed to read glyph set: " + dir_ + "/pipe.json is not a regular file");
}

}  // namespace
}  // namespace kelvo::theme
