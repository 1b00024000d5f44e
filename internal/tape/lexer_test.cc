/*
 * Checks the tokens, string contents and positions that the lexer yields, and the keyword and
 * byte-class tables it relies on. lexAll drains a lexer into a list that ends with the EOF token,
 * and kinds reduces that list to short texts for the token table. The position and escape tests
 * use lexAll directly because they need the token fields or the token count.
 */
#include "internal/tape/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::tape {
namespace {

std::vector<Token> lexAll(std::string_view text) {
  Lexer lx(text);
  std::vector<Token> out;
  while (true) {
    Token t = lx.NextToken();
    out.push_back(t);
    // The EOF token is stored before the loop ends. The lexer returns it for ever, so this break
    // is the only way out.
    if (t.Type == TokEOF) break;
  }
  return out;
}

// "Kind:literal" for every token but the final EOF.
std::vector<std::string> kinds(std::string_view text) {
  std::vector<std::string> out;
  for (const Token& t : lexAll(text)) {
    if (t.Type == TokEOF) break;
    // The type prints in its canonical form and the literal as written, so "TYPE" shows up as
    // "Type:TYPE".
    out.push_back(t.Type.String() + ":" + t.Literal);
  }
  return out;
}

using V = std::vector<std::string>;

TEST(TapeLexer, TokenTable) {
  struct Case {
    std::string in;
    V want;
  };
  // The row with the zero byte passes its length, 12, because a string built from the bare literal
  // would stop at that byte; the lexer itself stops there too, so Space never appears. A doubled
  // quote is no escape: 'it''s' gives two strings. A path such as sub/x.tape splits at the slash,
  // and the unclosed pattern then swallows the lines after it, up to the next slash or the end.
  const Case cases[] = {
      {"Type \"a\\tb\"", {"Type:Type", "STRING:a\tb"}},
      {"type TYPE Type", {"Type:type", "Type:TYPE", "Type:Type"}},
      {"Down@100ms 3", {"Down:Down", "AT:@", "DURATION:100ms", "NUMBER:3"}},
      {"1.5s", {"DURATION:1.5s"}},
      {"1. ", {"NUMBER:1", "ILLEGAL:."}},
      {"1h30m 2x 1h30", {"DURATION:1h30m", "DURATION:2x", "DURATION:1h30"}},
      {"/word/", {"SLASH:word"}},
      {"//", {"SLASH:"}},
      {"/^", {"SLASH:/", "ILLEGAL:^"}},
      {"/a\\/b/ x", {"SLASH:a\\/b", "IDENTIFIER:x"}},
      {"# only a comment\n", {"NEWLINE:\n"}},
      {"Enter # go\n", {"Enter:Enter", "NEWLINE:\n"}},
      {std::string("Enter\0Space\n", 12), {"Enter:Enter"}},
      {"-5", {"ILLEGAL:-", "NUMBER:5"}},
      {"sub/x.tape", {"IDENTIFIER:sub", "SLASH:x.tape"}},
      {"sub/x.tape\nEnter\n", {"IDENTIFIER:sub", "SLASH:x.tape\nEnter\n"}},
      {"( ) + , @", {"LPAREN:(", "RPAREN:)", "PLUS:+", "COMMA:,", "AT:@"}},
      {"appearance.border_style even-horizontal wait-for _x",
       {"IDENTIFIER:appearance.border_style", "IDENTIFIER:even-horizontal", "IDENTIFIER:wait-for",
        "IDENTIFIER:_x"}},
      {"true FALSE ctrl", {"true:true", "false:FALSE", "Ctrl:ctrl"}},
      {"waituntilregex", {"WaitUntilRegex:waituntilregex"}},
      {"a\r\nb", {"IDENTIFIER:a", "NEWLINE:\n", "IDENTIFIER:b"}},
      {"'it''s' `q\"`", {"STRING:it", "STRING:s", "STRING:q\""}},
      // Latin-1 letter bytes make words; other bytes of a character are illegal.
      {"\xc2\xb5x \xc3\xa9", {"IDENTIFIER:\xc2\xb5x", "IDENTIFIER:\xc3", "ILLEGAL:\xa9"}},
      {"5\xc2\xb5s", {"DURATION:5\xc2\xb5s"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kinds(c.in), c.want) << c.in;
  }
}

TEST(TapeLexer, StringEscapes) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Raw literals keep the backslashes for the lexer to decode. Escapes that are too short, not
  // hexadecimal, a surrogate or above 10FFFF lose only their backslash: in "\x4" the closing quote
  // is not a hex digit, so "x4" remains. "\xff" gives a single raw byte.
  const Case cases[] = {
      {R"("\x41\u00e9")", "A\xc3\xa9"},
      {R"("\xZZ")", "xZZ"},
      {R"("\ud800")", "ud800"},
      {R"("\U0001F600")", "\xf0\x9f\x98\x80"},
      {R"("\U00110000")", "U00110000"},
      {R"("\x4")", "x4"},
      {R"("\xff")", "\xff"},
      {R"("\n\t\r\a\b\f\v")", "\n\t\r\a\b\f\v"},
      {R"("\\\"\'\`")", "\\\"'`"},
      {R"("\q")", "q"},
      {R"('a"b')", "a\"b"},
      {"\"abc\\", std::string("abc\0", 4)},
      {"\"open\nmore", "open\nmore"},
  };
  for (const auto& c : cases) {
    auto toks = lexAll(c.in);
    // One string and the EOF: an escaped quote must not end the string early, nor a hex escape eat
    // the closing quote.
    ASSERT_EQ(toks.size(), 2u) << c.in;
    EXPECT_EQ(toks[0].Type, TokString) << c.in;
    EXPECT_EQ(toks[0].Literal, c.want) << c.in;
  }
}

TEST(TapeLexer, Positions) {
  auto toks = lexAll("\tType \"a\nb\" x\nEnter");
  ASSERT_EQ(toks.size(), 6u);
  EXPECT_EQ(toks[0].Line, 1);
  EXPECT_EQ(toks[0].Column, 2);  // a tab counts one
  EXPECT_EQ(toks[1].Column, 7);
  // The string spans a line: later tokens count it.
  EXPECT_EQ(toks[2].Literal, "x");
  EXPECT_EQ(toks[2].Line, 2);
  EXPECT_EQ(toks[2].Column, 4);
  EXPECT_EQ(toks[3].Type, TokNewline);
  EXPECT_EQ(toks[4].Literal, "Enter");
  EXPECT_EQ(toks[4].Line, 3);
  EXPECT_EQ(toks[4].Column, 1);

  // An unterminated string swallows the rest, and the end is still on the right line.
  auto open = lexAll("Type \"x\n\n\n");
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[2].Type, TokEOF);
  EXPECT_EQ(open[2].Line, 4);

