// The accessibility tree: roles by inference, the walk over the last pass's elements that
// exposes some of them as nodes, and the names, states, values and actions of each node.

#include "vexa/ui/access.h"

#include <algorithm>

#include "vexa/ui/engine.h"
#include "vexa/ui/list.h"
#include "vexa/ui/transform.h"

namespace vexa::ui {

namespace {

// An element that is unseen or a ghost is left out of the tree together with everything under it.
bool unseen(const node* e) { return e->hidden || (e->flags & flagInvisible); }
bool ghost(const node* e) { return e->leaving != 0 || (e->flags & flagInert); }
bool takesText(const node* e) { return (e->flags & flagEditable) || e->takesText; }

// Whether the subtree holds an element the keyboard can be given to, or the one named.
bool holdsKeys(const node* e, const node* named) {
  // Cuts off the same subtrees as accessElement, so a yes means the walk can reach what was found.
  if (unseen(e) || ghost(e)) return false;
  if (e == named || (e->flags & flagFocusable) || takesText(e)) return true;
  for (const node* c = e->first; c; c = c->next) {
    if (holdsKeys(c, named)) return true;
  }
  return false;
}

// The built row a focused list stands for: its selected row, or the lead of a multiple
// selection; 0 when there is none.
uint64_t currentRowOf(const node* focused) {
  // The focused element may be the list itself or one that stands for another list's rows; the
  // latter takes precedence. A current row that is not built has no element and gives 0, which
  // leaves the focus on the list.
  listFrame* f = focused->rare().rowsOf ? focused->rare().rowsOf : focused->list;
  if (!f || !f->s || (!f->s->Selected && !f->s->Selection)) return 0;
  int i = f->currentRow();
  const listRow* r = i >= 0 ? f->built(i) : nullptr;
  return r && r->e ? r->e->id : 0;
}

// Roles whose nodes get no name from their content.
bool namedByContent(platform::AccessRole r) {
  // The numbers are AccessRole values, which are two less than the Role set on an element.
  switch (r) {
    case 0: case 11: case 12: case 13: case 14: case 17: case 21: case 23: case 25: case 29: case 30:
    case 37: case 38: case 39:
      return false;
    default:
      return true;
  }
}

// The parent is an index into the tree's Nodes, not an id; -1 stands for the top.
platform::AccessNode nodeFor(const node* e, platform::AccessRole role, int parent) {
  platform::AccessNode a;
  a.ID = e->id;
  a.Parent = parent;
  a.Role = role;
  a.Label = e->label;
  accessRect r = accessBounds(e);
  a.Bounds = platform::RectF{r.X, r.Y, r.W, r.H};
  return a;
}

// Rows of a virtual list that are not built are nodes still: named by the list's row text,
// placed by its height index, each offering to scroll itself into view.
constexpr uint64_t unbuiltMix = 0xc2b2ae3d27d4eb4fULL, unbuiltStep = 0x100000001b3ULL;

// The id depends only on the list's id and the row, so it stays the same from one tree to the
// next, and it can be undone. Row 4 is the mixed list id plus 5 steps; unbuiltRowAt subtracts,
// divides and gets 5, so row 4. Row 0 is one step away from the base.
uint64_t unbuiltRowID(uint64_t list, int row) {
  return (list ^ unbuiltMix) + (static_cast<uint64_t>(row) + 1) * unbuiltStep;
}

// The list whose unbuilt rows e stands for, or null.
listFrame* unbuiltRowsOf(const node* e) {
  // Only the element the list frame belongs to qualifies, and only with a Label function, since
  // there is no element to take a name from. Grids are left out.
  listFrame* f = e->list;
  return f && f->e == e && f->s && f->s->Label && !f->grid ? f : nullptr;
}

void accessUnbuilt(platform::AccessTree& t, const node* e, listFrame& f, int i, int parent) {
  ListState& s = *f.s;
  platform::AccessNode a;
  a.ID = unbuiltRowID(e->id, i);
  a.Parent = parent;
  a.Role = static_cast<platform::AccessRole>((f.tree ? roleTreeItem : f.flat ? roleTableRow : roleListItem) - 2);
  a.Label = s.Label(i);
  const accessRect r = accessBounds(e);
  const double scroll = e->st ? e->st->scrollY : 0;
  // The row has no box, so its place comes from the height index: content corner plus top padding
  // plus the row's top, less the scroll offset.
  a.Bounds = platform::RectF{r.X + e->ls.border[sideLeft] + e->ls.pad[sideLeft],
                             r.Y + s.padTop + s.heights.top(i, s.gap) - scroll, s.width, s.heights.height(i)};
  a.States = accessOffScreen;
  a.Actions = actScrollIntoView;
  a.PosInSet = i + 1;
  a.SetSize = f.n;
  t.Nodes.push_back(std::move(a));
}

}  // namespace

// The list element and row an unbuilt row's node stands for, searched under n.
std::pair<node*, int> unbuiltRowAt(node* n, uint64_t id) {
  if (!n) return {nullptr, -1};
  if (listFrame* f = unbuiltRowsOf(n)) {
    // Unsigned subtraction wraps, so the id of something else gives an arbitrary number here. Only
    // a whole number of steps from 1 to the row count is taken as a row.
    const uint64_t d = id - (n->id ^ unbuiltMix);
    if (d % unbuiltStep == 0 && d / unbuiltStep >= 1 && d / unbuiltStep <= static_cast<uint64_t>(f->n)) {
      return {n, static_cast<int>(d / unbuiltStep) - 1};
    }
  }
  for (node* c = n->first; c; c = c->next) {
    if (auto at = unbuiltRowAt(c, id); at.first) return at;
  }
  return {nullptr, -1};
}

// Containers have their children exposed as nodes below them; any other role speaks for its
// content. Roles 20, 22 and 27 are containers that still take a name from their content, so this
// list and namedByContent differ on purpose of use and must be kept apart.
bool containerRole(platform::AccessRole r) {
  switch (r) {
    case 0: case 11: case 12: case 13: case 14: case 17: case 20: case 21: case 22: case 23: case 25: case 27:
    case 29: case 30: case 37: case 38: case 39:
      return true;
    default:
      return false;
  }
}

namespace {

// The role an element has without a role of its own.
std::pair<platform::AccessRole, bool> inferredRole(const node* e) {
  // The order decides: a field that is also clickable and focusable is still a text field. Empty
  // texts and images without a label are not exposed, and being clickable alone does not make a
  // button.
  if (takesText(e)) return {accessTextField, true};
  if (e->ls.kind == kindText) return {accessText, !e->ls.text.empty()};
  if (e->ls.kind == kindImage || e->ls.kind == kindIcon) return {accessImage, !e->label.empty()};
  if ((e->flags & flagClickable) && (e->flags & flagFocusable)) return {accessButton, true};
  if (e->flags & (flagScrollX | flagScrollY)) return {accessScrollArea, true};
  if (!e->label.empty() || (e->flags & flagFocusable)) return {accessGroup, true};
  return {0, false};
}

}  // namespace

// A stored role of 0 means none was set and one is inferred, 1 keeps the element itself out of the
// tree, and from 2 on the platform role is the stored one less 2.
std::pair<platform::AccessRole, bool> accessRole(const node* e) {
  if (e->role == 1) return {0, false};
  if (e->role >= 2) return {static_cast<platform::AccessRole>(e->role - 2), true};
  return inferredRole(e);
}

std::string innerText(const node* e) {
  if (unseen(e)) return {};
  if (e->ls.kind == kindText) return e->ls.text;
  std::string out;
  for (const node* c = e->first; c; c = c->next) {
    if (unseen(c)) continue;
    // A child's label replaces its content. An icon labelled "Save" beside the text "now" gives
    // "Save now"; empty pieces add no space.
    std::string piece = !c->label.empty() ? c->label : c->ls.kind == kindText ? c->ls.text : innerText(c);
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

platform::AccessTree engine::accessTree() {
  platform::AccessTree t;
  // Sized by the previous tree, as the number of nodes changes little between calls.
  t.Nodes.reserve(accessNodes);
  node* focusedNode = nullptr;
  if (node* root = c.root) {
    node* layer = nullptr;
    // With a modal open only its layer and the overlay layers after it are exposed, so a reader
    // cannot wander to what lies behind. If the layer is not found, the whole root is walked.
    if (modal != 0 && modalLayer != 0 && c.overlay) {
      for (node* ch = c.overlay->first; ch; ch = ch->next) {
        if (ch->id == modalLayer) {
          layer = ch;
          break;
        }
      }
    }
    if (layer) {
      // Later siblings are included because they lie above the modal, such as a menu opened from
      // it.
      for (node* ch = layer; ch; ch = ch->next) accessElement(t, ch, -1, false, focusedNode);
    } else {
      accessElement(t, root, -1, false, focusedNode);
    }
  }
  focusRead = true;
  if (windowFocused && focused != 0) {
    uint64_t candidate = focused;
    if (focusedNode) {
      // The focus is reported on the part the user is acting on: the current row of a list, or the
      // active descendant, which wins when both are there.
      if (uint64_t row = currentRowOf(focusedNode)) candidate = row;
      if (focusedNode->rare().activeDescendant) candidate = focusedNode->rare().activeDescendant->id;
    }
    auto exposed = [&t](uint64_t id) {
      return std::any_of(t.Nodes.begin(), t.Nodes.end(), [id](const platform::AccessNode& n) { return n.ID == id; });
    };
    // The reported focus must be a node of this tree, so it falls back to the focused element and
    // then to none.
    t.Focus = exposed(candidate) ? candidate : exposed(focused) ? focused : 0;
  }
  t.Announcements = announcements;
  accessNodes = t.Nodes.size();
  return t;
}

// Adds e and its subtree in reading order, a parent before its children. An element that is not
// exposed adds no node and passes its own parent on, so its children hang from the nearest exposed
// ancestor.
void engine::accessElement(platform::AccessTree& t, node* e, int parent, bool inScroller, node*& focusedNode) {
  if (unseen(e) || ghost(e)) return;
  // Noted only when the walk gets here, so a focused element in a skipped subtree leaves it null.
  if (e->id == focused) focusedNode = e;
  auto [role, exposed] = accessRole(e);
  int here = parent;
  if (exposed) {
    platform::AccessNode a = nodeFor(e, role, parent);
    if (inScroller) a.Actions |= actScrollIntoView;
    accessDetails(e, a);
    // The index has to be taken before the push; it is what the children store as their parent.
    here = static_cast<int>(t.Nodes.size());
    t.Nodes.push_back(std::move(a));
    if (e->ls.kind == kindText) {
      accessInline(t, e, here);
      return;
    }
    if (!containerRole(role)) {
      // The node speaks for its content, except for the parts of it that take the keyboard
      // (a code editor's find bar, a field's own button) or stand for its focus: a screen
      // reader could not reach them otherwise.
      const bool scrolls = inScroller || (e->flags & (flagScrollX | flagScrollY));
      // Children in the flow come before absolute ones, as in the walk for containers below.
      for (const bool absolute : {false, true}) {
        for (node* ch = e->first; ch; ch = ch->next) {
          if (((ch->flags & flagAbsolute) != 0) == absolute && holdsKeys(ch, e->rare().activeDescendant)) {
            accessElement(t, ch, here, scrolls, focusedNode);
          }
        }
      }
      return;
    }
  }
  if (e->rare().webView && abilities.platformWebView && e->st) {
    if (platform::WebView* v = abilities.platformWebView(e->rare().webView)) {
      platform::AccessNode w;
      // The element may have a node of its own already, so the web view's node gets a different id
      // derived from it.
      w.ID = e->id ^ webViewNodeMix;
      w.Parent = here;
      w.WebView = v;
      w.Bounds = platform::RectF{e->st->cx, e->st->cy, e->st->cw, e->st->ch};
      t.Nodes.push_back(std::move(w));
    }
  }
  bool scrolls = inScroller || (e->flags & (flagScrollX | flagScrollY));
  // Unbuilt rows need the list's own node as parent, so they are added only when the list is
  // exposed.
  listFrame* rows = exposed ? unbuiltRowsOf(e) : nullptr;
  int next = 0;
  // Fills the gaps so that rows come in row order. With rows 3 to 5 of 10 built, the child for row
  // 3 first brings in 0, 1 and 2, and 6 to 9 follow after the last child.
  auto unbuilt = [&](int to) {
    for (; next < to; next++) {
      if (!rows->built(next)) accessUnbuilt(t, e, *rows, next, here);
    }
  };
  for (node* ch = e->first; ch; ch = ch->next) {
    if (ch->flags & flagAbsolute) continue;
    // Rows that are built are passed over here, since their elements add their own nodes; the
    // limit keeps next within the list's count.
    if (rows && ch->listRow) unbuilt(std::min(ch->rowIndex + 1, rows->n));
    accessElement(t, ch, here, scrolls, focusedNode);
  }
  if (rows) unbuilt(rows->n);
  for (node* ch = e->first; ch; ch = ch->next) {
    if (ch->flags & flagAbsolute) accessElement(t, ch, here, scrolls, focusedNode);
  }
}

// Adds nodes for the runs inside a text. Runs without laid-out fragments are skipped, and a run
// that gets a node is not searched further.
void engine::accessInline(platform::AccessTree& t, node* text, int parent) {
  for (node* ch = text->first; ch; ch = ch->next) {
    if (unseen(ch) || ch->more().frags.empty()) continue;
    auto [role, exposed] = accessRole(ch);
    const bool acts = (ch->flags & (flagClickable | flagFocusable)) != 0;
    if (ch->role == 1 && acts) {
      // A run a person can click or focus keeps a node of its own whatever its role says, with
      // the role it would have without one.
      role = inferredRole(ch).first;
      exposed = true;
    }
    // A plain run's words are already in the paragraph's name, so only what is nested in it is
    // looked at, under the same parent.
    bool plain = ch->ls.kind == kindText && ch->role == 0 && !acts;
    if (!exposed || plain) {
      accessInline(t, ch, parent);
      continue;
    }
    platform::AccessNode a = nodeFor(ch, role, parent);
    accessDetails(ch, a);
    t.Nodes.push_back(std::move(a));
  }
}

// Fills in a node that already has its id, role, label and bounds. Later steps overwrite earlier
// ones, so their order matters: a list row's position replaces one set by hand, and an editor's
// text replaces the set value.
void engine::accessDetails(node* e, platform::AccessNode& a) {
  const nodeRare& r = e->rare();
  bool disabled = e->IsDisabled();
  if (disabled) a.States |= accessDisabled;
  if (r.segment) a.States |= accessSegment;
  if (r.vertical) a.States |= accessVertical;
  if (r.search) a.States |= accessSearch;
  if (r.invalid) a.States |= accessInvalid;
  if (r.sort == 1) a.States |= accessAscending;
  if (r.sort == 2) a.States |= accessDescending;
  a.Description = e->description;

  if (const node* from = r.nameFrom) {
    const std::string& named = !from->label.empty() ? from->label : from->ls.kind == kindText ? from->ls.text : from->label;
    // An element without a label takes the other one's name; with nameJoin the two are put
    // together, so "Size" and "Large" give "Size Large".
    if (a.Label.empty()) a.Label = named;
    else if (r.nameJoin && !named.empty()) a.Label = named + " " + a.Label;
  }
  if (r.setSize > 0) {
    a.PosInSet = r.setPos;
    a.SetSize = r.setSize;
  }
  if (r.choosesItems) a.States |= accessSelectable;
  if (r.chooseMany) a.States |= accessMultiple;
  // Content is the last resort, tried after the element's own label and the one it is named from.
  if (a.Label.empty() && namedByContent(a.Role)) a.Label = innerText(e);
  // 0 means it cannot be checked, 1 is off, 2 on and 3 mixed; off has no state bit of its own.
  if (e->checked == 2) a.States |= accessChecked;
  if (e->checked == 3) a.States |= accessMixed;
  if (r.expanded) a.States |= accessExpanded;
  if (r.expandable) a.States |= accessExpandable;
  a.Level = r.level;
  a.Value = e->more().accValue;
  if (r.hasRange) {
    a.Min = r.accRange[0];
    a.Max = r.accRange[1];
    a.Now = r.accRange[2];
    a.Step = r.accStep;
  }
  if (e->listRow && e->parent && e->parent->list) {
    // Positions count from 1, rows from 0.
    a.PosInSet = e->rowIndex + 1;
    a.SetSize = e->parent->list->n;
  }
  if (const listFrame* f = e->list; f && f->e == e && f->s) {
    a.SetSize = f->n;
    if (f->s->Selected || f->s->Selection) a.States |= accessSelectable;
    if (f->s->Selection) a.States |= accessMultiple;
  }
  if (e->flags & flagChoosable) a.States |= accessSelectable;
  // A cell of a cell-selecting table carries its selected state: it can be chosen either way.
  if (e->role == roleCell && e->checked != 0) a.States |= accessSelectable;
  const state* st = e->st;
  // It has a size in layout but nothing of it is visible, so it is scrolled or clipped away.
  if (st && (st->vw <= 0 || st->vh <= 0) && e->w > 0 && e->h > 0) a.States |= accessOffScreen;
  // A disabled element gets none of the actions below. One to scroll it into view stays, as
  // accessElement sets that before calling this.
  if (disabled) return;

  bool ignores = st ? st->ignoreInput : e->ignoreInput;
  if ((e->flags & (flagFocusable | flagChoosable) || takesText(e)) && !ignores) {
    a.States |= accessFocusable;
    a.Actions |= actFocus;
  }
  if (e->flags & flagClickable) a.Actions |= actPress;
  if ((a.Role == accessSlider || a.Role == accessStepper) && !ignores) a.Actions |= actIncrement | actDecrement;
  if (r.expandable) a.Actions |= actExpand;
  if (st && st->editor) {
    fieldEditor::accessView v = st->editor->access();
    if (st->editor->readOnly()) a.States |= accessReadOnly;
    else a.Actions |= actSetValue;
    if (v.multiLine) a.States |= accessMultiLine;
    a.Placeholder = v.placeholder;
    if (v.password) {
      a.States |= accessPassword;
      // Also drops a value set through Value, so a password field's node carries no text from
      // either source.
      a.Value.clear();
    } else {
      a.Value = v.text;
      if (v.ranges.size() > 1) {
        // Several selections are reported as one span, from the start of the first to the end of
        // the last.
        a.SelStart = v.ranges.front().Start;
        a.SelEnd = v.ranges.back().End;
      } else {
        // The caret may lie before the anchor: anchor 9 and caret 4 give 4 to 9.
        a.SelStart = std::min(v.anchor, v.caret);
        a.SelEnd = std::max(v.anchor, v.caret);
      }
    }
  } else if (r.textClient) {
    a.Actions |= actSetValue;
  }
  // Runs last, so the element's own function sees the finished node and can change anything in it.
  if (const auto& fill = e->more().accFill) fill(a);
}

// The accessibility setters of an element.

node& node::Role(ui::Role r) {
  role = static_cast<uint8_t>(r);
  return *this;
}

node& node::Checked(bool on) {
  // Gives 1 for off and 2 for on, which keeps 0 for elements that were never given a checked
  // state.
  checked = static_cast<int8_t>(1 + on);
  return *this;
}

node& node::Mixed() {
  checked = 3;
  return *this;
}

node& node::Expanded(bool open) {
  setRare().expanded = open;
  return *this;
}

node& node::Value(std::string_view s) {
  setMore().accValue.assign(s);
  return *this;
}

node& node::Range(double lo, double hi, double value) {
  nodeRare& nr = setRare();
  nr.accRange[0] = lo;
  nr.accRange[1] = hi;
  nr.accRange[2] = value;
  // A flag of its own is needed because a range of all zeros could not be told from one that was
  // never set.
  nr.hasRange = true;
  return *this;
}

node& node::Level(int n) {
  setRare().level = std::max(n, 0);
  return *this;
}

node& node::ActiveDescendant(node* d) {
  // The pointer is kept, not an id, and the tree walk reads through it, so the node must still
  // exist when the tree is built.
  setRare().activeDescendant = d;
  return *this;
}

node& node::Access(std::function<void(platform::AccessNode&)> fn) {
  setMore().accFill = std::move(fn);
  return *this;
}

}  // namespace vexa::ui
