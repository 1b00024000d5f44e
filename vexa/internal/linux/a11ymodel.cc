/*
 * Turns the flat node list that content sends into a mirror of elements keyed by ID, and the
 * differences between two trees into notes for a sink. Free functions derive the role, states,
 * attributes and actions of one node; the mirror applies them to what it holds and to what
 * arrives. An update takes a cheap path when IDs and parents are unchanged and otherwise rebuilds
 * the links between elements, then delivers the collected notes. Requests run the other way, as
 * events sent to the host. Until accessRequested has been called, updates are dropped and the
 * mirror stays empty.
 */
#include "vexa/internal/linux/a11ymodel.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "base/utf8.h"

namespace vexa::gtkb {

namespace acc {
bool textRole(platform::AccessRole r) { return r == textField || r == combobox; }
bool rowRole(platform::AccessRole r) { return r == tableRow || r == treeItem || r == listItem; }
bool rowContainer(platform::AccessRole r) { return r == list || r == table || r == tree; }
}  // namespace acc

namespace {

bool has(platform::AccessStates s, platform::AccessStates bit) { return (s & bit) != 0; }

// Tab is among these, yet atkStatesOf takes it out again, because a tab shows its checked bit as
// selected.
bool toggleRole(platform::AccessRole r) {
  return r == acc::checkbox || r == acc::radio || r == acc::switchRole || r == acc::tab || r == acc::toggle;
}

// The role table, by the toolkit's role number.
constexpr AtkRole accessRoles[] = {
    ATK_ROLE_PANEL,            // group
    ATK_ROLE_STATIC,           // text
    ATK_ROLE_PUSH_BUTTON,      // button
    ATK_ROLE_LINK,             // link
    ATK_ROLE_CHECK_BOX,        // checkbox
    ATK_ROLE_RADIO_BUTTON,     // radio
    ATK_ROLE_TOGGLE_BUTTON,    // switch
    ATK_ROLE_SLIDER,           // slider
    ATK_ROLE_PROGRESS_BAR,     // progress
    ATK_ROLE_ENTRY,            // text field
    ATK_ROLE_IMAGE,            // image
    ATK_ROLE_LIST_BOX,         // list
    ATK_ROLE_SCROLL_PANE,      // scroll area
    ATK_ROLE_DIALOG,           // dialog
    ATK_ROLE_PANEL,            // popup
    ATK_ROLE_TOOL_TIP,         // tooltip
    ATK_ROLE_COMBO_BOX,        // select
    ATK_ROLE_PAGE_TAB_LIST,    // tabs
    ATK_ROLE_PAGE_TAB,         // tab
    ATK_ROLE_SEPARATOR,        // splitter
    ATK_ROLE_STATUSBAR,        // status
    ATK_ROLE_TABLE,            // table
    ATK_ROLE_TABLE_ROW,        // table row
    ATK_ROLE_TABLE_CELL,       // cell
    ATK_ROLE_COLUMN_HEADER,    // column header
    ATK_ROLE_TREE,             // tree
    ATK_ROLE_TREE_ITEM,        // tree item
    ATK_ROLE_LIST_ITEM,        // list item
    ATK_ROLE_PUSH_BUTTON,      // menu button
    ATK_ROLE_TOOL_BAR,         // toolbar
    ATK_ROLE_GROUPING,         // radio group
    ATK_ROLE_TOGGLE_BUTTON,    // toggle
    ATK_ROLE_COMBO_BOX,        // combobox
    ATK_ROLE_TOGGLE_BUTTON,    // disclosure
    ATK_ROLE_LEVEL_BAR,        // meter
    ATK_ROLE_SPIN_BUTTON,      // stepper
    ATK_ROLE_PUSH_BUTTON,      // colour well
    ATK_ROLE_ALERT,            // alert dialog
    ATK_ROLE_MENU,             // menu
    ATK_ROLE_MENU_BAR,         // menu bar
    ATK_ROLE_MENU_ITEM,        // menu item
    ATK_ROLE_CHECK_MENU_ITEM,  // menu item checkbox
    ATK_ROLE_RADIO_MENU_ITEM,  // menu item radio
    ATK_ROLE_HEADING,          // heading
};

int clampTo(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// As "%g" writes it in the C locale: assistive technology reads a C number, and the toolkit
// sets the process locale from the environment.
std::string number(double v) {
  // 32 characters hold any double at six significant digits, such as -1.23457e-308, so the
  // conversion cannot run out of room and its error code is not read.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// Widens 8-bit channels to 16 bits: 257 maps 0 to 0 and 255 to 65535 exactly, and 10 becomes 2570.
std::string color16(const platform::Color& c) {
  return std::to_string(c.R * 257) + "," + std::to_string(c.G * 257) + "," + std::to_string(c.B * 257);
}

// Replaces a value in place, so a name occurs once in the list and a later text run overrides an
// earlier one.
void put(attrList& a, const std::string& name, std::string value) {
  for (auto& [k, v] : a) {
    if (k == name) {
      v = std::move(value);
      return;
    }
  }
  a.emplace_back(name, std::move(value));
}

// A family the system lacks is reported as the interface font, and so is each named family when no
// lookup is set. The generic monospace passes without a lookup.
std::string familyOf(const std::string& family, const fontFacts& f) {
  if (family.empty() || family == "system-ui") return f.uiFamily;
  if (family == "monospace") return family;
  return f.known && f.known(family) ? family : f.uiFamily;
}

// Writes all four font attributes at once, so a run replaces the whole font of an earlier
// overlapping run: a run with weight 0 over one with weight 700 gives 400, not 700.
void fontOf(attrList& a, const std::string& family, float size, int weight, bool italic, const fontFacts& f) {
  put(a, "family-name", familyOf(family, f));
  put(a, "size", number(size > 0 ? size : 14));
  put(a, "weight", std::to_string(weight > 0 ? weight : 400));
  put(a, "style", italic ? "italic" : "normal");
}

}  // namespace

// A field that is both password and multi-line counts as a password.
AtkRole atkRoleOf(const platform::AccessNode& n) {
  if (n.Role == acc::textField) {
    if (has(n.States, acc::password)) return ATK_ROLE_PASSWORD_TEXT;
    if (has(n.States, acc::multiLine)) return ATK_ROLE_TEXT;
  }
  // The role number is the index into the table, so the table's order must follow the role
  // numbers; a number past its end becomes a panel.
  return n.Role < std::size(accessRoles) ? accessRoles[n.Role] : ATK_ROLE_PANEL;
}

// Focus belongs to the tree and not to the node, so the caller passes it in.
atkStates atkStatesOf(const platform::AccessNode& n, bool focused) {
  atkStates s = stateBit(ATK_STATE_VISIBLE);
  auto add = [&](bool on, AtkStateType t) {
    if (on) s |= stateBit(t);
  };
  platform::AccessStates st = n.States;
  add(!has(st, acc::disabled), ATK_STATE_ENABLED);
  add(!has(st, acc::disabled), ATK_STATE_SENSITIVE);
  add(!has(st, acc::clipped), ATK_STATE_SHOWING);
  add(has(st, acc::focusable), ATK_STATE_FOCUSABLE);
  add(focused, ATK_STATE_FOCUSED);
  bool rowLike = acc::rowRole(n.Role) || n.Role == acc::tab || n.Role == acc::cell;
  // A menu item's mark is its checked state; rows, cells and tabs are selected instead.
  bool checkable = (toggleRole(n.Role) && n.Role != acc::tab) || n.Role == acc::menuItemCheckbox ||
                   n.Role == acc::menuItemRadio;
  add(checkable && has(st, acc::checked), ATK_STATE_CHECKED);
  add(has(st, acc::mixed), ATK_STATE_INDETERMINATE);
  add(has(st, acc::expanded), ATK_STATE_EXPANDED);
  // A node counts as expandable if it says so, if it is already expanded, or if it merely offers
  // the action.
  add(has(st, acc::expandable) || has(st, acc::expanded) || (n.Actions & acc::expandCollapse) != 0,
      ATK_STATE_EXPANDABLE);
  add(has(st, acc::selectable), ATK_STATE_SELECTABLE);
  // A checked tab is selected as it stands; a checked row or cell must also be selectable.
  add(rowLike && has(st, acc::checked) && (n.Role == acc::tab || has(st, acc::selectable)), ATK_STATE_SELECTED);
  add(has(st, acc::invalid), ATK_STATE_INVALID_ENTRY);
  if (acc::textRole(n.Role)) {
    add(has(st, acc::multiLine), ATK_STATE_MULTI_LINE);
    add(!has(st, acc::multiLine), ATK_STATE_SINGLE_LINE);
    add((n.Actions & acc::setValue) != 0, ATK_STATE_EDITABLE);
  }
  if (n.Role == acc::slider || n.Role == acc::splitter) {
    add(has(st, acc::vertical), ATK_STATE_VERTICAL);
    add(!has(st, acc::vertical), ATK_STATE_HORIZONTAL);
  }
  return s;
}

// A value below the minimum means there is none to report: a progress bar with range 10 to 20 and
// value 5 gives nullopt. Once the value reaches 10 the node gains the value interface, which makes
// reshape replace its object.
std::optional<double> rangedValue(const platform::AccessNode& n) {
  if (!platform::Ranged(n.Role) || n.Min > n.Now) return std::nullopt;
  return n.Now;
}

bool hasText(const platform::AccessNode& n) { return acc::textRole(n.Role) || n.Role == acc::text; }

// The reference points into the node, or to a static empty string, so it must not outlive the
// node.
const std::string& shownText(const platform::AccessNode& n) {
  static const std::string none;
  if (acc::textRole(n.Role)) return n.Value;
  if (n.Role == acc::text) return n.Label;
  return none;
}

// An object's interfaces are fixed when it is made. The mirror compares this mask with the stored
// one to see whether an element can keep its object.
unsigned interfacesOf(const platform::AccessNode& n) {
  unsigned f = 0;
  if (rangedValue(n)) f |= ifaceValue;
  if (hasText(n)) f |= ifaceText | ifaceHypertext;
  if (acc::textRole(n.Role)) f |= ifaceEditable;
  if (acc::rowContainer(n.Role)) f |= ifaceSelection;
  return f;
}

std::vector<accessAction> legacyActions(const platform::AccessNode& n) {
  std::vector<accessAction> out;
  if (n.Actions & acc::press) out.push_back({"click", acc::doPress});
  if (n.Actions & acc::increment) out.push_back({"increment", acc::doIncrement});
  if (n.Actions & acc::decrement) out.push_back({"decrement", acc::doDecrement});
  if (n.Actions & acc::scrollIntoView) out.push_back({"scroll-to", acc::doScrollIntoView});
  // One entry stands for both directions and its name follows the present state, so the list
  // changes when the node expands or collapses.
  if (n.Actions & acc::expandCollapse) {
    if (has(n.States, acc::expanded)) out.push_back({"collapse", acc::doCollapse});
    else out.push_back({"expand", acc::doExpand});
  }
  return out;
}

attrList defaultTextAttributes(const fontFacts& f) {
  attrList a;
  fontOf(a, "", 14, 0, false, f);
  return a;
}

// Offsets count code points, and start and end receive the span over which the attributes stay
// equal. With five characters and runs 0-2 and 1-99, offset 1 gives the span 1-2: the second run
// is cut to 1-5, its start raises start to 1, and the first run's end lowers end to 2.
attrList runTextAttributes(const platform::AccessNode& n, int offset, int& start, int& end, const fontFacts& f) {
  int count = static_cast<int>(base::utf8::RuneCount(shownText(n)));
  // An offset outside the text yields no attributes and an empty span at the nearest end: offset 9
  // in five characters gives 5-5.
  if (offset < 0 || offset >= count) {
    start = end = clampTo(offset, 0, count);
    return {};
  }
  start = 0;
  end = count;
  attrList a = defaultTextAttributes(f);
  for (const auto& r : n.TextRuns) {
    int s = clampTo(r.Start, 0, count), e = clampTo(r.End, 0, count);
    if (s >= e) continue;
    // The run boundaries around the offset bound the span of equal attributes.
    for (int b : {s, e}) {
      if (b <= offset) start = std::max(start, b);
      else end = std::min(end, b);
    }
    // Tested after the boundaries are taken, because a run that does not cover the offset still
    // limits the span next to it.
    if (offset < s || offset >= e) continue;
    fontOf(a, r.Family, r.Size, r.Weight, r.Italic, f);
    // Alpha 0 means that the run sets no colour, so one from an earlier overlapping run stays.
    if (r.Foreground.A != 0) put(a, "fg-color", color16(r.Foreground));
    if (r.Background.A != 0) put(a, "bg-color", color16(r.Background));
    if (r.Underline) put(a, "underline", "single");
    if (r.Strikethrough) put(a, "strikethrough", "true");
  }
  return a;
}

// Position and set size come from the element, where rowsOf has filled in what the node left out.
// Zero means unknown and is omitted.
attrList objectAttributes(const accessElement& e) {
  attrList a;
  if (e.posInSet > 0) a.emplace_back("posinset", std::to_string(e.posInSet));
  if (e.setSize > 0) a.emplace_back("setsize", std::to_string(e.setSize));
  if (e.node.Level > 0) a.emplace_back("level", std::to_string(e.node.Level));
  if (!e.node.Placeholder.empty()) a.emplace_back("placeholder-text", e.node.Placeholder);
  // What screen readers read a column's sort order from; an unsorted column has none.
  if (e.node.Role == acc::columnHeader) {
    if (e.node.States & acc::ascending) a.emplace_back("sort", "ascending");
    else if (e.node.States & acc::descending) a.emplace_back("sort", "descending");
  }
  return a;
}

// --- the mirror -------------------------------------------------------------------------------

namespace {
accessNote noteOf(accessNote::kindOf k, uint64_t id, uint64_t child = 0, int index = 0) {
  accessNote n;
  n.kind = k;
  n.id = id;
  n.child = child;
  n.index = index;
  return n;
}
// The index stays 0 because a web view is the first child of its holder; the element children
// follow from 1.
accessNote webNote(accessNote::kindOf k, uint64_t id, platform::WebView* w) {
  accessNote n = noteOf(k, id);
  n.web = w;
  return n;
}
accessNote focusNote(uint64_t id, bool on) {
  accessNote n = noteOf(accessNote::focus, id);
  n.on = on;
  return n;
}
}  // namespace

const accessElement* accessMirror::find(uint64_t id) const {
  auto it = elements_.find(id);
  return it == elements_.end() ? nullptr : &it->second;
}

// The flag makes the request go out once. It is set before the event is sent, so an update made
// while the host handles the event is already accepted.
void accessMirror::accessRequested() {
  if (on_) return;
  on_ = true;
  if (host_.closed()) return;
  platform::SurfaceEvent ev;
  ev.Kind = 20;
  host_.send(ev);
}

// Refused while an update or clear is running, since a sink may call back in the middle of its
// notes. True means that the event was sent, not that content acted on it.
bool accessMirror::act(uint64_t id, platform::AccessActionKind kind, const std::string& text, int from, int to) {
  if (updating_ || host_.closed() || find(id) == nullptr) return false;
  platform::SurfaceEvent ev;
  ev.Kind = 21;
  ev.ID = id;
  ev.Action = kind;
  ev.Text = text;
  ev.From = from;
  ev.To = to;
  host_.send(ev);
  return true;
}

// The last node in tree order that contains the point wins, so a child beats its parent and a
// later sibling an earlier one. A nonzero within restricts the search to that element's
// descendants, without the element itself; 0 means no hit.
uint64_t accessMirror::hitTest(double x, double y, uint64_t within) const {
  int root = -1;
  if (within != 0) {
    auto it = index_.find(within);
    if (it == index_.end()) return 0;
    root = it->second;
  }
  uint64_t hit = 0;
  for (int i = root + 1; i < static_cast<int>(at_.size()); i++) {
    if (at_[i] == nullptr) continue;  // a repeated ID
    if (root >= 0) {
      int p = i;
      // Climbs from the candidate towards the root. A parent index that is not smaller than its
      // child's ends the climb, so p falls at each step and bad input cannot loop.
      while (p > root) {
        int up = last_[p].Parent;
        p = up >= 0 && up < p ? up : -1;
      }
      if (p != root) continue;
    }
    if (at_[i]->node.Bounds.Contains(x, y)) hit = last_[i].ID;
  }
  return hit;
}

// Replaces an element's node and notes what differs. The caller has checked that the interfaces
// are equal, so both nodes have text or neither has.
void accessMirror::apply(accessElement& e, const platform::AccessNode& n, noteList& notes) {
  platform::AccessNode old = std::move(e.node);
  e.node = n;
  uint64_t id = n.ID;
  auto note = [&](accessNote::kindOf k) -> accessNote& {
    notes.push_back(noteOf(k, id));
    return notes.back();
  };
  if (old.Label != n.Label) note(accessNote::name);
  if (old.Description != n.Description) note(accessNote::description);
  if (rangedValue(old) != rangedValue(n)) note(accessNote::value);
  // Focus is false on both sides, so it yields no state note here; update sends focus notes
  // itself.
  atkStates before = atkStatesOf(old, false), after = atkStatesOf(n, false);
  for (int s = 0; s < ATK_STATE_LAST_DEFINED; s++) {
    atkStates bit = stateBit(static_cast<AtkStateType>(s));
    if ((before & bit) == (after & bit)) continue;
    auto& x = note(accessNote::state);
    x.stateType = static_cast<AtkStateType>(s);
    x.on = (after & bit) != 0;
  }
  if (!hasText(n)) return;
  const std::string &was = shownText(old), &now = shownText(n);
  // Compared as code points, since the note's index counts characters and not bytes.
  std::u32string a = base::utf8::ToRunes(was), b = base::utf8::ToRunes(now);
  if (a != b) {
    // What lies between the common prefix and the common suffix is the change. From "cat" to "cut"
    // both are 1 long, so "a" is removed at 1 and "u" inserted at 1.
    size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p]) p++;
    // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix takes 2, which
    // leaves 0 for the suffix, and one "a" is inserted at 2; an overlap would make the lengths
    // below wrap around.
    size_t s = 0;
    while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s]) s++;
    if (a.size() - s > p) {
      auto& x = note(accessNote::textRemoved);
      x.index = static_cast<int>(p);
      x.text = base::utf8::FromRunes(std::u32string_view(a).substr(p, a.size() - s - p));
    }
    if (b.size() - s > p) {
      auto& x = note(accessNote::textInserted);
      x.index = static_cast<int>(p);
      x.text = base::utf8::FromRunes(std::u32string_view(b).substr(p, b.size() - s - p));
    }
  }
  if (!acc::textRole(n.Role)) return;
  // Forces the selection into the text with its end not before its start: 4 to 2 becomes 4 to 4.
  auto sel = [](const platform::AccessNode& x, int count) {
    int s = clampTo(x.SelStart, 0, count);
    return std::pair{s, clampTo(x.SelEnd, s, count)};
  };
  auto [s0, e0] = sel(old, static_cast<int>(a.size()));
  auto [s1, e1] = sel(n, static_cast<int>(b.size()));
  // The end of the selection is the caret. A caret that moves with no selection before or after
  // gives this note alone.
  if (e0 != e1) note(accessNote::caretMoved).index = e1;
  if ((s0 != s1 || e0 != e1) && (s0 != e0 || s1 != e1)) note(accessNote::textSelection);
}

