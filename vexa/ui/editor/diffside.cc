// One side of a diff as its editor's decorator: line tints, numbers and changed words,
// filler stripes and the deleted lines of the unified layout, presses on blocks and in the
// gutter, and the child elements over the text (annotations, hunk actions, gutter button).

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "vexa/ui/components.h"
#include "vexa/ui/editor/diffview.h"
#include "vexa/ui/path.h"

namespace vexa::editor {

namespace {

// Zero alpha stands for "no colour set"; clearing a colour in the line style relies on it.
bool visible(ui::Color c) { return c.A != 0; }

// Text form of an annotation's key for use in an element key; a key that is neither number nor
// string becomes empty.
std::string printed(const DiffKey& k) {
  if (const auto* i = std::get_if<int64_t>(&k)) return std::to_string(*i);
  if (const auto* s = std::get_if<std::string>(&k)) return *s;
  return "";
}

// The input handler of overlay hosts: it declines everything, and being the innermost
// handler keeps the editor's own from seeing presses on the overlay.
bool shield(const ui::InputEvent&) { return false; }

}  // namespace

editor& sideDecor::own() const { return d->eds[old ? 0 : 1]; }

// Null until the decorator is attached to a diff; the methods below use that pointer without a
// test.
const std::vector<Hunk>* sideDecor::hunks() const { return d ? &d->model.hunks : nullptr; }

int sideDecor::hunkOf(int64_t line) const {
  const std::vector<Hunk>& hs = d->model.hunks;
  auto it = std::partition_point(hs.begin(), hs.end(), [&](const Hunk& h) { return (old ? h.A1 : h.B1) <= line; });
  if (it == hs.end() || line < (old ? it->A0 : it->B0)) return -1;
  return static_cast<int>(it - hs.begin());
}

diffColors sideDecor::colors(const editor& ed) const {
  const ui::Color bg = ed.theme.Background;
  // The weights add up to 1, so the result stays within 0 to 255 and 128 is the middle: a
  // background darker than that takes the dark set of diff colours.
  const double luma = 0.2126 * bg.R + 0.7152 * bg.G + 0.0722 * bg.B;
  return ed.theme.diff(luma < 128);
}

lineLook sideDecor::lineStyle(int64_t line) const {
  lineLook look;
  const editor& ed = own();
  if (hunkOf(line) >= 0) {
    const diffColors c = colors(ed);
    if (old) {
      look = {c.deletedLine, c.deletedGutter, c.deleted, c.deleted, true, "-"};
    } else {
      look = {c.addedLine, c.addedGutter, c.added, c.added, false, "+"};
    }
    if (d->NoBackground) look.bg = look.gutter = {};
    if (d->Indicators != DiffBars) look.bar = {};
  }
  // The selection comes last and both its ends count. It mixes over the diff tint where there is
  // one and over the plain background otherwise, so it still shows when diff backgrounds are
  // switched off.
  if (d->hasSel && d->selected.Side == side() && d->selected.Start <= line && line <= d->selected.End) {
    const ui::Color m = ed.theme.Modified;
    look.bg = mixLab(visible(look.bg) ? look.bg : ed.theme.Background, m, 0.18f);
    look.gutter = mixLab(visible(look.gutter) ? look.gutter : ed.theme.Background, m, 0.3f);
    look.number = m;
  }
  return look;
}

int64_t sideDecor::number(int64_t line) const {
  const diffPartial* p = d->partial.get();
  if (!p) return line + 1;
  const std::vector<int64_t>& starts = old ? p->oldStarts : p->newStarts;
  const std::vector<int64_t>& file = old ? p->oldFile : p->newFile;
  if (starts.empty()) return line + 1;
  auto it = std::upper_bound(starts.begin(), starts.end(), line);
  // A line before the first start is counted back from the first piece instead of indexing below
  // zero.
  const size_t i = it == starts.begin() ? 0 : static_cast<size_t>(it - starts.begin() - 1);
  // File lines come from patch headers: the sum saturates instead of overflowing.
  int64_t n = 0;
  if (__builtin_add_overflow(line - starts[i], file[i], &n) || __builtin_add_overflow(n, 1, &n))
    return std::numeric_limits<int64_t>::max();
  return n;
}

std::vector<Range> sideDecor::words(int64_t line) const {
  if (d->Inline == DiffInlineNone) return {};
  const int i = hunkOf(line);
  if (i < 0) return {};
  const hunkWords& w = d->model.wordsOf(i, d->Inline);
  const auto& m = old ? w.oldWords : w.newWords;
  auto it = m.find(line);
  if (it == m.end()) return {};
  // Copied into the editor's range type, because the source is a reference into the model's word
  // cache.
  std::vector<Range> out;
  out.reserve(it->second.size());
  for (const diffRange& r : it->second) out.push_back({r.start, r.end});
  return out;
}

void sideDecor::paintBlock(ui::Painter& p, editor& ed, const block& b, ui::Rect r, double top) {
  if (b.kind == blockDeleted) {
    paintDeleted(p, ed, b, r);
    return;
  }
  // A spacer whose from field is 0 stays blank; here that field is a switch, not a line number.
  if (b.kind != blockSpacer || b.from == 0) return;
  const ui::Color tc = ed.theme.Text;
  // Stripes take 7 percent of the text colour's alpha: 255 gives 17.85, rounded to 18.
  const double a = std::round(255.0 * tc.A / 255.0 * 0.07);
  ui::Color c = tc;
  c.A = static_cast<uint8_t>(std::clamp(a, 0.0, 255.0));
  if (c.A == 0) return;
  const float x0 = r.X + ed.gutterW;
  // The stripe grid starts at the block's lower left corner in window coordinates, so the pattern
  // moves with the text when scrolling instead of crawling through the block.
  const double o = x0 + (top + ed.r.Y + b.height - ed.scrollY);
  // The lines of the visible area cut to the block: the same lines (x + y stays on the
  // 8-pixel grid from o), only as long as the clip lets them show.
  const ui::Rect vis = p.Visible(), box{x0, r.Y, r.W - ed.gutterW, r.H};
  const float vx = std::max(vis.X, box.X), vy = std::max(vis.Y, box.Y);
  const ui::Rect v{vx, vy, std::min(vis.X + vis.W, box.X + box.W) - vx, std::min(vis.Y + vis.H, box.Y + box.H) - vy};
  if (v.W <= 0 || v.H <= 0) return;
  p.Clip(box, 0, [&] {
    ui::Path lines;
    const double bottom = v.Y + v.H;
    // Each stripe is a line where x + y equals s. The first s is the grid value just above the sum
    // at the visible top left corner, and the loop ends at the sum of the bottom right one. With o
    // = 100 and a corner sum of 105 it starts at 108. The cost follows the visible area, not the
    // block's height.
    for (double s = o + 8 * (1 + std::floor((v.Y + v.X - o) / 8)); s < v.X + v.W + v.Y + v.H; s += 8) {
      lines.MoveTo(static_cast<float>(s - bottom), static_cast<float>(bottom));
      lines.LineTo(static_cast<float>(s - v.Y), v.Y);
    }
    p.StrokePath(lines, 1, c);
  });
}

void sideDecor::paintSign(ui::Painter& p, const std::string& sign, float x, float y, ui::Color c) {
  editor& ed = own();
  view& v = ed.view;
  auto l = v.shaped.getSpans(*v.measurer, sign, "", v.style);
  if (!l) return;
  // Centres ascent plus descent within the line height: for a line of 20, ascent 12 and descent 4,
  // the baseline lies 2 + 12 = 14 below the top.
  const float base = y + (v.lineHeight - (v.ascent + v.descent)) / 2 + v.ascent;
  p.TextLine(l.get(), x, base, [&](int) { return c; });
}

// Draws old lines inside the new side's editor for the unified layout, in three steps: measure and
// keep the lines in view, paint their backgrounds, numbers and bars, then paint the text under a
// clip that spares the gutter. Text layout comes from the separate old view, while line height and
// gutter width come from the editor being painted.
void sideDecor::paintDeleted(ui::Painter& p, editor& ed, const block& b, ui::Rect r) {
  view& ov = d->oldView;
  ov.setTheme(ed.theme);
  ov.advanceSyntax(b.to, base::Duration::zero());
  const diffColors dc = colors(ed);
  const hunkWords* words = nullptr;
  // A block without a valid hunk index is still painted, just without word marks.
  if (d->Inline != DiffInlineNone && b.hunk >= 0 && static_cast<size_t>(b.hunk) < d->model.hunks.size())
    words = &d->model.wordsOf(static_cast<int>(b.hunk), d->Inline);
  const float lh = ed.view.lineHeight;
  const ui::Rect vis = p.Visible();
  struct kept {
    int64_t line;
    float y, h;
  };
  std::vector<kept> lines;
  float y = r.Y;
  // Annotations on deleted lines take up room inside the block, below their line. The press
  // handling and the placement of annotations further down add the same heights; all three have to
  // agree, or clicks and overlays end up on the wrong line.
  std::map<int64_t, float> annAt;
  for (const DiffAnnotation& a : d->Annotations)
    if (a.Side == DiffOld) annAt[a.Line] += a.Height;
  // Lines above the view are measured too, since their wrapped rows decide where the later ones
  // start; the loop can stop early only at the lower edge.
  for (int64_t l = b.from; l < b.to && y <= vis.Y + vis.H; ++l) {
    lineLayout& ll = ov.line(l);
    const float h = static_cast<float>(ll.rows.size()) * lh;
    if (y + h >= vis.Y) lines.push_back({l, y, h});
    y += h;
    if (auto it = annAt.find(l); it != annAt.end()) y += it->second;
  }
  const float gw = ed.gutterW;
  // Numbers have to come from the old side's decorator, because this one usually belongs to the
  // new side and would count in the wrong file.
  const sideDecor& oldSide = d->sides[0];
  for (const kept& k : lines) {
    if (!d->NoBackground) {
      p.Fill({r.X + gw, k.y, r.W - gw, k.h}, dc.deletedLine, 0);
      p.Fill({r.X, k.y, gw, k.h}, dc.deletedGutter, 0);
    }
    if (!d->NoLineNumbers) {
      auto l = ed.view.shaped.getSpans(*ed.view.measurer, std::to_string(oldSide.number(k.line)), "", ed.view.style);
      if (l) {
        const float base = k.y + (lh - (ed.view.ascent + ed.view.descent)) / 2 + ed.view.ascent;
        // Right-aligned: the number ends half a character and 4 pixels before the gutter's edge.
        p.TextLine(l.get(), r.X + gw - 4 - 0.5f * ed.view.charWidth - l->Width, base, [&](int) { return dc.deleted; });
      }
    }
    if (d->Indicators == DiffBars) ed.paintBar(p, r.X, k.y, 4, k.h, {{}, {}, dc.deleted, dc.deleted, true, "-"});
  }
  p.Clip({r.X + gw, r.Y, r.W - gw, r.H}, 0, [&] {
    runColors cc;
    std::vector<ui::Rect> rects;
    const float x = r.X + ed.textX - ed.scrollX;
    for (const kept& k : lines) {
      lineLayout& ll = ov.line(k.line);
      ov.colorsOf(ll, cc);
      // Placed without the horizontal scroll offset that x includes, so the sign stays put while
      // the text slides sideways.
      if (d->Indicators == DiffClassic) paintSign(p, "-", r.X + ed.textX - 1.5f * ed.view.charWidth, k.y, dc.deleted);
      const std::vector<diffRange>* ranges = nullptr;
      if (words)
        if (auto it = words->oldWords.find(k.line); it != words->oldWords.end()) ranges = &it->second;
      for (size_t i = 0; i < ll.rows.size(); ++i) {
        const float ry = k.y + static_cast<float>(i) * lh;
        rowLayout& row = ll.rows[i];
        if (ranges) {
          rects.clear();
          for (const diffRange& w : *ranges)
            ov.rangeRects(ll, row, ll.toDisp(w.start, false), ll.toDisp(w.end, false), rects);
          // Touching pieces are joined before filling, so they become one rounded box; the fills
          // go down before the row so that the text lies on top.
          mergeRects(rects);
          for (const ui::Rect& q : rects) p.Fill({x + q.X, ry, q.W, lh}, dc.deletedWord, 3);
        }
        ov.paintRow(p, ll, row, x, ry, cc, nullptr);
      }
    }
  });
}

// A deleted block consumes every event, since its lines are not in the editor's buffer and a press
// there has no text position. Other blocks are declined. Without a block, a press selects the
// buffer line at that height.
bool sideDecor::blockInput(editor& ed, const block* b, ui::Rect r, const ui::InputEvent& ev) {
  const bool press = ev.Kind == ui::InputPointerDown;
  const bool shift = (ev.Mods & ui::ModShift) != 0;
  if (b && b->kind == blockDeleted) {
    if (press && ev.X < ed.gutterW && d->LineSelection) {
      const float lh = ed.view.lineHeight;
      float bottom = r.Y;
      // The last line is the answer when the press lies below all the measured rows.
      int64_t line = b->to - 1;
      for (int64_t l = b->from; l < b->to; ++l) {
        bottom += lh * static_cast<float>(d->oldView.heights.rowsOfLine(l));
        for (const DiffAnnotation& a : d->Annotations)
          if (a.Side == DiffOld && a.Line == l) bottom += a.Height;
        if (ev.Y < bottom) {
          line = l;
          break;
        }
      }
      d->selectLine(DiffOld, line, shift);
    }
    return true;
  }
  if (b) return false;
  if (press && d->LineSelection) {
    d->selectLine(side(), ed.view.heights.lineAt(ev.Y + ed.scrollY), shift);
    return true;
  }
  return false;
}

void sideDecor::buildBlocks(ui::Context& c, editor& ed) {
  if (ed.r.W <= 0) return;
  heights& hs = ed.view.heights;
  // An editor that fits its content has no scroll window, so everything from the first line to the
  // last counts as in view.
  const double y0 = ed.o.fitContent ? 0 : ed.scrollY;
  const double y1 = ed.o.fitContent ? hs.top(hs.n) : y0 + ed.viewH;
  const int64_t first = hs.lineAt(y0), last = hs.lineAt(y1);
  const float gw = ed.gutterW;
  const std::vector<Hunk>& hunks = d->model.hunks;

  if (d->RenderAnnotation && !d->Annotations.empty()) {
    // Height already used at each place, so that several annotations on one line stack up. The
    // first part of the key is 1 for a line inside a deleted block and 0 for an editor line, which
    // keeps equal numbers of the two kinds apart.
    std::map<std::pair<int, int64_t>, float> stack;
    for (const DiffAnnotation& a : d->Annotations) {
      if (a.Side != DiffOld && a.Side != DiffNew) continue;
      int64_t line = a.Line;
      if (!unified && a.Side != side()) continue;
      double y = 0;
      std::pair<int, int64_t> place{0, line};
      bool placed = false;
      if (unified && a.Side == DiffOld) {
        // An old line that still exists is shown at its new position and stacks with the new
        // side's annotations there; a negative result means it was deleted.
        line = d->model.newLineOf(a.Line);
        if (line < 0) {
          // On a deleted line: below its rows inside the inline block.
          for (int64_t l = first; l <= last && !placed; ++l) {
            auto [above, below] = hs.blocksOf(l);
            const lineGeometry g = hs.geometry(l);
            // Blocks above a line are stacked from its top, those below it from the end of its
            // rows; the sum of heights gives each block's own top.
            for (int pass = 0; pass < 2 && !placed; ++pass) {
              double at = pass == 0 ? g.top : g.below;
              for (const block* b : pass == 0 ? above : below) {
                if (b->kind == blockDeleted && b->from <= a.Line && a.Line < b->to) {
                  double yy = at;
                  for (int64_t ol = b->from; ol <= a.Line; ++ol) {
                    yy += ed.view.lineHeight * static_cast<double>(d->oldView.heights.rowsOfLine(ol));
                    if (ol < a.Line)
                      for (const DiffAnnotation& o : d->Annotations)
                        if (o.Side == DiffOld && o.Line == ol) yy += o.Height;
                  }
                  y = yy;
                  place = {1, a.Line};
                  placed = true;
                  break;
                }
                at += b->height;
              }
            }
          }
          // No line in view carries the block, so there is nothing to place.
          if (!placed) continue;
        }
      }
      if (!placed) {
        if (line < first || line > last || hs.isHidden(line)) continue;
        place = {0, line};
        const lineGeometry g = hs.geometry(line);
        y = g.below;
        // Skips the blocks between the line and the space reserved for its annotations.
        for (const block* b : hs.blocksOf(line).second) {
          if (b->kind == blockAnnotation) break;
          y += b->height;
        }
      }
      float& off = stack[place];
      // Copied before the reference is raised for the next one. The offset also enters the key,
      // which separates two annotations on one line that have no key of their own.
      const float at = off;
      off += a.Height;
      std::ostringstream key;
      key << "annotation " << static_cast<int>(a.Side) << " " << a.Line << " " << printed(a.Key) << " " << at;
      ui::Box(c)
          .Key(key.str())
          .Absolute()
          .Left(gw)
          .Top(static_cast<float>(y + at - ed.scrollY))
          .Width(ed.r.W - gw)
          .Height(a.Height)
          .HandleInput(shield)
          .Children([&] { d->RenderAnnotation(c, a); });
    }
  }

  if (d->HunkActions && !old) {
    const int i = d->activeHunk();
    if (i >= 0 && static_cast<size_t>(i) < hunks.size()) {
      const Hunk& h = hunks[static_cast<size_t>(i)];
      if (last + 1 >= h.B0 && (h.B1 >= first || h.B0 >= first)) {
        double top = 0;
        // Kept at zero or above so that the geometry lookups get a usable line when there are
        // none.
        const int64_t lastLine = std::max<int64_t>(hs.n - 1, 0);
        // In the unified layout the hunk begins with its deleted lines, so the bar goes to the top
        // of that block. The block hangs above the first new line, or below the last line when the
        // hunk lies past the end.
        if (unified && h.A0 < h.A1) {
          if (h.B0 > lastLine) {
            top = hs.geometry(lastLine).below;
          } else {
            top = hs.geometry(h.B0).top;
            for (const block* b : hs.blocksOf(h.B0).first) {
              if (b->kind == blockDeleted) break;
              top += b->height;
            }
          }
        } else {
          // Otherwise the bar sits on the hunk's first new line, or on the last line for a
          // deletion at the end of the text.
          top = hs.geometry(std::min<int64_t>(h.B0, lastLine)).rows;
        }
        const double lh = ed.view.lineHeight;
        // One line height of slack above keeps a partly scrolled-out bar alive.
        if (top >= y0 - lh && top <= y1) {
          DiffHunkActions acts{i, {h.A0, h.A1, h.B0, h.B1}, d};
          ui::Element bar = ui::Row(c)
                                .Key("hunk actions " + std::to_string(i))
                                .Absolute()
                                .Right(6 + (ed.o.fitContent ? 0 : scrollbarWidth))
                                .Top(static_cast<float>(top - ed.scrollY) + 2)
                                .Cursor(diffCursorArrow)
                                .KeepFocus()
                                .HandleInput(shield);
          bar.Children([&] {
            if (d->RenderHunkActions)
              d->RenderHunkActions(c, bar, acts);
            else
              DefaultHunkActions(c, bar, acts);
          });
        }
      }
    }
  }

  if (d->OnGutterButton && ed.pointerIn) {
    const int64_t line = ed.hoverLine;
    // The zone reaches 40 pixels past the gutter, so the button does not vanish when the pointer
    // strays slightly into the text.
    if (line >= 0 && line < hs.n && ed.pointer.X < ed.gutterW + 40 && !hs.isHidden(line)) {
      const DiffLineRange range{side(), line, line};
      const float lh = ed.view.lineHeight;
      ui::Box(c)
          .Key("gutter button")
          .Absolute()
          .Left(2)
          .Top(static_cast<float>(hs.geometry(line).rows - ed.scrollY) + 2)
          .HandleInput(shield)
          .Children([&] {
            ui::Element btn = ui::Box(c).Key("button").Width(16).Height(lh - 4).Cursor(diffCursorHand).KeepFocus();
            // The click is handled before the renderer runs, so a custom renderer changes the look
            // and leaves the action alone. The range is a single line, with start and end equal.
            if (btn.Clicked()) d->OnGutterButton(range);
            if (d->RenderGutterButton)
              d->RenderGutterButton(c, btn, range);
            else
              DefaultGutterButton(c, btn, range);
          });
    }
  }
}

}  // namespace vexa::editor
