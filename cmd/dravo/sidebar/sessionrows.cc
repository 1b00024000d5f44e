// One session's row of the sidebar, detailed or compact: its status mark, title, time or
// Cmd+digit hint and, when detailed, the lines about what it does; pressing selects it, a
// double click renames it, and its menu is the session menu. The workspace bar and the rail
// rows follow it.

#include <optional>
#include <string>

#include "base/format.h"
#include "internal/dravo/actions/actions.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/sidebar/choose.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// The name cell; kept: the row's texts, which keep the name as cut between frames.
ui::Element nameText(App& a, ui::Context& c, const palette& pal, const proto::Session& s, bool nested, bool lit,
                     const std::string& letter, float room, bool lone, keptRowTexts* kept) {
  // Alone on its line, a name is not shrunk to the line as a row would: it stands alone only
  // once the line's width is known and the name is cut to it.
  if (lone && room <= 0) return {};
  const int weight = s.Unread || lit ? 600 : 500;
  std::optional<keptRowTexts> made;  // made only for a row that keeps none
  keptRowTexts& tx = kept != nullptr ? *kept : made.emplace();
  if (!tx.cut || tx.cutRoom != room || tx.cutWeight != weight) {
    tx.cut = kept != nullptr;
    tx.cutRoom = room;
    tx.cutWeight = weight;
    tx.title = a.railTitle(s, nested);
    std::string_view title = tx.title;
    if (nested && room > 0 && room < natural(c, title, 13, weight)) {
      if (const auto slash = title.rfind('/'); slash != std::string::npos) title = title.substr(slash + 1);
    }
    tx.shown = midCut(c, title, 13, weight, room);
  }
  const std::string &whole = tx.title, &shown = tx.shown;
  if (!letter.empty()) attemptChip(c, pal, letter);
  ui::Element t = ui::Text(c, shown)
                      .FontSize(13)
                      .FontWeight(weight)
                      .SingleLine()
                      .Ellipsis("…")
                      .Shrink(1)
                      .MinWidth(0)
                      .TextColor(s.Status == proto::kExited && !s.Unread ? pal.textMuted : pal.text);
  if (nested) {
    ui::Tooltip(t, whole + "\n" + s.DisplayName(a.set.SessionName));
  } else if (shown != whole) {
    ui::Tooltip(t, whole);
  }
  if (auto label = a.sbLabels.find(s.ID); label != a.sbLabels.end()) {
    ui::Element l =
        ui::Text(c, "· " + label->second).FontSize(12).TextColor(pal.textFaint).SingleLine().Shrink(0);
    ui::Tooltip(l, loc::SidebarSameName());
  }
  return t;
}

}  // namespace

