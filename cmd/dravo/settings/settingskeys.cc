// The advanced page, and the keyboard page with its shortcut rows and their recording.

#include <algorithm>
#include <filesystem>

#include "base/textutil.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/settings/settings.h"
#include "internal/dravo/actions/actions.h"
#include "internal/dravo/proto/proto.h"
#include "internal/session/debuglog.h"
#include "vexa/app.h"
#include "vexa/modules.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// Draws the advanced and keyboard pages and turns key presses into stored shortcuts. The stored
// map holds overrides only: a missing id means the built-in keys and an empty value means no keys,
// which currentKeys resolves. A click on a row starts recording, the row's input handler passes
// each key press to recordKey, and an accepted one goes through setShortcut, which also takes the
// keys away from an action that had them. A single id in a.recording says which row is listening,
// so two never record at once. Restarting the service and resetting are only prepared here, as
// confirmations that carry the work in a callback.
constexpr std::string_view ellipsis = "…";

// Lengths are in bytes, so "Find…" goes from seven to four and becomes "Find". The strict
// comparison leaves a title that is nothing but the ellipsis alone, so a title is never emptied.
std::string bare(std::string t) {
  if (t.size() > ellipsis.size() && t.ends_with(ellipsis)) t.resize(t.size() - ellipsis.size());
  return t;
}