// Notes that turn one child list into another when played in order. From 1,2,3 to 1,3,4, child 2
// is removed at index 1 and then 4 is added at index 2.
void accessMirror::childNotes(uint64_t id, const std::vector<uint64_t>& before, platform::WebView* webBefore,
                              const std::vector<uint64_t>& after, platform::WebView* webAfter,
                              noteList& notes) {
  if (before == after && webBefore == webAfter) return;
  std::unordered_set<uint64_t> was(before.begin(), before.end()), now(after.begin(), after.end());
  std::vector<uint64_t> keptBefore, keptAfter;
  for (uint64_t c : before)
    if (now.count(c)) keptBefore.push_back(c);
  for (uint64_t c : after)
    if (was.count(c)) keptAfter.push_back(c);
  // Kept children in another order are taken out and put back.
  bool moved = keptBefore != keptAfter;
  // A web view takes index 0 and shifts the other children by one. Removals count with the old web
  // view and additions with the new one, so the swap has to stand between them.
  int offBefore = webBefore ? 1 : 0, offAfter = webAfter ? 1 : 0;
  // Removals from the last, so that every index holds when its note arrives.
  for (int i = static_cast<int>(before.size()) - 1; i >= 0; i--) {
    if (!moved && now.count(before[i])) continue;
    notes.push_back(noteOf(accessNote::childRemoved, id, before[i], i + offBefore));
  }
  if (webBefore != webAfter) {
    if (webBefore) notes.push_back(webNote(accessNote::childRemoved, id, webBefore));
    if (webAfter) notes.push_back(webNote(accessNote::childAdded, id, webAfter));
  }
  // Additions go upwards, so the children in front of each index are already in place when its
  // note arrives.
  for (size_t i = 0; i < after.size(); i++) {
    if (!moved && was.count(after[i])) continue;
    notes.push_back(noteOf(accessNote::childAdded, id, after[i], static_cast<int>(i) + offAfter));
  }
}

