#pragma once

// The developer inspector of one window: the flat snapshot of the element tree taken after
// every layout while the panel is open, picking an element with the pointer, the shortcuts,
// the description of the selected element in CSS words, and the formatting every part of the
// inspector shares. The engine keeps the record (engine::insp) and calls in at fixed points of
// its frame; installInspector connects those points.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/ui/color.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class engine;
struct node;
struct textStyle;

// One element of the snapshot.
struct inspNode {
  uint64_t id = 0;
  uint64_t key = 0;  // unique within the snapshot, even when two elements share an id
  int32_t depth = 0;
  int32_t parent = -1;
  bool kids = false;
  std::string name, keyText, label, text;
  float w = 0, h = 0;
  bool leaving = false;
  bool hasTrans = false;
};

// One declaration; also one computed value or one property row.
struct inspDecl {
  std::string name, value;
  Color color;
  bool sample = false;  // the value ends in its own colour
};

struct inspRule {
  std::string selector;
  bool inherited = false;
  std::vector<inspDecl> decls;
};

struct inspSection {
  std::string title;
  std::vector<inspDecl> rows;
};

// The selected element in CSS words; the zero record (empty name) stands for no selection.
struct inspDetails {
  std::string name;
  uint64_t id = 0;
  std::string source;
  std::vector<inspRule> rules;
  float margin[4] = {0, 0, 0, 0}, border[4] = {0, 0, 0, 0}, padding[4] = {0, 0, 0, 0};
  float w = 0, h = 0;  // content box
  std::vector<inspDecl> computed;
  std::vector<inspSection> props;

  // The change fingerprint; 0 for no selection.
  uint64_t hash() const;
};

// Connects the inspector to the engine's call points (keys, pointer, snapshot).
void installInspector(engine& rt);

// The shortcuts; true when the key was taken.
bool inspectKey(engine& rt, Modifiers mods, Key key);
// Pointer events while picking; true when the event was taken. kind is a surface event kind.
bool inspectPointer(engine& rt, int kind, float x, float y);
// Rebuilds the flat list, finds the selected and hovered elements and the change sum.
void inspectSnapshot(engine& rt, node* root);
// Selects an element the way every selecting gesture does (source, breadcrumbs, sidebar).
void inspectSelect(engine& rt, uint64_t id);
// Marks every collapsed ancestor of the node expanded; true when anything changed.
bool expandTo(engine& rt, uint64_t id);
// Whether a tree node shows its children: the explicit state, else open above depth 3.
bool inspExpanded(const engine& rt, const inspNode& n);

// The hash step the engine derives ids with, on a running value and a new one.
uint64_t inspMix(uint64_t h, uint64_t v);

// Names and values.
std::string elementName(const node* e);
std::string roleName(int role);
std::pair<std::string, bool> accessibleRole(const node* e);
std::string clip(std::string_view s, size_t n);
std::string num(float v);
std::string dec(double v, int n);
std::string colorText(Color c);

// The description of one element, in CSS words.
inspDetails describe(engine& rt, const node* e);
std::vector<inspDecl> ownStyles(engine& rt, const node* e);
std::vector<inspDecl> textStyles(const textStyle& ts, uint32_t set);
std::pair<std::string, bool> edgesCSS(const float v[4]);
std::string pxText(float v);

}  // namespace vexa::ui
