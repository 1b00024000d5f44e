#include "vexa/ui/markdown/highlight.h"

#include <gtest/gtest.h>

#include "vexa/ui/editor/languages.h"
#include "vexa/ui/theme.h"

namespace vexa::ui::markdown {
namespace {

std::string fence(const std::string& lang, int lines, bool closed) {
  std::string s = "```" + lang + "\n";
  for (int k = 0; k < lines; k++) s += "x = " + std::to_string(k) + "  # n\n";
  if (closed) s += "```\n";
  return s;
}

// Highlights the block and makes every chunk, as a view with all of it in sight does.
void shown(codeState& cs, const parser::Document& d, const vexa::editor::Theme& colors) {
  highlight(cs, d, 1, colors);
  for (size_t k = 0; k < cs.chunks.size(); k++) chunkSpans(cs, k, colors);
}

std::string chunkText(const codeChunk& ch) {
  std::string out;
  for (const auto& sp : ch.spans) out += sp.Text;
  return out;
}

TEST(MarkdownHighlight, AGrowingBlockTokenizesOnlyNewLines) {
  ASSERT_NE(vexa::editor::LanguageNamed("python"), nullptr);
  ASSERT_NE(vexa::editor::LanguageNamed("python")->Tokenizer, nullptr);
  vexa::editor::Theme colors = vexa::editor::DefaultTheme(ui::LightTheme());
  parser::Document d(63);
  d.SetStreaming(true);
  d.Set(fence("python", 40, false));
  std::map<int, codeState> codes;
  codeState* cs = &codeStateOf(codes, d, 1);
  ASSERT_NE(cs->tok, nullptr);
  shown(*cs, d, colors);
  EXPECT_EQ(cs->tokenized, 40);
  ASSERT_EQ(cs->chunks.size(), 2u);
  EXPECT_EQ(cs->chunks[0].n, 32);
  EXPECT_EQ(cs->chunks[1].n, 8);
  EXPECT_EQ(cs->chunkBuilds, 2);
  // Nothing changed: nothing is done.
  shown(*cs, d, colors);
  EXPECT_EQ(cs->tokenized, 40);
  EXPECT_EQ(cs->chunkBuilds, 2);

  d.Set(fence("python", 41, false));
  cs = &codeStateOf(codes, d, 1);
  shown(*cs, d, colors);
  EXPECT_EQ(cs->tokenized, 41);
  EXPECT_EQ(cs->chunkBuilds, 3);  // only the second chunk again
  EXPECT_EQ(cs->chunks[1].n, 9);
  EXPECT_EQ(chunkText(cs->chunks[0]).substr(0, 16), "x = 0  # n\nx = 1");
  // Tokens are coloured: the comment differs from the number.
  const auto& spans = cs->chunks[0].spans;
  auto colorOf = [&](std::string_view text) {
    for (const auto& sp : spans)
      if (sp.Text == text) return sp.Color;
    return ui::Color{};
  };
  EXPECT_NE(colorOf("0"), colorOf("# n"));

  // An edit of line 5 tokenizes from there on and rebuilds both chunks.
  std::string text = fence("python", 41, false);
  text.replace(text.find("x = 5 "), 5, "y = 5");
  d.Set(text);
  cs = &codeStateOf(codes, d, 1);
  shown(*cs, d, colors);
  EXPECT_EQ(cs->tokenized, 41 + 36);
  EXPECT_EQ(cs->chunkBuilds, 5);
  EXPECT_EQ(cs->lines[5].substr(0, 5), "y = 5");
}

TEST(MarkdownHighlight, PlainBlocksAndEmptyOnes) {
  vexa::editor::Theme colors = vexa::editor::DefaultTheme(ui::DarkTheme());
  parser::Document d(63);
  d.Set("```nosuchlanguage\na b\n```\n");
  std::map<int, codeState> codes;
  codeState& cs = codeStateOf(codes, d, 1);
  EXPECT_EQ(cs.tok, nullptr);
  shown(cs, d, colors);
  ASSERT_EQ(cs.chunks.size(), 1u);
  ASSERT_EQ(cs.chunks[0].spans.size(), 1u);
  EXPECT_EQ(cs.chunks[0].spans[0].Color, colors.Text);

  parser::Document e(63);
  e.Set("```\n```\n");
  std::map<int, codeState> none;
  codeState& fresh = codeStateOf(none, e, 1);
  shown(fresh, e, colors);
  EXPECT_TRUE(fresh.chunks.empty());  // only padding to show

  // A block that loses its lines shows one chunk of a single space.
  parser::Document g(63);
  g.Set("```\none\n```\n");
  std::map<int, codeState> lost;
  shown(codeStateOf(lost, g, 1), g, colors);
  g.Set("```\n```\n");
  codeState& after = codeStateOf(lost, g, 1);
  shown(after, g, colors);
  ASSERT_EQ(after.chunks.size(), 1u);
  EXPECT_EQ(chunkText(after.chunks[0]), " ");

  // Another language at the same place makes a new state.
  g.Set("```python\none\n```\n");
  EXPECT_NE(codeStateOf(lost, g, 1).tok, nullptr);
  EXPECT_EQ(lost.size(), 1u);
}

}  // namespace
}  // namespace vexa::ui::markdown
