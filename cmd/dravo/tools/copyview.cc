// The copy-mode view in place of a pane's terminal: the shown rows in the terminal's colours
// and font with the cursor, the selection, the search hits or the hint labels, a status line,
// and the element that turns keys and the mouse into copy-mode keys.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/keys/keynames.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/tools/copymode.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/widgets.h"
#include "vexa/window.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// How a drawn cell stands out, the stronger state first.
enum cellState : int { cellPlain = 0, cellHit = 1, cellSelected = 2, cellCursor = 3 };

// The room around the rows, in points.
constexpr float padY = 6, padX = 10;

}  // namespace

// Turns one event into zero or more calls of key and returns whether the event was used up. A key
// press is used up even when it calls nothing, so it does not travel on to other handlers; pointer
// events return false and are left to the caller.
bool overlayKeys(const ui::InputEvent& ev, const std::function<void(const std::string&)>& key) {
  if (ev.Kind == ui::InputKeyDown) {
    // The character comes as text, where the person's layout decided it.
    if (byText(ev.Mods, ev.Key) || ((ev.Mods == 0 || ev.Mods == ui::ModShift) && ev.Key == ui::KeySpace)) return true;
    // A press without a name, such as one keyString does not know, is swallowed without a call.
    if (auto name = keyString(ev.Mods, ev.Key)) key(*name);
    return true;
  }
  if (ev.Kind == ui::InputText) {
    // One call per character, so the text "ab" gives "a" and then "b". A blank is called "space",
    // the same name copyKey gets elsewhere.
    for (char32_t r : base::utf8::ToRunes(ev.Text)) key(r == U' ' ? std::string("space") : base::utf8::Encode(r));
    return true;
  }
  return false;
}

