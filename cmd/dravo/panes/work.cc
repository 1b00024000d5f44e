// The centre column's card stack: the work card with its side view, the cockpit's layer
// fading over it, and the empty card with the daemon's state or the start cards.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/widgets.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// The start cards of the empty state, two to a row.
struct startRow {
  const char* key;
  std::string (*label)();
  const char* action;
  const ui::SVG& (*icon)();
};
const startRow startRows[] = {
    {"empty-agent", loc::EmptyCardAgent, "agents.new", agentsIcon},
    {"empty-folder", loc::EmptyCardFolder, "project.open", folderIcon},
    {"empty-machine", loc::EmptyCardMachine, "host.add", machineIcon},
    {"empty-resume", loc::EmptyCardResume, "conversation.resume", revertIcon},
};

// What ended with a daemon that stopped.
std::string endedDetail(const daemonLoss& l) {
  return l.ended == 0 ? loc::DaemonNoSessions() : loc::DaemonSessionsEnded(l.ended);
}

}  // namespace

// The look card: the row less a margin, within 320 and 1180, even when the row is narrower.
float lookWidth(float row) { return std::min(std::max(row - 64, 320.0f), 1180.0f); }

// The drawer: the chosen width, else 420 or 0.45 of the row; it leaves the panes 104 of the row
// but keeps 300 unless the row itself is narrower than 308.
float drawerWidth(float chosen, float row) {
  float dw = chosen != 0 ? chosen : std::max(420.0f, 0.45f * row);
  if (row > 0) dw = std::max(std::min(dw, row - 104), std::min(300.0f, row - 8));
  return dw;
}

namespace {

// The width a start card needs to show its label and key caps whole: its padding, the icon
// tile, the gaps, the label and the caps with their own padding and border.
float startCardNeeds(ui::Context& c, std::string_view label, std::string_view keys) {
  float w = 16 + 28 + 12 + natural(c, label, 13, 500) + 12 + 16 + 2;
  if (!keys.empty()) w += 12 + std::max(natural(c, keys, 11, 500) + 10 + 2, 18.0f);
  return std::ceil(w) + 1;
}

// One start card at least basis wide where the row has room; whether it was clicked in this
// frame.
bool startCard(ui::Context& c, const palette& pal, std::string_view key, std::string_view label,
               std::string_view keys, const ui::SVG& icon, float basis) {
  c.Key(key);
  ui::Element b = ui::ButtonBase(c)
                      .Grow(1)
                      .Basis(basis)
                      .MinWidth(0)
                      .Height(64)
                      .Padding(0, 16)
                      .Gap(12)
                      .Radius(14)
                      .AlignItems(ui::Center)
                      .Label(label);
  const ui::Color base = pal.dark ? pal.popover : pal.sidebar;
  ui::Color fill = base;
  if (b.Pressed()) {
    fill = pal.rowHover.Mix(pal.text, 0.1f).Over(base);
  } else if (b.Hovered()) {
    fill = pal.rowHover.Over(base);
  }
  b.Background(b.AnimateColor("bg", fill, ui::Animation{.Duration = 120ms})).Border(1, pal.cardBorder);
  b.Children([&] {
    ui::Row(c)
        .Size(28, 28)
        .Radius(8)
        .Center()
        .Background(pal.accent.Alpha(0.14f))
        .TextColor(pal.accentText)
        .Shrink(0)
        .Children([&] { ui::Icon(c, icon).Size(16, 16); });
    oneLine(c, label, 13, 500).TextColor(pal.text);
    ui::Spacer(c);
    if (!keys.empty()) kbd(c, pal, keys);
  });
  return b.Clicked();
}

}  // namespace

const proto::Session* App::workSession() {
  if (selected.empty()) return nullptr;
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return nullptr;
  if (hostOf(s->ID)->conn == connVersion || !loaded) return nullptr;
  return s;
}

