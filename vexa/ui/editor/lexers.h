#pragma once

// The hand-written tokenizers: JSON and TOML over the generic lexer with keys and headers
// recoloured, CSS, unified diffs, markup (HTML embedding script and style) and markdown
// (fenced code coloured by its language).

#include <cstdint>
#include <string_view>

#include "vexa/ui/editor/lexer.h"

namespace vexa::editor {

// The runs of toks with the bytes [start, end) made kind k; equal neighbours merge.
Tokens relabel(const Tokens& toks, int start, int end, TokenKind k);
// The rest of the line opens a rule block: a "{" with no ";" before it.
bool cssSelectorAhead(std::string_view s);
// The first index of sub in s ignoring ASCII case, or npos.
size_t indexFold(std::string_view s, std::string_view sub);

class jsonLexer final : public Tokenizer {
 public:
  explicit jsonLexer(const lexer* l) : l_(l) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const override;

 private:
  const lexer* l_;
};

class tomlLexer final : public Tokenizer {
 public:
  explicit tomlLexer(const lexer* l) : l_(l) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const override;

 private:
  const lexer* l_;
};

class cssLexer final : public Tokenizer {
 public:
  uint64_t Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const override;
};

uint64_t tokenizeDiff(std::string_view line, uint64_t state, Tokens& tokens);

inline constexpr int mlText = 0, mlTag = 1, mlComment = 2, mlDouble = 3, mlSingle = 4, mlCData = 5,
                     mlScript = 6, mlStyle = 7;

class markupLexer final : public Tokenizer {
 public:
  markupLexer(bool html, const Tokenizer* script, const Tokenizer* style)
      : html(html), script(script), style(style) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const override;

  bool html;
  const Tokenizer* script;
  const Tokenizer* style;
};

inline constexpr uint64_t mdInner = (uint64_t{1} << 40) - 1;
inline constexpr uint64_t mdFence = uint64_t{1} << 40;
inline constexpr uint64_t mdTilde = uint64_t{1} << 41;
inline constexpr uint64_t mdComment = uint64_t{1} << 54;
// The line before was paragraph text (a "---" under it is a heading's underline).
inline constexpr uint64_t mdPara = uint64_t{1} << 55;

class markdownLexer final : public Tokenizer {
 public:
  uint64_t Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const override;
};

// Colours the inline spans of line from i on; true when an HTML comment stays open.
bool mdInline(std::string_view line, size_t i, lexOut& out);

}  // namespace vexa::editor
