#pragma once

// What lists, tables and outlines keep per window beside the engine, and what they need of the
// toolkit parts around them: value inputs (the behaviour of rows and of the list's owner,
// applied when the public call that built them returns), drawing after an element's content
// and restyling at paint time, context menus, and drag sources. Each of those is a connection
// below; while one is unset the lists use the toolkit's own parts: drawing goes to the element
// painter, styles run when the element is painted, context menus are the native menus of the
// window, drags go through the window's value drags.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "vexa/ui/color.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class engine;
struct node;
class Menu;
struct rowBuild;
struct tableFit;
struct listFrame;

// The drawing lists ask for, in window coordinates.
class listCanvas {
 public:
  virtual ~listCanvas() = default;
  virtual void fill(Rect r, const float radii[4], Color c) = 0;
  // The outline of a rectangle, square or with one radius.
  virtual void stroke(Rect r, float radius, float width, Color c) = 0;
  virtual void focusRing(Rect r, const float radii[4]) = 0;
  // An open polyline stroked with round joins.
  virtual void polyline(const Point* pts, int n, float width, Color c) = 0;
};

// A drawing step of an element, given its committed box.
using listDrawFn = std::function<void(listCanvas&, Rect box)>;

struct listDraw {
  node* n = nullptr;
  listDrawFn fn;
  bool after = false;  // after the content (else the element's draw callback)
};

struct listRestyle {
  node* n = nullptr;
  std::function<void(node*)> fn;
};

struct listsRecord {
  // --- Connections (unset: the stand-ins below).
  // The value-input binding: an element's input for this pass, and an action after inputs.
  std::function<void(node*, std::function<void(node*)>)> registerInput;
  std::function<void(node*, std::function<void()>)> afterInput;
  // The painter: a draw callback, an after-content callback, a paint-time style callback.
  std::function<void(node*, listDrawFn)> draw, drawOver;
  std::function<void(node*, std::function<void(node*)>)> restyle;
  // Menus: an element's context menu, filled when it opens.
  std::function<void(node*, std::function<void(Menu&)>)> contextMenu;
  // Value drags: the element is a drag source of the value made when a drag starts.
  std::function<void(node*, std::function<std::any()>, std::function<int(const std::any&)>)> dragSource;

  // --- Stand-ins, for this pass (epoch).
  uint64_t epoch = 0;
  int calls = 0;  // public list calls open
  std::vector<std::pair<node*, std::function<void(node*)>>> inputs;
  std::vector<std::pair<node*, std::function<void()>>> actions;
  std::vector<listDraw> draws;
  std::vector<listRestyle> styles;

  // --- Per window.
  rowBuild* building = nullptr;  // the row being built
  bool hooked = false;           // the engine hooks are installed
  // Installed by tables: a cell click after a row click, whether a point lies in the block.
  std::function<void(listFrame&, Modifiers, float x, float y)> cellClick;
  std::function<bool(listFrame&, float x, float y)> cellInBlock;
  // Column fits of tables waiting for their layout.
  std::vector<std::shared_ptr<tableFit>> fits;
  // Layout scratch: rows in row order, other children.
  std::vector<std::pair<int, node*>> order;
  std::vector<node*> others;
};

listsRecord& listsOf(engine& rt);

// Public calls of lists open and close a build section; the stand-in value inputs and actions
// registered inside run when the outermost one closes.
void openListCall(engine& rt);
void closeListCall(engine& rt);

void registerListInput(node* n, std::function<void(node*)> fn);
void afterListInput(node* n, std::function<void()> fn);
void drawOn(node* n, listDrawFn fn);
void drawOver(node* n, listDrawFn fn);
void restyle(node* n, std::function<void(node*)> fn);
void contextMenu(node* n, std::function<void(Menu&)> fill);

// The stand-in records of one element in this pass (for tests and the lead's connections).
std::vector<const listDraw*> drawsOf(engine& rt, const node* n);
void runStyles(engine& rt);

}  // namespace vexa::ui
