// Menus drawn in the window's overlay layer: a panel per open level, rows with marks, labels,
// shortcut symbols and submenu chevrons, the keyboard (arrows, Home, End, Enter, Space, Escape,
// Tab, type-to-select), hover and clicks. A choice is delivered like a native one.

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "vexa/ui/bases.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/widget_draw.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

// State of one drawMenu call, passed by reference through overlay(), panel(), row() and keys().
// What must outlast the call goes into the drawnMenu that d points to. chosen points into the item
// tree that is local to drawMenu, so it must not be kept after that call returns.
struct menuDraw {
  engine* rt = nullptr;
  context* c = nullptr;
  drawnMenu* d = nullptr;
  // True when the pointer is no longer at the recorded position. Without it a resting pointer
  // would take the highlight back after each arrow key.
  bool moved = false;
  bool hoverTaken = false;
  // Indexed by level, so that drawnMenu::focus can name the panel to focus before its node exists.
  std::vector<node*> panels;
  const platform::MenuItem* chosen = nullptr;
  bool closed = false;
};

struct rowOf {
  int id = 0;
  node* row = nullptr;
};

// Wrap-around that stays in [0, k) for any i.
int wrap(int i, int k) { return ((i % k) + k) % k; }

// The cast matters: tolower is undefined for negative values, which a signed char gives for UTF-8
// bytes above 127. Folding goes byte by byte, so multi-byte letters are not folded.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// A submenu entry without items counts as a plain row: it gets no chevron, and Enter chooses it.
bool hasSubmenu(const platform::MenuItem& it) {
  return it.Type == platform::kSubmenu && it.Submenu && !it.Submenu->Items.empty();
}

node* keyed(context& c, uint64_t key) {
  c.nextKey.assign(ElementKey(key));
  c.keySet = true;
  return c.newElement(kindBox);
}

// The box is made even for an unchecked item, and a row gets one whenever its panel has a
// checkable item, so the labels start at the same x. A radio dot is a quarter of the box: in a
// 16-wide box it is 4 wide and starts 6 from the left.
void markCell(context& c, const platform::MenuItem& it, Color ink) {
  float s = space(c, 1);
  node* box = c.newElement(kindBox);
  box->Width(4 * s).Height(4 * s);
  box->ls.shrink = 0;
  if (!it.Checked) return;
  bool radio = it.Type == platform::kRadio;
  setDraw(box, [radio, ink](canvas& cv, Rect r) {
    if (radio) {
      float d = 0.25f * r.W;
      cv.fill(Rect{r.X + (r.W - d) / 2, r.Y + (r.H - d) / 2, d, d}, ink, d / 2);
      return;
    }
    auto pts = checkPath(r);
    cv.polyline(pts, 1.5f, ink);
  });
}

// Levels deeper than this one are cut before the new one is pushed, so opening a sibling replaces
// the whole open branch. Pass hi 0 for a submenu without a highlight (pointer) or -1 to have
// panel() pick the first enabled item (keyboard). overlay() reads the level count again after each
// panel, so the new level is drawn in the same call.
void openSub(menuDraw& md, size_t level, int id, int hi) {
  auto& levels = md.d->levels;
  levels[level].hi = id;
  levels.resize(level + 1);
  levels.push_back(menuLevel{id, hi, false});
  md.rt->consumed = true;
}

