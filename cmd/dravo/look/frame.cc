// The main window's frame: view of App with its per-frame bookkeeping, the root row of the
// sidebar, centre and right panel columns, the slides and crowding of the side columns, the
// overlays in their order and the end-of-frame work; and the shared view pieces.

#include "cmd/dravo/look/frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/toasts.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/look/design.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// Pointer shapes of the platform.
constexpr ui::Cursor columnResize = 16;

}  // namespace

// Cleared when view starts and read when it ends. A time set in between schedules a frame at the
// first whole minute at or after it; the default value schedules nothing.
base::WallTime agoDue{};

float roundPt(float v) { return std::round(v); }

// --- The slide and the layout ----------------------------------------------------------------

float sideSlide::step(ui::Context& c, float target, float width) {
  // The first call takes the target as it is, so a column that starts open does not slide in.
  if (!set) {
    cur = to = target;
    set = true;
  } else if (target != to) {
    // A change of target in mid-slide starts from the position reached, so the column turns round
    // without a jump.
    from = cur;
    to = target;
    // The first frame of a slide already moves.
    start = c.Now() - 8ms;
  }
  if (cur == to) return cur;
  const float k = std::chrono::duration<float>(c.Now() - start) / std::chrono::duration<float>(sidebarMotion().d);
  // Past the duration, or with animations off or reduced motion asked for, the value lands exactly
  // on the target. The equality test above then ends the work on later frames.
  if (k >= 1 || c.Instant() || c.Preferences().ReduceMotion) {
    cur = to;
    return cur;
  }
  cur = from + sidebarMotion().ease(std::max(k, 0.0f)) * (to - from);
  // The remaining distance is measured in points: at width 240 a fraction of 0.999 is 0.24 points
  // from 1, so the slide ends there. Otherwise the next frame must be requested, or the column
  // would stop halfway.
  if (std::abs((to - cur) * width) >= 0.5f) {
    c.AnimationFrame();
    return cur;
  }
  cur = to;
  return cur;
}

// Derives the header and padding sizes from one progress value, so they move together. With width
// 240, progress 0.5, bar.Left 0 and no own controls, sideW is 120, mainPad 4, lead 84 and
// headerPad 170 - 120 - 4 = 46. Closed it is 84 - 8 = 76, open 256 - 240 = 16.
chrome chromeFor(float progress, float width, ui::TitleBar bar) {
  chrome ch;
  const float p = std::clamp(progress, 0.0f, 1.0f);
  ch.sideW = roundPt(p * width);
  // Taken back from the rounded width, so that paddings and opacity match the column as drawn. A
  // zero width would divide by zero.
  ch.shown = width > 0 ? ch.sideW / width : 0;
  ch.mainPad = roundPt(8 * (1 - ch.shown));
  const float lead = bar.Left + (ownControls ? 16.0f : 8.0f) + 16 + 60;
  ch.headerPad = roundPt(lead + ch.shown * (16 + width - lead)) - ch.sideW - ch.mainPad;
  return ch;
}

// --- The frame -------------------------------------------------------------------------------

bool App::rightShown() {
  // A crowded window hides the panel unless it was forced open, while an open ck hides it even
  // then.
  return !pr.Side.empty() && (!side.crowded || side.forced) && !ck.open;
}

// Uses the fleet rectangle if it is at least 220 wide, else the right end of the card without its
// lowest 48 points. A card at X 100, 800 wide and 600 high, gives X 448, width 452, height 552.
std::optional<ui::Rect> App::toastBox() {
  if (!ck.open) return std::nullopt;
  ui::Rect cardR = ck.cardRect;
  if (cardR.W <= 0) return std::nullopt;
  ui::Rect fleet = ck.fleetRect;
  if (fleet.W >= 220) return fleet;
  ui::Rect r = cardR;
  r.H = std::max(0.0f, r.H - 48);
  if (r.W > 452) {
    r.X += r.W - 452;
    r.W = 452;
  }
  return r;
}

void App::toggleSidebar() {
  // With the sidebar crowded but not hidden by preference, only the temporary override flips; the
  // saved preference stays untouched.
  if (leftCrowded && !pr.SidebarHidden) {
    leftForced = !leftForced;
    return;
  }
  const bool wasHidden = pr.SidebarHidden;
  pr.SidebarHidden = !pr.SidebarHidden;
  // When crowded, this point is reached only from the hidden state, so the override is set along
  // with the preference. Without it the crowding would still stand against the request.
  leftForced = leftCrowded ? wasHidden : false;
  savePrefs();
}

