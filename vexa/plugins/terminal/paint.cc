// The paint cycle: geometry, the grid handed to the terminal, the render state read under the
// render lock with only the first half of its update under the terminal lock, rows rebuilt
// where they changed, and everything drawn in its order.

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/utf8.h"

#include "vexa/plugins/terminal/boxdraw.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

// A program may hold its output with mode 2026; after this time the hold is ended for it, so that
// the view does not stay frozen.
constexpr auto kHoldLimit = std::chrono::seconds(1);
constexpr auto kBlinkHalf = std::chrono::milliseconds(600);
constexpr auto kBlinkCycle = std::chrono::milliseconds(1200);

ui::Color opaque(vt::RGB c) { return ui::Color{c.R, c.G, c.B, 255}; }

bool sameColors(const vt::Colors& a, const vt::Colors& b) {
  return a.Background == b.Background && a.Foreground == b.Foreground && a.Cursor == b.Cursor &&
         a.HasCursor == b.HasCursor && a.Palette == b.Palette;
}

// A theme colour with alpha 0 counts as not given, and its fallback is used.
bool set(ui::Color c) { return c.A != 0; }

uint64_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }
uint64_t bitsOf(ui::Color c) { return uint64_t{c.R} | uint64_t{c.G} << 8 | uint64_t{c.B} << 16 | uint64_t{c.A} << 24; }

}  // namespace

// The lock returned by prepare is kept while draw runs, since draw reads what prepare left in the
// view. Without an emulator or render state only the background is filled, unless the terminal is
// transparent.
void view::paint(Canvas& p, ui::Rect r) {
  if (std::unique_lock rlock = prepare(r, p.Scale()); rlock.owns_lock()) {
    draw(p, r);
    return;
  }
  r = snapToPixels(r, p.Scale());
  bool transparent;
  {
    std::lock_guard lock(t.mu_);
    transparent = t.opts_.Transparent;
  }
  if (!transparent) p.Fill(r, (theme ? theme : builtinTheme(true))->Background);
}

// Brings the view up to date and returns the render lock, owned, for draw; an empty lock means
// there is nothing to draw. The terminal's lock is always taken before the render lock and is
// released halfway, so that output can go on while rows are rebuilt.
std::unique_lock<std::mutex> view::prepare(ui::Rect r, float sc) {
  ++paints;
  layout(r, sc);
  std::unique_lock lock(t.mu_);
  vt::Terminal* term = t.term_.get();
  if (term == nullptr) return {};
  // The grid is sized before anything is read, so that the rows and scrollbar below belong to this
  // frame's size.
  t.viewResize({cols, rows, cellW, cellH});
  const bool again = stepScroll(*term, t.clock_.Now());
  if (ticking && gesture) autoscroll(*term);
  transparent_ = t.opts_.Transparent;
  padding_ = t.opts_.PaddingColor;

  std::unique_lock rlock(t.rmu_);
  vt::RenderState* rs = t.rs_.get();
  if (rs == nullptr) return {};
  if (t.held_ && t.clock_.Now() - t.heldSince_ > kHoldLimit) {
    term->SetMode(2026, false);
    t.vtRecord("\x1b[?2026l");
    t.held_ = false;
  }
  bool held = t.held_;
  // While output is held, the render state and the images stay as the last frame left them.
  if (!held) {
    (void)rs->BeginUpdate(*term);
    t.unread_ = false;
  }
  scrollbar = term->Scrollbar();
  float minContrast = t.opts_.MinimumContrast;
  bool rebuilt = t.rebuilt_;
  // Read and cleared under both locks, so that one swap forces exactly one full rebuild.
  t.rebuilt_ = false;
  if (!held) readImages(*term);
  t.viewportMatches(matches, matchBuf, cols, rows);
  // Comes after the scrollbar and the main state are read, because it moves the viewport for a
  // moment.
  bool withAbove = pull > 0 ? beginAbove(*term) : false;
  lock.unlock();
  if (again) t.requestFrame();

  // The second half of the update works without the terminal's lock; the render lock still guards
  // the render state.
  if (!held) rs->EndUpdate();
  vt::Colors now = rs->Colors();
  // Built rows hold resolved colours, so new colours or another minimum contrast outdate even rows
  // whose cells did not change.
  bool full = rebuilt || rs->Dirty() == vt::kDirtyFull || !colorsSet || !sameColors(now, colors) ||
              minContrast != contrast;
  colors = now;
  colorsSet = true;
  contrast = minContrast;
  cursor = rs->Cursor();
  auto [rsCols, rsRows] = rs->Size();
  // A new row count drops the whole cache, since the old entries belong to other rows.
  if (static_cast<size_t>(rsRows) != lines.size()) {
    lines.assign(static_cast<size_t>(std::max(rsRows, 0)), rowCache{});
    full = true;
  }
  rs->Rows();
  for (int i = 0; i < rsRows && rs->NextRow(); ++i) {
    rowCache& line = lines[static_cast<size_t>(i)];
    if (full || !line.ok || rs->RowDirty()) buildRow(line, *rs, rsCols);
  }
  rs->Clean();
  aboveOK = withAbove ? endAbove(rsCols) : false;
  return rlock;
}

