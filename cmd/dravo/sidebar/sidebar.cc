// The left sidebar's content: its header, the scrolling list of sections with the local
// projects' groups, the rule, transfers, usage and footer; a group's header with its fold,
// rename field and menu, then its session rows.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/xdg.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/sidebar/places.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "vexa/i18n/catalog.h"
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

// Equal texts, compared in line and by words: a thousand sessions' short ids and names are
// checked every frame, where a library call or a byte loop each costs more than the bytes.
[[gnu::always_inline]] inline bool sameText(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char *p = a.data(), *q = b.data();
  auto word = [](const char* s, size_t at) {
    uint64_t w;
    std::memcpy(&w, s + at, sizeof w);
    return w;
  };
  if (n >= 8) {
    // Eights from the front, and the last eight, which may overlap the one before.
    for (size_t i = 0; i + 8 < n; i += 8) {
      if (word(p, i) != word(q, i)) return false;
    }
    return word(p, n - 8) == word(q, n - 8);
  }
  if (n >= 4) {
    auto half = [](const char* s, size_t at) {
      uint32_t w;
      std::memcpy(&w, s + at, sizeof w);
      return w;
    };
    return half(p, 0) == half(q, 0) && half(p, n - 4) == half(q, n - 4);
  }
  for (size_t i = 0; i < n; i++) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// What the rows were made from: each frame compares it with the state, and any change
// builds the rows again; equal, the rows of the last frame stand.
struct sbSessionKey {
  std::string id, project, name;
  bool checkout = false, linked = false;
  std::string root;
  // The machine, for the sessions whose rows ask for it: those of no local project, and
  // linked worktrees (their attempt letter).
  bool hosted = false;
  hostPtr host;

  bool same(const App& a, const proto::Session& s) const {
    const bool co = s.Checkout.has_value();
    return sameText(id, s.ID) && sameText(project, s.Project) && sameText(name, s.Name) && checkout == co &&
           (!co || (linked == s.Checkout->Linked && sameText(root, s.Checkout->RepoRoot))) &&
           (!hosted || a.hostOf(s.ID) == host);
  }
};

struct sbInputs {
  bool built = false;
  hostPtr home;
  bool loaded = false, none = false, history = false;
  std::vector<proto::Project> projects;
  std::vector<hostPtr> projectHosts;
  std::vector<sbSessionKey> sessions;
  // The sessions' count of writes when they last matched, and the places of those whose
  // machine the rows ask for: the count does not cover the machines.
  uint64_t changes = 0;
  std::vector<size_t> hosted;
  // The machines' count of writes when they last matched: while it stands, so do they.
  uint64_t owners = 0;
  std::map<std::string, bool> collapsed;
  std::map<std::string, std::string> letters;
  // The language the rows' texts (the other group's name among them) were made in.
  std::string selected, locale;
};

// The rows, kept between frames: the list builds rows at layout too, after the sidebar
// returns, so it holds them with the groups they come from. Sessions are places in the
// state's list, read when a row is built, so that their status and lines are always those of
// the frame.
struct sbGroup {
  groupPlaces places;        // at: in the sidebar's order
  std::vector<bool> nested;  // by place in at
  std::vector<std::string> ids;  // by place in at
  std::string key;
  bool first = false;
};

// A session row's copy of its session, with the sessions' count of writes it was taken at:
// while the count stands the copy equals the session, and is not taken again. Its machine
// is kept the same way, by the machines' count and the local one.
struct sbCopy {
  uint64_t changes = 0;
  bool held = false;
  proto::Session s;
  uint64_t owners = 0;
  hostPtr host, home;
  // The row's texts, with what of the frame and the machine they were made at.
  keptRowTexts texts;
  uint64_t made = 0;
  std::string hostHome, hostOs;
};

struct sbRows {
  std::vector<sbGroup> groups;
  std::vector<sbRow> rows;
  int counted = 0;  // the local session rows, where the machines section goes on counting
  // By row; a node map, so that a copy stays where it is while other rows add theirs.
  std::unordered_map<int, sbCopy> copies;
  static constexpr size_t copiesLimit = 256;
  // What the rows' texts depend on beyond their sessions, read once a frame, and its count
  // of changes: the local home (paths under it are shortened), the language and the naming
  // of sessions.
  std::string home, locale, naming;
  uint64_t textsMade = 0;
  // The session rows' texts for assistive technology, by row, asked for every built row each
  // frame: made again once the sessions were opened for writing or the texts' count moved.
  struct label {
    bool held = false;
    uint64_t changes = 0, made = 0;
    std::string text;
  };
  std::vector<label> labels;

  int find(const std::string& key) const {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].key == key) return static_cast<int>(i);
    }
    return -1;
  }
  // The id of a session row.
  static std::string_view idOf(const sbRow& r) { return std::string_view(r.key).substr(2); }
};

