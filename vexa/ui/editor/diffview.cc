// The diff view's state: binding the buffers and the model, the revealed lines carried
// through edits of the old text, the line selection, hunk navigation, and the element that
// puts the two editors (or one) and their overlays together each frame.

#include "vexa/ui/editor/diffview.h"

#include <algorithm>

#include "vexa/ui/components.h"

namespace vexa::editor {

// Runs at the start of DiffView and of the methods that read the model, so they work on a state no
// frame has drawn yet. Null buffers become empty ones first, because the steps after it use both.
void DiffState::ensure() {
  if (!Old) Old = NewBuffer("");
  if (!New) New = NewBuffer("");
  // A patch's hunk starts refer to the two buffers it was loaded with, so replacing either one
  // drops the patch along with the key of the last layout.
  if (partial && (partial->old != Old || partial->nw != New)) {
    partial.reset();
    prepared = {};
  }
  model.set(Old, New);
  model.update();
  // Revealed spans are line numbers of one particular old buffer and mean nothing in another. For
  // the same buffer, the edits since revealedVer are replayed in order, and the spans are dropped
  // if that history is not available.
  if (revealedOf != Old) {
    revealed.clear();
    revealedOf = Old;
    revealedVer = Old->Version();
    ++expandV;
  }
  if (const uint64_t v = Old->Version(); v != revealedVer) {
    Buffer::ChangesSince cs = Old->changesSince(revealedVer);
    if (cs.ok) {
      for (const auto& list : cs.lists)
        for (lineSpan& s : revealed) {
          s.from = mapLine(s.from, list);
          s.to = mapLine(s.to, list);
        }
    } else {
      revealed.clear();
    }
    revealedVer = v;
    // expandV is part of the layout key in diffPrepared, so a change to the revealed lines has to
    // raise it.
    ++expandV;
  }
}

options DiffState::sideOptions(bool old) const {
  options o;
  o.whitespace = WhitespaceNone;
  o.autoClose = true;
  o.folding = false;
  o.activeLine = false;
  o.diffSide = old ? diffOldSide : diffNewSide;
  o.readOnly = old || !Editable;
  o.font = Font;
  o.lineHeight = LineHeight;
  o.tabSize = TabSize;
  o.wrap = Wrap;
  o.theme = Theme;
  o.bindings = Bindings;
  o.fitContent = FitContent;
  o.indentGuides = false;
  o.scrollPastEnd = false;
  // Both sides count digits from the longer text, which keeps their number columns equally wide:
  // 1234 lines give 4, while 12 lines give 2, raised to the minimum of 3.
  int digits = 1;
  const int64_t lines = std::max(Old ? Old->LineCount() : 1, New ? New->LineCount() : 1);
  for (int64_t n = lines; n >= 10; n /= 10) ++digits;
  o.minDigits = std::max(3, digits);
  o.renderFindBar = RenderFindBar;
  o.onFindPasteCut = OnFindPasteCut;
  o.renderGoToLine = RenderGoToLine;
  if (NoLineNumbers) o.lineNumbers = LineNumbersOff;
  return o;
}

editor& DiffState::editorOf(DiffSide side) {
  ensure();
  editor& e = eds[side];
  const std::shared_ptr<Buffer>& b = side == DiffOld ? Old : New;
  // Sets the editor up when it has not been built with this buffer yet, so that callers can rely
  // on a primary selection, for example when Cursor runs before the first frame.
  if (e.view.buf != b || e.sels.empty()) {
    options o = sideOptions(side == DiffOld);
    o.decor = &sides[side];
    e.init(b, o, ui::LightTheme());
  }
  e.sync();
  return e;
}

std::vector<DiffHunk> DiffState::Hunks() {
  ensure();
  std::vector<DiffHunk> out;
  out.reserve(model.hunks.size());
  for (const Hunk& h : model.hunks) out.push_back({h.A0, h.A1, h.B0, h.B1});
  return out;
}

std::pair<int64_t, int64_t> DiffState::Stats() {
  ensure();
  return model.stats();
}

int64_t DiffState::Cursor() { return editorOf(ActiveSide()).primary().head; }

Pos DiffState::CursorPos() {
  editor& e = editorOf(ActiveSide());
  return posOf(e.view.text, e.primary().head);
}

std::pair<int, bool> DiffState::CurrentHunk() {
  const DiffSide side = ActiveSide();
  editor& e = editorOf(side);
  const int64_t line = e.view.text.LineOf(e.primary().head);
  if (int i = model.hunkAt(line, side == DiffOld); i >= 0) return {i, true};
  int last = -1;
  for (size_t i = 0; i < model.hunks.size(); ++i) {
    const Hunk& h = model.hunks[i];
    if ((side == DiffOld ? h.A0 : h.B0) > line) break;
    last = static_cast<int>(i);
  }
  return {last, false};
}

void DiffState::Revert(int i) {
  ensure();
  model.revert(i);
}

void DiffState::Accept(int i) {
  ensure();
  model.accept(i);
}

void DiffState::ExpandAll() {
  ensure();
  ExpandUnchanged = true;
}

// Also forgets the runs opened one by one, unlike ExpandAll, which only sets the flag and leaves
// them in place.
void DiffState::CollapseAll() {
  ExpandUnchanged = false;
  revealed.clear();
  ++expandV;
}

void DiffState::SetSelectedLines(DiffLineRange r, bool ok) {
  if (r.Start > r.End) std::swap(r.Start, r.End);
  selected = r;
  hasSel = ok;
}

void DiffState::GoToHunk(int i) {
  ensure();
  if (i < 0 || static_cast<size_t>(i) >= model.hunks.size()) return;
  const DiffSide side = ActiveSide();
  editor& e = editorOf(side);
  const Hunk& h = model.hunks[static_cast<size_t>(i)];
  const int64_t line = std::min<int64_t>(side == DiffOld ? h.A0 : h.B0, e.view.text.LineCount() - 1);
  const int64_t at = e.view.text.LineStart(line);
  e.setSels({{at, at, -1, ++e.nextID}}, revealCenter);
}

void DiffState::Find(const std::string& query) {
  editor& e = editorOf(ActiveSide());
  e.find.open = true;
  e.find.query = query;
  e.find.stale = true;
  e.needsBuild = true;
  e.findStep(1);
}

bool DiffState::Run(Command c) {
  editor& e = editorOf(ActiveSide());
  return e.retry([&] { return e.run(c); });
}

void DiffState::expand(int64_t a, int dir, bool all) {
  auto g = std::find_if(gapList.begin(), gapList.end(), [&](const diffGap& x) { return x.a == a && x.hidden > 0; });
  if (g == gapList.end()) return;
  int64_t from = g->hideA, to = from + g->hidden - 1;
  if (!all) {
    if (dir <= 0)
      from = std::max(from, to - step() + 1);
    else
      to = std::min(to, from + step() - 1);
  }
  revealed.push_back({from, to});
  revealed = mergeSpans(std::move(revealed));
  ++expandV;
}

// Extending moves the start when the line lies above it and the end otherwise. A plain click on
// the only selected line clears the selection, and a click on the other side starts a new one
// there.
void DiffState::selectLine(DiffSide side, int64_t line, bool extend) {
  if (extend && hasSel && selected.Side == side) {
    if (line < selected.Start)
      selected.Start = line;
    else
      selected.End = line;
  } else if (hasSel && selected.Side == side && selected.Start == line && selected.End == line) {
    hasSel = false;
  } else {
    selected = {side, line, line};
    hasSel = true;
  }
  if (OnLineSelection && hasSel) OnLineSelection(selected);
}

// The hunk under the pointer wins over the one at the caret, which counts only while the new
// editor has focus.
int DiffState::activeHunk() {
  for (size_t s = 0; s < 2; ++s) {
    editor& e = eds[s];
    if (!e.pointerIn || e.hoverLine < 0) continue;
    int i = -1;
    if (s == 1 && Layout == DiffUnified) {
      i = model.hunkAtNew(e.hoverLine);
    } else {
      i = sides[s].hunkOf(e.hoverLine);
      if (i < 0 && s == 1) i = model.hunkAtNew(e.hoverLine);
    }
    if (i >= 0) return i;
  }
  editor& nw = eds[1];
  if (nw.focused && !nw.sels.empty()) return model.hunkAtNew(nw.view.text.LineOf(nw.primary().head));
  return -1;
}

diffGeom DiffState::geom() {
  editor& nw = eds[1];
  return {blocksV, oldSideView().heights.wraps.version, nw.view.heights.wraps.version,
          nw.view.heights.top(nw.view.heights.n), nw.scrollY};
}

// Compares the geometry after layout with the one kept in built. Overlays placed from older
// positions would sit wrong after a scroll or a change of height, so a difference invalidates.
void DiffState::rebuildIfMoved() {
  if (geom() != built) eds[1].services.Invalidate();
}

// Content height is needed while the elements are built, before Draw supplies a rectangle. Layout
// therefore uses the editor's last width, or 600 when it has none yet.
void DiffState::fit() {
  editor& nw = eds[1];
  if (Layout == DiffUnified) {
    oldView.setStyle(nw.o.font, nw.o.lineHeight, std::max(1.0f, nw.view.scale), nw.tabSize());
    oldView.setWrap(nw.view.wrap, nw.view.wrapWidth);
  }
  prepare();
  for (size_t s = Layout == DiffUnified ? 1 : 0; s < 2; ++s) {
    editor& e = eds[s];
    e.layout(e.r.W > 0 ? e.r.W : 600, e.viewH, std::max(1.0f, e.view.scale));
  }
}

ui::Element DiffView(ui::Context& c, DiffState& d) {
  d.ensure();
  const ui::Theme* t = c.Theme();
  const ui::Theme& ut = t ? *t : ui::LightTheme();
  const Theme ct = resolve(d.Theme, ut);
  const bool unified = d.Layout == DiffUnified;
  // The decorators hold a raw pointer back to the state, so it is set again each frame before the
  // editors are built with them.
  d.sides[0].d = &d;
  d.sides[0].old = true;
  d.sides[0].unified = false;
  d.sides[1].d = &d;
  d.sides[1].old = false;
  d.sides[1].unified = unified;
  const bool classic = d.Indicators == DiffClassic;

  if (unified) {
    d.oldView.setTheme(ct);
    d.oldView.setBuffer(d.Old);
    d.oldView.sync(nullptr);
    options o = d.sideOptions(false);
    o.decor = &d.sides[1];
    o.signs = classic;
    ui::Element box = ui::Box(c).Direction(ui::LeftToRight).Clip();
    // The callback keeps a reference to the state, which must stay alive until the frame is drawn.
    box.Draw([&d](ui::Painter& p, ui::Rect r) {
      editor& nw = d.eds[1];
      const float scale = p.Scale();
      // The first layout settles the width and wrapping that the old text's view copies and
      // prepare depends on. The second takes in the blocks and hidden lines prepare may have
      // changed.
      nw.layout(r.W, r.H, scale);
      d.oldView.setStyle(nw.o.font, nw.o.lineHeight, scale, nw.tabSize());
      d.oldView.setWrap(nw.view.wrap, nw.view.wrapWidth);
      d.oldView.heights.setLines(d.oldView.text.LineCount());
      d.prepare();
      nw.layout(r.W, r.H, scale);
      d.rebuildIfMoved();
    });
    box.Children([&] {
      ui::Element el = d.eds[1].build(c, d.New, o);
      el.Grow(1).FillHeight();
      if (d.FitContent) el.FillWidth();
      d.buildSeparators(c, ct);
    });
    if (d.FitContent) {
      d.fit();
      box.Height(static_cast<float>(d.eds[1].view.heights.top(d.eds[1].view.heights.n)));
    }
    return box;
  }

  d.scroll.eds = {&d.eds[0], &d.eds[1]};
  ui::Element row = ui::Row(c).Direction(ui::LeftToRight).Clip();
  row.Draw([&d](ui::Painter& p, ui::Rect r) {
    // One unit is left out for the divider between the editors: a width of 801 gives each side
    // 400.
    const float w = (r.W - 1) / 2, scale = p.Scale();
    for (editor& e : d.eds) e.layout(w, r.H, scale);
    d.prepare();
    for (editor& e : d.eds) e.layout(w, r.H, scale);
    if (!d.FitContent) {
      // The shared position is applied again now that both sides have their final heights. A
      // pending reveal then moves one editor, and its scroll position is passed on to both.
      d.scroll.set(d.scroll.y);
      for (editor* e : {&d.eds[1], &d.eds[0]}) {
        if (e->reveal == revealNone) continue;
        e->doReveal();
        d.scroll.set(e->scrollY);
      }
    }
    d.rebuildIfMoved();
  });
  row.Children([&] {
    for (size_t i = 0; i < 2; ++i) {
      options o = d.sideOptions(i == 0);
      o.decor = &d.sides[i];
      o.sharedScroll = d.FitContent ? nullptr : &d.scroll;
      o.noScrollbar = i == 0;
      o.signs = classic;
      ui::Element el = d.eds[i].build(c, i == 0 ? d.Old : d.New, o);
      el.Grow(1).Basis(0).FillHeight();
      // Changes only when one of the editors has focus, so the last active side is remembered
      // while focus is elsewhere, such as on a button that calls Run.
      if (d.eds[i].focused) d.oldActive = i == 0;
      if (i == 0) ui::Box(c).Width(1).FillHeight().Shrink(0).Background(ct.Background.Mix(ut.Border, 0.6f));
    }
    d.buildSeparators(c, ct);
  });
  if (d.FitContent) {
    d.fit();
    // The sides can differ in height, so the row takes the taller one.
    double h = 0;
    for (editor& e : d.eds) h = std::max(h, e.view.heights.top(e.view.heights.n));
    row.Height(static_cast<float>(h));
  }
  return row;
}

}  // namespace vexa::editor
