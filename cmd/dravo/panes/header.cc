// The header bar of a terminal pane's card: the width plan that decides, for the card's width
// in this frame, which items show and how wide each may be; the header row with its grip,
// folder, chips and hover controls; and the top-left card's workspace strip room and sidebar
// buttons while the sidebar is hidden.

#include "cmd/dravo/panes/header.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/sidebar/hostcolors.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

constexpr float cornerButton = 36;   // the button that reopens the right panel
constexpr float controlsFrom = 260;  // narrower cards get no pane controls
constexpr float gitFrom = 320;       // narrower cards get no git chip
constexpr float titleFrom = 120;     // narrower cards get no title
constexpr float folderKeep = 48;     // the folder's share before the rest is handed back
constexpr float gripFrame = 30 + 16;  // the grip's icon, gap and paddings
constexpr float countGap = 5;   // between the git chip's counts and its other parts
constexpr float gitFrame = 33;  // the git chip's icon, gap and padding
constexpr float gitCompactFrame = 28;
constexpr float gitNameMax = 180;
constexpr ui::Cursor cursorMove = 3, cursorGrab = 10;
constexpr float iconSide = 14;  // the icon before the title

// Takes w and a gap from room when both fit; whether they did.
bool admit(float& room, float w) {
  if (w <= 0 || w + itemGap > room) return false;
  room -= w + itemGap;
  return true;
}

// Grows w towards want by at most what room has left.
void handBack(float& room, float& w, float want) {
  const float more = std::min(std::max(want - w, 0.0f), std::max(room, 0.0f));
  w += more;
  room -= more;
}

}  // namespace

std::string gitName(const proto::GitInfo& g) { return !g.Branch.empty() ? g.Branch : g.Head.substr(0, 7); }

float sixChars(ui::Context& c, std::string_view s, float size, int weight) {
  const std::string f = flat(s);
  const float whole = natural(c, f, size, weight);
  const std::string head = headCut(f, 6);
  if (head == f) return whole;
  return std::min(whole, natural(c, head, size, weight));
}

std::pair<std::string, std::string> sharedPlace(const proto::Session& s) {
  // Asked once for every pane's header: counted over views of the panes' own strings.
  std::unordered_map<std::string_view, int> dirs;
  std::unordered_map<std::string, int> branches;
  std::string_view dir;
  std::string branch;
  int dirBest = 1, branchBest = 1;
  for (const proto::Pane& p : s.Panes) {
    if (p.Browser() || !p.Host.empty()) continue;
    if (const std::string_view d = p.ProcessDir.empty() ? p.Dir : p.ProcessDir; !d.empty() && ++dirs[d] > dirBest) {
      dirBest = dirs[d];
      dir = d;
    }
    if (!p.Git) continue;
    if (std::string b = gitName(*p.Git); !b.empty() && ++branches[b] > branchBest) {
      branchBest = branches[b];
      branch = std::move(b);
    }
  }
  return {std::string(dir), branch};
}

void App::makePaneTexts() {
  if (!paneTexts.made.stale(set.Shortcuts)) return;
  headerTexts& t = paneTexts;
  t.drag = loc::Messages{t.made.locale}.PaneDragTip();
  t.foreground = loc::PaneForegroundTip();
  t.splitRight = withKeys(loc::ActionSplitRight(), keys("pane.split.right"));
  t.splitDown = withKeys(loc::ActionSplitDown(), keys("pane.split.down"));
  t.zoom = withKeys(loc::ActionZoomPane(), keys("pane.zoom"));
  t.showAll = withKeys(loc::PaneShowAll(), keys("pane.zoom"));
  t.close = withKeys(loc::PaneClose(), keys("pane.close"));
  t.showRight = withKeys(loc::RightSidebarShow(), keys("rightSidebar.toggle"));
}

const std::pair<std::string, std::string>& App::placeOf(const proto::Session& s) {
  const auto& list = std::as_const(st.Sessions).all();
  // Only a session of the list is covered by its count; a copy elsewhere is counted afresh.
  const std::less<const proto::Session*> before;
  const bool listed = !list.empty() && !before(&s, list.data()) && before(&s, list.data() + list.size());
  if (!listed || lastPlace.s != &s || lastPlace.changes != st.Sessions.changes()) {
    lastPlace.place = sharedPlace(s);
    lastPlace.s = listed ? &s : nullptr;
    lastPlace.changes = st.Sessions.changes();
  }
  return lastPlace.place;
}