// Builds the whole window anew for each frame. Sizes and crowding are settled first because the
// columns read them, then come the columns and overlays, and last the work that needs to know what
// the build has shown.
void App::view(ui::Context& c) {
  sessionLabels();
  const auto started = std::chrono::steady_clock::now();
  if (calm) c.DisableAnimations();
  agoDue = {};
  syncUsage();
  makePaneTexts();
  keyOwnerView(c);

  // A theme switch recolours at once instead of fading every colour.
  currentLooksOf(*this);
  const lookPtr lk = lookFor(c);
  const palette pal = lk->pal;
  // lastPal is empty on the first frame, which therefore does not count as a theme switch.
  if (lastPal && *lastPal != pal) c.DisableAnimations();
  lastPal = pal;
  winTheme = borderless(c, pal);
  c.SetTheme(winTheme);

  cardKey.clear();
  pendingToast.show(c);
  sayStoredFaults(c);
  shortcuts(c);
  keysShortcut(c);
  const ui::TitleBar bar = c.TitleBar();

  ui::Element row = ui::Row(c).Key("frame").Fill().AlignItems(ui::Stretch);
  backdrop(c, row);

  const auto [w, h] = c.Size();
  // Holds the size change only during the frame that notices it. The first size seen is no growth,
  // since winSeen still starts at zero.
  winGrew = {0, 0};
  if (std::pair<float, float>{w, h} != winSeen) {
    if (winSeen.first > 0) winGrew = {w - winSeen.first, h - winSeen.second};
    winSeen = {w, h};
    c.AnimationFrame();
  }

  leftCrowded = w > 0 && (w < 900 || panesCrowded);
  crowdedLast = panesCrowded;
  // The flag was read above as the previous frame's result. It has to be set again during this
  // build to count in the next one.
  panesCrowded = false;
  // An override lasts only as long as the crowding, so a later narrowing starts without it.
  if (!leftCrowded) leftForced = false;

  const float sideWidth = pr.SidebarWidth;
  const float progress = sidebarSlide.step(c, sidebarShown() ? 1 : 0, sideWidth);
  chrome = chromeFor(progress, sideWidth, bar);

  const proto::Session* work = workSession();
  const float rightW = rightWidth();

  // Uses the width the sidebar is heading for, not the sliding one, so that the right panel's
  // crowding is decided once per toggle. At 1200 wide with columns of 240 and 380, 580 remain,
  // which is under 600 and crowded; without the sidebar 820 remain.
  const float leftW = sidebarShown() ? sideWidth : 0;
  side.crowded = w > 0 && (w - leftW - rightW < 600 || crowdedLast);
  if (!side.crowded) side.forced = false;

  const float rightV = row.AnimateTo("right", rightShown() ? 1 : 0, sidebarMotion().anim());
  const float right = work != nullptr ? roundPt(std::clamp(rightV, 0.0f, 1.0f) * rightW) : 0;

  // Panes keep their size while a column slides and get it once the slide ended.
  if ((progress > 0 && progress < 1) || (rightV > 0 && rightV < 1)) {
    // The hold is renewed on every sliding frame. The sliding flag lets the first frame after the
    // slide release it exactly once.
    holdLeases(80ms);
    side.sliding = true;
  } else if (side.sliding) {
    side.sliding = false;
    releaseLeases();
  }

  side.barW = right;
  // The right gap is 8 with the panel closed, 4 halfway and 0 fully open, mirroring mainPad on the
  // left.
  const float edge = roundPt((1 - right / rightW) * 8);
  side.edge = edge;
  side.rowW = w - chrome.sideW - right - chrome.mainPad - edge;
  // showed keeps whether the files panel was built last frame; shown starts false and must be set
  // again by this frame's build.
  side.files.showed = side.files.shown;
  side.files.shown = false;
  // A hidden panel watches no folder; shown again, it lists every folder anew.
  if (!side.files.showed) unfollowFolders();
  side.cf = nullptr;

  row.Children([&] {
    // The sidebar keeps its width while it slides and moves out to the left.
    ui::Element col = ui::Row(c).Key("sidebar-col").Width(chrome.sideW).Shrink(0).AlignItems(ui::Stretch).ClipX();
    const hostPtr& home = local();
    // Dropped folders are taken only with the local host connected and none of these overlays
    // open. The member needs this-> because the local palette has the same name.
    if (home->conn == connReady && home->cl && sidebarShown() && !this->pal.open && !confirm.open &&
        !picker.open) {
      if (auto paths = col.DroppedFiles(); !paths.empty()) {
        openProjectDirs(home, home->cl, paths, true);
      }
      if (col.FileDragOver()) {
        // The same opacity as the sidebar's content, so the drop highlight fades along with it.
        const float op = 0.4f + 0.6f * chrome.shown;
        col.Background(pal.accent.Alpha(0.08f * op));
        const ui::Color line = pal.accent.Alpha(0.55f * op);
        col.DrawOver([line](ui::Painter& p, ui::Rect r) {
          p.Stroke({r.X + 4, r.Y + 4, r.W - 8, r.H - 8}, line, 8, 1);
        });
      }
    }
    col.Children([&] {
      ui::Column(c)
          .Width(sideWidth)
          .Shrink(0)
          .Margin(0, 0, 0, chrome.sideW - sideWidth)
          .Opacity(0.4f + 0.6f * chrome.shown)
          .Children([&] { sidebar(c, pal, bar); });
    });

    // Takes the width the side columns leave; the zero minimum lets it shrink below its content's
    // own width.
    ui::Column(c)
        .Key("main")
        .Grow(1)
        .Shrink(1)
        .MinWidth(0)
        .Padding(8, edge, 8, chrome.mainPad)
        .DragWindow()
        .Children([&] {
          if (chrome.shown > 0.01f) resizeHandle(c, pal);
          card(c, pal, bar, chrome.shown);
        });

    if (right > 0 && work != nullptr) {
      ui::Row(c).Key("right").Width(right).Shrink(0).AlignItems(ui::Stretch).ClipX().Children([&] {
        // Laid out at full width inside the clipped row, so its content is uncovered by the slide
        // instead of being wrapped anew at each step.
        ui::Column(c)
            .Width(rightW)
            .Shrink(0)
            .Opacity(0.4f + 0.6f * right / rightW)
            .Children([&] { rightSidebar(c, pal, *work); });
      });
      rightHandle(c, right);
    }
  });

  keepKeyboard(c);
  mainControls(c, pal, edge);
  keepOverlay(c);
  dropStalePromptToasts(c);

  // The sheet is opened over a comparison, never under one.
  compareView(c, pal);
  spawnView(c, pal);
  paletteView(c, pal);
  warmPalette(c);
  helpView(c, pal);
  transfersView(c, pal);
  sidebarKeysView(c);
  debugView(c, pal);
  scrollbackView(c, pal);
  promptView(c, pal);
  pickerView(c, pal);
  confirmView(c, pal);
  worktreeView(c, pal);
  keysCard(c, pal);
  keySink(c);
  // Over the sheets and dialogs: a notice of what a field of theirs did shows, and is read,
  // while they are open.
  pendingToast.seen(c, toastsAt(c, toastBox()));

  // previewShown must be set during the build to keep the key; a frame that shows no preview
  // forgets it.
  if (!previewShown) previewKey.clear();
  previewShown = false;
  if (!peekShown()) closePeek();
  backupTick(c);

  // Work chosen during the build runs once the whole tree exists; what it queues runs at
  // the next frame.
  if (!later.empty()) {
    // The list is moved out before it runs, because a callback may append to later, which would
    // invalidate the iterators of a loop over it.
    auto run = std::move(later);
    later.clear();
    for (auto& fn : run) fn();
    c.Invalidate();
  }

  // Rounds up to a whole minute: 10:04:20 becomes 10:05, so at 10:04:50 the wait is 10 seconds. A
  // time already on the minute stays.
  if (agoDue != base::WallTime{}) {
    const auto since = agoDue.time_since_epoch();
    auto due = std::chrono::floor<std::chrono::minutes>(since);
    if (due != since) due += 1min;
    c.After(std::chrono::duration_cast<base::Duration>(due - clock().WallNow().time_since_epoch()));
  }

  if (dbg.on) {
    // Measures the build from just after sessionLabels up to here. Only the last 120 times are
    // kept, while count keeps rising.
    dbg.frames.push_back(std::chrono::duration_cast<base::Duration>(std::chrono::steady_clock::now() - started));
    if (dbg.frames.size() > 120) dbg.frames.erase(dbg.frames.begin(), dbg.frames.end() - 120);
    dbg.count++;
  }
}

