// The comparison dialog on a headless window against a scripted daemon: the columns' widths
// and their scroll, the panel's size, the keys (K on nothing, K twice, typed text, Enter and
// Escape with the judge question), clicks on the columns and the verdict box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/compare.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using json = nlohmann::json;

// Plays the comparison dialog end to end against canned daemon replies. attempt() and result()
// build the JSON of a compare-fan reply, and compareWin hands it to the scripted daemon, opens the
// dialog on an App and draws it in a test window. The tests then act through press() and click(),
// or set the dialog's state directly, and check three places: that state, the node tree of the
// last frame, and the daemon's call counts. A reply has to be scripted before the action that asks
// for it, and settle() has to run before its outcome is checked.
json attempt(const std::string& session, const std::string& state = "done") {
  return json{{"session", session},
              {"branch", "agent/" + session},
              {"harness", "claude-code"},
              {"state", state},
              {"files", 1},
              {"added", 3},
              {"removed", 1},
              {"file_list", json::array({json{{"path", "src/a.txt"}, {"added", 3}, {"removed", 1}}})},
              {"ignored_count", 1},
              {"ignored_hash", "h-" + session}};
}

// Sessions are numbered from the second row on: n = 3 gives fix, fix-2 and fix-3, which the dialog
// letters A, B and C. firstState changes row 0 alone; the others are done.
json result(size_t n, const std::string& firstState = "done") {
  json rows = json::array();
  for (size_t i = 0; i < n; i++) rows.push_back(attempt(i == 0 ? "fix" : "fix-" + std::to_string(i + 1), i == 0 ? firstState : "done"));
  return json{{"group", "agent/fix"}, {"fan_id", "fan-1"}, {"repo_root", "/src/app"}, {"base", "main"}, {"rows", rows}};
}

// The member order matters: win is declared last, so the daemon and the scene that build() reaches
// through this exist before the window does and outlive it.
struct compareWin {
  compareWin(float w, float h, json reply) : win([this](ui::Context& c) { build(c); }, w, h) {
    App& a = *s.a;
    a.local()->cl = d.client();
    a.local()->conn = connReady;
    a.ck.open = true;
    d.replyVerb("compare-fan", std::move(reply));
    auto cmp = std::make_shared<ckCompare>();
    cmp->open = true;
    cmp->session = "fix";
    a.ck.cmp = cmp;
    a.compareFetch();
    settle();
    for (int i = 0; i < 3; i++) frame();
  }
  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] { a.compareView(c, pal); });
    // The queue is moved out before it runs, so a function that queues more work adds to a.later
    // for the next frame instead of growing the vector being walked.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  // Waits until no read is loading and no action is busy, then draws a frame so the tree shows the
  // result. A closed dialog counts as settled, and the null test comes first because cmp()
  // dereferences the pointer. A failed ASSERT returns from this function only, not from the test
  // that called it.
  void settle() {
    ASSERT_TRUE(s.until([&] { return !s.a->ck.cmp || (!cmp().loading && cmp().busy.empty()); }));
    frame();
  }
  void press(ui::Key k, ui::Modifiers m = 0) {
    win.key(k, m);
    frame();
  }
  // Valid only while the dialog is open: once it closes, ck.cmp is null, so tests of closing look
  // at the pointer itself.
  ckCompare& cmp() { return *s.a->ck.cmp; }
  ui::node* find(std::string_view key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  // Several nodes can carry the same label, so this returns the one with the largest area. The
  // callback returns false even on a match, which keeps the search going through the whole tree.
  ui::node* labelled(const std::string& label) {
    ui::node* best = nullptr;
    ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      if (n->label == label && (best == nullptr || n->Bounds().W * n->Bounds().H > best->Bounds().W * best->Bounds().H)) best = n;
      return false;
    });
    return best;
  }
  // Matches the whole text of one node, not a part of it, so expected strings must be composed
  // exactly as the dialog joins them.
  bool shows(const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  }
  void click(ui::node* n) {
    ASSERT_NE(n, nullptr);
    const ui::Rect b = n->Bounds();
    // Aims at the middle across but 12 below the top edge, so the click lands in the upper part of
    // a tall column.
    win.click(b.X + b.W / 2, b.Y + 12);
    frame();
  }

  testing::agentDaemon d;
  testing::scene s;
  ui::testing::fieldWindow win;
};

