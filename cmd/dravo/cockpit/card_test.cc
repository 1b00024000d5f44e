// The cockpit card's layout at each width, the hint line's budget, the list keys and the
// row menu, and the card drawn on a headless window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/cockpit/spawn.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/sidebar_test.h"
#include "cmd/dravo/thread/reply.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app::testing {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// Each row gives a centre width and the whole layout expected for it. The widths sit on both sides
// of each switch: 680 is side by side and 679.9 stacked, 440 is not yet narrow and 439 is, 1080
// has no side panel and 1081 has one.
TEST(CockpitCard, LayoutAtEachWidth) {
  struct row {
    float cw;
    bool stacked, narrow;
    float fleetW;
    bool side;
  };
  // Stacked, the list takes the width less 16, so 600 gives 584 and 439 gives 423. Side by side it
  // stays within 236 to 316 here: 236 at both 680 and 700, 296 at 856, 316 from 1000 on.
  const std::vector<row> table = {
      {680, false, false, 236, false}, {679.9f, true, false, 663.9f, false}, {440, true, false, 424, false},
      {439, true, true, 423, false},   {700, false, false, 236, false},      {1000, false, false, 316, false},
      {856, false, false, 296, false}, {600, true, false, 584, false},       {1080, false, false, 316, false},
      {1081, false, false, 316, true},
  };
  for (const row& r : table) {
    const ckLayout l = ckLayoutFor(r.cw);
    // EXPECT rather than ASSERT lets the remaining widths run after a failure, and the streamed
    // width tells which row of the table failed.
    EXPECT_EQ(l.stacked, r.stacked) << r.cw;
    EXPECT_EQ(l.narrow, r.narrow) << r.cw;
    EXPECT_FLOAT_EQ(l.fleetW, r.fleetW) << r.cw;
    EXPECT_EQ(l.side, r.side) << r.cw;
  }
}

TEST(CockpitCard, HintBudgetStopsAtTheFirstMiss) {
  // A centre 500 wide leaves 372 for hints.
  hintBudget b(500 - 28 - 100);
  EXPECT_FLOAT_EQ(b.room, 372);
  EXPECT_TRUE(b.take(200));
  EXPECT_TRUE(b.take(100));
  EXPECT_FALSE(b.take(80)) << "72 left";
  EXPECT_FALSE(b.take(10)) << "a shorter hint after the first miss is dropped too";
  // The takes leave 372, 172, then 72, and the 80 misses. Were the 72 still there afterwards, the
  // 10 would fit; room below zero is what keeps every later hint out.
  EXPECT_LT(b.room, 0);
}

// All agents made here share session s1 and differ by window, so an attention item belongs to one
// of them only when it carries that session and window. Host stays empty, which ckWaitingDraft
// needs before it offers a draft.
client::Agent agent(const std::string& window, const std::string& state) {
  client::Agent a;
  a.Window = window;
  a.Session = "s1";
  a.Name = "agent-" + window;
  a.State = state;
  return a;
}

TEST(CockpitCard, RowMenus) {
  sidebarWin f;
  App& a = *f.s.a;
  a.ck.agents = {agent("p1", "needs_input")};
  client::AttentionItem held;
  held.ID = "q1";
  held.Kind = "approval";
  held.Session = "s1";
  held.Window = "p1";
  held.RequestID = "r1";
  // This item names a host and no window, so it matches no agent in the list. Its menu below
  // therefore lacks the open, reply and settle entries that the held approval gets.
  client::AttentionItem errored;
  errored.ID = "e1";
  errored.Kind = "errored";
  errored.Session = "s1";
  errored.Host = "far";
  errored.HeldID = 9;
  a.ck.items = {held, errored};
  a.ck.rows = a.buildCockpitRows(nullptr);
  // Reads a.ck.rows at the time of the call, so the rows must be rebuilt after items or agents
  // change. Entries without a label are kept as empty strings, since the expected lists check
  // position as well as wording. A key that no row has gives an empty list.
  auto labels = [&](const std::string& key) {
    std::vector<std::string> out;
    for (const ckRow& r : a.ck.rows) {
      if (r.key != key) continue;
      for (const auto& e : collectMenu([&](ui::Menu& m) { a.ckRowMenu(m, r); })) out.push_back(e.label);
    }
    return out;
  };
  EXPECT_EQ(labels("i:q1"), (std::vector<std::string>{loc::CockpitOpenPane(), loc::CockpitReply(), loc::CockpitSettle(),
                                                      "", loc::CockpitAllowOnce(), loc::CockpitReject(),
                                                      loc::CockpitDismiss()}));
  EXPECT_EQ(labels("i:e1"),
            (std::vector<std::string>{"", loc::CockpitPassMail(), loc::CockpitSnooze(), loc::CockpitDismiss()}));
  // A default row has -1 for both agent and item, so there is nothing to act on and the menu must
  // come out empty instead of indexing either list.
  ckRow bare;
  bare.kind = ckItemRow;
  EXPECT_TRUE(collectMenu([&](ui::Menu& m) { a.ckRowMenu(m, bare); }).empty());
  // With the items gone the agent is listed under its own key, "a:" and not "i:". Index 2 is the
  // place where the first menu had Settle, so this checks that the entry changes its word and
  // keeps its place.
  a.ck.agents[0].Settled = true;
  a.ck.items.clear();
  a.ck.rows = a.buildCockpitRows(nullptr);
  EXPECT_EQ(labels("a:" + a.ck.agents[0].Key())[2], loc::CockpitUnsettle());
}

