// A browser pane's card: the navigation bar with the address field, the web view, the error
// banner and the find bar over it.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "cmd/dravo/browser/browser.h"
#include "cmd/dravo/tools/findbar.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "vexa/mainloop.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

constexpr ui::Cursor cursorText = 2, cursorGrab = 10;

// The action runs inside this call when the button is clicked, so callers may capture pointers
// that hold just for the frame. A disabled button keeps its place, label and tooltip but ignores
// clicks. Pressed is tested before hovered, so its look wins while the pointer is over the button.
void navButton(ui::Context& c, const palette& pal, std::string_view key, const ui::SVG& icon, std::string_view label,
               bool enabled, const std::function<void()>& action) {
  c.Key(key);
  ui::Element b = ui::Box(c).Width(28).Height(26).Radius(6).Shrink(0).Justify(ui::Center).AlignItems(ui::Center);
  b.Label(label);
  ui::Tooltip(b, label);
  ui::Color ink = pal.textMuted;
  if (!enabled) {
    ink = pal.textFaint.Alpha(0.6f);
  } else if (b.Pressed()) {
    b.Background(pal.rowHover.Alpha(0.12f));
  } else if (b.Hovered()) {
    b.Background(pal.rowHover);
    ink = pal.text;
  }
  b.Children([&] { ui::Icon(c, icon).Size(16, 16).TextColor(ink); });
  if (enabled && b.Clicked()) action();
}

}  // namespace