// --- The resize handle -----------------------------------------------------------------------

void App::resizeHandle(ui::Context& c, const palette&) {
  // Nine points wide from -4, so the grip reaches over both sides of the main column's left edge.
  ui::Element e = ui::Box(c).Key("resize").Absolute().Left(-4).Top(0).Bottom(0).Width(9).Cursor(columnResize).KeepFocus();
  if (e.DoubleClicked()) {
    sideDrag = 0;
    pr.SidebarWidth = defaultSidebar;
    savePrefs();
    return;
  }
  if (auto [d, dragged] = e.Dragged(); dragged) {
    // sideDrag is the unclamped width, with zero meaning no drag. Having gone 50 points past a
    // limit, the pointer must come back those 50 before the sidebar moves again.
    if (sideDrag == 0) sideDrag = pr.SidebarWidth;
    sideDrag += d.X;
    pr.SidebarWidth = std::clamp(sideDrag, minSidebar, maxSidebar);
  } else if (!e.Pressed() && sideDrag != 0) {
    // Preferences are written once on release, not at each step of the drag.
    sideDrag = 0;
    savePrefs();
  }
}

// --- Command held ----------------------------------------------------------------------------

bool App::cmdHeld(ui::Context& c) {
  // Command must be the only modifier; adding Shift, for instance, restarts the wait.
  if (c.Modifiers() != ui::ModCmd) {
    cmdAt = {};
    return false;
  }
  const base::MonoTime now = c.Now();
  if (cmdAt == base::MonoTime{}) cmdAt = now;
  const base::Duration held = now - cmdAt;
  if (held >= 350ms) return true;
  // Asks for a frame when the rest has passed: after 100 ms held, 250 ms later. Without it nothing
  // would redraw while the key rests.
  c.After(350ms - held);
  return false;
}

