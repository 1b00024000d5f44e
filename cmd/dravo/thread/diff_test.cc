// Code colours of the thread's diffs: spans over the whole line, changed words in UTF-16
// units, tabs shown as spaces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/thread/code.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace dv = kelvo::diffview;

// Checks the path a diff line takes to the screen: codeSpans splits it into coloured spans,
// litWords splits those again to light changed words, and detab expands tabs last. Colour class i
// gets a red value of i + 1 and def has red 0, so one byte tells which class coloured a span. The
// texts helper brackets each span, so a single string shows all the borders.
std::array<ui::Color, 15> classColors() {
  std::array<ui::Color, 15> out;
  for (size_t i = 0; i < out.size(); i++) out[i] = ui::Color{static_cast<uint8_t>(i + 1), 0, 0, 255};
  return out;
}

const ui::Color def{0, 0, 0, 255};

std::string texts(const std::vector<ui::Span>& spans) {
  std::string out;
  for (const ui::Span& s : spans) out += "[" + s.Text + "]";
  return out;
}

TEST(ThreadCode, SpansCoverTheLineAndOverlapsAreDropped) {
  // {2, 5} starts inside {0, 3} and goes whole, so byte 3 falls back to the default colour; {9,
  // 40} runs past the 11 bytes of the line and is dropped, not cut.
  const std::vector<dv::Span> spans = {{0, 3, dv::Keyword}, {2, 5, dv::String}, {4, 6, dv::Number}, {9, 40, dv::Comment}};
  auto got = codeSpans("int x = 42;", &spans, classColors(), def);
  EXPECT_EQ(texts(got), "[int][ ][x ][= 42;]");
  EXPECT_EQ(got[0].Color.R, 2) << "keywords";
  EXPECT_EQ(got[1].Color, def) << "the gap";
  EXPECT_EQ(got[2].Color.R, 7) << "numbers";
  EXPECT_EQ(got[3].Color, def) << "a span past the end is dropped";
  auto empty = codeSpans("", nullptr, classColors(), def);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].Text, " ") << "an empty line keeps its height";
}

TEST(ThreadCode, WordRangesInUtf16AfterAnEmoji) {
  // "😀 x = old": the emoji takes two units and four bytes; "old" is units 7 to 10.
  const std::string line = "\xF0\x9F\x98\x80 x = old";
  auto plain = codeSpans(line, nullptr, classColors(), def);
  const ui::Color lit{9, 9, 9, 255};
  // {3, 2} is reversed and {8, 40} overlaps the first range, so neither leaves a mark.
  auto got = litWords(plain, line, {{7, 10}, {3, 2}, {8, 40}}, lit);
  EXPECT_EQ(texts(got), "[\xF0\x9F\x98\x80 x = ][old]");
  EXPECT_EQ(got[1].Background, lit);
  EXPECT_EQ(got[1].Radius, 3);
  EXPECT_EQ(got[0].Background, ui::Color{});
  EXPECT_EQ(texts(litWords(plain, line, {}, lit)), texts(plain));
}

TEST(ThreadCode, TabsBecomeFourSpacesAfterTheWords) {
  const std::string line = "\tab\tc";
  // The range {1, 3} counts the tab as one unit. With tabs expanded first, "ab" would sit at 4 to
  // 6 and the wrong text would light up.
  auto got = detab(litWords(codeSpans(line, nullptr, classColors(), def), line, {{1, 3}}, ui::Color{1, 1, 1, 255}));
  EXPECT_EQ(texts(got), "[    ][ab][    c]");
}

}  // namespace
}  // namespace dravo::app