// Gives each element its own numbers first, then lets each container number its rows. A container
// made in this update records its selection without a note, as its object is new.
void accessMirror::rows(noteList& notes, const std::vector<uint64_t>& fresh) {
  std::unordered_set<uint64_t> made(fresh.begin(), fresh.end());
  for (auto* e : at_) {
    if (e == nullptr) continue;
    e->posInSet = e->node.PosInSet;
    e->setSize = e->node.SetSize;
  }
  for (auto* c : at_)
    if (c != nullptr && acc::rowContainer(c->node.Role)) rowsOf(*c, notes, !made.count(c->node.ID));
}

// Numbers a container's rows and finds the selected ones. A list with set size 50 and rows at 20
// and 21 keeps those positions and lends its 50 to both; without a set size, rows are counted from
// 1 and the count is the size.
void accessMirror::rowsOf(accessElement& c, noteList& notes, bool tell) {
  int total = c.node.SetSize, counted = 0;
  std::vector<accessElement*> rowsHere;
  std::vector<uint64_t> chosen;
  for (uint64_t k : c.children) {
    auto& r = elements_.at(k);
    // Reset here too, because sameShape calls this without going through rows, and an earlier
    // count would otherwise linger.
    r.posInSet = r.node.PosInSet;
    r.setSize = r.node.SetSize;
    if (!acc::rowRole(r.node.Role)) continue;
    // The container shows part of a longer set, so a row that does not state its position cannot
    // be numbered by counting.
    if (total > 0 && r.node.PosInSet == 0) continue;
    if (r.node.PosInSet == 0) r.posInSet = counted + 1;
    counted++;
    rowsHere.push_back(&r);
    if (has(r.node.States, acc::selectable) && has(r.node.States, acc::checked)) chosen.push_back(k);
  }
  int size = total > 0 ? total : counted;
  for (auto* r : rowsHere)
    if (r->node.SetSize <= 0) r->setSize = size;
  if (chosen != c.chosen) {
    // Stored even when no note is sent, so the next comparison starts from the present selection.
    c.chosen = std::move(chosen);
    if (tell) notes.push_back(noteOf(accessNote::selection, c.node.ID));
  }
}