// Starts reading the row just above the viewport, which shows while a pull moves the grid down.
// The viewport is scrolled up by one row and put back under the same lock, so nobody else sees the
// move. There is no such row at offset 0 or on the alternate screen.
bool view::beginAbove(vt::Terminal& term) {
  if (term.AltScreen() || term.Scrollbar().Offset == 0) return false;
  if (!rsAbove) {
    auto made = vt::NewRenderState();
    if (!made) return false;
    rsAbove = std::move(*made);
  }
  bool bottom = term.AtBottom();
  term.ScrollBy(-1);
  bool ok = static_cast<bool>(rsAbove->BeginUpdate(term));
  // A viewport that was at the bottom is put back there explicitly and not by a count of rows.
  if (bottom) {
    term.ScrollToBottom();
  } else {
    term.ScrollBy(1);
  }
  return ok;
}

bool view::endAbove(int ncols) {
  rsAbove->EndUpdate();
  rsAbove->Rows();
  bool first = rsAbove->NextRow();
  // aboveOK still holds the previous frame's answer here: if that frame had no row above, the
  // cached one may be old and is built again even when not marked dirty.
  if (first && (!aboveOK || rsAbove->RowDirty() || rsAbove->Dirty() == vt::kDirtyFull)) {
    buildRow(above, *rsAbove, ncols);
  }
  rsAbove->Clean();
  return first;
}

view::searchPalette view::searchColors() const {
  const Theme& th = *(theme ? theme : builtinTheme(true));
  return {set(th.Search) ? th.Search : ui::Hex("#ffe082"), set(th.SearchText) ? th.SearchText : ui::Hex("#000000"),
          set(th.SearchSelected) ? th.SearchSelected : ui::Hex("#f2a57e"),
          set(th.SearchSelectedText) ? th.SearchSelectedText : ui::Hex("#000000")};
}

