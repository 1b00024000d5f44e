#pragma once

// Menus built immediate-mode: an element gets a builder as its context menu or as the menu of a
// menu button. The builder runs whenever the element is built but makes a menu only in the pass
// after one was asked for (secondary press, context-menu key, opening the button). The menu is
// shown natively by the window host, or drawn in the window's overlay layer. A choice is
// delivered by running the same builder again in the next pass, where the chosen item's Chosen
// reports true. Text fields have a built-in edit menu, whose commands go to the field.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/internal/platform/types.h"
#include "vexa/ui/controls.h"

namespace vexa::ui {

class Menu;

// The state of one run of a builder, shared by a menu, its submenus and items.
struct menuRun {
  bool collect = false;  // building a menu to show; false: replaying a choice
  int seq = 0;           // items are numbered 1, 2, 3 in build order over the whole tree
  std::vector<std::string> labels, commands;
  int choice = 0;
  std::string label;
  bool chosen = false;
  // The items built while collecting, with the item each hangs under (-1 the menu itself).
  struct built {
    platform::MenuItem item;
    int parent = -1;
  };
  std::vector<built> items;
  // The platform menu tree of the items.
  platform::Menu tree() const;
};

class MenuItem {
 public:
  MenuItem& Disabled(bool d);
  MenuItem& Checked(bool on);
  MenuItem& Radio(bool on);
  MenuItem& Shortcut(Modifiers mods, Key key);
  // True in the replay pass for the chosen item.
  bool Chosen();

 private:
  friend class Menu;
  platform::MenuItem* item();
  menuRun* run_ = nullptr;
  int seq_ = 0;
  int at_ = -1;  // index in the run's items while collecting
  std::string label_;
  bool disabled_ = false, sub_ = false;
};

class Menu {
 public:
  MenuItem Item(std::string_view label);
  void Separator();
  MenuItem Submenu(std::string_view label, const std::function<void(Menu&)>& build);
  // The edit items of the text field the menu was asked for.
  void EditItems();

  // Package side.
  Menu(menuRun* run, int parent, engine* rt, state* text) : run_(run), parent_(parent), rt_(rt), text_(text) {}

 private:
  menuRun* run_;
  int parent_;  // index of the submenu entry in the run's items, -1 the menu itself
  engine* rt_;
  state* text_;
};

using menuBuild = std::function<void(Menu&)>;

// A native menu built and waiting to be shown at the end of the frame.
struct shownMenu {
  uint64_t id = 0;
  bool button = false;
  platform::Menu menu;
  std::vector<std::string> labels, commands;  // commands empty: no item has one
  float x = 0, y = 0;
  uint64_t text = 0;
};

struct menuLevel {
  int sub = 0;    // the submenu entry this level shows; 0 at level 0
  int hi = 0;     // highlighted item; 0 none; -1 the first enabled one when built
  bool reveal = false;
};

// The menu drawn in the window, at most one per window.
struct drawnMenu {
  uint64_t id = 0;
  bool below = false;
  float dx = 0, dy = 0;  // the opening point relative to the element's top-left corner
  uint64_t text = 0;
  uint64_t opened = 0;
  uint64_t built = 0;
  int pass = -1;
  std::vector<menuLevel> levels;
  int focus = -1;  // the level whose panel takes the focus in this pass
  Point pointer;
};

struct menuRecord {
  uint64_t asked = 0;
  float x = 0, y = 0;
  uint64_t text = 0;
  bool button = false, key = false, below = false;
  std::shared_ptr<shownMenu> pending;
  uint64_t chosen = 0;
  bool chosenButton = false;
  uint64_t chosenText = 0;
  int choice = 0;
  std::string label;
  std::unique_ptr<drawnMenu> drawn;
};

// The window's menu record; the first use installs the menu steps of input routing and of the
// frame loop (also callable up front).
menuRecord& menusOf(engine& rt);
void installMenus(engine& rt);

void askMenu(engine& rt, state* st, bool button, float x, float y);
bool menuPress(engine& rt, const std::vector<uint64_t>& chain, float x, float y);
bool menuKey(engine& rt);
void openMenuButton(engine& rt, state* st, bool key);
void buildMenu(node* n, bool button, bool drawn, const menuBuild& build);
void resolveMenu(engine& rt);
void showMenu(engine& rt);
void menuChosen(engine& rt, const shownMenu& shown, int64_t id);
void menuCommand(engine& rt, uint64_t id, std::string_view name);

// What the edit menu needs to know of a field; editors that know more implement editFacts.
struct editFacts {
  bool readOnly = false, password = false, queued = false, selected = false;
  bool canUndo = false, canRedo = false, hasText = false;
};
class editorFacts {
 public:
  virtual ~editorFacts() = default;
  virtual editFacts facts() const = 0;
};
struct editItem {
  std::string label, command;  // command empty: a separator
  bool enabled = false;
};
std::vector<editItem> editCommands(engine& rt, state* st);
bool editCommandOn(engine& rt, state* st, std::string_view name);
void editMenu(engine& rt, state* st);

// "Super+Shift+z" for Super and Shift with z; empty for keys without a name.
std::string accelerator(Modifiers mods, Key key);
std::string keyName(Key key);
// The accelerator in symbols, modifiers in the order ⌃ ⌥ ⇧ ⌘ (Super is Command).
std::string shortcutText(std::string_view accel);

// Drawn menus.
void openDrawnMenu(engine& rt, node* n);
void drawMenu(node* n, const menuBuild& build);

// The element operations.
Element ContextMenu(Element e, const menuBuild& build);
Element ButtonMenu(Element e, const menuBuild& build);
Element PopoverMenu(Element e, const menuBuild& build);
Element PopoverMenuButton(Element e, const menuBuild& build);

}  // namespace vexa::ui
