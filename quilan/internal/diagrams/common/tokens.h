#pragma once

// A diagram kind without a lexer of its own lists its token types in order and cuts the
// source with Tokenize; a Reader walks the tokens for a recursive-descent parser. Both raise
// located OrvyErrors.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quilan::diagrams::common {

// The offset just past the token starting at offset, or -1.
using Scanner = std::function<int(std::string_view src, int offset)>;

struct TokenType {
  std::string Name;
  std::string Pattern;  // a literal token when no matcher is set
  bool Hidden = false;
  Scanner Opener;       // the beginning of a long token, for the dead-type rule
  std::string First;    // bytes a token can start with; empty: any
  std::vector<const TokenType*> Longer;
  std::function<Scanner()> ScannerFactory;  // for scanners with state; once per Tokenize
  Scanner Match;
  std::function<int(std::string_view src, int offset, int previous)> MatchAfter;
};

// A token list. Its tables are kept by its address for the life of the program, so only
// lists that live as long (namespace-scope or static) may be tokenized with.
using TokenList = std::vector<const TokenType*>;

struct Tokens {
  std::vector<int> Kinds;  // index into the token list; -1 for the end marker
  std::vector<int> Starts;
  std::vector<int> Ends;
  std::string_view Src;
};

Tokens Tokenize(std::string_view src, const TokenList& types, std::string_view diagram);
// A whole-word token type.
const TokenType* Keyword(std::string_view word);

extern const TokenType* const ACC_DESCR;
extern const TokenType* const ACC_TITLE;
extern const TokenType* const TITLE;
extern const TokenType* const STRING;
extern const TokenType* const NEWLINE;
extern const TokenType* const WHITESPACE;
extern const TokenType* const YAML;
extern const TokenType* const DIRECTIVE;
extern const TokenType* const SINGLE_LINE_COMMENT;

class Reader {
 public:
  int I = 0;
  std::vector<int> Kinds;
  common::Tokens Tokens;
  const TokenList* Types = nullptr;
  std::string Diagram;

  int Kind() const;
  std::string_view Text(int index) const;
  std::string_view Take();
  bool Accept(int kind);
  std::string_view Expect(int kind);
  [[noreturn]] void Fail(std::string_view expected) const;
};

Reader NewReader(Tokens tokens, const TokenList& types, std::string_view diagram);

std::string TitleValue(std::string_view text);
std::string AccTitleValue(std::string_view text);
std::string AccDescrValue(std::string_view text);
std::string StringValue(std::string_view text);

}  // namespace quilan::diagrams::common