// Builds one row, then reacts to hover and click on it. Both can change the level list, so the
// list is indexed afresh rather than held by reference to an element.
node* row(menuDraw& md, size_t level, const platform::MenuItem& it, bool marks, int pos, int count) {
  context& c = *md.c;
  engine& rt = *md.rt;
  const Theme& t = themeAt(c);
  float s = t.Space(1);
  auto& levels = md.d->levels;
  node* r = coreRow(c);
  r->GapX(2 * s).GapY(2 * s);
  r->Padding(1.5f * s, 2 * s, 1.5f * s, 2 * s);
  r->Radius(t.Radius);
  r->ls.shrink = 0;
  r->label = it.Label;
  r->Disabled(!it.Enabled);
  r->flags |= flagClickable | flagHover;
  if (it.Type == platform::kCheckbox || it.Type == platform::kRadio) {
    r->role = it.Type == platform::kCheckbox ? widgetRole::menuItemCheckbox : widgetRole::menuItemRadio;
    r->checked = it.Checked ? 2 : 1;
  } else {
    r->role = widgetRole::menuItem;
  }
  bool sub = hasSubmenu(it);
  // Each level records in sub the ID of the item that opened it, which tells this row whether the
  // next level is its own.
  bool subOpen = sub && level + 1 < levels.size() && levels[level + 1].sub == it.ID;
  if (sub) {
    r->setRare().expandable = true;
    r->setRare().expanded = subOpen;
  }
  r->description = shortcutText(it.Accelerator);
  r->setRare().setPos = pos;
  r->setRare().setSize = count;

  Color ink = t.Text, second = t.TextMuted;
  if (!it.Enabled) {
    ink = second = t.TextMuted;
  } else if (levels[level].hi == it.ID) {
    // Once the submenu has a highlight of its own, its parent row drops to the hover colour, so
    // the accent marks just the row the keys act on. With hi at 0 the parent keeps the accent.
    if (subOpen && levels[level + 1].hi > 0) {
      r->Background(t.SurfaceHover);
    } else {
      r->Background(t.Accent);
      ink = second = t.AccentText;
    }
  }
  r->TextColor(ink);

  // New elements attach to c.parent. It must be put back before returning, or the next row would
  // nest inside this one.
  node* saved = c.parent;
  c.parent = r;
  if (marks) markCell(c, it, ink);
  node* label = coreText(c, it.Label);
  label->SingleLine().MaxLines(1);
  label->ls.grow = 1;
  // A zero basis with grow 1 gives the label the room the other cells leave, which pushes the
  // shortcut and chevron to the row's end.
  if (label->ls.basis.u == unitUnset) label->ls.basis = length{0, unitPercent};
  if (!r->description.empty()) {
    node* k = coreText(c, r->description);
    k->SingleLine().MaxLines(1).TextColor(second);
    k->MarginStart(4 * s);
  }
  if (sub) {
    node* chev = c.newElement(kindBox);
    chev->Width(4 * s).Height(4 * s);
    chev->ls.shrink = 0;
    bool rtl = r->rtl();
    setDraw(chev, [rtl, second](canvas& cv, Rect b) {
      auto pts = disclosurePath(b, 0, rtl);
      cv.polyline(pts, 1.5f, second);
    });
  }
  c.parent = saved;

  if (it.Enabled && md.moved && !md.hoverTaken && rt.hovered(r)) {
    md.hoverTaken = true;
    // The position is recorded when a row takes the hover, so the next draw sees movement only
    // relative to this point.
    md.d->pointer = Point{rt.pointerX, rt.pointerY};
    if (sub) {
      // An already open submenu is left alone, since openSub would reset its highlight and close
      // its deeper levels.
      if (!subOpen) openSub(md, level, it.ID, 0);
    } else if (levels[level].hi != it.ID || levels.size() > level + 1) {
      levels[level].hi = it.ID;
      levels.resize(level + 1);
      rt.consumed = true;
    }
    // Keys follow the pointer: the panel of the hovered row gets the focus, not the submenu it may
    // have opened.
    md.d->focus = static_cast<int>(level);
  }
  if (rt.clicked(r)) {
    if (sub) {
      openSub(md, level, it.ID, 0);
    } else {
      md.chosen = &it;
      md.closed = true;
    }
  }
  return r;
}