// Checks the form only, an F with one or two digits: "F5" and "F12" pass, while "F" fails on
// length and "Fn" on its second character. The length test also makes begin() + 1 valid.
bool functionKey(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return false;
  return std::all_of(name.begin() + 1, name.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

// --- Advanced --------------------------------------------------------------------------------

void ensureConfig(App& a) {
  // The error_code form keeps a failed lookup from throwing; it then counts as a missing file and
  // a save is tried. A file that exists is left as it is.
  std::error_code ec;
  if (std::filesystem::exists(settings::ConfigPath(), ec)) return;
  if (auto st = settings::Save(a.set); !st) a.toast(st.error().Message());
}

// The file may not have been written yet, so it is created first and there is something to open.
// If that fails the toast says why, and the opening is tried all the same.
void openConfig(App& a) {
  ensureConfig(a);
  openTextFile(a, settings::ConfigPath());
}

void advancedPage(App& a, ui::Context& c, const palette& pal) {
  settingsState& st = a.ss();
  // The same name the sidebar's "Reveal in …" items give the desktop's file manager.
  const std::string showIn = loc::CommonShowIn(fileManager());
  settingsGroup(c, pal, loc::SetConfiguration(), loc::SetConfigurationDetail(), [&] {
    settingPathRow(c, pal, loc::SetConfigFile(), settings::ConfigPath(), [&] {
      if (sizedButtonAt(c, "reveal-config", showIn, "", false, 28, 8, pal, false)) {
        ensureConfig(a);
        vexa::Shell().ShowItemInFolder(settings::ConfigPath());
      }
      if (sizedButtonAt(c, "edit-config", loc::CommonOpen(), "", true, 28, 8, pal, false)) openConfig(a);
    });
    for (size_t i = 0; i < a.problems.size(); i++) {
      // The key is the position, not the text, so two problems with the same wording still get
      // separate rows.
      c.Key("problem" + std::to_string(i));
      ui::Row(c).Padding(0, 0, 8, 0).Gap(8).AlignItems(ui::Center).Children([&] {
        ui::Box(c).Size(6, 6).Radius(3).Background(pal.attention).Shrink(0);
        ui::Text(c, a.problems[i]).FontSize(12).TextColor(pal.attnText).Grow(1).MinWidth(0);
      });
    }
  });

  settingsGroup(c, pal, loc::SetBackgroundService(), loc::SetBackgroundServiceDetail(), [&] {
    const std::string service = st.service.line();
    settingRow(c, pal, loc::SetDaemonStatus(), service, [&] {
      if (!sizedButtonAt(c, "svc-restart", loc::CommonRestart(), "", false, 28, 8, pal, false)) return;
      confirmation q;
      q.open = true;
      q.title = loc::ConfirmRestartServiceTitle();
      q.detail = loc::RestartServiceDetail();
      q.action = loc::CommonRestart();
      q.destroy = true;
      // The callback runs after this draw has ended, so it captures the app alone; c and pal
      // belong to the draw and must not be used in it.
      q.run = [&a] {
        a.restartDaemon();
        // The status shown comes from st.service, so it is refreshed again two seconds after the
        // restart is asked for, which leaves the daemon time to come back.
        a.after(2s, [&a] { a.refreshService(); });
      };
      st.confirm = std::move(q);
    });
    const std::string log = kelvo::session::DefaultDaemonLogPath();
    settingPathRow(c, pal, loc::SetLog(), log, [&] {
      if (sizedButtonAt(c, "log", loc::CommonShow(), "", false, 28, 8, pal, false)) {
        vexa::Shell().ShowItemInFolder(log);
      }
    });
  });

  settingsGroup(c, pal, loc::SetData(), loc::SetDataDetail(), [&] {
    const std::string dir = proto::Dir();
    settingPathRow(c, pal, loc::SetFolder(), dir, [&] {
      if (sizedButtonAt(c, "reveal", showIn, "", false, 28, 8, pal, false)) openPath(a, dir);
    });
    settingRow(c, pal, loc::SetReset(), loc::SetResetDetail(), [&] {
      if (!sizedButtonAt(c, "reset", loc::SetResetButton(), "", false, 28, 8, pal, false)) return;
      confirmation q;
      q.open = true;
      q.title = loc::SetResetTitle();
      q.detail = loc::SetResetConfirmDetail();
      q.action = loc::SetResetAction();
      q.destroy = true;
      // The defaults replace the whole settings object, shortcuts included, and only once the
      // confirmation runs this.
      q.run = [&a] { a.apply(settings::Default(), true); };
      st.confirm = std::move(q);
    });
  });
}

// --- Keyboard --------------------------------------------------------------------------------

std::string currentKeys(const std::map<std::string, std::string>& shortcuts, std::string_view id) {
  // An override wins even when it is empty, which is how a shortcut that was switched off stays
  // off instead of falling back to the built-in keys. An id that is neither overridden nor a known
  // action gives an empty string.
  if (auto it = shortcuts.find(std::string(id)); it != shortcuts.end()) return it->second;
  const actions::Action* act = actions::Find(id);
  return act ? std::string(act->Keys) : std::string();
}

// An empty id ends the recording. Moving from one row straight to another changes only the id: was
// is true and the new id is not empty, so the menus and global shortcuts, already set for
// recording, are not rebuilt.
void setRecording(App& a, const std::string& id) {
  if (id == a.recording) return;
  const bool was = !a.recording.empty();
  a.recording = id;
  if (was == !id.empty() || !a.win) return;
  // While recording, no menu item nor system-wide shortcut takes the keys pressed.
  a.rebuildMenus();
  a.applyGlobalShortcuts();
}

// Changes are made on a copy and assigned at the end, so the settings go from the old map to the
// new one in one step. An empty accel stores "no keys" and skips the search for a clash.
void setShortcut(App& a, const std::string& id, const std::string& accel) {
  std::map<std::string, std::string> m = a.set.Shortcuts;
  settingsState& st = a.ss();
  st.notice.clear();
  if (!accel.empty()) {
    // Both sides are lowercased, so keys written by hand as "ctrl+k" clash with "Ctrl+K". The
    // match is still on text, so the order of the modifiers counts.
    const std::string want = base::text::ToLowerASCII(accel);
    for (const auto& act : actions::All) {
      const std::string other(act.ID);
      if (other == id) continue;
      if (base::text::ToLowerASCII(currentKeys(m, other)) != want) continue;
      // The other action gets an empty entry because erasing it would bring back its built-in
      // keys, which may be the very ones being taken. The loop runs on, so further holders are
      // cleared too and the notice names the last.
      m[other] = "";
      st.notice = loc::SetShortcutTaken(actions::Label(accel), bare(actionTitle(other)));
    }
  }
  const actions::Action* act = actions::Find(id);
  // Choosing the built-in keys removes the override, so the map stays empty when nothing differs,
  // and keyboardPage offers its restore button only while it is not.
  if (act != nullptr && accel == act->Keys) m.erase(id);
  else m[id] = accel;
  a.set.Shortcuts = std::move(m);
}

// Returns whether the key was used up; only a key without an entry in keyNames() gives false.
// Escape, Backspace and Delete are tested first and only without modifiers, so alone they cancel
// or clear, while together with a modifier they go on to the lookup below.
bool recordKey(App& a, const std::string& id, ui::Modifiers mods, ui::Key key) {
  if (mods == 0 && key == ui::KeyEscape) {
    setRecording(a, "");
    return true;
  }
  if (mods == 0 && (key == ui::KeyBackspace || key == ui::KeyDelete)) {
    setShortcut(a, id, "");
    setRecording(a, "");
    return true;
  }
  auto named = keyNames().find(key);
  if (named == keyNames().end()) return false;
  const std::string& name = named->second;
  // Shift alone is not enough, since that is how capitals are typed, but a function key may stand
  // without any modifier.
  if ((mods & (ui::ModCmd | ui::ModCtrl | ui::ModAlt)) != 0 || functionKey(name)) {
    std::string accel;
    auto part = [&](ui::Modifiers m, std::string_view word) {
      if ((mods & m) == 0) return;
      accel += word;
      accel += '+';
    };
    // The fixed order gives one spelling per combination, whatever order the keys went down in,
    // and setShortcut's text comparison relies on it. Command, Shift and a key named K give
    // "CmdOrCtrl+Shift+K".
    part(ui::ModCmd, "CmdOrCtrl");
    part(ui::ModCtrl, "Ctrl");
    part(ui::ModAlt, "Alt");
    part(ui::ModShift, "Shift");
    accel += name;
    setShortcut(a, id, accel);
    setRecording(a, "");
    return true;
  }
  // Recording stays on after a refused key, so the next press is another try. The key still counts
  // as used and does not reach anything else.
  a.ss().notice = loc::SetShortcutNeedsMac();
  return true;
}

// A blank filter lists everything. Otherwise the text may sit anywhere in any of the names, case
// aside, and the English title is searched along with the translated one, so either finds the
// action.
bool shortcutListed(const std::map<std::string, std::string>& shortcuts, std::string_view filter,
                    const std::string& id, std::string_view title, std::string_view english) {
  const std::string f = base::text::ToLowerASCII(base::text::TrimSpace(filter));
  if (f.empty()) return true;
  auto has = [&](std::string_view s) { return base::text::ToLowerASCII(s).find(f) != std::string::npos; };
  // The keys as this keyboard names them, and as macOS draws them.
  const std::string keys = currentKeys(shortcuts, id);
  return has(title) || has(english) || has(actions::Label(keys)) || has(actions::Glyphs(keys)) || has(id);
}

namespace {

void shortcutRow(App& a, ui::Context& c, const palette& pal, const actions::Action& act) {
  settingsState& st = a.ss();
  const std::string id(act.ID);
  const std::string title = bare(actionTitle(id));
  const std::string keys = currentKeys(a.set.Shortcuts, id);
  const bool recording = a.recording == id;
  auto over = a.set.Shortcuts.find(id);
  // An entry equal to the built-in keys does not count as changed, whereas an empty one does if
  // the action has built-in keys, so a shortcut that was switched off can be restored from its
  // row.
  const bool changed = over != a.set.Shortcuts.end() && over->second != act.Keys;
  c.Key(id);
  ui::Row(c).Padding(7, 0).Gap(10).AlignItems(ui::Center).Children([&] {
    ui::Column(c).Grow(1).MinWidth(0).Gap(2).Children([&] {
      ui::Text(c, title).FontSize(13).TextColor(pal.text).SingleLine();
      if (act.Global) ui::Text(c, loc::SetShortcutGlobal()).FontSize(12).TextColor(pal.textFaint).SingleLine();
    });
    if (changed) {
      const std::string def = actions::Label(act.Keys);
      c.Key("undo");
      ui::Element u = ui::ButtonBase(c).Size(22, 22).Radius(6).Center().Label(loc::SetUseDefault(def));
      ui::Tooltip(u, loc::SetDefaultKeys(def));
      const bool hot = u.Hovered();
      u.TextColor(hot ? pal.text : pal.textFaint);
      if (hot) u.Background(pal.rowHover);
      u.Children([&] { ui::Icon(c, returnIcon()).Size(12, 12); });
      if (u.Clicked()) {
        auto m = a.set.Shortcuts;
        m.erase(id);
        // Dropping the entry is enough, as currentKeys then falls back to the built-in keys. The
        // iterator over pointed into the old map and must not be used after this.
        a.set.Shortcuts = std::move(m);
      }
    }
    c.Key("keys");
    ui::Element b = ui::ButtonBase(c).Height(26).MinWidth(84).Padding(0, 10).Radius(6).Center();
    b.Label(loc::SetShortcutFor(title));
    face(b, pal, recording ? pal.accent.Alpha(0.18f) : b.Hovered() ? pal.controlHover : pal.control);
    const bool start = !recording && b.Clicked();
    // The reference is bound on the very draw of the click, not only while recording, because
    // Focus() is called on it further down in that same draw.
    if (recording || start) b.Bind(&st.recordRef);
    if (recording) {
      // The handler can be called after this draw, so it keeps a copy of the id and only a weak
      // pointer, which does not keep the app alive. The check of the id makes it ignore input once
      // another row is recording or none is.
      std::weak_ptr<App> weak = a.weak_from_this();
      b.HandleInput([weak, id](const ui::InputEvent& ev) {
        auto self = weak.lock();
        if (!self || self->recording != id) return false;
        if (ev.Kind == ui::InputKeyDown) return recordKey(*self, id, ev.Mods, ev.Key);
        // Text events are claimed as well, so the character a recorded key would type does not end
        // up elsewhere.
        return ev.Kind == ui::InputText;
      });
      if (!b.Focused() && !b.Pressed()) c.After(200ms);
    }
    b.Children([&] {
      if (recording) ui::Text(c, loc::SetTypeShortcut()).FontSize(13).TextColor(pal.accent).SingleLine();
      else if (!keys.empty()) {
        ui::Text(c, actions::Label(keys)).FontSize(13).TextColor(pal.text).SingleLine().FontFeatures("tnum");
      } else {
        ui::Text(c, loc::CommonNone()).FontSize(12).TextColor(pal.textFaint).SingleLine();
      }
    });
    if (start) {
      setRecording(a, id);
      st.recordRef.Focus();
    }
  });
}

}  // namespace

void keyboardPage(App& a, ui::Context& c, const palette& pal) {
  settingsState& st = a.ss();
  settings::Settings& s = a.set;
  ui::Row(c).Gap(10).AlignItems(ui::Center).Children([&] {
    capPaste(textField(c, "kb-search", &st.filter, loc::SetKeyboardSearch(), pal, 0), lineKind::search,
             a.settingsToaster());
    if (!s.Shortcuts.empty() && sizedButtonAt(c, "kb-reset", loc::SetRestoreDefaults(), "", false, 28, 8, pal, false)) {
      s.Shortcuts.clear();
      st.notice.clear();
    }
  });
  if (!st.notice.empty()) ui::Text(c, st.notice).FontSize(12).TextColor(pal.attnText).Padding(0, 4);
  // Worked out after the search field is drawn, so it includes what was just typed. Spaces alone
  // count as no search, as they do in shortcutListed, and the kelvo switch shows only then.
  const std::string f = base::text::ToLowerASCII(base::text::TrimSpace(st.filter));
  if (f.empty()) {
    settingsGroup(c, pal, "kelvo", "", [&] {
      toggleRow(c, pal, loc::SetKelvoKeys(), loc::SetKelvoKeysDetail(), "kelvo-keys", &s.KelvoKeys);
    });
  }
  // This list sets the order of the groups and also what is shown: an action whose Menu is not
  // named here gets no row. The names are matched as they stand, and menuTitle supplies the
  // heading.
  for (std::string_view menuName : {"Nuvi", "Session", "Edit", "Pane", "Layout", "Workspace", "View"}) {
    std::vector<const actions::Action*> rows;
    for (const auto& act : actions::All) {
      if (act.Menu != menuName) continue;
      const std::string id(act.ID);
      const std::string title = actionTitle(id);
      if (!shortcutListed(s.Shortcuts, f, id, title, act.Title)) continue;
      // A non-empty searchHits narrows the rows further, on top of this page's own filter. It is
      // matched against the title without its ellipsis, the form in which shortcutRow shows it.
      if (!searchHits.empty() && !searchHits.contains(bare(title))) continue;
      rows.push_back(&act);
    }
    // A menu with no matching action is skipped whole, so a search leaves no empty headings.
    if (rows.empty()) continue;
    settingsGroup(c, pal, menuTitle(menuName), "", [&] {
      for (const auto* act : rows) shortcutRow(a, c, pal, *act);
    });
  }
  ui::Text(c, loc::SetKeyboardHelp()).FontSize(12).TextColor(pal.textFaint).Padding(0, 4);
}

}  // namespace dravo::app
