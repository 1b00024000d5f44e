#pragma once

// Editor commands: small numbers with stable names. These are the ones the context menu runs;
// the command table of the editing code has them all.

#include <cstdint>

namespace vexa::editor {

enum Command : uint16_t {
  NoCommand = 0,
  SelectAll = 35,
  SelectNext = 37,
  SelectAllMatches = 39,
  SelectLarger = 42,
  SplitSelectionIntoLines = 46,
  Cut = 50,
  Copy = 51,
  Paste = 52,
  JoinLines = 71,
  ToggleComment = 77,
  SortLines = 79,
  ReverseLines = 81,
  UniqueLines = 82,
  Uppercase = 83,
  Lowercase = 84,
  TitleCase = 85,
  SnakeCase = 86,
  KebabCase = 87,
  CamelCase = 88,
  PascalCase = 89,
  TrimTrailingWhitespace = 90,
  Fold = 91,
  Unfold = 92,
  FoldAll = 94,
  UnfoldAll = 95,
  GoToDefinition = 118,
};

}  // namespace vexa::editor
