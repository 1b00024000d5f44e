#pragma once

// Layout transitions. An element that declares Transition is matched by id with a record kept
// between frames; after each layout its box is compared with the one of the previous frame
// and the difference is animated relative to its parent, so an element carried along by a
// moving parent does not animate by itself. Elements that enter play their Enter motion (only
// at the top of a subtree that appears at once), elements that leave stay as ghosts, frozen
// copies of their last subtree that play their Exit motion, and an element that takes over a
// Match key from another one morphs from that one's box.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "vexa/ui/color.h"
#include "vexa/ui/key.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/transform.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class engine;
struct node;
struct state;
struct Theme;

struct Motion {
  float X = 0, Y = 0;     // offset from the element's box
  float Opacity = 0;      // at the start of an entrance or the end of an exit
  bool Collapse = false;  // from or to zero width in a row, else zero height
  float Scale = 0;        // 0 means 1
  float Rotate = 0;       // degrees
};

struct ElementTransition {
  // The timed curve when Animation is absent: 0 or less means 200 ms, no easing EaseOut.
  base::Duration Duration{0};
  Easing Ease{};
  std::optional<ui::Animation> Animation{};
  // What animates; none set means all three.
  bool Position = false, Size = false, Colors = false;
  std::optional<Motion> Enter{}, Exit{};
  std::optional<ElementKey> Match{};  // shared-element key
};

// Groups of the seven animated components x, y, w, h, alpha, scale, rotation.
inline constexpr uint8_t groupPosition = 1, groupSize = 2, groupOpacity = 4, groupTurn = 8, groupAll = 15;
inline constexpr uint8_t groupOf[7] = {1, 1, 2, 2, 4, 8, 8};

// A shown box.
struct tbox {
  float x = 0, y = 0, w = 0, h = 0, alpha = 1, scale = 1, rot = 0;
  float get(int i) const;
  void set(int i, float v);
};

// The frozen copy of a leaving element's subtree, owned apart from the pass's arena.
struct ghostTree {
  node* root = nullptr;
  std::vector<std::unique_ptr<node>> nodes;
  std::vector<std::unique_ptr<state>> states;
  std::vector<std::unique_ptr<Theme>> themes;
  ghostTree();
  ~ghostTree();
};

// The retained record of one element id.
struct transition {
  ElementTransition t;  // the last declaration (its Match kept in match)
  storedKey match;
  bool hasMatch = false;
  uint64_t built = 0, laid = 0;
  node* elem = nullptr;
  uint64_t id = 0, parent = 0;
  tbox target, next, shown;
  channel ch[7];
  uint8_t moving = 0;
  bool fresh = false;
  uint8_t collapse = 0;  // 0 none, 1 width, 2 height

  Color colorTarget[2], colorFrom[2], colorShown[2];  // background, border
  channel colorK;
  bool colorMoving = false, colorSet = false;
  uint64_t colorFrame = 0;

  std::unique_ptr<ghostTree> ghost;
  tbox gone;
  float opacity = 1;
  ui::Transform turn;
  int index = 0;

  channel matchCh[4];
  bool matching = false;

  // The declaration's properties as a group set (7 when none is set).
  uint8_t properties() const;
  base::Duration duration() const;
  ui::Animation animation() const;

  void head(uint8_t groups, base::MonoTime now, const tbox& to);
  void follow(uint8_t props, const tbox& now);
  tbox sample(base::MonoTime now, const tbox& to);
  void rest(const tbox& at, base::MonoTime now);
};

// A declaration of the current pass.
struct transitionUse {
  node* e = nullptr;
  ElementTransition t;
  storedKey match;
  bool hasMatch = false;
  transition* r = nullptr;
};

struct exitEntry {
  uint64_t id = 0;
  transition* r = nullptr;
  node* p = nullptr;
};

// Who held a Match key last, where, and in which colours.
struct matchRec {
  uint64_t frame = 0, id = 0;
  Rect box;
  Color colors[2];
};

// The Transition setter.
void setTransition(node* n, const ElementTransition& t);
// Whether the element's pose, draggable or transition is in motion (this frame or the last).
bool transitioning(const node* n);

// The layout pass's steps: after the tree is laid out (positions parent-relative), and after
// positions are absolute.
void animateLayout(engine& rt, node* root, float w, float h);
void animateMatches(engine& rt);
// The painter, before an element's background and border: animated colours of a transition
// built in this frame for this node.
void paintColors(engine& rt, node* e);
void animateColors(engine& rt, node* e, transition& r);

// A deep copy of a subtree that lives apart from the arena: no pose, no text layout, no links
// to per-pass structures, marked leaving.
std::unique_ptr<ghostTree> ghostOf(const node* n, uint8_t leaving);

}  // namespace vexa::ui