// --- Measures ------------------------------------------------------------------------------

std::pair<std::string, std::string> App::paneNeedWords(const proto::Pane& p) {
  if (p.Status != proto::kWaiting || p.Message.empty()) return {};
  std::string tool, target;
  if (!ckAsk(p.Message, tool, target)) return {};
  return {loc::CockpitAllowTool(tool), ckShortTarget(tool, target, p.WorkDir())};
}

std::pair<std::string, int> App::stateText(const proto::Pane& p) {
  const std::string& st = p.Status;
  if (st == proto::kIdle) return {p.Message, 400};
  if (st == proto::kError) return {p.Message.empty() ? loc::StatusFailed() : p.Message, 500};
  if (st == proto::kExited) return {loc::PaneExited(std::to_string(p.ExitCode)), 500};
  if (st == proto::kWaiting) {
    const auto [verb, rest] = paneNeedWords(p);
    if (!verb.empty()) return {std::string(base::text::TrimSpace(verb + " " + rest)), 500};
    if (!p.Message.empty()) return {p.Message, 500};
    if (p.Kind == "permission") return {loc::PaneNeedsPermission(), 500};
    if (p.Kind == "question") return {loc::PaneHasQuestion(), 500};
    if (p.Kind == "auth") return {loc::PaneNeedsSignIn(), 500};
    return {loc::StatusNeedsYou(), 500};
  }
  if (st == proto::kWorking) {
    // The widest the live text gets, for measuring only.
    const std::string live = p.Progress < 0 ? "59m" : "100%";
    return {p.Message.empty() ? live : p.Message + " · " + live, 400};
  }
  return {"", 0};
}

std::tuple<float, float, float> App::gitWidths(ui::Context& c, const proto::GitInfo& g) {
  float counts = 0;
  if (g.Added > 0) counts += natural(c, "+" + std::to_string(g.Added), 12, 0);
  if (g.Removed > 0) {
    if (counts > 0) counts += countGap;
    counts += natural(c, "\u2212" + std::to_string(g.Removed), 12, 0);
  }
  if (counts > 0) counts += countGap;
  float extra = counts;
  if (const std::string word = gitStateWord(g.State); !word.empty()) {
    extra += countGap + natural(c, word, 12, 0);
  }
  const std::string name = gitName(g);
  const float full = extra + std::min(natural(c, name, 12, 0), gitNameMax) + gitFrame;
  const float least = extra + gitFrame + sixChars(c, name, 12, 0);
  const float compact = g.Files > 0 && counts > 0 ? counts + gitCompactFrame : 0;
  return {full, least, compact};
}

float App::cardWidth(ui::Context& c, const std::string& pane) {
  if (auto it = motion.width.find(pane); it != motion.width.end() && it->second > 0) return it->second;
  return ref(keyed("card-", pane)).Bounds(c).W;
}

float App::cornerReserve() {
  const bool rightOff = pr.Side.empty() || (side.crowded && !side.forced);
  float reserve = rightOff ? cornerButton : 0;
  // The room controlsRoom takes at the end of the row, with the gap before it.
  if (ownControls && win) reserve += std::max(controlsW + itemGap - side.barW, 0.0f);
  return reserve;
}

// --- The plan ------------------------------------------------------------------------------

