/*
 * Checks the stacking rules on an in-memory screen, with no display server. The stacker calls the
 * fake through stackHost; the fake moves plain records in a front-first list, keeps levels in a
 * map and queues posted work until a test runs it. Tests read the outcome back as a string of
 * names, front to back, or as a log of level and native attachment calls. Because posted work
 * waits, a test can change a window between a request and its execution.
 */
#include "vexa/internal/linux/stacking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>

namespace vexa::gtkb {
namespace {

// A screen: the stack front first, which windows are visible, levels, native attachments.
class fakeScreen : public stackHost {
 public:
  // Owns the nodes until the test ends, closed ones included, so the raw pointers in the other
  // members stay valid.
  std::deque<std::unique_ptr<stackNode>> all;
  std::map<stackNode*, std::string> names;
  std::vector<stackNode*> stack;  // visible windows, front first
  std::map<stackNode*, int> levels;
  // Takes level changes and native attachments only; ordering shows in `stack` instead.
  std::vector<std::string> log;
  std::deque<std::function<void()>> posted;
  stackNode* key = nullptr;

  stackNode* add(const std::string& name, stackNode* parent = nullptr) {
    all.push_back(std::make_unique<stackNode>());
    stackNode* n = all.back().get();
    // Counted after the push, so ids start at 1, and they stay unique because nodes are never
    // removed.
    n->id = all.size();
    n->parent = parent;
    names[n] = name;
    return n;
  }
  std::string order() {
    std::string s;
    for (auto* w : stack) s += (s.empty() ? "" : " ") + names[w];
    return s;
  }
  void runPosted() {
    while (!posted.empty()) {
      // Taken off the queue before it runs, so work that posts more work leaves a consistent
      // queue, and the loop runs the new work too.
      auto f = std::move(posted.front());
      posted.pop_front();
      f();
    }
  }

