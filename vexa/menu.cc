/*
 * Keeps the live menu items behind one mutex and gives the backend copies of them. Items entering
 * a menu pass through prepareItem, which numbers them, applies role defaults and builds nested
 * menus; copyMenu and copyItem then copy that tree. Setters post copies of the items they touch,
 * while a changed list re-installs menus through refreshMenus. A chosen item comes back as a
 * number that menuItemClicked resolves through the registry. menuMu is not recursive, so code
 * holding it must not call methods that lock it.
 */
#include "vexa/menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/mainloop.h"

namespace vexa {

namespace {

// Guards every menu's list, every prepared item's fields and the registry.
std::mutex menuMu;

// Maps item numbers to live items. The pointers are weak so that the registry does not keep an
// item alive. Numbers start at 1, which leaves 0 for an item that has never entered a menu.
struct registry {
  int64_t next = 0;
  std::map<int64_t, std::weak_ptr<MenuItem>> byID;
};
registry& menuItems() {
  static registry* const r = new registry();
  return *r;
}

int typeNumber(const std::string& t) {
  if (t == "radio") return platform::kRadio;
  if (t == "submenu") return platform::kSubmenu;
  if (t == "checkbox") return platform::kCheckbox;
  if (t == "separator") return platform::kSeparator;
  // "normal", an empty type and unknown names all end up here.
  return platform::kNormal;
}

}  // namespace

MenuHooks& menuHooks() {
  static MenuHooks h;
  return h;
}

struct menuAccess {
  // Under menuMu.
  static void prepareItem(const MenuItemPtr& it, const MenuPtr& parent) {
    // An item has one parent: entering a second menu replaces the first here, although the first
    // menu's list still holds the item.
    it->parent_ = parent;
    // The number is given once and kept when the item enters another menu, so copies already with
    // the backend still resolve.
    if (it->uid_ == 0) {
      auto& reg = menuItems();
      it->uid_ = ++reg.next;
      reg.byID[it->uid_] = it;
      // Sweeps out expired entries only when the size reaches a multiple of 256 above 256, the
      // first being 512, so that most insertions skip the full scan.
      if (reg.byID.size() > 256 && reg.byID.size() % 256 == 0) {
        std::erase_if(reg.byID, [](const auto& e) { return e.second.expired(); });
      }
    }
    if (!it->Role.empty()) {
      // Both role hooks run under menuMu, so they may build items but must not call NewMenu or an
      // item's locking methods.
      if (menuHooks().roleDefaults) {
        auto [label, accel] = menuHooks().roleDefaults(it->Role);
        if (it->Label.empty()) {
          it->Label = label;
          // Remembers that the label came from the role. relabel compares against it and leaves
          // labels set by the program alone.
          it->roleLabel_ = label;
        }
        if (it->Accelerator.empty()) it->Accelerator = accel;
      }
      if (!it->Submenu && menuHooks().roleSubmenu) it->Submenu = menuHooks().roleSubmenu(it->Role);
    }
    // A present but empty Submenu also counts, so such an item becomes "submenu" and not "normal".
    if (it->Type.empty()) it->Type = it->Submenu ? "submenu" : "normal";
    if (it->Submenu) {
      // Rebuilt from the Submenu vector at each preparation. The item owns this menu through sub_,
      // while the children point back to it weakly, so there is no ownership cycle.
      MenuPtr sub(new Menu());
      for (const auto& child : *it->Submenu) {
        prepareItem(child, sub);
        sub->items_.push_back(child);
      }
      it->sub_ = sub;
    } else {
      it->sub_ = nullptr;
    }
  }

  static platform::MenuItem copyItem(const MenuItem& it) {
    platform::MenuItem c;
    c.ID = it.uid_;
    c.Type = typeNumber(it.Type);
    c.Label = it.Label;
    c.Role = it.Role;
    c.Accelerator = it.Accelerator;
    c.Enabled = !it.Disabled;
    c.Visible = !it.Hidden;
    c.Checked = it.Checked;
    c.ToolTip = it.ToolTip;
    c.Icon = it.Icon;
    // An item with its own Click handler is copied without the native number, even when one was
    // set.
    if (it.native_ != 0 && !it.Click) {
      c.Native = it.native_;
      c.Name = it.ID;
    }
    if (it.sub_) c.Submenu = copyMenu(*it.sub_);
    return c;
  }

