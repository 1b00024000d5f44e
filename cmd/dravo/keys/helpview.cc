// The key-binding help: the rows from kelvo's leader menus, the agent keys and the action
// table, filtered by the search field and laid out in one or two columns.

#include "cmd/dravo/keys/helpview.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/keys/leader.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "internal/config/registry.h"
#include "internal/config/whichkey.h"
#include "internal/dravo/actions/actions.h"
#include "pkg/fuzzy/fuzzy.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/media.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// The description without one trailing "…".
std::string noEllipsis(std::string s) {
  // The ellipsis takes three bytes in UTF-8, so the length of the literal is cut off rather than
  // one character.
  if (s.ends_with("…")) s.resize(s.size() - std::string_view("…").size());
  return s;
}

// A run of neighbouring rows with the same title. The pointers lead into the row list held by
// helpView and are valid only as long as that list.
struct helpGroup {
  std::string title;
  std::vector<const helpRow*> rows;
};

}  // namespace

// Gives the wording for an action, chosen by its id alone; the key and the submenu flag are not
// used. An id that is not in the table keeps the registry's description.
std::string paneWords(std::string_view, std::string_view description, bool, std::string_view action) {
  // The table holds functions, not texts, so the wording is fetched anew on each call. The
  // transparent std::less<> lets a string_view be looked up without building a string, and the map
  // is never freed, so no destructor runs at exit.
  static const auto* words = new std::map<std::string, std::string (*)(), std::less<>>{
      {"prefix_window", loc::KeysMenuWindow},
      {"snap_corner_1", loc::KeysSnapPane},
      {"split_vertical", loc::ActionSplitRight},
      {"prefix_split_vertical", loc::ActionSplitRight},
      {"split_horizontal", loc::ActionSplitDown},
      {"prefix_split_horizontal", loc::ActionSplitDown},
      {"minimize_window", loc::KeysMinimizePane},
      {"minimize_prefix_focused", loc::KeysMinimizePane},
      {"prefix_select_0", loc::KeysJumpPane},
      {"resize_width_50", loc::KeysPaneWidth},
      {"resize_height_50", loc::KeysPaneHeight},
      {"prefix_new_window", loc::ActionNewPane},
      {"window_prefix_new", loc::ActionNewPane},
      {"prefix_next_window", loc::KeysNextPrevPane},
      {"window_prefix_next", loc::ActionNextPane},
      {"window_prefix_prev", loc::ActionPreviousPane},
      {"prefix_close_window", loc::PaneClose},
      {"window_prefix_close", loc::PaneClose},
      {"prefix_rename_window", loc::KeysRenamePane},
      {"window_prefix_rename", loc::KeysRenamePane},
      {"workspace_prefix_move_1", loc::MenuMovePaneToWorkspace},
  };
  if (action == "minimize_prefix_restore_1") {
    // The description says which windows the digits restore, in brackets: keep that part.
    std::string out = loc::KeysRestorePane();
    // The search starts at the second character, so a bracket at the very beginning does not
    // count. With "restore (1-9)" it is found at 8 and " (1-9)" is added to the wording.
    size_t open = description.size() > 1 ? description.find('(', 1) : std::string_view::npos;
    if (open != std::string_view::npos) out += " " + std::string(description.substr(open));
    return out;
  }
  auto it = words->find(action);
  return it != words->end() ? it->second() : std::string(description);
}

// Spells out a pair of alternative keys in the last part of a sequence: "g j/k" becomes "g j or
// k". Everything else, such as "g 1-9", is returned unchanged.
std::string keyCap(std::string_view keys) {
  size_t sp = keys.rfind(' ');
  std::string_view last = sp == std::string_view::npos ? keys : keys.substr(sp + 1);
  // Three characters, not bytes: the arrows take three bytes each.
  const std::u32string runes = base::utf8::ToRunes(last);
  if (runes.size() != 3 || runes[1] != U'/') return std::string(keys);
  std::string out(sp == std::string_view::npos ? std::string_view() : keys.substr(0, sp + 1));
  base::utf8::Append(out, runes[0]);
  out += " or ";
  base::utf8::Append(out, runes[2]);
  return out;
}

