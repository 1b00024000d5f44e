/*
 * Checks tokenize() against a table of sources and expected token names, then looks at what names
 * cannot show: the text and start offset of tokens. The helper names() maps kinds to strings, so a
 * row reads as a plain list. A row ends in "$end", with "EOF" before it unless something is still
 * open at the end of the source; text that fits no rule ends the row with "INVALID" instead. The
 * later tests cover bar splitting, slices of the source and non-ASCII bytes.
 */
#include "quilan/internal/diagrams/er/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilan::diagrams::er {
namespace {

std::vector<std::string> names(std::string_view src) {
  auto t = tokenize(src);
  std::vector<std::string> out;
  // Kinds index TOKEN_NAMES directly, so that table and the T_ constants must keep the same order.
  for (int k : t.types) out.emplace_back(TOKEN_NAMES[k]);
  return out;
}

using V = std::vector<std::string>;

struct Case {
  const char* src;
  V want;
};

TEST(ErLexer, TokenTable) {
  // Several rows differ by one character that changes the token: "1 a" starts with ONLY_ONE, "1:"
  // with ENTITY_ONE, and "12" is one NUM.
  const Case cases[] = {
      {"CUSTOMER ||--o{ ORDER : places",
       {"UNICODE_TEXT", "ONLY_ONE", "IDENTIFYING", "ZERO_OR_MORE", "UNICODE_TEXT", "COLON", "UNICODE_TEXT", "EOF",
        "$end"}},
      {"ERDIAGRAM", {"ER_DIAGRAM", "EOF", "$end"}},
      {"erDiagram", {"ER_DIAGRAM", "EOF", "$end"}},
      {"erDiagramX", {"UNICODE_TEXT", "EOF", "$end"}},
      // First rule wins: "|o" before a space is one token, "||o" splits at the first bar.
      {"|o ", {"ZERO_OR_ONE", "EOF", "$end"}},
      {"1 to 1+", {"ONLY_ONE", "IDENTIFYING", "ONE_OR_MORE", "EOF", "$end"}},
      {"1 a", {"ONLY_ONE", "UNICODE_TEXT", "EOF", "$end"}},
      {"1:", {"ENTITY_ONE", "COLON", "EOF", "$end"}},
      {"12", {"NUM", "EOF", "$end"}},
      {"1.5", {"DECIMAL_NUM", "EOF", "$end"}},
      {"u||", {"MD_PARENT", "ONLY_ONE", "EOF", "$end"}},
      {"user", {"UNICODE_TEXT", "EOF", "$end"}},
      {"ONE OR MORE", {"ONE_OR_MORE", "EOF", "$end"}},
      {"Only One", {"ONLY_ONE", "EOF", "$end"}},
      {"order", {"UNICODE_TEXT", "EOF", "$end"}},
      {"stylesheet classes", {"UNICODE_TEXT", "UNICODE_TEXT", "EOF", "$end"}},
      {"\"a b\"", {"ENTITY_NAME", "EOF", "$end"}},
      {"\"50%\"", {"WORD", "EOF", "$end"}},
      {"\"\"", {"WORD", "EOF", "$end"}},
      {"\"", {"CHAR", "EOF", "$end"}},
      {"A{\nstring name PK, FK \"note\"\n}",
       {"UNICODE_TEXT", "BLOCK_START", "ATTRIBUTE_WORD", "ATTRIBUTE_WORD", "ATTRIBUTE_KEY", "CHAR", "ATTRIBUTE_KEY",
        "COMMENT", "BLOCK_STOP", "EOF", "$end"}},
      {"A{ pkey id }", {"UNICODE_TEXT", "BLOCK_START", "ATTRIBUTE_WORD", "ATTRIBUTE_WORD", "BLOCK_STOP", "EOF", "$end"}},
      {"A{ List~int~ ids }",
       {"UNICODE_TEXT", "BLOCK_START", "ATTRIBUTE_WORD", "ATTRIBUTE_WORD", "BLOCK_STOP", "EOF", "$end"}},
      // Open at the end: no EOF.
      {"A{ int x", {"UNICODE_TEXT", "BLOCK_START", "ATTRIBUTE_WORD", "ATTRIBUTE_WORD", "$end"}},
      {"A{ `a b", {"UNICODE_TEXT", "BLOCK_START", "ATTRIBUTE_WORD", "$end"}},
      {"accTitle:", {"acc_title", "acc_title_value", "$end"}},
      {"accDescr { two\nlines }", {"acc_descr_multiline_value", "EOF", "$end"}},
      // A direction word anywhere on the line swallows it from the token the lexer was at.
      {"A ||--o{ B : \"direction TB\"\nC", {"direction_tb", "NEWLINE", "UNICODE_TEXT", "EOF", "$end"}},
      {"direction LR", {"direction_lr", "EOF", "$end"}},
      {"directions", {"UNICODE_TEXT", "EOF", "$end"}},
      {"classDef hot fill:#f00,stroke-width:2px\n",
       {"CLASSDEF", "STYLE_TEXT", "STYLE_TEXT", "COLON", "BRKT", "STYLE_TEXT", "COMMA", "STYLE_TEXT", "COLON",
        "STYLE_TEXT", "NEWLINE", "EOF", "$end"}},
      {"classDef a font-size:1.5em", {"CLASSDEF", "STYLE_TEXT", "STYLE_TEXT", "COLON", "STYLE_TEXT", "INVALID"}},
      // The end of input closes a last style line.
      {"classDef a fill:#f00", {"CLASSDEF", "STYLE_TEXT", "STYLE_TEXT", "COLON", "BRKT", "STYLE_TEXT", "EOF", "$end"}},
      {"end  \n x", {"END", "UNICODE_TEXT", "EOF", "$end"}},
  };
  // The source is streamed because all rows share this line; without it a failure would not tell
  // which row broke.
  for (const auto& c : cases) EXPECT_EQ(names(c.src), c.want) << c.src;
}

TEST(ErLexer, BarThenOneSplits) {
  auto t = tokenize("||o");
  ASSERT_GE(t.types.size(), 2u);
  EXPECT_EQ(t.types[0], T_ONLY_ONE);
  // A single bar followed by 1 is no cardinality, so the bar comes out alone as a CHAR.
  auto u = tokenize("|1");
  EXPECT_EQ(u.types[0], T_CHAR);
}

TEST(ErLexer, TextsAndStartsAreSlices) {
  std::string_view src = "A{ Map~K, V~ m }";
  auto t = tokenize(src);
  // A, the brace, two attribute words, the closing brace, EOF and "$end" make seven: the comma and
  // space between the tildes do not split the type.
  ASSERT_EQ(t.types.size(), 7u);
  EXPECT_EQ(t.texts[2], "Map~K, V~");
  EXPECT_EQ(t.texts[3], "m");
  // Starts are byte offsets into the source: "A{ " takes 3, the type 9 and the space 1, so m is at
  // 13.
  EXPECT_EQ(t.starts[3], 13);
  // Compares addresses, not characters: texts are views into src, so the source must outlive the
  // tokens.
  EXPECT_EQ(t.texts[2].data(), src.data() + 3);
  auto d = tokenize("x \"direction TB\" y\nz");
  EXPECT_EQ(d.types[0], T_DIRECTION_TB);
  // The direction token's text is the whole line, without its line feed.
  EXPECT_EQ(d.texts[0], "x \"direction TB\" y");
}

TEST(ErLexer, NonAsciiAndInvalidBytes) {
  // The byte \xff never occurs in valid UTF-8, yet it stays part of the name. The last three bytes
  // encode U+2028, the Unicode line separator.
  auto t = tokenize("Größe\xff ||--|| \xe2\x80\xa8");
  EXPECT_EQ(t.types[0], T_UNICODE_TEXT);
  EXPECT_EQ(t.texts[0], "Größe\xff");
  // \xc3\xa9 is the UTF-8 form of é, here both first and last in an attribute word.
  auto b = tokenize("A{ \xc3\xa9t\xc3\xa9 x }");
  EXPECT_EQ(b.types[2], T_ATTRIBUTE_WORD);
  EXPECT_EQ(b.texts[2], "\xc3\xa9t\xc3\xa9");
}

}  // namespace
}  // namespace quilan::diagrams::er
