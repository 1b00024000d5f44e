// The input-method client: composition at every caret at once, with the platform's positions
// in UTF-16 units of the whole text and the editor's in bytes.

#include <algorithm>

#include "vexa/internal/platform/types.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {

// Answers the platform's text queries and carries out its composition edits, converting offsets on
// the way in and out. SetMarkedText and ReplaceText choose their ranges with imeTargets and edit
// through replaceRanges, which also places the selections. Together with UnmarkText they share
// marked and markedActive: during a composition, the marks name the text that the next call
// replaces. Marks pair with sels by index, unless a single range was edited.
int64_t editor::byteOfUnit(int u) const { return view.text.FromUTF16(std::max(u, 0)); }
int editor::unitOf(int64_t off) const {
  return static_cast<int>(view.text.UTF16(std::clamp<int64_t>(off, 0, view.text.Len())));
}

std::pair<std::string, platform::TextRange> editor::TextForRange(platform::TextRange r) {
  sync();
  r = platform::NormalizeTextRange(r);
  // A start inside a surrogate pair falls back to the character's first byte, so the range
  // returned is measured again from the bytes: in "a😀b", {2, 4} gives "😀b" and {1, 4}.
  const int64_t a = byteOfUnit(r.Start), z = byteOfUnit(r.End);
  return {view.text.Slice(a, z), {unitOf(a), unitOf(z)}};
}

platform::TextSelection editor::Selection() {
  sync();
  const sel& p = primary();
  return {{unitOf(p.start()), unitOf(p.end())}, p.head < p.anchor};
}

std::pair<platform::TextRange, bool> editor::MarkedRange() {
  if (!markedActive || marked.empty()) return {{0, 0}, false};
  const sel& p = primary();
  size_t i = 0;
  for (; i < sels.size(); ++i)
    if (sels[i].id == p.id) break;
  // Composing in one range leaves a single mark beside several selections, so the index is held to
  // the last mark.
  const Range& m = marked[std::min(i, marked.size() - 1)];
  return {{unitOf(m.Start), unitOf(m.End)}, true};
}

bool editor::atSelection(const std::optional<platform::TextRange>& r) {
  if (!r) return true;
  sync();
  const sel& p = primary();
  const platform::TextRange n = platform::NormalizeTextRange(*r);
  return byteOfUnit(n.Start) == p.start() && byteOfUnit(n.End) == p.end();
}

std::vector<Range> editor::imeTargets(const std::optional<platform::TextRange>& r) {
  if (r) {
    const platform::TextRange given = platform::NormalizeTextRange(*r);
    const int64_t a = byteOfUnit(given.Start), z = byteOfUnit(given.End);
    const sel& p = primary();
    auto [mr, mok] = MarkedRange();
    // A range that is neither the primary's selection nor its marked text names one place, and
    // that alone is edited. A match with either stands for the composition at all carets.
    if ((a != p.start() || z != p.end()) && (!mok || !(given == mr))) return {{a, z}};
  }
  if (markedActive && !marked.empty()) return marked;
  std::vector<Range> out;
  for (const sel& s : sels) out.push_back({s.start(), s.end()});
  return out;
}

// sa and sz are byte offsets into text for the new anchor and head; a negative sa puts a caret
// after the text instead.
bool editor::replaceRanges(const std::vector<Range>& ranges, const std::string& text, editKind kind, int64_t sa,
                           int64_t sz) {
  std::vector<Edit> edits;
  for (const Range& g : ranges) edits.push_back({g.Start, g.End, text});
  const auto len = static_cast<int64_t>(text.size());
  const std::vector<sel> old = sels;
  const int64_t pid = primary().id;
  const bool single = ranges.size() == 1 && sels.size() > 1;
  return apply(edits, kind, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
    std::vector<sel> out;
    // With one range and several selections, only the primary moves into the new text. The others
    // are carried through the edit by mv.
    if (single) {
      const int64_t s = mv(ranges[0].Start, biasLeft);
      for (sel x : old) {
        if (x.id == pid) {
          x.anchor = sa >= 0 ? s + sa : s + len;
          x.head = sa >= 0 ? s + sz : s + len;
          x.goal = -1;
        } else {
          x.anchor = mv(x.anchor, biasRight);
          x.head = mv(x.head, biasRight);
        }
        out.push_back(x);
      }
      return out;
    }
    int64_t delta = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
      // Earlier replacements shift later ranges, so the ranges must ascend. Inserting "k" at 1, 3
      // and 5 gives starts 1, 4 and 7.
      const int64_t st = ranges[i].Start + delta;
      const int64_t id = i < old.size() ? old[i].id : nextID;
      out.push_back({st + (sa >= 0 ? sa : len), st + (sa >= 0 ? sz : len), -1, id});
      delta += len - (ranges[i].End - ranges[i].Start);
    }
    return out;
  });
}