TEST(CockpitCard, ListKeys) {
  sidebarWin f;
  App& a = *f.s.a;
  a.ck.open = true;
  for (int i = 0; i < 12; i++) a.ck.agents.push_back(agent("w" + std::to_string(i), "working"));
  // Group 2 is where the working agents land. With it opened, the heading is row 0 and the twelve
  // agents are rows 1 to 12, which the indexes below rely on.
  a.ck.opened[2] = true;
  a.ck.rows = a.buildCockpitRows(nullptr);
  a.ckClamp();
  auto at = [&] {
    for (size_t i = 0; i < a.ck.rows.size(); i++) {
      if (a.ck.rows[i].key == a.ck.sel) return static_cast<int>(i);
    }
    return -1;
  };
  // ckClamp, given no selection, picks the first agent and not the heading above it. The test
  // stops here on failure because every later index counts from this one.
  ASSERT_EQ(at(), 1);
  // A page is eight rows: 1 goes to 9, and the next page would reach 17 but is held at 12, the
  // last row.
  EXPECT_TRUE(a.listKey(0, ui::KeyPageDown));
  EXPECT_EQ(at(), 9);
  EXPECT_TRUE(a.listKey(0, ui::KeyPageDown));
  EXPECT_EQ(at(), 12) << "stops at the end";
  EXPECT_TRUE(a.listKey(0, ui::KeyHome));
  EXPECT_EQ(at(), 1);
  // Shift+Tab steps up like the Up key. At the top the key is still taken, though the selection
  // does not move.
  EXPECT_TRUE(a.listKey(ui::ModShift, ui::KeyTab));
  EXPECT_EQ(at(), 1) << "nothing above the first row";
  EXPECT_TRUE(a.listKey(0, ui::KeyEnd));
  EXPECT_EQ(at(), 12);
  EXPECT_TRUE(a.listKey(0, ui::KeyUp));
  EXPECT_EQ(at(), 11);
  // False means the list leaves the key for another handler, so a key it does not know must not be
  // swallowed.
  EXPECT_FALSE(a.listKey(ui::ModCtrl, ui::KeyDown)) << "another modifier is not a list key";
  EXPECT_FALSE(a.listKey(0, ui::KeyBackspace));

  // Home with only folded groups selects the first folded heading; Enter unfolds it.
  a.ck.folded[2] = true;
  a.ck.rows = a.buildCockpitRows(nullptr);
  a.ck.sel.clear();
  EXPECT_TRUE(a.listKey(0, ui::KeyHome));
  EXPECT_EQ(a.ck.sel, "h:2");
  EXPECT_TRUE(a.listKey(0, ui::KeyEnter));
  EXPECT_FALSE(a.ck.folded[2]);
  // Right on a heading in the stacked layout folds it rather than showing the focus view.
  a.ck.stacked = true;
  // The heading is still selected from the step above, so Right acts on it and folds the group
  // that Enter has just unfolded.
  EXPECT_TRUE(a.listKey(0, ui::KeyRight));
  EXPECT_TRUE(a.ck.folded[2]);
  EXPECT_FALSE(a.ck.stackFocus);
  // Enter is taken with nothing selected.
  a.ck.sel.clear();
  EXPECT_TRUE(a.listKey(0, ui::KeyEnter));
  // Escape in the board view returns to the list; a second Escape closes the cockpit.
  a.ck.view = 1;
  EXPECT_TRUE(a.listKey(0, ui::KeyEscape));
  EXPECT_EQ(a.ck.view, 0);
  EXPECT_TRUE(a.ck.open);
  EXPECT_TRUE(a.listKey(0, ui::KeyEscape));
  EXPECT_FALSE(a.ck.open);
}

