// The find bar over a terminal pane: a query field, the match count and the buttons that
// step and close. The terminal searches and highlights; browser panes share the state and
// step through find-in-page.

#include <memory>
#include <string>

#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/tools/findbar.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/media.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// The 24 is the bar's 12 points of margin on each side. From 374 points of room the full bar fits;
// below that it spans the pane and drops parts as room runs out. A pane 300 wide leaves 276 and
// keeps all; 200 leaves 176 and loses the arrows; 150 leaves 126 and loses the icon too.
findFit fitFind(float paneW) {
  findFit f;
  if (paneW <= 0) return f;
  const float a = paneW - 24;
  if (a >= 374) return f;
  f.narrow = true;
  f.arrows = a >= 194;
  f.icon = a >= 130;
  return f;
}

// Without a selected session or a focused pane nothing changes. Moving to another pane ends the
// search in the old one, while the query stays for findBar to start in the new one.
void App::openFind() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  const std::string p = focusOf(*s);
  if (p.empty()) return;
  if (!find.pane.empty() && find.pane != p) {
    if (auto t = termFor(find.pane)) t->EndSearch();
  }
  find.pane = p;
  find.focus = true;
}

// With the bar closed this only opens it; the first step takes a second call.
void App::findStep(bool back) {
  if (find.pane.empty()) {
    openFind();
    return;
  }
  if (isBrowser(find.pane)) {
    findInPage(find.pane, true, back);
    return;
  }
  if (auto t = termFor(find.pane)) back ? t->SearchPrevious() : t->SearchNext();
}

void App::closeFind() {
  // A copy, because find.pane is cleared before the keyboard goes back to that pane.
  const std::string p = find.pane;
  if (p.empty()) return;
  if (auto t = termFor(p)) t->EndSearch();
  stopFindInPage(p);
  find.pane.clear();
  ref(p).Focus();
}

ui::Element App::findRow(ui::Context& c, const palette& pal, bool narrow) {
  c.Key("find");
  ui::Element bar = ui::Row(c)
                        .Absolute()
                        .Top(8)
                        .Right(12)
                        .Height(36)
                        .Padding(0, 4, 0, 12)
                        .Gap(4)
                        .AlignItems(ui::Center)
                        .Radius(14)
                        .Background(pal.popover)
                        .Label(loc::FindLabel());
  if (narrow) bar.Left(12);
  floating(bar, pal);
  // Deferred because this runs while the bar is being built, and closing clears the state the
  // build still reads.
  if (bar.Shortcut(0, ui::KeyEscape)) defer_([this] { closeFind(); });
  return bar;
}

// Runs once per request: the flag is cleared first, so later frames leave the person's own
// selection alone. The whole query is selected, so typing replaces it. The end is counted in
// runes, not bytes: "é" counts as 1, not 2.
void App::takeFindFocus(ui::Element& in) {
  if (!find.focus) return;
  find.focus = false;
  in.Focus();
  in.SetTextSelection(0, static_cast<int>(base::utf8::RuneCount(find.query)));
}

ui::Element findCount(ui::Context& c, const palette& pal, const std::string& count) {
  return ui::Text(c, count)
      .FontSize(12)
      .FontFeatures("tnum")
      .TextColor(pal.textFaint)
      .SingleLine()
      .TextAlign(ui::End)
      .Margin(0, 4, 0, 0);
}

void App::findBar(ui::Context& c, const palette& pal, const std::string& pane,
                  const std::shared_ptr<vexa::terminal::Terminal>& t) {
  if (!t) return;
  // A query carried over from another pane or a closed bar searches at once.
  if (!find.query.empty() && find.query != t->SearchStatus().Text) t->Search(find.query);

  const findFit fit = fitFind(ref(pane).Bounds(c).W);
  findRow(c, pal, fit.narrow).Children([&] {
    if (fit.icon) ui::Icon(c, searchIcon()).Size(14, 14).TextColor(pal.textMuted).Shrink(0);
    c.Key("q");
    ui::Element in = c.TextInputBase(&find.query).FontSize(13).Placeholder(loc::FindPlaceholder()).Bind(&find.input);
    capPaste(in, lineKind::search, toaster());
    if (fit.narrow) {
      in.Basis(180).Shrink(1).MinWidth(56);
    } else {
      in.Width(180).Shrink(0);
    }
    takeFindFocus(in);
    // Also runs when the field is emptied, which ends the search; the check at the top of findBar
    // skips an empty query and would leave the old highlights.
    if (in.Changed()) t->Search(find.query);
    if (in.Submitted()) (c.Modifiers() & ui::ModShift) != 0 ? t->SearchPrevious() : t->SearchNext();

    const vexa::terminal::SearchStatus st = t->SearchStatus();
    std::string count;
    if (!find.query.empty()) {
      if (st.Total > 0) {
        count = loc::FindCount(std::to_string(st.Selected), std::to_string(st.Total));
      } else if (!st.Searching) {
        // Shown only once the search has finished, so a search still running with nothing found
        // yet leaves the count blank.
        count = loc::FindNoMatches();
      }
    }
    // Built even when the text is empty; in the wide bar its minimum width then keeps the field
    // and buttons from shifting as counts come and go.
    ui::Element n = findCount(c, pal, count);
    if (fit.narrow) {
      n.Ellipsis("…").Shrink(1).MinWidth(0);
    } else {
      n.MinWidth(56).Shrink(0);
    }
    if (fit.arrows) {
      // The handler holds its own shared pointer, so the terminal outlives the build that made the
      // button.
      iconButton(c, "next", chevronUpIcon(), withKeys(loc::ActionFindNext(), keys("find.next")), pal,
                 [t] { t->SearchNext(); });
      iconButton(c, "previous", chevronDownIcon(), withKeys(loc::ActionFindPrevious(), keys("find.previous")), pal,
                 [t] { t->SearchPrevious(); });
    }
    iconButton(c, "close", closeIcon(), loc::FindClose(), pal, [this] { defer_([this] { closeFind(); }); });
  });
}

}  // namespace dravo::app
