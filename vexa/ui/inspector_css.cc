// The selected element in CSS words: its own rule, the text rules it inherits, the box model,
// the computed values and the property sections, and the fingerprint that tells the inspector
// the description changed. Application texts are always quoted, so control characters and
// invalid UTF-8 cannot garble the panel.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/format.h"
#include "vexa/ui/animstate.h"
#include "vexa/ui/context.h"
#include "vexa/ui/effects.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/inspector_highlight.h"
#include "vexa/ui/key.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/node.h"
#include "vexa/ui/state.h"
#include "vexa/ui/transition.h"

namespace vexa::ui {

namespace {

// Turns one node into an inspDetails record and that record into one change number. describe
// drives it: ownStyles lists what the element itself sets, a walk up the parents adds the text
// settings each ancestor still contributes, and computedOf and propertiesOf read the laid-out node
// and the engine's current state. They append through add and addColor, and the formatting helpers
// turn edges, lengths and enums into CSS-like words. Nothing is cached here, so the sizes, states
// and transitions are those of the moment describe runs. Declarations at their default are mostly
// left out, which makes a plain column an empty list.
constexpr uint32_t allTextBits = 0xffff;
// Infinity marks an automatic side. It compares equal to itself, so edgesCSS can still fold such
// sides: {0, inf, 0, inf} becomes "0 auto".
constexpr float autoSide = std::numeric_limits<float>::infinity();

// Leaves sample false, so the default colour stored beside it carries no meaning.
void add(std::vector<inspDecl>& out, std::string name, std::string value) {
  out.push_back(inspDecl{std::move(name), std::move(value), Color{}, false});
}

// Sets sample, which marks c as the colour the value text ends in; callers therefore put
// colorText(c) last in value.
void addColor(std::vector<inspDecl>& out, std::string name, std::string value, Color c) {
  out.push_back(inspDecl{std::move(name), std::move(value), c, true});
}

// The infinity test has to come before pxText, which would format the marker as a pixel number.
std::string side(float v) {
  if (v == autoSide) return "auto";
  return pxText(v);
}

// The words are indexed by the enum value, so their order must match Align. Values of 8 and up
// fall through to "auto", which also keeps the lookup inside the table.
std::string alignWord(Align a) {
  static constexpr const char* words[] = {"flex-start",    "center",       "flex-end",
                                          "stretch",       "space-between", "space-around",
                                          "space-evenly", "baseline"};
  if (a < 8) return words[a];
  return "auto";
}

// An alignment left on alignAuto yields no declaration, so the list shows only alignments that
// were chosen.
void addAlign(std::vector<inspDecl>& out, const char* name, Align a) {
  if (a != alignAuto) add(out, name, alignWord(a));
}

// The index is one half of the packed attach value that ownStyles takes apart. An attach byte can
// hold up to 255, and (255 - 1) / 15 is 16, past the last name, so the clamp keeps the lookup
// inside the 15 entries.
std::string anchorName(int i) {
  static constexpr const char* names[] = {"top left",    "top",    "top right",    "left",  "center",
                                          "right",       "bottom left", "bottom",   "bottom right",
                                          "top start",   "start",  "bottom start", "top end", "end",
                                          "bottom end"};
  return names[std::clamp(i, 0, 14)];
}

// Every unit other than percent is printed as pixels, unitUnset included, so callers check for
// unset lengths first.
std::string cssLength(length l) {
  if (l.u == unitPercent) return num(l.v) + "%";
  return pxText(l.v);
}

// Four zero sides add nothing, because edgesCSS reports them as not present.
void addEdges(std::vector<inspDecl>& out, const char* name, const float v[4]) {
  if (auto [text, present] = edgesCSS(v); present) add(out, name, std::move(text));
}

// Takes the stored byte, not the platform shape: a stored 2 is shape 1 and gives "pointer". A
// stored 0 becomes -1 after integer promotion rather than wrapping, and lands in the default case.
std::string cursorWord(uint8_t c) {
  // Platform cursor shapes, stored in the element as value + 1.
  switch (c - 1) {
    case 1:
      return "pointer";
    case 2:
      return "text";
    case 3:
      return "move";
    case 4:
      return "ew-resize";
    case 5:
      return "ns-resize";
    case 8:
      return "not-allowed";
    case 9:
      return "crosshair";
    case 10:
      return "grab";
    case 11:
      return "grabbing";
    case 22:
      return "none";
    default:
      return "default";
  }
}

// Returns the element's transition record only if it was built in the current frame and for this
// very node; otherwise null. The checks keep a record left from an earlier frame, or one belonging
// to another node, from being shown as a current setting. The result is borrowed from the
// element's state.
const transition* builtTransition(const engine& rt, const node* e) {
  const stateMotion* m = e->st ? e->st->motion.get() : nullptr;
  if (!m || !m->trec || m->trec->built != rt.frame || m->trec->elem != e) return nullptr;
  return m->trec;
}

// Adds at most one declaration, chosen by the fill kind. The gradient data is optional, so each
// gradient case supplies its own fallback when g is null.
void background(std::vector<inspDecl>& out, const node* e) {
  const gradients* g = e->grads.get();
  switch (e->fill) {
    case fillGradient: {
      const LinearGradient lg = g ? g->linear : LinearGradient{};
      // A stop list takes precedence over the From and To pair, and only its length is shown to
      // keep the row short.
      if (!lg.Stops.empty()) {
        add(out, "background", fmt::format("linear-gradient({}deg, {} stops)", num(lg.Angle), lg.Stops.size()));
      } else {
        add(out, "background",
            fmt::format("linear-gradient({}deg, {}, {})", num(lg.Angle), colorText(lg.From), colorText(lg.To)));
      }
      return;
    }
    case fillConic:
      add(out, "background", fmt::format("conic-gradient(from {}deg, {} stops)", num(g ? g->conic.Angle : 0),
                                         g ? g->conic.Stops.size() : 0));
      return;
    case fillRadial: {
      // A radius of zero or less stands for no explicit radius and is shown as "farthest-corner".
      float r = g ? g->radial.Radius : 0;
      add(out, "background", fmt::format("radial-gradient(circle {}, {} stops)", r > 0 ? num(r) + "px" : "farthest-corner",
                                         g ? g->radial.Stops.size() : 0));
      return;
    }
    case fillStripes:
      add(out, "background", "stripes " + colorText(e->rare().stripes.c));
      return;
    case fillMaterial: {
      const Material* m = e->more().material.get();
      std::string named = m ? m->String() : std::string();
      // A material that is absent or returns an empty name still gets a row, with the generic word
      // "material".
      add(out, "background", named.empty() ? std::string("material") : std::move(named));
      return;
    }
    default:
      // A fully transparent plain fill counts as no background. A colour with any alpha is shown
      // together with its sample.
      if (e->bg.A != 0) addColor(out, "background-color", colorText(e->bg), e->bg);
  }
}

// Starts at e itself, so an element counts as hidden through its own flag or that of any ancestor.
bool hiddenUp(const node* e) {
  for (; e; e = e->parent) {
    if (e->hidden) return true;
  }
  return false;
}

std::string truth(bool b) { return b ? "true" : "false"; }

// Gives the values in effect after layout, defaults included, unlike ownStyles. A plain box yields
// 12 rows, other kinds and grids 11 because flex-direction is dropped, and scrolling on either
// axis adds four.
std::vector<inspDecl> computedOf(const node* e) {
  std::vector<inspDecl> out;
  std::string display = "flex";
  // Hidden is tested first, so a hidden grid reports "none" here and not "grid".
  if (e->hidden) {
    display = "none";
  } else if (e->ls.kind == kindBox && e->ls.grid) {
    display = "grid";
  } else if (e->ls.kind == kindText) {
    display = "text";
  } else if (e->ls.kind == kindImage || e->ls.kind == kindIcon) {
    display = "image";
  }
  add(out, "display", display);
  add(out, "direction", e->rtl() ? "rtl" : "ltr");
  if (e->ls.kind == kindBox && !e->ls.grid) add(out, "flex-direction", e->ls.row ? "row" : "column");
  add(out, "width", pxText(e->w));
  add(out, "height", pxText(e->h));
  add(out, "left", pxText(e->x));
  add(out, "top", pxText(e->y));
  // Uses the resolved text style, not e->ts, because fields the element did not set itself must
  // still show a value.
  textStyle ts = resolvedText(e);
  add(out, "font-family", ts.family.empty() ? "system-ui" : ts.family);
  add(out, "font-size", pxText(ts.size));
  // A weight of 0 means unset and is shown as the normal weight, 400.
  add(out, "font-weight", std::to_string(ts.weight == 0 ? 400 : ts.weight));
  addColor(out, "color", colorText(ts.color), ts.color);
  add(out, "opacity", num(e->opacitySet ? e->opacity : 1));
  if (e->flags & (flagScrollX | flagScrollY)) {
    // The state record may be missing, in which case the scroll offsets read as 0.
    const state* st = e->st;
    add(out, "scroll-left", pxText(st ? static_cast<float>(st->scrollX) : 0));
    add(out, "scroll-top", pxText(st ? static_cast<float>(st->scrollY) : 0));
    add(out, "scroll-width", pxText(static_cast<float>(e->contentW)));
    add(out, "scroll-height", pxText(static_cast<float>(e->contentH)));
  }
  // Rows are appended by topic above and ordered by name here, so a new row can be added anywhere.
  std::stable_sort(out.begin(), out.end(), [](const inspDecl& a, const inspDecl& b) { return a.name < b.name; });
  return out;
}

std::vector<inspSection> propertiesOf(engine& rt, const node* e) {
  // All three sections are created up front because el, st and acc below are references into this
  // vector. Growing it after they are taken would leave them dangling.
  std::vector<inspSection> out(3);
  out[0].title = "Element";
  out[1].title = "State";
  out[2].title = "Accessibility";
  auto& el = out[0].rows;
  add(el, "type", elementName(e));
  add(el, "id", fmt::format("{:016x}", e->id));
  // The key row appears only for an element whose key the inspector has recorded under its id.
  if (const storedKey* k = rt.insp.keys.find(e->id)) add(el, "key", k->view().literal());
  if (!rt.insp.source.empty()) add(el, "built at", rt.insp.source);
  // The text is shortened before it is quoted, so the cut cannot fall inside an escape sequence or
  // drop the closing quote.
  if (e->ls.kind == kindText && !e->ls.text.empty()) add(el, "text", base::Quote(clip(e->ls.text, 200)));

  auto& st = out[1].rows;
  bool disabled = disabledAbove(e);
  add(st, "focused", truth(rt.focused == e->id));
  // rt.hover is a list of ids, so several elements can read as hovered at once, while focus is a
  // single id.
  add(st, "hovered", truth(std::find(rt.hover.begin(), rt.hover.end(), e->id) != rt.hover.end()));
  add(st, "pressed", truth(e->st && e->st->pressed));
  add(st, "disabled", truth(disabled));
  const transition* t = builtTransition(rt, e);
  // Without a transition built this frame the row is false, not absent. Only "leaving" below is
  // left out when it does not apply.
  add(st, "moving", truth(t && (t->moving != 0 || t->colorMoving)));
  if (e->leaving) add(st, "leaving", "true");

  auto& acc = out[2].rows;
  auto [role, exposed] = accessibleRole(e);
  add(acc, "role", role);
  // An explicit label wins. A text element without one is named by its own text, shortened to 80;
  // anything else without a label shows an empty quoted name.
  std::string name = e->label;
  if (name.empty() && e->ls.kind == kindText) name = clip(e->ls.text, 80);
  add(acc, "name", base::Quote(name));
  bool ignoresInput = e->st && e->st->ignoreInput;
  add(acc, "keyboard-focusable", truth((e->flags & flagFocusable) && !disabled && !ignoresInput));
  // One reason is enough to be ignored: a role that is not exposed, invisibility, being on the way
  // out, or a hidden element at or above this one.
  bool ignored = !exposed || (e->flags & flagInvisible) || e->leaving || hiddenUp(e);
  add(acc, "ignored", truth(ignored));
  if (!e->description.empty()) add(acc, "description", base::Quote(e->description));
  return out;
}

}  // namespace

// Zero has no unit, as CSS allows; negative zero compares equal and also prints "0".
std::string pxText(float v) {
  if (v == 0) return "0";
  return num(v) + "px";
}

// Picks the one, two or four value form by exact comparison. Sides run top, right, bottom, left,
// so {4, 8, 4, 8} gives "4px 8px", while {4, 8, 6, 8} is written out in full. The flag is false
// when all four are zero, which callers use to leave the declaration out.
std::pair<std::string, bool> edgesCSS(const float v[4]) {
  if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0) return {"", false};
  if (v[0] == v[1] && v[1] == v[2] && v[2] == v[3]) return {side(v[0]), true};
  if (v[0] == v[2] && v[1] == v[3]) return {side(v[0]) + " " + side(v[1]), true};
  return {side(v[0]) + " " + side(v[1]) + " " + side(v[2]) + " " + side(v[3]), true};
}

