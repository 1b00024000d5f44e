// The left sidebar's content: its header, the scrolling list of sections with the local
// projects' groups, the rule, transfers, usage and footer; a group's header with its fold,
// rename field and menu, then its session rows.

#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "vexa/window.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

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

  c.Key("sessions-wrap");
  ui::Column(c).Grow(1).Shrink(1).MinHeight(0).Children([&] {
    c.Key("sessions");
    ui::Scroll(c).Grow(1).MinHeight(0).Padding(0, 10, 8, 10).DragWindow().Children([&] {
      railSearch(c, pal);
      agentsRow(c, pal);
      needsSection(c, pal);
      int gi = 0;
      int n = 0;
      const hostPtr& home = local();
      if (home->loaded) {
        for (const group& g : hostGroups(home)) groupView(c, pal, g, gi++, &n);
        if (st.Sessions.empty() && home->conn == connReady && hosts.size() == 1) {
          ui::Text(c, loc::SidebarNoSessions()).FontSize(12).TextColor(pal.textFaint).Padding(8, 10).MaxLines(2);
        }
      }
      machinesSection(c, pal, gi, &n);
      filesRow(c, pal);
      if (set.SessionHistory) endedSections(c, pal);
      newSessionRow(c, pal);
    });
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
  const std::string key = groupKey(g);
  const auto folded = pr.Collapsed.find(key);
  const bool collapsed = folded != pr.Collapsed.end() && folded->second;
  const bool local = !g.host->remote();

  int needs = 0;
  const bool counted = ck.loaded && local;
  for (const proto::Session& s : g.sessions) {
    if (counted) {
      needs += sessionNeeds(s);
    } else if (s.Status == proto::kWaiting) {
      needs++;
    }
  }

  const bool renamingThis = !g.project.ID.empty() && g.project.ID == renamingProject;
  c.Key("project-" + key);
  ui::Element row = ui::Row(c)
                        .Height(28)
                        .Margin(gi == 0 ? 2.0f : 18.0f, 0, 2, 0)
                        .Padding(0, 6, 0, pal.dark ? 13 : 12)
                        .Gap(6)
                        .AlignItems(ui::Center)
                        .Radius(6);
  if (!renamingThis) pointerTooltip(c, row, "tip-project-" + key, g.host->shortDir(g.project.Dir));
  ui::ContextMenu(row, [this, g](ui::Menu& m) { groupMenu(m, g); });
  const bool hovered = row.Hovered();
  bool added = false;
  row.Children([&] {
    if (renamingThis) {
      renameField(c, pal, 12, 500, "", true);
      return;
    }
    oneLine(c, g.project.Name, 12, 500).TextColor(pal.textMuted);
    if (!local) hostTag(c, pal, g.host);
    ui::Textf(c, "%d", g.sessions.size()).FontSize(12).TextColor(pal.textFaint).FontFeatures("tnum").Shrink(0);
    ui::Element chev = ui::Icon(c, chevronIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
    chev.Rotate(chev.AnimateTo("turn", collapsed ? 0 : 90, ui::Snappy));
    chev.Opacity(chev.Animate("shown", collapsed || hovered ? 1 : 0, 120ms));
    ui::Spacer(c);
    if (g.first) hostState(c, pal, g.host);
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
        newSessionOn(g.host, g.project.ID);
      }
    }
  });
  if (!renamingThis && !added && row.Clicked()) toggleProject(key);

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