void App::sessionRow(ui::Context& c, const palette& pal, const proto::Session& s, int* n, bool nested,
                     const hostPtr* on, keptRowTexts* kept) {
  const int index = ++*n;
  const bool isSelected = s.ID == selected;
  const bool lit = isSelected && !(ck.open && loaded);
  const bool detailed = set.SidebarRows != "compact";
  hostPtr found;
  const hostPtr& h = on != nullptr ? *on : (found = hostOf(s.ID));
  const bool editing = renaming == s.ID;

  c.Key(s.ID);
  // A detailed row is the column of its lines itself, centred as a row would centre it.
  const bool stacked = detailed && !editing;
  const float padStart = nested ? 26 : 12, padEnd = 10;
  constexpr float lineGap = 2;  // between a detailed row's lines
  ui::Element row = (stacked ? ui::Column(c).Gap(lineGap).Justify(ui::Center) : ui::Row(c).Gap(10).AlignItems(ui::Center))
                        .Height(detailed ? 64 : 32)
                        .Padding(0, padEnd, 0, padStart)
                        .Radius(6)
                        .Margin(0, 0, 1, 0);
  float edge = 0;  // the border's width, inside the row's box
  if (pal.dark) row.Border(edge = 1, ui::Color{});
  if (sideKeys.on && !sideKeys.cursor.empty() && sideKeys.cursor == s.ID) {
    row.Border(edge = 1.5f, pal.accent);
  }
  ui::Color bg{};
  if (lit) {
    bg = pal.rowSelected;
    chosen(row, pal);
  } else if (row.Hovered()) {
    bg = pal.rowHover;
  }
  ui::Animation fade;
  fade.Duration = 120ms;
  row.Background(row.AnimateColor("bg", bg, fade));
  if (h->remote() && h->conn != connReady) row.Opacity(0.55f);

  // The selected row looks like any other while the cockpit is open: choosing it shows it.
  if ((row.Pressed() || row.Clicked()) && (!isSelected || ck.open)) showSession(*this, s.ID);
  if (row.DoubleClicked() && sessionByID(s.ID) != nullptr) {
    renaming = s.ID;
    renamingProject.clear();
    renameBuf.clear();
    renameFrames = 0;
  }

  std::optional<keptRowTexts> made;  // made only for a row that keeps none
  keptRowTexts& tx = kept != nullptr ? *kept : made.emplace();
  if (!editing && !(tx.made && tx.detailed == detailed && tx.nested == nested)) {
    tx.made = true;
    tx.cut = false;
    tx.rail.made = false;
    tx.detailed = detailed, tx.nested = nested;
    tx.git = sessionGitOf(s);
    // Made before the tooltip: with no git to show, the last line is the tooltip's folder.
    if (detailed) {
      tx.lines = sessionLines(s, tx.git, nested, h.get());
      std::string buf;
      tx.line2 = flatView(tx.lines.line2, buf);
      tx.line3 = flatView(tx.lines.line3, buf);
    }
    std::string& tip = tx.tip;
    tip = detailed && !tx.git ? tx.lines.line3 : h->shortDir(s.WorkDir());
    if (!s.Process.empty()) tip = s.Process + " · " + tip;
    if (!s.Message.empty()) tip = s.Message + "\n" + tip;
    if (tx.git) tip += "\n" + gitSummaryOf(*tx.git);
  }
  const std::optional<proto::GitInfo>& git = tx.git;
  if (!editing) rowTooltip(c, row, tx.tip);
  // The menu is built while this call runs, if at all: the session is copied then, so that
  // an item closing sessions leaves it whole, and not at every frame.
  ui::ContextMenu(row, [this, &s](ui::Menu& m) {
    const proto::Session kept = s;
    sessionMenu(m, kept);
  });

  // Built through one reference, so that holding the builder allocates nothing for every row.
  const auto lines = [&] {
    if (editing) {
      renameField(c, pal, 13, 0, s.DisplayName(set.SessionName), false);
      return;
    }
    const std::string letter = railLetter(s);
    const bool held = index <= 9 && cmdHeld(c);
    const std::string when =
        held ? actions::Label(base::Sprintf("CmdOrCtrl+%d", index)) : ago(s.Since, clock().WallNow());
    auto mark = [&] {
      if (sessionMarked(s)) {
        statusIconP(c, pal, s.Status, s.Unread, s.Progress, 14);
      } else {
        ui::Box(c).Size(14, 14).Shrink(0);
      }
    };
    auto timeCell = [&] {
      ui::Text(c, when)
          .FontSize(12)
          .TextColor(held ? pal.textMuted : pal.textFaint)
          .FontFeatures("tnum")
          .SingleLine()
          .Shrink(0);
    };
    auto branch = [&] {
      if (nested) ui::Icon(c, branchIcon()).Size(12, 12).TextColor(pal.textMuted).Shrink(0);
    };
    const auto label = sbLabels.find(s.ID);

    if (!detailed) {
      branch();
      nameText(*this, c, pal, s, nested, lit, letter, 0, false, kept);
      if (git && !git->Default.empty()) {
        const std::string on = gitName(*git);
        if (on != git->Default) {
          ui::Text(c, on)
              .FontSize(12)
              .TextColor(pal.textFaint)
              .SingleLine()
              .Ellipsis("…")
              .Shrink(3)
              .MinWidth(24)
              .MaxWidth(120);
        }
      }
      ui::Spacer(c);
      timeCell();
      mark();
      return;
    }

    // The lines under the first sit in the row's column too, indented by margins, and the
    // first line's padding stands for an unmarked row's empty mark and, with no time to
    // show, for the spacer and the empty time with their gaps: fewer elements, the same
    // places.
    const bool marked = sessionMarked(s), timed = !when.empty();
    // The first line spans the row's content box, which last frame's box of the row gives.
    const ui::Rect was = row.Bounds();
    const float w = was.W > 0 ? was.W - padStart - padEnd - 2 * edge : 0;
    float room = 0;
    if (w > 0) {
      // No time, no width: not measured.
      room = w - (timed ? natural(c, when, 12, 0) : 0) - 14 - 24;
      if (nested) room -= 20;
      if (!letter.empty()) room -= 24;
      if (label != sbLabels.end()) room -= natural(c, "· " + label->second, 12, 0) + 8;
    }
    const float lineStart = marked ? 0 : 14 + 8, lineEnd = timed ? 0 : 8 + 8;
    bool lone = false;
    if (!marked && !timed && !nested && letter.empty() && label == sbLabels.end()) {
      // A name alone on its line is the line, the line's padding its margins and its width
      // its own, as in the row: one element fewer, the same places.
      c.Key("name");
      const ui::Element name = nameText(*this, c, pal, s, nested, lit, letter, room, true, kept);
      if ((lone = name.Valid())) name.Margin(0, lineEnd, 0, lineStart).AlignSelf(ui::Start);
    }
    if (!lone) {
      c.Key("line1");
      ui::Element line1 = ui::Row(c).Gap(8).AlignItems(ui::Center);
      if (!marked || !timed) line1.Padding(0, lineEnd, 0, lineStart);
      line1.Children([&] {
        if (marked) statusIconP(c, pal, s.Status, s.Unread, s.Progress, 14);
        branch();
        nameText(*this, c, pal, s, nested, lit, letter, room, false, kept);
        if (!timed) return;
        ui::Spacer(c);
        timeCell();
      });
    }
    const sessionText& text = tx.lines;
    constexpr float indent = 22;
    const std::string &line2 = tx.line2, &line3 = tx.line3;
    float over = 0;  // above the third line
    if (!text.verb.empty()) {
      ui::Row(c).Gap(4).MinWidth(0).Margin(0, 0, 0, indent).Children([&] {
        ui::Text(c, text.verb)
            .FontSize(12)
            .FontWeight(500)
            .TextColor(pal.attnText)
            .SingleLine()
            .Shrink(0);
        ui::Text(c, line2)
            .FontSize(12)
            .TextColor(pal.textMuted)
            .SingleLine()
            .Ellipsis("…")
            .Shrink(1)
            .MinWidth(0);
      });
    } else if (line2.empty()) {
      // Nothing to show, only the line's height to hold: held above the third line, with the
      // gap after it, by no element. The list's rows all inherit one style: measured once.
      float measured = 0;
      float& room = kept != nullptr ? sbEmptyLine[text.msg ? 1 : 0] : measured;
      if (room <= 0) room = c.EmptyLineHeight(12, text.msg ? 500 : 0);
      over = room + lineGap;
    } else {
      ui::Element t = ui::Text(c, line2)
                          .FontSize(12)
                          .TextColor(pal.textMuted)
                          .SingleLine()
                          .Ellipsis("…")
                          .MinWidth(0)
                          .Margin(0, 0, 0, indent);
      if (text.msg) t.FontWeight(500);
    }
    ui::Text(c, line3)
        .FontSize(12)
        .TextColor(pal.textFaint)
        .FontFeatures("tnum")
        .SingleLine()
        .Ellipsis("…")
        .MinWidth(0)
        .Margin(over, 0, 0, indent);
  };
  row.Children([&lines] { lines(); });

  workspaceBar(c, pal, s);
  sessionRails(*this, c, pal, s, kept);
}

ui::Element App::nameCell(ui::Context& c, const palette& pal, const proto::Session& s, bool nested, bool lit,
                          const std::string& letter, float room, bool lone) {
  return nameText(*this, c, pal, s, nested, lit, letter, room, lone, nullptr);
}

}  // namespace dravo::app
