// The left sidebar's content: its header, the scrolling list of sections with the local
// projects' groups, the rule, transfers, usage and footer; a group's header with its fold,
// rename field and menu, then its session rows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "vexa/window.h"
#include "vexa/ui/components.h"
#include "vexa/ui/list.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/media.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// What one row of the sidebar's list holds.
enum class sbKind : uint8_t { search, agents, needs, head, session, none, machines, files, ended, add };

struct sbRow {
  sbKind kind = sbKind::search;
  int g = -1;  // the group of a header or session row
  int k = -1;  // the session's place in its group's order
  int n = 0;   // the row counter before this row
  std::string key;
};

// The rows of one frame: the list builds rows at layout too, after the sidebar returns, so it
// keeps them with the groups they come from.
struct sbRows {
  std::vector<group> groups;
  std::vector<worktreeRows> order;
  std::vector<sbRow> rows;
  int counted = 0;  // the local session rows, where the machines section goes on counting

  int find(const std::string& key) const {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].key == key) return static_cast<int>(i);
    }
    return -1;
  }
};

// A group's header row alone: the list builds it as a row of its own.
void groupHead(App& a, ui::Context& c, const palette& pal, const group& g, int gi) {
  const std::string key = groupKey(g);
  const auto folded = a.pr.Collapsed.find(key);
  const bool collapsed = folded != a.pr.Collapsed.end() && folded->second;
  const bool local = !g.host->remote();

  int needs = 0;
  const bool counted = a.ck.loaded && local;
  for (const proto::Session& s : g.sessions) {
    if (counted) {
      needs += a.sessionNeeds(s);
    } else if (s.Status == proto::kWaiting) {
      needs++;
    }
  }

  const bool renamingThis = !g.project.ID.empty() && g.project.ID == a.renamingProject;
  c.Key("project-" + key);
  ui::Element row = ui::Row(c)
                        .Height(28)
                        .Margin(gi == 0 ? 2.0f : 18.0f, 0, 2, 0)
                        .Padding(0, 6, 0, pal.dark ? 13 : 12)
                        .Gap(6)
                        .AlignItems(ui::Center)
                        .Radius(6);
  if (!renamingThis) pointerTooltip(c, row, "tip-project-" + key, g.host->shortDir(g.project.Dir));
  ui::ContextMenu(row, [ap = &a, g](ui::Menu& m) { ap->groupMenu(m, g); });
  const bool hovered = row.Hovered();
  bool added = false;
  row.Children([&] {
    if (renamingThis) {
      a.renameField(c, pal, 12, 500, "", true);
      return;
    }
    oneLine(c, g.project.Name, 12, 500).TextColor(pal.textMuted);
    if (!local) a.hostTag(c, pal, g.host);
    ui::Textf(c, "%d", g.sessions.size()).FontSize(12).TextColor(pal.textFaint).FontFeatures("tnum").Shrink(0);
    ui::Element chev = ui::Icon(c, chevronIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
    chev.Rotate(chev.AnimateTo("turn", collapsed ? 0 : 90, ui::Snappy));
    chev.Opacity(chev.Animate("shown", collapsed || hovered ? 1 : 0, 120ms));
    ui::Spacer(c);
    if (g.first) a.hostState(c, pal, g.host);
    if (collapsed && needs > 0) {
      ui::Text(c, loc::SidebarNeedsYou(needs))
          .FontSize(12)
          .FontWeight(500)
          .TextColor(pal.attnText)
          .FontFeatures("tnum")
          .SingleLine()
          .Shrink(0);
    }
    if (hovered) {
      c.Key("add");
      ui::Element add = ui::ButtonBase(c)
                            .Size(20, 20)
                            .Radius(6)
                            .Center()
                            .Shrink(0)
                            .TextColor(pal.textMuted)
                            .Label(loc::NewSessionIn(g.project.Name));
      ui::Tooltip(add, loc::ActionNewSession());
      if (add.Hovered()) add.Background(pal.rowHover).TextColor(pal.text);
      add.Children([&] { ui::Icon(c, plusIcon()).Size(14, 14); });
      if (add.Clicked()) {
        added = true;
        a.newSessionOn(g.host, g.project.ID);
      }
    }
  });
  if (!renamingThis && !added && row.Clicked()) a.toggleProject(key);
}

// The sidebar list's place and row heights, and the selected session and keyboard cursor it
// last brought into view.
struct sbPlace {
  ui::ListState list;
  std::string selected, cursor;
};

}  // namespace

