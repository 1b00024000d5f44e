#pragma once

// The accessibility mirror of a surface, apart from the ATK objects that show it: how the
// toolkit's access nodes map onto ATK roles, states, values, actions, object and text
// attributes, and the update that keeps one element per node ID across frames and turns each
// new tree into the few notifications assistive technology needs, handed to a sink. The ATK
// objects answer every question from the element copies kept here. Main thread only.

#include <atk/atk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexa/internal/platform/surface.h"

namespace vexa::gtkb {

// The node fields as the toolkit sets them.
namespace acc {
inline constexpr platform::AccessRole group = 0, text = 1, checkbox = 4, radio = 5, switchRole = 6, slider = 7,
                                      progress = 8, textField = 9, list = 11, splitter = 19, table = 21,
                                      tableRow = 22, cell = 23, columnHeader = 24, tab = 18, tree = 25, treeItem = 26, listItem = 27,
                                      toggle = 31, combobox = 32, disclosure = 33, meter = 34, stepper = 35,
                                      menuItemCheckbox = 41, menuItemRadio = 42, heading = 43;
inline constexpr platform::AccessStates focusable = 0x1, disabled = 0x2, checked = 0x4, mixed = 0x8,
                                        expanded = 0x20, multiLine = 0x40, password = 0x80, selectable = 0x200,
                                        clipped = 0x400, invalid = 0x4000, ascending = 0x8000,
                                        descending = 0x10000, expandable = 0x20000,
                                        vertical = 0x40000;
inline constexpr platform::AccessActions press = 0x1, focus = 0x2, increment = 0x4, decrement = 0x8,
                                         setValue = 0x10, scrollIntoView = 0x20, expandCollapse = 0x40;
inline constexpr platform::AccessActionKind doPress = 0, doFocus = 1, doIncrement = 2, doDecrement = 3,
                                            doSetValue = 4, doScrollIntoView = 5, doExpand = 6, doCollapse = 7,
                                            doSetSelection = 8, doInsertText = 9;
bool textRole(platform::AccessRole r);      // editable text: fields and combo boxes
bool rowRole(platform::AccessRole r);       // rows of lists, tables and trees
bool rowContainer(platform::AccessRole r);  // lists, tables and trees
}  // namespace acc

AtkRole atkRoleOf(const platform::AccessNode& n);

// A set of ATK states, bit (1 << state) for each.
using atkStates = uint64_t;
inline constexpr atkStates stateBit(AtkStateType s) { return atkStates{1} << s; }
// The node's states; focused when it holds the tree's focus.
atkStates atkStatesOf(const platform::AccessNode& n, bool focused);

// The number a ranged node shows; none for other roles and when Min is above Now.
std::optional<double> rangedValue(const platform::AccessNode& n);

// The text an ATK text object shows: the value of text roles, the label of static text; none
// for other roles.
bool hasText(const platform::AccessNode& n);
const std::string& shownText(const platform::AccessNode& n);

// The ATK interfaces an element's object implements beside AtkComponent and AtkAction. An
// element whose set changes between trees gets a new object.
enum : unsigned { ifaceValue = 1, ifaceText = 2, ifaceEditable = 4, ifaceSelection = 8, ifaceHypertext = 16 };
unsigned interfacesOf(const platform::AccessNode& n);

// The actions an element offers, in table order.
struct accessAction {
  const char* name;
  platform::AccessActionKind kind;
};
std::vector<accessAction> legacyActions(const platform::AccessNode& n);

// Text attributes as ATK names and values.
using attrList = std::vector<std::pair<std::string, std::string>>;
struct fontFacts {
  std::string uiFamily;                                // what "system-ui" and no family mean
  std::function<bool(const std::string&)> known;       // whether the system has this family
};
attrList defaultTextAttributes(const fontFacts& f);
// The attributes at a code-point offset of the shown text and the run [start, end) over
// which they hold; empty, with start = end, outside the text.
attrList runTextAttributes(const platform::AccessNode& n, int offset, int& start, int& end, const fontFacts& f);

// One mirrored node.
struct accessElement {
  platform::AccessNode node;
  uint64_t parent = 0;            // 0: the surface
  std::vector<uint64_t> children;  // in reading order, after the web view when there is one
  platform::WebView* webView = nullptr;
  std::vector<uint64_t> chosen;  // selected rows, of row containers
  int posInSet = 0, setSize = 0;  // from the row rules; 0 unset
  unsigned ifaces = 0;
};
// The object attributes of an element ("posinset", "setsize", "level", "placeholder-text",
// and "sort" on a sorted column header).
attrList objectAttributes(const accessElement& e);

// One thing to tell assistive technology, in the order the update hands them out.
struct accessNote {
  enum kindOf : uint8_t {
    childAdded,    // id (0: the surface) got child (or web) at index
    childRemoved,  // id lost child (or web) that was at index
    name,
    description,
    value,
    state,         // state turned on or off
    textRemoved,   // index, text
    textInserted,  // index, text
    caretMoved,    // index
    textSelection,
    selection,     // the selected rows of a container
    focus,         // on or off
    announce,      // text, on the surface
    defunct,       // the element is gone; its object is released after this note
  };
  kindOf kind = childAdded;
  uint64_t id = 0;
  uint64_t child = 0;
  platform::WebView* web = nullptr;
  int index = 0;
  AtkStateType stateType = ATK_STATE_INVALID;
  bool on = false;
  std::string text;
};

// What the mirror makes and tells; the ATK objects in the backend, a recorder in tests.
class accessSink {
 public:
  virtual ~accessSink() = default;
  virtual void created(uint64_t id) = 0;
  virtual void parented(uint64_t id, uint64_t parent) = 0;
  // A child web view's accessible now hangs under the element id; 0 lets it go.
  virtual void claimed(platform::WebView* w, uint64_t id) = 0;
  virtual void notify(const accessNote& n) = 0;
};

// The surface side: whether its window is closed, its events, its child web views.
class accessHost {
 public:
  virtual ~accessHost() = default;
  virtual bool closed() = 0;
  virtual bool send(platform::SurfaceEvent& ev) = 0;
  // Whether w is a child web view of this window that is not closed.
  virtual bool ownsWebView(platform::WebView*) { return false; }
};

class accessMirror {
 public:
  accessMirror(accessHost& host, accessSink& sink) : host_(host), sink_(sink) {}

