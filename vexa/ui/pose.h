#pragma once

// Poses: a visual offset, scale, rotation and fade applied to an element after layout. A pose
// never moves other elements; it changes only where the element's subtree is drawn and hit.
// Because of that a pose in motion is advanced by repaint frames, which redraw the last tree
// without running the view function.

#include <cstdint>

#include "vexa/ui/motion.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class engine;
struct node;

struct Pose {
  float X = 0, Y = 0;  // offset in points
  float Scale = 0;     // 0 means 1
  float Rotate = 0;    // degrees
  float Fade = 0;      // 0 visible .. 1 invisible
};

// The five channels of an element's pose: x, y, scale, rotation, fade.
struct poseRec {
  channel ch[5];
  uint64_t frame = 0;  // the frame it was last sampled in
};

// What poses read of a draggable element's record (the draggable fills it): the two channels
// of its offset, the frame it was last updated, and the bounds a rigid one keeps to.
struct dragRec {
  channel ch[2];
  uint64_t frame = 0;
  bool rigid = false;
  bool bounded[2] = {false, false};
  float lo[2] = {0, 0}, hi[2] = {0, 0};

  // The displayed offset.
  Point shown() const;
  bool busy() const { return ch[0].busy() || ch[1].busy(); }
};

// The pose setter: stores the declaration on the node (stops on misuse).
void animatePose(node* n, const Pose& p, const Animation& a);
// Commit of a full frame: the pose of an element declared in this frame.
void samplePose(engine& rt, node* e);
// Pose matrix and fade of an element from its channels.
void showPose(engine& rt, node* e, poseRec& r);
// A repaint frame: advance the poses of the last full frame and move their subtrees.
void repose(engine& rt);
// World transforms of an element and its subtree, into the nodes and their states.
void updateWorld(node* e);

}  // namespace vexa::ui
