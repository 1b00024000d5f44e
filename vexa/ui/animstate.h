#pragma once

// Where animations keep their records: per element state (values, colours, keyframe
// sequences and timelines under the caller's keys, the pose, the draggable's glide, the
// content record, the layout transition record), per node of a pass (the pose and content
// transition declared), and per engine (the instant frame, layout transition and match
// records, the posed elements of the last full frame). All are made on first use.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "vexa/ui/colormotion.h"
#include "vexa/ui/content.h"
#include "vexa/ui/flatmap.h"
#include "vexa/ui/key.h"
#include "vexa/ui/keyframes.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/pose.h"
#include "vexa/ui/timeline.h"
#include "vexa/ui/transition.h"

namespace vexa::ui {

class engine;
struct node;
struct state;

// Records under caller keys, compared by equality. Entries keep their address. A chain, so
// that a record costs one allocation: most elements animate under one or two keys.
template <class T>
class keyedList {
 public:
  struct entry {
    ElementKey::Kind kind = ElementKey::kNone;
    int64_t i = 0;
    std::string text;
    uint64_t hash = 0;
    T value;
    std::unique_ptr<entry> next;
  };

  keyedList() = default;
  keyedList(const keyedList&) = delete;
  keyedList& operator=(const keyedList&) = delete;
  // Unlinked one by one: a long chain would otherwise be freed by nested calls.
  ~keyedList() {
    while (head_) head_ = std::move(head_->next);
  }

  T* find(const ElementKey& k) {
    uint64_t h = k.hash();
    for (entry* e = head_.get(); e; e = e->next.get()) {
      if (e->hash == h && e->kind == k.kind() && e->i == k.integer() && e->text == k.text()) return &e->value;
    }
    return nullptr;
  }
  // The record for k, made when absent; true when it was made.
  std::pair<T*, bool> insert(const ElementKey& k) {
    if (T* v = find(k)) return {v, false};
    auto e = std::make_unique<entry>();
    e->kind = k.kind();
    e->i = k.integer();
    e->text.assign(k.text());
    e->hash = k.hash();
    e->next = std::move(head_);
    head_ = std::move(e);
    return {&head_->value, true};
  }
  bool empty() const { return !head_; }

 private:
  std::unique_ptr<entry> head_;
};

struct stateMotion {
  keyedList<channel> motions;
  keyedList<colorMotion> colors;
  keyedList<sequence> sequences;
  keyedList<timelineState> timelines;
  std::unique_ptr<poseRec> pose;
  std::unique_ptr<dragRec> drag;
  std::unique_ptr<contentRec> crec;
  transition* trec = nullptr;  // owned by the engine's records
};

// What a node declared beyond its flags, each valid in the pass whose node epoch it carries.
struct nodeMotion {
  Pose pose;
  Animation poseAnim;
  uint64_t poseEpoch = 0;
  ContentTransition content;
  uint64_t contentEpoch = 0;
};

struct motionEngine {
  uint64_t instantFrame = 0;  // frame in which every animation jumps to its end

  // Layout transitions.
  std::vector<transitionUse> uses;  // the first nuses were declared in the pass below
  size_t nuses = 0;
  uint64_t usesFrame = 0;
  int usesPass = -1;
  std::vector<transitionUse*> sortedUses;
  std::vector<int> depthStarts;
  idMap<std::shared_ptr<transition>> trans;
  idMap<matchRec> matched;
  float laidW = -1, laidH = -1;
  idMap<node*> byID;  // this frame's elements, made only when something exits
  bool byIDMade = false;
  std::vector<exitEntry> going;
  std::vector<uint64_t> dropped;  // scratch of record ids
  std::vector<Rect> rects;        // scratch of text carets

  // Poses: the elements the last full frame's commit sampled.
  std::vector<node*> posed;
  // Repaint frames wanted for the whole window: the frame loop's hook, else the flag.
  std::function<void()> onRepaint;
  bool repaint = false;
};

// The records of an element state and of an engine, made on first use.
stateMotion& motionOf(state* st);
motionEngine& motionOf(engine& rt);
nodeMotion& motionOf(node* n);
// Whether the current frame is the one in which animations were switched off.
bool instantFrame(const engine& rt);

// The engine, state and frame time an element operation works with; empty when the node,
// its context, engine or state is missing or the window is closed.
struct motionTarget {
  engine* rt = nullptr;
  state* st = nullptr;
  base::MonoTime now{};
  explicit operator bool() const { return rt != nullptr; }
};
motionTarget targetOf(const node* n);

// Puts the engine's layout, match and pose hooks in place (once).
void useAnimations(engine& rt);

}  // namespace vexa::ui