namespace {
bool sameRun(const platform::AccessTextRun& a, const platform::AccessTextRun& b) {
  return a.Start == b.Start && a.End == b.End && a.Size == b.Size && a.Weight == b.Weight && a.Italic == b.Italic &&
         a.Underline == b.Underline && a.Strikethrough == b.Strikethrough && a.Heading == b.Heading &&
         a.Foreground == b.Foreground && a.Background == b.Background && a.Family == b.Family && a.Link == b.Link;
}
// Numbers first: most nodes that differ differ there, and they are cheap to compare.
bool sameNode(const platform::AccessNode& a, const platform::AccessNode& b) {
  // ID and parent are left out because sameShape compares them first. A new node field must be
  // added here, or a change in it alone would not reach the mirror on the quick path.
  if (a.Role != b.Role || a.States != b.States || a.Actions != b.Actions || a.Min != b.Min || a.Max != b.Max ||
      a.Now != b.Now || a.Step != b.Step || a.SelStart != b.SelStart || a.SelEnd != b.SelEnd || a.Level != b.Level ||
      a.PosInSet != b.PosInSet || a.SetSize != b.SetSize || a.WebView != b.WebView || a.Bounds.X != b.Bounds.X ||
      a.Bounds.Y != b.Bounds.Y || a.Bounds.W != b.Bounds.W || a.Bounds.H != b.Bounds.H)
    return false;
  if (a.Label != b.Label || a.Value != b.Value || a.Placeholder != b.Placeholder || a.Description != b.Description ||
      a.TextRuns.size() != b.TextRuns.size())
    return false;
  for (size_t i = 0; i < a.TextRuns.size(); i++)
    if (!sameRun(a.TextRuns[i], b.TextRuns[i])) return false;
  return true;
}
// Whether the change can move a row's number, the row count or the selected rows.
bool rowChange(const platform::AccessNode& a, const platform::AccessNode& b) {
  constexpr platform::AccessStates rowStates = acc::selectable | acc::checked;
  return a.Role != b.Role || a.PosInSet != b.PosInSet || a.SetSize != b.SetSize ||
         (a.States & rowStates) != (b.States & rowStates);
}
}  // namespace

