// The palette's commands: the app's actions, kelvo's key-binding actions the app has no
// action for, the settings pages, restarting the daemon, a new session per project, and per
// other machine a new session, its folder picker, a reconnect and a new pane here.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "internal/config/actions.h"
#include "internal/dravo/actions/actions.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

// The words a table has for an id; empty when it has none.
std::string wordsOf(const std::map<std::string, std::string, std::less<>>& t, std::string_view id) {
  // The map's std::less<> comparator lets find take the string_view as it is, without building a
  // std::string for each lookup.
  auto it = t.find(id);
  return it == t.end() ? std::string() : it->second;
}

constexpr std::string_view dot = " · ";

// English texts, so that English words find a command whatever language the window shows.
const loc::Messages& english() {
  // Made on first use and never deleted, so the reference stays valid even while the process shuts
  // down.
  static const auto* m = new loc::Messages{.locale = "en"};
  return *m;
}

// The title without its trailing "…", which promises a dialog the palette does not need.
std::string bareTitle(std::string t) {
  constexpr std::string_view ellipsis = "…";
  // Cuts by the ellipsis's byte count, three in UTF-8, and not by one char, which would leave a
  // broken character behind. "Settings…" goes from 11 bytes to 8 and becomes "Settings".
  if (t.size() > 2 && t.ends_with(ellipsis)) t.resize(t.size() - ellipsis.size());
  return t;
}

// An entry's search words.
std::string joined(std::initializer_list<std::string_view> parts) { return base::text::Join(parts, " "); }

}  // namespace

// A row takes one of two forms. With an app action named in nuvi it carries no title, and
// commandItems only borrows its leader keys for that action's entry. With nuvi empty it must have
// a title function, because it becomes an entry of its own.
const std::vector<keyRow>& keyRows() {
  static const auto* rows = [] {
    // kelvo action, then the app action that does the same.
    static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
        {"prefix_new_window", "pane.new"},
        {"prefix_split_vertical", "pane.split.right"},
        {"prefix_split_horizontal", "pane.split.down"},
        {"prefix_close_window", "pane.close"},
        {"prefix_next_window", "pane.next"},
        {"prefix_prev_window", "pane.previous"},
        {"terminal_focus_left", "pane.left"},
        {"terminal_focus_right", "pane.right"},
        {"terminal_focus_up", "pane.up"},
        {"terminal_focus_down", "pane.down"},
        {"prefix_fullscreen", "pane.zoom"},
        {"prev_session", "session.previous"},
        {"next_session", "session.next"},
        {"prefix_close_session", "session.close"},
        {"new_worktree", "session.newWorktree"},
        {"prefix_settings", "settings.open"},
        {"prefix_file_search", "files.toggle"},
        {"prefix_review", "changes.toggle"},
        {"prefix_inbox", "agents.toggle"},
        {"prefix_next_attention", "session.attention"},
        {"prefix_toggle_sidebar", "sidebar.toggle"},
        {"new_workspace", "workspace.new"},
        {"next_workspace", "workspace.next"},
        {"prev_workspace", "workspace.previous"},
        {"prefix_toggle_tiling", "layout.tiling"},
        {"cycle_layout", "layout.next"},
        {"prefix_rotate_split", "layout.rotate"},
        {"prefix_equalize_splits", "layout.equalize"},
        {"window_prefix_float", "layout.float"},
        {"cycle_master_position", "layout.master.position"},
        {"swap_with_master", "layout.master.swap"},
        {"focus_master", "layout.master.focus"},
        {"add_master", "layout.master.add"},
        {"remove_master", "layout.master.remove"},
        {"scroll_cycle_width", "layout.scroll.width"},
        {"scroll_maximize", "layout.scroll.max"},
        {"scroll_consume", "layout.scroll.consume"},
        {"scroll_expel", "layout.scroll.expel"},
        {"scroll_move_left", "layout.scroll.moveLeft"},
        {"scroll_move_right", "layout.scroll.moveRight"},
        {"snap_fullscreen", "layout.snap.full"},
        {"unsnap", "layout.snap.unsnap"},
    };
    auto* v = new std::vector<keyRow>;
    auto add = [v](std::string action, std::string nuvi, std::function<std::string()> title, bool tui) {
      v->push_back(keyRow{std::move(action), std::move(nuvi), std::move(title), tui});
    };
    for (const auto& [action, nuvi] : pairs) add(std::string(action), std::string(nuvi), nullptr, false);
    // The title is a function and not a text, so the words are fetched whenever the entries are
    // built and not once when this table is first made.
    add("minimize_prefix_focused", "", [] { return loc::PaletteMinimizePane(); }, false);
    add("minimize_prefix_restore_all", "", [] { return loc::PaletteRestorePanes(); }, false);
    // The last argument marks rows that commandItems offers only while the selected session has
    // its TUI flag set.
    add("close_workspace", "", [] { return loc::PaletteCloseWorkspace(); }, true);
    add("last_workspace", "", [] { return loc::PaletteLastWorkspace(); }, true);
    // Adds two rows per digit: for n = 3, workspace_prefix_switch_3 pairs with workspace.3 and
    // workspace_prefix_move_3 with pane.workspace.3.
    for (int n = 1; n <= 9; ++n) {
      const std::string d = std::to_string(n);
      add("workspace_prefix_switch_" + d, "workspace." + d, nullptr, false);
      add("workspace_prefix_move_" + d, "pane.workspace." + d, nullptr, false);
    }
    return v;
  }();
  return *rows;
}