// Applies the keys to one panel. choices holds its visible, enabled items in order, so arrows skip
// disabled rows and separators.
void keys(menuDraw& md, size_t level, node* panel, const std::vector<const platform::MenuItem*>& choices) {
  engine& rt = *md.rt;
  auto& levels = md.d->levels;
  auto sc = [&](Modifiers m, Key k) { return rt.shortcut(panel, m, k); };
  bool down = sc(0, KeyDown), up = sc(0, KeyUp), home = sc(0, KeyHome), end = sc(0, KeyEnd);
  bool left = sc(0, KeyLeft), right = sc(0, KeyRight), enter = sc(0, KeyEnter), spaceKey = sc(0, KeySpace);
  bool tab = sc(0, KeyTab), backTab = sc(ModShift, KeyTab);
  // Escape goes through overlayShortcut because a submenu opened by hover must get it while the
  // focus is still on the parent panel.
  bool escape = rt.overlayShortcut(panel, 0, KeyEscape);
  // i stays -1 when nothing is highlighted or the highlighted item is no longer among the choices.
  int k = static_cast<int>(choices.size()), i = -1;
  for (int j = 0; j < k; j++) {
    if (choices[static_cast<size_t>(j)]->ID == levels[level].hi) i = j;
  }
  auto highlight = [&](int j) {
    levels[level].hi = static_cast<int>(choices[static_cast<size_t>(j)]->ID);
    levels.resize(level + 1);
    levels[level].reveal = true;
    rt.consumed = true;
  };
  // The result tells Enter and Space whether a submenu was opened; false means the item itself is
  // the choice.
  auto openHere = [&] {
    if (i < 0 || !hasSubmenu(*choices[static_cast<size_t>(i)])) return false;
    openSub(md, level, static_cast<int>(choices[static_cast<size_t>(i)]->ID), -1);
    md.d->focus = static_cast<int>(level) + 1;
    return true;
  };
  // Removes this level, so levels[level] must not be touched afterwards; the type-to-select step
  // checks the size for that reason.
  auto closeLevel = [&] {
    levels.resize(level);
    md.d->focus = static_cast<int>(level) - 1;
    rt.consumed = true;
  };
  bool rtl = panel->rtl();
  bool openKey = rtl ? left : right, closeKey = rtl ? right : left;
  if (down && k > 0) {
    highlight(wrap(i + 1, k));
  } else if (up && k > 0) {
    // With nothing highlighted i is -1 and max turns it into 0, so Up goes to the last choice:
    // with k = 4, wrap(-1, 4) is 3. Without max it would be wrap(-2, 4) = 2.
    highlight(wrap(std::max(i, 0) - 1, k));
  } else if (home && k > 0) {
    highlight(0);
  } else if (end && k > 0) {
    highlight(k - 1);
  } else if (openKey) {
    openHere();
  } else if (closeKey) {
    if (level >= 1) closeLevel();
  } else if (enter || spaceKey) {
    if (i >= 0 && !openHere()) {
      md.chosen = choices[static_cast<size_t>(i)];
      md.closed = true;
    }
  } else if (tab || backTab) {
    md.closed = true;
  } else if (escape) {
    if (level >= 1) closeLevel();
    else md.closed = true;
  }
  state* st = panel->st;
  if (!md.closed && level < levels.size() && st && st->typing && k > 0 && !st->typed.empty()) {
    std::string typed = lower(st->typed);
    // One letter searches from the item after the current one, so repeating it steps through the
    // matches. A longer prefix starts at the current item, which stays highlighted while it still
    // matches.
    int start = typed.size() == 1 ? i + 1 : std::max(i, 0);
    for (int n = 0; n < k; n++) {
      int j = wrap(start + n, k);
      if (lower(choices[static_cast<size_t>(j)]->Label).starts_with(typed)) {
        highlight(j);
        break;
      }
    }
  }
  if (md.closed) rt.consumed = true;
}

