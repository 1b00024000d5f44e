#pragma once

// The handles that the find bar, the go-to-line bar, the completion menu and the hover card
// give their renderers, and the built-in renderers. A handle is made for one renderer call
// and is valid only during it.

#include <string>
#include <utility>
#include <vector>

#include "vexa/ui/editor/state.h"

namespace vexa::editor {

struct FindBar {
  ui::Context& c;
  vexa::editor::editor& ed;

  std::string* Query() { return &ed.find.query; }
  std::string* Replacement() { return &ed.find.replace; }
  bool* CaseSensitive() { return &ed.find.caseSens; }
  bool* WholeWord() { return &ed.find.wholeWord; }
  bool* Regexp() { return &ed.find.regex; }
  bool* InSelection() { return &ed.find.inSelection; }
  bool Replacing() const { return ed.find.replacing && !ed.o.readOnly; }
  void SetReplacing(bool on) { ed.find.replacing = on; }
  bool CanReplace() const { return !ed.o.readOnly; }
  // (count, current index); (0, -1) without matches.
  std::pair<int64_t, int64_t> Matches();
  std::string Status();
  std::optional<std::string> Err() const { return ed.find.err; }
  void Next() { ed.findStep(1); }
  void Previous() { ed.findStep(-1); }
  void SelectAll() { ed.findSelectAll(); }
  void Replace() { ed.findReplaceOne(); }
  void ReplaceAll() { ed.findReplaceAll(); }
  void Close();
  ui::Element QueryInput(ui::Element in);
  ui::Element ReplacementInput(ui::Element in);
};

struct GoToLineBar {
  ui::Context& c;
  vexa::editor::editor& ed;

  std::string* Text() { return &ed.goTo.text; }
  ui::Element Input(ui::Element in);
  Pos Cursor() const;
  int64_t LineCount() const { return ed.view.text.LineCount(); }
  std::pair<Pos, bool> Target();
  void Go() { ed.goToGo(); }
  void Close() { ed.closeGoTo(true); }
};

struct CompletionMenu {
  ui::Context& c;
  vexa::editor::editor& ed;
  int chosen = -1;
  bool closing = false;

  std::vector<Completion> Items() const;
  int Selected() const { return ed.complete.selected; }
  std::string Prefix() const { return ed.complete.prefix; }
  ui::Element Item(int i);
  void Choose(int i);
  void Close() { closing = true; }
  ui::Font Font() const { return ed.o.font; }
  float LineHeight() const { return ed.view.lineHeight; }
  const vexa::editor::Theme& Theme() const { return ed.theme; }
};

struct HoverCard {
  ui::Context& c;
  vexa::editor::editor& ed;

  const std::vector<Diagnostic>& Diagnostics() const { return ed.hover.diags; }
  const std::string& Text() const { return ed.hover.text; }
  void Content() {
    if (ed.hover.build) ed.hover.build(c);
  }
  std::pair<int64_t, int64_t> Range() const { return {ed.hover.start, ed.hover.end}; }
  ui::Font Font() const { return ed.o.font; }
  const vexa::editor::Theme& Theme() const { return ed.theme; }
};

inline constexpr int maxCompletionRows = 200;
// The least width of the default find bar's fields, in spacing units; their full width is 50.
inline constexpr float findFieldLeast = 25;

void DefaultFindBar(ui::Context& c, ui::Element& bar, FindBar& f);
void DefaultGoToLine(ui::Context& c, ui::Element& bar, GoToLineBar& g);
void DefaultCompletions(ui::Context& c, ui::Element& panel, CompletionMenu& m);
void DefaultHover(ui::Context& c, ui::Element& panel, HoverCard& h);

// The icon and token kind of a completion kind's menu entry.
std::pair<std::string_view, TokenKind> completionIcon(CompletionKind k);

}  // namespace vexa::editor