// Draws from back to front: background, padding, images behind the cells, cell backgrounds and
// selection, matches, a second image layer, the block cursor, text, the top images, the link
// underline, the other cursor shapes, composed text and the scrollbar. Needs the render lock from
// prepare.
void view::draw(Canvas& p, ui::Rect element) {
  const Theme& th = *(theme ? theme : builtinTheme(true));
  const float s = scale;
  // Everything is drawn in the box snapped to device pixels, the grid from its corner.
  const ui::Rect r = snapToPixels(element, s);
  const ui::Color defBg = opaque(colors.Background), defFg = opaque(colors.Foreground);
  // The options as prepare read them: the render lock is held here, so the terminal's lock
  // (always taken first) must not be.
  const bool transparent = transparent_;
  const PaddingColor padding = padding_;
  // A transparent terminal is filled only when its default background differs from the theme's, as
  // after a program changed it.
  if (!transparent || defBg.R != th.Background.R || defBg.G != th.Background.G || defBg.B != th.Background.B) {
    p.Fill(r, defBg);
  }
  // The origin is rounded in device pixels and then divided back, so cells begin on whole pixels.
  // At scale 2 with ox 8 and element.X 10.3: (8 + 21) / 2 = 14.5. The pull is rounded the same
  // way.
  const float gx = (static_cast<float>(ox) + std::round(element.X * s)) / s;
  const float gy = (static_cast<float>(oy) + std::round(element.Y * s)) / s + std::round(pull * s) / s;
  const float cw = static_cast<float>(cellW) / s, ch = static_cast<float>(cellH) / s;
  const float base = static_cast<float>(baseline) / s;
  if (padding != PaddingColorNone) extendPadding(p, r, gx, gy, cw, ch);
  const ui::Color selection = set(th.Selection) ? th.Selection : defFg.Alpha(77.0f / 255);

  // Each row's backgrounds and its text are groups, so that a frame changing one row leaves
  // the others' ops to be matched as they were. Keys: this view, the row (-1 above), the pass.
  const uint64_t self = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)) * 0x9e3779b97f4a7c15ull;
  // The pass takes the lowest bit and y + 1 the bits above, so keys within a view do not meet: row
  // -1 adds 0 or 1, row 0 adds 2 or 3.
  auto rowKey = [self](int y, uint64_t pass) { return self + (static_cast<uint64_t>(y + 1) << 1 | pass); };
  searchPalette sp = searchColors();
  // A group's stamp: what every row draws from (the grid's place and cells, the scale, the
  // font's size and thickening, the colours of selections and matches, the element's box),
  // the row's build (its cells, colours and shaped runs) and place, the pass and, for its
  // text, the matches on it. A row never built has none.
  uint64_t frame = 0x726f777374616d70ull;
  // Floats are hashed by their bits, so even the smallest move of the grid gives new stamps.
  for (float v : {s, gx, gy, cw, ch, base, element.X, element.Y, element.W, element.H, font.size}) {
    mixHash(frame, bitsOf(v));
  }
  for (ui::Color c : {selection, th.SelectionText, sp.match, sp.matchText, sp.sel, sp.selText}) {
    mixHash(frame, bitsOf(c));
  }
  mixHash(frame, font.thicken);
  auto rowStamp = [frame](const rowCache& line, int y, uint64_t pass) {
    if (!line.ok) return uint64_t{0};
    uint64_t h = frame;
    mixHash(h, line.built);
    mixHash(h, static_cast<uint64_t>(y + 1) << 1 | pass);
    return h;
  };

  drawImages(p, 0, gx, gy);
  // The row above sits one cell height over the grid's origin and comes into view as the pull
  // moves that origin down.
  if (aboveOK && pull > 0) {
    float ry = gy - ch;
    p.Group(rowKey(-1, 0), rowStamp(above, -1, 0), [&] {
      for (const bgSpan& b : above.bgs) {
        p.Fill({gx + static_cast<float>(b.x0) * cw, ry, static_cast<float>(b.x1 - b.x0) * cw, ch}, b.c);
      }
      drawText(p, above, gx, ry, cw, ch, base, {});
    });
  }
  for (size_t y = 0; y < lines.size(); ++y) {
    const rowCache& line = lines[y];
    float ry = gy + static_cast<float>(y) * ch;
    p.Group(rowKey(static_cast<int>(y), 0), rowStamp(line, static_cast<int>(y), 0), [&] {
      for (const bgSpan& b : line.bgs) {
        p.Fill({gx + static_cast<float>(b.x0) * cw, ry, static_cast<float>(b.x1 - b.x0) * cw, ch}, b.c);
      }
      if (line.sel) {
        // selB is the last selected column, hence the + 1; the x1 of a background span is already
        // one past its end.
        p.Fill({gx + static_cast<float>(line.selA) * cw, ry, static_cast<float>(line.selB - line.selA + 1) * cw, ch},
               selection);
      }
    });
  }
  // Matches are filled outside the row groups, over the selection, so a changed search leaves the
  // background stamps as they were.
  for (const matchSpan& m : matches) {
    if (m.y < 0 || static_cast<size_t>(m.y) >= lines.size()) continue;
    p.Fill({gx + static_cast<float>(m.x0) * cw, gy + static_cast<float>(m.y) * ch,
            static_cast<float>(m.x1 - m.x0 + 1) * cw, ch},
           m.selected ? sp.sel : sp.match);
  }
  drawImages(p, 1, gx, gy);
  cursorShape cur = cursorRect(p.Now(), gx, gy, cw, ch);
  // A block goes under the text, whose cell is drawn again later in the cursor's text colour.
  // Bars, underlines and hollow boxes go over the text.
  if (cur.block) p.Fill(cur.r, cur.c);

  std::vector<const matchSpan*> onRow;
  // Draws the whole row clipped to one strip, so that a glyph crossing the edge of a match is cut
  // there and shows both colours.
  auto strip = [&](float a, float b, const rowCache& line, float ry, ui::Color over) {
    if (b <= a) return;
    p.Clip({a, r.Y, b - a, r.H}, [&] { drawText(p, line, gx, ry, cw, ch, base, over); });
  };
  for (size_t y = 0; y < lines.size(); ++y) {
    const rowCache& line = lines[y];
    onRow.clear();
    for (const matchSpan& m : matches) {
      if (m.y == static_cast<int>(y)) onRow.push_back(&m);
    }
    uint64_t stamp = rowStamp(line, static_cast<int>(y), 1);
    // A stamp of 0 means none and must stay 0, so matches are mixed only into a real one.
    if (stamp != 0) {
      for (const matchSpan* m : onRow) {
        mixHash(stamp, static_cast<uint64_t>(static_cast<uint32_t>(m->x0)) |
                           static_cast<uint64_t>(static_cast<uint32_t>(m->x1)) << 32);
        mixHash(stamp, m->selected);
      }
    }
    p.Group(rowKey(static_cast<int>(y), 1), stamp, [&] {
      float ry = gy + static_cast<float>(y) * ch;
      if (!onRow.empty()) {
        std::sort(onRow.begin(), onRow.end(), [](const matchSpan* a, const matchSpan* b) { return a->x0 < b->x0; });
        // at is the right end of what is already drawn, so overlapping matches do not paint text
        // twice: after columns 2 to 5, a match on 4 to 8 starts its strip at column 6.
        float at = r.X;
        for (const matchSpan* m : onRow) {
          float a = gx + static_cast<float>(m->x0) * cw, b = gx + static_cast<float>(m->x1 + 1) * cw;
          strip(at, a, line, ry, {});
          strip(std::max(a, at), b, line, ry, m->selected ? sp.selText : sp.matchText);
          at = std::max(at, b);
        }
        strip(at, r.X + r.W, line, ry, {});
      } else if (line.sel && set(th.SelectionText)) {
        float a = gx + static_cast<float>(line.selA) * cw, b = gx + static_cast<float>(line.selB + 1) * cw;
        strip(r.X, a, line, ry, {});
        strip(a, b, line, ry, th.SelectionText);
        strip(b, r.X + r.W, line, ry, {});
      } else {
        drawText(p, line, gx, ry, cw, ch, base, {});
      }
    });
  }
  drawImages(p, 2, gx, gy);

  if (!hover.empty() && hover.row >= 0 && static_cast<size_t>(hover.row) < lines.size()) {
    const rowCache& line = lines[static_cast<size_t>(hover.row)];
    ui::Color c = defFg;
    bool found = false;
    // The underline of a hovered link takes the colour of the first run with a glyph in its
    // columns, or the default foreground when there is none.
    for (const glyphRun& run : line.runs) {
      for (uint16_t col : run.cols) {
        if (col >= hover.x0 && col < hover.x1) {
          c = run.c;
          found = true;
          break;
        }
      }
      if (found) break;
    }
    drawDeco(p, {hover.x0, hover.x1, decoSingle, c}, gx, gy + static_cast<float>(hover.row) * ch, cw, ch, base);
  }
  if (!cur.block && cur.r.W > 0) {
    if (cur.hollow) {
      p.Stroke(cur.r, 1 / s, cur.c);
    } else {
      p.Fill(cur.r, cur.c);
    }
  }
  if (cur.block && cursor.Y >= 0 && static_cast<size_t>(cursor.Y) < lines.size()) {
    const rowCache& line = lines[static_cast<size_t>(cursor.Y)];
    float ry = gy + static_cast<float>(cursor.Y) * ch;
    // Draws the text under a block cursor once more in a contrasting colour. Glyphs and box cells
    // are picked by their column, and the clip keeps wider shapes inside the cursor.
    p.Clip(cur.r, [&] {
      std::vector<text::Glyph> under;
      for (const glyphRun& run : line.runs) {
        under.clear();
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
          if (run.cols[i] == cur.col) under.push_back(run.glyphs[i]);
        }
        p.Glyphs(under, gx, ry + base, cur.text, font.thicken);
      }
      for (const boxCell& b : line.boxes) {
        if (b.x == cur.col) drawBox(p, b.r, {gx + static_cast<float>(b.x) * cw, ry, cw, ch}, cur.text);
      }
    });
  }
  if (!preedit.empty() && focused) drawPreedit(p, gx, gy, cw, ch, base);
  drawScrollbar(p, r);
}