// Draws one level and returns its rows too, as overlay() hangs the next level from one of them.
std::pair<node*, std::vector<rowOf>> panel(menuDraw& md, size_t level, const platform::Menu& items, node* anchor,
                                           const std::string& title) {
  context& c = *md.c;
  engine& rt = *md.rt;
  const Theme& t = themeAt(c);
  float s = t.Space(1);
  drawnMenu& d = *md.d;
  // Key slot 0 belongs to the position marker in overlay(), hence level + 1.
  node* p = keyed(c, positionalID(d.id, static_cast<int>(level) + 1, kindBox));
  p->role = widgetRole::menu;
  p->widget.assign("PopoverMenu");
  p->flags |= flagClickable | flagFocusable | flagScrollY | flagHover | flagOwnRing | flagTypeSelect;
  p->MinWidth(45 * s);
  p->Padding(s);
  p->Radius(t.Radius + 2);
  p->Background(t.Background);
  p->Border(1, t.Border);
  p->Shadow(0, 6, 20, 0, Color{0, 0, 0, 46});
  if (level == 0 && d.below) {
    p->AttachTo(anchor, AnchorBottomStart, AnchorTopStart);
    p->ls.margin[sideTop] = s;
  } else if (level == 0) {
    p->AttachTo(anchor, AnchorTopStart, AnchorTopStart);
  } else {
    p->AttachTo(anchor, AnchorTopEnd, AnchorTopStart);
    // Lifts the submenu by its own padding and border so its first row lines up with the row that
    // opened it: with s = 4 the margin is -5.
    p->ls.margin[sideTop] = -(s + 1);
    p->label = title;
  }
  // Resolves the -1 request before the rows are built, because they read hi for their colours. If
  // no item is enabled, hi ends as 0, no highlight.
  if (d.levels[level].hi == -1) {
    d.levels[level].hi = 0;
    for (const auto& it : items.Items) {
      if (it.Visible && it.Enabled && it.Type != platform::kSeparator) {
        d.levels[level].hi = static_cast<int>(it.ID);
        break;
      }
    }
  }
  bool marks = std::any_of(items.Items.begin(), items.Items.end(), [](const platform::MenuItem& it) {
    return it.Type == platform::kCheckbox || it.Type == platform::kRadio;
  });
  int count = 0;
  for (const auto& it : items.Items) count += it.Visible && it.Type != platform::kSeparator;

  std::vector<rowOf> rows;
  std::vector<const platform::MenuItem*> choices;
  node* saved = c.parent;
  c.parent = p;
  int pos = 0;
  for (const auto& it : items.Items) {
    if (!it.Visible) continue;
    if (it.Type == platform::kSeparator) {
      node* sep = c.newElement(kindBox);
      sep->Height(1);
      sep->Margin(s, 2 * s, s, 2 * s);
      sep->Background(t.Border);
      sep->ls.shrink = 0;
      continue;
    }
    node* r = row(md, level, it, marks, ++pos, count);
    rows.push_back(rowOf{static_cast<int>(it.ID), r});
    if (it.Enabled) choices.push_back(&it);
    if (level >= d.levels.size()) break;  // the row closed this level
  }
  c.parent = saved;
  // Runs after the rows, since a hover may just have changed hi. reveal is set by keys(), further
  // down, so it is served on the next draw and then cleared.
  if (level < d.levels.size()) {
    for (const auto& ro : rows) {
      if (ro.id != d.levels[level].hi) continue;
      p->setRare().activeDescendant = ro.row;
      if (d.levels[level].reveal) {
        c.reveal.push_back(ro.row);
        d.levels[level].reveal = false;
      }
    }
  }
  if (!md.closed && level < d.levels.size()) keys(md, level, p, choices);
  // The frame check keeps the press that opened the menu from closing it again.
  if (level == 0 && rt.frame != d.opened && rt.pressedOutside(p)) md.closed = true;
  return {p, std::move(rows)};
}

void overlay(menuDraw& md, node* owner, const platform::Menu& tree) {
  context& c = *md.c;
  drawnMenu& d = *md.d;
  coreOverlay(c, [&] {
    node* anchor = owner;
    // A menu opened at a point hangs from an empty box placed at an offset from the owner, so it
    // follows the owner when that moves.
    if (!d.below) {
      node* marker = keyed(c, positionalID(d.id, 0, kindBox));
      marker->Width(0).Height(0);
      marker->AttachTo(owner, AnchorTopLeft, AnchorTopLeft);
      marker->ls.margin[sideTop] = d.dy;
      marker->ls.margin[sideLeft] = d.dx;
      anchor = marker;
    }
    const platform::Menu* items = &tree;
    std::string title;
    for (size_t level = 0; level < d.levels.size() && !md.closed; level++) {
      auto [p, rows] = panel(md, level, *items, anchor, title);
      md.panels.push_back(p);
      if (level + 1 >= d.levels.size() || md.closed) continue;
      int sub = d.levels[level + 1].sub;
      const platform::MenuItem* entry = nullptr;
      for (const auto& it : items->Items) {
        if (it.ID == sub) entry = &it;
      }
      node* at = nullptr;
      for (const auto& ro : rows) {
        if (ro.id == sub) at = ro.row;
      }
      // The tree is rebuilt on each draw, so the entry behind an open submenu may have gone, been
      // emptied, disabled or hidden. The levels below it are then dropped.
      if (!entry || !hasSubmenu(*entry) || !entry->Enabled || !at) {
        d.levels.resize(level + 1);
        break;
      }
      items = &*entry->Submenu;
      anchor = at;
      title = entry->Label;
    }
  });
}