// The quick path for a tree with the same IDs and parents in the same order. The first loop
// changes nothing, so on false reshape still finds the mirror as the last update left it.
bool accessMirror::sameShape(const platform::AccessTree& t, noteList& nodes, noteList& chosen) {
  size_t n = t.Nodes.size();
  // With web views in the old tree the full path is taken, as their claims are worked out there.
  if (webViews_ || n != last_.size()) return false;
  // The last tree is compared in order, one flat copy beside the other.
  std::vector<size_t> changed;
  for (size_t i = 0; i < n; i++) {
    const auto &a = last_[i], &b = t.Nodes[i];
    if (a.ID != b.ID || a.Parent != b.Parent) return false;
    if (sameNode(a, b)) continue;
    // Another set of interfaces needs a new object, and a web view a claim, both of which reshape
    // handles.
    if (at_[i] != nullptr && (at_[i]->ifaces != interfacesOf(b) || b.WebView != nullptr)) return false;
    changed.push_back(i);
  }
  for (size_t i : changed) last_[i] = t.Nodes[i];
  // Only the lists whose rows or own numbers changed are counted again.
  std::vector<accessElement*> lists;
  for (size_t i : changed) {
    if (at_[i] == nullptr) continue;  // a repeated ID
    auto& e = *at_[i];
    bool rowsMove = rowChange(e.node, t.Nodes[i]);
    apply(e, t.Nodes[i], nodes);
    if (!rowsMove) continue;
    // Needed for an element under no container, which rowsOf does not visit.
    e.posInSet = e.node.PosInSet;
    e.setSize = e.node.SetSize;
    int p = last_[i].Parent;
    accessElement* list = nullptr;
    if (acc::rowContainer(e.node.Role)) list = &e;
    else if (p >= 0 && p < static_cast<int>(i) && at_[p] && acc::rowContainer(at_[p]->node.Role)) list = at_[p];
    // Each list is taken once, however many of its rows changed, so its selection is compared
    // after all of them are applied.
    if (list && std::find(lists.begin(), lists.end(), list) == lists.end()) lists.push_back(list);
  }
  for (auto* c : lists) rowsOf(*c, chosen, true);
  return true;
}

