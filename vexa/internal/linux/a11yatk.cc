/*
 * Exposes a drawing area's mirrored element tree to assistive technology through ATK, with GObject
 * types registered by hand. The widget's own accessible is the root. Below it, accessBridge makes
 * one VexaAccessNode per mirrored element and keeps it in objects_ by id. Queries go from an ATK
 * interface function through elementOf to the mirror's current data, and requests to change
 * something go back through act. In the other direction the mirror calls created, claimed and
 * notify, and notify turns its notes into ATK signals. A node holds just a bridge pointer and an
 * id, so clearing the bridge pointer is enough to make it defunct while outside references keep it
 * alive.
 */
#include "vexa/internal/linux/a11yatk.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/utf8.h"

namespace vexa::gtkb {

namespace {

// Key of the widget data slot that holds the bridge. The constructor fills it, accessBridge::of
// reads it and destroyAccess empties it, so all three must use the same key.
constexpr const char* bridgeKey = "vexa-access-bridge";

// --- one node's object ---------------------------------------------------------------------------

struct linkSpan {
  // Owned copy of the address, so a span stays valid after the text run it came from is gone.
  std::string uri;
  // Half-open range in code points: start 2 and end 4 cover the characters at 2 and 3.
  int start = 0, end = 0;
  // linksOf compares whole lists of spans with this to decide whether the existing link objects
  // can stay.
  bool operator==(const linkSpan&) const = default;
};

// What an object keeps beside its element: the link objects of its text.
struct nodeExtra {
  std::vector<linkSpan> spans;
  std::vector<AtkHyperlink*> links;
  // links holds one reference per link. A reader may hold another, in which case the link outlives
  // the node and its owner pointer turns null.
  ~nodeExtra() {
    for (auto* l : links) g_object_unref(l);
  }
};

// GLib allocates instances as zeroed memory and runs no C++ constructors, so the fields are plain
// pointers and numbers. The vectors sit behind extra, which nodeInit creates and nodeFinalize
// deletes. The AtkObject must stay first, because asNode and the ATK cast macros reinterpret the
// same address.
struct VexaAccessNode {
  AtkObject parent;
  accessBridge* bridge;  // null once defunct
  uint64_t id;
  nodeExtra* extra;
};
struct VexaAccessNodeClass {
  AtkObjectClass parent;
};

GType nodeType();
VexaAccessNode* asNode(gpointer p) { return reinterpret_cast<VexaAccessNode*>(p); }

// The element behind an object, or null when it is gone.
const accessElement* elementOf(gpointer obj) {
  // The element is looked up by id on every call and not stored in the node, so callers must
  // handle null each time and should not keep the pointer across a change of the mirror.
  auto* n = asNode(obj);
  return n->bridge ? n->bridge->mirror().find(n->id) : nullptr;
}

// For results whose ATK contract hands a reference to the caller, such as ref_child. Null passes
// through, so a failed lookup can be wrapped directly.
AtkObject* ref(AtkObject* o) {
  if (o != nullptr) g_object_ref(o);
  return o;
}

std::u32string runesOf(const accessElement& e) { return base::utf8::ToRunes(shownText(e.node)); }

char* textBetween(const std::u32string& r, int start, int end) {
  int n = static_cast<int>(r.size());
  // A negative end means up to the end of the text, as ATK callers expect. With 5 code points, 2
  // and -1 give 2 to 5. The end is settled first because it is the upper bound for start: 9 and -1
  // give 5 to 5, an empty string and not null.
  if (end < 0 || end > n) end = n;
  start = std::clamp(start, 0, end);
  return g_strdup(base::utf8::FromRunes(std::u32string_view(r).substr(start, end - start)).c_str());
}

AtkAttributeSet* attributeSet(const attrList& a) {
  AtkAttributeSet* set = nullptr;
  for (const auto& [k, v] : a) {
    auto* at = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    at->name = g_strdup(k.c_str());
    at->value = g_strdup(v.c_str());
    // Appending keeps the order of the list. The set and its copied strings belong to the caller,
    // who releases them with atk_attribute_set_free.
    set = g_slist_append(set, at);
  }
  return set;
}

// Surface points to the coordinates ATK asks in, and back.
void origin(GtkWidget* area, AtkCoordType coords, AtkObject* parent, int& ox, int& oy) {
  ox = oy = 0;
  GdkWindow* gw = gtk_widget_get_window(area);
  // An area that is not realized has no window yet, so the offset stays 0, 0 and bounds come out
  // as plain surface coordinates.
  if (gw == nullptr) return;
  gdk_window_get_origin(gw, &ox, &oy);
  if (coords == ATK_XY_WINDOW) {
    // The window offset is the difference of two screen origins. An area at 500, 300 inside a
    // toplevel at 480, 250 gives 20, 50.
    GdkWindow* top = gdk_window_get_toplevel(gw);
    int tx = 0, ty = 0;
    gdk_window_get_origin(top, &tx, &ty);
    ox -= tx;
    oy -= ty;
  } else if (coords == ATK_XY_PARENT && parent != nullptr && ATK_IS_COMPONENT(parent)) {
    int px = 0, py = 0, pw = 0, ph = 0;
    // The parent is asked in screen coordinates whatever was requested. For a parent node this
    // leads back into nodeExtents and this function, and the screen case ends there without
    // climbing further. With the area at 500, 300 and the parent at 510, 320 the offset is -10,
    // -20, so bounds at 30, 40 become 20, 20 within the parent.
    atk_component_get_extents(ATK_COMPONENT(parent), &px, &py, &pw, &ph, ATK_XY_SCREEN);
    int sx = 0, sy = 0;
    gdk_window_get_origin(gw, &sx, &sy);
    ox = sx - px;
    oy = sy - py;
  }
}

// Path for requests from ATK back to the mirror. A defunct node has no bridge and answers false.
// from and to carry the range for selection changes and stay 0 for other kinds.
bool act(gpointer obj, platform::AccessActionKind kind, const std::string& text = {}, int from = 0, int to = 0) {
  auto* n = asNode(obj);
  return n->bridge != nullptr && n->bridge->mirror().act(n->id, kind, text, from, to);
}

bool offers(const accessElement* e, platform::AccessActions a) { return e != nullptr && (e->node.Actions & a) != 0; }

// AtkObject

const gchar* nodeName(AtkObject* o) {
  const auto* e = elementOf(o);
  // Points into the element's own string, which ATK does not free. It is good only until that
  // label changes or the element goes.
  return e ? e->node.Label.c_str() : nullptr;
}
const gchar* nodeDescription(AtkObject* o) {
  const auto* e = elementOf(o);
  return e && !e->node.Description.empty() ? e->node.Description.c_str() : nullptr;
}
AtkObject* nodeParent(AtkObject* o) {
  const auto* e = elementOf(o);
  // A top-level element has parent 0, and object(0) is the area's own accessible, which joins the
  // node tree to the widget tree. No reference is added, since get_parent does not hand one over.
  return e ? asNode(o)->bridge->object(e->parent) : nullptr;
}
// An embedded web view takes child index 0 and moves the element's own children up by one. Child
// count, child lookup, index in parent and selection must all apply this same shift.
int offsetOf(const accessElement& e) { return e.webView ? 1 : 0; }
gint nodeChildCount(AtkObject* o) {
  const auto* e = elementOf(o);
  return e ? static_cast<gint>(e->children.size()) + offsetOf(*e) : 0;
}
AtkObject* nodeChild(AtkObject* o, gint i) {
  const auto* e = elementOf(o);
  if (e == nullptr || i < 0) return nullptr;
  auto* b = asNode(o)->bridge;
  if (e->webView && i == 0) return b->webViewAccessible ? ref(b->webViewAccessible(e->webView)) : nullptr;
  // With a web view and 3 children the count is 4, and index 1 gives children[0]. Index 0 of a web
  // view element has returned above, so the subtraction can't go negative.
  size_t k = static_cast<size_t>(i - offsetOf(*e));
  return k < e->children.size() ? ref(b->object(e->children[k])) : nullptr;
}
gint nodeIndex(AtkObject* o) {
  const auto* e = elementOf(o);
  if (e == nullptr) return -1;
  auto& m = asNode(o)->bridge->mirror();
  // Top-level elements have no parent element to search, so their index comes from the mirror's
  // top-level list. This matches the order surfaceChild uses.
  const std::vector<uint64_t>* list = &m.topLevel();
  int off = 0;
  if (e->parent != 0) {
    const auto* p = m.find(e->parent);
    if (p == nullptr) return -1;
    list = &p->children;
    off = offsetOf(*p);
  }
  auto at = std::find(list->begin(), list->end(), asNode(o)->id);
  // Adding the parent's shift makes this the inverse of nodeChild: children[0] beside a web view
  // reports index 1.
  return at == list->end() ? -1 : static_cast<gint>(at - list->begin()) + off;
}
AtkRole nodeRole(AtkObject* o) {
  const auto* e = elementOf(o);
  return e ? atkRoleOf(e->node) : ATK_ROLE_INVALID;
}
AtkStateSet* nodeStates(AtkObject* o) {
  AtkStateSet* set = atk_state_set_new();
  const auto* e = elementOf(o);
  if (e == nullptr) {
    // A node without an element still returns a set, with DEFUNCT alone in it, so that a reader
    // holding an old reference can tell that it is dead.
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  atkStates s = atkStatesOf(e->node, asNode(o)->bridge->mirror().focus() == asNode(o)->id);
  // Turns the bit mask into an ATK set, testing one bit per state ATK defines.
  for (int i = 0; i < ATK_STATE_LAST_DEFINED; i++)
    if (s & stateBit(static_cast<AtkStateType>(i))) atk_state_set_add_state(set, static_cast<AtkStateType>(i));
  return set;
}
AtkAttributeSet* nodeAttributes(AtkObject* o) {
  const auto* e = elementOf(o);
  return e ? attributeSet(objectAttributes(*e)) : nullptr;
}

// AtkComponent

void nodeExtents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
  *x = *y = *w = *h = 0;
  const auto* e = elementOf(c);
  if (e == nullptr) return;
  int ox = 0, oy = 0;
  // The bounds are relative to the drawing area, so origin supplies the shift to the requested
  // coordinates. Width and height need none.
  origin(asNode(c)->bridge->area(), coords, nodeParent(ATK_OBJECT(c)), ox, oy);
  const auto& b = e->node.Bounds;
  *x = ox + static_cast<gint>(std::lround(b.X));
  *y = oy + static_cast<gint>(std::lround(b.Y));
  *w = static_cast<gint>(std::lround(b.W));
  *h = static_cast<gint>(std::lround(b.H));
}
gboolean nodeContains(AtkComponent* c, gint x, gint y, AtkCoordType coords) {
  gint ex, ey, ew, eh;
  nodeExtents(c, &ex, &ey, &ew, &eh, coords);
  // Left and top edges are inside, right and bottom are outside: x 10 with width 20 accepts 10 to
  // 29. Neighbours that touch don't both claim a point, and a defunct node's zero box contains
  // nothing.
  return x >= ex && y >= ey && x < ex + ew && y < ey + eh;
}
// The node under a point given in the coordinates of the object asked, whose parent is parent.
AtkObject* hitIn(accessBridge* b, uint64_t within, AtkObject* parent, gint x, gint y, AtkCoordType coords) {
  int ox = 0, oy = 0;
  origin(b->area(), coords, parent, ox, oy);
  // Subtracting the offset undoes what nodeExtents adds, so the mirror gets surface coordinates.
  // The search is limited to the element named by within; surfaceAt passes 0 as it starts from no
  // particular element.
  uint64_t hit = b->mirror().hitTest(x - ox, y - oy, within);
  return hit != 0 ? ref(b->object(hit)) : nullptr;
}
AtkObject* nodeAt(AtkComponent* c, gint x, gint y, AtkCoordType coords) {
  if (elementOf(c) == nullptr) return nullptr;
  return hitIn(asNode(c)->bridge, asNode(c)->id, nodeParent(ATK_OBJECT(c)), x, y, coords);
}
// The action is sent only if the element offers it at this moment, so an element that can't take
// focus answers false without a request reaching the mirror.
gboolean nodeGrabFocus(AtkComponent* c) { return offers(elementOf(c), acc::focus) && act(c, acc::doFocus); }
gboolean nodeScrollTo(AtkComponent* c, AtkScrollType) {
  return offers(elementOf(c), acc::scrollIntoView) && act(c, acc::doScrollIntoView);
}
AtkLayer nodeLayer(AtkComponent*) { return ATK_LAYER_WIDGET; }

void componentInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkComponentIface*>(iface);
  i->get_extents = nodeExtents;
  i->contains = nodeContains;
  i->ref_accessible_at_point = nodeAt;
  i->grab_focus = nodeGrabFocus;
  i->scroll_to = nodeScrollTo;
  i->get_layer = nodeLayer;
}

// AtkAction

std::vector<accessAction> actionsHere(gpointer o) {
  const auto* e = elementOf(o);
  return e ? legacyActions(e->node) : std::vector<accessAction>{};
}
gint actionCount(AtkAction* a) { return static_cast<gint>(actionsHere(a).size()); }
gboolean actionDo(AtkAction* a, gint i) {
  auto list = actionsHere(a);
  return i >= 0 && i < static_cast<gint>(list.size()) && act(a, list[i].kind);
}
const gchar* actionName(AtkAction* a, gint i) {
  auto list = actionsHere(a);
  // The list is a local copy, so name has to point to storage that outlives it.
  return i >= 0 && i < static_cast<gint>(list.size()) ? list[i].name : nullptr;
}

void actionInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkActionIface*>(iface);
  i->get_n_actions = actionCount;
  i->do_action = actionDo;
  i->get_name = actionName;
  i->get_localized_name = actionName;
}