void App::sidebar(ui::Context& c, const palette& pal, ui::TitleBar bar) {
  sbNeeds.clear();
  if (ck.loaded) sbNeeds = ck.needs();

  ui::Row(c)
      .Key("sidebar-head")
      .Height(60)
      .Shrink(0)
      .AlignItems(ui::Center)
      .Gap(2)
      .Padding(0, 12, 0, bar.Left + (ownControls ? 16.0f : 8.0f))
      .DragWindow()
      .Children([&] {
        ui::Spacer(c);
        iconButton(c, "hide-sidebar", sidebarIcon(), withKeys(loc::SidebarHide(), keys("sidebar.toggle")), pal,
                   [this] { toggleSidebar(); });
        iconButton(c, "new-session", plusIcon(), withKeys(loc::ActionNewSession(), keys("session.new")), pal,
                   [this] { newSession(""); });
      });

  // The sections and session rows, one list row each: only those in view (and a margin) are
  // built and laid out.
  auto rs = std::make_shared<sbRows>();
  auto add = [&](sbKind k, std::string key, int g = -1, int at = -1) {
    rs->rows.push_back(sbRow{k, g, at, rs->counted, std::move(key)});
  };
  add(sbKind::search, "row-search");
  add(sbKind::agents, "row-agents");
  add(sbKind::needs, "row-needs");
  const hostPtr& home = local();
  if (home->loaded) {
    rs->groups = hostGroups(home);
    for (size_t gi = 0; gi < rs->groups.size(); ++gi) {
      const group& g = rs->groups[gi];
      const std::string key = groupKey(g);
      const auto folded = pr.Collapsed.find(key);
      const bool collapsed = folded != pr.Collapsed.end() && folded->second;
      rs->order.push_back(worktreeOrder(g.sessions, [this](const proto::Session& s) { return railLetter(s); }));
      const int at = static_cast<int>(gi);
      add(sbKind::head, "g/" + key, at);
      const std::vector<proto::Session>& order = rs->order.back().order;
      for (size_t k = 0; k < order.size(); ++k) {
        if (collapsed && order[k].ID != selected) continue;
        add(sbKind::session, "s/" + order[k].ID, at, static_cast<int>(k));
        rs->counted++;
      }
    }
    if (st.Sessions.empty() && home->conn == connReady && hosts.size() == 1) add(sbKind::none, "row-none");
  }
  add(sbKind::machines, "row-machines");
  add(sbKind::files, "row-files");
  if (set.SessionHistory) add(sbKind::ended, "row-ended");
  add(sbKind::add, "row-new");

  c.Key("sessions-wrap");
  ui::Element wrap = ui::Column(c).Grow(1).Shrink(1).MinHeight(0);
  sbPlace* kept = ui::Local<sbPlace>(wrap, ui::ElementKey("sidebar-list"), [] { return sbPlace{}; });
  sbPlace unkept;  // a window that builds nothing
  sbPlace& place = kept != nullptr ? *kept : unkept;
  ui::ListState& ls = place.list;
  ls.Key = [rs](int i) { return ui::RowKey(rs->rows[static_cast<size_t>(i)].key); };
  // Rows out of view are still named to assistive technology.
  ls.Label = [this, rs](int i) {
    const sbRow& r = rs->rows[static_cast<size_t>(i)];
    if (r.kind == sbKind::head) return rs->groups[static_cast<size_t>(r.g)].project.Name;
    if (r.kind != sbKind::session) return std::string();
    const worktreeRows& o = rs->order[static_cast<size_t>(r.g)];
    const proto::Session& s = o.order[static_cast<size_t>(r.k)];
    std::string name = railTitle(s, o.nested.contains(s.ID));
    if (const std::string say = statusLabel(s.Status, s.Unread); !say.empty()) name += ", " + say;
    return name;
  };

  // A newly selected session, or the keyboard cursor moved, comes into view; the cursor first.
  const std::string cursor = sideKeys.on ? sideKeys.cursor : std::string();
  auto moved = [&](const std::string& id, std::string& shown) {
    if (id == shown) return -1;
    const int at = id.empty() ? -1 : rs->find("s/" + id);
    // Not listed yet (no state, a folded or remote row): tried again next frame.
    if (at >= 0 || id.empty()) shown = id;
    return at;
  };
  const int toCursor = moved(cursor, place.cursor);
  const int toSelected = moved(selected, place.selected);
  if (toCursor >= 0) {
    ls.ScrollIntoView(toCursor);
  } else if (toSelected >= 0) {
    ls.ScrollIntoView(toSelected);
  }

  wrap.Children([&] {
    c.Key("sessions");
    ui::List(c, &ls, static_cast<int>(rs->rows.size()), [this, c, pal, rs](int i) mutable {
      const sbRow& r = rs->rows[static_cast<size_t>(i)];
      switch (r.kind) {
        case sbKind::search:
          railSearch(c, pal);
          break;
        case sbKind::agents:
          agentsRow(c, pal);
          break;
        case sbKind::needs:
          needsSection(c, pal);
          break;
        case sbKind::head:
          groupHead(*this, c, pal, rs->groups[static_cast<size_t>(r.g)], r.g);
          break;
        case sbKind::session: {
          const worktreeRows& o = rs->order[static_cast<size_t>(r.g)];
          const proto::Session& s = o.order[static_cast<size_t>(r.k)];
          int n = r.n;
          sessionRow(c, pal, s, &n, o.nested.contains(s.ID));
          break;
        }
        case sbKind::none:
          ui::Text(c, loc::SidebarNoSessions()).FontSize(12).TextColor(pal.textFaint).Padding(8, 10).MaxLines(2);
          break;
        case sbKind::machines: {
          int n = rs->counted;
          machinesSection(c, pal, static_cast<int>(rs->groups.size()), &n);
          break;
        }
        case sbKind::files:
          filesRow(c, pal);
          break;
        case sbKind::ended:
          endedSections(c, pal);
          break;
        case sbKind::add:
          newSessionRow(c, pal);
          break;
      }
    }).Grow(1).MinHeight(0).Padding(0, 10, 8, 10).DragWindow();
  });

  c.Key("rail-foot-line");
  ui::Box(c).Height(1).Shrink(0).Background(pal.dark ? pal.edge : ui::Color{0, 0, 0, 27});
  c.Key("xfers");
  ui::Column(c).Padding(0, 10, 0, 10).Shrink(0).Children([&] { transfersSection(c, pal); });
  usagePanel(c, pal);
  sidebarFooter(c, pal);
}

