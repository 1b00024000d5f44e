#pragma once

// The compiler: from the cascaded element tree to the drawing tree that the renderer paints.
// Sizes, view boxes and percentages are settled here, use and symbol references expanded
// with cycle guards, nested viewports clipped, and paints, gradients, clip paths and masks
// resolved. Compiling never fails; what cannot be used is left out. Work is bounded by an
// element budget and by caps on reference nesting, so hostile files cannot exhaust the stack.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexa/internal/svg/dom.h"
#include "vexa/internal/svg/geom.h"
#include "vexa/internal/svg/style.h"

namespace vexa::svg {

// Elements that may be compiled per document (clip-path children included).
inline constexpr int kCompileBudget = 131072;
// Nested use expansions (a use inside the element another use expands).
inline constexpr size_t kMaxUseNesting = 32;
// Nested compiled elements, counted through use expansions and mask contents.
inline constexpr int kMaxCompileDepth = 512;
// Nested clip-path and mask references (a clip path's own clip, a mask's content's mask).
inline constexpr int kMaxRefNesting = 16;
// Templates followed in a gradient's href chain.
inline constexpr size_t kMaxGradientChain = 32;

struct gradient;
struct clipDef;
struct maskDef;

enum drawPaintKind : uint8_t { drawNone = 0, drawColor = 1, drawCurrent = 2, drawGradient = 3 };

struct paint {
  uint8_t kind = drawNone;
  rgba color;
  const gradient* grad = nullptr;
};

struct stop {
  double offset = 0;
  rgba color;
  bool current = false;
  double opacity = 1;
};

struct gradient {
  bool radial = false;
  bool bbox = true;
  matrix m;
  uint8_t spread = 0;  // 0 pad, 1 reflect, 2 repeat
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double cx = 0, cy = 0, r = 0, fx = 0, fy = 0, fr = 0;
  std::vector<stop> stops;
};

struct shape {
  path p;
  paint fill, stroke;
  double fillOpacity = 1, strokeOpacity = 1;
  bool evenOdd = false;
  double width = 1, miter = 4;
  uint8_t cap = 0, join = 0;
  shared<std::vector<double>> dashes;
  double dashOffset = 0;
  bool strokeFirst = false;
};

struct node {
  matrix m;
  double opacity = 1;
  const clipDef* clip = nullptr;
  const maskDef* mask = nullptr;
  const shape* sh = nullptr;
  std::vector<const node*> kids;
  box bbox;
  bool hasBox = false;
  bool single = false;  // no self-overlap: opacity may go to the paints
  bool flat = false;    // single, or composited as one layer
};

struct clipDef {
  bool bbox = false;
  matrix m;
  std::vector<const node*> kids;
  const clipDef* clip = nullptr;
};

struct maskDef {
  bool units = true;
  bool content = false;
  box region;
  bool alpha = false;
  std::vector<const node*> kids;
};

// Storage of one compiled document; everything points into it.
struct drawing {
  std::deque<node> nodes;
  std::deque<shape> shapes;
  std::deque<gradient> grads;
  std::deque<clipDef> clips;
  std::deque<maskDef> masks;
};

// What the compiler hands to the document: the tree and the sizes.
struct compiled {
  std::shared_ptr<drawing> store;
  const node* root = nullptr;
  box view;
  aspect par;
  double w = 0, h = 0;
  bool current = false;
};

class compiler {
 public:
  explicit compiler(elem* root);
  compiled doc();


 private:
  node* newNode();
  const node* compileElem(const elem& e, const style& parent);
  void group(node& n, const elem& e, const style& st);
  void finish(node& n, const style& st);
  std::vector<const node*> viewport(const elem& e, const style& st, double x, double y, double w, double h);
  bool use(node& n, const elem& e, const style& st);
  path shapePath(const elem& e) const;
  std::pair<double, double> radii(const elem& e, double vw, double vh) const;
  double length(const elem& e, std::string_view name, double base, double def) const;
  const style& domStyle(const elem& e);
  style styleOf(const elem& e, const style& parent) const { return computeStyle(e, parent, vw_, vh_); }
  double diag() const;
  const elem* lookup(std::string_view id) const;

  // Paint servers, clip paths and masks.
  paint paintOf(const paintSpec& ps, const style& st);
  const gradient* gradientOf(const elem& e);
  std::vector<stop> stops(const elem& e);
  const clipDef* clipRef(std::string_view id);
  const node* clipKid(const elem& k, const style& parent, int depth);
  const maskDef* maskRef(std::string_view id);

  elem* root_;
  std::shared_ptr<drawing> store_;
  std::unordered_map<std::string_view, const elem*> ids_;
  std::unordered_map<const elem*, style> styles_;
  std::unordered_map<const elem*, const gradient*> grads_;
  std::unordered_map<const elem*, const clipDef*> clips_;
  std::unordered_map<const elem*, const maskDef*> masks_;
  std::vector<const elem*> using_;
  int budget_ = kCompileBudget;
  int depth_ = 0;
  int refDepth_ = 0;
  double vw_ = 0, vh_ = 0;
  bool current_ = false;
};

bool isShape(std::string_view name);
// A length that may not be a percentage.
std::pair<double, bool> absLength(std::string_view v);
// The identifier of a local href ("#id"), or empty.
std::string_view hrefID(const elem& e);

}  // namespace vexa::svg
