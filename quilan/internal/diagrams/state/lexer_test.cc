/*
 * Checks the lexer by turning its token list into one line of text and comparing that line with an
 * expected string, so a change in token type, token text or lexer error shows up as a readable
 * difference. The case table pairs small diagrams with such strings, and a few direct checks after
 * it cover what the printed form leaves out, namely the header token and the start offsets. The
 * second test calls the search helpers by themselves, with byte offsets as results.
 */
#include "quilan/internal/diagrams/state/lexer.h"

#include <gtest/gtest.h>

#include <string>

namespace quilan::diagrams::state {
namespace {

// Tokens as NAME or NAME'text', line breaks shown as \n, the header's token left out.
std::string show(std::string_view src) {
  // The result holds parallel lists, so types[i], texts[i] and starts[i] belong to the same token.
  Tokens t = tokenize(src);
  std::string out;
  for (size_t i = 0; i < t.types.size(); i++) {
    // Skipped only in first place, so a header token anywhere later would still be printed and
    // fail its case. A source whose header is not recognised, such as "stateDiagram" with no line
    // break, starts with its ID token instead.
    if (t.types[i] == T_SD && i == 0) continue;
    if (!out.empty()) out += ' ';
    out += TOKEN_NAMES[t.types[i]];
    // Another token type also prints as INVALID, the one that goes with a lexer error; the suffix
    // keeps the two apart in the expected strings.
    if (t.types[i] == T_INVALID) out += "#48";
    // An empty text prints as the bare name, as acc_title_value does for "accTitle:" with nothing
    // after it.
    if (t.texts[i].empty()) continue;
    out += '\'';
    // Each branch builds a std::string because the branches of a conditional expression need one
    // common type.
    for (char c : t.texts[i]) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    out += '\'';
  }
  // An error ends the token list at once, which is why the expected strings for such cases have no
  // closing "NL $end".
  if (!t.error.empty()) out += " error=" + t.error;
  return out;
}

// The cases begin with headers alone, then go through line breaks, bodies, directions, notes,
// classes, links and edges. Nearly all put h before the source, and since show leaves the header
// out, the expected strings begin with the first token after it.
TEST(StateLexer, Tokens) {
  const std::string h = "stateDiagram-v2\n";
  struct Case {
    std::string src, want;
  } cases[] = {
      {"stateDiagram-v2\n", "NL $end"},
      {"stateDiagram", "ID'stateDiagram' NL $end"},
      {"stateDIAGRAM  \n\nA", "ID'A' NL $end"},
      // Blanks before a line end, and "\r\n", swallow the line break.
      {h + "A  \nB\r\nC\n", "ID'A' ID'B' ID'C' NL'\\n' NL $end"},
      // A body's line breaks give no tokens.
      {h + "state X {\n  a\n\n  b\n}\n", "COMPOSIT_STATE'X' STRUCT_START'{' ID'a' ID'b' STRUCT_STOP'}' NL'\\n' NL $end"},
      // A direction anywhere on the line swallows it from the position on.
      {h + "A --> B %% direction LR\nC", "direction_lr'A --> B %% direction LR' NL'\\n' ID'C' NL $end"},
      {h + "direction tb\ndirection\n  rl x\n", "direction_tb'direction tb' NL'\\n' direction_rl'direction\\n  rl x' NL'\\n' NL $end"},
      {h + "state A <<fork>>\n", "FORK'A' NL'\\n' NL $end"},
      {h + "state A [[CHOICE]]", "CHOICE'A' NL $end"},
      // A state header passes its line break over.
      {h + "state A <<fork]]\n", "COMPOSIT_STATE'A' COMPOSIT_STATE'<<fork]]' NL $end"},
      {h + "state My State {\n}", "INVALID error=Error: State name must be a single word. Found: \"My State {\""},
      {h + "state X\nstate Y {\n}", "COMPOSIT_STATE'X' COMPOSIT_STATE'Y' STRUCT_START'{' STRUCT_STOP'}' NL $end"},
      {h + "state \"Long text\" as L : more\n", "STATE_DESCR'Long text' AS'as ' ID'L : more' NL $end"},
      {h + "note left of A : text\n", "note'note ' left_of'left of' ID' A' NOTE_TEXT'text' NL'\\n' NL $end"},
      {h + "note left of A: text\n", "note'note ' left_of'left of' ID' A' NOTE_TEXT'text' NL'\\n' NL $end"},
      {h + "note left of A:text\n", "note'note ' left_of'left of' ID' A' NOTE_TEXT'ext' NL'\\n' NL $end"},
      {h + "note left of A  : text\n", "note'note ' left_of'left of' ID' A' NOTE_TEXT': text' NL'\\n' NL $end"},
      {h + "note RIGHT OF A\n  one\n  two\n  end note\n",
       "note'note ' right_of'RIGHT OF' ID' A' NOTE_TEXT'one\\n  two' NL'\\n' NL $end"},
      {h + "note right of A\n  one\n", "note'note ' right_of'right of' ID' A' INVALID"},
      {h + "note \"hi\" as N1\n", "note'note ' NOTE_TEXT'hi' AS' as ' ID'N1' NL'\\n' NL $end"},
      {h + "note over A\n", "note'note ' INVALID"},
      // "a}" in a body is one id, so the body stays open.
      {h + "state X {\n a}\n}", "COMPOSIT_STATE'X' STRUCT_START'{' ID'a}' STRUCT_STOP'}' NL $end"},
      {h + "state X {\n {\n}", "COMPOSIT_STATE'X' STRUCT_START'{' INVALID"},
      {h + "- A", "INVALID#48'-' ID'A' NL $end"},
      {h + "A:::warn --> B", "ID'A' STYLE_SEPARATOR':::' ID'warn' -->'-->' ID'B' NL $end"},
      {h + "state X {\na\n--\nb\n}", "COMPOSIT_STATE'X' STRUCT_START'{' ID'a' CONCURRENT'--' ID'b' STRUCT_STOP'}' NL $end"},
      {h + "A %% note\nB%%x\n", "ID'A' NL'\\n' ID'B' NL'\\n' NL $end"},
      {h + "classDef default fill:#f00\n",
       "classDef'classDef ' DEFAULT_CLASSDEF_ID'default ' CLASSDEF_STYLEOPTS'fill:#f00' NL'\\n' NL $end"},
      {h + "classDef warn fill:#f00", "classDef'classDef ' CLASSDEF_ID'warn ' CLASSDEF_STYLEOPTS'fill:#f00' NL $end"},
      {h + "class a, b , c foo\n", "class'class ' CLASSENTITY_IDS'a, b' STYLECLASS' , c foo' NL'\\n' NL $end"},
      {h + "style A,B fill:#f00\n", "style'style ' STYLE_IDS'A,B ' STYLEDEF_STYLEOPTS'fill:#f00' NL'\\n' NL $end"},
      {h + "clickable notes\n", "ID'clickable' ID'notes' NL'\\n' NL $end"},
      {h + "click A \"u\" \"t\"\n", "CLICK'click' ID'A' STRING'\"u\"' STRING'\"t\"' NL'\\n' NL $end"},
      {h + "click A href \"u\"", "CLICK'click' ID'A' HREF'href' STRING'\"u\"' NL $end"},
      {h + "accTitle: x", "acc_title'accTitle: ' acc_title_value'x' NL $end"},
      {h + "accTitle:", "acc_title'accTitle:' acc_title_value $end"},
      {h + "accDescr {\n one\n}\n", "acc_descr_multiline_value'one\\n' NL'\\n' NL $end"},
      {h + "scale 350 width\n", "scale'scale ' WIDTH'350' NL'\\n' NL $end"},
      {h + "hide empty description\n", "HIDE_EMPTY'hide empty description' NL'\\n' NL $end"},
      {h + "A : one: two\n", "ID'A' DESCR': one: two' NL'\\n' NL $end"},
      {h + "[*] --> Still\nStill --> [*] : done\n",
       "EDGE_STATE'[*]' -->'-->' ID'Still' NL'\\n' ID'Still' -->'-->' EDGE_STATE'[*]' DESCR': done' NL'\\n' NL $end"},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed source tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(show(c.src), c.want) << c.src;

  // The header's token keeps the line break.
  Tokens t = tokenize("stateDiagram-v2\n[*] --> Still\n");
  // ASSERT stops the test here if the list is too short, because the next lines index into it.
  ASSERT_GE(t.types.size(), 2u);
  EXPECT_EQ(t.types[0], T_SD);
  EXPECT_EQ(t.texts[0], "stateDiagram-v2\n");
  // The last token starts at the end of the source: 16 bytes for the header line plus 14 for "[*]
  // --> Still\n" make 30.
  EXPECT_EQ(t.starts.back(), 30);
}

TEST(StateLexer, Searches) {
  // One byte each for space, line feed and tab plus two for the no-break space in UTF-8 give 5,
  // the offset of "x".
  EXPECT_EQ(wsEndAt(" \n\t\xC2\xA0x", 0), 5);
  EXPECT_TRUE(ciAt("DIRECTION", 0, "direction"));
  EXPECT_FALSE(ciAt("dir", 0, "direction"));
  EXPECT_EQ(reStereotype("ab [[join]] <<fork>>", 0), 3);
  // The opening and closing brackets must be of the same kind, so the mixed "<<fork]]" is passed
  // over and the match is the upper-case one at 9.
  EXPECT_EQ(reStereotype("<<fork]] <<FORK>>", 0), 9);
  // U+2028 counts as a line end, and the result is the offset of its first byte.
  EXPECT_EQ(reLineEnd("ab\xE2\x80\xA8", 0), 2);
  // A negative start searches from the beginning, and one past the end finds nothing.
  EXPECT_EQ(indexFrom("abc", "c", -4), 2);
  EXPECT_EQ(indexFrom("abc", "c", 9), -1);
  // One finder is asked at rising positions of the same string. The start position is inclusive,
  // so asking at 2 still gives the match at 2, while 3 moves on to the one at 14.
  finder f{reDirection};
  std::string s = "x direction y direction";
  EXPECT_EQ(f.at(s, 0), 2);
  EXPECT_EQ(f.at(s, 2), 2);
  EXPECT_EQ(f.at(s, 3), 14);
  EXPECT_EQ(f.at(s, 15), -1);
  EXPECT_EQ(f.at(s, 99), -1);
}

}  // namespace
}  // namespace quilan::diagrams::state
