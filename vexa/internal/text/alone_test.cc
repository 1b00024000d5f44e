#include <gtest/gtest.h>

#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/textfixture_test.h"

namespace vexa::text {
namespace {

TEST(AloneTest, DeclinesWithoutTheCapability) {
  textFixture f;
  int calls = 0;
  auto cb = [&](const Glyph&) { ++calls; };
  EXPECT_TRUE(f.sys->Alone(U"", Style{}, cb));
  EXPECT_TRUE(f.e->fontCalls.empty());  // not even the engine was made
  EXPECT_EQ(f.e->resets, 0);
  Style spaced;
  spaced.LetterSpacing = 1;
  EXPECT_FALSE(f.sys->Alone(U"a", spaced, cb));
  EXPECT_FALSE(f.sys->Alone(U"a", Style{}, cb));
  EXPECT_EQ(calls, 0);
}

TEST(AloneTest, TablesAnswerAndRecheckAfterGeneration) {
  textFixture<testAloneEngine> f;
  std::vector<Glyph> got;
  auto cb = [&](const Glyph& g) { got.push_back(g); };
  ASSERT_TRUE(f.sys->Alone(U"AB", Style{}, cb));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Cluster, 0);
  EXPECT_EQ(got[1].Cluster, 1);
  EXPECT_EQ(got[0].ID, uint32_t('A'));
  EXPECT_FLOAT_EQ(got[1].X, got[0].Advance + 0);
  EXPECT_EQ(got[1].Runes, 1);
  uint64_t made = f.sys->LayoutsMade();
  got.clear();
  ASSERT_TRUE(f.sys->Alone(U"BAB", Style{}, cb));  // from the tables: no layout
  EXPECT_EQ(f.sys->LayoutsMade(), made);
  EXPECT_FLOAT_EQ(got[2].X, 20);
  // Runes outside the path make the whole text decline, and nothing is called.
  for (std::u32string t : {U"a\u00ADb", U"e\u0301", U"\u0250", U"\u05d0", U"\t"}) {
    got.clear();
    EXPECT_FALSE(f.sys->Alone(t, Style{}, cb)) << int(t[1]);
    EXPECT_TRUE(got.empty());
  }
  // A ligature contradicts the engine's nominal answer... for a one-rune layout nothing
  // differs, so "é" (U+00E9) takes the path.
  EXPECT_TRUE(f.sys->Alone(U"\u00e9", Style{}, cb));
  // A new generation examines the runes again.
  ASSERT_TRUE(f.sys->RegisterFont(std::vector<uint8_t>{'x'}, "New"));
  made = f.sys->LayoutsMade();
  EXPECT_TRUE(f.sys->Alone(U"A", Style{}, cb));
  EXPECT_EQ(f.sys->LayoutsMade(), made + 1);
}

// The fast path stands in for shaping one line: its glyphs sit where the line's do, with y
// measured from the baseline, not from the layout's top.
TEST(AloneTest, GlyphsAreWhereTheLinesAreFromTheBaseline) {
  textFixture<testAloneEngine> f;
  Params p;
  p.Text = "AB";
  p.NoWrap = true;
  p.KeepSpaces = true;
  LayoutRef l = f.sys->Shape(p);
  ASSERT_EQ(l->Lines.size(), 1u);
  const Line& line = l->Lines[0];
  ASSERT_EQ(line.Glyphs.size(), 2u);
  ASSERT_GT(line.Baseline, 0);
  std::vector<Glyph> got;
  ASSERT_TRUE(f.sys->Alone(U"AB", p.Style, [&](const Glyph& g) { got.push_back(g); }));
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_FLOAT_EQ(got[i].X, line.X + line.Glyphs[i].X) << i;
    EXPECT_FLOAT_EQ(got[i].Y, line.Glyphs[i].Y - line.Baseline) << i;
  }
}

// The one-rune layout disagreeing with the engine's answer (another font by fallback here)
// keeps the rune off the path for good.
TEST(AloneTest, ContradictedRuneDeclines) {
  class otherFont : public testAloneEngine {
   public:
    std::optional<uint32_t> alone(const Font&, std::string_view, char32_t r) override {
      return r == 'Z' ? std::optional<uint32_t>(1) : std::optional<uint32_t>(static_cast<uint32_t>(r));
    }
  };
  textFixture<otherFont> f;
  auto cb = [](const Glyph&) {};
  EXPECT_FALSE(f.sys->Alone(U"aZ", Style{}, cb));
  uint64_t made = f.sys->LayoutsMade();
  EXPECT_FALSE(f.sys->Alone(U"Z", Style{}, cb));
  EXPECT_EQ(f.sys->LayoutsMade(), made);
  EXPECT_TRUE(f.sys->Alone(U"a", Style{}, cb));
}

}  // namespace
}  // namespace vexa::text