// Shows just the fields whose bit is in set. The mask is separate from ts.set so that describe can
// pass a subset for an ancestor. Italic, underline and strike also need their value to be true, so
// setting one of them to false yields no row.
std::vector<inspDecl> textStyles(const textStyle& ts, uint32_t set) {
  std::vector<inspDecl> out;
  if (set & tsFamily) add(out, "font-family", ts.family.empty() ? "system-ui" : ts.family);
  if (set & tsSize) add(out, "font-size", pxText(ts.size));
  if (set & tsWeight) add(out, "font-weight", std::to_string(ts.weight));
  if ((set & tsItalic) && ts.italic) add(out, "font-style", "italic");
  if (set & tsColor) addColor(out, "color", colorText(ts.color), ts.color);
  // A fixed line height is a length in pixels; otherwise the number is a plain factor and is
  // printed without a unit.
  if (set & tsLineHeight) add(out, "line-height", ts.fixedLine ? pxText(ts.lineHeight) : num(ts.lineHeight));
  if (set & tsAlign) {
    static constexpr const char* words[] = {"start", "center", "end"};
    add(out, "text-align", ts.align < 3 ? words[ts.align] : "");
  }
  if (set & tsSpacing) add(out, "letter-spacing", pxText(ts.spacing));
  if (set & tsFeatures) add(out, "font-feature-settings", ts.features);
  if (set & tsLang) add(out, "lang", ts.lang);
  // Underline and strike share one property, so they are joined: a wavy underline with strike
  // reads "underline wavy line-through". Wavy wins if dotted is set too.
  std::string deco;
  if ((set & tsUnderline) && ts.underline) deco = ts.wavy ? "underline wavy" : ts.dotted ? "underline dotted" : "underline";
  if ((set & tsStrike) && ts.strike) deco += deco.empty() ? "line-through" : " line-through";
  if (!deco.empty()) add(out, "text-decoration", deco);
  if (set & tsBackground) addColor(out, "background-color", colorText(ts.background), ts.background);
  if (set & tsSelection) addColor(out, "selection-color", colorText(ts.selection), ts.selection);
  return out;
}

