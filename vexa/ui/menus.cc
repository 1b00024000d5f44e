// Menus: asking for one, building it with the element's builder (or the field's edit menu),
// showing it natively at the end of the frame, and delivering the choice in the next pass.

#include "vexa/ui/menus.h"

#include <algorithm>

#include "vexa/internal/l10n/messages.h"
#include "vexa/ui/bind.h"
#include "vexa/ui/selection.h"

namespace vexa::ui {

namespace {

inline constexpr float keyMenuDrop = 32;  // how far below an element's top the keyboard's menu opens

// The menu target of a chain of ids, innermost first; null when none or an unselectable
// element comes first.
state* menuTarget(engine& rt, const std::vector<uint64_t>& chain) {
  // Ids without a state and disabled elements are passed over, so a disabled child leaves the menu
  // to an ancestor. The unselectable test comes first: an element that is both ends the search.
  for (uint64_t id : chain) {
    state* st = rt.stateOf(id);
    if (!st) continue;
    if (st->flags & flagUnselectable) return nullptr;
    if (st->flags & flagDisabled) continue;
    if ((st->flags & (flagContextMenu | flagSelectable | flagEditable)) || st->editor) return st;
  }
  return nullptr;
}

// The element whose menu a text's request opens: the text's own, or its selection scope's when
// the text has none and the scope has an enabled one.
state* textMenuOwner(engine& rt, state* text) {
  if (text->flags & flagContextMenu) return text;
  state* scope = rt.stateOf(textScopeOf(text));
  if (scope && (scope->flags & flagContextMenu) && !scope->disabled()) return scope;
  return text;
}

// Children are found by the index of their parent entry. For A, a separator, More and B under
// More, the parents are -1, -1, -1 and 2, so the call for -1 takes the first three and the call
// for 2 puts B under More. A parent always stands before its children, which ends the recursion.
platform::Menu subtree(const std::vector<menuRun::built>& items, int parent) {
  platform::Menu m;
  for (size_t i = 0; i < items.size(); i++) {
    if (items[i].parent != parent) continue;
    platform::MenuItem it = items[i].item;
    if (it.Type == platform::kSubmenu) it.Submenu = subtree(items, static_cast<int>(i));
    m.Items.push_back(std::move(it));
  }
  return m;
}

bool anyCommand(const std::vector<std::string>& commands) {
  return std::any_of(commands.begin(), commands.end(), [](const std::string& c) { return !c.empty(); });
}

}  // namespace

platform::Menu menuRun::tree() const { return subtree(items, -1); }

// Null while a choice is replayed, which turns the setters' changes to the platform item into
// no-ops. The pointer leads into a vector that grows with the next entry, so it must not be kept.
platform::MenuItem* MenuItem::item() {
  if (!run_ || !run_->collect || at_ < 0) return nullptr;
  return &run_->items[static_cast<size_t>(at_)].item;
}

MenuItem& MenuItem::Disabled(bool d) {
  // Remembered in both kinds of run, because Chosen refuses a disabled item. Disabled therefore
  // has to be called before Chosen.
  disabled_ = d;
  if (auto* it = item()) it->Enabled = !d;
  return *this;
}

MenuItem& MenuItem::Checked(bool on) {
  // A submenu entry keeps its type: subtree attaches children only to entries of type kSubmenu.
  if (auto* it = item(); it && !sub_) {
    it->Type = platform::kCheckbox;
    it->Checked = on;
  }
  return *this;
}

MenuItem& MenuItem::Radio(bool on) {
  if (auto* it = item(); it && !sub_) {
    it->Type = platform::kRadio;
    it->Checked = on;
  }
  return *this;
}

MenuItem& MenuItem::Shortcut(Modifiers mods, Key key) {
  if (auto* it = item()) it->Accelerator = accelerator(mods, key);
  return *this;
}

bool MenuItem::Chosen() {
  if (!run_ || run_->collect || disabled_ || sub_) return false;
  // The number and the label must both match. If an item was inserted before the chosen one since
  // the menu was shown, the number now belongs to another label and the choice is dropped instead
  // of reaching the wrong item.
  if (run_->choice != seq_ || run_->label != label_) return false;
  run_->chosen = true;
  return true;
}

MenuItem Menu::Item(std::string_view label) {
  MenuItem m;
  m.run_ = run_;
  // The number advances in collecting and replaying runs alike, so a builder that makes the same
  // calls gives each item the same number both times.
  m.seq_ = ++run_->seq;
  m.label_.assign(label);
  if (run_->collect) {
    menuRun::built b;
    b.item.ID = m.seq_;
    b.item.Label.assign(label);
    b.parent = parent_;
    run_->items.push_back(std::move(b));
    m.at_ = static_cast<int>(run_->items.size()) - 1;
    // Items, labels and commands grow together, one entry per number, so the entry numbered n is
    // at index n - 1. menuChosen relies on this.
    run_->labels.emplace_back(label);
    run_->commands.emplace_back();
  }
  return m;
}

void Menu::Separator() {
  int seq = ++run_->seq;
  if (!run_->collect) return;
  menuRun::built b;
  b.item.ID = seq;
  b.item.Type = platform::kSeparator;
  b.parent = parent_;
  run_->items.push_back(std::move(b));
  run_->labels.emplace_back();
  run_->commands.emplace_back();
}

MenuItem Menu::Submenu(std::string_view label, const std::function<void(Menu&)>& build) {
  MenuItem m = Item(label);
  m.sub_ = true;
  if (auto* it = m.item()) it->Type = platform::kSubmenu;
  Menu sub(run_, m.at_, rt_, text_);
  // The nested builder runs in a replay too; otherwise its items could not be chosen and the
  // entries after it would get other numbers.
  if (build) build(sub);
  return m;
}

void Menu::EditItems() {
  if (!text_ || !rt_) return;
  for (const editItem& e : editCommands(*rt_, text_)) {
    // Edit entries use up numbers in a replay as well, which keeps the items after them in step.
    // Their own choice goes through the command list, not through Chosen.
    int seq = ++run_->seq;
    if (!run_->collect) continue;
    menuRun::built b;
    b.item.ID = seq;
    b.parent = parent_;
    if (e.command.empty()) {
      b.item.Type = platform::kSeparator;
    } else {
      b.item.Label = e.label;
      b.item.Enabled = e.enabled;
    }
    run_->items.push_back(std::move(b));
    run_->labels.push_back(e.command.empty() ? std::string() : e.label);
    run_->commands.push_back(e.command);
  }
}

menuRecord& menusOf(engine& rt) {
  controlsRecord& r = controlsOf(rt);
  if (!r.menus) {
    // The record must be in place before installMenus, which calls menusOf again and would
    // otherwise recurse without end.
    r.menus = std::make_shared<menuRecord>();
    installMenus(rt);
  }
  return *r.menus;
}

void installMenus(engine& rt) {
  menusOf(rt);
  engine* e = &rt;
  // Only empty slots are filled, so a handler set earlier stays and a repeated call changes
  // nothing.
  if (!rt.seams.menuPress) {
    rt.seams.menuPress = [e](const std::vector<uint64_t>& chain, float x, float y) { return menuPress(*e, chain, x, y); };
  }
  if (!rt.seams.menuRelease) rt.seams.menuRelease = [] { return false; };
  if (!rt.seams.menuKey) rt.seams.menuKey = [e] { return menuKey(*e); };
  if (!rt.seams.openMenuButton) rt.seams.openMenuButton = [e](state* st, bool key) { openMenuButton(*e, st, key); };
  if (!rt.hooks.resolveMenu) rt.hooks.resolveMenu = [e] { resolveMenu(*e); };
  if (!rt.hooks.showMenu) rt.hooks.showMenu = [e] { showMenu(*e); };
}

void askMenu(engine& rt, state* st, bool button, float x, float y) {
  menuRecord& m = menusOf(rt);
  // There is one request per window: a newer one replaces the older. It stays until the element's
  // builder runs in the next pass or resolveMenu takes it.
  m.asked = st->id;
  m.x = x;
  m.y = y;
  m.button = button;
  // The text and the key and below marks are cleared here, so callers set theirs after this call.
  m.text = 0;
  m.key = m.below = false;
  rt.cancelPress();
  rt.requestFrame();
}

bool menuPress(engine& rt, const std::vector<uint64_t>& chain, float x, float y) {
  state* target = menuTarget(rt, chain);
  if (!target) return false;
  menuRecord& m = menusOf(rt);
  // The lists choose the row under the pointer before their menu is built.
  if (rt.listMenu) rt.listMenu(chain, x, y);
  // A selectable box without an editor of its own stands for the text under the point.
  if (!target->editor && (target->flags & flagSelectable)) {
    if (state* t = rt.stateOf(textSelectionAt(rt, target->id, x, y).id)) target = t;
  }
  uint64_t text = 0;
  state* owner = target;
  if (target->editor) {
    // When the text selection does not take the press, the field gets the focus and its editor
    // handles the position before the menu's commands are looked at.
    if (!textSelectionMenu(rt, target, x, y)) {
      rt.setFocused(target->id, false);
      rt.restartBlink();
      // The editor keeps a selection the press lies in, else commits the composition and
      // moves the caret to the press.
      Point p = rt.local(target, x, y);
      target->editor->menuPress(p.X, p.Y);
    }
    text = target->id;
    // The menu may belong to an enclosing scope while the edit items still act on the field, so
    // owner and text are kept apart.
    owner = textMenuOwner(rt, target);
  }
  askMenu(rt, owner, false, x, y);
  m.text = text;
  return true;
}

bool menuKey(engine& rt) {
  std::vector<uint64_t> chain;
  for (state* s = rt.stateOf(rt.focused); s; s = s->parent ? rt.stateOf(s->parent) : nullptr) {
    chain.push_back(s->id);
    // Bounds the walk up the parent links, so that it ends even if they form a loop.
    if (chain.size() > 4096) break;
  }
  state* t = menuTarget(rt, chain);
  if (!t) return false;
  // The menu opens at the start edge, which is the right one in right-to-left layout. An element
  // 80 high gets it 32 below its top, one 20 high at its bottom edge.
  float x = t->rtl ? t->x + t->w : t->x, y = t->y + std::min(t->h, keyMenuDrop);
  uint64_t text = 0;
  if (t->editor) {
    // The caret is relative to the element, so its bottom is added to the element's origin before
    // being mapped.
    Point p = t->world.Map(t->x + t->caret.X, t->y + t->caret.Y + t->caret.H);
    x = p.X;
    y = p.Y;
    text = t->id;
  }
  askMenu(rt, text ? textMenuOwner(rt, t) : t, false, x, y);
  menuRecord& m = menusOf(rt);
  m.text = text;
  m.key = true;
  return true;
}

void openMenuButton(engine& rt, state* st, bool key) {
  // The application menu is the platform's to show, from the menu model it holds.
  if (st->id == rt.appMenuID && rt.host) {
    rt.cancelPress();
    rt.host->openAppMenu(key);
    return;
  }
  askMenu(rt, st, true, st->rtl ? st->x + st->w : st->x, st->y + st->h);
  menuRecord& m = menusOf(rt);
  m.key = key;
  m.below = true;
}

void buildMenu(node* n, bool button, bool drawn, const menuBuild& build) {
  if (!n || !n->st || !n->c) return;
  engine& rt = *n->c->rt;
  menuRecord& m = menusOf(rt);
  // The button flag tells apart the two menus one element can have. A request for this menu is
  // served before a waiting choice; with neither, the builder does not run here.
  if (m.asked != n->id || m.button != button) {
    if (m.chosen != n->id || m.chosenButton != button) return;
    // Cleared before the builder runs, so the choice is delivered once even if no item claims it.
    m.chosen = 0;
    menuRun run;
    run.choice = m.choice;
    run.label = m.label;
    Menu menu(&run, -1, &rt, rt.stateOf(m.chosenText));
    if (build) build(menu);
    if (run.chosen) rt.consumed = true;
    return;
  }
  // The request is used up before the checks below, so one made on an element that is now disabled
  // is dropped and does not open a menu later.
  m.asked = 0;
  if (n->IsDisabled() || rt.closed) return;
  if (drawn) {
    // Asking again from the button whose drawn menu is open closes that menu.
    if (button && m.drawn && m.drawn->id == n->id && m.drawn->below) {
      m.drawn.reset();
      return;
    }
    openDrawnMenu(rt, n);
    return;
  }
  menuRun run;
  run.collect = true;
  Menu menu(&run, -1, &rt, rt.stateOf(m.text));
  if (build) build(menu);
  if (run.items.empty()) return;
  auto shown = std::make_shared<shownMenu>();
  shown->id = n->id;
  shown->button = button;
  shown->menu = run.tree();
  shown->menu.RightToLeft = n->st->rtl;
  shown->labels = std::move(run.labels);
  // Left empty when no item has a command; menuChosen checks the list's length before reading it.
  if (anyCommand(run.commands)) shown->commands = std::move(run.commands);
  shown->x = m.x;
  shown->y = m.y;
  shown->text = m.text;
  m.pending = std::move(shown);
}

void resolveMenu(engine& rt) {
  menuRecord& m = menusOf(rt);
  // A drawn menu lasts only while it carries the stamp of the current frame and pass, so it goes
  // when its element is no longer built.
  if (m.drawn && (m.drawn->built != rt.frame || m.drawn->pass != rt.pass)) m.drawn.reset();
  // A choice no builder picked up in this pass is forgotten, so it cannot reach an element that
  // returns later.
  m.chosen = 0;
  if (m.asked == 0) return;
  state* st = rt.stateOf(m.asked);
  bool button = m.button;
  m.asked = 0;
  // A request still open here was claimed by no builder. If it was for a field built in this
  // frame, the field gets the standard edit menu.
  if (st && st->seen == rt.frame && st->editor && !button) editMenu(rt, st);
}

void editMenu(engine& rt, state* st) {
  menuRecord& m = menusOf(rt);
  auto items = editCommands(rt, st);
  if (items.empty()) return;
  auto shown = std::make_shared<shownMenu>();
  shown->id = st->id;
  int seq = 0;
  for (const editItem& e : items) {
    platform::MenuItem it;
    // Separators are numbered too, and get empty labels and commands, which keeps number n at
    // index n - 1: Cut is 1, Copy 2, Paste 3, the separator 4 and Select All 5.
    it.ID = ++seq;
    if (e.command.empty()) {
      it.Type = platform::kSeparator;
    } else {
      it.Label = e.label;
      it.Enabled = e.enabled;
    }
    shown->menu.Items.push_back(std::move(it));
    shown->labels.push_back(e.command.empty() ? std::string() : e.label);
    shown->commands.push_back(e.command);
  }
  shown->menu.RightToLeft = st->rtl;
  shown->x = m.x;
  shown->y = m.y;
  shown->text = m.text;
  m.pending = std::move(shown);
}

void showMenu(engine& rt) {
  menuRecord& m = menusOf(rt);
  if (!m.pending || !rt.host) return;
  // Taking the menu out of the record shows it once. Without a host the function has already
  // returned, and the menu stays pending.
  std::shared_ptr<shownMenu> shown = std::move(m.pending);
  float z = rt.zoom();
  std::weak_ptr<engineRef> owner = rt.self;
  // The point is scaled by the zoom: (10, 10) at zoom 2 becomes (20, 20). The callback keeps the
  // shown menu alive but holds the engine weakly, so a choice arriving after the window has closed
  // does nothing.
  rt.host->popupMenu(shown->menu, shown->x * z, shown->y * z, [owner, shown](int64_t id) {
    auto ref = owner.lock();
    if (ref && ref->rt && !ref->rt->closed) menuChosen(*ref->rt, *shown, id);
  });
}

void menuChosen(engine& rt, const shownMenu& shown, int64_t id) {
  // Zero, which a dismissed menu reports, and numbers past the last entry are ignored.
  if (id <= 0 || id > static_cast<int64_t>(shown.labels.size())) return;
  auto i = static_cast<size_t>(id - 1);
  menuRecord& m = menusOf(rt);
  if (i < shown.commands.size() && !shown.commands[i].empty()) {
    // A command goes to its field at once, while other choices wait in the record for the
    // builder's next run. The frame requested below brings that run about.
    menuCommand(rt, shown.text ? shown.text : shown.id, shown.commands[i]);
  } else {
    m.chosen = shown.id;
    m.choice = static_cast<int>(id);
    m.chosenButton = shown.button;
    m.label = shown.labels[i];
    m.chosenText = shown.text;
  }
  rt.requestFrame();
}

void menuCommand(engine& rt, uint64_t id, std::string_view name) {
  state* st = rt.stateOf(id);
  if (!st || !st->editor) return;
  // The text selection may take the command first; otherwise it joins the editor's queue.
  if (rt.seams.textSelectionCommand && rt.seams.textSelectionCommand(st, name)) return;
  editEvent ev;
  ev.kind = editCommand;
  ev.text.assign(name);
  st->editor->queue(std::move(ev));
  rt.restartBlink();
}

namespace {

editFacts factsOf(const state* st) {
  editFacts f;
  // An editor that does not implement editorFacts tells only whether it is read-only; the other
  // facts stay false. The state must have an editor.
  if (auto* known = dynamic_cast<const editorFacts*>(st->editor.get())) return known->facts();
  f.readOnly = st->editor->readOnly();
  return f;
}

}  // namespace

std::vector<editItem> editCommands(engine& rt, state* st) {
  if (!st || !st->editor) return {};
  l10n::Messages msg{rt.lang};
  std::vector<editItem> out;
  auto add = [&](std::string label, const char* cmd) { out.push_back(editItem{std::move(label), cmd, editCommandOn(rt, st, cmd)}); };
  // A read-only field leaves out Cut and Paste instead of showing them disabled. The default
  // editItem, with its empty command, is the separator.
  if (!factsOf(st).readOnly) {
    add(msg.Cut(), "cut");
    add(msg.Copy(), "copy");
    add(msg.Paste(), "paste");
    out.push_back(editItem{});
    add(msg.SelectAll(), "selectAll");
  } else {
    add(msg.Copy(), "copy");
    out.push_back(editItem{});
    add(msg.SelectAll(), "selectAll");
  }
  return out;
}

bool editCommandOn(engine& rt, state* st, std::string_view name) {
  if (!st || !st->editor) return false;
  bool known = dynamic_cast<const editorFacts*>(st->editor.get()) != nullptr;
  editFacts f = factsOf(st);
  bool editable = (st->flags & flagEditable) != 0;
  // The refusals come first, so neither the scope nor the editor can enable a command that a
  // disabled, read-only or password field must not offer.
  if ((st->flags & flagDisabled) && (editable || (st->flags & flagSelectable))) return false;
  if (f.readOnly && name != "copy" && name != "selectAll") return false;
  if (f.password && (name == "cut" || name == "copy")) return false;
  if (std::optional<bool> scoped = textScopeCommandOn(rt, st, name)) return *scoped;
  if (!known) return st->editor->commandOn(name);
  // Edits still queued can change the selection and the text, so the facts below are not consulted
  // and the command counts as enabled.
  if (f.queued) return true;
  if (name == "cut" || name == "copy" || name == "delete") return f.selected;
  if (name == "paste" || name == "pasteAndMatchStyle") return true;
  if (name == "undo") return f.canUndo;
  if (name == "redo") return f.canRedo;
  if (name == "selectAll") return f.hasText;
  return false;
}

Element ContextMenu(Element e, const menuBuild& build) {
  node* n = e.resolve();
  if (!n) return e;
  // menuTarget finds the element by this flag when a press or key comes in, so it is set in each
  // pass, with or without a menu to build.
  n->flags |= flagContextMenu;
  buildMenu(n, false, false, build);
  return e;
}

Element ButtonMenu(Element e, const menuBuild& build) {
  node* n = e.resolve();
  if (!n) return e;
  n->flags |= flagMenuButton | flagClickable | flagFocusable;
  // Only an unset or plain button role is replaced; a more specific one stays.
  if (n->role == 0 || n->role == widgetRole::button) n->role = widgetRole::menuButton;
  buildMenu(n, true, false, build);
  return e;
}

Element PopoverMenu(Element e, const menuBuild& build) {
  node* n = e.resolve();
  if (!n) return e;
  n->flags |= flagContextMenu;
  // buildMenu goes first, as it may open the menu that drawMenu then draws in the same pass.
  buildMenu(n, false, true, build);
  drawMenu(n, build);
  return e;
}

Element PopoverMenuButton(Element e, const menuBuild& build) {
  node* n = e.resolve();
  if (!n) return e;
  n->flags |= flagMenuButton | flagClickable | flagFocusable;
  if (n->role == 0 || n->role == widgetRole::button) n->role = widgetRole::menuButton;
  // Here buildMenu may also close the menu, on a second press of the button, before drawMenu runs.
  buildMenu(n, true, true, build);
  drawMenu(n, build);
  return e;
}

}  // namespace vexa::ui