  static platform::Menu copyMenu(const Menu& m) {
    platform::Menu out;
    for (const auto& it : m.items_) out.Items.push_back(copyItem(*it));
    return out;
  }

  // The run of consecutive radio items around the item in its parent's list.
  static std::vector<MenuItemPtr> radioGroup(MenuItem* it) {
    auto parent = it->parent_.lock();
    if (!parent) return {};
    auto& list = parent->items_;
    auto pos = std::find_if(list.begin(), list.end(), [&](const MenuItemPtr& p) { return p.get() == it; });
    if (pos == list.end()) return {};
    // Grows the range from the item in both directions until a neighbour is not a radio item. In
    // the list radio A, radio B, separator, radio C, the group of B is A and B, and C stands
    // alone. The item's own type is not checked here; callers do that first.
    auto b = pos, e = pos + 1;
    while (b != list.begin() && (*(b - 1))->Type == "radio") --b;
    while (e != list.end() && (*e)->Type == "radio") ++e;
    return {b, e};
  }

  static void update(MenuItem* it, const std::function<void(MenuItem&)>& change) {
    std::vector<platform::MenuItem> copies;
    {
      std::lock_guard lock(menuMu);
      change(*it);
      // An item that was never in a menu has no number the backend could know, so only its fields
      // change.
      if (it->uid_ != 0) {
        copies.push_back(copyItem(*it));
        if (it->Type == "radio") {
          // Checking one radio item may have unchecked its neighbours, so their copies go along
          // too.
          for (const auto& m : radioGroup(it)) {
            if (m.get() != it) copies.push_back(copyItem(*m));
          }
        }
      }
    }
    if (copies.empty()) return;
    // The closure owns the copies, so the backend calls need neither menuMu nor a live item.
    postMain([copies = std::move(copies)] {
      for (const auto& c : copies) backend().UpdateMenuItem(c);
    });
  }

  static void setChecked(MenuItem& it, bool on) {
    // Clears the whole group, this item included, before the item itself is set below. Switching a
    // radio item off leaves the others as they are, so a group may have none checked.
    if (on && it.Type == "radio" && !it.parent_.expired()) {
      for (const auto& m : radioGroup(&it)) m->Checked = false;
    }
    it.Checked = on;
  }

  static void setNative(MenuItem& it, int64_t native) {
    std::lock_guard lock(menuMu);
    it.native_ = native;
  }

  static void removeIDs(Menu& m, const std::vector<std::string>& ids) {
    auto hit = [&](const MenuItemPtr& p) {
      // Items without an ID never match, even if ids contains an empty string.
      return !p->ID.empty() && std::find(ids.begin(), ids.end(), p->ID) != ids.end();
    };
    std::erase_if(m.items_, hit);
    for (const auto& it : m.items_) {
      // The Submenu vector must lose the item as well, since the next preparation rebuilds sub_
      // from it and would bring the item back.
      if (it->Submenu) std::erase_if(*it->Submenu, hit);
      if (it->sub_) removeIDs(*it->sub_, ids);
    }
  }

  // Searches depth first in list order: an item is tested before its submenu, and a submenu before
  // the next item. With duplicate IDs the first one found wins.
  static MenuItemPtr find(const Menu& m, const std::string& id) {
    for (const auto& it : m.items_) {
      if (it->ID == id) return it;
      if (it->sub_) {
        if (auto f = find(*it->sub_, id)) return f;
      }
    }
    return nullptr;
  }

  static void replaceSubmenu(const MenuItemPtr& item, const std::vector<MenuItemPtr>& items);
  static std::vector<platform::MenuItem> relabel(
      const std::function<std::optional<std::string>(const std::string& role)>& labelFor);