TEST(CockpitCard, ChordsOnTheList) {
  sidebarWin f;
  App& a = *f.s.a;
  a.ck.open = true;
  a.ck.agents = {agent("p1", "idle")};
  a.ck.rows = a.buildCockpitRows(nullptr);
  a.ckClamp();
  const ui::Modifiers cmd = ui::ModCmd;
  EXPECT_FALSE(a.chordKey(0, ui::KeyEnter)) << "plain Enter is the list's";
  // Without a modifier these letters must be refused by the chords, or they could not be typed as
  // prose to the agent.
  for (char letter : {'h', 'i', 'k', 'u', 's', 'x'}) {
    EXPECT_FALSE(a.chordKey(0, ui::KeyLetter(letter))) << letter << " types";
  }
  EXPECT_TRUE(a.chordKey(cmd | ui::ModShift, ui::KeyLetter('h')));
  // The idle agent has no attention item, so the chord is taken but only answers with a toast that
  // names the agent.
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNothingToSnooze("agent-p1"));
  EXPECT_TRUE(a.chordKey(cmd, ui::KeyLetter('i')));
  EXPECT_TRUE(a.ck.needsOnly);
  // The same chord goes both ways: view 0 to 1 here, and back to 0 on the second press.
  EXPECT_TRUE(a.chordKey(cmd | ui::ModShift, ui::KeyLetter('k')));
  EXPECT_EQ(a.ck.view, 1);
  EXPECT_TRUE(a.chordKey(cmd | ui::ModShift, ui::KeyLetter('k')));
  EXPECT_EQ(a.ck.view, 0);
  EXPECT_TRUE(a.chordKey(cmd, ui::KeyLetter('u')));
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNothingToUndo());
  EXPECT_FALSE(a.chordKey(cmd | ui::ModShift, ui::KeyLetter('n'))) << "new agent is named, not run, on the list";
  // Super+Enter allows: with nothing waiting, the hint line says so.
  EXPECT_TRUE(a.chordKey(cmd, ui::KeyEnter));
  // ckAllowChord stamps this time when it finds neither a waiting reply nor an answerable item.
  // Exact equality needs a clock that stands still between the two calls.
  EXPECT_EQ(a.ck.nothingAt, a.clock().Now());
  // A held approval cannot be snoozed.
  client::AttentionItem held;
  held.ID = "q1";
  held.Kind = "approval";
  held.Session = "s1";
  held.Window = "p1";
  held.RequestID = "r1";
  a.ck.items = {held};
  // The needs-only filter was left on by the chord above. It is cleared before the rows are
  // rebuilt, and ckClamp then moves the selection to a row that exists now.
  a.ck.needsOnly = false;
  a.ck.rows = a.buildCockpitRows(nullptr);
  a.ckClamp();
  EXPECT_TRUE(a.chordKey(cmd | ui::ModShift, ui::KeyLetter('h')));
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNoSnoozeHeld());
}

// The side-by-side list's hints begin with the allow chord wherever it does something: it
// queues or sends a waiting reply, else allows the selected approval.
TEST(CockpitCard, HintsNameTheAllowChord) {
  sidebarWin f;
  App& a = *f.s.a;
  a.ck.open = true;
  a.ck.agents = {agent("p1", "needs_input")};
  client::AttentionItem held;
  held.ID = "q1";
  held.Kind = "approval";
  held.Session = "s1";
  held.Window = "p1";
  held.RequestID = "r1";
  held.Options = {"once", "deny"};
  a.ck.items = {held};
  a.ck.rows = a.buildCockpitRows(nullptr);
  a.ckClamp();
  // Returns the leading hint, or a pair of empty strings when there are none, so the last check of
  // this test holds for an empty hint line too.
  auto first = [&] {
    std::vector<std::pair<std::string, std::string>> got;
    a.ckAllHints([&](const std::string& key, const std::string& what) { got.emplace_back(key, what); });
    return got.empty() ? std::pair<std::string, std::string>{} : got.front();
  };
  using hintPair = std::pair<std::string, std::string>;
  EXPECT_EQ(first(), (hintPair{chordName(0), loc::CockpitHintAllow()}));
  // A reply typed for the agent goes first; behind its open approval it is queued.
  auto draft = std::make_shared<ckDraft>();
  draft->text = "go on";
  // Drafts are stored under the agent's Key(), the same key ckWaitingDraft looks up. The text must
  // be more than white space to count as waiting.
  a.replyState().drafts[a.ck.agents[0].Key()] = draft;
  EXPECT_EQ(first(), (hintPair{chordName(0), loc::CockpitHintQueue()}));
  a.ck.items.clear();
  a.ck.rows = a.buildCockpitRows(nullptr);
  a.ckClamp();
  EXPECT_EQ(first(), (hintPair{chordName(0), loc::CockpitHintSendNow()}));
  // Nothing waiting and nothing to allow: the chord is not named.
  a.replyState().drafts.clear();
  EXPECT_NE(first().first, chordName(0));
}