APP_TEST(CompareView, ColumnsAndPanel) {
  {
    compareWin f(1300, 900, result(4));
    ui::node* col = f.find("att-fix-2");
    ASSERT_NE(col, nullptr);
    EXPECT_FLOAT_EQ(col->Bounds().W, 275);
    ui::node* cols = f.find("cols");
    ASSERT_NE(cols, nullptr);
    // Four columns and three gaps: 4 * 275 + 3 * 12 = 1136, which fits in the 1300 window.
    EXPECT_GE(cols->Bounds().W, 4 * 275 + 3 * 12) << "all four fit side by side";
    EXPECT_TRUE(f.shows("A"));
    EXPECT_TRUE(f.shows(loc::CompareFromBase("agent/fix", "main")));
    EXPECT_TRUE(f.shows(loc::CompareFiles(1)));
    EXPECT_TRUE(f.shows("+3"));
    EXPECT_TRUE(f.shows("\u22121"));
  }
  {
    compareWin f(1300, 900, result(5));
    ui::node* col = f.find("att-fix-5");
    ASSERT_NE(col, nullptr);
    EXPECT_FLOAT_EQ(col->Bounds().W, 260);
    ui::node* cols = f.find("cols");
    ASSERT_NE(cols, nullptr);
    // Five columns at 260 with four gaps need 1348, more than the window's 1300, so the visible
    // strip has to be narrower than its content.
    EXPECT_LT(cols->Bounds().W, 5 * 260 + 4 * 12) << "the five scroll sideways";
    EXPECT_FALSE(f.shows(loc::CompareKeepWarn("A", "B, C, D, E")));
  }
  {
    compareWin f(700, 600, result(2));
    ui::node* panel = f.labelled(loc::CompareTitle());
    ASSERT_NE(panel, nullptr);
    // The panel leaves 32 in each direction: 700 - 32 = 668 and 600 - 32 = 568.
    EXPECT_FLOAT_EQ(panel->Bounds().W, 668);
    EXPECT_FLOAT_EQ(panel->Bounds().H, 568);
  }
}

APP_TEST(CompareView, BusyAndFailedFirstRead) {
  compareWin f(1300, 900, result(2));
  // The states are set by hand with no request under way, so the test draws single frames;
  // settle() would wait on a loading flag that nothing clears.
  f.cmp().res.reset();
  f.cmp().loading = true;
  f.frame();
  EXPECT_EQ(f.find("cols"), nullptr) << "only the spinner";
  f.cmp().loading = false;
  f.cmp().err = loc::CompareCannotRead("no daemon");
  f.frame();
  EXPECT_TRUE(f.shows(loc::CompareCannotRead("no daemon")));
}

APP_TEST(CompareView, KOnNothingAndKTwice) {
  compareWin f(1300, 900, result(3, "working"));
  // The first attempt still works: nothing to keep.
  f.press(ui::KeyLetter('k'), ui::ModCmd | ui::ModAlt);
  EXPECT_TRUE(f.cmp().armed.empty());
  EXPECT_TRUE(f.shows(loc::CompareNothingToKeep("A")));
  ui::node* keep = f.find("cmp-keep");
  ASSERT_NE(keep, nullptr);
  EXPECT_TRUE(keep->IsDisabled());
  EXPECT_EQ(keep->description, loc::CompareNothingToKeep("A"));

  f.press(ui::KeyRight);
  EXPECT_EQ(f.cmp().focus, 1);
  // Counted from here because opening the dialog has already read once; arming adds one more read.
  const int64_t reads = f.s.a->compareReads;
  f.press(ui::KeyLetter('k'), ui::ModCmd | ui::ModAlt);
  f.press(ui::KeyLetter('k'), ui::ModCmd | ui::ModAlt);
  EXPECT_EQ(f.cmp().armed, "fix-2");
  EXPECT_EQ(f.s.a->compareReads, reads + 1) << "the second K does nothing";
  // Enter before the arming read returned does nothing.
  f.press(ui::KeyEnter);
  EXPECT_FALSE(f.cmp().confirm);
  f.settle();
  // Keeping B removes A and C. Each of them has an ignored_count of 1, hence the 2; B's own
  // ignored file is not counted.
  EXPECT_TRUE(f.shows(loc::CompareKeepWarn("B", "A, C") + " " + loc::CompareKeepIgnored(2)));
  EXPECT_TRUE(f.shows(loc::CompareKeepAgain("B")));
  // Two entries with removed set to true give the 2 in the closing toast.
  f.d.replyVerb("keep-fan", json{{"removed", json::array({json{{"removed", true}}, json{{"removed", true}}})}, {"left", 0}});
  f.press(ui::KeyEnter);
  // The answer may arrive within the frame that press() draws, so the dialog is either already
  // gone or still confirming. The null test guards cmp().
  EXPECT_TRUE(f.s.a->ck.cmp == nullptr || f.cmp().confirm);
  ASSERT_TRUE(f.s.until([&] { return f.s.a->ck.cmp == nullptr; }));
  EXPECT_EQ(f.d.count("keep-fan"), 1);
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::CompareKept(2, "B", "fix-2"));
}