// AtkValue, for ranged nodes

void valueAndText(AtkValue* v, gdouble* value, gchar** text) {
  const auto* e = elementOf(v);
  auto now = e ? rangedValue(e->node) : std::nullopt;
  if (value) *value = now.value_or(0);
  if (text) *text = e && !e->node.Value.empty() ? g_strdup(e->node.Value.c_str()) : nullptr;
}
AtkRange* valueRange(AtkValue* v) {
  const auto* e = elementOf(v);
  return e ? atk_range_new(e->node.Min, e->node.Max, nullptr) : nullptr;
}
gdouble valueIncrement(AtkValue* v) {
  const auto* e = elementOf(v);
  return e ? e->node.Step : 0;
}
void setDouble(GValue* out, double d) {
  // g_value_init expects a zeroed GValue, so this must run once per value, before the set.
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, d);
}
void valueCurrent(AtkValue* v, GValue* out) {
  gdouble d = 0;
  valueAndText(v, &d, nullptr);
  setDouble(out, d);
}
void valueMax(AtkValue* v, GValue* out) {
  const auto* e = elementOf(v);
  setDouble(out, e ? e->node.Max : 0);
}
void valueMin(AtkValue* v, GValue* out) {
  const auto* e = elementOf(v);
  setDouble(out, e ? e->node.Min : 0);
}
void valueStep(AtkValue* v, GValue* out) { setDouble(out, valueIncrement(v)); }

void valueInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkValueIface*>(iface);
  i->get_value_and_text = valueAndText;
  i->get_range = valueRange;
  i->get_increment = valueIncrement;
  // Older readers ask these.
  i->get_current_value = valueCurrent;
  i->get_maximum_value = valueMax;
  i->get_minimum_value = valueMin;
  i->get_minimum_increment = valueStep;
}

// AtkText: offsets are code points, as the toolkit's.

std::pair<int, int> selectionOf(const accessElement& e, int count) {
  // Forces the stored selection into 0 <= start <= end <= count, even when the text has since
  // become shorter. With count 4, a stored 6 to 2 becomes 4 to 4; the end is clamped against the
  // corrected start.
  int s = std::clamp(e.node.SelStart, 0, count);
  return {s, std::clamp(e.node.SelEnd, s, count)};
}
gchar* textGet(AtkText* t, gint start, gint end) {
  const auto* e = elementOf(t);
  return e ? textBetween(runesOf(*e), start, end) : nullptr;
}
gint textCount(AtkText* t) {
  const auto* e = elementOf(t);
  return e ? static_cast<gint>(base::utf8::RuneCount(shownText(e->node))) : 0;
}
gunichar textChar(AtkText* t, gint offset) {
  const auto* e = elementOf(t);
  if (e == nullptr) return 0;
  auto r = runesOf(*e);
  return offset >= 0 && offset < static_cast<gint>(r.size()) ? r[offset] : 0;
}
gint textCaret(AtkText* t) {
  const auto* e = elementOf(t);
  if (e == nullptr || !acc::textRole(e->node.Role)) return 0;
  // The caret is taken to be the end of the selection. With nothing selected, start and end
  // coincide there.
  return selectionOf(*e, textCount(t)).second;
}
// Adding a selection and moving the caret also end up here, as there is one selection at most and
// its number is ignored. Offsets are clamped and put in order: 7 and 2 in a text of 5 select 2 to
// 5.
gboolean textSetSelection(AtkText* t, gint, gint start, gint end) {
  const auto* e = elementOf(t);
  if (e == nullptr || !acc::textRole(e->node.Role)) return FALSE;
  int n = textCount(t);
  start = std::clamp(start, 0, n);
  end = std::clamp(end, 0, n);
  return act(t, acc::doSetSelection, {}, std::min(start, end), std::max(start, end));
}
gboolean textAddSelection(AtkText* t, gint start, gint end) { return textSetSelection(t, 0, start, end); }
gboolean textSetCaret(AtkText* t, gint offset) { return textSetSelection(t, 0, offset, offset); }
gint textSelections(AtkText* t) {
  const auto* e = elementOf(t);
  if (e == nullptr || !acc::textRole(e->node.Role)) return 0;
  auto [s, en] = selectionOf(*e, textCount(t));
  // An empty selection is just a caret and does not count.
  return s < en ? 1 : 0;
}
gchar* textSelection(AtkText* t, gint i, gint* start, gint* end) {
  *start = *end = 0;
  if (i != 0 || textSelections(t) == 0) return nullptr;
  // Not null here: textSelections would have returned 0 for a missing element.
  const auto* e = elementOf(t);
  auto r = runesOf(*e);
  auto [s, en] = selectionOf(*e, static_cast<int>(r.size()));
  *start = s;
  *end = en;
  return textBetween(r, s, en);
}
gboolean textRemoveSelection(AtkText* t, gint i) {
  if (i != 0 || textSelections(t) == 0) return FALSE;
  int caret = textCaret(t);
  // Collapses the selection to its end, so the caret stays where textCaret reported it.
  return textSetSelection(t, 0, caret, caret);
}
AtkAttributeSet* textRunAttributes(AtkText* t, gint offset, gint* start, gint* end) {
  *start = *end = 0;
  const auto* e = elementOf(t);
  if (e == nullptr) return nullptr;
  // runTextAttributes also sets start and end, to tell the reader how far the returned attributes
  // hold.
  return attributeSet(runTextAttributes(e->node, offset, *start, *end, asNode(t)->bridge->fonts()));
}
AtkAttributeSet* textDefaultAttributes(AtkText* t) {
  return elementOf(t) ? attributeSet(defaultTextAttributes(asNode(t)->bridge->fonts())) : nullptr;
}
// The whole text is one line: a character's box is the element's.
void textCharExtents(AtkText* t, gint, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
  nodeExtents(ATK_COMPONENT(t), x, y, w, h, coords);
}
gint textOffsetAt(AtkText* t, gint x, gint y, AtkCoordType coords) {
  // There are no boxes for single characters, so any point inside the element maps to offset 0 and
  // a point outside to -1.
  return nodeContains(ATK_COMPONENT(t), x, y, coords) ? 0 : -1;
}
bool space(char32_t c) { return c == ' ' || c == '\t' || c == '\n'; }
gchar* textString(AtkText* t, gint offset, AtkTextGranularity g, gint* start, gint* end) {
  *start = *end = 0;
  const auto* e = elementOf(t);
  if (e == nullptr) return nullptr;
  auto r = runesOf(*e);
  int n = static_cast<int>(r.size());
  // The offset just past the last character is allowed, because the caret can stand there.
  if (offset < 0 || offset > n) return nullptr;
  // Granularities without a branch below, such as line or sentence, keep this range and return the
  // whole text.
  int s = 0, en = n;
  if (g == ATK_TEXT_GRANULARITY_CHAR) {
    s = std::min(offset, n);
    en = std::min(offset + 1, n);
  } else if (g == ATK_TEXT_GRANULARITY_WORD) {
    // A word runs to the next word's start, with the spaces after it.
    s = std::min(offset, n);
    while (s > 0 && !(space(r[s - 1]) && !space(r[s]))) s--;
    // The loop above walked back to where a non-space follows a space, or to 0. In "ab  cd",
    // offset 3 walks back to 0 and then runs on to 4, giving "ab  "; offset 4 is already a word
    // start and gives "cd". At offset n the loop reads r[n], which a string defines as a null
    // character and which counts as a non-space.
    en = s;
    while (en < n && !space(r[en])) en++;
    while (en < n && space(r[en])) en++;
  }
  *start = s;
  *end = en;
  return textBetween(r, s, en);
}
gchar* textAt(AtkText* t, gint offset, AtkTextBoundary b, gint* start, gint* end) {
  // Word start and word end are treated alike: both return the word with its trailing spaces.
  // Boundaries other than character and word return the whole text.
  AtkTextGranularity g = b == ATK_TEXT_BOUNDARY_CHAR                                        ? ATK_TEXT_GRANULARITY_CHAR
                         : b == ATK_TEXT_BOUNDARY_WORD_START || b == ATK_TEXT_BOUNDARY_WORD_END ? ATK_TEXT_GRANULARITY_WORD
                                                                                            : ATK_TEXT_GRANULARITY_LINE;
  return textString(t, offset, g, start, end);
}

void textInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkTextIface*>(iface);
  i->get_text = textGet;
  i->get_character_count = textCount;
  i->get_character_at_offset = textChar;
  i->get_caret_offset = textCaret;
  i->set_caret_offset = textSetCaret;
  i->get_n_selections = textSelections;
  i->get_selection = textSelection;
  i->set_selection = textSetSelection;
  i->add_selection = textAddSelection;
  i->remove_selection = textRemoveSelection;
  i->get_run_attributes = textRunAttributes;
  i->get_default_attributes = textDefaultAttributes;
  i->get_character_extents = textCharExtents;
  i->get_offset_at_point = textOffsetAt;
  i->get_string_at_offset = textString;
  i->get_text_at_offset = textAt;
}

// AtkEditableText

void editSetContents(AtkEditableText* t, const gchar* text) {
  // Null is taken as empty text, which clears the field.
  if (offers(elementOf(t), acc::setValue)) act(t, acc::doSetValue, text ? text : "");
}
void editInsert(AtkEditableText* t, const gchar* text, gint length, gint* position) {
  const auto* e = elementOf(t);
  if (!offers(e, acc::setValue) || text == nullptr) return;
  // ATK gives length in bytes, and a negative one means the text ends at its null. strnlen also
  // stops at an earlier null, so a length that is too large doesn't read past the string.
  std::string s = length < 0 ? std::string(text) : std::string(text, strnlen(text, static_cast<size_t>(length)));
  int n = static_cast<int>(base::utf8::RuneCount(shownText(e->node)));
  // Without a position the text goes in at the caret. Everything needed from the element is read
  // before the first act, so nothing here relies on the element after the request.
  int at = position ? std::clamp(*position, 0, n) : selectionOf(*e, n).second;
  auto [s0, e0] = selectionOf(*e, n);
  // Insertion replaces the selection: put an empty one at the position first.
  if (s0 != at || e0 != at) act(t, acc::doSetSelection, {}, at, at);
  // The position moves by code points and not bytes: inserting "né" at 2 takes 3 bytes and leaves
  // the position at 4. It stays unchanged if the insertion is refused.
  if (act(t, acc::doInsertText, s) && position) *position = at + static_cast<gint>(base::utf8::RuneCount(s));
}
void editDelete(AtkEditableText* t, gint start, gint end) {
  const auto* e = elementOf(t);
  if (!offers(e, acc::setValue)) return;
  int n = static_cast<int>(base::utf8::RuneCount(shownText(e->node)));
  if (end < 0) end = n;
  start = std::clamp(start, 0, n);
  end = std::clamp(end, start, n);
  // Deletes by selecting the range and replacing it with empty text. If the selection is refused
  // nothing is inserted, since that would replace whatever is selected at the time.
  if (act(t, acc::doSetSelection, {}, start, end)) act(t, acc::doInsertText, "");
}

void editableInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkEditableTextIface*>(iface);
  i->set_text_contents = editSetContents;
  i->insert_text = editInsert;
  i->delete_text = editDelete;
}

// AtkSelection, for the selected rows of lists, tables and trees

gint selCount(AtkSelection* s) {
  const auto* e = elementOf(s);
  return e ? static_cast<gint>(e->chosen.size()) : 0;
}
AtkObject* selRef(AtkSelection* s, gint i) {
  const auto* e = elementOf(s);
  if (e == nullptr || i < 0 || i >= static_cast<gint>(e->chosen.size())) return nullptr;
  // chosen holds element ids in its own order, so i counts selected items and is not a child
  // index.
  return ref(asNode(s)->bridge->object(e->chosen[i]));
}
gboolean selIsChild(AtkSelection* s, gint i) {
  const auto* e = elementOf(s);
  if (e == nullptr) return FALSE;
  // A web view at index 0 gives -1 here and so is never reported as selected.
  int k = i - offsetOf(*e);
  if (k < 0 || k >= static_cast<int>(e->children.size())) return FALSE;
  return std::find(e->chosen.begin(), e->chosen.end(), e->children[k]) != e->chosen.end();
}

void selectionInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkSelectionIface*>(iface);
  i->get_selection_count = selCount;
  i->ref_selection = selRef;
  i->is_child_selected = selIsChild;
}

// AtkHypertext: the link runs of the text, each an AtkHyperlink.

struct VexaAccessLink {
  AtkHyperlink parent;
  AtkObject* owner;  // weak
  linkSpan* span;
};
struct VexaAccessLinkClass {
  AtkHyperlinkClass parent;
};
VexaAccessLink* asLink(gpointer p) { return reinterpret_cast<VexaAccessLink*>(p); }
gchar* linkURI(AtkHyperlink* l, gint) { return g_strdup(asLink(l)->span->uri.c_str()); }
gint linkStart(AtkHyperlink* l) { return asLink(l)->span->start; }
gint linkEnd(AtkHyperlink* l) { return asLink(l)->span->end; }
gint linkAnchors(AtkHyperlink*) { return 1; }
// Valid needs both a living node object and an element behind it, as a defunct node can outlive
// its element.
gboolean linkValid(AtkHyperlink* l) { return asLink(l)->owner != nullptr && elementOf(asLink(l)->owner) != nullptr; }
AtkObject* linkObject(AtkHyperlink* l, gint) { return asLink(l)->owner; }
void linkFinalize(GObject* o) {
  delete asLink(o)->span;
  // While the owner lives, GLib holds the address of this field to null it later. Without the
  // removal it would write into freed memory when the owner dies. A null owner means that has
  // already happened.
  if (asLink(o)->owner) g_object_remove_weak_pointer(G_OBJECT(asLink(o)->owner), reinterpret_cast<gpointer*>(&asLink(o)->owner));
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(o)))->finalize(o);
}
void linkClassInit(gpointer klass, gpointer) {
  auto* c = ATK_HYPERLINK_CLASS(klass);
  c->get_uri = linkURI;
  c->get_start_index = linkStart;
  c->get_end_index = linkEnd;
  c->get_n_anchors = linkAnchors;
  c->is_valid = linkValid;
  c->get_object = linkObject;
  G_OBJECT_CLASS(klass)->finalize = linkFinalize;
}
GType linkType() {
  static GType t = [] {
    GTypeInfo info{};
    info.class_size = sizeof(VexaAccessLinkClass);
    info.class_init = linkClassInit;
    info.instance_size = sizeof(VexaAccessLink);
    return g_type_register_static(ATK_TYPE_HYPERLINK, "VexaAccessLink", &info, GTypeFlags(0));
  }();
  return t;
}