// The header's count chips and the harness count, on the card drawn at a centre 1000 wide.
APP_TEST(CockpitCard, HeaderChipsAndManyHarness) {
  scene s;
  App& a = *s.a;
  a.ck.open = true;
  a.ck.loaded = true;
  a.side.rowW = 1000;
  a.ck.agents = {agent("p1", "needs_input"), agent("p2", "working")};
  for (client::Agent& ag : a.ck.agents) ag.Harness = "claude-code";
  const palette pal = ownLook(false)->pal;
  ui::testing::fieldWindow win([&](ui::Context& c) {
    ui::Column(c).Fill().Children([&] { a.cockpitCard(c, pal, c.TitleBar(), 1); });
    // The deferred functions are moved out before they run, so one that defers another adds it to
    // a.later for the next frame and does not change the vector being walked.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }, 1000, 700);
  // The key's kind is checked before its text is read, since nodes may carry keys of other kinds.
  auto keyed = [&](std::string_view key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  };
  auto frames = [&] {
    // Deferred work runs after the frame's tree is built, so what it changes shows only in a later
    // frame. Three frames of 16 ms let such changes settle.
    for (int i = 0; i < 3; i++) {
      win.clock.Advance(std::chrono::milliseconds(16));
      win.frame();
    }
  };
  frames();
  EXPECT_FALSE(a.ck.manyHarness) << "one harness";
  EXPECT_EQ(keyed("c-needs"), nullptr) << "the list shows Needs you already";
  EXPECT_NE(keyed("c-working"), nullptr);
  a.ck.agents.push_back(agent("p3", "idle"));
  a.ck.agents.back().Harness = "codex";
  frames();
  EXPECT_TRUE(a.ck.manyHarness);
  // In the board view the needs chip shows, and a click on it returns to the list.
  a.ck.view = 1;
  frames();
  ui::node* needs = keyed("c-needs");
  ASSERT_NE(needs, nullptr);
  // The bounds are copied out before the click, because the frames that follow may rebuild the
  // tree the node belongs to.
  const ui::Rect r = needs->Bounds();
  win.click(r.X + r.W / 2, r.Y + r.H / 2);
  frames();
  EXPECT_EQ(a.ck.view, 0);
  EXPECT_FALSE(a.ck.needsOnly) << "the first click only leaves the board";
}

// Stacked, with the focus view shown, the hint line names back, the allow chord and typing.
APP_TEST(CockpitCard, TheStackedFocusNamesTheAllowChord) {
  scene s;
  App& a = *s.a;
  a.ck.open = true;
  a.ck.loaded = true;
  a.side.rowW = 600;
  // There is no attention item here: the state needs_input alone is enough for the focus view to
  // name the allow chord.
  a.ck.agents = {agent("p1", "needs_input")};
  const palette pal = ownLook(false)->pal;
  ui::testing::fieldWindow win([&](ui::Context& c) {
    ui::Column(c).Fill().Children([&] { a.cockpitCard(c, pal, c.TitleBar(), 1); });
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }, 600, 700);
  auto frames = [&] {
    for (int i = 0; i < 3; i++) {
      win.clock.Advance(std::chrono::milliseconds(16));
      win.frame();
    }
  };
  // Matches a node's whole text, so the key and the words of a hint have to be looked for
  // separately, as below.
  auto shows = [&](const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) { return n->ls.text == text; }) != nullptr;
  };
  // ck.stacked is worked out while drawing, from the width of 600, which is under 680. A frame
  // must pass before it can be checked or the focus view asked for.
  frames();
  ASSERT_TRUE(a.ck.stacked);
  a.ck.stackFocus = true;
  frames();
  EXPECT_TRUE(shows(loc::CockpitHintBack()));
  EXPECT_TRUE(shows(chordName(0)));
  EXPECT_TRUE(shows(loc::CockpitHintAllow()));
  EXPECT_TRUE(shows(loc::CockpitTypeToReply()));
}

}  // namespace
}  // namespace dravo::app::testing