headerPlan App::planHeader(ui::Context& c, const proto::Pane& p, const std::string& title, const std::string& dir,
                           bool showDir, bool sameGit, float pad, bool multi, bool corner) {
  const float titleN = natural(c, title, 13, 600);
  const float folderN = showDir ? natural(c, dir, 12, 0) + 1 : 0;
  float stateN = 0, stateMin = 0;
  const auto [text, weight] = stateText(p);
  if (!text.empty()) {
    const float cap = p.Status == proto::kWaiting ? stateCapWaiting : stateCap;
    stateN = std::min(natural(c, text, 12, weight) + chipPad + 1, cap);
    stateMin = std::min(stateN, std::max(80.0f, sixChars(c, text, 12, weight) + chipPad));
  }
  if (p.Status == proto::kExited && !multi) {
    stateN += closeRoom;
    stateMin += closeRoom;
  }
  const bool showProcess = !p.Process.empty() && p.Status != proto::kExited &&
                           base::text::ToLowerASCII(p.Process) != base::text::ToLowerASCII(title);
  const float processN = showProcess ? natural(c, p.Process, 12, 0) + chipPad + 1 : 0;
  float gitN = 0, gitMin = 0, gitSmall = 0;
  if (p.Git) {
    std::tie(gitN, gitMin, gitSmall) = gitWidths(c, *p.Git);
    if (sameGit) gitN = gitMin = gitSmall;
  }

  headerPlan plan;
  const float w = cardWidth(c, p.ID);
  if (w <= 0) {
    // Not laid out yet: everything at its natural width, and one more frame to size it.
    c.AnimationFrame();
    plan.titleW = titleN;
    plan.folderW = folderN;
    plan.gitW = gitN;
    plan.stateW = stateN;
    plan.processW = processN;
    plan.state = !text.empty();
    plan.git = gitN > 0;
    plan.gitCompact = sameGit;
    plan.process = showProcess;
    plan.controls = true;
    return plan;
  }
  plan.sized = true;
  plan.controls = w >= controlsFrom;
  float room = w - pad - headerEnd - gripFrame;

  if (corner) {
    const bool rightOff = pr.Side.empty() || (side.crowded && !side.forced);
    room -= cornerReserve();
    if (room < 0 && rightOff) {
      plan.noShowRight = true;
      room += cornerButton;
    }
  }

  plan.titleW = std::min(std::min(titleN, titleKeep), std::max(room, 0.0f));
  if (w < titleFrom || plan.titleW < std::min(titleN, titleLeast)) {
    plan.noTitle = true;
    plan.titleW = 0;
  }
  room -= plan.titleW;

  if (admit(room, stateMin)) {
    plan.state = true;
    plan.stateW = stateMin;
  }
  if (gitN > 0 && w >= gitFrom) {
    if (admit(room, gitMin)) {
      plan.git = true;
      plan.gitW = gitMin;
      plan.gitCompact = sameGit;
    } else if (admit(room, gitSmall)) {
      plan.git = true;
      plan.gitW = gitSmall;
      plan.gitCompact = true;
    }
  }
  if (showProcess && admit(room, processN)) {
    plan.process = true;
    plan.processW = processN;
  }
  if (showDir) {
    const float least = std::min(folderN, folderKeep);
    if (admit(room, least)) plan.folderW = least;
  }

  if (!plan.noTitle) handBack(room, plan.titleW, titleN);
  if (plan.state) handBack(room, plan.stateW, stateN);
  if (plan.git && !plan.gitCompact) handBack(room, plan.gitW, gitN);
  if (plan.folderW > 0) handBack(room, plan.folderW, folderN);
  return plan;
}

// --- The header ----------------------------------------------------------------------------

hostPtr App::paneHost(const proto::Pane& p) const {
  hostPtr h = hostOf(p.ID);
  if (p.Host.empty() || h->remote()) return h;
  if (hostPtr named = hostNamed(p.Host)) return named;
  auto blank = std::make_shared<host>();
  blank->name = p.Host;
  return blank;
}

