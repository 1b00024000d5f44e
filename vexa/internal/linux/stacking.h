#pragma once

// Child windows: a window made with a parent (and neither a flyout, nor modal, nor a sheet)
// stays above its parent, shares at least the parent's level, hides when the parent is
// minimised and comes back with it in its old order. The backend keeps such windows
// independent and re-stacks them itself whenever the parent is ordered, focused or
// restored; only while the parent is in full screen are they attached to it natively (on
// X11: transient for it, so the window manager keeps them over the full-screen parent). The
// rules work on stackNode records through stackHost, so that tests run them on a fake stack.

#include <cstdint>
#include <functional>
#include <vector>

namespace vexa::gtkb {

struct stackNode {
  uint64_t id = 0;  // unique for the process; posted work finds its window by it
  stackNode* parent = nullptr;
  bool closed = false, hosted = false, flyout = false, modal = false, sheet = false;
  bool hiddenWithParent = false;
  int hiddenRank = 0;
  bool orderPending = false;
  bool onTop = false;
  bool attached = false;
  bool childrenAttached = false;
};

// Levels: 0 normal, 3 floating, 101 the pop-up level of tray flyouts.
class stackHost {
 public:
  virtual ~stackHost() = default;
  // Registered, open windows in creation order.
  virtual std::vector<stackNode*> windows() = 0;
  // Registered windows front to back as the screen stacks them.
  virtual std::vector<stackNode*> frontToBack() = 0;
  // Open, visible and not minimised.
  virtual bool onScreen(stackNode* w) = 0;
  // Shows w directly above rel.
  virtual void orderAbove(stackNode* w, stackNode* rel) = 0;
  // Shows w in front, made key (focused) or not.
  virtual void orderFront(stackNode* w, bool key) = 0;
  virtual void makeKey(stackNode* w) = 0;
  virtual void orderOut(stackNode* w) = 0;
  virtual int level(stackNode* w) = 0;
  virtual void setLevel(stackNode* w, int level) = 0;
  virtual void attachNative(stackNode* child, stackNode* parent) = 0;
  virtual void detachNative(stackNode* child, stackNode* parent) = 0;
  virtual void post(std::function<void()> fn) = 0;
};

// The windows of the front-to-back list that pass `shows`, in that order, then the hidden
// ones sorted by rank (stable), each hidden one added only when not already listed.
std::vector<stackNode*> childOrder(const std::vector<stackNode*>& front, const std::function<bool(stackNode*)>& shows,
                                   std::vector<stackNode*> hidden, const std::function<int(stackNode*)>& rank);

class stacker {
 public:
  explicit stacker(stackHost& h) : h_(h) {}

  bool isChild(const stackNode* c) const;
  // The children of p on screen, front to back; with hidden ones, also those hidden with p.
  std::vector<stackNode*> children(stackNode* p, bool withHidden);
  // The window above which a new child of p goes.
  stackNode* frontmost(stackNode* p, stackNode* skip);

  void showAboveParent(stackNode* w, bool key);
  void hidden(stackNode* w);  // Hide of the window itself
  void orderChildrenLater(stackNode* p);
  stackNode* orderChildren(stackNode* p);
  void hideChildren(stackNode* p);
  // The platform ordered w in (not out): re-stack its children later.
  void ordered(stackNode* w);
  void applyLevel(stackNode* w);
  void setAlwaysOnTop(stackNode* w, bool on);
  bool isAlwaysOnTop(stackNode* w);
  void attach(stackNode* c);
  void attachChildren(stackNode* p);
  void enterFullScreen(stackNode* p);
  void leftFullScreen(stackNode* p);
  void detach(stackNode* w);
  void releaseChildren(stackNode* p);
  bool ordering() const { return ordering_; }

 private:
  std::vector<stackNode*> kidsOf(stackNode* p);
  void hideNow(stackNode* p);
  stackNode* byID(uint64_t id);

  stackHost& h_;
  bool ordering_ = false;
};

}  // namespace vexa::gtkb
