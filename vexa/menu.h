#pragma once

// The framework's menus: the application menu, window and tray menus, pop-up and context
// menus. Items get a registry number when they enter a menu; the backend gets frozen copies
// and reports chosen items back by number.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/internal/platform/types.h"

namespace vexa {

namespace platform { class Window; }
class Window;
class Menu;
struct MenuItem;
using MenuItemPtr = std::shared_ptr<MenuItem>;
using MenuPtr = std::shared_ptr<Menu>;

using MenuItemType = std::string;  // "normal", "separator", "submenu", "checkbox", "radio"
using MenuRole = std::string;

struct MenuItem {
  std::string ID;
  std::string Label;
  MenuItemType Type;
  MenuRole Role;
  std::string Accelerator;
  bool Disabled = false;
  bool Hidden = false;
  bool Checked = false;
  std::string ToolTip;
  std::shared_ptr<platform::MenuIcon> Icon;
  // Present (even empty) marks an item with a submenu.
  std::optional<std::vector<MenuItemPtr>> Submenu;
  std::function<void(MenuItem& item, Window* window)> Click;

  // Once the item is in a menu, read and change it only through these.
  void SetEnabled(bool on);
  bool IsEnabled() const;
  void SetVisible(bool on);
  bool IsVisible() const;
  void SetChecked(bool on);
  bool IsChecked() const;
  void SetLabel(const std::string& label);
  std::string GetLabel() const;
  void SetAccelerator(const std::string& accel);
  void SetIcon(std::shared_ptr<platform::MenuIcon> icon);

  int64_t uid() const;
  std::string role() const;
  // The menu the item was last prepared into.
  MenuPtr parentMenu() const;
  // The prepared menu of its submenu.
  MenuPtr subMenu() const;

 private:
  friend class Menu;
  friend struct menuAccess;
  int64_t uid_ = 0;
  std::weak_ptr<Menu> parent_;
  MenuPtr sub_;
  std::string roleLabel_;
  int64_t native_ = 0;
};

inline MenuItemPtr NewItem(MenuItem m) { return std::make_shared<MenuItem>(std::move(m)); }

class Menu : public std::enable_shared_from_this<Menu> {
 public:
  std::vector<MenuItemPtr> Items() const;
  void Append(const std::vector<MenuItemPtr>& items);
  void Insert(int pos, const MenuItemPtr& item);
  void Remove(const std::vector<std::string>& ids);
  MenuItemPtr ItemByID(const std::string& id) const;
  void Popup(Window* window);
  void PopupAt(Window* window, int x, int y);
  void SetTransient(bool t);
  bool transient() const;

 private:
  friend struct menuAccess;
  friend MenuPtr NewMenu(const std::vector<MenuItemPtr>& items);
  Menu() = default;
  std::vector<MenuItemPtr> items_;
  bool transient_ = false;
};

MenuPtr NewMenu(const std::vector<MenuItemPtr>& items);

// The frozen copy for the backend; none for none.
std::optional<platform::Menu> snapshot(const MenuPtr& m);
// The live item with that number, or none.
MenuItemPtr lookupMenuItem(int64_t id);
// What happens when the backend reports a chosen item.
void menuItemClicked(int64_t id, Window* window);
// Re-installs the application menu and every window menu, once the application is ready.
void refreshMenus();
// Gives an item the number that backend-built context menus use for it.
void setNativeNumber(const MenuItemPtr& item, int64_t native);
// Makes items the item's submenu, each prepared for it.
void replaceSubmenu(const MenuItemPtr& item, const std::vector<MenuItemPtr>& items);
// For every live role item whose label is still its role's default: the role's label now
// (labelFor gives none to leave it). The frozen copies of the items that changed.
std::vector<platform::MenuItem> relabelRoleItems(
    const std::function<std::optional<std::string>(const std::string& role)>& labelFor);

// What later layers fill in: role defaults and actions (menu roles), the window layer's
// view of windows. Each does nothing until filled. Set once at start-up.
struct MenuHooks {
  // Default label and accelerator of a role.
  std::function<std::pair<std::string, std::string>(const std::string& role)> roleDefaults;
  // A fresh standard submenu of a role, or none.
  std::function<std::optional<std::vector<MenuItemPtr>>(const std::string& role)> roleSubmenu;
  // Runs a role's action for the target window.
  std::function<void(const std::string& role, Window* window)> performRole;
  // The window hosting a child web view, else the window itself.
  std::function<Window*(Window*)> hostWindow;
  // Tells the window's native content that a menu item was chosen.
  std::function<void(Window*)> menuChosen;
  // The native window of a framework window (none when closed).
  std::function<platform::Window*(Window*)> nativeWindow;
  // Installs the copies of every open window's menu (called on the main thread).
  std::function<void()> refreshWindowMenus;
};
MenuHooks& menuHooks();

}  // namespace vexa