// Runs once a frame and builds the view from the mode's current state. Sizes come from the frame
// before: the element's bounds set how many rows are shown, and the paint scale sets the cell
// size, so the first frame works with defaults.
void App::copyView(ui::Context& c, const palette& pal) {
  if (!cm) return;
  copyMode& m = *cm;
  std::shared_ptr<termEntry> e;
  if (auto it = terms.find(m.pane); it != terms.end()) e = it->second;

  const float size = set.FontSize;
  // An estimate from the font size until the terminal's own cell is known: size 14 with a line
  // height of 1 gives ceil(18.48) = 19 by ceil(8.4) = 9.
  float rowH = std::ceil(set.LineHeight * size * 1.32f);
  float cellW = std::ceil(0.6f * size);
  if (e && e->stream && cmScale > 0) {
    auto [w, h] = e->stream->CellSize();
    // The stream measures in device pixels and the layout in points, so an 18-pixel cell at scale
    // 2 is 9. The check on cmScale above prevents a division by zero before the first paint.
    if (h > 0) rowH = static_cast<float>(h) / cmScale;
    if (w > 0) cellW = static_cast<float>(w) / cmScale;
  }

  // One row's height stays free for the status line.
  if (const float H = m.ref.Bounds(c).H; H > 0) {
    // A height of 600 with rows of 20 gives (600 - 12 - 20) / 20, cut to 28 rows. When the number
    // changes, clamp has to bring the cursor back into the view; a height too small for a single
    // row keeps the old number.
    const int n = static_cast<int>((H - 2 * padY - rowH) / rowH);
    if (n > 0 && n != m.shown) {
      m.shown = n;
      m.clamp();
    }
  }
  const std::string family = termFont().Family;

  const looksPtr both = currentLooksOf(*this);
  const vexa::terminal::Theme& th = *(pal.dark ? both->dark : both->light)->term;
  // The styles follow the look: the anchors are read again when light and dark swap.
  if (!m.hist.empty() && pal.dark != m.dark) {
    anchoredRows h = historyRows(m.hist, th, m.cols);
    // Anchors are looked up by row number, so a new set is taken only if it has one for each row.
    // m.dark is set in either case, otherwise the whole history would be read again on every
    // frame.
    if (h.anchors.size() == static_cast<size_t>(m.rowCount())) m.anchors = std::move(h.anchors);
    m.dark = pal.dark;
  }
  const ui::Color fg0 = th.Foreground, bg0 = th.Background;
  const ui::Color selBg = th.Selection == ui::Color{} ? th.Foreground.Alpha(0.33f) : th.Selection;
  const ui::Color selText = th.SelectionText;

  // floor, not a plain cast, so that a pointer in the padding above the rows gives -1 and not 0.
  // The result may lie outside the text, and the caller clamps it. The cell size is captured by
  // value because the handler runs after copyView has returned.
  auto cellAt = [rowH, cellW](const copyMode& cm0, const ui::InputEvent& ev) {
    return std::pair<int, int>{cm0.top + static_cast<int>(std::floor((ev.Y - padY) / rowH)),
                               static_cast<int>(std::floor((ev.X - padX) / cellW))};
  };
  auto input = [this, cellAt](const ui::InputEvent& ev) {
    // Copy mode closed since the last frame, and this view still has the keyboard until the
    // next: what is typed meanwhile belongs to the pane.
    if (!cm) return keepInput(ev);
    if (overlayKeys(ev, [this](const std::string& k) {
          // Checked for each key, as one text event can hold several characters and the first may
          // close copy mode.
          if (cm) copyKey(k);
        })) {
      return true;
    }
    if (ev.Kind == ui::InputPointerUp) return true;
    if (ev.Kind != ui::InputPointerDown && ev.Kind != ui::InputPointerMove) return false;
    copyMode& cur = *cm;
    const bool usable = ev.Button == 0 && cur.hints.empty() && !cur.searching;
    // While hints or the search prompt are open the mouse must not move the cursor: a press is
    // swallowed, other movement is left to others.
    if (!usable) return ev.Kind == ui::InputPointerDown;
    std::tie(cur.cy, cur.cx) = cellAt(cur, ev);
    cur.clamp();
    // A press drops the selection and puts the anchor under the pointer; moving on to another cell
    // then starts a character selection from there. A click without movement therefore selects
    // nothing.
    if (ev.Kind == ui::InputPointerDown) {
      cur.visual = visualNone;
      cur.ay = cur.cy;
      cur.ax = cur.cx;
    } else if (cur.visual == visualNone && (cur.cy != cur.ay || cur.cx != cur.ax)) {
      cur.visual = visualChars;
    }
    cur.message.clear();
    if (win) win->Invalidate();
    return true;
  };

  c.Key("copymode");
  // Filled in while the children are built and read after them, so the view can point to it; it
  // stays invalid when no search is open.
  ui::Element prompt;
  ui::Element view = ui::Column(c);
  view.Grow(1)
      .MinHeight(0)
      .AlignItems(ui::Stretch)
      .Padding(padY, padX)
      .Focusable()
      .FocusRing(false)
      .AutoFocus()
      .Bind(&m.ref)
      .Clip()
      .Label(loc::CopyModeLabel())
      .HandleInput(input)
      .TextCaret(ui::Rect{})
      .Draw([this](ui::Painter& p, ui::Rect) {
        const float scale = p.Scale();
        // The scale is known only while painting, after this frame's sizes were chosen, so a new
        // value asks for another frame. Comparing first keeps that from repeating endlessly.
        if (scale > 0 && scale != cmScale) {
          cmScale = scale;
          if (win) win->Invalidate();
        }
      })
      .Children([&] {
        ui::Column(c).Grow(1).Shrink(1).MinHeight(0).Children([&] {
          const int end = std::min(m.rowCount(), m.top + m.shown);
          for (int y = m.top; y < end; ++y) {
            std::vector<ui::Span> spans;
            if (!m.hints.empty()) {
              spans = m.hintSpans(y, pal);
            } else {
              const std::u32string& r = m.row(y);
              const int len = static_cast<int>(r.size());
              int from = 0, to = 0;
              bool sel = false;
              std::tie(from, to, sel) = m.span(y);
              std::vector<bool> hit(r.size(), false);
              const int qn = static_cast<int>(base::utf8::RuneCount(m.query));
              // hits gives the column where each hit starts and qn its length in characters: "foo"
              // in "bar foo" marks 4, 5 and 6.
              for (int x : m.hits(y)) std::fill_n(hit.begin() + x, qn, true);
              // Only the shown rows' styles are made, from where each row starts in the history.
              const styleRow built = static_cast<size_t>(y) < m.anchors.size()
                                         ? stylesAt(m.hist, m.anchors[static_cast<size_t>(y)], r.size(), th)
                                         : styleRow{};
              const styleRow* st = built.empty() ? nullptr : &built;
              auto stateOf = [&](int i) {
                // The order decides what shows when states overlap: the cursor stays visible
                // inside a selection, and a selection covers the search hits in it.
                if (y == m.cy && i == m.cx) return cellCursor;
                if (sel && i >= from && i < to) return cellSelected;
                if (i < len && hit[static_cast<size_t>(i)]) return cellHit;
                return cellPlain;
              };
              auto styleOf = [&](int i) {
                return st != nullptr && static_cast<size_t>(i) < st->size() ? (*st)[static_cast<size_t>(i)] : cellStyle{};
              };
              // Reaches one cell past the text when the cursor stands there: 3 characters with the
              // cursor at column 3 make 4 cells. It is at least 1, so an empty row still has a
              // cell for its selection to show in.
              const int n = std::max(len, m.cx + 1);
              // Neighbouring cells with the same state and style become one span: "abcdef" in a
              // single style with the cursor on the c gives "ab", "c" and "def".
              for (int i = 0; i < n;) {
                const cellState s0 = stateOf(i);
                const cellStyle c0 = styleOf(i);
                int j = i + 1;
                while (j < n && stateOf(j) == s0 && styleOf(j) == c0) ++j;
                std::u32string text;
                for (int k = i; k < j; ++k) text.push_back(k < len ? r[static_cast<size_t>(k)] : U' ');
                ui::Span sp = c0.span(base::utf8::FromRunes(text), fg0, bg0);
                if (s0 == cellHit) {
                  sp.Background = pal.attention.Alpha(0.35f);
                } else if (s0 == cellSelected) {
                  sp.Background = selBg;
                  // The text keeps its own colours unless the theme names one for selected text.
                  if (selText != ui::Color{}) sp.Color = selText;
                } else if (s0 == cellCursor) {
                  sp.Background = pal.accentFill;
                  sp.Color = pal.accentInk;
                }
                spans.push_back(std::move(sp));
                i = j;
              }
            }
            // Hint rows can come back without spans; a single blank gives such a row something to
            // lay out.
            if (spans.empty()) {
              spans.emplace_back();
              spans.back().Text = " ";
            }
            c.Key(y);
            // A fixed height without wrapping or shrinking keeps the rows on the grid that cellAt
            // divides by; otherwise a click would land on the wrong row.
            c.RichText(spans).Font(family).FontSize(size).TextColor(pal.text).Height(rowH).NoWrap().Shrink(0);
          }
        });

        c.Key("status");
        ui::Row(c).Height(rowH + 6).Shrink(0).Gap(10).AlignItems(ui::Center).Children([&] {
          std::string mode = loc::CopyModeNormal();
          if (m.visual == visualChars) mode = loc::CopyModeVisual();
          else if (m.visual == visualLines) mode = loc::CopyModeVisualLine();
          else if (m.visual == visualBlock) mode = loc::CopyModeVisualBlock();
          else if (!m.hints.empty()) mode = loc::CopyModeHints();
          chip(c, pal, pal.accent.Alpha(0.18f), pal.accent, [&] {
            ui::Text(c, mode).FontSize(12).FontWeight(600).TextColor(pal.accent).SingleLine();
          }).Shrink(0);
          if (m.searching) {
            // A field of its own to assistive technology, holding what is typed.
            prompt = ui::Text(c, std::string(m.back ? "?" : "/") + m.editing + "▏")
                         .Font(family)
                         .FontSize(12.5f)
                         .TextColor(pal.text)
                         .SingleLine()
                         .Role(ui::Role::TextField)
                         .Label(loc::CommonSearch())
                         .Value(m.editing);
          } else if (!m.message.empty()) {
            ui::Text(c, m.message).FontSize(12).TextColor(pal.textMuted).SingleLine().Ellipsis("…").Shrink(1).MinWidth(0);
          }
          ui::Spacer(c);
          // Row and column are counted from zero inside and shown from one.
          ui::Text(c, loc::CopyModeWhere(m.cy + 1, static_cast<int64_t>(m.rowCount()), m.cx + 1))
              .FontSize(12)
              .FontFeatures("tnum")
              .TextColor(pal.textMuted)
              .SingleLine()
              .Shrink(0);
        });
      });
  // The keys the view takes go to the search prompt while it is open.
  if (prompt.Valid()) view.ActiveDescendant(prompt);
}

}  // namespace dravo::app