// Lists the element's own settings in a fixed order that the tests compare against. A property can
// appear twice: a hidden grid has "display: grid" near the top and "display: none" later.
std::vector<inspDecl> ownStyles(engine& rt, const node* e) {
  std::vector<inspDecl> out;
  const layoutStyle& ls = e->ls;
  bool box = ls.kind == kindBox;
  if (box) {
    if (ls.grid) {
      add(out, "display", "grid");
      if (!e->more().cols.empty()) add(out, "grid-template-columns", fmt::format("{} tracks", e->more().cols.size()));
      if (!e->more().rows.empty()) add(out, "grid-template-rows", fmt::format("{} tracks", e->more().rows.size()));
    } else if (ls.row) {
      add(out, "flex-direction", ls.reverse ? "row-reverse" : "row");
    } else if (ls.reverse) {
      add(out, "flex-direction", "column-reverse");
    }
    if (ls.wrapReverse) {
      add(out, "flex-wrap", "wrap-reverse");
    } else if (ls.wrap) {
      add(out, "flex-wrap", "wrap");
    }
    // Equal gaps fold into one declaration, or none at zero. When they differ both are written,
    // even a zero one: gapX 8 with gapY 0 gives "row-gap: 0" and "column-gap: 8px".
    if (ls.gapX == ls.gapY) {
      if (ls.gapX != 0) add(out, "gap", pxText(ls.gapX));
    } else {
      add(out, "row-gap", pxText(ls.gapY));
      add(out, "column-gap", pxText(ls.gapX));
    }
    addAlign(out, "justify-content", ls.justify);
    addAlign(out, "align-items", ls.align);
    addAlign(out, "align-content", ls.alignContent);
  }
  addAlign(out, "align-self", ls.self);
  // The direction is shown only where the element set it explicitly; the one in effect is among
  // the computed values.
  if (ls.dir & dirExplicit) add(out, "direction", (ls.dir & dirRTL) ? "rtl" : "ltr");
  bool insetSet = false;
  for (const length& l : ls.inset) insetSet = insetSet || l.u != unitUnset;
  // An attachment decides the position word first, then the absolute flag, and only then do insets
  // alone make the element "relative".
  if (e->attach != 0) {
    // attach is 1 + 15 * target anchor + own anchor, with 0 for none. For 91, the 90 left after
    // subtracting one gives target 6, "bottom left", and own 0, "top left". The target is printed
    // first.
    int self = (e->attach - 1) % 15, at = (e->attach - 1) / 15;
    add(out, "position", "absolute");
    add(out, "attach", anchorName(at) + " / " + anchorName(self));
  } else if (e->flags & flagAbsolute) {
    add(out, "position", "absolute");
  } else if (insetSet) {
    add(out, "position", "relative");
  }
  static constexpr const char* insetNames[] = {"top", "right", "bottom", "left"};
  for (int i = 0; i < 4; i++) {
    if (ls.inset[i].u != unitUnset) add(out, insetNames[i], cssLength(ls.inset[i]));
  }
  const std::pair<const char*, const length*> sizes[] = {{"width", &ls.width},   {"height", &ls.height},
                                                         {"min-width", &ls.minW}, {"min-height", &ls.minH},
                                                         {"max-width", &ls.maxW}, {"max-height", &ls.maxH}};
  for (const auto& [name, l] : sizes) {
    if (l->u != unitUnset) add(out, name, cssLength(*l));
  }
  if (ls.aspect > 0) add(out, "aspect-ratio", num(ls.aspect));
  if (ls.grow != 0) add(out, "flex-grow", num(ls.grow));
  // Shrink is compared with 1 because that is its default in CSS; grow defaults to 0.
  if (ls.shrink != 1) add(out, "flex-shrink", num(ls.shrink));
  if (ls.basis.u != unitUnset) add(out, "flex-basis", cssLength(ls.basis));
  addEdges(out, "padding", ls.pad);
  addEdges(out, "margin", ls.margin);
  addEdges(out, "scrollbar-insets", e->barInset);
  if (auto [widths, present] = edgesCSS(ls.border); present) {
    std::string v = widths + (e->borderStyle == BorderDashed ? " dashed" : " solid");
    // A gradient border has no single colour to sample, so it is added without one and a
    // border-image row says where the paint comes from.
    bool gradient = e->grads && e->grads->border != 0;
    if (gradient) {
      add(out, "border", v);
      add(out, "border-image", "gradient");
    } else {
      addColor(out, "border", v + " " + colorText(e->borderC), e->borderC);
    }
  }
  if (e->blur > 0) add(out, "filter", "blur(" + num(e->blur) + "px)");
  addEdges(out, "border-radius", e->radius);
  bool sx = e->flags & flagScrollX, sy = e->flags & flagScrollY;
  bool cx = e->flags & flagClipX, cy = e->flags & flagClipY;
  // Scrolling is tested before clipping, so the clip flags matter only when neither axis scrolls.
  // Both axes together use the short "overflow" form.
  if (sx && sy) {
    add(out, "overflow", "scroll");
  } else if (sx) {
    add(out, "overflow-x", "scroll");
  } else if (sy) {
    add(out, "overflow-y", "scroll");
  } else if (cx && cy) {
    add(out, "overflow", "clip");
  } else if (cx) {
    add(out, "overflow-x", "clip");
  } else if (cy) {
    add(out, "overflow-y", "clip");
  }
  // For a text element, a background is listed only when it has a visible colour.
  if (box || (ls.kind == kindText && e->bg.A != 0)) background(out, e);
  for (const shadow& s : e->shadows) {
    add(out, "box-shadow", fmt::format("{}{} {} {} {} {}", s.inset ? "inset " : "", pxText(s.x), pxText(s.y), pxText(s.blur),
                                       pxText(s.spread), colorText(s.color)));
  }
  if (e->opacitySet && e->opacity < 1) add(out, "opacity", num(e->opacity));
  if (e->flags & flagInvisible) add(out, "visibility", "hidden");
  if (e->hidden) add(out, "display", "none");
  if ((e->flags & flagPassThrough) || e->ignoreInput) add(out, "pointer-events", "none");
  if (e->cursor != 0) add(out, "cursor", cursorWord(e->cursor));
  // Dividers are kept as requests in the context, not in the node, so they are matched by node
  // address.
  for (const dividerRequest& d : rt.c.dividers) {
    if (d.element == e) add(out, "dividers", pxText(d.width) + " " + colorText(d.color));
  }
  if (const transition* t = builtTransition(rt, e)) {
    const ElementTransition& et = t->t;
    // With no kind chosen the transition covers all three, and word() then adds every name:
    // "position size colors". With Size alone the list is just "size".
    bool any = et.Position || et.Size || et.Colors;
    std::string kinds;
    auto word = [&](bool on, const char* w) {
      if (!any || on) kinds += kinds.empty() ? w : std::string(" ") + w;
    };
    word(et.Position, "position");
    word(et.Size, "size");
    word(et.Colors, "colors");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t->duration()).count();
    add(out, "transition", fmt::format("{} {}ms", kinds, ms));
  }
  for (inspDecl& d : textStyles(e->ts, e->ts.set)) out.push_back(std::move(d));
  if (ls.kind == kindText) {
    if (ls.maxLines > 0) add(out, "line-clamp", std::to_string(ls.maxLines));
    if (ls.noWrap || ls.single) add(out, "white-space", "nowrap");
    if (!ls.ellipsis.empty()) add(out, "text-overflow", base::Quote(ls.ellipsis));
  }
  return out;
}