// The links of an object, made again when its link runs changed.
const std::vector<AtkHyperlink*>& linksOf(gpointer o) {
  static const std::vector<AtkHyperlink*> none;
  const auto* e = elementOf(o);
  auto* x = asNode(o)->extra;
  if (e == nullptr) return none;
  int n = static_cast<int>(base::utf8::RuneCount(shownText(e->node)));
  std::vector<linkSpan> spans;
  for (const auto& r : e->node.TextRuns) {
    // Runs are clamped to the current text and dropped if nothing is left. With 4 code points, 2
    // to 9 becomes 2 to 4, while 6 to 9 becomes 4 to 4 and is skipped.
    int s = std::clamp(r.Start, 0, n), en = std::clamp(r.End, 0, n);
    if (!r.Link.empty() && s < en) spans.push_back({r.Link, s, en});
  }
  // With unchanged runs the same objects are returned, so a link keeps its identity between
  // queries. Otherwise the whole list is rebuilt, and references returned earlier show the new
  // content.
  if (spans == x->spans) return x->links;
  for (auto* l : x->links) g_object_unref(l);
  x->links.clear();
  x->spans = spans;
  for (const auto& s : spans) {
    auto* l = asLink(g_object_new(linkType(), nullptr));
    l->span = new linkSpan(s);
    // The fields start out zeroed, so span and owner are set right after creation, before the link
    // can reach a reader.
    l->owner = ATK_OBJECT(o);
    g_object_add_weak_pointer(G_OBJECT(o), reinterpret_cast<gpointer*>(&l->owner));
    x->links.push_back(ATK_HYPERLINK(l));
  }
  return x->links;
}
gint hyperCount(AtkHypertext* h) { return static_cast<gint>(linksOf(h).size()); }
AtkHyperlink* hyperLink(AtkHypertext* h, gint i) {
  const auto& l = linksOf(h);
  return i >= 0 && i < static_cast<gint>(l.size()) ? l[i] : nullptr;
}
gint hyperIndex(AtkHypertext* h, gint offset) {
  // Called for its effect: it brings spans up to date with the text. spans and links are filled in
  // the same order, so the index found also fits hyperLink.
  linksOf(h);
  const auto& spans = asNode(h)->extra->spans;
  for (size_t i = 0; i < spans.size(); i++)
    if (offset >= spans[i].start && offset < spans[i].end) return static_cast<gint>(i);
  return -1;
}

void hypertextInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkHypertextIface*>(iface);
  i->get_n_links = hyperCount;
  i->get_link = hyperLink;
  i->get_link_index = hyperIndex;
}

// The node types: one base with AtkComponent and AtkAction, and a subtype per set of the
// other interfaces, made when first needed.

void nodeInit(GTypeInstance* inst, gpointer) {
  auto* n = asNode(inst);
  n->bridge = nullptr;
  n->id = 0;
  n->extra = new nodeExtra;
}
void nodeFinalize(GObject* o) {
  delete asNode(o)->extra;
  // Starts from nodeType and not from the object's own class. For a subtype the parent of its own
  // class is VexaAccessNode, whose finalize is this same function, and the call would never end.
  G_OBJECT_CLASS(g_type_class_peek_parent(g_type_class_peek(nodeType())))->finalize(o);
}
void nodeClassInit(gpointer klass, gpointer) {
  auto* c = ATK_OBJECT_CLASS(klass);
  c->get_name = nodeName;
  c->get_description = nodeDescription;
  c->get_parent = nodeParent;
  c->get_n_children = nodeChildCount;
  c->ref_child = nodeChild;
  c->get_index_in_parent = nodeIndex;
  c->get_role = nodeRole;
  c->ref_state_set = nodeStates;
  c->get_attributes = nodeAttributes;
  G_OBJECT_CLASS(klass)->finalize = nodeFinalize;
}