// --- Message ---------------------------------------------------------------------------------

void App::message(ui::Context& c, const palette& pal, std::string_view title, std::string_view detail,
                  std::string_view action, const std::function<void()>& fn, bool wholeDetail) {
  // Stays empty without an action label. Otherwise it refers to this call's arguments, so it must
  // not be kept past the return.
  std::function<void()> actions;
  if (!action.empty()) {
    actions = [&c, &pal, action, &fn] {
      if (button(c, "msg-action", action, "", true, pal) && fn) fn();
    };
  }
  emptyBlock(c, pal, nullptr, title, detail, true, actions, wholeDetail);
}

// --- Shared pieces ---------------------------------------------------------------------------

ui::Element iconButton(ui::Context& c, std::string_view key, const ui::SVG& icon, std::string_view label,
                       const palette& pal, const std::function<void()>& action) {
  c.Key(key);
  ui::Element b = ui::ButtonBase(c).Size(28, 26).Radius(6).Center().Label(label);
  ui::Tooltip(b, label);
  ui::Color ink = pal.textMuted;
  // Pressed is tested first, since a pressed button is normally hovered too.
  if (b.Pressed()) {
    b.Background(pal.rowHover.Alpha(0.12f));
  } else if (b.Hovered()) {
    b.Background(pal.rowHover);
    ink = pal.text;
  }
  b.TextColor(ink);
  // The button draws its icon in its middle, where a centred icon element would sit: one
  // element less a button. The icons are the tables' own, which the process keeps: the
  // drawing holds no copy.
  b.Draw([icon = &icon, ink](ui::Painter& p, ui::Rect r) {
    constexpr float side = 16;
    p.Icon(*icon, ui::Rect{r.X + (r.W - side) / 2, r.Y + (r.H - side) / 2, side, side}, ink);
  });
  // The action runs at once, in the middle of the build.
  if (b.Clicked() && action) action();
  return b;
}

namespace {

// The tooltip look of both kinds, from the window theme.
struct tipLook {
  float s = 4;
  ui::Color fill, ink;
  float font = 0;
};

tipLook tipLookOf(ui::Context& c) {
  tipLook t;
  const ui::Theme* th = c.Theme();
  if (th == nullptr) return t;
  // Unset theme values fall back: spacing to 4, and a fully transparent inverse pair to the text
  // and background colours swapped.
  t.s = th->Spacing > 0 ? th->Spacing : 4;
  t.fill = th->Inverse.A != 0 ? th->Inverse : th->Text;
  t.ink = th->InverseText.A != 0 ? th->InverseText : th->Background;
  t.font = th->FontSize - 1;
  return t;
}

void styleTip(ui::Element tip, const tipLook& t) {
  tip.Padding(t.s * 1.25f, t.s * 2)
      .Radius(t.s * 1.25f)
      .Background(t.fill)
      .TextColor(t.ink)
      .FontSize(t.font)
      .Shadow(0, 2, 8, 0, ui::Color{0, 0, 0, 51});
}

}  // namespace