// --- Groups ----------------------------------------------------------------------------------

void App::groupView(ui::Context& c, const palette& pal, const group& g, int gi, int* n) {
  groupHead(*this, c, pal, g, gi);
  const std::string key = groupKey(g);
  const auto folded = pr.Collapsed.find(key);
  const bool collapsed = folded != pr.Collapsed.end() && folded->second;
  const worktreeRows rows = worktreeOrder(g.sessions, [this](const proto::Session& s) { return railLetter(s); });
  for (const proto::Session& s : rows.order) {
    if (collapsed && s.ID != selected) continue;
    sessionRow(c, pal, s, n, rows.nested.contains(s.ID));
  }
}

void App::groupMenu(ui::Menu& m, const group& g) {
  const std::string key = groupKey(g);
  const auto folded = pr.Collapsed.find(key);
  const bool collapsed = folded != pr.Collapsed.end() && folded->second;
  const std::string id = g.project.ID;
  if (m.Item(loc::ActionNewSession()).Chosen()) newSessionOn(g.host, id);
  if (m.Item(collapsed ? loc::SidebarExpand() : loc::SidebarCollapse()).Chosen()) toggleProject(key);
  if (m.Item(loc::SessionRename()).Disabled(id.empty()).Chosen()) {
    for (const proto::Project& p : st.Projects) {
      if (p.ID != id) continue;
      renaming.clear();
      renamingProject = id;
      renameBuf = p.Name;
      renameFrames = 0;
      break;
    }
  }
  m.Separator();
  if (g.host->remote()) {
    m.Submenu(g.host->name, [this, h = g.host](ui::Menu& sub) { hostMenu(sub, h); });
  }
  const auto count = static_cast<int64_t>(g.sessions.size());
  // Both closes ask first, as destructive actions.
  auto ask = [this](std::string title, std::string detail, std::string action, std::function<void()> run) {
    confirm = {};
    confirm.open = true;
    confirm.title = std::move(title);
    confirm.detail = std::move(detail);
    confirm.action = std::move(action);
    confirm.destroy = true;
    confirm.run = std::move(run);
  };
  if (m.Item(loc::SidebarCloseAllSessions()).Disabled(count == 0).Chosen()) {
    ask(loc::ConfirmCloseAllSessionsTitle(g.project.Name), loc::ConfirmCloseAllSessionsDetail(count),
        loc::SidebarCloseAllSessions(), [this, g] { closeAllSessions(g); });
  }
  if (m.Item(loc::SidebarCloseProjectMenu()).Disabled(id.empty()).Chosen()) {
    ask(loc::ConfirmCloseTitle(g.project.Name), loc::ConfirmCloseProjectDetail(count), loc::SidebarCloseProject(),
        [this, id] {
          client::IDParams p;
          p.ID = id;
          call(id, "project.close", paramsOf(p));
        });
  }
}

// --- Rename fields ---------------------------------------------------------------------------

void App::renameField(ui::Context& c, const palette& pal, float size, int weight, const std::string& placeholder,
                      bool project) {
  c.Key("rename");
  ui::Element f = c.TextInputBase(&renameBuf).Grow(1).MinWidth(0).FontSize(size).AutoFocus();
  if (weight > 0) f.FontWeight(weight);
  if (!placeholder.empty()) f.Placeholder(placeholder);
  renameInput(f, pal);
  auto commit = [this, project] { project ? commitProjectRename() : commitRename(); };
  // Enter and Escape reach the field between frames, so they act there, with the field's
  // text as it is at that key.
  f.OnTextKey([this, project, commit](const ui::TextKey& k) {
    if (k.Mods != 0 || (k.Key != ui::KeyEnter && k.Key != ui::KeyEscape)) return false;
    if (k.Key == ui::KeyEnter) {
      renameBuf = k.Text();
      commit();
    } else {
      (project ? renamingProject : renaming).clear();
      focusTerminal();
    }
    if (win) win->Invalidate();
    return true;
  });
  if (f.Focused() || f.Pressed()) return;
  // Focus lands a frame or two after the field appears; only then does leaving it commit.
  if (renameFrames < 3) {
    renameFrames++;
    c.AnimationFrame();
    return;
  }
  commit();
}

}  // namespace dravo::app
