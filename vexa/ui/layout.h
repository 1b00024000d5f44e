#pragma once

// Layout of the element tree of a pass: the box model every algorithm shares, flex layout,
// out-of-flow placement, intrinsic sizes and text measurement, and the cache that restores
// unchanged subtrees from the previous frame. Boxes are border boxes, parent-relative until
// `place` turns them into window coordinates. Available sizes of +infinity are unbounded.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "vexa/ui/node.h"

namespace vexa::ui {

struct layoutRecord;

inline constexpr float unbounded = std::numeric_limits<float>::infinity();

// *Box model.* Inline: every algorithm asks these for every element.
// A length resolved against a base; false when unset or a percentage of a negative base.
inline bool resolve(const length& l, float base, float& out) {
  if (l.u == unitPoints) {
    out = l.v;
    return true;
  }
  if (l.u == unitPercent && base >= 0) {
    out = base * (l.v / 100);
    return true;
  }
  return false;
}
// A containing-block size as a percentage base: unbounded becomes -1.
inline float percentBase(float cb) { return cb == unbounded ? -1 : cb; }
// Horizontal and vertical margins, automatic ones as zero.
inline float marginX(const node* e) {
  float l = e->ls.margin[sideLeft], r = e->ls.margin[sideRight];
  return (l == unbounded ? 0 : l) + (r == unbounded ? 0 : r);
}
inline float marginY(const node* e) {
  float t = e->ls.margin[sideTop], b = e->ls.margin[sideBottom];
  return (t == unbounded ? 0 : t) + (b == unbounded ? 0 : b);
}
// Left and right padding and borders; inline, as the commit asks for every element.
inline float padX(const node* e) {
  return e->ls.pad[sideLeft] + e->ls.pad[sideRight] + e->ls.border[sideLeft] + e->ls.border[sideRight];
}
inline float padY(const node* e) {
  return e->ls.pad[sideTop] + e->ls.pad[sideBottom] + e->ls.border[sideTop] + e->ls.border[sideBottom];
}
inline float clampW(const node* e, float w, float cbW) {
  float base = percentBase(cbW), v;
  if (resolve(e->ls.maxW, base, v)) w = std::min(w, v);
  if (resolve(e->ls.minW, base, v)) w = std::max(w, v);
  return std::max(w, padX(e));
}
inline float clampH(const node* e, float h, float cbH) {
  float base = percentBase(cbH), v;
  if (resolve(e->ls.maxH, base, v)) h = std::min(h, v);
  if (resolve(e->ls.minH, base, v)) h = std::max(h, v);
  return std::max(h, padY(e));
}
std::pair<float, float> relative(const node* e, float cw, float ch);
inline bool scrolls(const node* e) { return e->flags & (flagScrollX | flagScrollY); }

// *The pass.*
void layoutBox(node* e, float w, float h);
void computeBox(node* e, float w, float h);
std::pair<float, float> boxLayout(node* e, float cw, float ch, bool commit);
void place(node* e, float x, float y);

// *Flex.*
struct flexItem {
  node* e = nullptr;
  float base = 0, hyp = 0, pad = 0, minMain = 0, maxMain = 0, main = 0, cross = 0, violation = 0;
  float marginMain = 0, marginCr = 0, baseline = 0;
  float crossW = -1;  // the width a column item was measured at, when it was
  bool frozen = false, byBase = false, laidOut = false;
};
struct flexLine {
  size_t start = 0, end = 0;
  float main = 0, cross = 0, baseline = 0;
};
// Shared by all nested flex layouts of a frame; each call restores the lengths it found.
struct flexScratch {
  std::vector<flexItem> items;
  std::vector<flexLine> lines;
};

std::pair<float, float> flexLayout(node* e, float cw, float ch, bool commit);
void resolveFlexible(std::vector<flexItem>& items, size_t from, size_t to, float space, bool growing);
float crossOf(node* c, float cw, Align align, bool wrap);
bool stretches(const node* c, Align align, bool row);
bool byBaseline(const node* c, Align align, const node* e);
std::pair<float, bool> boxBaseline(const node* e);

// *Out of flow.*
void layoutAbsolute(node* e);
float alongTarget(float t0, float tsize, float at, float self, float size, float off, float limit);
Point laidOutOrigin(const node* e);
Rect laidOutBox(const node* e);
Rect laidOutVisualBox(const node* e);

// *Intrinsic sizes and text.*
float intrinsic(node* e, bool maxContent);
float contentWidth(node* e, bool maxContent);
float measureIntrinsic(node* e, bool maxContent);
std::pair<float, float> leafWidths(node* e);
float autoMinWidth(node* c);
float fitWidth(node* e, float avail, float cbW);
float naturalHeight(node* e, float w, float cbH);
float heightAt(node* e, float w, float cbH);
float contentHeight(node* e, float cw);
// How grid layout measures an item: its shrink-to-fit width in the room it has, and its height
// at a fixed width (from its aspect ratio when it has one).
inline float gridItemWidth(node* item, float avail, float cbW) { return fitWidth(item, avail, cbW); }
float gridItemHeight(node* item, float w, float cbH);
void textParams(const node* e, float width, textRequest& out);
// The height of one line with nothing on it, in the text style a child of parent with that
// size and weight (0: inherited) takes.
float emptyLineHeight(const node* parent, float size, int weight);
textStyle resolvedText(const node* e);
void resolveText(const node* e, textStyle& out);

// *Cache.*
void beginLayout(node* root);
bool sameLayout(node* e, uint64_t parent, int index, bool changed);
void keepNoLayout(node* e);
void reuseBox(node* e, layoutRecord& r);
void keepBox(node* e, uint64_t start, float w, float h);
// A layout read a list's content height, or the places of its rows (a baseline).
void readListHeight(const node* list, float height);
void readListRows(const node* list);
laidTextRef textLayout(node* e, float width);
std::pair<float, float> textWidths(node* e);

// *Toolbars.*
void layoutToolbar(node* e, float cw);
void appendToolbarItems(std::vector<toolbarItem>& list, const node* e);
// Cached intrinsic widths of e and its ancestors are stale.
void invalidateIntrinsic(node* e);

// *Clips.* The rectangle and corner radii that clip an element's children: its padding box
// with radii less the borders; an element clipping one axis only leaves the other open.
struct clipShape {
  Rect r;
  float radii[4] = {0, 0, 0, 0};
};
clipShape clipRectOf(const node* e);

// *Scrolling into view.*
bool adoptScroll(node* e);
void revealAll(node* root, const std::vector<uint64_t>& ids);
void reveal(node* e);

}  // namespace vexa::ui