APP_TEST(CompareView, TypedTextAndClicksDisarm) {
  compareWin f(1300, 900, result(3));
  struct typed {
    ui::Key key;
    ui::Modifiers mods;
  };
  for (const typed& t : {typed{ui::KeyLetter('x'), 0}, typed{ui::KeyLetter('j'), ui::ModShift}, typed{ui::KeyDigit(1), 0}}) {
    // Armed directly, without the read that K makes, and the toasts are cleared so that last() can
    // only come from this round's key.
    f.cmp().armed = "fix";
    f.s.a->pendingToast.clear();
    f.press(t.key, t.mods);
    EXPECT_TRUE(f.cmp().armed.empty());
    EXPECT_FALSE(f.cmp().askJudge);
    EXPECT_EQ(f.s.a->pendingToast.last(), loc::CompareKeysHere());
  }
  // A click on the focused column keeps the keep armed; one on another disarms it.
  f.cmp().armed = "fix";
  f.click(f.find("att-fix"));
  EXPECT_EQ(f.cmp().armed, "fix");
  f.click(f.find("att-fix-3"));
  EXPECT_EQ(f.cmp().focus, 2);
  EXPECT_TRUE(f.cmp().armed.empty());
  // Moving with a key disarms too.
  f.cmp().armed = "fix-3";
  f.press(ui::KeyHome);
  EXPECT_EQ(f.cmp().focus, 0);
  EXPECT_TRUE(f.cmp().armed.empty());
  f.press(ui::KeyEnd);
  EXPECT_EQ(f.cmp().focus, 2);
  // Up steps back one column, from 2 to 1, though the columns lie side by side.
  f.press(ui::KeyUp);
  EXPECT_EQ(f.cmp().focus, 1);
}

APP_TEST(CompareView, TheJudgeQuestion) {
  compareWin f(1300, 900, result(2));
  f.d.replyVerb("judge-fan", json{{"judge_session", "judge-1"}, {"ready", true}});
  // Arms a keep first, to show that asking the judge question drops it: Enter can then only answer
  // the question.
  f.cmp().armed = "fix";
  f.press(ui::KeyLetter('j'), ui::ModCmd | ui::ModAlt);
  EXPECT_TRUE(f.cmp().askJudge);
  EXPECT_TRUE(f.cmp().armed.empty());
  EXPECT_TRUE(f.shows(loc::CompareAskJudge()));
  f.press(ui::KeyEnter);
  EXPECT_FALSE(f.cmp().askJudge);
  f.settle();
  EXPECT_EQ(f.d.count("judge-fan"), 1);
  EXPECT_TRUE(f.shows(loc::CompareJudgeStarted("judge-1")));

  // Escape with the question asked closes the whole dialog.
  f.press(ui::KeyLetter('j'), ui::ModCmd | ui::ModAlt);
  EXPECT_TRUE(f.cmp().askJudge);
  f.press(ui::KeyEscape);
  f.frame();
  EXPECT_EQ(f.s.a->ck.cmp, nullptr);
  // Still 1 from the first round: Escape sent no second request.
  EXPECT_EQ(f.d.count("judge-fan"), 1);
}

APP_TEST(CompareView, TheVerdictBox) {
  json r = result(3);
  // The reasons become a JSON array of two strings, as neither element is itself a pair. The line
  // break in the first one is there to be shown as a space.
  r["verdict"] = json{{"pick", "fix-2"}, {"summary", "The smallest change."}, {"reasons", {"tests\npass", "short"}},
                      {"judge", "claude"}, {"by", "judge-1"}, {"at", 5}};
  compareWin f(1300, 900, r);
  EXPECT_TRUE(f.shows(loc::CompareVerdictPick("B, agent/fix-2")));
  EXPECT_TRUE(f.shows("claude judge-1"));
  EXPECT_TRUE(f.shows("The smallest change."));
  EXPECT_TRUE(f.shows("· tests pass"));
  // Opening named the session fix, column 0, yet the focus is on column 1, so the verdict's pick
  // wins.
  EXPECT_EQ(f.cmp().focus, 1) << "the pick is focused";
  ui::node* picked = f.find("att-fix-2");
  ASSERT_NE(picked, nullptr);
  EXPECT_NE(ui::testing::findNode(picked, [](ui::node* n) { return n->ls.kind == ui::kindText && n->ls.text == loc::CompareJudgePick(); }),
            nullptr);
  ui::node* other = f.find("att-fix");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ui::testing::findNode(other, [](ui::node* n) { return n->ls.kind == ui::kindText && n->ls.text == loc::CompareJudgePick(); }),
            nullptr);

  // A pick that matches no row has neither letter nor branch, so the box shows the bare session
  // name instead of the "B, agent/fix-2" form.
  r["verdict"]["pick"] = "elsewhere";
  r["verdict"]["at"] = 6;
  f.d.replyVerb("compare-fan", r);
  f.s.a->compareFetch();
  f.settle();
  EXPECT_TRUE(f.shows(loc::CompareVerdictPick("elsewhere")));
}

}  // namespace
}  // namespace dravo::app
