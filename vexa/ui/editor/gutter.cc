// The gutter left of the text (line numbers, marks, change bars, diff bars, fold chevrons)
// and the scrollbars with their markers.

#include <algorithm>
#include <cmath>
#include <string>

#include "vexa/ui/editor/state.h"
#include "vexa/ui/path.h"

namespace vexa::editor {
namespace {
// A colour with zero alpha counts as not set, which lets callers fall back to the theme or draw
// nothing.
bool visible(ui::Color c) { return c.A != 0; }
}  // namespace

// Draws stripes 2 high, repeating every 4, aligned to top, the bar's position in the content, so
// the pattern scrolls with the text and runs on across lines. With y 10 and top 5 the first stripe
// starts at 9 and is clipped to 10-11; the next is 13-15.
void barStripes(const std::function<void(float, float, float, float)>& fn, float x, float y, float w, float h,
                double top) {
  double phase = std::fmod(top, 4.0);
  // fmod keeps the sign of top. For top -3 the first stripe would otherwise start at y + 3, losing
  // the piece from y to y + 1.
  if (phase < 0) phase += 4;
  for (double s = y - phase; s < y + h; s += 4) {
    const double a = std::max<double>(s, y), b = std::min<double>(s + 2, y + h);
    if (b > a) fn(x, static_cast<float>(a), w, static_cast<float>(b - a));
  }
}

void editor::paintBar(ui::Painter& p, float x, float y, float w, float h, const lineLook& look) {
  if (!look.stripes) {
    p.Fill({x, y, w, h}, look.bar, 0);
    return;
  }
  // Adding the scroll to the offset within the editor turns the painted y into a content position.
  barStripes([&](float sx, float sy, float sw, float sh) { p.Fill({sx, sy, sw, sh}, look.bar, 0); }, x, y, w, h,
             y - r.Y + scrollY);
}

void editor::paintGutter(ui::Painter& p, int64_t first, int64_t last, ui::Rect rect) {
  if (gutterW <= 0) return;
  const Theme& th = theme;
  const float lh = view.lineHeight, cw = view.charWidth;
  // The toggle inverts the option, so it can show numbers that are off as well as hide those that
  // are on.
  const bool numbers = (o.lineNumbers != LineNumbersOff) != toggledNumbers;
  const bool ownFolds = o.folding && !o.decor;
  const int64_t cur = view.text.LineOf(std::clamp<int64_t>(primary().head, 0, view.text.Len()));
  std::vector<int64_t> heads;
  for (const sel& s : sels) heads.push_back(view.text.LineOf(s.head));
  // Room is taken from the right edge inward, first for the fold chevron, then for the change bar.
  // The change bar's x below makes the same chevron allowance, so the two must change together.
  float numRight = rect.X + gutterW - 4 - 0.5f * cw;
  if (ownFolds) numRight -= 0.8f * lh;
  if (gitDiff) numRight -= 6;
  const bool overGutter = pointerIn && pointer.X < gutterW;
  p.Clip({rect.X, rect.Y, gutterW, rect.H}, 0, [&] {
    for (int64_t line = first; line <= last; ++line) {
      const lineGeometry g = view.heights.geometry(line);
      if (g.hidden) continue;
      const float y = rect.Y + static_cast<float>(g.rows - scrollY);
      const float h = static_cast<float>(g.below - g.rows);
      const lineLook look = o.decor ? o.decor->lineStyle(line) : lineLook{};
      if (o.decor && visible(look.gutter)) p.Fill({rect.X, y, gutterW, h}, look.gutter, 0);
      if (numbers) {
        int64_t n = o.decor ? o.decor->number(line) : line + 1;
        // The primary cursor's line keeps its ordinary number and the others show their distance:
        // with the cursor on index 9, index 6 shows 3 and index 9 shows 10.
        if (o.lineNumbers == LineNumbersRelative && line != cur) n = std::abs(line - cur);
        // A negative number from the decor leaves the line without one.
        if (n >= 0) {
          auto l = view.shaped.getSpans(*view.measurer, std::to_string(n), "", view.style);
          const bool head = std::find(heads.begin(), heads.end(), line) != heads.end();
          const ui::Color c = visible(look.number) ? look.number
                              : head && !o.decor   ? th.ActiveLineNumber
                                                   : th.LineNumber;
          if (l) {
            // Centred in one row height rather than in h, so a line taller than one row has its
            // number beside the first row.
            const float base = y + (lh - (view.ascent + view.descent)) / 2 + view.ascent;
            p.TextLine(l.get(), numRight - l->Width, base, [&](int) { return c; });
          }
        }
      }
      for (const GutterMark& m : o.gutterMarks) {
        if (m.Line != line) continue;
        const float d = 0.45f * lh;
        // A corner radius of half the side turns the square into a dot.
        p.Fill({rect.X + 3, y + (lh - d) / 2, d, d}, m.Color, d / 2);
      }
      if (gitDiff) {
        float x = rect.X + gutterW - 7;
        if (ownFolds) x -= 0.8f * lh;
        switch (gitDiff->statusOf(line)) {
          case 1:
            p.Fill({x, y, 3, h}, th.Added, 0);
            break;
          case 2:
            p.Fill({x, y, 3, h}, th.Modified, 0);
            break;
          // Deleted lines have no row here, so a small triangle straddles the top edge of this
          // line instead of a bar along it.
          case 3: {
            ui::Path tri;
            tri.MoveTo(x - 1, y - 3).LineTo(x + 5, y).LineTo(x - 1, y + 3).Close();
            p.FillPath(tri, th.Deleted);
            break;
          }
          default:
            break;
        }
      }
      if (visible(look.bar)) paintBar(p, rect.X, y, 4, h, look);
      if (ownFolds) {
        const bool folded = std::any_of(folds.begin(), folds.end(), [&](const fold& f) { return f.start == line; });
        // Folded lines keep their chevron at all times, the others show it only under the pointer.
        // The order of the tests also spares calling foldable when the pointer is elsewhere.
        if (folded || (overGutter && foldable(line))) {
          const float cx = rect.X + gutterW - 4 - 0.4f * lh, cy = y + lh / 2, k = 0.16f * lh;
          ui::Path chev;
          if (folded) chev.MoveTo(cx - k / 2, cy - k).LineTo(cx + k / 2, cy).LineTo(cx - k / 2, cy + k);
          else chev.MoveTo(cx - k, cy - k / 2).LineTo(cx, cy + k / 2).LineTo(cx + k, cy - k / 2);
          p.StrokePath(chev, 1.5f, line == hoverLine ? th.ActiveLineNumber : th.LineNumber);
        }
      }
    }
  });
}

// Returns whether the vertical and the horizontal bar are needed. The width left for text excludes
// the vertical bar's strip even when that bar is not needed, except with fitContent.
std::pair<bool, bool> editor::scrollbars() {
  const bool v = !o.noScrollbar && !o.fitContent && scrollMax() > 0;
  const float area = r.W - textX - (o.fitContent ? 0 : scrollbarWidth);
  const bool h = !wrapOn() && area < view.maxLine;
  return {v, h};
}

ui::Scrollbar editor::bar(bool horizontal) {
  ui::Scrollbar b;
  if (!horizontal) {
    b.Box = {0, 0, r.W, viewH};
    b.View = viewH;
    // View plus the largest scroll, so the thumb reaches the end of its track exactly when scrollY
    // reaches scrollMax().
    b.Content = viewH + static_cast<float>(scrollMax());
    b.Offset = static_cast<float>(scrollY);
    return b;
  }
  // Both boxes are relative to the editor; paintScrollbars adds the position of rect before
  // drawing.
  b.Box = {textX, 0, r.W - textX - (o.fitContent ? 0 : scrollbarWidth), hbarY + scrollbarWidth};
  b.Horizontal = true;
  b.View = r.W - textX;
  // Leaves four character widths of room after the longest line.
  b.Content = view.maxLine + 4 * view.charWidth;
  b.Offset = scrollX;
  return b;
}

// Markers for changes, matches and diagnostics stay visible while the vertical bar is needed;
// cursor markers and the thumbs appear only with the pointer inside or during a drag. The thumb is
// painted last, over the markers.
void editor::paintScrollbars(ui::Painter& p, ui::Rect rect) {
  const auto [vbar, hbar] = scrollbars();
  const bool show = pointerIn || scrollbar.active;
  const Theme& th = theme;
  const float lh = view.lineHeight;
  if (vbar) {
    const double total = viewH + scrollMax();
    const float tx = rect.X + rect.W - scrollbarWidth;
    // Scales a content position to the strip: with a height of 400 and a total of 2000, y 500
    // lands 100 below the top.
    auto mapY = [&](double y) { return rect.Y + static_cast<float>(rect.H * y / total); };
    const float oneLine = std::max(2.0f, static_cast<float>(rect.H * lh / total));
    // A hunk's marker over lines [first, end) of this text.
    auto change = [&](int64_t oldLine, int64_t oldEnd, int64_t newLine, int64_t newEnd) {
      // Ranges are half-open, so an empty old range means pure insertion and an empty new one pure
      // deletion.
      const bool added = oldLine == oldEnd, deleted = newLine == newEnd;
      ui::Color c = added ? th.Added : deleted ? th.Deleted : th.Modified;
      int64_t first = newLine, end = newEnd;
      // The old side has no lines for an insertion, and whatever else changed there is marked as
      // deleted, over the old line range.
      if (o.decor && o.decor->oldSide()) {
        if (added) return;
        c = th.Deleted;
        first = oldLine;
        end = oldEnd;
      } else if (deleted && o.decor) {
        return;
      }
      const double top = view.heights.top(first);
      // An empty range is stretched to one line, which gives a deletion in the plain git diff some
      // height to draw.
      const double h = rect.H * (view.heights.top(std::max(end, first + 1)) - top) / total;
      p.Fill({tx, mapY(top), 3, std::max(2.0f, static_cast<float>(h))}, c, 0);
    };
    if (const std::vector<diff::Hunk>* hs = o.decor ? o.decor->hunks() : nullptr) {
      for (size_t i = 0; i < hs->size() && i <= 2000; ++i) {
        const diff::Hunk& hk = (*hs)[i];
        change(hk.A0, hk.A1, hk.B0, hk.B1);
      }
    } else if (gitDiff) {
      for (size_t i = 0; i < gitDiff->hunks.size() && i <= 2000; ++i) {
        const gitHunk& hk = gitDiff->hunks[i];
        change(hk.oldLine, hk.oldEnd, hk.newLine, hk.newEnd);
      }
    }
    if (find.open) {
      float prev = -1e9f;
      for (size_t i = 0; i < find.matches.size() && i <= 20000; ++i) {
        const float y = mapY(view.heights.top(view.text.LineOf(find.matches[i].Start)));
        // Matches closer than 2 pixels to the last drawn marker are skipped. prev moves only when
        // one is drawn, so a dense run still gets marks all along it.
        if (i > 0 && y < prev + 2) continue;
        prev = y;
        p.Fill({tx + 3, y, 4, oneLine}, th.CurrentMatch, 0);
      }
    }
    for (size_t i = 0; i < diags.size() && i <= 2000; ++i) {
      // Clamped because a diagnostic's offset may lie outside the current text.
      const float y = mapY(view.heights.top(view.text.LineOf(std::clamp<int64_t>(diags[i].Start, 0, view.text.Len()))));
      p.Fill({tx + 7, y, 3, oneLine}, th.SeverityColor(diags[i].Severity), 0);
    }
    if (show && sels.size() <= 100) {
      const ui::Color c = th.Text.Alpha(0.5f);
      for (const sel& s : sels) {
        auto [cr, ok] = caretRect(s.head);
        // When no caret rectangle is available, the top of the cursor's line stands in for it.
        const double y = ok ? cr.Y : view.heights.top(view.text.LineOf(s.head));
        p.Fill({tx, mapY(y), scrollbarWidth, std::max(2.0f, static_cast<float>(2 * rect.H / total))}, c, 0);
      }
    }
    if (show) {
      ui::Scrollbar b = bar(false);
      b.Box.X += rect.X;
      b.Box.Y += rect.Y;
      // One drag state serves both bars, so its direction decides which of them is drawn as
      // active.
      p.Scrollbar(b, {scrollbar.active && !scrollbar.horizontal, {}});
    }
  }
  if (hbar && show) {
    ui::Scrollbar b = bar(true);
    b.Box.X += rect.X;
    b.Box.Y += rect.Y;
    p.Scrollbar(b, {scrollbar.active && scrollbar.horizontal, {}});
  }
}

}  // namespace vexa::editor