void pointerTooltip(ui::Context& c, ui::Element e, const std::string& key, std::string_view text) {
  e.Description(text);
  const auto pointer = e.PointerPosition();
  const ui::Point at = pointer.first;
  const bool inside = pointer.second;
  ui::Point point;
  // While the tip shows, its first position is reused, so it does not follow the pointer. Before
  // that, the point is worked out each frame, 18 below the pointer in the window's coordinates.
  if (auto it = tipsAt().find(key); it != tipsAt().end()) {
    point = it->second;
  } else {
    const ui::Rect b = e.Bounds();
    point = {b.X + at.X, b.Y + at.Y + 18};
  }
  ui::Element spot;
  if (inside) {
    ui::Overlay(c, [&] {
      c.Key(key + "-at");
      // An empty box at the point gives the tip something to attach to; it lets the pointer
      // through to what lies beneath.
      spot = ui::Box(c).Absolute().Left(point.X).Top(point.Y).Size(0, 0).PassThrough();
    });
  }
  // The look is read only for a tip that shows.
  ui::Element tip = ui::TooltipBase(c, e, [&](ui::Element tip) {
    const tipLook t = tipLookOf(c);
    styleTip(tip, t);
    tip.MaxWidth(80 * t.s);
    ui::Text(c, text);
    if (inside && spot.Valid()) tip.AttachTo(spot, ui::AnchorTopLeft, ui::AnchorTopLeft);
  });
  if (tip.Valid()) {
    tipsAt()[key] = point;
  } else {
    // Forgotten once the tip is gone, so the next one opens at the new pointer position.
    tipsAt().erase(key);
  }
}

void rowTooltip(ui::Context& c, ui::Element e, std::string_view text) {
  e.Description(text);
  // The builder takes one reference, so that holding it allocates nothing for every row; the
  // look is read only for a tip that shows.
  const auto build = [&](ui::Element tip) {
    const tipLook t = tipLookOf(c);
    styleTip(tip, t);
    tip.Margin(0, 0, 0, 8).AttachTo(e, ui::AnchorRight, ui::AnchorLeft);
    ui::Column(c).Gap(2).Children([&] {
      size_t from = 0;
      // The <= gives an empty text, or one ending in a newline, a last empty line. For "a/b\nc"
      // the passes start at 0 and 4, and the second breaks out.
      while (from <= text.size()) {
        size_t nl = text.find('\n', from);
        std::string_view line = text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
        std::string shown(line);
        // A line with a slash is cut at its start, which keeps the end of a path readable; other
        // lines lose their end to the ellipsis.
        if (line.find('/') != std::string_view::npos) shown = startCut(c, shown, t.font, 360);
        ui::Text(c, shown).FontSize(t.font).SingleLine().Ellipsis("…").MaxWidth(360);
        if (nl == std::string_view::npos) break;
        from = nl + 1;
      }
    });
  };
  ui::TooltipBase(c, e, [&build](ui::Element tip) { build(tip); });
}

ui::Element renameInput(ui::Element field, const palette& pal) {
  return field.Height(24)
      .Padding(0, 6)
      .Radius(6)
      .Background(pal.control)
      .TextColor(pal.text)
      .Border(2, pal.accent)
      .FocusRing(false);
}

void dialogMotion(ui::Element backdrop, ui::Element panel, ui::Color scrim) {
  ui::ElementTransition t;
  t.Animation = motionQuick().anim();
  t.Exit = ui::Motion{};
  backdrop.Transition(t);
  // k runs the entrance: at 0.25 the panel has a quarter of its opacity and sits 3 points high. At
  // 1 the panel is drawn plainly, without cache or offset.
  const float k = panel.Keyframes("in", enterKeys());
  backdrop.Background(scrim.Alpha(k));
  if (k < 1) panel.Cache().Opacity(k).Translate(0, -4 * (1 - k));
}

void keepOverlay(ui::Context& c) {
  // view calls this on every frame, so an overlay is opened even when no tip, sheet or dialog
  // needs one.
  ui::Overlay(c, [] {});
}

}  // namespace dravo::app