namespace {
// Every string of the tree, so that a check and a repair walk the same ones.
template <class Tree, class Fn>
void eachText(Tree& t, Fn fn) {
  for (auto& n : t.Nodes) {
    fn(n.Label);
    fn(n.Value);
    fn(n.Placeholder);
    fn(n.Description);
    for (auto& r : n.TextRuns) {
      fn(r.Family);
      fn(r.Link);
    }
  }
  for (auto& a : t.Announcements) fn(a);
}
}  // namespace

void accessMirror::update(const platform::AccessTree& t) {
  if (!on_ || host_.closed()) return;
  // Content may hold any bytes (a file's name, say), but D-Bus ends the process on a string
  // that is not UTF-8: each bad byte becomes U+FFFD, one character, as text layout counts it.
  bool valid = true;
  // Valid text is the usual case and costs a scan; the tree is copied just when a string needs
  // repair.
  eachText(t, [&](const std::string& s) { valid = valid && base::utf8::Valid(s); });
  if (!valid) {
    platform::AccessTree repaired = t;
    eachText(repaired, [](std::string& s) {
      if (!base::utf8::Valid(s)) s = base::utf8::Sanitize(s);
    });
    // This recursion goes one level deep, since the repaired strings pass the check.
    update(repaired);
    return;
  }
  updating_ = true;
  // Resets the flag on every way out; left set, it would make act refuse all later requests.
  struct clearOnExit {
    bool& f;
    ~clearOnExit() { f = false; }
  } guard{updating_};

  noteList kids, nodes, chosen, gone, focus;
  if (!sameShape(t, nodes, chosen)) reshape(t, kids, nodes, chosen, gone);
  if (t.Focus != focus_) {
    // The old focus is told first, and just if its element is still there; one that has gone gets
    // its defunct note instead.
    if (focus_ != 0 && find(focus_) != nullptr) focus.push_back(focusNote(focus_, false));
    if (t.Focus != 0 && find(t.Focus) != nullptr) focus.push_back(focusNote(t.Focus, true));
  }
  focus_ = t.Focus;
  // Announcements are spoken once: the mirror keeps none.
  for (const auto& a : t.Announcements) {
    focus.push_back(noteOf(accessNote::announce, 0));
    focus.back().text = a;
  }
  // Child notes go first, so that new elements hang in the tree before other notes concern them.
  // Defunct notes go last, after the parents have told of the removals.
  for (auto* list : {&kids, &nodes, &chosen, &focus, &gone})
    for (const auto& n : *list) sink_.notify(n);
}