void App::card(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown) {
  const bool on = ck.open && loaded;
  ui::Element stack = ui::Box(c).Key("card-stack").Grow(1).MinHeight(0).Bind(&ref("card-stack"));
  // Cell grids follow the backing scale the window is painted at.
  stack.Draw([this](ui::Painter& p, ui::Rect) {
    const float scale = p.Scale();
    if (scale > 0 && scale != paintScale) {
      paintScale = scale;
      if (win) win->Invalidate();
    }
  });
  // Without panes the daemon still learns the grid a new session would get.
  if (workSession() == nullptr) reportGrid(c, local(), ref("card-stack").Bounds(c));

  const float k = stack.AnimateTo("agents", on ? 1 : 0, (on ? motionBase() : motionQuick()).anim());
  const float h = stack.Bounds().H;
  stack.Children([&] {
    if (k < 1) {
      ui::Column(c)
          .Key("work")
          .Absolute()
          .Left(0)
          .Top(0)
          .Right(0)
          .Bottom(0)
          .AlignItems(ui::Stretch)
          .Children([&] { workCard(c, pal, bar, shown); });
    }
    if (k > 0) {
      ui::Element layer =
          ui::Column(c).Key("agents").Absolute().Left(0).Top(0).Right(0).Bottom(0).AlignItems(ui::Stretch);
      if (k < 1) {
        layer.Cache().Opacity(k).Translate(0, 8 * (1 - k));
        // A closing cockpit already gives the pointer back to the work under it.
        if (!on) layer.IgnoreInput(true);
      }
      layer.Children([&] {
        if (centreForTests) centreForTests(c, pal);
        else cockpitCard(c, pal, bar, shown);
      });
    }
    dropView(c, pal, stack, h);
  });
}

void App::workCard(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown) {
  // The selected session's machine, whether or not it can be worked on.
  const hostPtr h = hostOf(sessionByID(selected) != nullptr ? selected : std::string());
  const proto::Session* work = workSession();
  if (work != nullptr) {
    const proto::Session& s = shownSession(c, *work);
    auto it = side.views.find(s.ID);
    if (it == side.views.end() || it->second.kind.empty()) {
      panes(c, pal, s, true, bar, shown);
      return;
    }
    const sideView v = it->second;
    const float w = side.rowW;
    auto viewer = [&](float width) {
      if (viewerForTests) {
        viewerForTests(c, pal, s, width);
      } else {
        viewerCard(c, pal, s, v, width);
      }
    };
    ui::Row(c)
        .Key("with-side")
        .Grow(1)
        .MinHeight(0)
        .AlignItems(ui::Stretch)
        .Bind(&ref("with-side"))
        .Children([&] {
          ui::Column(c)
              .Key("panes")
              .Grow(1)
              .Basis(0)
              .MinWidth(0)
              .AlignItems(ui::Stretch)
              .Children([&] { panes(c, pal, s, v.full, bar, shown); });
          if (v.full) {
            const float pw = lookWidth(w);
            c.Key("look-veil");
            ui::Element veil = ui::Box(c)
                                   .Absolute()
                                   .Left(0)
                                   .Top(0)
                                   .Bottom(0)
                                   .Width(w)
                                   .Radius(14)
                                   .Background(pal.overlay.Alpha(0.5f));
            if (veil.Clicked()) {
              defer_([this, id = s.ID] { closeSide(sessionByID(id)); });
            }
            c.Key("look-over");
            ui::Row(c)
                .Absolute()
                .Left((w - pw) / 2)
                .Top(16)
                .Bottom(16)
                .Width(pw)
                .AlignItems(ui::Stretch)
                .Children([&] { viewer(pw); });
            return;
          }
          const float dw = drawerWidth(pr.SideWidth, w);
          // Escape belongs to the terminal while it has the keyboard.
          if (!ref(focusOf(s)).Focused(c) && c.Shortcut(ui::Modifiers{}, ui::KeyEscape)) {
            defer_([this, id = s.ID] {
              const proto::Session* now = sessionByID(id);
              if (now == nullptr) return;
              closeSide(now);
              focusTerminal();
            });
          }
          c.Key("drawer");
          ui::Row(c)
              .Absolute()
              .Right(0)
              .Top(0)
              .Bottom(0)
              .Width(dw + 8)
              .AlignItems(ui::Stretch)
              .Children([&] {
                sideEdge(c, pal, w);
                viewer(dw);
              });
        });
    return;
  }

  ui::Element empty = ui::Column(c).Key("empty-card").Grow(1).MinHeight(0).Radius(12).Background(pal.card);
  paned(empty, pal).Clip();
  empty.Children([&] {
    ui::Row(c)
        .Key("empty-header")
        .Height(44)
        .Shrink(0)
        .AlignItems(ui::Center)
        .Padding(0, 10, 0, chrome.headerPad)
        .DragWindow()
        .Children([&] {
          leftButtons(c, pal, bar, shown, "empty-buttons", nullptr);
          oneLine(c, "dravo", 13, 600).TextColor(pal.text);
          ui::Spacer(c);
          controlsRoom(c, 0);
        });
    ui::Column(c).Key("empty-body").Grow(1).MinHeight(0).Children([&] {
      if (h->conn == connVersion && h->remote()) {
        message(c, pal, loc::HostVersionTitle(h->name), hostVersionDetail(*h),
                loc::HostUpdateAction(h->name), [this, h] { offerHostUpdate(h); });
      } else if (h->conn == connVersion) {
        message(c, pal, loc::UpdatedTitle(), loc::UpdatedDetail(), loc::CommonRestartService(),
                [this] { restartDaemon(); });
      } else if (!h->remote() && h->loss && !h->loss->replaced && !h->cl) {
        message(c, pal, loc::DaemonStoppedTitle(), endedDetail(*h->loss), loc::DaemonStart(),
                [this, h] { startAfterLoss(h); });
      } else if (h->conn == connFailed && !h->cl && !h->remote() && !(h->lost && h->retries <= localRetries)) {
        // The reason is what the person acts on (a home folder not writable, a loop of
        // links): it reads whole.
        message(c, pal, loc::ConnCantReach(), h->err, loc::CommonTryAgain(), [this, h] {
          h->retries = 0;
          h->conn = connConnecting;
          connectHost(h);
        }, true);
      } else if (loaded && !(h->lost && !h->cl)) {
        // While a lost daemon is looked for, its start screen would say the sessions run on.
        emptyState(c, pal);
      } else {
        ui::Column(c).Key("connecting").Grow(1).Center().Children([&] {
          ui::Spinner(c).Label(loc::StatusConnectingLabel());
        });
      }
    });
  });
}

