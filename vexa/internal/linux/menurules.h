#pragma once

// Menu rules without the toolkit: accelerators as key symbols, the roles the backend performs
// itself, auto-enabling, the hidden zoom-in twin, the registry that keeps every native copy of
// an item reachable by its ID and owner, and the key-equivalent matcher that gives the
// application menu's shortcuts their keys (there is no global menu bar to do it).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

// A shortcut as an X key symbol (lower case for letters) and the contract's modifier bits.
struct keyCombo {
  unsigned keyval = 0;
  platform::Modifiers mods = 0;
  explicit operator bool() const { return keyval != 0; }
  bool operator==(const keyCombo&) const = default;
};

// The combo of an accelerator text, parsed as on macOS (CmdOrCtrl is Super). Texts that do
// not parse, and keys without a symbol here (keypad keys, media keys, Caps Lock, characters
// of more than one byte), give no combo.
keyCombo comboOf(std::string_view accelerator);

// One key press as the matcher sees it: the symbol typed, the symbol of the same key without
// modifiers, the key's place on a US keyboard (a letter or digit of `platform::keys`, for
// layouts that type no Latin letters), and the modifiers held.
struct keyPress {
  unsigned keyval = 0;
  unsigned base = 0;
  platform::Key physical = 0;
  platform::Modifiers mods = 0;
};
bool comboMatches(const keyCombo& c, const keyPress& k);

// Roles the backend performs instead of reporting a click.
enum class roleAction {
  none,
  edit,  // sent to the focused surface as a command
  minimize,
  zoom,
  close,
  front,
  fullScreen,
  about,
  hide,
  hideOthers,
  unhide,
  quit,
  speech,  // nothing answers it here: always disabled in an auto-enabling menu
};
roleAction nativeRole(std::string_view role);

// Roles nothing performs on this desktop (hiding other applications, speech): their items
// are never enabled and their shortcuts reach the content.
bool inertRole(std::string_view role);

// A window menu ("window" or "windowMenu" role) as shown: its own items with the window
// items the system adds where they are missing: Minimize and Zoom first, Bring All to Front
// last, with separators between the groups. The added items have no ID.
platform::Menu windowMenu(const platform::Menu& own, const platform::Texts& texts);
bool isWindowMenu(std::string_view role);

// Whether a menu (its own items, not its submenus') validates its role items through the
// focused content: it holds an edit role or a speech role.
bool autoEnables(const platform::Menu& m);

// Whether an item can be chosen. With auto-enabling, an enabled role item asks `validates`;
// a disabled one stays disabled; items without a native role follow `Enabled`.
bool itemSensitive(const platform::MenuItem& it, bool autoEnabling,
                   const std::function<bool(std::string_view role)>& validates);

// A zoom-in item is followed by a hidden twin with the same ID whose shortcut is Command-=,
// so that both its own shortcut and Command-= zoom in.
bool needsZoomTwin(const platform::MenuItem& it);
platform::MenuItem zoomTwin(const platform::MenuItem& it);
// An update of an item reaches its twin only with its enabled state.
bool twinTakesOnlyEnabled(const platform::MenuItem& update, bool copyIsTwin);

// Every native item built from a menu record, by item ID, with its owner: 0 the application
// menu, one number per tray, a fresh one per pop-up. Dropping an owner releases its items.
class menuRegistry {
 public:
  struct copy {
    int64_t owner = 0;
    void* native = nullptr;
    bool twin = false;
  };

  explicit menuRegistry(std::function<void(void*)> release) : release_(std::move(release)) {}
  menuRegistry(const menuRegistry&) = delete;
  menuRegistry& operator=(const menuRegistry&) = delete;
  ~menuRegistry();

  int64_t newOwner() { return ++owners_; }
  // Keeps the native item (the release function lets it go).
  void track(int64_t owner, int64_t id, void* native, bool twin = false);
  void dropOwner(int64_t owner);
  std::vector<copy> copies(int64_t id) const;
  size_t size() const;

 private:
  std::function<void(void*)> release_;
  int64_t owners_ = 0;
  std::vector<std::pair<int64_t, std::vector<copy>>> byID_;  // in first-tracked order
};

// The shortcuts of the application menu. Hidden and disabled items have none, except the
// zoom-in twin, which works while hidden.
class keyEquivalents {
 public:
  struct hit {
    int64_t id = 0;
    std::string role;
    bool validate = false;  // an auto-enabled role item: the focused content decides
    bool operator==(const hit&) const = default;
  };

  void set(std::optional<platform::Menu> menu);
  // The menu as it is now, with every update applied.
  const std::optional<platform::Menu>& menu() const { return menu_; }
  // An item changed: every copy of it in the menu follows.
  void update(const platform::MenuItem& it);
  std::optional<hit> match(const keyPress& k) const;

 private:
  struct entry {
    keyCombo combo;
    hit h;
  };
  void rebuild();
  void collect(const platform::Menu& m);

  std::optional<platform::Menu> menu_;
  std::vector<entry> entries_;
};

}  // namespace vexa::gtkb