// The full path: makes or updates elements, links parents and children, settles web view claims,
// drops elements without a node, then rebuilds the flat index. Calls to created, parented and
// claimed, and the notes for replaced objects, go out at once; the rest is collected.
void accessMirror::reshape(const platform::AccessTree& t, noteList& kids, noteList& nodes, noteList& chosen,
                           noteList& gone) {
  std::vector<int> used;  // indexes of the nodes mirrored, first of each ID
  std::unordered_map<uint64_t, int> at;
  std::vector<uint64_t> fresh;
  std::unordered_set<uint64_t> replaced;
  for (int i = 0; i < static_cast<int>(t.Nodes.size()); i++) {
    const auto& n = t.Nodes[i];
    // ID 0 stands for the surface itself and cannot name a node; of a repeated ID the first node
    // counts.
    if (n.ID == 0 || !at.emplace(n.ID, i).second) continue;
    used.push_back(i);
    auto it = elements_.find(n.ID);
    if (it != elements_.end() && it->second.ifaces != interfacesOf(n)) {
      // Another set of interfaces needs another object: the old one goes as if removed.
      auto& e = it->second;
      // Its parent loses the old object now and gets the new one with the other children.
      auto* list = &top_;
      int off = 0;
      if (auto up = elements_.find(e.parent); up != elements_.end()) {
        list = &up->second.children;
        off = up->second.webView ? 1 : 0;
      }
      auto pos = std::find(list->begin(), list->end(), n.ID);
      if (pos != list->end()) {
        // If the parent was itself replaced, its old object has already gone defunct and needs no
        // removal note.
        if (!replaced.count(e.parent))
          sink_.notify(noteOf(accessNote::childRemoved, e.parent, n.ID, static_cast<int>(pos - list->begin()) + off));
        // Without the ID in the old list, childNotes takes the child for a new one and tells of
        // its addition.
        list->erase(pos);
      }
      replaced.insert(n.ID);
      sink_.notify(noteOf(accessNote::defunct, n.ID));
      e.node = n;
      e.ifaces = interfacesOf(n);
      e.chosen.clear();
      sink_.created(n.ID);
      fresh.push_back(n.ID);
      continue;
    }
    if (it != elements_.end()) {
      apply(it->second, n, nodes);
      continue;
    }
    accessElement e;
    e.node = n;
    e.ifaces = interfacesOf(n);
    // Stored before created is called, so that a sink which looks the ID up finds the element.
    elements_.emplace(n.ID, std::move(e));
    sink_.created(n.ID);
    fresh.push_back(n.ID);
  }
  std::unordered_set<uint64_t> made(fresh.begin(), fresh.end());

  // Parents and children; a parent must come before its child.
  std::unordered_map<uint64_t, std::vector<uint64_t>> childrenOf;
  std::vector<uint64_t> top;
  std::vector<uint64_t> parentOf(t.Nodes.size(), 0);
  for (int i : used) {
    int p = t.Nodes[i].Parent;
    // The parent must be an earlier node and the one mirrored for its ID; otherwise the child
    // becomes top-level. Since p is below i, no cycle can form.
    bool valid = p >= 0 && p < i && at.count(t.Nodes[p].ID) && at.at(t.Nodes[p].ID) == p;
    parentOf[i] = valid ? t.Nodes[p].ID : 0;
    if (valid) childrenOf[parentOf[i]].push_back(t.Nodes[i].ID);
    else top.push_back(t.Nodes[i].ID);
  }
  std::map<platform::WebView*, uint64_t> claims;
  childNotes(0, top_, nullptr, top, nullptr, kids);
  top_ = std::move(top);
  for (int i : used) {
    uint64_t id = t.Nodes[i].ID;
    auto& e = elements_.at(id);
    bool isNew = made.count(id) != 0;
    // The links are set before the child notes are delivered, so a listener that follows a note to
    // the parent finds the new one.
    if (isNew || e.parent != parentOf[i]) {
      e.parent = parentOf[i];
      sink_.parented(id, e.parent);
    }
    platform::WebView* w = t.Nodes[i].WebView;
    // A web view hangs under the first node that names it, and just if the host owns it; any other
    // mention is ignored.
    if (w != nullptr && (claims.count(w) || !host_.ownsWebView(w))) w = nullptr;
    if (w != nullptr) claims[w] = id;
    auto found = childrenOf.find(id);
    std::vector<uint64_t> after = found == childrenOf.end() ? std::vector<uint64_t>{} : std::move(found->second);
    // A new element's children need no notes, as its object starts out with them.
    if (!isNew) childNotes(id, e.children, e.webView, after, w, kids);
    e.children = std::move(after);
    e.webView = w;
  }
  for (auto [w, id] : claims) {
    auto old = claims_.find(w);
    if (old == claims_.end() || old->second != id) sink_.claimed(w, id);
  }
  // ID 0 tells the sink that no element holds the web view any more. The old claims are replaced
  // after both loops have compared against them.
  for (auto [w, id] : claims_)
    if (!claims.count(w)) sink_.claimed(w, 0);
  claims_ = std::move(claims);

  // Elements whose node is gone, in the old tree's order.
  for (const auto& n : last_) {
    if (at.count(n.ID)) continue;
    // From here until at_ is cleared below it may point at erased elements, so nothing may read it
    // in between. A repeated ID erases nothing the second time and gives one note.
    if (elements_.erase(n.ID)) gone.push_back(noteOf(accessNote::defunct, n.ID));
  }
  last_ = t.Nodes;
  at_.clear();
  webViews_ = false;
  for (const auto& n : t.Nodes) {
    auto it = at.find(n.ID);
    bool first = it != at.end() && it->second == static_cast<int>(at_.size());
    // Runs parallel to last_, with null for a node that is not mirrored, so an index into one fits
    // the other.
    at_.push_back(first ? &elements_.at(n.ID) : nullptr);
    webViews_ = webViews_ || n.WebView != nullptr;
  }
  index_ = std::move(at);
  // Has to come last, because the rows are found through at_.
  rows(chosen, fresh);
}

// Empties the mirror for good measure of its links first and tells of the defunct elements
// afterwards, so a sink that calls back finds none of them. Web views are released at the start,
// while the elements still exist. The request flag stays set, so the host is not asked again.
void accessMirror::clear() {
  updating_ = true;
  for (auto [w, id] : claims_) sink_.claimed(w, 0);
  claims_.clear();
  std::vector<uint64_t> gone;
  for (const auto& n : last_)
    if (elements_.erase(n.ID)) gone.push_back(n.ID);
  for (const auto& [id, e] : elements_) gone.push_back(id);
  elements_.clear();
  top_.clear();
  last_.clear();
  at_.clear();
  index_.clear();
  webViews_ = false;
  focus_ = 0;
  for (uint64_t id : gone) sink_.notify(noteOf(accessNote::defunct, id));
  updating_ = false;
}

}  // namespace vexa::gtkb