  // Mirrors a new tree; ignored until assistive technology asked, and on a closed window.
  void update(const platform::AccessTree& t);
  // The surface went away: every element is destroyed.
  void clear();
  // The first question of assistive technology: the toolkit is asked for trees, once.
  void accessRequested();
  bool on() const { return on_; }
  bool updating() const { return updating_; }

  // An action on an element: false, sending nothing, during an update, for an element that
  // is gone and on a closed window.
  bool act(uint64_t id, platform::AccessActionKind kind, const std::string& text = {}, int from = 0, int to = 0);

  const accessElement* find(uint64_t id) const;
  const std::vector<uint64_t>& topLevel() const { return top_; }
  uint64_t focus() const { return focus_; }
  // The last node of the last tree (below within, unless 0) whose bounds hold the point.
  uint64_t hitTest(double x, double y, uint64_t within = 0) const;
  size_t size() const { return elements_.size(); }

 private:
  using noteList = std::vector<accessNote>;
  // A tree of the same shape as the last one: only the nodes that differ are looked at.
  bool sameShape(const platform::AccessTree& t, noteList& nodes, noteList& chosen);
  void reshape(const platform::AccessTree& t, noteList& kids, noteList& nodes, noteList& chosen, noteList& gone);
  void apply(accessElement& e, const platform::AccessNode& n, noteList& notes);
  void rows(noteList& notes, const std::vector<uint64_t>& fresh);
  // Numbers the rows of a list and finds the selected ones; tell notes a new selection.
  void rowsOf(accessElement& list, noteList& notes, bool tell);
  static void childNotes(uint64_t id, const std::vector<uint64_t>& before, platform::WebView* webBefore,
                         const std::vector<uint64_t>& after, platform::WebView* webAfter, noteList& notes);

  accessHost& host_;
  accessSink& sink_;
  bool on_ = false, updating_ = false;
  std::unordered_map<uint64_t, accessElement> elements_;
  std::vector<uint64_t> top_;
  std::map<platform::WebView*, uint64_t> claims_;
  // The last tree as it came, each node's element (none for a repeated ID), and where each
  // ID stands.
  std::vector<platform::AccessNode> last_;
  std::vector<accessElement*> at_;
  std::unordered_map<uint64_t, int> index_;
  bool webViews_ = false;  // some node of the last tree held a web view
  uint64_t focus_ = 0;
};

}  // namespace vexa::gtkb