  static void popup(Menu& m, Window* w, std::optional<platform::Point> pos, const char* call) {
    // Only the main thread is checked here; a call from another thread goes on to onMain and waits
    // there.
    if (isMainThread() && !App().initialized()) {
      std::fprintf(stderr,
                   "vexa: %s called before App.Run; call it once the application is ready (App.WhenReady)\n",
                   call);
      std::fflush(stderr);
      std::abort();
    }
    platform::Menu copy;
    {
      std::lock_guard lock(menuMu);
      copy = copyMenu(m);
    }
    copy.RightToLeft = false;
    // Capturing by reference works because onMain returns only after the closure has run, or
    // without ever running it.
    onMain([&] {
      platform::Window* native = (w != nullptr && menuHooks().nativeWindow) ? menuHooks().nativeWindow(w) : nullptr;
      backend().PopupMenu(copy, native, pos);
    });
  }
};

MenuPtr NewMenu(const std::vector<MenuItemPtr>& items) {
  MenuPtr m(new Menu());
  std::lock_guard lock(menuMu);
  for (const auto& it : items) {
    menuAccess::prepareItem(it, m);
    m->items_.push_back(it);
  }
  return m;
}

std::vector<MenuItemPtr> Menu::Items() const {
  std::lock_guard lock(menuMu);
  return items_;
}

void Menu::Append(const std::vector<MenuItemPtr>& items) {
  bool t;
  {
    std::lock_guard lock(menuMu);
    auto self = shared_from_this();
    for (const auto& it : items) {
      menuAccess::prepareItem(it, self);
      items_.push_back(it);
    }
    t = transient_;
  }
  // The lists are complete and menuMu is released before the refresh, whose closure locks it again
  // in snapshot. Transient menus skip the refresh.
  if (!t) refreshMenus();
}

void Menu::Insert(int pos, const MenuItemPtr& item) {
  bool t;
  {
    std::lock_guard lock(menuMu);
    menuAccess::prepareItem(item, shared_from_this());
    int n = static_cast<int>(items_.size());
    // Out-of-range positions move to the nearest end: with three items, -5 becomes 0 and 9 becomes
    // 3, which appends.
    pos = std::clamp(pos, 0, n);
    items_.insert(items_.begin() + pos, item);
    t = transient_;
  }
  if (!t) refreshMenus();
}

void Menu::Remove(const std::vector<std::string>& ids) {
  bool t;
  {
    std::lock_guard lock(menuMu);
    menuAccess::removeIDs(*this, ids);
    t = transient_;
  }
  if (!t) refreshMenus();
}

MenuItemPtr Menu::ItemByID(const std::string& id) const {
  std::lock_guard lock(menuMu);
  return menuAccess::find(*this, id);
}

void Menu::Popup(Window* window) { menuAccess::popup(*this, window, std::nullopt, "Menu.Popup"); }

void Menu::PopupAt(Window* window, int x, int y) {
  menuAccess::popup(*this, window, platform::Point{x, y}, "Menu.PopupAt");
}

void Menu::SetTransient(bool t) {
  std::lock_guard lock(menuMu);
  transient_ = t;
}

bool Menu::transient() const {
  std::lock_guard lock(menuMu);
  return transient_;
}

void MenuItem::SetEnabled(bool on) {
  menuAccess::update(this, [on](MenuItem& m) { m.Disabled = !on; });
}
bool MenuItem::IsEnabled() const {
  std::lock_guard lock(menuMu);
  return !Disabled;
}
void MenuItem::SetVisible(bool on) {
  menuAccess::update(this, [on](MenuItem& m) { m.Hidden = !on; });
}
bool MenuItem::IsVisible() const {
  std::lock_guard lock(menuMu);
  return !Hidden;
}
void MenuItem::SetChecked(bool on) {
  menuAccess::update(this, [on](MenuItem& m) { menuAccess::setChecked(m, on); });
}
bool MenuItem::IsChecked() const {
  std::lock_guard lock(menuMu);
  return Checked;
}
void MenuItem::SetLabel(const std::string& label) {
  menuAccess::update(this, [&](MenuItem& m) { m.Label = label; });
}
std::string MenuItem::GetLabel() const {
  std::lock_guard lock(menuMu);
  return Label;
}
void MenuItem::SetAccelerator(const std::string& accel) {
  menuAccess::update(this, [&](MenuItem& m) { m.Accelerator = accel; });
}
void MenuItem::SetIcon(std::shared_ptr<platform::MenuIcon> icon) {
  menuAccess::update(this, [&](MenuItem& m) { m.Icon = std::move(icon); });
}
int64_t MenuItem::uid() const {
  std::lock_guard lock(menuMu);
  return uid_;
}
MenuPtr MenuItem::parentMenu() const {
  std::lock_guard lock(menuMu);
  return parent_.lock();
}
MenuPtr MenuItem::subMenu() const {
  std::lock_guard lock(menuMu);
  return sub_;
}

std::optional<platform::Menu> snapshot(const MenuPtr& m) {
  if (!m) return std::nullopt;
  std::lock_guard lock(menuMu);
  return menuAccess::copyMenu(*m);
}

MenuItemPtr lookupMenuItem(int64_t id) {
  std::lock_guard lock(menuMu);
  auto& reg = menuItems();
  auto it = reg.byID.find(id);
  if (it == reg.byID.end()) return nullptr;
  // The returned pointer shares ownership, so the item stays alive while the caller uses it. An
  // expired entry is dropped on the way.
  auto p = it->second.lock();
  if (!p) reg.byID.erase(it);
  return p;
}

void setNativeNumber(const MenuItemPtr& item, int64_t native) { menuAccess::setNative(*item, native); }

std::string MenuItem::role() const {
  std::lock_guard lock(menuMu);
  return Role;
}

void replaceSubmenu(const MenuItemPtr& item, const std::vector<MenuItemPtr>& items) {
  menuAccess::replaceSubmenu(item, items);
}

std::vector<platform::MenuItem> relabelRoleItems(
    const std::function<std::optional<std::string>(const std::string& role)>& labelFor) {
  return menuAccess::relabel(labelFor);
}

// Changes only the live item; sending the new submenu to the backend is left to the caller.
void menuAccess::replaceSubmenu(const MenuItemPtr& item, const std::vector<MenuItemPtr>& items) {
  std::lock_guard lock(menuMu);
  item->Submenu = items;
  MenuPtr sub(new Menu());
  for (const auto& child : items) {
    menuAccess::prepareItem(child, sub);
    sub->items_.push_back(child);
  }
  item->sub_ = sub;
  // An earlier preparation may have filled in "normal" for the then plain item. Other explicit
  // types are kept.
  if (item->Type.empty() || item->Type == "normal") item->Type = "submenu";
}

std::vector<platform::MenuItem> menuAccess::relabel(
    const std::function<std::optional<std::string>(const std::string& role)>& labelFor) {
  std::vector<platform::MenuItem> changed;
  std::lock_guard lock(menuMu);
  for (auto& [id, weak] : menuItems().byID) {
    auto it = weak.lock();
    // Skips a label that no longer equals the remembered default: an item given "Copy" by its role
    // and later set to "Duplicate" keeps "Duplicate".
    if (!it || it->Role.empty() || it->roleLabel_.empty() || it->Label != it->roleLabel_) continue;
    auto label = labelFor(it->Role);
    if (!label || *label == it->Label) continue;
    it->Label = *label;
    // Both fields move together, so the next relabelling still recognizes the label as a default.
    it->roleLabel_ = *label;
    changed.push_back(menuAccess::copyItem(*it));
  }
  return changed;
}

void menuItemClicked(int64_t id, Window* window) {
  MenuItemPtr it = lookupMenuItem(id);
  if (!it) return;
  std::string type, role;
  {
    // Copies what is needed and releases the lock, because SetChecked and IsChecked below take it
    // themselves.
    std::lock_guard lock(menuMu);
    type = it->Type;
    role = it->Role;
  }
  if (type == "radio") {
    it->SetChecked(true);
  } else if (type == "checkbox") {
    it->SetChecked(!it->IsChecked());
  }
  Window* target = window;
  if (target != nullptr && menuHooks().hostWindow) target = menuHooks().hostWindow(target);
  if (target != nullptr && menuHooks().menuChosen) menuHooks().menuChosen(target);
  if (!role.empty() && menuHooks().performRole) menuHooks().performRole(role, target);
  // Runs last, so the handler sees the new checked state and comes after the role's action. The
  // target may be null.
  if (it->Click) it->Click(*it, target);
}

void refreshMenus() {
  if (!App().IsReady()) return;
  postMain([] {
    // The copy is taken when the closure runs, so it includes changes made after the refresh was
    // requested.
    if (auto copy = snapshot(App().Menu())) backend().SetApplicationMenu(*copy);
    if (menuHooks().refreshWindowMenus) menuHooks().refreshWindowMenus();
  });
}

}  // namespace vexa