// Marks the first place where the query occurs in the text, ignoring ASCII case. "New pane" with
// the query "pane" matches at 4 and gives "New ", the highlighted "pane" and an empty rest. A row
// found by a fuzzy match, its keys or its group may not contain the query as it stands; it then
// comes back as one plain span.
std::vector<ui::Span> helpSpans(std::string_view what, std::string_view query, const palette& pal) {
  if (!query.empty()) {
    // Lowering only ASCII letters keeps every byte in its place, so the offset found here also
    // fits the original text.
    size_t at = base::text::ToLowerASCII(what).find(base::text::ToLowerASCII(query));
    if (at != std::string::npos) {
      std::vector<ui::Span> out(3);
      out[0].Text = what.substr(0, at);
      out[1].Text = what.substr(at, query.size());
      out[1].Weight = 650;
      out[1].Color = pal.accent;
      out[2].Text = what.substr(at + query.size());
      return out;
    }
  }
  std::vector<ui::Span> out(1);
  out[0].Text = what;
  return out;
}

// Builds the full list in display order: leader menus, agent keys, then actions. Rows of one group
// must be added next to each other, because helpView starts a new heading whenever the group
// changes.
std::vector<helpRow> App::helpRows() {
  loadKeys();
  std::vector<helpRow> rows;

  // Without kelvo's keys or a registry only this part is left out; the agent and action rows still
  // follow.
  if (set.KelvoKeys && tk.reg) {
    const std::string leader = chordLabel(tk.leader);
    for (std::string_view menu : {"", "workspace", "window", "layout", "minimize"}) {
      std::string lead = leader;
      if (!menu.empty()) {
        // The empty name is the menu right behind the leader. The others need a key of their own,
        // looked up as "prefix_window" for "window"; a menu without one cannot be reached and is
        // skipped. Only its first key is shown.
        auto keys = tk.reg->GetKeys("prefix_" + std::string(menu));
        if (keys.empty()) continue;
        lead += " " + kelvo::config::KeyLabel(keys.front());
      }
      const std::string title = keysTitle(menu);
      for (const auto& g : leaderGroups(tk.reg.get(), menu)) {
        std::string group;
        if (!g.Title.empty()) group = title + " · " + (g.Title == "Windows" ? loc::KeysGroupPanes() : g.Title);
        else if (!menu.empty()) group = loc::KeysMenuPrefix() + " · " + title;
        else group = title;
        for (const auto& b : g.Bindings) {
          std::string what = paneWords(b.Key, b.Description, b.Submenu, b.Action);
          if (b.Submenu) what += " …";
          rows.push_back({group, lead + " " + b.Key, std::move(what)});
        }
      }
    }
  }

  const std::string agents = loc::KeysAgentsGroup();
  rows.push_back({agents, loc::CockpitHintTypeKey(), loc::KeysTypeToReply()});
  rows.push_back({agents, "↑ ↓ Home End Tab", loc::KeysListMove()});
  rows.push_back({agents, "↵", loc::CockpitOpenPane()});
  // Every cockpit chord, the board's and the comparison's too, in the table's order.
  for (const chord& ch : ckChords()) rows.push_back({agents, chordName(ch.id), chordWords(ch.id)});

  for (const auto& act : actions::All) {
    const std::string id(act.ID);
    std::string k = keys(id);
    // An action with no key bound has nothing to show here.
    if (k.empty()) continue;
    std::string what = id == "pane.close" ? loc::PaneClose() : noEllipsis(actionTitle(id));
    rows.push_back({"dravo · " + menuTitle(act.Menu), std::move(k), std::move(what)});
  }

  // Split right reads before split down wherever a menu lists them the other way round.
  const std::string down = loc::ActionSplitDown(), right = loc::ActionSplitRight();
  for (size_t i = 0; i + 1 < rows.size(); i++) {
    // Compares the displayed words, not ids, so it covers rows from all the sources above. Only
    // direct neighbours in the same group are swapped, and the extra step afterwards keeps the row
    // just moved down from being moved again.
    if (rows[i].what == down && rows[i + 1].group == rows[i].group && rows[i + 1].what == right) {
      std::swap(rows[i], rows[i + 1]);
      i++;
    }
  }
  return rows;
}