  // Multi-byte characters advance the column by their bytes.
  auto wide = lexAll("\"\xc3\xa9\" x");
  // The two quotes and the two bytes of the accented letter fill columns 1 to 4 and the blank is
  // 5, so "x" starts at 6.
  EXPECT_EQ(wide[1].Column, 6);
}

TEST(TapeLexer, EOFForEver) {
  Lexer lx("");
  // Repeated calls at the end must not move the position: the lexer returns EOF without reading
  // on, so the column stays 1.
  for (int i = 0; i < 3; ++i) {
    Token t = lx.NextToken();
    EXPECT_EQ(t.Type, TokEOF);
    EXPECT_EQ(t.Literal, "");
    EXPECT_EQ(t.Line, 1);
    EXPECT_EQ(t.Column, 1);
  }
}

TEST(TapeTokens, KeywordTables) {
  EXPECT_EQ(KeywordTokenMap().size(), 56u);
  // Equal sizes show that no two keywords become the same word in lower case.
  EXPECT_EQ(keywordTokenMapLower().size(), 56u);
  int commands = 0, modifiers = 0, nav = 0;
  for (const auto& [name, type] : KeywordTokenMap()) {
    EXPECT_EQ(type.Name(), name);
    EXPECT_EQ(LookupKeyword(name), type);
    commands += type.IsCommand();
    modifiers += type.IsModifier();
    nav += type.IsNavigationKey();
  }
  // The 54 include the three modifiers, which leaves the 51 keywords that name command types. Two
  // of the 56 keywords are no commands, "true" being one.
  EXPECT_EQ(commands, 54);
  EXPECT_EQ(modifiers, 3);
  EXPECT_EQ(nav, 6);
  EXPECT_FALSE(TokenType("true").IsCommand());
  EXPECT_FALSE(TokIdentifier.IsCommand());
  EXPECT_EQ(LookupKeyword("SWITCHWORKSPACE"), TokenType("SwitchWorkspace"));
  // Lookup ignores case but not hyphens, so this spelling stays an identifier; dropping "-" and
  // "_" is the work of commandKey.
  EXPECT_EQ(LookupKeyword("switch-workspace"), TokIdentifier);
  EXPECT_EQ(LookupKeyword("Typed"), TokIdentifier);
}

TEST(TapeTokens, ByteClasses) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c) {
    // These are the letters of Latin-1, where D7 and F7 are the multiplication and division signs.
    // The test works on single bytes, which is why the two bytes of a UTF-8 micro sign both pass
    // as letters.
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xB5 ||
                  c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    EXPECT_EQ(isLetter(static_cast<unsigned char>(c)), letter) << c;
    EXPECT_EQ(isIdentifierChar(static_cast<unsigned char>(c)),
              letter || (c >= '0' && c <= '9') || c == '_')
        << c;
  }
}

}  // namespace
}  // namespace kelvo::tape
