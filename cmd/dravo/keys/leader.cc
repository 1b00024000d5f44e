// The leader-key machine: the leader arms it, the next key is looked up in the leader menu,
// one of its sub-menus or among the pane numbers, and the bound action runs one main-loop
// turn later. While armed, the which-key card lists the current menu's bindings.

#include "cmd/dravo/keys/leader.h"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "internal/config/default_keys.h"
#include "internal/config/registry.h"
#include "internal/config/whichkey.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/ui/components.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

std::function<void(App&, std::function<void()>)> postAction = [](App& a, std::function<void()> fn) {
  a.update(std::move(fn));
};

namespace {

int64_t unixNanos(base::WallTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The key section a menu looks its keys up in; none for "labels" and unknown menus.
std::optional<kelvo::config::Table> menuSection(std::string_view menu) {
  static const std::map<std::string, std::string_view, std::less<>> sections = {
      {"", "prefix_mode"},
      {"window", "window_prefix"},
      {"layout", "layout_prefix"},
      {"minimize", "minimize_prefix"},
      {"workspace", "workspace_prefix"},
  };
  auto it = sections.find(menu);
  if (it == sections.end()) return std::nullopt;
  const auto& tables = kelvo::config::keybindTables();
  for (size_t i = 0; i < tables.size(); ++i) {
    // The position of a name in keybindTables() is taken as its Table value, so the list and the
    // enum must keep the same order.
    if (tables[i].name == it->second) return static_cast<kelvo::config::Table>(i);
  }
  return std::nullopt;
}

// The action of key k in the armed leader's menu; empty for none. Under tk.mu.
std::string menuAction(const kelvoKeys& tk, const std::string& k) {
  if (tk.menu == "labels") {
    // Pane digits do not go through the registry: "3" gives prefix_select_3 even when no bindings
    // are loaded. Anything else is empty, which stepKey treats as an unbound key.
    if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') return "prefix_select_" + k;
    return {};
  }
  auto t = menuSection(tk.menu);
  if (!t || !tk.reg) return {};
  // The key as given is tried first, so its own binding wins over the one USKey leads to.
  std::string action = tk.reg->Action(*t, k);
  // A shifted digit arrives as its character; a binding written "shift+5" is stored under the
  // character a US layout types for it.
  if (action.empty()) action = tk.reg->Action(*t, kelvo::config::USKey(k));
  return action;
}

void invalidate(App& a) {
  if (a.win) a.win->Invalidate();
}

}  // namespace

std::string keysTitle(std::string_view menu) {
  if (menu == "layout") return loc::KeysMenuLayout();
  if (menu == "window") return loc::KeysMenuWindow();
  if (menu == "minimize") return loc::KeysMenuMinimize();
  if (menu == "workspace") return loc::KeysMenuWorkspace();
  return loc::KeysMenuPrefix();
}

// --- The state --------------------------------------------------------------------------

bool kelvoKeys::live() {
  if (!armed.load()) return false;
  // Zero means armed with no deadline, as arm() leaves it. Otherwise the deadline itself still
  // counts: after a repeating press at 0 ms the leader is live at 500 ms and over just after.
  const int64_t end = repeat.load();
  if (end == 0 || unixNanos(clock->WallNow()) <= end) return true;
  // Nothing times the window out; it ends when somebody next asks. This takes no lock because
  // stepKey calls it with tk.mu held, so menu and pane are left as they were for arm() to reset.
  armed = false;
  repeat = 0;
  return false;
}

// Drops the leader without running an action. It takes mu, so the caller must not hold it, and it
// asks for no redraw.
void kelvoKeys::disarm() {
  std::lock_guard lock(mu);
  armed = false;
  repeat = 0;
  menu.clear();
  pane.clear();
}

void App::arm(const std::string& pane) {
  {
    std::lock_guard lock(tk.mu);
    tk.menu.clear();
    tk.since = clock().Now();
    tk.pane = pane;
    // The old deadline goes before armed is set: live() reads both without the mutex and would
    // otherwise find an expired window and disarm the new leader.
    tk.repeat = 0;
    tk.armed = true;
  }
  invalidate(*this);
}

bool App::labelsShown() {
  if (!tk.live()) return false;
  std::lock_guard lock(tk.mu);
  return tk.menu == "labels";
}

// --- Keys -------------------------------------------------------------------------------

bool App::keyDown(const std::string& pane, ui::Modifiers mods, ui::Key key) {
  // Returns whether the key is used up; false leaves it to the pane. Nested mode is checked before
  // the leader, so while nest is set the leader chord passes through too.
  if (!set.KelvoKeys) return false;
  const std::optional<std::string> name = keyString(mods, key);
  if (nest) {
    if (!name || *name != tk.nestExit) return false;
    nest = false;
    invalidate(*this);
    return true;
  }
  if (tk.live()) {
    // Its character comes with the text event, as the person's layout types it; so does the
    // character of a key the toolkit has no key for, such as Shift+\ typing "|".
    if (byText(mods, key) || (key == ui::KeyUnknown && (mods & ~ui::ModShift) == 0)) return false;
    if (name) return stepKey(*name);
    // A key without a name does not step the leader. It is swallowed while the leader waits for a
    // key, but inside a repeat window it goes to the pane, and the window stays open.
    return tk.repeat.load() == 0;
  }
  if (!name) return false;
  loadKeys();
  if (*name != tk.leader) return false;
  arm(pane);
  return true;
}

bool App::takeTyped(std::string_view p) {
  if (!tk.live()) return false;
  const std::optional<std::string> k = typedKey(p);
  return k && stepKey(*k);
}

bool App::stepKey(const std::string& k) {
  // Decisions and state changes happen under the mutex; it is released by hand before the redraw
  // request and the action, so neither runs with it held.
  std::unique_lock lock(tk.mu);
  if (!tk.live()) return false;
  const std::string action = menuAction(tk, k);
  const bool leaderMenu = tk.menu.empty();
  const bool repeats = leaderMenu && !action.empty() && tk.reg && tk.reg->PrefixRepeats(action);
  if (tk.repeat.load() != 0 && !repeats) {
    // The key belongs to the pane, and the leader is over.
    tk.armed = false;
    tk.repeat = 0;
    return false;
  }
  const bool again = leaderMenu && action.empty() && k == tk.leader;
  bool sub = false;
  // For example "t" in the leader menu yields an action that subMenus maps to "window": the leader
  // stays armed and the next key is looked up there.
  if (auto it = subMenus().find(action); it != subMenus().end()) {
    tk.menu = it->second;
    tk.since = clock().Now();
    sub = true;
  } else if (repeats) {
    // The window restarts at each repeating press: presses at 0 and 400 ms keep the leader until
    // 900 ms.
    tk.repeat = unixNanos(clock().WallNow()) +
                std::chrono::duration_cast<std::chrono::nanoseconds>(repeatWindow).count();
  } else {
    tk.armed = false;
    tk.menu.clear();
  }
  // Copied under the lock because the action runs later, when another arm() may have changed
  // tk.pane.
  const std::string pane = tk.pane;
  lock.unlock();

  if ((action.empty() && !again) || sub) {
    invalidate(*this);
    return true;
  }
  // The posted closure may outlive the App, so it holds no owning reference and checks before use.
  std::weak_ptr<App> weak = weak_from_this();
  std::function<void()> run;
  if (again) {
    run = [weak, pane] {
      auto self = weak.lock();
      if (!self || self->tk.literal.empty()) return;
      if (auto t = self->termFor(pane)) t->Send(self->tk.literal);
    };
  } else {
    run = [weak, action] {
      if (auto self = weak.lock()) self->runKeyAction(action);
    };
  }
  // Without a window there is no loop turn to wait for: the action runs before stepKey returns,
  // and actStart and actDone are skipped.
  if (!win) {
    run();
    return true;
  }
  actStart(action);
  postAction(*this, [weak, run = std::move(run), action] {
    run();
    auto self = weak.lock();
    if (!self) return;
    self->actDone(action);
    invalidate(*self);
  });
  return true;
}

// --- The window's leader chord and the which-key card -------------------------------------

void App::keysShortcut(ui::Context& c) {
  if (!set.KelvoKeys || tk.live()) return;
  const proto::Session* s = sessionByID(selected);
  // When the selected session has a pane, the chord is left to keyDown; this path serves an empty
  // window and arms with no pane name.
  if (s != nullptr && !s->Panes.empty()) return;
  loadKeys();
  const std::optional<keyChord> ch = leaderChord(tk.leader);
  if (ch && c.Shortcut(ch->mods, ch->key)) arm("");
}

std::vector<kelvo::config::KeybindingGroup> leaderGroups(kelvo::config::KeybindRegistry* reg, std::string_view menu) {
  kelvo::config::MenuState st;
  st.Daemon = true;
  st.MultiCopy = 0;
  st.Spotlight = false;
  st.Minimized = -1;
  std::vector<kelvo::config::KeybindingGroup> groups = kelvo::config::PrefixMenuGroups(reg, menu, st);
  for (auto& g : groups) {
    std::erase_if(g.Bindings, [](const kelvo::config::Keybinding& b) { return !listedAction(b.Action); });
    // The tape and debug keys run their actions here rather than open kelvo's menus of them.
    for (auto& b : g.Bindings) b.Submenu = b.Submenu && subMenus().contains(b.Action);
  }
  // Done after the filter above, which can empty a group; an empty one would still show its title.
  std::erase_if(groups, [](const kelvo::config::KeybindingGroup& g) { return g.Bindings.empty(); });
  return groups;
}

void App::keysCard(ui::Context& c, const palette& pal) {
  // Cleared before the early returns, so a frame without the card leaves it false and the next
  // appearance starts its entry animation again.
  const bool wasUp = std::exchange(tk.cardUp, false);
  if (!tk.live() || !tk.reg || tk.repeat.load() != 0) return;
  std::string menu, pane;
  base::MonoTime since;
  {
    std::lock_guard lock(tk.mu);
    menu = tk.menu;
    since = tk.since;
    pane = tk.pane;
  }
  if (menu == "labels") return;
  // The card takes the keyboard itself when the leader was armed without a pane or that pane has
  // lost the focus. It is then built even with whichKey off, as it is what receives the next key.
  const bool viaCard = pane.empty() || !ref(pane).FocusWithin(c);
  if (!viaCard && !tk.whichKey) return;
  const base::Duration waited = c.Now() - since;
  const bool shown = !menu.empty() || waited >= cardDelay;
  if (!shown) {
    // Asks for a frame at the moment the card is due: after 480 ms waited, 20 ms from now.
    c.After(cardDelay - waited);
    // Nothing shows yet; only a card that takes the keys is needed before its time.
    if (!viaCard) return;
  }
  tk.cardUp = true;

  c.Key("kelvo-keys");
  ui::Element card = ui::Column(c)
                         .Absolute()
                         .Right(20)
                         .Bottom(20)
                         .Padding(14, 16)
                         .Gap(10)
                         .Radius(14)
                         .Background(pal.popover)
                         .Label(keysTitle(menu));
  floating(card, pal);
  ui::ElementTransition tr;
  tr.Animation = motionOut().anim();
  tr.Position = true;
  tr.Exit = ui::Motion{.Y = 4, .Opacity = 0};
  card.Transition(tr);
  // A card that was not up starts at 0, so it fades in from nothing; one taking keys early stays
  // at 0 until the delay is over.
  if (!wasUp) card.Jump("in", 0);
  const float v = card.AnimateTo("in", shown ? 1 : 0, motionQuick().anim());
  if (v < 1) card.Cache().Opacity(v).Translate(0, 4 * (1 - v));

  if (viaCard) {
    card.Focusable().FocusRing(false).Bind(&tk.card).TextCaret(ui::Rect{0, 0, 0, 0});
    if (!tk.card.Focused(c)) tk.card.Focus();
    std::weak_ptr<App> weak = weak_from_this();
    card.HandleInput([weak](const ui::InputEvent& ev) {
      auto self = weak.lock();
      if (!self) return false;
      const bool key = ev.Kind == ui::InputKeyDown, text = ev.Kind == ui::InputText;
      if (self->tk.live() || (!key && !text)) {
        if (key) {
          std::optional<std::string> name = keyString(ev.Mods, ev.Key);
          if (!name || byText(ev.Mods, ev.Key)) return false;
          self->stepKey(*name);
        } else if (text) {
          std::optional<std::string> k = typedKey(ev.Text);
          if (!k) return false;
          self->stepKey(*k);
        } else {
          return false;
        }
        // An open sub-menu or repeat window returns here; moveKeys below runs once the leader is
        // over.
        if (self->tk.armed.load()) return true;
      } else if (text || !byText(ev.Mods, ev.Key)) {
        // The leader ended while the card had the keyboard: the key is the pane's.
        if (text) self->keepKey(keptKey(0, ui::KeyUnknown, ev.Text, ev.Seq));
        else self->takeKey("", ev);
      } else {
        return false;
      }
      self->moveKeys("prefix");
      return true;
    });
  }

  const std::vector<kelvo::config::KeybindingGroup> groups = leaderGroups(tk.reg.get(), menu);
  card.Children([&] {
    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
      kbd(c, pal, chordLabel(tk.leader));
      ui::Text(c, keysTitle(menu)).FontSize(13).FontWeight(600).TextColor(pal.text);
    });
    // Groups are dealt out across three columns: of seven, the first column gets 0, 3 and 6, the
    // second 1 and 4, the third 2 and 5. One or two groups share a single column.
    const size_t cols = groups.size() < 3 ? 1 : 3;
    ui::Row(c).Gap(22).AlignItems(ui::Start).Children([&] {
      for (size_t col = 0; col < cols; ++col) {
        c.Key("col" + std::to_string(col));
        ui::Column(c).Children([&] {
          for (size_t gi = col; gi < groups.size(); gi += cols) {
            const auto& g = groups[gi];
            c.Key("g" + std::to_string(gi));
            ui::Column(c).Gap(3).Children([&] {
              if (!g.Title.empty()) {
                ui::Text(c, g.Title == "Windows" ? loc::KeysGroupPanes() : g.Title)
                    .FontSize(11)
                    .FontWeight(600)
                    .TextColor(pal.textFaint)
                    .Margin(0, 0, 2, 0);
              }
              for (size_t bi = 0; bi < g.Bindings.size(); ++bi) {
                const auto& b = g.Bindings[bi];
                std::string words = paneWords(b.Key, b.Description, b.Submenu, b.Action);
                if (b.Submenu) words += " …";
                c.Key("b" + std::to_string(bi));
                ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
                  ui::Row(c).Width(58).Shrink(0).Children([&] { kbd(c, pal, b.Key); });
                  ui::Text(c, words).FontSize(12).SingleLine().TextColor(pal.textMuted);
                });
              }
            });
          }
        });
      }
    });
    ui::Text(c, loc::KeysEscape()).FontSize(11).TextColor(pal.textFaint);
  });
}

}  // namespace dravo::app