// Returns whether the help is open after the call. Opening starts from a fresh state, so the query
// and the scroll position of the last visit are gone.
bool App::toggleHelp() {
  if (help.open) {
    help.open = false;
    return false;
  }
  help = {};
  help.open = true;
  return true;
}

void App::helpView(ui::Context& c, const palette& pal) {
  if (!help.open) return;

  // The filtered rows and the groups below point into this vector, so it must stay alive and
  // unchanged until the dialog has been built. It is rebuilt on each call while the help is open.
  const std::vector<helpRow> all = helpRows();
  const std::string q(base::text::TrimSpace(help.query));
  std::vector<const helpRow*> rows;
  rows.reserve(all.size());
  {
    kelvo::fuzzy::Matcher m;
    kelvo::fuzzy::Result r;
    const std::string lq = base::text::ToLowerASCII(q);
    for (const helpRow& row : all) {
      // An empty query keeps every row. Otherwise the description and the group are matched
      // fuzzily, but the keys need the query as a connected piece, ignoring ASCII case.
      if (q.empty() || m.Find(q, row.what, &r) || base::text::ToLowerASCII(row.keys).find(lq) != std::string::npos ||
          m.Find(q, row.group, &r)) {
        rows.push_back(&row);
      }
    }
  }

  // Plain copies, which the lambdas below can capture.
  const float W = c.Size().first, H = c.Size().second;
  const bool two = W >= 1440 && rows.size() >= 13;
  // Leaves 160 in all beside the panel until it reaches 980: a width of 1000 gives 840, and from
  // 1140 on it stays at 980. A width of zero also gets 980, as the subtraction would turn
  // negative.
  const float width = W == 0 ? 980 : std::min(W - 160, 980.0f);

  float keyW = 0;
  // Measures the text as keyCap spells it, since that is what gets drawn. One width for all rows
  // lines up the descriptions in both columns; it follows the filtered rows, so it can change
  // while typing.
  for (const helpRow* r : rows) keyW = std::max(keyW, natural(c, keyCap(r->keys), 11, 500) + 12);
  keyW += 16;

  std::vector<helpGroup> groups;
  for (const helpRow* r : rows) {
    // Only the previous group is compared, so a title that returns later in the list gets a second
    // heading. Filtering came first, so no heading stands without rows.
    if (groups.empty() || groups.back().title != r->group) groups.push_back({r->group, {}});
    groups.back().rows.push_back(r);
  }

  // A split at the end means a single column.
  size_t split = groups.size();
  if (two) {
    // Groups are never broken up. Each weighs its rows plus one for the heading, and the left
    // column takes groups until it holds at least half. Groups of 6, 4 and 3 rows weigh 7, 5 and
    // 4, half of 16 is 8, so the left column takes two and the right one.
    size_t total = 0;
    for (const auto& g : groups) total += g.rows.size() + 1;
    size_t run = 0;
    split = 0;
    while (run < total / 2 && split < groups.size()) run += groups[split++].rows.size() + 1;
  }

  auto column = [&](size_t from, size_t to) {
    ui::Column(c).Grow(1).Basis(0).MinWidth(0).Children([&] {
      for (size_t gi = from; gi < to; gi++) {
        const helpGroup& g = groups[gi];
        ui::Text(c, g.title)
            .FontSize(12)
            .FontWeight(500)
            .TextColor(pal.textFaint)
            .SingleLine()
            .Padding(10, 10, 4, 10);
        for (size_t ri = 0; ri < g.rows.size(); ri++) {
          const helpRow& r = *g.rows[ri];
          // The group's position is part of the key because the same title can head two groups in
          // one column.
          c.Key(g.title + "-" + std::to_string(gi - from) + "-" + std::to_string(ri));
          ui::Row(c).Height(28).Padding(0, 10).AlignItems(ui::Center).Children([&] {
            ui::Row(c).Width(keyW).Shrink(0).AlignItems(ui::Center).Children([&] { kbd(c, pal, keyCap(r.keys)); });
            auto spans = helpSpans(r.what, q, pal);
            for (auto& s : spans) {
              s.Size = 13;
              // A span with zero alpha has had no colour set, so the accent on the matched part
              // survives.
              if (!s.Color.A) s.Color = pal.text;
            }
            c.RichText(spans).SingleLine().Ellipsis("…").Grow(1).MinWidth(0);
          });
        }
      }
    });
  };

  const bool wasOpen = help.open;
  c.Key("help");
  ui::DialogBase(c, &help.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pal.overlay);
    // The panel starts at 12% of the height but never above 40: a height of 800 gives 96, one of
    // 300 gives 40. Its own height is capped at 76% or 620, whichever is smaller, and longer lists
    // scroll inside it.
    backdrop.Column().Justify(ui::Start).Padding(std::max(0.12f * H, 40.0f), 0, 0, 0);
    panel.Column()
        .Width(width)
        .MaxHeight(std::min(0.76f * H, 620.0f))
        .Radius(18)
        .Background(pal.popover)
        .Clip()
        .Label(loc::HelpTitle());
    floating(panel, pal);
    panel.Children([&] {
      ui::Row(c).Height(44).Shrink(0).Padding(0, 16).Gap(10).AlignItems(ui::Center).Children([&] {
        ui::Icon(c, searchIcon()).Size(16, 16).TextColor(pal.textMuted).Shrink(0);
        c.Key("q");
        // The field edits help.query directly, but the rows were filtered before this point, so an
        // edit shows in the list on the next call.
        ui::Element in = c.TextInputBase(&help.query).AutoFocus().Grow(1).MinWidth(0).FontSize(14);
        in.Placeholder(loc::HelpPlaceholder()).Label(loc::HelpPlaceholder());
        capPaste(in, lineKind::search, toaster());
        sheetInput("help", in);
        // Counts the rows left by the filter, without the headings.
        ui::Text(c, std::to_string(rows.size()))
            .FontSize(12)
            .TextColor(pal.textFaint)
            .FontFeatures("tnum")
            .Shrink(0);
      });
      ui::Box(c).Height(1).Shrink(0).Background(pal.divider);
      c.Key("rows");
      ui::Scroll(c).Grow(1).MinHeight(0).Padding(6, 6, 12, 6).TrackScroll(&help.scroll).Children([&] {
        if (rows.empty()) {
          ui::Text(c, loc::PaletteNoMatches()).FontSize(13).TextColor(pal.textFaint).Padding(12);
          return;
        }
        ui::Row(c).Gap(16).AlignItems(ui::Start).Children([&] {
          column(0, split);
          // Left out when the first column already took every group, which also happens in the
          // wide layout if a single group remains.
          if (split < groups.size()) column(split, groups.size());
        });
      });
      ui::Box(c).Height(1).Shrink(0).Background(pal.divider);
      ui::Text(c, loc::HelpFooter()).FontSize(12).TextColor(pal.textMuted).Padding(10, 16, 12, 16).Shrink(0);
    });
  });
  // The dialog was given a pointer to help.open, so a flag cleared by now means that it closed
  // during this call. The terminal then gets the focus back through defer_, not in the middle of
  // this view.
  if (wasOpen && !help.open) defer_([this] { focusTerminal(); });
}

}  // namespace dravo::app
