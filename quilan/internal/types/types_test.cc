/*
 * Checks how a byte offset becomes a line, a column and a snippet with a caret, how errors carry
 * that place, and how an offset in rewritten text is led back to the text before the rewrite.
 * Shifted plays a registered origin, so the path from Written to Locate can be followed while a
 * registration is alive and after it ends. The remaining tests cover theme colours, CSS variables,
 * font lists and options that are not set.
 */
#include "quilan/internal/types/types.h"

#include <gtest/gtest.h>

#include <limits>

namespace quilan::types {
namespace {

// Lines and columns count from 1, and columns count UTF-16 units: in the emoji cases offset 6 is
// the y, behind a character of four bytes but two units, so its column is 3. An offset past the
// end is held at the end. One in the white space that closes a text moves back to just after the
// last visible character, so offsets 5 and 7 of the "ab" text give the same place.
TEST(TypesTest, Locate) {
  struct Case {
    std::string source;
    size_t offset;
    int line, column;
    std::string snippet;
  } cases[] = {
      {"a\nbc", 3, 2, 2, "bc\n-^"},
      {"A-->>B", 2, 1, 3, "A-->>B\n--^"},
      {"ab  \n\n ", 5, 1, 3, "ab  \n--^"},
      {"ab  \n\n ", 7, 1, 3, "ab  \n--^"},
      {"x\n\U0001F600y", 6, 2, 3, "\U0001F600y\n--^"},
      {"x\n\U0001F600y", 100, 2, 4, "\U0001F600y\n---^"},
      {"", 0, 1, 1, "\n^"},
      {"", 9, 1, 1, "\n^"},
      {"  \n", 1, 1, 2, "  \n-^"},
      // Control characters are shown escaped, the caret under the shown text; the column stays
      // that of the source.
      {"a\x1b]0;t\x07\x1b[2Jb", 11, 1, 12, "a\\x1b]0;t\\x07\\x1b[2Jb\n--------------------^"},
      // A tab stays a tab, and the caret line has one at the same place.
      {"\tx\x7f\xc2\x85\xff\xc3\xa9!", 8, 1, 7, "\tx\\x7f\\u0085\\xff\xc3\xa9!\n\t----------------^"},
      {"a\tb\tc", 4, 1, 5, "a\tb\tc\n-\t-\t^"},
  };
  for (const auto& c : cases) {
    Location l = Locate(c.source, c.offset);
    EXPECT_EQ(l.Line, c.line) << c.source << " @" << c.offset;
    EXPECT_EQ(l.Column, c.column) << c.source << " @" << c.offset;
    EXPECT_EQ(l.Snippet, c.snippet) << c.source << " @" << c.offset;
  }
}

TEST(TypesTest, Errors) {
  // With the last argument true the message has the lexer's wording and the fourth argument is not
  // shown; with false that argument follows the snippet.
  OrvyError lex = SyntaxError("flowchart", "A-->>B", 2, "ignored", true);
  EXPECT_EQ(lex.Message(), "Lexical error on line 1. Unrecognized text.\nA-->>B\n--^");
  EXPECT_EQ(lex.Code(), "syntax");
  EXPECT_EQ(lex.Type, "flowchart");
  EXPECT_EQ(lex.Column, 3);
  OrvyError parse = SyntaxError("pie", "pie\nx", 4, "Expecting 'EOF', got 'x'", false);
  EXPECT_EQ(parse.Message(), "Parse error on line 2:\nx\n^\nExpecting 'EOF', got 'x'");
  EXPECT_EQ(NewOrvyError("m", "", {}).Code(), "syntax");

  // The lambda promises an int but leaves through Throw, so Guard has to turn the exception into a
  // failed result from which As recovers the typed error.
  auto r = Guard([]() -> int { Throw("Edge limit exceeded. The limit is 3.", "limit", {"flowchart", "", 0, 0, ""}); });
  ASSERT_FALSE(r);
  const OrvyError* e = r.error().As<OrvyError>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Code(), "limit");
  EXPECT_EQ(r.error().Message(), "Edge limit exceeded. The limit is 3.");
  EXPECT_EQ(*Guard([] { return 5; }), 5);
}

// stepInput takes an offset in the text after the edits and gives the one before them. Behind an
// edit it shifts by the difference in length: {3, 6, 2} takes 5 to 5 - 2 + 3 = 6.
TEST(TypesTest, Offsets) {
  EXPECT_EQ(stepInput({}, 7), 7u);
  // "abcXYZd": "XYZ" (3..6) became two bytes: "abc??d".
  std::vector<Edit> shorter = {{3, 6, 2, ""}};
  EXPECT_EQ(stepInput(shorter, 2), 2u);
  EXPECT_EQ(stepInput(shorter, 3), 3u);
  EXPECT_EQ(stepInput(shorter, 4), 4u);
  EXPECT_EQ(stepInput(shorter, 5), 6u);  // after the edit: one byte further
  // Inside a replacement never past the replaced range's last byte.
  std::vector<Edit> longer = {{1, 3, 5, ""}};
  // Four bytes into the replacement would be 1 + 4 = 5, outside the replaced range 1 to 3, so the
  // result stops at 2.
  EXPECT_EQ(stepInput(longer, 5), 2u);
  EXPECT_EQ(stepInput(longer, 6), 3u);
  std::vector<Edit> counted = {{0, 4, 5, "\u00E9\u00E9x"}};
  EXPECT_EQ(stepInput(counted, 4), 2u);  // two UTF-16 units into the written text, clamped
  // The last step is undone first.
  std::vector<std::vector<Edit>> steps = {{{0, 1, 3, ""}}, {{0, 3, 1, ""}}};
  EXPECT_EQ(InputOffset(steps, 1), 1u);  // 1 -> 3 (step two) -> 1 (step one)

  static const lazyre::Regexp brace("\\}[ \\t]*\\n");
  auto edits = Replacements("a}  \nb}\n", brace, 2);
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].From, 1u);
  EXPECT_EQ(edits[0].To, 5u);
  EXPECT_EQ(edits[1].From, 6u);
  // The emoji counts as two units, the undecodable byte as one.
  EXPECT_EQ(utf16Len("\U0001F600\xff"), 3);
}

