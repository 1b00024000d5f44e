/*
 * Checks the token kinds produced for many small sources, then the text and offset of selected
 * tokens. The kinds are compared as one string of names, so a missing, extra or misplaced token
 * shows up directly in the failure message.
 */
#include "quilan/internal/diagrams/class/lexer.h"

#include <gtest/gtest.h>

#include <string>

namespace quilan::diagrams::classdia {
namespace {

// Joins the names with single spaces and none at the end. A complete run always shows its closing
// token and $end, a failed one stops at INVALID.
std::string kinds(std::string_view src) {
  Tokens t = tokenize(src);
  std::string out;
  for (size_t i = 0; i < t.types.size(); i++) {
    if (i) out += " ";
    out += TOKEN_NAMES[t.types[i]];
  }
  return out;
}

// Several results follow from the state stack. An unclosed string such as "note \"abc" gives STR
// twice, once for its text and once as the closing token for that state. In "class A {\nx}\n" the
// line feed after the brace is still read in the class header, which gives the NEWLINE and leaves
// the header.
TEST(ClassLexer, Kinds) {
  struct Case {
    std::string src, want;
  } cases[] = {
      {"classDiagram\nclass A", "CLASS_DIAGRAM NEWLINE CLASS ALPHA EOF $end"},
      {"classDiagram-v2\n", "CLASS_DIAGRAM NEWLINE EOF $end"},
      // A comment line takes its line feeds with it; "%" alone is a token.
      {"%% text\n\n\nclass A", "CLASS ALPHA EOF $end"},
      {"%", "PCT EOF $end"},
      {"class A %% x", "CLASS ALPHA PCT PCT ALPHA EOF $end"},
      // A direction line takes the whole line.
      {"A --> B direction LR\nclass C", "direction_lr NEWLINE CLASS ALPHA EOF $end"},
      {"direction TB direction LR", "direction_tb EOF $end"},
      {"direction\nLR", "direction_lr EOF $end"},
      {"direction XY", "ALPHA ALPHA EOF $end"},
      {"A:::style", "ALPHA STYLE_SEPARATOR STYLE EOF $end"},
      {"A : +int x", "ALPHA LABEL EOF $end"},
      {"A ::b", "ALPHA COLON LABEL EOF $end"},
      {"o--", "AGGREGATION LINE EOF $end"},
      {"foo", "ALPHA EOF $end"},
      {"o", "AGGREGATION EOF $end"},
      {"A <|-- B", "ALPHA EXTENSION LINE ALPHA EOF $end"},
      {"A ..|> B", "ALPHA DOTTED_LINE EXTENSION ALPHA EOF $end"},
      {"A *-- B", "ALPHA COMPOSITION LINE ALPHA EOF $end"},
      {"A ()-- B", "ALPHA LOLLIPOP LINE ALPHA EOF $end"},
      {"A --> B", "ALPHA LINE DEPENDENCY ALPHA EOF $end"},
      {"List~int~", "ALPHA GENERICTYPE EOF $end"},
      {"List~note~", "ALPHA NOTE EOF $end"},
      {"class A {\n  +int x\n}", "CLASS ALPHA STRUCT_START MEMBER STRUCT_STOP EOF $end"},
      {"class A {\n\"s\"\n{\n}", "CLASS ALPHA STRUCT_START STR OPEN_IN_STRUCT STRUCT_STOP EOF $end"},
      {"class A {\nx}\n", "CLASS ALPHA STRUCT_START MEMBER STRUCT_STOP NEWLINE EOF $end"},
      {"click A call cb()", "CLICK ALPHA CALLBACK_NAME EOF $end"},
      {"click A call cb(x, y)", "CLICK ALPHA CALLBACK_NAME CALLBACK_ARGS EOF $end"},
      {"click A href \"u\" _blank", "CLICK ALPHA HREF STR LINK_TARGET EOF $end"},
      {"accTitle: Hi\naccDescr: there", "acc_title acc_title_value NEWLINE acc_descr acc_descr_value EOF $end"},
      {"accDescr {\nline one\n  line two\n}", "acc_descr_multiline_value EOF $end"},
      {"class A {", "CLASS ALPHA STRUCT_START EOF_IN_STRUCT $end"},
      {"note \"abc", "NOTE STR STR $end"},
      {"note for A \"x\"", "NOTE_FOR ALPHA STR EOF $end"},
      // Characters above U+FFFF and bad bytes never start a token, but stand in text.
      {"class \xF0\x9F\x98\x80", "CLASS INVALID"},
      {"note \"\xF0\x9F\x98\x80\"", "NOTE STR EOF $end"},
      {"A : \xF0\x9F\x98\x80", "ALPHA LABEL EOF $end"},
      {"class A\n\xFF", "CLASS ALPHA NEWLINE INVALID"},
      {"\xC3\xA9t\xC3\xA9", "UNICODE_TEXT ALPHA UNICODE_TEXT EOF $end"},
      {"namespace N { class A }", "NAMESPACE ALPHA STRUCT_START CLASS ALPHA STRUCT_STOP EOF $end"},
      {"namespace N {\nclass A\n}\n", "NAMESPACE ALPHA STRUCT_START NEWLINE CLASS ALPHA NEWLINE STRUCT_STOP NEWLINE EOF $end"},
      // A "}" right after the namespace header has no state to return to.
      {"namespace N }", "NAMESPACE ALPHA INVALID"},
      {"`a b`", "BQUOTE_STR EOF $end"},
      {"style A fill:#f9f", "STYLE ALPHA ALPHA LABEL EOF $end"},
      {"[*]", "EDGE_STATE EOF $end"},
      {"A ; B", "ALPHA INVALID"},
      {"{", "INVALID"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.src), c.want) << c.src;
}

TEST(ClassLexer, Texts) {
  // The line feed right after "{" makes no token, so the member has index 3. The label is 7, after
  // the closing brace, a line end and the second A. The callback's name and arguments are 11 and
  // 12.
  Tokens t = tokenize("class A {\n  +int x\n}\nA : +int y\nclick A call cb(x, y)\naccDescr {\n one\n two\n}");
  std::vector<std::string> texts;
  // Copies the slices so that the comparisons work on owned strings.
  for (auto s : t.texts) texts.emplace_back(s);
  // Leading spaces of a member survive the lexer.
  EXPECT_EQ(texts[3], "  +int x");
  EXPECT_EQ(texts[7], ": +int y");
  EXPECT_EQ(texts[11], "cb");
  EXPECT_EQ(texts[12], "x, y");
  // Whitespace after the opening brace is skipped, while later indentation and the line feed
  // before "}" stay in the text.
  EXPECT_EQ(texts[14], "one\n two\n");
  // Errors point at the character no rule took.
  Tokens bad = tokenize("class A\nB \xF0\x9F\x98\x80");
  EXPECT_EQ(bad.types.back(), T_INVALID);
  // "class A" takes offsets 0 to 6, the line feed 7, B 8 and the space 9, so the first byte of the
  // bad character is at 10.
  EXPECT_EQ(bad.starts.back(), 10);
  // The token holds the whole statement and not just the direction's name.
  EXPECT_EQ(tokenize("direction LR").texts[0], "direction LR");
}

}  // namespace
}  // namespace quilan::diagrams::classdia