// Disabled items count, so a menu with nothing to choose can still be shown.
bool usable(const platform::Menu& m) {
  return std::any_of(m.Items.begin(), m.Items.end(),
                     [](const platform::MenuItem& it) { return it.Visible && it.Type != platform::kSeparator; });
}

}  // namespace

void openDrawnMenu(engine& rt, node* n) {
  if (!live(n)) return;
  menuRecord& m = menusOf(rt);
  auto d = std::make_unique<drawnMenu>();
  d->id = n->id;
  d->below = m.below;
  d->text = m.text;
  d->opened = rt.frame;
  // Kept relative to the element: a press at x 70 on an element at 50 gives 20.
  d->dx = m.x - n->st->x;
  d->dy = m.y - n->st->y;
  d->focus = 0;
  d->pointer = Point{rt.pointerX, rt.pointerY};
  d->levels.push_back(menuLevel{0, m.key ? -1 : 0, false});
  m.drawn = std::move(d);
}

// Draws the open menu if it belongs to n. build runs once to collect the items and, for an
// ordinary choice, a second time to deliver it, so it must produce the same order both times.
void drawMenu(node* n, const menuBuild& build) {
  if (!n || !n->st || !n->c) return;
  engine& rt = *n->c->rt;
  context& c = *n->c;
  menuRecord& m = menusOf(rt);
  drawnMenu* d = m.drawn.get();
  if (!d || d->id != n->id || rt.closed || c.inert) return;
  d->built = rt.frame;
  d->pass = rt.pass;
  if (n->IsDisabled()) {
    m.drawn.reset();
    return;
  }
  menuRun run;
  run.collect = true;
  Menu menu(&run, -1, &rt, rt.stateOf(d->text));
  if (build) build(menu);
  platform::Menu tree = run.tree();
  if (!usable(tree)) {
    m.drawn.reset();
    return;
  }
  menuDraw md;
  md.rt = &rt;
  md.c = &c;
  md.d = d;
  md.moved = !(d->pointer == Point{rt.pointerX, rt.pointerY});
  overlay(md, n, tree);
  // Copied first, because resetting m.drawn frees the object d points to.
  uint64_t text = d->text, id = d->id;
  if (md.closed) {
    m.drawn.reset();
  } else {
    if (d->below) n->setRare().expanded = true;
    // A focus request is cleared only when its panel was drawn; otherwise it stays pending.
    if (d->focus >= 0 && static_cast<size_t>(d->focus) < md.panels.size()) {
      rt.focusNode(md.panels[static_cast<size_t>(d->focus)]);
      d->focus = -1;
    }
  }
  if (!md.chosen) return;
  // Item IDs count from 1 in build order, so ID 3 looks at commands[2].
  auto seq = static_cast<size_t>(md.chosen->ID);
  std::string label = md.chosen->Label;
  if (seq >= 1 && seq <= run.commands.size() && !run.commands[seq - 1].empty()) {
    menuCommand(rt, text ? text : id, run.commands[seq - 1]);
    rt.changed();
    return;
  }
  // The second run carries the chosen number, so that the matching item reports Chosen() inside
  // the caller's own code.
  menuRun replay;
  replay.choice = static_cast<int>(seq);
  replay.label = std::move(label);
  Menu again(&replay, -1, &rt, rt.stateOf(text));
  if (build) build(again);
  if (replay.chosen) rt.consumed = true;
}

}  // namespace vexa::ui