GType nodeType() {
  // A static local registers the type once. GLib keeps static types for the life of the process
  // and refuses a second registration under the same name.
  static GType t = [] {
    GTypeInfo info{};
    info.class_size = sizeof(VexaAccessNodeClass);
    info.class_init = nodeClassInit;
    info.instance_size = sizeof(VexaAccessNode);
    info.instance_init = nodeInit;
    GType type = g_type_register_static(ATK_TYPE_OBJECT, "VexaAccessNode", &info, GTypeFlags(0));
    GInterfaceInfo component{componentInit, nullptr, nullptr}, action{actionInit, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    g_type_add_interface_static(type, ATK_TYPE_ACTION, &action);
    return type;
  }();
  return t;
}

// A GObject's interfaces belong to its type, and readers find out what a node can do from them, so
// each combination in use needs its own type. The cache also prevents registering a name twice.
GType nodeTypeFor(unsigned ifaces) {
  static std::map<unsigned, GType> types;
  if (ifaces == 0) return nodeType();
  auto it = types.find(ifaces);
  if (it != types.end()) return it->second;
  // No class or instance init is needed: GLib copies the parent's class functions and runs
  // nodeInit for subtypes as well.
  GTypeInfo info{};
  info.class_size = sizeof(VexaAccessNodeClass);
  info.instance_size = sizeof(VexaAccessNode);
  // The bit set makes the name unique: a set with value 3 becomes VexaAccessNode3.
  std::string name = "VexaAccessNode" + std::to_string(ifaces);
  GType type = g_type_register_static(nodeType(), name.c_str(), &info, GTypeFlags(0));
  struct entry {
    unsigned bit;
    GType (*iface)();
    GInterfaceInitFunc init;
  };
  for (auto [bit, iface, init] : {entry{ifaceValue, atk_value_get_type, valueInit},
                                  entry{ifaceText, atk_text_get_type, textInit},
                                  entry{ifaceEditable, atk_editable_text_get_type, editableInit},
                                  entry{ifaceSelection, atk_selection_get_type, selectionInit},
                                  entry{ifaceHypertext, atk_hypertext_get_type, hypertextInit}}) {
    if (!(ifaces & bit)) continue;
    GInterfaceInfo i{init, nullptr, nullptr};
    g_type_add_interface_static(type, iface(), &i);
  }
  types.emplace(ifaces, type);
  return type;
}

// --- the drawing area's accessible -------------------------------------------------------------

struct VexaSurfaceAccessible {
  GtkWidgetAccessible parent;
};
struct VexaSurfaceAccessibleClass {
  GtkWidgetAccessibleClass parent;
};
GType surfaceAccessibleType();
AtkObjectClass* surfaceParentClass() {
  // Peeks from the named type, so the result stays the GTK parent class even if the object belongs
  // to a further subtype.
  return ATK_OBJECT_CLASS(g_type_class_peek_parent(g_type_class_peek(surfaceAccessibleType())));
}
// The interface functions GTK supplied, saved during interface setup because surfaceAt falls back
// to them when there is no bridge.
AtkComponentIface* surfaceParentComponent = nullptr;

accessBridge* bridgeOf(gpointer acc) {
  GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(acc));
  // Null once the widget has gone or the bridge has detached, so callers need an answer for both
  // cases.
  return w ? accessBridge::of(w) : nullptr;
}
// Every question about the content counts as assistive technology asking for it.
accessBridge* asked(gpointer acc) {
  accessBridge* b = bridgeOf(acc);
  if (b) b->mirror().accessRequested();
  return b;
}
gint surfaceChildCount(AtkObject* o) {
  accessBridge* b = asked(o);
  return b ? static_cast<gint>(b->mirror().topLevel().size()) : 0;
}
AtkObject* surfaceChild(AtkObject* o, gint i) {
  // The request is recorded before the top-level list is read, so the size and the child come from
  // the mirror as it stands after that.
  accessBridge* b = asked(o);
  if (b == nullptr || i < 0 || i >= static_cast<gint>(b->mirror().topLevel().size())) return nullptr;
  return ref(b->object(b->mirror().topLevel()[i]));
}
// The bridge's cache does not walk below an object that manages its descendants, so its own
// start-up walk asks nothing of the content.
AtkStateSet* surfaceStates(AtkObject* o) {
  AtkStateSet* set = surfaceParentClass()->ref_state_set(o);
  // Uses bridgeOf and not asked, so that reading states alone doesn't count as a request for the
  // content.
  if (bridgeOf(o)) atk_state_set_add_state(set, ATK_STATE_MANAGES_DESCENDANTS);
  return set;
}
AtkObject* surfaceAt(AtkComponent* c, gint x, gint y, AtkCoordType coords) {
  accessBridge* b = asked(c);
  if (b == nullptr)
    return surfaceParentComponent->ref_accessible_at_point ? surfaceParentComponent->ref_accessible_at_point(c, x, y, coords)
                                                           : nullptr;
  AtkObject* hit = hitIn(b, 0, atk_object_get_parent(ATK_OBJECT(c)), x, y, coords);
  // A point that hits no element belongs to the area itself, returned with a reference like any
  // other hit.
  return hit ? hit : ref(ATK_OBJECT(c));
}
void surfaceComponentInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkComponentIface*>(iface);
  // The parent's table can be had here, while the new one is being set up. Only one entry is
  // replaced; the others keep GTK's functions.
  surfaceParentComponent = static_cast<AtkComponentIface*>(g_type_interface_peek_parent(iface));
  i->ref_accessible_at_point = surfaceAt;
}
void surfaceClassInit(gpointer klass, gpointer) {
  auto* c = ATK_OBJECT_CLASS(klass);
  c->get_n_children = surfaceChildCount;
  c->ref_child = surfaceChild;
  c->ref_state_set = surfaceStates;
}
GType surfaceAccessibleType() {
  static GType t = [] {
    GTypeInfo info{};
    info.class_size = sizeof(VexaSurfaceAccessibleClass);
    info.class_init = surfaceClassInit;
    info.instance_size = sizeof(VexaSurfaceAccessible);
    GType type = g_type_register_static(GTK_TYPE_WIDGET_ACCESSIBLE, "VexaSurfaceAccessible", &info, GTypeFlags(0));
    GInterfaceInfo component{surfaceComponentInit, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    return type;
  }();
  return t;
}

// Adds no fields. The type exists so that areaClassInit can attach the accessible type, which GTK
// takes from the widget class.
struct VexaSurfaceArea {
  GtkDrawingArea parent;
};
struct VexaSurfaceAreaClass {
  GtkDrawingAreaClass parent;
};
void areaClassInit(gpointer klass, gpointer) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), surfaceAccessibleType());
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_FILLER);
}
GType areaType() {
  static GType t = [] {
    GTypeInfo info{};
    info.class_size = sizeof(VexaSurfaceAreaClass);
    info.class_init = areaClassInit;
    info.instance_size = sizeof(VexaSurfaceArea);
    return g_type_register_static(GTK_TYPE_DRAWING_AREA, "VexaSurfaceArea", &info, GTypeFlags(0));
  }();
  return t;
}

bool familyKnown(const std::string& family) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult res;
  // Fontconfig returns the nearest font even when the family is not installed, so a match alone
  // proves nothing. The family counts as known only if the matched font bears the requested name.
  FcPattern* m = FcFontMatch(nullptr, p, &res);
  bool found = false;
  FcChar8* got = nullptr;
  // A font can carry several family names, so each is compared, ignoring ASCII case. got points
  // into m, which is why m is destroyed only after the loop.
  for (int i = 0; m != nullptr && !found && FcPatternGetString(m, FC_FAMILY, i, &got) == FcResultMatch; i++)
    found = g_ascii_strcasecmp(reinterpret_cast<const char*>(got), family.c_str()) == 0;
  if (m) FcPatternDestroy(m);
  FcPatternDestroy(p);
  return found;
}

}  // namespace

// The new widget has a floating reference, which the container it is added to takes over.
GtkWidget* newAccessibleArea() { return GTK_WIDGET(g_object_new(areaType(), nullptr)); }

