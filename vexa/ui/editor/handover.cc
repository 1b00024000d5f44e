// What the element needs of the editing and change-bar code, at its least: until they take
// these over, the element uses no input, has no input-method client, runs no command, shows no
// bars or popups and keeps no change bars; the gutter offers to fold indented blocks.

#include "vexa/ui/editor/state.h"
#include "vexa/ui/editor/syntax.h"

namespace vexa::editor {

bool editor::input(const ui::InputEvent&) { return false; }

ui::TextInputClient* editor::textClient() { return nullptr; }

bool editor::run(Command) { return false; }

void editor::overlays(ui::Context&, ui::Element, ui::Element) {}

bool editor::foldable(int64_t line) {
  if (view.buf) {
    if (auto* f = dynamic_cast<Folder*>(view.buf->highlighter().get())) return f->FoldEnd(line).has_value();
  }
  const rope::Text& t = view.text;
  if (line < 0 || line >= t.LineCount() - 1) return false;
  const int tab = tabSize();
  // The indentation width, or -1 for a blank line.
  auto width = [&](int64_t n) {
    bool blank = false;
    const int64_t w = indentWidth(t.Line(n), tab, blank);
    return blank ? int64_t{-1} : w;
  };
  const int64_t w = width(line);
  if (w < 0) return false;
  for (int64_t n = line + 1; n <= line + 49 && n < t.LineCount(); ++n) {
    const int64_t next = width(n);
    if (next >= 0) return next > w;
  }
  return false;
}

}  // namespace vexa::editor