  std::vector<stackNode*> windows() override {
    std::vector<stackNode*> out;
    for (auto& n : all) {
      if (!n->closed) out.push_back(n.get());
    }
    return out;
  }
  std::vector<stackNode*> frontToBack() override { return stack; }
  // The closed flag wins over the stack: a node marked closed is off screen even while it is still
  // listed.
  bool onScreen(stackNode* w) override { return !w->closed && std::find(stack.begin(), stack.end(), w) != stack.end(); }
  void remove(stackNode* w) { stack.erase(std::remove(stack.begin(), stack.end(), w), stack.end()); }
  void orderAbove(stackNode* w, stackNode* rel) override {
    remove(w);
    // Inserting before rel puts w directly in front of it; if rel is not in the stack, w lands at
    // the very back.
    stack.insert(std::find(stack.begin(), stack.end(), rel), w);
  }
  void orderFront(stackNode* w, bool k) override {
    remove(w);
    stack.insert(stack.begin(), w);
    if (k) key = w;
  }
  void makeKey(stackNode* w) override { key = w; }
  void orderOut(stackNode* w) override { remove(w); }
  // A window without an entry gets one with 0, the normal level.
  int level(stackNode* w) override { return levels[w]; }
  void setLevel(stackNode* w, int l) override {
    levels[w] = l;
    // Logged even when the level does not change, so a test comparing the whole log also catches
    // needless calls.
    log.push_back("level " + names[w] + " " + std::to_string(l));
  }
  void attachNative(stackNode* c, stackNode* p) override { log.push_back("attach " + names[c] + " to " + names[p]); }
  void detachNative(stackNode* c, stackNode* p) override { log.push_back("detach " + names[c] + " from " + names[p]); }
  void post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
};

using Strings = std::vector<std::string>;

TEST(ChildOrder, ShownInScreenOrderThenHiddenByRank) {
  fakeScreen s;
  auto *a = s.add("a"), *b = s.add("b"), *c = s.add("c"), *d = s.add("d"), *e = s.add("e");
  std::map<stackNode*, int> rank{{c, 2}, {d, 0}, {e, 2}, {a, 1}};
  // e is in the front list but fails `shows`, so its rank places it; a is in both lists and keeps
  // its place from the front one.
  auto got = childOrder({b, a, e}, [&](stackNode* w) { return w != e; }, {c, d, e, a},
                        [&](stackNode* w) { return rank[w]; });
  // b, a shown; then d (0), a already there, c and e (2, in list order).
  EXPECT_EQ(got, (std::vector<stackNode*>{b, a, d, c, e}));
  EXPECT_TRUE(childOrder({}, [](stackNode*) { return true; }, {}, [](stackNode*) { return 0; }).empty());
}

class Stacking : public ::testing::Test {
 protected:
  // Declared before the stacker, which holds a reference to it, and before P, which is created in
  // it.
  fakeScreen s;
  stacker st{s};
  stackNode* p = s.add("P");
  void SetUp() override { s.orderFront(p, true); }
  stackNode* show(const std::string& name, stackNode* parent) {
    stackNode* w = s.add(name, parent);
    st.showAboveParent(w, true);
    // Runs the queued work at once, so each test continues from a settled stack.
    s.runPosted();
    return w;
  }
};

TEST_F(Stacking, ASecondChildGoesAboveTheFirstAndItsChildren) {
  auto* a = show("A", p);
  auto* a1 = show("A1", a);
  EXPECT_EQ(s.order(), "A1 A P");
  show("B", p);
  EXPECT_EQ(s.order(), "B A1 A P");
  // The node added last is B, so the newly shown child has the focus.
  EXPECT_EQ(s.key, s.all.back().get());
  (void)a1;
}

TEST_F(Stacking, MinimisingHidesTheChildrenAndRestoringBringsThemBackInOrder) {
  show("A", p);
  show("B", p);
  auto* other = s.add("X");
  s.orderFront(other, false);
  EXPECT_EQ(s.order(), "X B A P");
  st.hideChildren(p);
  s.orderOut(p);  // the platform minimises it
  EXPECT_EQ(s.order(), "X");
  // P returns alone, giving "P X"; the children follow only when the posted work runs.
  s.orderFront(p, false);  // restored
  st.orderChildrenLater(p);
  st.orderChildrenLater(p);  // several requests in one turn: one re-stacking
  EXPECT_EQ(s.posted.size(), 1u);
  s.runPosted();
  EXPECT_EQ(s.order(), "B A P X");
}

TEST_F(Stacking, AChildHiddenByItselfStaysHidden) {
  auto* a = show("A", p);
  show("B", p);
  st.hidden(a);
  st.hideChildren(p);
  s.orderOut(p);
  s.orderFront(p, false);
  st.orderChildrenLater(p);
  s.runPosted();
  EXPECT_EQ(s.order(), "B P");
}

TEST_F(Stacking, TheRestackingDropsItselfWhenTheParentIsGone) {
  show("A", p);
  st.orderChildrenLater(p);
  // Sets the flag only: P stays in the fake stack but drops out of windows(), and the order must
  // not change.
  p->closed = true;
  s.runPosted();
  EXPECT_EQ(s.order(), "A P");
}

TEST_F(Stacking, AChildOfAFloatingParentFloatsButIsNotAlwaysOnTopItself) {
  auto* a = show("A", p);
  st.setAlwaysOnTop(p, true);
  EXPECT_EQ(s.levels[p], 3);
  EXPECT_EQ(s.levels[a], 3);
  EXPECT_TRUE(st.isAlwaysOnTop(p));
  // A has level 3 too, so the level alone does not decide this answer.
  EXPECT_FALSE(st.isAlwaysOnTop(a));
  st.setAlwaysOnTop(p, false);
  EXPECT_EQ(s.levels[a], 0);
  auto* m = s.add("M", p);
  m->modal = true;
  st.setAlwaysOnTop(p, true);
  st.applyLevel(m);  // a modal window keeps its own level
  EXPECT_EQ(s.levels[m], 0);
}

TEST_F(Stacking, FullScreenAttachesTheVisibleChildrenAndLeavingDetaches) {
  auto* a = show("A", p);
  auto* a1 = show("A1", a);
  auto* b = s.add("B", p);  // never shown
  // Drops what showing the windows logged, since the comparison below is with the entire log.
  s.log.clear();
  st.enterFullScreen(p);
  EXPECT_EQ(s.log, (Strings{"attach A to P", "attach A1 to A"}));
  EXPECT_TRUE(a->attached && a1->attached);
  EXPECT_FALSE(b->attached);
  s.log.clear();
  st.showAboveParent(b, false);  // shown while the parent is in full screen: attached too
  EXPECT_EQ(s.log, (Strings{"attach B to P"}));
  s.log.clear();
  st.leftFullScreen(p);
  // A's own child is released before A's sibling B: the whole tree under P is detached, not just
  // its direct children.
  EXPECT_EQ(s.log, (Strings{"detach A from P", "detach A1 from A", "detach B from P"}));
  EXPECT_FALSE(a->attached || a1->attached || b->attached);
}

TEST_F(Stacking, ClosingTheParentLeavesTheChildrenIndependent) {
  auto* a = show("A", p);
  st.setAlwaysOnTop(p, true);
  st.enterFullScreen(p);
  s.log.clear();
  p->closed = true;
  st.releaseChildren(p);
  // The native link goes first, then the level A had taken from its floating parent falls from 3
  // back to 0.
  EXPECT_EQ(s.log, (Strings{"detach A from P", "level A 0"}));
  EXPECT_FALSE(st.isChild(a));
  EXPECT_TRUE(s.onScreen(a));
}

TEST_F(Stacking, FlyoutsAndSheetsAreNotChildren) {
  auto* f = s.add("F", p);
  f->flyout = true;
  auto* sh = s.add("S", p);
  sh->sheet = true;
  auto* w = s.add("W", p);
  EXPECT_FALSE(st.isChild(f));
  EXPECT_FALSE(st.isChild(sh));
  EXPECT_TRUE(st.isChild(w));
  st.setAlwaysOnTop(f, true);  // a flyout's level is set directly
  EXPECT_EQ(s.levels[f], 3);
}

}  // namespace
}  // namespace vexa::gtkb
