// The inspector's core: its shortcuts, picking with the pointer, the snapshot of the element
// tree after every layout, and the names and number formats every inspector part uses.

#include "vexa/ui/inspector.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "vexa/internal/gamut/gamut.h"
#include "vexa/ui/access.h"
#include "vexa/ui/animstate.h"
#include "vexa/ui/context.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/input.h"
#include "vexa/ui/inspector_highlight.h"
#include "vexa/ui/inspector_panel.h"
#include "vexa/ui/key.h"
#include "vexa/ui/node.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/state.h"
#include "vexa/ui/transition.h"

namespace vexa::ui {

namespace {

// Below this depth tree nodes start open.
constexpr int openDepth = 3;

// Gives the sum the exact bits of a float, so even a tiny move changes it. The copy through memcpy
// avoids reading a float through an integer pointer, which is undefined.
uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// A key as the panel shows it: texts as they are, numbers in decimal.
std::string plainKey(const storedKey& k) {
  ElementKey v = k.view();
  if (v.kind() == ElementKey::kText) return std::string(v.text());
  return v.literal();
}

// Appends e and then its subtree to the list, parents before children, and folds what the panel
// shows of them into sum. A parent's index is therefore lower than its children's, and the root
// has -1, which ends the climb in expandTo.
void walk(engine& rt, node* e, int depth, int parent, uint64_t& sum) {
  inspector& in = rt.insp;
  // The panel is never listed in its own tree.
  if (e->id == in.panel && in.panel != 0 && e->parent && !e->parent->parent) return;
  // The position is kept as an index because the pushes of the recursion may move the vector's
  // storage.
  int a = static_cast<int>(in.nodes.size());
  uint64_t key = e->id;
  // A second element with the same id gets a key mixed with its position, so the two entries stay
  // apart. The id field keeps the shared value.
  if (in.seen.contains(key)) key = inspMix(e->id, static_cast<uint64_t>(a));
  *in.seen.insert(key).first = true;

  inspNode n;
  n.id = e->id;
  n.key = key;
  n.depth = depth;
  n.parent = parent;
  n.name = elementName(e);
  n.label = e->label;
  n.w = e->w;
  n.h = e->h;
  n.leaving = e->leaving != 0;
  if (const storedKey* k = in.keys.find(e->id)) n.keyText = plainKey(*k);
  if (e->ls.kind == kindText) n.text = e->ls.text;
  const stateMotion* m = e->st ? e->st->motion.get() : nullptr;
  // A transition record left from an earlier frame, or built for another node, does not count.
  n.hasTrans = m && m->trec && m->trec->built == rt.frame && m->trec->elem == e;

  // The depth goes into the top byte, so an element that moves to another level changes the sum
  // even when its id and box stay the same.
  sum = inspMix(sum, e->id ^ (static_cast<uint64_t>(depth) << 56));
  sum = inspMix(sum, (static_cast<uint64_t>(bitsOf(e->x)) << 32) | bitsOf(e->y));
  sum = inspMix(sum, (static_cast<uint64_t>(bitsOf(e->w)) << 32) | bitsOf(e->h));
  if (!n.text.empty() || !n.label.empty() || !n.keyText.empty()) {
    // The zero bytes keep the parts apart: text "ab" without a label must not hash like text "a"
    // with label "b".
    std::string t = n.text;
    t += '\0';
    t += n.label;
    t += '\0';
    t += n.keyText;
    sum = inspMix(sum, seededHash(t));
  }
  // The strings move into the list here, so the hash above has to be taken first.
  in.nodes.push_back(std::move(n));
  if (e->id == in.selected) in.selElem = e;
  if (e->id == in.hovered) in.hoverElem = e;

  for (node* c = e->first; c; c = c->next) walk(rt, c, depth + 1, a, sum);
  // The list has grown past index a only if a descendant was added: with a = 4 and 5 entries there
  // is none. A skipped panel does not count as a child.
  in.nodes[static_cast<size_t>(a)].kids = a < static_cast<int>(in.nodes.size()) - 1;
}

}  // namespace

// Folds v into the running hash h. Only h is multiplied first, so the same values in another order
// give another result.
uint64_t inspMix(uint64_t h, uint64_t v) {
  return splitMix((h * goldenGamma) ^ (v + 0x632be59bd9b4e019ULL));
}

// Connects the inspector to the engine's hooks for keys, pointer, layout and painting. The
// callbacks hold the engine's plain address, so they are valid only while it lives and stays in
// place.
void installInspector(engine& rt) {
  engine* e = &rt;
  rt.seams.inspectKey = [e](Modifiers m, Key k) { return inspectKey(*e, m, k); };
  rt.seams.inspectorPointer = [e](float x, float y, const platform::SurfaceEvent& ev) {
    return inspectPointer(*e, ev.Kind, x, y);
  };
  rt.hooks.snapshot = [e](node* root) { inspectSnapshot(*e, root); };
  // The panel is built from the previous frame's snapshot; once built, that sum is shown.
  rt.hooks.buildInspector = [e](context& c, float appW, float w, float h) { buildInspector(*e, c, appW, w, h); };
  paintOf(rt).links.inspectorHighlight = [e](Painter& p) { paintHighlight(*e, p, e->painted[1]); };
}

bool inspectKey(engine& rt, Modifiers mods, Key key) {
  inspector& in = rt.insp;
  // Tested before enabled, so Escape ends picking even when the inspector has been disabled
  // meanwhile. Modifiers must match exactly here and below: Shift with F12 is not taken.
  if (in.picking && key == KeyEscape && mods == 0) {
    in.picking = false;
    in.hovered = 0;
    rt.requestFrame();
    return true;
  }
  if (!in.enabled) return false;
  if ((key == KeyF12 && mods == 0) || (key == KeyLetter('i') && mods == (ModSuper | ModAlt))) {
    rt.toggleInspector();
    return true;
  }
  if (key == KeyLetter('c') && mods == (ModSuper | ModShift)) {
    // Picking starts with the panel open. Pressing the shortcut again stops picking but leaves the
    // panel as it is.
    if (!in.open) rt.toggleInspector();
    in.picking = !in.picking;
    in.hovered = 0;
    in.tab = 0;
    rt.requestFrame();
    return true;
  }
  return false;
}

void inspectSelect(engine& rt, uint64_t id) {
  inspector& in = rt.insp;
  // Selecting the same element again must not throw away its source or scroll positions.
  if (id == in.selected) return;
  in.selected = id;
  in.source.clear();
  in.crumbs.X = std::numeric_limits<float>::max();
  in.sideScroll.Y = 0;
}

// Returning true makes engine::event stop, so the application does not see the event. Points at or
// beyond appW are let through while picking, which keeps the panel usable.
bool inspectPointer(engine& rt, int kind, float x, float y) {
  inspector& in = rt.insp;
  // The press that picked has already cleared picking, so this comes before that test. Otherwise
  // the application would get a release whose press it never saw.
  if (kind == surface::PointerUp && in.swallow) {
    in.swallow = false;
    return true;
  }
  if (!in.picking || x >= in.appW) return false;
  std::vector<uint64_t> chain;
  switch (kind) {
    case surface::PointerMove: {
      rt.appendHitChain(chain, x, y);
      uint64_t id = chain.empty() ? 0 : chain.front();
      // A frame is asked for only when the hovered element changes, not for each move inside it.
      // Id 0 means that nothing was hit.
      if (id != in.hovered) {
        in.hovered = id;
        rt.requestFrame();
      }
      return true;
    }
    case surface::PointerDown:
      rt.appendHitChain(chain, x, y);
      // A press on nothing still ends picking but keeps the former selection.
      if (!chain.empty()) {
        inspectSelect(rt, chain.front());
        in.reveal = true;
      }
      in.picking = false;
      in.hovered = 0;
      in.swallow = true;
      rt.requestFrame();
      return true;
    case surface::PointerUp:
      return true;
    default:
      return false;
  }
}

// Rebuilds the list from the tree just laid out. The element pointers are cleared first because
// they refer to nodes of the previous snapshot, and they stay null when the id is no longer found.
void inspectSnapshot(engine& rt, node* root) {
  inspector& in = rt.insp;
  in.nodes.clear();
  in.selElem = in.hoverElem = nullptr;
  in.seen.clear();
  uint64_t sum = 0;
  if (root) walk(rt, root, 0, -1, sum);
  in.elements = static_cast<int>(in.nodes.size());
  in.sel = in.selElem ? describe(rt, in.selElem) : inspDetails{};
  // The walk covers neither the selected element's details nor the warnings, so they are added
  // here. A new warning alone then refreshes the panel.
  sum = inspMix(sum, in.sel.hash());
  sum = inspMix(sum, rt.warnings.size());
  in.sum = sum;
  // The panel is built from this snapshot in the frame that follows.
  if (in.sum != in.shown || in.changed) rt.animating = true;
}

// A stored choice wins, also when it is false. Without one, depths 0 to 2 are open.
bool inspExpanded(const engine& rt, const inspNode& n) {
  if (const bool* o = rt.insp.opened.find(n.id)) return *o;
  return n.depth < openDepth;
}

// Opens the closed ancestors of the element, not the element itself, and tells whether any had to
// be opened. An id missing from the list changes nothing and gives false.
bool expandTo(engine& rt, uint64_t id) {
  inspector& in = rt.insp;
  int at = -1;
  for (size_t i = 0; i < in.nodes.size(); i++) {
    if (in.nodes[i].id == id) {
      at = static_cast<int>(i);
      break;
    }
  }
  if (at < 0) return false;
  bool changed = false;
  for (int p = in.nodes[static_cast<size_t>(at)].parent; p >= 0; p = in.nodes[static_cast<size_t>(p)].parent) {
    const inspNode& n = in.nodes[static_cast<size_t>(p)];
    if (!inspExpanded(rt, n)) {
      *in.opened.insert(n.id).first = true;
      changed = true;
    }
  }
  return changed;
}

std::string roleName(int role) {
  static constexpr const char* names[] = {
      "Button",     "Link",        "Checkbox", "Radio",       "Switch",       "Slider",   "Progress",
      "TextField",  "",            "List",     "",            "Dialog",       "Popup",    "Tooltip",
      "Select",     "Tabs",        "Tab",      "Splitter",    "Status",       "Table",    "TableRow",
      "Cell",       "ColumnHeader", "Tree",    "TreeItem",    "ListItem",     "MenuButton", "Toolbar",
      "RadioGroup", "Toggle",      "Combobox", "Disclosure",  "Meter",        "Stepper",  "ColorWell",
      "AlertDialog", "Menu",       "MenuBar",  "MenuItem",    "MenuItemCheckbox", "MenuItemRadio",
      "Heading",
  };
  // The table starts at role 4 and ends at 45, so role 11 reads entry 7, TextField. The blank
  // entries hold the places of roles without a name; removing one would shift all names after it.
  if (role < 4 || role > 45) return "";
  return names[role - 4];
}

// The first match wins, from the most specific to the least: the widget's own name, the role, the
// flags, the kind of content, and last the way a box lays out its children.
std::string elementName(const node* e) {
  if (!e->widget.empty()) return e->widget;
  if (std::string r = roleName(e->role); !r.empty()) return r;
  if (e->flags & flagEditable) return "TextInput";
  if (e->role == 0 && (e->flags & flagClickable) && (e->flags & flagFocusable)) return "Button";
  switch (e->ls.kind) {
    case kindText:
      return e->spans.empty() ? "Text" : "RichText";
    case kindImage:
      return "Image";
    case kindInput:
      return "Input";
    case kindIcon:
      return "Icon";
    default:
      break;
  }
  if (!e->parent) return "Root";
  if (e->id == overlayID) return "Overlay";
  if (e->ls.grid) return "Grid";
  if (e->flags & (flagScrollX | flagScrollY)) return "Scroll";
  return e->ls.row ? "Row" : "Column";
}

// Names the role that accessRole reports. The cases above the default replace table names, such as
// textbox for TextField, or fill in where the table is blank, as for 10 and 12.
std::pair<std::string, bool> accessibleRole(const node* e) {
  auto [role, exposed] = accessRole(e);
  if (!exposed) return {"none", false};
  int r = static_cast<int>(role);
  switch (r) {
    case 0:
      return {"group", true};
    case 1:
      return {"text", true};
    case 9:
      return {"textbox", true};
    case 10:
      return {"image", true};
    case 12:
      return {"scroll area", true};
    case 16:
      return {"combobox", true};
    default:
      break;
  }
  // These numbers run 2 below those of roleName, so 2 becomes 4 and gives button.
  std::string s = roleName(r + 2);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return {s, true};
}

// Keeps the first line and at most n code points of it, with an ellipsis where something was cut:
// "abcd" with n = 2 gives "ab…".
std::string clip(std::string_view s, size_t n) {
  std::string r;
  if (size_t lf = s.find('\n'); lf != std::string_view::npos) {
    r.assign(s.substr(0, lf));
    r += "…";
  } else {
    r.assign(s);
  }
  // Count code points: continuation bytes start none.
  size_t chars = 0;
  for (size_t i = 0; i < r.size(); i++) {
    if ((static_cast<unsigned char>(r[i]) & 0xc0) == 0x80) continue;
    if (chars == n) {
      // Here i is at the first byte of a character, so the cut does not split one. An ellipsis
      // added for a line break goes too if it exceeds n, so there are not two.
      r.resize(i);
      return r + "…";
    }
    chars++;
  }
  return r;
}

std::string num(float v) {
  // Every digit of a whole value, however large: no integer type holds them all.
  if (v == 0) return "0";
  // Negative zero has already returned as 0. Infinity skips this line, and 2.96 gives 3.0, since
  // the digit after the point is kept.
  if (v == std::trunc(v) && std::isfinite(v)) return fmt::format("{:.0f}", v);
  return fmt::format("{:.1f}", v);
}

std::string dec(double v, int n) {
  std::string s = fmt::format("{:.{}f}", v, n);
  // Zeros are dropped only after a decimal point: 2.000 becomes 2, but 100 with n = 0 must stay
  // 100.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// Plain colors give hex digits, wide ones oklch. Alpha appears only when it is not 255: a wide
// color with A = 128 ends in " / 0.5".
std::string colorText(Color c) {
  if (!c.hasWide()) {
    if (c.A == 255) return fmt::format("#{:02x}{:02x}{:02x}", c.R, c.G, c.B);
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c.R, c.G, c.B, c.A);
  }
  double lin[3];
  // The wide channels are scaled by 8192, so 4096 stands for 0.5. Decode has to come first because
  // Oklab is defined on linear light.
  for (int i = 0; i < 3; i++) lin[i] = gamut::Decode(c.wide[i] / 8192.0);
  gamut::Triple lab = gamut::Oklab(lin[0], lin[1], lin[2]);
  gamut::Triple lch = gamut::Oklch(lab[0], lab[1], lab[2]);
  std::string s = "oklch(" + dec(lch[0], 3) + " " + dec(lch[1], 3) + " " + dec(lch[2], 1);
  if (c.A != 255) s += " / " + dec(c.A / 255.0, 2);
  return s + ")";
}

}  // namespace vexa::ui