// Carries the edge colours of rows into the space around the grid. The cursor's own span is
// skipped, or its colour would run to the edge of the view.
void view::extendPadding(Canvas& p, ui::Rect r, float gx, float gy, float cw, float ch) {
  if (lines.empty()) return;
  const PaddingColor mode = padding_;
  auto qualifies = [&](const rowCache& l) { return mode == PaddingColorAll || (mode == PaddingColorFilled && l.filled); };
  const float gx1 = gx + static_cast<float>(cols) * cw;
  const float right = r.X + r.W;
  for (size_t y = 0; y < lines.size(); ++y) {
    const rowCache& l = lines[y];
    if (!qualifies(l) || l.bgs.empty()) continue;
    float ry = gy + static_cast<float>(y) * ch;
    const bgSpan& a = l.bgs.front();
    if (a.x0 == 0 && !a.cursor && r.X < gx) p.Fill({r.X, ry, gx - r.X, ch}, a.c);
    const bgSpan& b = l.bgs.back();
    // A span that ends before the last column leaves the right padding alone.
    if (b.x1 >= cols && !b.cursor && gx1 < right) p.Fill({gx1, ry, right - gx1, ch}, b.c);
  }
  auto band = [&](const rowCache& l, float top, float bottom) {
    for (const bgSpan& b : l.bgs) {
      if (b.cursor) continue;
      // Spans touching the first or last column reach out to the box's edge, so the corners are
      // filled as well.
      float lx = b.x0 == 0 ? r.X : gx + static_cast<float>(b.x0) * cw;
      float rx = b.x1 < cols ? gx + static_cast<float>(b.x1) * cw : right;
      if (rx > lx) p.Fill({lx, top, rx - lx, bottom - top}, b.c);
    }
  };
  if (r.Y < gy && qualifies(lines.front())) band(lines.front(), r.Y, gy);
  float end = gy + static_cast<float>(lines.size()) * ch;
  if (r.Y + r.H > end && qualifies(lines.back())) band(lines.back(), end, r.Y + r.H);
}