// An origin whose text has one more byte in front. The view that Find returns points into
// written_, so it must not outlive the object.
class Shifted : public Origin {
 public:
  explicit Shifted(std::string written) : written_(std::move(written)) {}
  std::pair<std::string_view, size_t> Find(size_t offset) const override { return {written_, offset + 1}; }

 private:
  std::string written_;
};

TEST(TypesTest, OriginsLiveWithTheirHandle) {
  std::string pre = "bc";
  EXPECT_EQ(Written(pre, 1).second, 1u);
  {
    OriginRegistration reg(pre, std::make_shared<Shifted>("abc"));
    auto w = Written(pre, 1);
    EXPECT_EQ(w.first, "abc");
    EXPECT_EQ(w.second, 2u);
    // Offset 1 of "bc" is offset 2 of "abc", hence column 3.
    EXPECT_EQ(Locate(pre, 1).Column, 3);
  }
  // Comparing the data pointers shows that Written gives back pre itself once the registration is
  // gone, not just an equal text.
  EXPECT_EQ(Written(pre, 1).first.data(), pre.data());
}

TEST(TypesTest, Theme) {
  // Channels have 16 bits and are premultiplied by alpha: red 32768 at alpha 32768 is full red,
  // ff, and the alpha becomes 80. Full alpha is left out of the text.
  EXPECT_EQ(hexColor({32768, 0, 0, 32768}), "#ff000080");
  EXPECT_EQ(hexColor({1, 2, 3, 0}), "transparent");
  EXPECT_EQ(hexColor({65535, 65535, 65535, 65535}), "#ffffff");
  Theme radius;
  radius.Radius = 2.5;
  EXPECT_EQ(Vars(radius), (std::vector<std::pair<std::string, std::string>>{{"--orvy-radius", "2.5px"}}));
  for (double r : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
    Theme t;
    t.Radius = r;
    EXPECT_TRUE(Vars(t).empty());
  }
  Theme full;
  full.Bg = Color{65535, 65535, 65535, 65535};
  full.Fg = Color{0x1f1f, 0x1f1f, 0x1f1f, 65535};
  full.Series[2] = Color{0, 0, 65535, 65535};
  full.Font = "Inter, 'Segoe UI', sans-serif";
  full.FontMono = "x;y";
  // Series index 2 is named series-3, since the names count from 1. FontMono is missing because
  // its semicolon would end the declaration.
  EXPECT_EQ(Style(full), "--orvy-bg:#ffffff;--orvy-fg:#1f1f1f;--orvy-series-3:#0000ff;"
                         "--orvy-font:Inter, 'Segoe UI', sans-serif;");
  EXPECT_EQ(Style(std::nullopt), "");
  EXPECT_TRUE(Vars(std::nullopt).empty());
}

TEST(TypesTest, SafeFamilies) {
  for (const char* ok : {"Inter, 'Segoe UI', sans-serif", "sans-serif", " \"Noto Sans\" ", "Ünïcode Font",
                         "_x,-y"}) {
    EXPECT_TRUE(SafeFamilies(ok)) << ok;
  }
  for (const char* bad : {"x;y", "url(a)", "Inter\"", "'a:b'", "", "a,,b", "@font"}) {
    EXPECT_FALSE(SafeFamilies(bad)) << bad;
  }
}

TEST(TypesTest, Options) {
  RenderOptions o;
  o.Monospace = {"messages"};
  EXPECT_TRUE(o.HasMonospace("messages"));
  EXPECT_FALSE(o.HasMonospace("members"));
  // An option that is not set takes the second argument of Or.
  EXPECT_EQ(Or(o.FontSize, 16.0), 16);
  o.FontSize = 12;
  EXPECT_EQ(Or(o.FontSize, 16.0), 12);
  EXPECT_EQ(Or(o.IDPrefix, "orvy"), "orvy");
}

}  // namespace
}  // namespace quilan::types
