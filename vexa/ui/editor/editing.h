#pragma once

// Editing pieces shared by the editor's operations: the command vocabulary, key bindings and
// the small text measures that typing, line operations and commands all use.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/ui/editor/buffer.h"
#include "vexa/ui/editor/selection.h"
#include "vexa/ui/values.h"

namespace vexa::editor {

// What a key, a menu item or the caller can make a code editor do; the values are stable.
enum Command : uint16_t {
  NoCommand = 0,
  MoveLeft = 1,
  MoveRight = 2,
  MoveUp = 3,
  MoveDown = 4,
  MoveWordLeft = 5,
  MoveWordRight = 6,
  MoveSubwordLeft = 7,
  MoveSubwordRight = 8,
  MoveLineStart = 9,
  MoveLineEnd = 10,
  MoveDocStart = 11,
  MoveDocEnd = 12,
  MoveParagraphUp = 13,
  MoveParagraphDown = 14,
  MovePageUp = 15,
  MovePageDown = 16,
  MoveToBracket = 17,
  SelectLeft = 18,
  SelectRight = 19,
  SelectUp = 20,
  SelectDown = 21,
  SelectWordLeft = 22,
  SelectWordRight = 23,
  SelectSubwordLeft = 24,
  SelectSubwordRight = 25,
  SelectLineStart = 26,
  SelectLineEnd = 27,
  SelectDocStart = 28,
  SelectDocEnd = 29,
  SelectParagraphUp = 30,
  SelectParagraphDown = 31,
  SelectPageUp = 32,
  SelectPageDown = 33,
  SelectToBracket = 34,
  SelectAll = 35,
  SelectLine = 36,
  SelectNext = 37,
  SelectPrevious = 38,
  SelectAllMatches = 39,
  AddCursorAbove = 40,
  AddCursorBelow = 41,
  SelectLarger = 42,
  SelectSmaller = 43,
  UndoSelection = 44,
  RedoSelection = 45,
  SplitSelectionIntoLines = 46,
  Cancel = 47,
  Undo = 48,
  Redo = 49,
  Cut = 50,
  Copy = 51,
  Paste = 52,
  Backspace = 53,
  Delete = 54,
  DeleteWordLeft = 55,
  DeleteWordRight = 56,
  DeleteSubwordLeft = 57,
  DeleteSubwordRight = 58,
  DeleteToLineStart = 59,
  DeleteToLineEnd = 60,
  CutToLineEnd = 61,
  DeleteLine = 62,
  Newline = 63,
  NewlineAbove = 64,
  NewlineBelow = 65,
  MoveLinesUp = 66,
  MoveLinesDown = 67,
  DuplicateLinesUp = 68,
  DuplicateLinesDown = 69,
  DuplicateSelection = 70,
  JoinLines = 71,
  Transpose = 72,
  Indent = 73,
  Outdent = 74,
  Tab = 75,
  Backtab = 76,
  ToggleComment = 77,
  ToggleBlockComment = 78,
  SortLines = 79,
  SortLinesCaseInsensitive = 80,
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
  ToggleFold = 93,
  FoldAll = 94,
  UnfoldAll = 95,
  FoldRecursive = 96,
  UnfoldRecursive = 97,
  FoldSelection = 98,
  FoldLevel1 = 99,
  FoldLevel2 = 100,
  FoldLevel3 = 101,
  FoldLevel4 = 102,
  FoldLevel5 = 103,
  FoldLevel6 = 104,
  FoldLevel7 = 105,
  FoldLevel8 = 106,
  FoldLevel9 = 107,
  Find = 108,
  FindReplace = 109,
  FindNext = 110,
  FindPrevious = 111,
  UseSelectionForFind = 112,
  FindInSelection = 113,
  GoToLine = 114,
  ScrollCursorCenter = 115,
  ScrollLineUp = 116,
  ScrollLineDown = 117,
  GoToDefinition = 118,
  ShowCompletions = 119,
  ShowHover = 120,
  NextHunk = 121,
  PreviousHunk = 122,
  RevertHunk = 123,
  ToggleSoftWrap = 124,
  ToggleLineNumbers = 125,
};
inline constexpr uint16_t commandCount = 126;
// The command's name, "unknown" past the last one.
std::string_view String(Command c);

// A key, or a two-key chord when ThenKey is set, and the command it runs.
struct Binding {
  ui::Modifiers Mods = 0;
  ui::Key Key = ui::KeyUnknown;
  ui::Modifiers ThenMods = 0;
  ui::Key ThenKey = ui::KeyUnknown;
  vexa::editor::Command Command = NoCommand;
  bool operator==(const Binding&) const = default;
};

// The built-in table of this platform, the macOS one and the one of other systems.
std::vector<Binding> DefaultBindings();
std::vector<Binding> macCodeBindings();
std::vector<Binding> pcCodeBindings();

struct keymap {
  const std::vector<Binding>* app = nullptr;
  const std::vector<Binding>* def = nullptr;
  struct found {
    const Binding* binding = nullptr;
    bool pending = false;
  };
  // With chordPending, the second key of a chord whose first key is (cm, ck).
  found lookup(bool chordPending, ui::Modifiers cm, ui::Key ck, ui::Modifiers mods, ui::Key key) const;
};

// Text measures.
std::string_view indentOf(std::string_view line);
int indentWidth(std::string_view s, int tab);
bool blankLine(std::string_view s);
std::vector<Edit> mergeEdits(std::vector<Edit> edits);
std::string outdentOnce(std::string indent, int tab);
// The lines a selection covers; one that ends at a line's start leaves that line out.
std::pair<int64_t, int64_t> lineSpanOf(const rope::Text& t, const sel& s);
std::pair<int, bool> fuzzyScore(std::string_view text, std::string_view query);
bool hasAnyByte(std::string_view s, std::string_view a, std::string_view b);
// Case conversion of the line operations (Uppercase .. PascalCase); others leave s alone.
std::string convertCase(std::string_view s, Command cmd);
// Occurrence search for more selections: the characters around [a, b) are no word characters.
bool isWholeWord(const rope::Text& t, int64_t a, int64_t b, std::string_view extra);
int64_t searchFwd(const rope::Text& t, const std::string& q, int64_t at, bool whole, std::string_view extra,
                  const std::function<bool(int64_t)>& ok);
int64_t searchBack(const rope::Text& t, const std::string& q, int64_t before, bool whole, std::string_view extra,
                   const std::function<bool(int64_t)>& ok);

}  // namespace vexa::editor