// e must not be null. The source line comes from the inspector's record and not from e, so it fits
// only when e is the selected element.
inspDetails describe(engine& rt, const node* e) {
  inspDetails d;
  d.name = elementName(e);
  d.id = e->id;
  d.source = rt.insp.source;
  inspRule own;
  own.selector = d.name;
  if (const storedKey* k = rt.insp.keys.find(e->id)) {
    ElementKey v = k->view();
    // A text key is shown bare after the "#", in the manner of a CSS id; other kinds use their
    // literal form.
    own.selector += "#" + (v.kind() == ElementKey::kText ? std::string(v.text()) : v.literal());
  }
  own.decls = ownStyles(rt, e);
  d.rules.push_back(std::move(own));
  // Each bit is one text setting already supplied by a nearer element. An ancestor contributes
  // only the bits not yet taken: if the parent sets size and the grandparent size and colour, the
  // grandparent's rule holds colour alone. Going from the nearest ancestor outwards is what makes
  // the closest setting win.
  uint32_t taken = e->ts.set & allTextBits;
  for (const node* p = e->parent; p && taken != allTextBits; p = p->parent) {
    uint32_t gives = p->ts.set & allTextBits & ~taken;
    if (gives != 0) {
      d.rules.push_back(inspRule{elementName(p), true, textStyles(p->ts, gives)});
      taken |= p->ts.set & allTextBits;
    }
  }
  for (int i = 0; i < 4; i++) {
    d.margin[i] = e->ls.margin[i];
    d.border[i] = e->ls.border[i];
    d.padding[i] = e->ls.pad[i];
  }
  // The node's size includes border and padding, so both are subtracted to get the content box.
  // The floor at 0 covers an element smaller than its edges: width 10 with 8 of padding on both
  // sides gives 0, not -6.
  d.w = std::max(e->w - e->ls.pad[sideLeft] - e->ls.pad[sideRight] - e->ls.border[sideLeft] - e->ls.border[sideRight], 0.0f);
  d.h = std::max(e->h - e->ls.pad[sideTop] - e->ls.pad[sideBottom] - e->ls.border[sideTop] - e->ls.border[sideBottom], 0.0f);
  d.computed = computedOf(e);
  d.props = propertiesOf(rt, e);
  return d;
}

// Covers the name, the source, the selectors, the names and values of rule declarations, and the
// values of computed and property rows. Section titles, sample colours, the inherited flag and the
// box model arrays are not read, so a change in those alone keeps the number. An empty name
// returns 0 before any hashing.
uint64_t inspDetails::hash() const {
  if (name.empty()) return 0;
  std::string t = name + source;
  for (const inspRule& r : rules) {
    t += r.selector;
    for (const inspDecl& d : r.decls) t += d.name + d.value;
  }
  for (const inspDecl& d : computed) t += d.value;
  for (const inspSection& s : props) {
    for (const inspDecl& d : s.rows) t += d.value;
  }
  return seededHash(t);
}

}  // namespace vexa::ui