void editor::ReplaceText(std::optional<platform::TextRange> r, std::string_view text) {
  const std::string t(text);
  // The hook sees this as typed text only when no composition is active and the text would land on
  // the primary selection.
  if (!markedActive && atSelection(r) && o.onInput) {
    ui::InputEvent ev;
    ev.Kind = ui::InputText;
    ev.Text = t;
    ev.Time = frameNow;
    if (o.onInput(ev)) return;
  }
  retry([&] {
    if (o.readOnly) return false;
    if (r || markedActive) {
      // The targets are read before the marks are cleared, since imeTargets returns the marks
      // during a composition.
      const auto ranges = imeTargets(r);
      marked.clear();
      markedActive = false;
      replaceRanges(ranges, t, editCompose, -1, -1);
      // Closes the undo group, so one undo takes back the whole composition and later typing
      // starts a new step.
      if (view.buf) view.buf->endGroup();
      closeCompletions();
      afterTyping(t);
    } else {
      insert(t);
    }
    return true;
  });
}

void editor::SetMarkedText(std::optional<platform::TextRange> r, std::string_view text, platform::TextRange selected) {
  const std::string t(text);
  retry([&] {
    if (o.readOnly) return false;
    const auto ranges = imeTargets(r);
    const int64_t sa = platform::UTF16ByteOffset(t, std::max(selected.Start, 0));
    const int64_t sz = platform::UTF16ByteOffset(t, std::max(selected.End, 0));
    // Counted before the edit, which rebuilds sels.
    const bool several = sels.size() > 1;
    replaceRanges(ranges, t, editCompose, sa, sz);
    if (stale) return false;
    markedActive = !t.empty();
    marked.clear();
    if (t.empty()) return true;
    const auto len = static_cast<int64_t>(t.size());
    if (ranges.size() == 1 && several) {
      // The selection starts sa bytes into the composed text, so subtracting sa finds where the
      // text begins: for "ka" with {2, 2} selected and the caret at 11, the mark is 9 to 11.
      const int64_t s = primary().start() - sa;
      marked.push_back({s, s + len});
    } else {
      for (const sel& s : sels) marked.push_back({s.start() - sa, s.start() - sa + len});
    }
    return true;
  });
}

// The composed text stays in the buffer; only the marks go.
void editor::UnmarkText() {
  marked.clear();
  markedActive = false;
  if (view.buf) view.buf->endGroup();
}

std::tuple<ui::Rect, platform::TextRange, bool> editor::BoundsForRange(platform::TextRange r) {
  sync();
  const platform::TextRange n = platform::NormalizeTextRange(r);
  const int64_t s = byteOfUnit(n.Start), e = byteOfUnit(n.End);
  auto [rc, ok] = caretRect(s);
  if (!ok) return {{}, r, false};
  const float y = rc.Y - static_cast<float>(scrollY);
  if (y + rc.H < 0 || y > viewH) return {{}, r, false};
  const float x = textX + rc.X - scrollX;
  float w = 1;
  // A range that ends on another row is reported by its start alone, one unit wide.
  if (e > s) {
    auto [re, eok] = caretRect(e);
    if (eok && re.Y == rc.Y) w = std::max(re.X - rc.X, 1.0f);
  }
  return {{x, y, w, rc.H}, r, true};
}

std::pair<int, bool> editor::IndexForPoint(float x, float y) {
  sync();
  return {unitOf(offsetAt(x - textX + scrollX, y + scrollY)), true};
}

}  // namespace vexa::editor
