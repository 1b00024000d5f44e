/*
 * Checks the lexer, the value helpers and the Reader against a small token list, comparing exact
 * token text, decoded values, and the message and position of errors. Two helpers carry most
 * checks: one turns token ranges back into text, the other returns the error a call raises. Token
 * lists here are at namespace scope or static because Tokenize keeps its tables by list address;
 * the death test covers the opposite case.
 */
#include "quilan/internal/diagrams/common/tokens.h"

#include <gtest/gtest.h>

#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::common {
namespace {

const TokenType* const kPie = Keyword("pie");
const TokenType* const kShow = Keyword("showData");
const TokenList kTypes = {kPie, kShow, ACC_DESCR, ACC_TITLE, TITLE, STRING, NEWLINE, WHITESPACE, YAML, DIRECTIVE,
                          SINGLE_LINE_COMMENT};
// Kinds are positions in kTypes, so the two orders must change together. The last four types have
// no name here because they are hidden and never show up among the tokens.
enum { PIE, SHOW, DESCR, ACCT, TTL, STR, NL };

struct Tok {
  int kind;
  std::string text;
  bool operator==(const Tok&) const = default;
};

// The end marker must come last, with kind -1, empty text and a start equal to the source length.
// It is checked here and dropped, so the table lists real tokens only.
std::vector<Tok> tokens(std::string_view src) {
  Tokens t = Tokenize(src, kTypes, "pie");
  std::vector<Tok> out;
  for (size_t i = 0; i < t.Kinds.size(); ++i) {
    out.push_back({t.Kinds[i], std::string(src.substr(t.Starts[i], t.Ends[i] - t.Starts[i]))});
  }
  EXPECT_EQ(out.back(), (Tok{-1, ""}));
  EXPECT_EQ(t.Starts.back(), static_cast<int>(src.size()));
  out.pop_back();
  return out;
}

// Some rows fix where a token stops: a title ends before "%%" but keeps its trailing space, and a
// doubled quote closes one string and opens the next, while a backslash keeps the quote inside.
TEST(TokensTest, Table) {
  struct Case {
    std::string src;
    std::vector<Tok> want;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"title Hello   World %% note", {{TTL, "title Hello   World "}}},
      {"pie showData\n", {{PIE, "pie"}, {SHOW, "showData"}, {NL, "\n"}}},
      {"pie%%x", {{PIE, "pie"}}},
      {"  accTitle: A t \n", {{ACCT, "  accTitle: A t "}, {NL, "\n"}}},
      {"accDescr {\n  one  \n\n   two\n}", {{DESCR, "accDescr {\n  one  \n\n   two\n}"}}},
      {"---\na: 1\n---\npie", {{PIE, "pie"}}},
      {"---\n---\nx: 1\n---\npie", {{PIE, "pie"}}},
      {"%%{init: {}}%%\npie", {{PIE, "pie"}}},
      {"%%{a}%%b}%% \npie", {{NL, "\n"}, {PIE, "pie"}}},
      {"'it''s'", {{STR, "'it'"}, {STR, "'s'"}}},
      {"\"a\\\"b\"", {{STR, "\"a\\\"b\""}}},
      {"\r\n", {{NL, "\r\n"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.src), c.want) << c.src;
}

TEST(TokensTest, Values) {
  EXPECT_EQ(TitleValue("title Hello   World "), "Hello World");
  EXPECT_EQ(TitleValue("title"), "");
  // Runs of spaces shrink to one, but a single tab between words is kept as it is.
  EXPECT_EQ(TitleValue("  title\tx\ty"), "x\ty");
  EXPECT_EQ(AccTitleValue("  accTitle : A  t "), "A t");
  EXPECT_EQ(AccTitleValue("accTitle x"), "");
  // Each line of a braced description is trimmed and blank lines vanish, so five source lines give
  // two.
  EXPECT_EQ(AccDescrValue("accDescr {\n  one  \n\n   two  three\n}"), "one\ntwo three");
  EXPECT_EQ(AccDescrValue("accDescr: short one"), "short one");
  EXPECT_EQ(AccDescrValue("accDescr }{"), "");
  EXPECT_EQ(StringValue("\"a\\\"b\""), "a\"b");
  // An unknown escape just loses its backslash, while \n and \t become the control characters.
  EXPECT_EQ(StringValue("'\\q\\n\\t'"), "q\n\t");
  EXPECT_EQ(StringValue("'"), "");
  EXPECT_EQ(StringValue("'plain'"), "plain");
}

// When nothing is thrown this records a failure and returns a default error, so the caller's own
// checks still run.
types::OrvyError errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const types::OrvyException& e) {
    return e.Error;
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

TEST(TokensTest, Errors) {
  // "titled": the word title, then nothing matches "d".
  auto lex = errorOf([] { Tokenize("titled", kTypes, "pie"); });
  // Five dashes put the caret under column 6, the "d" left over after the word title.
  EXPECT_EQ(lex.Message(), "Lexical error on line 1. Unrecognized text.\ntitled\n-----^");
  EXPECT_EQ(lex.Type, "pie");
  // accDescr with neither ":" nor "{" is no token.
  EXPECT_EQ(errorOf([] { Tokenize("accDescr \n x", kTypes, "pie"); }).Column, 1);
  // An unclosed front matter dies at its opener; later "---" lines are not front matter.
  auto yaml = errorOf([] { Tokenize("---\na: 1\n", kTypes, "pie"); });
  EXPECT_EQ(yaml.Line, 1);
  // A byte of 128 or more tries every type; none takes \xC3 here.
  EXPECT_EQ(errorOf([] { Tokenize("pie \xC3\xA9", kTypes, "pie"); }).Column, 5);

  Reader r = NewReader(Tokenize("pie\n", kTypes, "pie"), kTypes, "pie");
  EXPECT_EQ(r.Expect(PIE), "pie");
  EXPECT_TRUE(r.Accept(NL));
  EXPECT_FALSE(r.Accept(NL));
  EXPECT_EQ(r.Kind(), -1);
  auto end = errorOf([&] { r.Fail("'showData'"); });
  EXPECT_EQ(end.Message(), "Parse error on line 1:\npie\n---^\nExpecting 'showData' but found end of input.");
  EXPECT_EQ(r.Text(99), "");

  Reader m = NewReader(Tokenize("pie pie", kTypes, "pie"), kTypes, "pie");
  m.Take();
  // The caret marks the second word, the unread token, since Take has already moved past the
  // first.
  auto mismatch = errorOf([&] { m.Expect(SHOW); });
  EXPECT_EQ(mismatch.Message(),
            "Parse error on line 1:\npie pie\n----^\nExpecting token of type 'showData' but found `pie`.");
}

TEST(TokensTest, DeadTypesAndScanners) {
  // A scanner factory runs once per call; a longer alternative wins once.
  static int made = 0;
  static const TokenType* const word = [] {
    auto* t = new TokenType;
    t->Name = "word";
    t->First = "abcdefghijklmnopqrstuvwxyz";
    t->ScannerFactory = [] {
      ++made;
      return Scanner([](std::string_view s, int p) {
        int q = p;
        while (q < static_cast<int>(s.size()) && s[q] >= 'a' && s[q] <= 'z') ++q;
        return q > p ? q : -1;
      });
    };
    return t;
  }();
  static const TokenType* const ab = [] {
    auto* t = new TokenType;
    t->Name = "ab";
    t->Pattern = "ab";
    // At "abc" the literal matches two bytes and word matches three, so word wins; at "ab" both
    // match two and the literal stays.
    t->Longer = {word};
    return t;
  }();
  static const TokenList list = {ab, word, WHITESPACE};
  Tokens t = Tokenize("ab abc b", list, "x");
  EXPECT_EQ(t.Kinds, (std::vector<int>{0, 1, 1, -1}));
  EXPECT_EQ(made, 1);
  Tokenize("q", list, "x");
  // The second call makes a fresh scanner, so scanner state does not carry over with the kept
  // tables.
  EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace quilan::diagrams::common

namespace quilan::diagrams::common {
namespace {

// Tables are kept by a list's address, so a list that dies with its frame is refused.
TEST(TokensDeathTest, RefusesListsOnTheStack) {
  TokenList local = {NEWLINE, WHITESPACE};
  // Death is expected in debug builds only; with NDEBUG the macro merely runs the statement.
  EXPECT_DEBUG_DEATH(Tokenize("\n", local, "pie"), "live for the program");
}

}  // namespace
}  // namespace quilan::diagrams::common
