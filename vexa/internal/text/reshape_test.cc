#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/internal/text/linuxfixture_test.h"

namespace vexa::text {

class linuxEngineTest {
 public:
  static uint64_t reshaped(const linuxEngine& e) { return e.reshaped_; }
};

namespace {

struct placedGlyph {
  std::string family;
  uint32_t id;
  int cluster;
  float x, y, advance;
  bool operator==(const placedGlyph&) const = default;
};

std::vector<std::vector<placedGlyph>> lines(linuxEngine& e, std::u32string_view text, const Style& st, float width) {
  std::vector<std::vector<placedGlyph>> out;
  for (const shapedLine& l : e.shape(text, st, {}, width, false, false)) {
    auto& line = out.emplace_back();
    for (const shapedRun& r : l.runs) {
      for (const Glyph& g : r.glyphs) line.push_back({familyOf(g.Font), g.ID, g.Cluster, g.X, g.Y, g.Advance});
    }
  }
  return out;
}

// Every version of a text shaped after the one before it gives what shaping it afresh gives.
TEST(ReshapeTest, EditedRunsMatchFreshShaping) {
  auto kept = fixtureEngine(), fresh = fixtureEngine();
  ASSERT_TRUE(kept && fresh);
  struct edit {
    int at, remove;
    std::u32string insert;
  };
  struct textCase {
    std::string family, features;
    float spacing, width;
    std::u32string text;
    std::vector<edit> edits;
  };
  const std::vector<textCase> cases = {
      // Kerning pairs on both sides of the edits, and a pair made and broken by one.
      {"DejaVu Sans", "", 0, 0, U"AVATAR To Yo WAVE LT Ty", {{3, 0, U"V"}, {3, 1, U""}, {10, 0, U"A"}, {0, 0, U"T"}, {23, 0, U"o"}, {5, 2, U"W"}}},
      // Ligatures across the edits, with them turned off, and spaced letters.
      {"DejaVu Serif", "", 0, 0, U"office affluent fit flow", {{1, 0, U"f"}, {2, 1, U""}, {9, 0, U"i"}, {3, 2, U"x"}, {24, 0, U"ffi"}}},
      {"DejaVu Serif", "liga=0", 0, 0, U"office affluent fit flow", {{1, 0, U"f"}, {9, 0, U"i"}}},
      {"DejaVu Sans", "", 1.5f, 0, U"spaced AV text", {{8, 0, U"A"}, {3, 1, U""}}},
      // Combining marks joining the rune before them, and a wrapped paragraph.
      {"DejaVu Sans", "", 0, 0, U"cafe\u0301 na\u0308ive", {{4, 0, U"\u0300"}, {3, 0, U"e"}, {6, 0, U"\u0323"}, {4, 2, U""}}},
      {"DejaVu Sans", "", 0, 120, U"the field holds typed text and more words than one line", {{10, 0, U"xx "}, {30, 4, U""}, {0, 0, U"Wide "}}},
  };
  uint64_t before = linuxEngineTest::reshaped(*kept);
  for (const textCase& c : cases) {
    Style st;
    st.Family = c.family;
    st.Size = 14;
    st.Features = c.features;
    st.LetterSpacing = c.spacing;
    std::u32string text = c.text;
    lines(*kept, text, st, c.width);
    for (const edit& e : c.edits) {
      text.replace(static_cast<size_t>(e.at), static_cast<size_t>(e.remove), e.insert);
      auto got = lines(*kept, text, st, c.width);
      fresh->forgetFonts();
      auto want = lines(*fresh, text, st, c.width);
      EXPECT_EQ(got, want) << c.family << " " << c.features << " after an edit at " << e.at;
    }
  }
  // The kept shapes were used, not only shaping afresh.
  EXPECT_GT(linuxEngineTest::reshaped(*kept), before + 10);
}

}  // namespace
}  // namespace vexa::text