// Builds the entries afresh from the current selection, state and query. Their run functions may
// be called later, when that state has changed, so they capture ids, names and weak pointers by
// value and never the session pointer used here while building.
std::vector<paletteItem> App::commandItems() {
  std::weak_ptr<App> weak = weak_from_this();
  // What an entry runs: fn with the app, while it exists.
  auto with = [weak](auto fn) {
    return [weak, fn = std::move(fn)] {
      if (auto self = weak.lock()) fn(*self);
    };
  };
  // Null when no session is selected. The browser entry, the TUI rows and the new pane entries all
  // depend on it and are left out then.
  const proto::Session* sel = sessionByID(selected);
  std::vector<paletteItem> out;

  const std::string_view url = base::text::TrimSpace(pal.query);
  const bool browser = sel != nullptr && proto::IsAddress(url);
  if (browser) {
    paletteItem it;
    it.title = loc::PaletteOpenInBrowser();
    it.detail = proto::BrowserURL(url);
    it.top = true;
    // url is a view into pal.query, which changes as the person types, so the closure takes its
    // own string.
    it.run = with([url = std::string(url)](App& a) { a.openBrowser(url); });
    out.push_back(std::move(it));
  }

  // The table turned round, from app action to kelvo action. If two rows named the same app
  // action, emplace would keep the first.
  std::map<std::string, std::string, std::less<>> paired;
  for (const auto& r : keyRows()) {
    if (!r.nuvi.empty()) paired.emplace(r.nuvi, r.action);
  }
  for (const auto& row : actions::All) {
    const std::string id(row.ID);
    if (id == "palette.open" || id == "pane.restart") continue;
    paletteItem it;
    // A title made for the palette wins and is used as it stands; only the action's general title
    // loses its ellipsis.
    if (auto t = paletteTitles().find(id); t != paletteTitles().end()) it.title = t->second();
    else it.title = bareTitle(actionTitle(id));
    it.keys[0] = keys(id);
    // Stays empty for an app action without a kelvo counterpart, such as layout.bsp, and the entry
    // then shows no leader keys. Otherwise keys[0] holds the app's shortcut and keys[1] the leader
    // sequence, like "Ctrl+B c" for pane.new.
    std::string action;
    if (auto p = paired.find(id); p != paired.end()) action = p->second;
    if (!action.empty()) it.keys[1] = prefixKeys(action);
    it.danger = paletteDanger().contains(id);
    // The table's title comes first, which the tests use to find an entry. The kelvo name helps
    // too: the matcher ends a word at an underscore, so typing "new" finds prefix_new_window.
    it.words = joined({row.Title, wordsOf(actionWordsTable(), id), action,
                       kelvo::config::ActionDescriptionOf(action)});
    it.run = with([id](App& a) { a.run(id); });
    out.push_back(std::move(it));
  }

  for (const auto& r : keyRows()) {
    // Paired rows already gave their keys to an app action above; listing them here would show the
    // same command twice.
    if (!r.nuvi.empty()) continue;
    paletteItem it;
    if (r.tui) {
      if (sel == nullptr || !sel->TUI) continue;
      it.detail = loc::PaletteViaTui();
    }
    it.title = r.title();
    it.keys[1] = prefixKeys(r.action);
    it.words = joined({r.action, kelvo::config::ActionDescriptionOf(r.action)});
    // Goes by the kelvo action's name, since there is no app action id to pass to run.
    it.run = with([action = r.action](App& a) { a.runKeyAction(action); });
    out.push_back(std::move(it));
  }

  for (const auto& page : settingsTabs()) {
    paletteItem it;
    it.title = loc::PaletteSettingsPage(page.title());
    // The two leading words are the same for all pages, so typing "settings" brings up the whole
    // set, while the page id and its own words single one out.
    it.words = "settings preferences " + page.id + " " + wordsOf(pageWordsTable(), page.id);
    if (page.id == "keyboard") it.keys[1] = prefixKeys("prefix_keybinds");
    it.run = with([id = page.id](App& a) { a.openSettings(id); });
    out.push_back(std::move(it));
  }

  {
    paletteItem it;
    it.title = loc::PaletteRestartService();
    it.detail = loc::PaletteRestartServiceDetail();
    // The title and detail follow the window's language; these words keep the entry within reach
    // of an English query.
    it.words = joined({english().PaletteRestartService(), english().PaletteRestartServiceDetail()});
    it.run = with([](App& a) { a.restartDaemon(); });
    out.push_back(std::move(it));
  }

  for (const auto& p : st.Projects) {
    const hostPtr h = hostOf(p.ID);
    paletteItem it;
    it.title = loc::NewSessionIn(p.Name);
    const std::string dir = h->shortDir(p.Dir);
    // The dot goes in only between two texts that are both present: "far" and "~/code" give "far ·
    // ~/code", while an empty host name leaves "~/code" alone.
    it.detail = h->name.empty() || dir.empty() ? h->name + dir : h->name + std::string(dot) + dir;
    it.words = english().NewSessionIn(p.Name);
    it.run = with([id = p.ID](App& a) { a.newSession(id); });
    out.push_back(std::move(it));
  }

  // A new pane on another machine goes beside the selected session's focused pane, which
  // must be one of this machine.
  const bool hereSelected = sel != nullptr && hostOf(sel->ID) == local();
  // Starts at 1 because hosts[0] is this machine. With no other machine the loop adds nothing.
  for (size_t i = 1; i < hosts.size(); ++i) {
    const hostPtr h = hosts[i];
    // Held weakly, so an entry kept after its machine has gone does nothing when run and does not
    // keep the host alive.
    std::weak_ptr<host> wh = h;
    // Captures by reference, which is fine only because it is called within this iteration; what
    // outlives it, wh and fn, is copied into the run function. Inside it, english names the
    // parameter and hides the function.
    auto onHost = [&](std::string title, std::string english, auto fn) {
      paletteItem it;
      it.title = std::move(title);
      it.detail = h->addr();
      it.words = std::move(english);
      it.run = with([wh, fn](App& a) {
        if (auto hp = wh.lock()) fn(a, hp);
      });
      out.push_back(std::move(it));
    };
    onHost(loc::NewSessionIn(h->name), english().NewSessionIn(h->name),
           [](App& a, const hostPtr& hp) { a.newSessionOn(hp, ""); });
    onHost(loc::PickerTitle(h->name), english().PickerTitle(h->name),
           [](App& a, const hostPtr& hp) { a.openProjectOn(hp); });
    onHost(loc::HostReconnectTo(h->name), english().HostReconnectTo(h->name),
           [](App& a, const hostPtr& hp) { a.reconnectHost(hp); });
    if (hereSelected) {
      // Copies the session's id now, because sel may no longer point at a live session when the
      // entry runs.
      onHost(loc::NewPaneOn(h->name), english().NewPaneOn(h->name),
             [sid = sel->ID](App& a, const hostPtr& hp) { a.newPaneOn(sid, hp->name); });
    }
  }

  {
    paletteItem it;
    it.title = loc::MachineAdd();
    it.words = english().MachineAdd();
    it.run = with([](App& a) { a.openSettings("hosts"); });
    out.push_back(std::move(it));
  }

  // The browser entry is no danger: it stays first.
  dangerLast(out);
  // An empty query shows the entries in this order. With a query they are sorted by score, and
  // this order only decides between equal scores.
  return out;
}

}  // namespace dravo::app