// An over colour with alpha above 0 replaces the colours of glyphs, box cells and decorations
// alike; the default value keeps each one's own.
void view::drawText(Canvas& p, const rowCache& line, float gx, float ry, float cw, float ch, float base,
                    ui::Color over) {
  bool overriding = over.A > 0;
  for (const glyphRun& run : line.runs) p.Glyphs(run.glyphs, gx, ry + base, overriding ? over : run.c, font.thicken);
  for (const boxCell& b : line.boxes) {
    drawBox(p, b.r, {gx + static_cast<float>(b.x) * cw, ry, cw, ch}, overriding ? over : b.c);
  }
  for (deco d : line.decos) {
    if (overriding) d.c = over;
    drawDeco(p, d, gx, ry, cw, ch, base);
  }
}

// True in the second half of each cycle: 700 ms after blinkStart the cursor is off, at 1300 ms it
// is on again. It stays on without focus and once blinkFor has passed; a negative blinkFor blinks
// without end.
bool view::blinkedOff(base::MonoTime now) const {
  if (!focused || !cursor.Blinking) return false;
  auto since = now - blinkStart;
  return (blinkFor.count() < 0 || since < blinkFor) && since >= std::chrono::nanoseconds(0) &&
         since % kBlinkCycle >= kBlinkHalf;
}

cursorShape view::cursorRect(base::MonoTime now, float gx, float gy, float cw, float ch) const {
  cursorShape out;
  // The shape returned here has no area and no block, so draw paints no cursor. Composed text
  // takes the cursor's place.
  if (!cursor.InView || !cursor.Visible || !preedit.empty() || blinkedOff(now)) return out;
  const Theme& th = *(theme ? theme : builtinTheme(true));
  // A colour set in the emulator comes first, then the theme's, then the foreground.
  out.c = colors.HasCursor ? opaque(colors.Cursor) : set(th.Cursor) ? th.Cursor : opaque(colors.Foreground);
  out.text = set(th.CursorText) ? th.CursorText : opaque(colors.Background);
  int x = cursor.X;
  // On the second half of a wide character the cursor moves back to its first cell and is drawn
  // two cells wide below.
  if (cursor.WideTail && x > 0) --x;
  out.col = x;
  float w = cw;
  if (cursor.Y >= 0 && static_cast<size_t>(cursor.Y) < lines.size()) {
    const auto& wide = lines[static_cast<size_t>(cursor.Y)].wide;
    if (std::find(wide.begin(), wide.end(), static_cast<uint16_t>(x)) != wide.end()) w = 2 * cw;
  }
  out.r = {gx + static_cast<float>(x) * cw, gy + static_cast<float>(cursor.Y) * ch, w, ch};
  int style = cursor.Style;
  // Without focus a block becomes a hollow box; a bar or an underline keeps its shape.
  if (style == 1 && !focused) style = 3;
  // 1.5 units rounded to whole device pixels and never less than one: 3 pixels at scale 2, 2
  // pixels at scale 1.
  float e = std::max(std::round(1.5f * scale), 1.0f) / scale;
  switch (style) {
    case 0: out.r.W = e; break;
    case 2:
      out.r.Y += out.r.H - e;
      out.r.H = e;
      break;
    case 3: out.hollow = true; break;
    default: out.block = true; break;
  }
  return out;
}

