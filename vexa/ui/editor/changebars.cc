/*
 * Keeps a line diff between an editor's buffer and its base text, and answers from its hunks. A
 * hunk pairs lines A0 to A1 of the old text with lines B0 to B1 of the new, ends excluded, so an
 * empty B range is a deletion and an empty A range an addition. The sync step refreshes the diff
 * and the per-line statuses, while jumping and reverting first choose which model applies, the
 * editor's own or that of the diff side it decorates.
 */
#include "vexa/ui/editor/changebars.h"

#include <algorithm>

#include "vexa/ui/editor/diffview.h"

namespace vexa::editor {

namespace {

// The model an editor navigates: its own comparison with a base, or, in a diff side, the
// diff view's; and whether the editor shows that model's old text.
std::pair<diffModel*, bool> modelOf(editor& e) {
  if (e.gitDiff && e.gitDiff->d) return {e.gitDiff->d.get(), false};
  if (auto* side = dynamic_cast<sideDecor*>(e.o.decor); side && side->d) {
    side->d->model.update();
    return {&side->d->model, side->old};
  }
  return {nullptr, false};
}

}  // namespace

uint8_t lineStatus(const diffModel& m, int64_t line) {
  const int i = m.hunkAtNew(line);
  if (i < 0) return lineUnchanged;
  const Hunk& h = m.hunks[static_cast<size_t>(i)];
  if (h.B0 == h.B1) return lineDeleted;
  if (h.A0 == h.A1) return lineAdded;
  return lineModified;
}

void syncGitDiff(editor& e) {
  const std::shared_ptr<Buffer> base = e.o.decor ? nullptr : e.o.diffBase;
  if (!base) {
    e.gitDiff.reset();
    return;
  }
  if (!e.gitDiff) e.gitDiff = std::make_unique<gitDiffState>();
  gitDiffState& g = *e.gitDiff;
  if (!g.d) g.d = std::make_shared<diffModel>();
  g.d->set(base, e.view.buf);
  g.d->update();
  // The version alone is not enough: a state that has not been filled yet could already match it.
  // Comparing whether statuses and hunks are both empty or both present catches that.
  if (g.d->version == g.seen && !g.status.empty() == !g.d->hunks.empty()) return;
  g.seen = g.d->version;
  g.hunks.clear();
  g.status.clear();
  const int64_t lines = g.d->newText.LineCount();
  for (const Hunk& h : g.d->hunks) {
    g.hunks.push_back({h.A0, h.A1, h.B0, h.B1});
    const int64_t end = h.B0 == h.B1 ? std::min<int64_t>(h.B0, lines - 1) + 1 : h.B1;
    if (static_cast<int64_t>(g.status.size()) < end) g.status.resize(static_cast<size_t>(end), lineUnchanged);
    if (h.B0 == h.B1) {
      g.status[static_cast<size_t>(end - 1)] = lineDeleted;
      continue;
    }
    for (int64_t l = h.B0; l < h.B1; ++l) g.status[static_cast<size_t>(l)] = h.A0 == h.A1 ? lineAdded : lineModified;
  }
}

bool gotoHunk(editor& e, int dir) {
  const auto [m, oldSide] = modelOf(e);
  const bool old = oldSide;
  if (!m || m->hunks.empty()) return false;
  const int64_t at = e.view.text.LineOf(e.primary().head);
  // Compares in the numbering of the text on show. The tests are strict, so a hunk starting on the
  // caret's line is passed over: with hunks at 3, 10 and 20 and the caret on 10, next gives 20 and
  // previous gives 3.
  auto lineOf = [&](const Hunk& h) -> int64_t { return old ? h.A0 : h.B0; };
  const Hunk* to = nullptr;
  if (dir > 0) {
    for (const Hunk& h : m->hunks)
      if (lineOf(h) > at) {
        to = &h;
        break;
      }
    if (!to) to = &m->hunks.front();
  } else {
    for (auto it = m->hunks.rbegin(); it != m->hunks.rend(); ++it)
      if (lineOf(*it) < at) {
        to = &*it;
        break;
      }
    if (!to) to = &m->hunks.back();
  }
  // A deletion at the end of the text can start one past the last line.
  const int64_t line = std::min<int64_t>(lineOf(*to), e.view.text.LineCount() - 1);
  const int64_t off = e.view.text.LineStart(line);
  e.setSels({{off, off, -1, ++e.nextID}}, revealCenter);
  return true;
}

bool revertHunks(editor& e) {
  auto [m, old] = modelOf(e);
  // Only the new text can be reverted, so the old side refuses.
  if (!m || old || e.o.readOnly) return false;
  m->update();
  // The lines of each selection, merged where they touch; a selection that ends at the
  // start of a line does not take that line.
  const rope::Text& t = m->newText;
  std::vector<lineSpan> spans;
  for (const sel& s : e.sels) {
    const int64_t a = t.LineOf(s.start());
    int64_t b = t.LineOf(s.end());
    if (!s.empty() && b > a && t.LineStart(b) == s.end()) --b;
    spans.push_back({a, b});
  }
  spans = mergeSpans(std::move(spans));
  std::vector<int> picked;
  // A hunk can touch two separate spans; picking it once keeps its edit from being applied twice.
  for (const lineSpan& sp : spans)
    for (int i : m->hunksTouching(sp.from, sp.to))
      if (std::find(picked.begin(), picked.end(), i) == picked.end()) picked.push_back(i);
  if (picked.empty()) return false;
  std::sort(picked.begin(), picked.end());
  std::vector<Edit> edits;
  for (int i : picked) edits.push_back(hunkEdit(m->hunks[static_cast<size_t>(i)], m->oldText, m->newText));
  // Through the editor's own gate, so that undoing the revert puts its carets back.
  return e.apply(edits, editOther);
}

}  // namespace vexa::editor
