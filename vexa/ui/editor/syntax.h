#pragma once

// Syntax colouring line by line: a tokenizer turns one line and the 64-bit state left by the
// line before into coloured runs and the state at its end; the incremental highlighter keeps
// the start state of every line, repairs that list after edits and advances it lazily, as far
// as the painter needs and within a time budget.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/duration.h"
#include "vexa/ui/editor/buffer.h"

namespace vexa::editor {

enum TokenKind : uint8_t {
  TokenText = 0,
  TokenKeyword,
  TokenType,
  TokenFunction,
  TokenVariable,
  TokenProperty,
  TokenConstant,
  TokenNumber,
  TokenString,
  TokenEscape,
  TokenRegexp,
  TokenComment,
  TokenOperator,
  TokenPunctuation,
  TokenTag,
  TokenAttribute,
  TokenMeta,
  TokenHeading,
  TokenEmphasis,
  TokenStrong,
  TokenLink,
  TokenCode,
  TokenInserted,
  TokenDeleted,
  TokenInvalid,
};
inline constexpr int tokenKinds = 25;

// One run of a line: from the previous token's End (or 0) to this End, exclusive.
struct Token {
  int End = 0;
  TokenKind Kind = TokenText;
  bool operator==(const Token&) const = default;
};

using Tokens = std::vector<Token>;

class Tokenizer {
 public:
  virtual ~Tokenizer() = default;
  // Appends the line's tokens to `tokens` and returns the state at the end of the line. The
  // line has no "\n"; the result depends only on (line, state); 0 means nothing is open.
  virtual uint64_t Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const = 0;
};

// A plain function as a Tokenizer.
class TokenizerFunc final : public Tokenizer {
 public:
  using Fn = uint64_t (*)(std::string_view, uint64_t, Tokens&);
  explicit TokenizerFunc(Fn f) : f_(f) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const override {
    return f_(line, state, tokens);
  }

 private:
  Fn f_;
};

// A byte range, half open.
struct Range {
  int64_t Start = 0;
  int64_t End = 0;
  bool operator==(const Range&) const = default;
};

class Highlighter {
 public:
  virtual ~Highlighter() = default;
  // old and new are the texts around the step; changes ascending, in their byte offsets.
  virtual void Edit(const Snapshot& old, const Snapshot& next, const std::vector<Change>& changes) = 0;
  // Whether every line up to and including `last` has a trustworthy start state.
  virtual bool Highlight(int64_t last, base::Duration budget) = 0;
  // The tokens of the line appended to dst; false when they are a guess.
  virtual bool Tokens(int64_t line, std::string_view text, editor::Tokens& dst) = 0;
};

// Optional abilities of a highlighter made by a language's factory; the editor falls back on
// its own when a highlighter lacks them.
class BracketMatcher {
 public:
  virtual ~BracketMatcher() = default;
  struct Pair {
    Range open, close;
  };
  virtual std::optional<Pair> EnclosingBrackets(int64_t a, int64_t z) = 0;
};
class Folder {
 public:
  virtual ~Folder() = default;
  virtual std::optional<int64_t> FoldEnd(int64_t line) = 0;
};
class Indenter {
 public:
  virtual ~Indenter() = default;
  virtual std::optional<int> IndentAfter(int64_t off) = 0;
};
class SyntaxSelector {
 public:
  virtual ~SyntaxSelector() = default;
  virtual std::optional<Range> Enclosing(int64_t a, int64_t z) = 0;
};

// Lines longer than this are shown without colours.
inline constexpr size_t maxTokenize = 10000;

class tokenHighlighter final : public Highlighter {
 public:
  tokenHighlighter(const Tokenizer* t, Snapshot text) : t(t), text(std::move(text)) {}
  void Edit(const Snapshot& old, const Snapshot& next, const std::vector<Change>& changes) override;
  bool Highlight(int64_t last, base::Duration budget) override;
  bool Tokens(int64_t line, std::string_view text, editor::Tokens& dst) override;

  const Tokenizer* t;
  Snapshot text;
  std::vector<uint64_t> states{0};
  int64_t frontier = 1;
  int64_t confirmed = 1;
  int64_t dirty = -1;
  editor::Tokens scratch;
};

std::shared_ptr<Highlighter> NewTokenHighlighter(const Tokenizer* t, const Snapshot& text);
std::shared_ptr<Highlighter> newHighlighter(const Language* l, const Snapshot& text,
                                            std::function<void()> invalidate);

struct syntaxState {
  const Language* lang = nullptr;
  std::shared_ptr<Highlighter> h;
  Snapshot text;
};

}  // namespace vexa::editor