void App::emptyState(ui::Context& c, const palette& pal) {
  // Another daemon answered in place of one that stopped: the start screen says what ended
  // until the person works on.
  const std::optional<daemonLoss>& loss = local()->loss;
  const bool replaced = loss && loss->replaced;
  ui::Column(c).Key("empty-state").Grow(1).MinHeight(0).Center().Padding(24).Children([&] {
    roduz(c, pal, "empty-roduz", 96, nullptr);
    ui::Text(c, replaced ? loc::DaemonRestartedTitle() : loc::EmptyTitle())
        .FontSize(20)
        .FontWeight(600)
        .TextColor(pal.text)
        .TextAlign(ui::Center)
        .MaxWidth(440)
        .MaxLines(2)
        .Margin(16, 0, 0, 0);
    ui::Text(c, replaced ? endedDetail(*loss) : loc::EmptyDetail())
        .FontSize(13)
        .TextColor(pal.textMuted)
        .TextAlign(ui::Center)
        .MaxWidth(440)
        .LineHeight(1.45f)
        .MaxLines(2)
        .Margin(8, 0, 0, 0);
    // Every card as wide as the widest needs, two to a row when the column holds them so, one
    // above the other when it does not: no label is cut beside its key caps.
    float needs = 0;
    for (const startRow& r : startRows) needs = std::max(needs, startCardNeeds(c, r.label(), keys(r.action)));
    ui::Column(c)
        .Key("empty-cards")
        .Gap(8)
        .Margin(24, 0, 0, 0)
        .Width(std::max(600.0f, 2 * needs + 8))
        .MaxWidthPercent(100)
        .Shrink(1)
        .Children([&] {
          for (size_t row = 0; row < 2; row++) {
            c.Key(row == 0 ? "empty-row-0" : "empty-row-1");
            ui::Row(c).Gap(8).Wrap().Children([&] {
              for (size_t i = row * 2; i < row * 2 + 2; i++) {
                const startRow& r = startRows[i];
                if (startCard(c, pal, r.key, r.label(), keys(r.action), r.icon(), needs)) run(r.action);
              }
            });
          }
        });
  });
}

}  // namespace dravo::app