accessBridge::accessBridge(accessHost& host, GtkWidget* area) : mirror_(host, *this), area_(area) {
  g_object_set_data(G_OBJECT(area_), bridgeKey, this);
  // Checks a family through fontconfig once and then answers from known_. The function captures
  // this, as the widget data also does, so the bridge must stay at one address.
  fonts_.known = [this](const std::string& family) {
    auto it = known_.find(family);
    if (it == known_.end()) it = known_.emplace(family, familyKnown(family)).first;
    return it->second;
  };
}

accessBridge::~accessBridge() { destroyAccess(); }

accessBridge* accessBridge::of(GtkWidget* area) {
  return static_cast<accessBridge*>(g_object_get_data(G_OBJECT(area), bridgeKey));
}

void accessBridge::destroyAccess() {
  // Detaches first, so queries arriving while the mirror is cleared find no bridge. The comparison
  // leaves the slot alone if another bridge has taken it, and makes a second call from the
  // destructor harmless. The widget must still exist here.
  if (of(area_) == this) g_object_set_data(G_OBJECT(area_), bridgeKey, nullptr);
  mirror_.clear();
}

// Returns a borrowed pointer: objects_ keeps the reference, and callers that hand the object out
// add their own through ref. Id 0 stands for the area's accessible.
AtkObject* accessBridge::object(uint64_t id) {
  if (id == 0) return gtk_widget_get_accessible(area_);
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second;
}

const fontFacts& accessBridge::fonts() {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  std::string now = name ? name : "";
  g_free(name);
  // The setting is read on every call but parsed only after a change, so a new desktop font is
  // picked up without a listener. The empty family covers the first call.
  if (now != fontName_ || fonts_.uiFamily.empty()) {
    fontName_ = now;
    PangoFontDescription* d = pango_font_description_from_string(now.c_str());
    const char* fam = d ? pango_font_description_get_family(d) : nullptr;
    // "Serif 12" gives "Serif". The family string belongs to the description, so it is copied
    // before the description is freed.
    fonts_.uiFamily = fam ? fam : "Sans";
    if (d) pango_font_description_free(d);
  }
  return fonts_;
}

void accessBridge::created(uint64_t id) {
  const accessElement* e = mirror_.find(id);
  // The interface set is fixed at this point, as an object can't change its type later.
  auto* n = asNode(g_object_new(nodeTypeFor(e ? e->ifaces : 0), nullptr));
  n->bridge = this;
  n->id = id;
  auto* o = ATK_OBJECT(n);
  o->role = e ? atkRoleOf(e->node) : ATK_ROLE_INVALID;
  auto [it, fresh] = objects_.emplace(id, o);
  if (!fresh) {
    g_object_unref(it->second);
    it->second = o;
  }
}

void accessBridge::claimed(platform::WebView* w, uint64_t id) {
  AtkObject* web = webViewAccessible ? webViewAccessible(w) : nullptr;
  if (web == nullptr) return;
  // Here id 0 means that no element holds the web view, so its parent is cleared. Passing 0 to
  // object would instead place it under the area.
  atk_object_set_parent(web, id != 0 ? object(id) : nullptr);
}

void accessBridge::notify(const accessNote& n) {
  AtkObject* o = object(n.id);
  if (o == nullptr) return;
  switch (n.kind) {
    case accessNote::childAdded:
    case accessNote::childRemoved: {
      // The child must still be in objects_, so a removal has to be noted before the child's own
      // defunct note. Otherwise the lookup gives null and no signal goes out.
      AtkObject* child = n.web ? (webViewAccessible ? webViewAccessible(n.web) : nullptr) : object(n.child);
      if (child == nullptr) break;
      g_signal_emit_by_name(o, n.kind == accessNote::childAdded ? "children-changed::add" : "children-changed::remove",
                            n.index, child);
      break;
    }
    case accessNote::name: g_object_notify(G_OBJECT(o), "accessible-name"); break;
    case accessNote::description: g_object_notify(G_OBJECT(o), "accessible-description"); break;
    case accessNote::value: g_object_notify(G_OBJECT(o), "accessible-value"); break;
    case accessNote::state: atk_object_notify_state_change(o, n.stateType, n.on); break;
    case accessNote::textRemoved:
    case accessNote::textInserted:
      g_signal_emit_by_name(o, n.kind == accessNote::textRemoved ? "text-remove" : "text-insert", n.index,
                            static_cast<gint>(base::utf8::RuneCount(n.text)), n.text.c_str());
      break;
    case accessNote::caretMoved: g_signal_emit_by_name(o, "text-caret-moved", n.index); break;
    case accessNote::textSelection: g_signal_emit_by_name(o, "text-selection-changed"); break;
    case accessNote::selection: g_signal_emit_by_name(o, "selection-changed"); break;
    case accessNote::focus: atk_object_notify_state_change(o, ATK_STATE_FOCUSED, n.on); break;
    case accessNote::announce:
      // ATK 2.46 and later; older libraries have no such signal.
      if (g_signal_lookup("announcement", G_OBJECT_TYPE(o)) != 0) g_signal_emit_by_name(o, "announcement", n.text.c_str());
      break;
    case accessNote::defunct: {
      auto it = objects_.find(n.id);
      // Id 0 resolves to the area's accessible, which is not in objects_. Leaving here keeps it
      // from being treated as a VexaAccessNode below.
      if (it == objects_.end()) break;
      // Cleared before the signal, so a handler that queries the node at once already finds it
      // defunct.
      asNode(o)->bridge = nullptr;
      atk_object_notify_state_change(o, ATK_STATE_DEFUNCT, TRUE);
      objects_.erase(it);
      // Drops the bridge's own reference last, because the signal above still needs the object. If
      // a reader holds another, the object lives on and answers as defunct.
      g_object_unref(o);
      break;
    }
  }
}

}  // namespace vexa::gtkb