void view::drawDeco(Canvas& p, const deco& d, float gx, float ry, float cw, float, float base) {
  const float s = scale;
  float fontPx = font.size * s;
  float T = std::max(std::round(fontPx / 14), 1.0f) / s;
  float u = std::max(std::round(fontPx / 10), 1.0f);
  float y = ry + base + u / s;
  float x0 = gx + static_cast<float>(d.x0) * cw, x1 = gx + static_cast<float>(d.x1) * cw;
  switch (d.kind) {
    case decoDouble:
      p.Fill({x0, y - T, x1 - x0, T}, d.c);
      p.Fill({x0, y + T, x1 - x0, T}, d.c);
      break;
    case decoCurly: {
      float A = 1.5f * T;
      // Eight segments a cell and one full wave a cell; a span too narrow for one segment is left
      // out, which also avoids dividing by 0 below.
      int n = static_cast<int>(8 * (x1 - x0) / cw);
      if (n < 1) break;
      Path path;
      path.MoveTo(x0, y);
      for (int i = 1; i <= n; ++i) {
        float x = x0 + static_cast<float>(i) * (x1 - x0) / static_cast<float>(n);
        path.LineTo(x, y + A * std::sin(2 * 3.1415927f * (x - x0) / cw));
      }
      p.StrokePath(path, T, d.c);
      break;
    }
    case decoDotted:
      // Dots and gaps are both one thickness wide, and the last dot is cut at the span's end.
      for (float x = x0; x < x1; x += 2 * T) p.Fill({x, y, std::min(T, x1 - x), T}, d.c);
      break;
    case decoDashed:
      // Two dashes a cell, each a quarter of a cell long.
      for (float x = x0; x < x1; x += cw / 2) p.Fill({x, y, std::min(cw / 4, x1 - x), T}, d.c);
      break;
    case decoStrike: p.Fill({x0, ry + base - 0.3f * font.size, x1 - x0, T}, d.c); break;
    case decoOverline: p.Fill({x0, ry, x1 - x0, T}, d.c); break;
    default: p.Fill({x0, y, x1 - x0, T}, d.c); break;
  }
}

// Shows text still being composed at the cursor, over the cells there: their place is filled with
// the background first, and a line one device pixel thick marks the text as unfinished.
void view::drawPreedit(Canvas& p, float gx, float gy, float cw, float ch, float base) {
  std::vector<text::Glyph> g = shapeLine(*sys, base::utf8::ToRunes(preedit), fonts[0]);
  float w = 0;
  // The width is the furthest end of a glyph and not the sum of advances, so glyphs placed out of
  // order are covered too.
  for (const text::Glyph& x : g) w = std::max(w, x.X + x.Advance);
  float x = gx + static_cast<float>(cursor.X) * cw, y = gy + static_cast<float>(cursor.Y) * ch;
  p.Fill({x, y, w, ch}, opaque(colors.Background));
  p.Glyphs(g, x, y + base, opaque(colors.Foreground), font.thicken);
  p.Fill({x, y + ch - 1 / scale, w, 1 / scale}, opaque(colors.Foreground));
}

void view::drawScrollbar(Canvas& p, ui::Rect r) {
  if (!inView && !barHeld) return;
  float ch = scale > 0 ? static_cast<float>(cellH) / scale : 0;
  float offset = static_cast<float>(scrollbar.Offset);
  // The pull counts as a part of a row, so the thumb moves smoothly with the grid: offset 10 with
  // half a row pulled gives 9.5. It does not go below 0.
  if (ch > 0) offset = std::max(0.0f, offset - pull / ch);
  p.Scrollbar({r, false, static_cast<float>(scrollbar.Len), static_cast<float>(scrollbar.Total), offset},
              {barHeld, opaque(colors.Foreground)});
}

}  // namespace vexa::terminal
