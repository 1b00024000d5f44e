#pragma once

// The 32 languages the editor knows: file association, comment syntax, brackets, indentation
// and import patterns, word characters, tab settings and the line tokenizer. Built once on
// first use, read-only and shared by every buffer and thread afterwards.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "vexa/ui/editor/syntax.h"

namespace vexa::editor {

struct BracketPair {
  std::string Open, Close;
  // Typing the opener inserts no closer when the token at the caret is of one of these kinds.
  std::vector<TokenKind> NotIn;
};

using HighlighterFactory =
    std::function<std::shared_ptr<editor::Highlighter>(const Snapshot&, std::function<void()> invalidate)>;

struct Language {
  std::string Name;
  std::vector<std::string> Extensions;
  std::vector<std::string> Filenames;
  std::string LineComment;
  std::pair<std::string, std::string> BlockComment;
  std::shared_ptr<const std::vector<BracketPair>> Brackets;
  std::vector<BracketPair> AutoClose;
  std::optional<base::Regex> IncreaseIndent;
  std::optional<base::Regex> DecreaseIndent;
  std::optional<base::Regex> Imports;
  std::string WordChars;
  int TabSize = 4;
  bool HardTabs = false;
  const editor::Tokenizer* Tokenizer = nullptr;
  HighlighterFactory Highlighter;
};

// In registry order; the same list on every call.
const std::vector<const Language*>& Languages();
// The language of a file by its base name, then its lower-cased extension; null for none.
const Language* LanguageFor(std::string_view path);
// By name, alias or extension without its dot (a markdown fence's info word); null for none.
const Language* LanguageNamed(std::string_view name);
// A lower-case alias mapped to the lower-case name of its language; others unchanged.
std::string languageAlias(std::string_view name);

}  // namespace vexa::editor