bool App::paneHeader(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown, const proto::Session& s,
                     const proto::Pane& p, bool top, bool left, bool right, bool multi, bool focused,
                     bool hovered) {
  const bool topLeft = top && left, corner = top && right;
  float pad = 16;
  float strip = 0;
  bool compact = false;
  if (topLeft) {
    std::tie(strip, compact) = stripRoom(c, s, p.ID);
    pad = chrome.headerPad + strip;
  }
  const std::string title = p.PaneName();
  const hostPtr h = paneHost(p);
  const std::string& folder = p.ProcessDir.empty() ? p.Dir : p.ProcessDir;
  bool shared = false, sameGit = false;
  if (multi && !h->remote()) {
    const auto& [sharedDir, sharedBranch] = placeOf(s);
    shared = !sharedDir.empty() && sharedDir == folder;
    if (p.Git && !sharedBranch.empty() && gitName(*p.Git) == sharedBranch) sameGit = true;
  }
  // A folder the session's panes share is not shown, nor shortened for it.
  const std::string dir = shared ? std::string() : h->shortDir(folder);
  const bool showDir = !shared && !(dir == title && !h->remote());
  std::string remoteDir;
  if (h->remote()) remoteDir = h->name + "\u2003\u2003" + dir;
  const std::string& measured = h->remote() ? remoteDir : dir;
  const headerPlan plan = planHeader(c, p, title, measured, showDir, sameGit, pad, multi, corner);
  const bool floats = s.Arrange.has_value() && isFloating(p.ID);

  bool dragging = false;
  c.Key("hdr");
  ui::Element hdr = ui::Row(c)
                        .Height(top ? headerH : 32)
                        .Shrink(0)
                        .AlignItems(ui::Center)
                        .Padding(0, headerEnd, 0, pad)
                        .Gap(itemGap);
  if (!focused && hdr.Pressed()) {
    setFocus(s, p.ID);
    ref(p.ID).Focus(c);
  }
  hdr.Children(inPlace([&] {
    if (topLeft) sidebarButtons(c, pal, bar, shown, s, strip > 0, compact);

    // A sized grip neither shrinks nor lets its items shrink: a program's icon is drawn in the
    // room the grip keeps before its title instead of being an element. A status stays one.
    const ui::SVG* icon = plan.sized && !std::get<2>(paneMark(p)) ? &programIcon(p) : nullptr;
    c.Key("grip");
    ui::Element grip = ui::Row(c).Gap(8).AlignItems(ui::Center).Height(28).Radius(8);
    grip.Margin(0, 0, 0, -8);
    if (icon) {
      grip.Padding(0, 8, 0, 8 + iconSide + (plan.noTitle ? 0 : 8));
      grip.Draw([icon, ink = pal.textFaint](ui::Painter& pt, ui::Rect r) {
        pt.Icon(*icon, ui::Rect{r.X + 8, r.Y + (r.H - iconSide) / 2, iconSide, iconSide}, ink);
      });
    } else {
      grip.Padding(0, 8);
    }
    if (plan.sized) {
      grip.Shrink(0);
    } else {
      grip.MinWidth(16 + std::min(plan.titleW, titleKeep) + chipPad + 8);
    }
    if (plan.noTitle) ui::Tooltip(grip, title);
    if (floats) {
      grip.Cursor(cursorMove);
      dragFloat(c, "grip", grip, s, p, 0);
    } else if (multi) {
      grip.Drag(paneDrag{s.ID, p.ID});
      if (!plan.noTitle) ui::Tooltip(grip, paneTexts.drag);
      if (grip.Dragging()) {
        dragging = true;
        motion.dragging = p.ID;
        grip.Opacity(0);
      } else if (grip.Hovered()) {
        grip.Background(pal.rowHover).Cursor(cursorGrab);
      }
    }
    grip.Children(inPlace([&] {
      if (!icon) paneIcon(c, pal, p, iconSide);
      if (plan.noTitle) return;
      ui::Element t = oneLine(c, title, 13, 600).TextColor(multi && focused ? pal.accentText : pal.text);
      if (plan.sized) {
        t.Width(plan.titleW).Shrink(0);
      } else {
        t.MinWidth(std::min(plan.titleW, titleKeep));
      }
      if (!showDir || plan.folderW <= 0) return;
      if (h->remote()) {
        c.Key("where");
        ui::Row(c).Width(plan.folderW).Shrink(0).Clip().AlignItems(ui::Center).Children([&] {
          chip(c, pal, pal.chip, hostColor(pal, *h), [&] {
            oneLine(c, h->name, 12, 500);
          }).Shrink(0.5f).MinWidth(0).Margin(0, 4, 0, 0);
          oneLine(c, dir, 12, 0).TextColor(pal.textMuted);
        });
        return;
      }
      c.Key("folder");
      ui::Element box = ui::Box(c).Width(plan.folderW).Clip();
      // A folder that fits is shown as it is, without a cut copy of it each frame.
      std::string cutCopy;
      const bool fits = natural(c, dir, 12, 0) <= plan.folderW;
      if (!fits) cutCopy = startCut(c, dir, 12, plan.folderW);
      const std::string& cut = fits ? dir : cutCopy;
      box.Children(inPlace([&] { ui::Text(c, cut).FontSize(12).TextColor(pal.textMuted).SingleLine(); }));
      if (!fits && cut != dir) ui::Tooltip(box, dir);
    }));

    if (p.Git && plan.git) gitChip(c, pal, s, p, plan);
    paneChips(c, pal, p, multi, plan);
    if (s.Zoomed == p.ID && s.Panes.size() > 1) zoomChip(c, pal, s, p);

    // The room after the items is an element only where it acts: a float's grip, the
    // window's drag, the spacer before the corner's buttons, or room an item may shrink
    // into (a sized header's items keep their widths, a lone pane's close button does not).
    const bool closes = plan.state && p.Status == proto::kExited && !multi;
    if (floats || top || !plan.sized || closes) {
      c.Key("drag");
      ui::Element gap = ui::Box(c).Grow(1).AlignSelf(ui::Stretch);
      if (floats) {
        gap.Cursor(cursorMove);
        dragFloat(c, "gap", gap, s, p, 0);
      } else if (top) {
        gap.DragWindow();
      }
      if (corner && !plan.noShowRight && !rightShown()) {
        // The right panel's button is an item of the header itself, not of a row of one.
        showRightButton(c, pal).Shrink(0);
      } else {
        // The gap an empty buttons row would take, so everything keeps its place.
        gap.Margin(0, itemGap, 0, 0);
      }
    }
    if (corner) controlsRoom(c, itemGap);

    if (plan.controls) {
      const bool show = hovered && !dragging;
      // Beside what the corner keeps, less the right panel's button when it was given up.
      const float kept = corner ? cornerReserve() - (plan.noShowRight ? cornerButton : 0) : 0;
      c.Key("controls-over");
      ui::Element over = ui::Row(c)
                             .Absolute()
                             .Top(0)
                             .Bottom(0)
                             .Right(headerEnd + kept)
                             .AlignItems(ui::Center);
      if (!show) over.PassThrough();
      over.Opacity(over.Animate("shown", show ? 1 : 0, 120ms));
      over.Children(inPlace([&] {
        c.Key("controls-strip");
        ui::Row(c)
            .Radius(8)
            .Padding(1)
            .Background(pal.popover)
            .Border(1, pal.kbdBorder)
            .Shadow(0, 1, 3, 0, pal.cardShadow)
            .Children(inPlace([&] { paneControls(c, pal, s, p, show, multi); }));
      }));
    }
  }));
  return dragging;
}