// Draws the bar, then the body under it, and returns whether the pane is being dragged by the grip
// in its address field. The body shows one of four things: the blank page, a message that there is
// no view, a message that the page stopped, or the web view with its banner and find bar.
bool App::paneBrowser(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown, const proto::Session& s,
                      const proto::Pane& p, bool top, bool left, bool right, bool multi, bool focused, bool hovered) {
  webEntry& e = ensureWeb(p);
  // The frame shows the page as it was when it began: on the blank page the bar's field
  // holds the pane's handle, which the page takes only in the next frame.
  const bool blank = e.url == blankPage;
  bool dragging = false;
  browserBar(c, pal, bar, shown, s, p, e, top, left, right, multi, focused, hovered, dragging);
  // The bar has just sent an address, but the body below still draws the blank page, so another
  // frame is needed to show the new one.
  if (blank && e.url != blankPage) c.AnimationFrame();

  // The pane's handle belongs to the web view on a page and to the address field on the blank
  // page, so focusing it reaches whichever the pane has.
  ui::Handle& h = ref(p.ID);
  c.Key("body");
  ui::Box(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Children([&] {
    if (blank) {
      ui::Column(c).Grow(1).Gap(10).Justify(ui::Center).AlignItems(ui::Center).Children([&] {
        ui::Icon(c, globeIcon()).Size(36, 36).TextColor(pal.textFaint);
        ui::Text(c, loc::BrowserBlank()).FontSize(13).TextColor(pal.textMuted);
      });
      return;
    }
    if (!e.view) {
      message(c, pal, loc::BrowserCantShow(), e.err, "", nullptr);
      return;
    }
    if (e.stopped) {
      message(c, pal, loc::BrowserStopped(), loc::BrowserStoppedDetail(), loc::BrowserReload(),
              [en = &e] { en->reload(); });
      return;
    }
    c.Key("web");
    ui::Element web = ui::WebView(c, e.view.get()).Grow(1).Bind(&h);
    // The request outlasts frames that return above without drawing the view. Clearing it as it is
    // read makes the page take the keys once, not again in each frame.
    if (std::exchange(e.focusPage, false)) h.Focus(c);
    if (web.Pressed() && focusOf(s) != p.ID) setFocus(s, p.ID);
    if (!e.err.empty()) browserError(c, pal, e);
    if (find.pane == p.ID) browserFind(c, pal, p.ID, e);
  });

  // The field's handle on the blank page: the page, not shown, never takes the keys from it.
  if (h.Focused(c) && !blank) {
    // Remembers that the keys have already been handed over, so the view's own Focus is posted
    // once per gain and not in each frame. The posted call carries its own copy of the view
    // pointer instead of reaching through the entry later.
    if (!e.focused) {
      e.focused = true;
      if (e.live()) vexa::postMain([v = e.view] { v->Focus(); });
      if (focusOf(s) != p.ID) setFocus(s, p.ID);
    }
  } else {
    e.focused = false;
  }
  return dragging;
}

// Shares out the bar's width in a fixed order: forward, reload, pane controls, the right sidebar's
// button. Each stays only if the width still left covers it, and the rest widens the address. With
// every flag on, w 200, edges 20, no room and controls 56, 64 is left: forward and reload take 30
// each, the 4 remaining fit neither of the others, and the address gets at least 68. At w 400 all
// four fit and the address gets 120.
browserBarPlan planBrowserBar(float w, float edges, float room, float controls, bool showRight) {
  browserBarPlan plan;
  plan.showRight = showRight;
  // Without a width there is nothing to share out, so the plan keeps its starting values.
  if (w <= 0) return plan;
  // The bar's items and their gap of 2: back, the two spacers, the address at its least.
  constexpr float gap = 2, button = 28 + gap, spacer = 8 + gap, least = 64, full = 120;
  float left = w - edges - room - button - 2 * spacer - gap - least;
  const auto admit = [&](bool& on, float width) {
    on = on && left >= width;
    if (on) left -= width;
  };
  admit(plan.forward, button);
  admit(plan.reload, button);
  admit(plan.controls, controls);
  // This button stands in the inner row, which sets no gap, so it costs 28 and not 30.
  admit(plan.showRight, button - gap);
  // Stays between 64 and 120. When even the fixed items do not fit, left is negative and the clamp
  // keeps the address at 64.
  plan.addressMin = least + std::clamp(left, 0.0f, full - least);
  return plan;
}

// Sets dragging when the grip is being dragged and otherwise leaves it alone, so the caller must
// start it at false. It can also change e.url, by sending the address typed.
void App::browserBar(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown, const proto::Session& s,
                     const proto::Pane& p, webEntry& e, bool top, bool left, bool right, bool multi, bool focused,
                     bool hovered, bool& dragging) {
  const bool topLeft = top && left, corner = top && right;
  const bool blank = e.url == blankPage;
  float pad = 10, strip = 0;
  bool compact = false;
  if (topLeft) {
    std::tie(strip, compact) = stripRoom(c, s, p.ID);
    pad = chrome.headerPad + strip - 6;
  }
  // Loading is polled: while it lasts, a drawn frame syncs the entry's navigation state and books
  // a wake half a second on. Once e.loading is false, none is booked here.
  if (e.loading) {
    e.syncNav();
    c.After(500ms);
  }

  // A narrow card gives up what does not fit, so that nothing runs under the window's own
  // buttons; the pane controls are counted whether shown or not, so hovering moves nothing.
  const float room = corner && ownControls && win ? std::max(controlsW + 2 - side.barW, 0.0f) : 0;
  // Edges are the row's own left and right padding. The controls count as four buttons of 28 with
  // several panes, 112 in all, and as two, 56, with one.
  const browserBarPlan plan =
      planBrowserBar(cardWidth(c, p.ID), pad + 10, room, (multi ? 4 : 2) * 28.0f, corner && !rightShown());

  c.Key("hdr");
  ui::Element hdr = ui::Row(c).Height(44).Shrink(0).AlignItems(ui::Center).Gap(2).Padding(0, 10, 0, pad);
  // A press on the bar of a pane without focus selects it and gives its handle the keys: the page,
  // or the address field while the pane is blank.
  if (!focused && hdr.Pressed()) {
    setFocus(s, p.ID);
    ref(p.ID).Focus(c);
  }
  hdr.Children([&] {
    if (topLeft) sidebarButtons(c, pal, bar, shown, s, strip > 0, compact);
    webEntry* en = &e;
    navButton(c, pal, "back", chevronLeftIcon(), loc::BrowserBack(), e.back, [en] {
      if (en->live()) en->view->Page()->GoBack();
    });
    if (plan.forward) {
      navButton(c, pal, "forward", chevronIcon(), loc::BrowserForward(), e.fwd, [en] {
        if (en->live()) en->view->Page()->GoForward();
      });
    }
    // Stop takes reload's place under the same plan flag, so the bar's layout stays put as a page
    // starts and ends loading.
    if (plan.reload && e.loading) {
      navButton(c, pal, "stop", closeIcon(), loc::BrowserStop(), true, [en] {
        if (en->live()) en->view->Page()->Stop();
        // Cleared at once, so that the reload button returns without waiting for the page to
        // report.
        en->loading = false;
      });
    } else if (plan.reload) {
      navButton(c, pal, "reload", reloadIcon(), loc::BrowserReload(), e.view != nullptr && !blank,
                [en] { en->reload(); });
    }
    c.Key("drag-l");
    ui::Element gapL = ui::Box(c).Width(8).Shrink(0).AlignSelf(ui::Stretch);
    if (top) gapL.DragWindow();

    // The address field.
    c.Key("address");
    // With a grow weight of 100 against 1 for the spacer on its right, the field takes nearly all
    // free width. Past 760 the spacer takes the rest, which on a top card is room to drag the
    // window by.
    ui::Element row = ui::Row(c)
                          .Grow(100)
                          .MinWidth(plan.addressMin)
                          .MaxWidth(760)
                          .Height(28)
                          .Padding(0, 10, 0, 4)
                          .Gap(3)
                          .Radius(8)
                          .AlignItems(ui::Center)
                          .Background(pal.chip)
                          .Cursor(cursorText);
    row.Children([&] {
      c.Key("grip");
      ui::Element grip = ui::Box(c).Width(22).Height(22).Radius(6).Shrink(0).Justify(ui::Center).AlignItems(
          ui::Center);
      ui::Color ink = pal.textFaint;
      // With a single pane there is nowhere to move it, so the grip is then just the place of the
      // site icon.
      if (multi) {
        grip.Drag(paneDrag{s.ID, p.ID});
        ui::Tooltip(grip, loc::PaneDragTip());
        if (grip.Dragging()) {
          // Told to the caller and also read further down, where it hides the pane controls during
          // the drag.
          dragging = true;
          motion.dragging = p.ID;
          floating(grip.Background(pal.popover), pal);
        } else if (grip.Hovered()) {
          grip.Background(pal.rowHover).Cursor(cursorGrab);
          ink = pal.textMuted;
        }
      }
      const vexa::ui::ImageSource* icon = blank ? nullptr : faviconOf(e);
      grip.Children([&] {
        if (icon != nullptr) {
          ui::Element::of(ui::coreImage(c.runtime()->c, icon)).Size(14, 14).Radius(4);
        } else {
          ui::Icon(c, globeIcon()).Size(14, 14).TextColor(ink);
        }
      });

      c.Key("in");
      ui::Element in = c.TextInputBase(&e.address)
                           .Grow(1)
                           .MinWidth(0)
                           .FontSize(13)
                           .Placeholder(loc::BrowserAddress())
                           .Label(loc::BrowserAddress());
      capPaste(in, lineKind::address, toaster());
      // On a page the field has a handle of its own, which the keys land on while it holds them.
      in.Bind(blank ? &ref(p.ID) : &ref(keyed("address-", p.ID)));
      e.editing = in.Focused();
      const float glow = in.Animate("glow", e.editing ? 1 : 0, 120ms);
      if (glow > 0) row.Shadow(0, 0, 0, 3 * glow, pal.accent.Alpha(0.3f * glow));
      // The icon and the padding around the text belong to the row, so a press there starts
      // editing too.
      if (row.Pressed() && !e.editing) in.Focus();
      // A request to edit the address, met once. The whole text is selected, so the first key
      // typed replaces it.
      if (e.focusAddress) {
        e.focusAddress = false;
        // Asked for after an address was sent (Super+L as the page comes): the page waiting
        // for the keys in this same frame must not take them from the field.
        e.focusPage = false;
        in.Focus();
        e.editing = true;
        // The selection counts characters, not bytes: an address with one two-byte letter would
        // otherwise get an end one too far.
        in.SetTextSelection(0, static_cast<int>(base::utf8::RuneCount(e.address)));
        if (focusOf(s) != p.ID) setFocus(s, p.ID);
      } else if (e.editing && focusOf(s) != p.ID) {
        setFocus(s, p.ID);
      }
      if (in.Submitted() && !e.address.empty()) {
        e.load(e.address);
        // Makes paneBrowser see the page's next focus as a new gain, so that it passes the keys to
        // the view again.
        e.focused = false;
        // The blank page's field holds the handle in this frame: the page takes it once shown.
        if (blank) {
          e.focusPage = true;
        } else {
          ref(p.ID).Focus(c);
        }
        tellPage(p.ID, e);
      }
    });
    // Escape drops what was typed: the field returns to the page's address, or to empty on the
    // blank page.
    if (row.Shortcut(0, ui::KeyEscape)) e.address = blank ? std::string() : e.url;
    // While nobody edits, the field follows the page, through links and redirects too. The blank
    // page is left out, so text typed there survives when the field loses the keys. This has to
    // come after the field is drawn, which sets e.editing for the frame.
    if (!e.editing && !blank) e.address = e.url;

    c.Key("drag");
    ui::Element gap = ui::Box(c).Grow(1).MinWidth(8).AlignSelf(ui::Stretch);
    if (top) gap.DragWindow();

    c.Key("buttons");
    ui::Row(c).AlignItems(ui::Center).Shrink(0).Children([&] {
      if (hovered && !dragging && plan.controls) paneControls(c, pal, s, p, true, multi);
      if (plan.showRight) showRightButton(c, pal);
    });
    if (corner) controlsRoom(c, 2);
  });
}

// Lies over the web view instead of above it, so the page keeps its size when the banner comes and
// goes. It is drawn while e.err holds text, which is why closing it just clears that.
void App::browserError(ui::Context& c, const palette& pal, webEntry& e) {
  c.Key("error");
  ui::Element banner = ui::Row(c)
                           .Absolute()
                           .Top(8)
                           .Left(12)
                           .Right(12)
                           .Padding(8, 8, 8, 12)
                           .Gap(8)
                           .Radius(14)
                           .AlignItems(ui::Center)
                           .Background(pal.popover);
  floating(banner, pal);
  webEntry* en = &e;
  banner.Children([&] {
    ui::Text(c, e.err).FontSize(12).TextColor(pal.dangerText).SingleLine().Ellipsis("…").Grow(1).MinWidth(0);
    c.Key("retry");
    ui::Element retry = ui::Box(c).Height(28).Radius(8).Padding(0, 10).Shrink(0).AlignItems(ui::Center).Justify(
        ui::Center);
    retry.Background(retry.Hovered() ? pal.controlHover : pal.control);
    retry.Children([&] { ui::Text(c, loc::CommonTryAgain()).FontSize(12).TextColor(pal.text); });
    // Loads the entry's own address, not the field's text, which may be half edited.
    if (retry.Clicked()) en->load(en->url);
    iconButton(c, "dismiss", closeIcon(), loc::CommonClose(), pal, [en] { en->err.clear(); });
  });
}

// The query and its input handle are in find, shared by the app, while the text searched for and
// the match counts belong to the pane's entry.
void App::browserFind(ui::Context& c, const palette& pal, const std::string& pane, webEntry& e) {
  // Searches as the person types.
  if (find.query != e.findText) findInPage(pane, false, false);
  findRow(c, pal, false).Children([&] {
    ui::Icon(c, searchIcon()).Size(14, 14).TextColor(pal.textMuted).Shrink(0);
    c.Key("q");
    ui::Element in = c.TextInputBase(&find.query)
                         .FontSize(13)
                         .Placeholder(loc::FindPlaceholder())
                         .Bind(&find.input)
                         .Width(180)
                         .Shrink(0);
    capPaste(in, lineKind::search, toaster());
    takeFindFocus(in);
    // The second argument steps to another match instead of starting a search, and the third goes
    // backwards. Enter therefore does the same as the next button, and Shift+Enter the same as
    // previous.
    if (in.Submitted()) findInPage(pane, true, (c.Modifiers() & ui::ModShift) != 0);
    std::string count;
    // An empty query leaves the count blank, since saying there are no matches would be wrong
    // before anything is searched.
    if (!find.query.empty()) {
      count = e.found.Matches != 0
                  ? loc::FindCount(std::to_string(e.found.Active), std::to_string(e.found.Matches))
                  : loc::FindNoMatches();
    }
    // The least width keeps the buttons after it from shifting as short counts change.
    findCount(c, pal, count).MinWidth(56).Shrink(0);
    iconButton(c, "previous", chevronUpIcon(), withKeys(loc::ActionFindPrevious(), keys("find.previous")), pal,
               [this, pane] { findInPage(pane, true, true); });
    iconButton(c, "next", chevronDownIcon(), withKeys(loc::ActionFindNext(), keys("find.next")), pal,
               [this, pane] { findInPage(pane, true, false); });
    // Closing is put off through defer_, so that find does not change while this row is still
    // being built from it.
    iconButton(c, "close", closeIcon(), loc::FindClose(), pal, [this] { defer_([this] { closeFind(); }); });
  });
}

}  // namespace dravo::app