// The session at that place, found again by id when the list moved since the rows were made
// (closed by a menu of an earlier row, say); null when it is gone.
const proto::Session* liveAt(const App& a, size_t at, std::string_view id) {
  if (at < a.st.Sessions.size() && a.st.Sessions[at].ID == id) return &a.st.Sessions[at];
  return a.sessionByID(id);
}

// A group's header row alone: the list builds it as a row of its own, given as into.
void groupHead(App& a, ui::Context& c, const palette& pal, const hostPtr& host, const proto::Project& project,
               const std::string& key, bool first, const std::vector<const proto::Session*>& sessions, int gi,
               ui::Element into = {}) {
  const auto folded = a.pr.Collapsed.find(key);
  const bool collapsed = folded != a.pr.Collapsed.end() && folded->second;
  const bool local = !host->remote();

  int needs = 0;
  const bool counted = a.ck.loaded && local;
  for (const proto::Session* s : sessions) {
    if (counted) {
      needs += a.sessionNeeds(*s);
    } else if (s->Status == proto::kWaiting) {
      needs++;
    }
  }
  const size_t count = sessions.size();

  const bool renamingThis = !project.ID.empty() && project.ID == a.renamingProject;
  if (!into.Valid()) {
    c.Key("project-" + key);
    into = ui::Box(c);
  }
  ui::Element row = into.Row()
                        .Height(28)
                        .Margin(gi == 0 ? 2.0f : 18.0f, 0, 2, 0)
                        .Padding(0, 6, 0, pal.dark ? 13 : 12)
                        .Gap(6)
                        .AlignItems(ui::Center)
                        .Radius(6);
  if (!renamingThis) pointerTooltip(c, row, "tip-project-" + key, host->shortDir(project.Dir));
  // The menu reads the group as it is when shown or chosen.
  ui::ContextMenu(row, [ap = &a, host, key](ui::Menu& m) {
    for (const group& g : ap->hostGroups(host)) {
      if (groupKey(g) == key) return ap->groupMenu(m, g);
    }
  });
  const bool hovered = row.Hovered();
  bool added = false;
  row.Children([&] {
    if (renamingThis) {
      a.renameField(c, pal, 12, 500, "", true);
      return;
    }
    oneLine(c, project.Name, 12, 500).TextColor(pal.textMuted);
    if (!local) a.hostTag(c, pal, host);
    ui::Textf(c, "%d", count).FontSize(12).TextColor(pal.textFaint).FontFeatures("tnum").Shrink(0);
    ui::Element chev = ui::Icon(c, chevronIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
    chev.Rotate(chev.AnimateTo("turn", collapsed ? 0 : 90, ui::Snappy));
    chev.Opacity(chev.Animate("shown", collapsed || hovered ? 1 : 0, 120ms));
    // With nothing after it the spacer would only hold its gap, which the chevron's margin
    // holds instead.
    if (!first && !(collapsed && needs > 0) && !hovered) {
      chev.Margin(0, 6, 0, 0);
      return;
    }
    ui::Spacer(c);
    if (first) a.hostState(c, pal, host);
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
                            .Label(loc::NewSessionIn(project.Name));
      ui::Tooltip(add, loc::ActionNewSession());
      if (add.Hovered()) add.Background(pal.rowHover).TextColor(pal.text);
      add.Children([&] { ui::Icon(c, plusIcon()).Size(14, 14); });
      if (add.Clicked()) {
        added = true;
        a.newSessionOn(host, project.ID);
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
  sbInputs from;
  std::shared_ptr<sbRows> rows;
};

// The head's tooltips, kept while the language and shortcuts stand.
struct sbHeadTips {
  textsMade texts;
  std::string hide, add;
};

// Equal projects, compared in line as the sessions are.
bool sameProjects(const std::vector<proto::Project>& a, const std::vector<proto::Project>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (!sameText(a[i].ID, b[i].ID) || !sameText(a[i].Name, b[i].Name) || !sameText(a[i].Dir, b[i].Dir)) return false;
  }
  return true;
}

bool sameInputs(const App& a, sbInputs& k, const std::string& locale) {
  const hostPtr& home = a.local();
  if (!k.built || k.home != home || k.loaded != home->loaded || k.history != a.set.SessionHistory) return false;
  if (!k.loaded) return true;
  const bool none = a.st.Sessions.empty() && home->conn == connReady && a.hosts.size() == 1;
  if (k.none != none || k.sessions.size() != a.st.Sessions.size() || !sameProjects(k.projects, a.st.Projects)) {
    return false;
  }
  const bool placed = k.owners == a.owner.changes();
  if (!placed) {
    for (size_t i = 0; i < k.projects.size(); i++) {
      if (a.hostOf(k.projects[i].ID) != k.projectHosts[i]) return false;
    }
  }
  if (k.changes == a.st.Sessions.changes()) {
    // Unwritten since they matched: only the machines can have moved.
    if (!placed) {
      for (size_t i : k.hosted) {
        if (a.hostOf(k.sessions[i].id) != k.sessions[i].host) return false;
      }
    }
  } else {
    for (size_t i = 0; i < k.sessions.size(); i++) {
      if (!k.sessions[i].same(a, a.st.Sessions[i])) return false;
    }
    k.changes = a.st.Sessions.changes();
  }
  k.owners = a.owner.changes();
  return k.collapsed == a.pr.Collapsed && k.letters == a.ck.letters && k.selected == a.selected &&
         k.locale == locale;
}

sbInputs takeInputs(const App& a, const std::string& locale) {
  sbInputs k;
  k.built = true;
  k.home = a.local();
  k.loaded = k.home->loaded;
  k.history = a.set.SessionHistory;
  if (!k.loaded) return k;
  k.none = a.st.Sessions.empty() && k.home->conn == connReady && a.hosts.size() == 1;
  k.projects = a.st.Projects;
  std::set<std::string> mine;
  for (const proto::Project& p : k.projects) {
    k.projectHosts.push_back(a.hostOf(p.ID));
    if (k.projectHosts.back() == k.home) mine.insert(p.ID);
  }
  k.changes = a.st.Sessions.changes();
  k.owners = a.owner.changes();
  k.sessions.reserve(a.st.Sessions.size());
  for (const proto::Session& s : a.st.Sessions) {
    sbSessionKey e;
    e.id = s.ID;
    e.project = s.Project;
    e.name = s.Name;
    if (s.Checkout) {
      e.checkout = true;
      e.linked = s.Checkout->Linked;
      e.root = s.Checkout->RepoRoot;
    }
    if (!mine.contains(s.Project) || e.linked) {
      e.hosted = true;
      e.host = a.hostOf(s.ID);
      k.hosted.push_back(k.sessions.size());
    }
    k.sessions.push_back(std::move(e));
  }
  k.collapsed = a.pr.Collapsed;
  k.letters = a.ck.letters;
  k.selected = a.selected;
  k.locale = locale;
  return k;
}

// The rows of the state as it is.
std::shared_ptr<sbRows> makeRows(App& a) {
  auto rs = std::make_shared<sbRows>();
  auto add = [&](sbKind k, std::string key, int g = -1, int at = -1) {
    rs->rows.push_back(sbRow{k, g, at, rs->counted, std::move(key)});
  };
  add(sbKind::search, "row-search");
  add(sbKind::agents, "row-agents");
  add(sbKind::needs, "row-needs");
  const hostPtr& home = a.local();
  if (home->loaded) {
    for (groupPlaces& places : hostGroupPlaces(a, home)) {
      sbGroup g;
      g.key = groupKey(places);
      std::vector<const proto::Session*> in;
      in.reserve(places.at.size());
      for (size_t at : places.at) in.push_back(&a.st.Sessions[at]);
      const worktreePlaces order = worktreePlacesOf(in, [&a](const proto::Session& s) { return a.railLetter(s); });
      g.nested = order.nested;
      std::vector<size_t> at;
      at.reserve(order.order.size());
      for (size_t k : order.order) {
        at.push_back(places.at[k]);
        g.ids.push_back(a.st.Sessions[places.at[k]].ID);
      }
      places.at = std::move(at);
      g.places = std::move(places);
      rs->groups.push_back(std::move(g));
    }
    for (size_t gi = 0; gi < rs->groups.size(); ++gi) {
      const sbGroup& g = rs->groups[gi];
      const auto folded = a.pr.Collapsed.find(g.key);
      const bool collapsed = folded != a.pr.Collapsed.end() && folded->second;
      const int at = static_cast<int>(gi);
      add(sbKind::head, "g/" + g.key, at);
      for (size_t k = 0; k < g.places.at.size(); ++k) {
        const std::string& id = g.ids[k];
        if (collapsed && id != a.selected) continue;
        add(sbKind::session, "s/" + id, at, static_cast<int>(k));
        rs->counted++;
      }
    }
    if (a.st.Sessions.empty() && home->conn == connReady && a.hosts.size() == 1) add(sbKind::none, "row-none");
  }
  add(sbKind::machines, "row-machines");
  add(sbKind::files, "row-files");
  if (a.set.SessionHistory) add(sbKind::ended, "row-ended");
  add(sbKind::add, "row-new");
  rs->labels.resize(rs->rows.size());
  return rs;
}

}  // namespace

void App::sidebar(ui::Context& c, const palette& pal, ui::TitleBar bar) {
  sbNeeds.clear();
  if (ck.loaded) sbNeeds = ck.needs();
  sbEmptyLine[0] = sbEmptyLine[1] = 0;

  ui::Element head = ui::Row(c)
                         .Key("sidebar-head")
                         .Height(60)
                         .Shrink(0)
                         .AlignItems(ui::Center)
                         .Justify(ui::End)
                         .Gap(2)
                         .Padding(0, 12, 0, bar.Left + (ownControls ? 16.0f : 8.0f))
                         .DragWindow();
  sbHeadTips* keptTips = ui::Local<sbHeadTips>(head, ui::ElementKey("tips"), [] { return sbHeadTips{}; });
  std::optional<sbHeadTips> untipped;  // a window that builds nothing; made only then
  sbHeadTips& tips = keptTips != nullptr ? *keptTips : untipped.emplace();
  if (tips.texts.stale(set.Shortcuts)) {
    tips.hide = withKeys(loc::SidebarHide(), keys("sidebar.toggle"));
    tips.add = withKeys(loc::ActionNewSession(), keys("session.new"));
  }
  // The buttons sit at the end by the row's justification, not behind a spacer.
  head.Children([&] {
    iconButton(c, "hide-sidebar", sidebarIcon(), tips.hide, pal, [this] { toggleSidebar(); });
    iconButton(c, "new-session", plusIcon(), tips.add, pal, [this] { newSession(""); });
  });

  // The list's place is kept with the head, which every build has: no column of its own
  // around the list to hold it.
  sbPlace* kept = ui::Local<sbPlace>(head, ui::ElementKey("sidebar-list"), [] { return sbPlace{}; });
  std::optional<sbPlace> unkept;  // a window that builds nothing; made only then
  sbPlace& place = kept != nullptr ? *kept : unkept.emplace();

  // The sections and session rows, one list row each: only those in view (and a margin) are
  // built and laid out. The rows are made again only when what they come from changed.
  std::string locale = vexa::i18n::CurrentLocale();
  if (!place.rows || !sameInputs(*this, place.from, locale)) {
    place.from = takeInputs(*this, locale);
    place.rows = makeRows(*this);
  }
  const std::shared_ptr<sbRows> rs = place.rows;
  // Rows scrolled past leave their copies; no row is being built here.
  if (rs->copies.size() > sbRows::copiesLimit) rs->copies.clear();
  if (std::string home = base::xdg::Home();
      rs->textsMade == 0 || home != rs->home || locale != rs->locale || set.SessionName != rs->naming) {
    rs->home = std::move(home);
    rs->locale = std::move(locale);
    rs->naming = set.SessionName;
    rs->textsMade++;
  }
  ui::ListState& ls = place.list;
  ls.Key = [rs](int i) { return ui::RowKey(rs->rows[static_cast<size_t>(i)].key); };
  // Rows out of view are still named to assistive technology.
  ls.Label = [this, rs](int i) {
    const sbRow& r = rs->rows[static_cast<size_t>(i)];
    if (r.kind == sbKind::head) return rs->groups[static_cast<size_t>(r.g)].places.project.Name;
    if (r.kind != sbKind::session) return std::string();
    sbRows::label& l = rs->labels[static_cast<size_t>(i)];
    if (const uint64_t now = st.Sessions.changes(); !l.held || l.changes != now || l.made != rs->textsMade) {
      l.held = true;
      l.changes = now;
      l.made = rs->textsMade;
      l.text.clear();
      const sbGroup& g = rs->groups[static_cast<size_t>(r.g)];
      if (const proto::Session* s = liveAt(*this, g.places.at[static_cast<size_t>(r.k)], sbRows::idOf(r))) {
        l.text = railTitle(*s, g.nested[static_cast<size_t>(r.k)]);
        if (const std::string say = statusLabel(s->Status, s->Unread); !say.empty()) l.text += ", " + say;
      }
    }
    return l.text;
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

  c.Key("sessions");
  // Group heads are the list's row elements themselves.
  ui::List(c, &ls, static_cast<int>(rs->rows.size()), [this, c, pal, rs](int i, ui::Element row) mutable {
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
      case sbKind::head: {
        const sbGroup& g = rs->groups[static_cast<size_t>(r.g)];
        std::vector<const proto::Session*> in;
        in.reserve(g.places.at.size());
        for (size_t k = 0; k < g.places.at.size(); k++) {
          // Those gone since the rows were made are left out.
          if (const proto::Session* s = liveAt(*this, g.places.at[k], g.ids[k])) in.push_back(s);
        }
        groupHead(*this, c, pal, g.places.host, g.places.project, g.key, g.first, in, r.g, row);
        break;
      }
      case sbKind::session: {
        const sbGroup& g = rs->groups[static_cast<size_t>(r.g)];
        const proto::Session* live = liveAt(*this, g.places.at[static_cast<size_t>(r.k)], sbRows::idOf(r));
        if (live == nullptr) break;
        // A copy: a menu chosen while the row is built may close sessions under it. It is
        // taken again only once the sessions were opened for writing since.
        sbCopy& kept = rs->copies[i];
        if (const uint64_t now = st.Sessions.changes(); !kept.held || kept.changes != now) {
          kept.s = *live;
          kept.changes = now;
          kept.held = true;
          kept.host = nullptr;
        }
        if (!kept.host || kept.owners != owner.changes() || kept.home != local()) {
          kept.host = hostOf(kept.s.ID);
          kept.owners = owner.changes();
          kept.home = local();
          kept.texts.made = false;
          kept.texts.rail.made = false;
        }
        // A remote machine's facts are written in place as it (re)connects.
        const host& on = *kept.host;
        if (!kept.texts.made || kept.made != rs->textsMade ||
            (on.remote() && (kept.hostHome != on.info.home || kept.hostOs != on.info.os))) {
          kept.texts.made = false;
          kept.texts.rail.made = false;
          kept.made = rs->textsMade;
          kept.hostHome = on.remote() ? on.info.home : std::string();
          kept.hostOs = on.remote() ? on.info.os : std::string();
        }
        int n = r.n;
        sessionRow(c, pal, kept.s, &n, g.nested[static_cast<size_t>(r.k)], &kept.host, &kept.texts);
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
  })
      .Grow(1)
      .Shrink(1)
      .MinHeight(0)
      .Padding(0, 10, 8, 10)
      .DragWindow()
      // The rule under the list: drawn by the list in the margin it keeps for it, after its
      // rows as a box of its own there would be, with no element of its own.
      .Margin(0, 0, 1, 0)
      .DrawOver([rule = pal.dark ? pal.edge : ui::Color{0, 0, 0, 27}](ui::Painter& p, ui::Rect r) {
        p.Fill(ui::Rect{r.X, r.Y + r.H, r.W, 1}, rule);
      });
  // With no transfers the section is nothing, not an empty column.
  if (!xfer.rows.empty()) {
    c.Key("xfers");
    ui::Column(c).Padding(0, 10, 0, 10).Shrink(0).Children([&] { transfersSection(c, pal); });
  }
  usagePanel(c, pal);
  sidebarFooter(c, pal);
}

// --- Groups ----------------------------------------------------------------------------------

void App::groupView(ui::Context& c, const palette& pal, const group& g, int gi, int* n) {
  const std::string key = groupKey(g);
  std::vector<const proto::Session*> in;
  in.reserve(g.sessions.size());
  for (const proto::Session& s : g.sessions) in.push_back(&s);
  groupHead(*this, c, pal, g.host, g.project, key, g.first, in, gi);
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
        [this, g, id] {
          // The project is only its sessions' space on the daemon: closing it is ending them.
          closeAllSessions(g, [this, id] {
            std::erase_if(st.Projects, [&](const proto::Project& p) { return p.ID == id; });
            client::IDParams p;
            p.ID = id;
            call(id, "project.close", paramsOf(p));
          });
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
  capPaste(f, lineKind::name, toaster());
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
  // Focus lands a frame or two after the field appears; only then does leaving it commit. The
  // grace is counted in frames: a frame that builds twice (keys taken by another field, a
  // change that asks for another pass) counts once.
  base::MonoTime* counted =
      ui::Local<base::MonoTime>(f, ui::ElementKey("rename-grace"), [] { return base::MonoTime{}; });
  const bool newFrame = counted == nullptr || *counted != c.Now();
  if (counted != nullptr) *counted = c.Now();
  if (renameFrames < 3 || !newFrame) {
    if (newFrame) renameFrames++;
    c.AnimationFrame();
    return;
  }
  commit();
}

}  // namespace dravo::app
