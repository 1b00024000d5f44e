// The state's editing methods: each brings the editor up to date and hands over to it.

#include <algorithm>

#include "vexa/ui/editor/state.h"

namespace vexa::editor {

void State::Insert(const std::string& text) {
  ensure();
  ed.retry([&] {
    ed.paste(text);
    return true;
  });
}

bool State::Run(Command c) {
  ensure();
  return ed.retry([&] { return ed.run(c); });
}

void State::Find(const std::string& query) {
  ensure();
  ed.find.open = true;
  ed.find.query = query;
  ed.find.stale = true;
  ed.needsBuild = true;
  ed.findStep(1);
}

std::pair<int64_t, int64_t> State::FindMatches() {
  // A closed search answers at once, without ensure(), so polling for matches costs nothing while
  // it is closed.
  if (!ed.find.open) return {0, 0};
  ensure();
  ed.findSearch();
  return {static_cast<int64_t>(ed.find.matches.size()), ed.find.current};
}

void State::Fold(int64_t line) {
  ensure();
  // toggleFoldLine flips the line either way, so the test for an existing fold starting there
  // makes a second Fold of the same line do nothing. Unfold has the opposite guard.
  if (std::none_of(ed.folds.begin(), ed.folds.end(), [&](const fold& f) { return f.start == line; }))
    ed.toggleFoldLine(line);
}

void State::Unfold(int64_t line) {
  ensure();
  if (std::any_of(ed.folds.begin(), ed.folds.end(), [&](const fold& f) { return f.start == line; }))
    ed.toggleFoldLine(line);
}

void State::FoldImports() {
  ensure();
  const int64_t n = ed.view.text.LineCount();
  // Only the first import line is folded, and a text without imports is left alone. Going through
  // Fold keeps an already folded block folded.
  for (int64_t l = 0; l < n; ++l) {
    if (!ed.isImport(l)) continue;
    Fold(l);
    return;
  }
}

void State::ShowCompletions(int64_t start, std::vector<Completion> items) {
  ensure();
  ed.showCompletions(start, std::move(items));
}

void State::ShowHover(int64_t start, int64_t end, std::string text, std::function<void(ui::Context&)> build) {
  ensure();
  auto& h = ed.hover;
  h.shown = true;
  h.start = start;
  h.end = end;
  h.text = std::move(text);
  h.build = std::move(build);
  // Both ends count, and a diagnostic is taken as at least one byte long: {6, 11} matches a start
  // from 6 to 11, and an empty {5, 5} matches 5 and 6.
  if (h.diags.empty())
    for (const Diagnostic& d : ed.diags)
      if (d.Start <= start && start <= std::max(d.End, d.Start + 1)) h.diags.push_back(d);
  ed.needsBuild = true;
}

void State::SetInlays(const std::vector<Inlay>& list) {
  ensure();
  ed.setInlays(list);
}

void State::SetSuggestion(int64_t offset, const std::string& text) {
  ensure();
  ed.setSuggestion(offset, text);
}

}  // namespace vexa::editor
