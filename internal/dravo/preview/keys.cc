/*
 * Turns a key press into a preview action in two steps: lookKeyFor finds the table row that holds
 * the chord, and lookRoute combines that row with a snapshot of the screens into a lookDo. The
 * file-local helpers pick the target by testing the snapshot's flags in a fixed order, so when
 * several are set the first one tested wins. An empty lookDo, with target and how both None, means
 * the key does nothing on this screen. The row and font functions at the end are plain arithmetic
 * and share no state with the routing.
 */
#include "internal/dravo/preview/keys.h"

#include <algorithm>

namespace dravo::preview {

namespace {

// These builders fill lookChord by position, in the order key, shift, ctrl, cmd; reordering its
// bool fields would still compile but change which modifier a chord asks for.
lookChord key(std::string k) { return {std::move(k)}; }
lookChord shift(std::string k) { return {std::move(k), true}; }
lookChord ctrl(std::string k) { return {std::move(k), false, true}; }
lookChord cmd(std::string k) { return {std::move(k), false, false, true}; }

lookDo make(lookTarget t, lookHow h) {
  lookDo d;
  d.target = t;
  d.how = h;
  return d;
}

lookDo withDir(lookTarget t, lookHow h, int dir) {
  lookDo d = make(t, h);
  d.dir = dir;
  return d;
}

lookDo seekBy(int64_t ms) {
  lookDo d = make(lookTarget::Film, lookHow::Seek);
  d.ms = ms;
  return d;
}

lookDo scrollBy(lookTarget t, lookHow h, double dx, double dy) {
  lookDo d = make(t, h);
  d.dx = dx;
  d.dy = dy;
  return d;
}

// Hex and Source views return inside the first block even when their screen is absent, so a PDF or
// table flag can't receive the key there. Other views, Details included, go through the list
// below.
lookDo half(const lookScreens& s, int dir) {
  if (s.view == LookView::Hex || s.view == LookView::Source) {
    if (s.view == LookView::Hex && s.hex) return withDir(lookTarget::Hex, lookHow::Half, dir);
    if (s.view == LookView::Source && s.big) return withDir(lookTarget::Big, lookHow::Half, dir);
    return {};
  }
  for (auto [has, t] : {std::pair{s.pdf, lookTarget::PDF}, std::pair{s.table, lookTarget::Table},
                        std::pair{s.markdown, lookTarget::Markdown}, std::pair{s.font, lookTarget::Font},
                        std::pair{s.archive, lookTarget::Archive}, std::pair{s.json, lookTarget::JSON}}) {
    if (has) return withDir(t, lookHow::Half, dir);
  }
  // A step is a twentieth of the film: 100000 ms gives 5000 ms either way. The integer division
  // yields 0 for a film shorter than 20 ms.
  if (s.filmFacts) return seekBy(dir * s.durationMs / 20);
  return {};
}

// Pages, frames and film steps exist only in Preview; other content and other views fall back to
// the half-screen step, so a markdown preview moves by half a screen here.
lookDo seek(const lookScreens& s, int dir) {
  if (s.view == LookView::Preview) {
    if (s.pdf) return withDir(lookTarget::PDF, lookHow::Page, dir);
    if (s.picture && s.frames > 1) return withDir(lookTarget::Picture, lookHow::Frame, dir);
    if (s.filmFacts) return seekBy(dir * s.durationMs / 20);
  }
  return half(s, dir);
}

lookDo line(const lookScreens& s, int dir) {
  if (s.view == LookView::Hex && s.hex) return withDir(lookTarget::Hex, lookHow::Row, dir);
  if (s.view == LookView::Source && s.big) return withDir(lookTarget::Big, lookHow::Row, dir);
  if (s.view != LookView::Preview) return {};
  // Tested before the frame step at the end, so a zoomed animation pans with this key, while seek
  // still steps its frames whatever the zoom.
  if (s.picture && s.zoomed) return scrollBy(lookTarget::Picture, lookHow::Pan, 0, 60.0 * dir);
  if (s.pdf) return scrollBy(lookTarget::PDF, lookHow::Scroll, 0, 60.0 * dir);
  if (s.filmFacts) return seekBy(dir * 1000);
  if (s.table) return withDir(lookTarget::Table, lookHow::Row, dir);
  if (s.markdown) return scrollBy(lookTarget::Markdown, lookHow::Scroll, 0, 60.0 * dir);
  if (s.font) return scrollBy(lookTarget::Font, lookHow::Scroll, 0, 60.0 * dir);
  if (s.picture && s.frames > 1) return withDir(lookTarget::Picture, lookHow::Frame, dir);
  return {};
}

// Sideways movement exists for a zoomed picture, a film and a PDF. For a film it is the same
// one-second step that line makes.
lookDo column(const lookScreens& s, int dir) {
  if (s.view != LookView::Preview) return {};
  if (s.picture && s.zoomed) return scrollBy(lookTarget::Picture, lookHow::Pan, 60.0 * dir, 0);
  if (s.filmFacts) return seekBy(dir * 1000);
  if (s.pdf) return scrollBy(lookTarget::PDF, lookHow::Scroll, 60.0 * dir, 0);
  return {};
}

lookDo edge(const lookScreens& s, bool end) {
  auto at = [end](lookTarget t) {
    lookDo d = make(t, lookHow::Edge);
    d.end = end;
    return d;
  };
  if (s.view == LookView::Hex && s.hex) return at(lookTarget::Hex);
  if (s.view == LookView::Source && s.big) return at(lookTarget::Big);
  if (s.view != LookView::Preview) return {};
  if (s.pdf) return at(lookTarget::PDF);
  if (s.filmFacts) {
    lookDo d = at(lookTarget::Film);
    // Here ms is an absolute position, 0 or the full duration, unlike the Seek action, where it is
    // an offset from the current one.
    d.ms = end ? s.durationMs : 0;
    return d;
  }
  if (s.table) return at(lookTarget::Table);
  if (s.markdown) return at(lookTarget::Markdown);
  if (s.json) return at(lookTarget::JSON);
  if (s.archive) return at(lookTarget::Archive);
  // Either end shows the first frame of an animation.
  if (s.picture && s.frames > 1) return withDir(lookTarget::Picture, lookHow::Frame, 0);
  return {};
}

// The factor is passed on untouched, and 0 asks for a fit. The steps lookRoute passes, 1.25 and
// 0.8, multiply to 1, so zooming in and then out returns to the same size unless a limit cuts in.
lookDo zoom(const lookScreens& s, double k) {
  if (s.view != LookView::Preview) return {};
  lookTarget t = s.pdf ? lookTarget::PDF : s.picture ? lookTarget::Picture : s.font ? lookTarget::Font : lookTarget::None;
  if (t == lookTarget::None) return {};
  lookDo d = make(t, lookHow::Zoom);
  d.k = k;
  return d;
}

}  // namespace

const std::vector<lookKeyRow>& lookKeyTable() {
  // Built once on the first call and kept for the rest of the program, so the returned reference
  // stays valid.
  static const std::vector<lookKeyRow> table = {
      {lookKey::NextView, {key("v")}},
      {lookKey::PrevView, {shift("v")}},
      {lookKey::Full, {key("f")}},
      {lookKey::SeekOn, {shift("j"), shift("Down")}},
      {lookKey::SeekBack, {shift("k"), shift("Up")}},
      {lookKey::HalfOn, {ctrl("d"), key("PageDown"), key("d")}},
      {lookKey::HalfBack, {ctrl("u"), key("PageUp"), key("u")}},
      {lookKey::Start, {key("g"), key("Home")}},
      {lookKey::End, {shift("g"), key("End")}},
      {lookKey::ZoomIn, {key("="), shift("="), cmd("=")}},
      {lookKey::ZoomOut, {key("-"), cmd("-")}},
      {lookKey::ZoomFit, {key("0"), cmd("0")}},
      {lookKey::FitPage, {key("z")}},
      {lookKey::Strip, {key("t")}},
      {lookKey::LineOn, {key("j"), key("Down")}},
      {lookKey::LineBack, {key("k"), key("Up")}},
      {lookKey::ColumnLeft, {key("h"), key("Left")}},
      {lookKey::ColumnRight, {key("l"), key("Right")}},
      {lookKey::Space, {key("Space")}},
      {lookKey::GoTo, {shift(";")}},
      {lookKey::Find, {key("/"), cmd("f")}},
      {lookKey::FindNext, {key("n")}},
      {lookKey::FindPrev, {shift("n")}},
      {lookKey::Wrap, {key("w")}},
  };
  return table;
}

std::optional<lookKey> lookKeyFor(const lookChord& c) {
  for (const lookKeyRow& row : lookKeyTable()) {
    // Chords compare on the key and all three modifiers: shift+j finds SeekOn, plain j finds
    // LineOn, and ctrl+j finds nothing. The first matching row wins, so a chord repeated in a
    // later row would have no effect there.
    if (std::find(row.chords.begin(), row.chords.end(), c) != row.chords.end()) return row.key;
  }
  return std::nullopt;
}

bool lookKeysOn(bool detected, int64_t size, LookView view) {
  if (!detected) return false;
  // The editor has the keys of a source it can hold.
  return !(view == LookView::Source && size <= editorMax);
}

lookDo lookRoute(const lookScreens& s, lookKey k) {
  switch (k) {
    case lookKey::NextView:
      return withDir(lookTarget::Look, lookHow::View, 1);
    case lookKey::PrevView:
      return withDir(lookTarget::Look, lookHow::View, -1);
    case lookKey::Full:
      return make(lookTarget::Look, lookHow::Full);
    case lookKey::SeekOn:
      return seek(s, 1);
    case lookKey::SeekBack:
      return seek(s, -1);
    case lookKey::HalfOn:
      return half(s, 1);
    case lookKey::HalfBack:
      return half(s, -1);
    case lookKey::Start:
      return edge(s, false);
    case lookKey::End:
      return edge(s, true);
    case lookKey::ZoomIn:
      return zoom(s, 1.25);
    case lookKey::ZoomOut:
      return zoom(s, 0.8);
    case lookKey::ZoomFit:
      return zoom(s, 0);
    case lookKey::FitPage:
      if (s.pdf && s.view == LookView::Preview) return make(lookTarget::PDF, lookHow::Fit);
      return {};
    case lookKey::Strip:
      // Needs only the film record, not its facts, so it works while a film has no known duration,
      // and in any view.
      if (s.film) return make(lookTarget::Film, lookHow::Strip);
      return {};
    case lookKey::LineOn:
      return line(s, 1);
    case lookKey::LineBack:
      return line(s, -1);
    case lookKey::ColumnLeft:
      return column(s, -1);
    case lookKey::ColumnRight:
      return column(s, 1);
    case lookKey::Space:
      if (s.picture && s.player && s.view == LookView::Preview) return make(lookTarget::Picture, lookHow::Play);
      return {};
    case lookKey::GoTo:
      if (s.view == LookView::Preview && s.pdf) return make(lookTarget::PDF, lookHow::GoTo);
      if (s.view == LookView::Source && s.big) return make(lookTarget::Big, lookHow::GoTo);
      return {};
    case lookKey::Find:
      if (s.view == LookView::Source && s.big) return make(lookTarget::Big, lookHow::Find);
      return {};
    case lookKey::FindNext:
    case lookKey::FindPrev:
      // Without a search text there is no match to move to, so both keys do nothing. They share
      // the FindNext action and differ only in back.
      if (s.view == LookView::Source && s.big && s.search) {
        lookDo d = make(lookTarget::Big, lookHow::FindNext);
        d.back = k == lookKey::FindPrev;
        return d;
      }
      return {};
    case lookKey::Wrap:
      if (s.big) return make(lookTarget::Big, lookHow::Wrap);
      return {};
  }
  // Reached only by a value that is none of the enumerators; those all return inside the switch.
  return {};
}

int64_t lookHalfRow(int64_t first, int64_t last, int dir) {
  // The product is formed before halving: rows 100 to 140 give 100 + 40 / 2 = 120 forward and 80
  // back. The inner max turns the span of an empty list, 0 to -1, into 1, which halves to 0. The
  // outer max stops at row 0, but nothing limits the far end, as the row count isn't known here.
  return std::max<int64_t>(first + dir * std::max<int64_t>(last - first, 1) / 2, 0);
}

int64_t lookTableHalfRow(int64_t first, int64_t last, int dir) {
  // Rows 10 to 30 step forward to 20; rows 0 to 30 step back to -15, which is raised to 0.
  return std::max<int64_t>(first + (last - first) * dir / 2, 0);
}

double lookFontSize(double size, double k) {
  if (k == 0) return 0;
  // An automatic size counts as 1, so one step out from it gives 0.8. The lower bound of 0.5 also
  // keeps a step from landing on 0, which would read as automatic again.
  return std::clamp((size == 0 ? 1 : size) * k, 0.5, 4.0);
}

}  // namespace dravo::preview