// --- The top-left card ---------------------------------------------------------------------

std::pair<float, bool> App::stripRoom(ui::Context& c, const proto::Session& s, const std::string& pane) {
  if (chrome.shown >= 1) return {0, false};
  const auto [w, compact] = wsStripW(c, &s, cardWidth(c, pane));
  return {roundPt(w * (1 - chrome.shown)), compact};
}

void App::sidebarButtons(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown, const proto::Session& s,
                         bool strip, bool compact) {
  leftButtons(c, pal, bar, shown, "sidebar-buttons", [&] {
    if (strip) workspaceStrip(c, pal, s, compact);
  });
}

void App::leftButtons(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown, const std::string& key,
                      const std::function<void()>& more) {
  if (shown >= 0.5f) return;
  // Just right of the window's controls, while the sidebar's own buttons are away.
  const float left = bar.Left + (ownControls ? 16.0f : 8.0f) - (chrome.sideW + chrome.mainPad);
  c.Key(key);
  ui::Row(c)
      .Absolute()
      .Top(0)
      .Bottom(0)
      .Left(left)
      .AlignItems(ui::Center)
      .Gap(2)
      .Opacity(1 - 2 * shown)
      .Children([&] {
        iconButton(c, "show-sidebar", sidebarIcon(), withKeys(loc::SidebarShow(), keys("sidebar.toggle")), pal,
                   [this] { toggleSidebar(); });
        iconButton(c, "new-session-2", plusIcon(), withKeys(loc::ActionNewSession(), keys("session.new")), pal,
                   [this] { newSession(""); });
        if (more) more();
      });
}

}  // namespace dravo::app
