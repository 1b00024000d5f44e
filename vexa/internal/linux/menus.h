#pragma once

// Menus on GtkMenu: check and radio items, submenus, shortcuts shown beside the labels, the
// native roles performed here, pop-ups at a point (right to left when asked), every native
// copy of an item kept by the registry so that an update reaches all of them, and the
// application menu, which has no menu bar to live in: it stays a model whose shortcuts the
// key-equivalent matcher gives their keys before the focused surface sees them, shown as
// GTK applications that draw their own title bar show theirs, from a button of the window
// (the primary menu) that the desktop's menu key opens too. A window menu gets the window
// items the system would add.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "vexa/internal/linux/menurules.h"
#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

class Backend;
class window;

class menus {
 public:
  explicit menus(Backend& b);
  ~menus();
  menus(const menus&) = delete;
  menus& operator=(const menus&) = delete;

  // --- the backend's menu operations ----------------------------------------------------
  void SetApplicationMenu(const platform::Menu& menu);
  void UpdateMenuItem(const platform::MenuItem& item);
  // Shows the menu at the point of the window's content (the pointer without one) and
  // returns at once; the items stay until the menu has closed and a chosen item has run.
  void PopupMenu(const platform::Menu& menu, platform::Window* parent, std::optional<platform::Point> at);

  // The hook for key presses of a window, called before its surface gets the key: true when
  // a shortcut of the application menu took it.
  bool keyEquivalent(const GdkEventKey* ev);

  // Shows the application menu under the area of the window's content (lined up with its
  // right edge when it lies in the window's right half); by key with its first item
  // highlighted. False when there is no application menu.
  bool openApplicationMenu(window& w, GdkRectangle under, bool byKey);
  bool hasApplicationMenu() const { return keys_.menu() && !keys_.menu()->Items.empty(); }
  // The desktop's key for a window's menu (gtk-menu-bar-accel, F10 unless changed).
  static bool isMenuKey(const GdkEventKey* ev);

  // --- for trays ------------------------------------------------------------------------
  int64_t newOwner() { return reg_.newOwner(); }
  void dropOwner(int64_t owner) { reg_.dropOwner(owner); }
  // A native menu of the owner (floating reference).
  GtkWidget* build(const platform::Menu& menu, int64_t owner, bool rtl = false);
  // Shows a menu where the pointer is, on the root window.
  void popupAtPointer(GtkWidget* menu);
  // Applies auto-enabling again before a kept menu shows.
  void revalidate(GtkWidget* menu);

  // --- for page context menus ------------------------------------------------------------
  // Drops the items of the last rewritten page menu and takes the owner of the next, whose
  // application items report their clicks to the window.
  int64_t newContextOwner(const std::shared_ptr<window>& w);
  // Keeps an application item's action under the owner; its activation reports the ID.
  void trackContextAction(int64_t owner, int64_t id, GSimpleAction* action);

  const menuRegistry& registry() const { return reg_; }
  // The window a menu's choice acts on: the one whose pop-up is showing, else the key window.
  window* target();
  // The number of pop-ups whose items are still held.
  int openPopups() const { return popups_; }

 private:
  struct itemData;
  void chosen(const platform::MenuItem& it);
  void perform(roleAction a, const std::string& role);
  void apply(GtkWidget* w, const platform::MenuItem& it, bool autoEnabling, bool title);
  bool validates(std::string_view role);
  window* keyWindow();
  // A fresh owner for a pop-up shown for the window (or none).
  int64_t showingFor(window* w);
  // Shows a built menu (floating) of the owner at the rectangle of the window's content, or of
  // the root window without one.
  void show(GtkWidget* menu, int64_t owner, window* w, GdkRectangle r, GdkGravity rectAnchor, GdkGravity menuAnchor,
            bool byKey);
  static void onActivate(GtkMenuItem* mi, gpointer self);
  static void onDeactivate(GtkMenuShell* menu, gpointer self);

  Backend& b_;
  menuRegistry reg_;
  std::weak_ptr<window> contextWindow_;
  std::weak_ptr<window> menuWindow_;  // the window of the pop-up showing (owner menuOwner_)
  int64_t menuOwner_ = 0;
  int64_t contextOwner_ = 0;
  keyEquivalents keys_;
  int popups_ = 0;
};

}  // namespace vexa::gtkb
