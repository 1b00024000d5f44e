// The thread drawn on a headless window: the reading column's side padding, the titles of
// reads and orphan results, folds kept across rebuilds, and an edit's diff cut at 12 lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/reply.h"
#include "cmd/dravo/thread/thread.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using transcript::Entry;

// Leaves ToolID empty. A test that wants the call joined with a result sets the same ToolID on
// both entries.
Entry call(std::string id, std::string tool, std::string target) {
  Entry e;
  e.ID = std::move(id);
  e.Kind = "tool_call";
  e.Tool = std::move(tool);
  e.Target = std::move(target);
  return e;
}

Entry say(std::string id, std::string text) {
  Entry e;
  e.ID = std::move(id);
  e.Kind = "text";
  e.Role = "assistant";
  e.Text = std::move(text);
  return e;
}

transcript::Hunk hunk(int oldStart, int newStart, const std::vector<std::string>& ops) {
  transcript::Hunk h;
  h.OldStart = oldStart;
  h.NewStart = newStart;
  for (size_t i = 0; i < ops.size(); i++) h.Lines.push_back({ops[i], "line " + std::to_string(i), {}});
  return h;
}

// Draws threadView alone over a thread made by hand. The thread is stored under the session and
// window of ag, so threadView finds it in the cache and does not start a fetch. The build function
// holds this, so the object must stay where it was made.
struct threadWin {
  threadWin(float w, std::vector<Entry> entries) : win([this](ui::Context& c) { build(c); }, w, 1400) {
    App& a = *s.a;
    a.ck.focusW = w;
    ag.Window = "p1";
    ag.Session = "s1";
    ag.Harness = "claude-code";
    ag.State = "idle";
    t = std::make_shared<ckThread>();
    t->agent = ag;
    t->entries = std::move(entries);
    // Turns the entries into the items that threadView draws; without it the thread would count as
    // empty.
    ckRebuild(*t);
    a.ck.threads[threadKey("s1", "p1")] = t;
  }
  void build(ui::Context& c) {
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] { s.a->threadView(c, pal, ag); });
  }
  // Moves the clock before drawing, so a test that depends on an exact age calls win.frame()
  // instead.
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  // Matches text keys only, and checks the kind before reading the text. Entry IDs work as names
  // here, since an item's key comes from its entry: "a1", "c1".
  ui::node* find(std::string_view key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  // Compares the whole text of a node, so a part of a title does not match.
  bool shows(const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  }
  // The texts under a node, in tree order.
  std::vector<std::string> texts(ui::node* n) {
    std::vector<std::string> out;
    // The predicate returns false for each node, so the search never stops early and visits the
    // whole subtree.
    ui::testing::findNode(n, [&](ui::node* x) {
      if (x->ls.kind == ui::kindText) out.push_back(x->ls.text);
      return false;
    });
    return out;
  }
  // Clicks the middle of the node and draws one frame. The handlers flip their state while
  // drawing, so the changed view may need one more frame.
  void clickOn(ui::node* n) {
    const ui::Rect r = n->Bounds();
    win.click(r.X + r.W / 2, r.Y + r.H / 2);
    frame();
  }

  // Members are built in this order and destroyed in reverse, so the window goes before the scene,
  // agent and thread that its build function reaches.
  testing::scene s;
  client::Agent ag;
  std::shared_ptr<ckThread> t;
  ui::testing::fieldWindow win;
};

// A thread without items: a spinner first, then "No messages yet", then the failure block
// while a first load drags on; unsupported and failed threads and a missing transcript each
// say what they are; under a card only a gap shows.
APP_TEST(ThreadView, StatesWithoutItems) {
  // Each row sets the thread's flags and names what must show. Empty strings are not checked, and
  // button holds the key of any element to find, the gap under a card included.
  struct row {
    const char* name = "";
    bool loading = false;
    int agoMs = 0;
    bool unsupported = false, failed = false, card = false, missing = false;
    std::string err = "";
    std::string title = "", detail = "", button = "";  // no title and no button: the spinner
  };
  const std::vector<row> table = {
      {.name = "first second", .loading = true, .agoMs = 500},
      {.name = "slow", .loading = true, .agoMs = 2000, .title = loc::CockpitThreadEmpty()},
      {.name = "too slow", .loading = true, .agoMs = 6000, .err = "late", .title = loc::CockpitThreadFailed(),
       .detail = "late", .button = "retry"},
      {.name = "unsupported", .unsupported = true, .title = loc::CockpitThreadUnsupported("claude"),
       .detail = loc::CockpitThreadUnsupportedDetail(), .button = "open-pane"},
      {.name = "failed", .failed = true, .err = "boom", .title = loc::CockpitThreadFailed(), .detail = "boom",
       .button = "retry"},
      {.name = "no transcript yet", .err = loc::CockpitNoTranscript(), .title = loc::CockpitThreadEmpty()},
      {.name = "no integration", .missing = true, .err = loc::CockpitNoTranscript(), .title = loc::CockpitNoTranscript(),
       .detail = loc::CockpitNoTranscriptDetail()},
      {.name = "under a card", .loading = true, .agoMs = 200, .card = true, .button = "thread-card-gap"},
  };
  // A new window for each row, so no fold state or cached thread carries over.
  for (const row& r : table) {
    threadWin f(900, {});
    App& a = *f.s.a;
    a.integReading = true;  // the integration states are the table's, not the command line's
    // Keyed by the agent's harness. It changes the outcome only for the rows whose err is the
    // missing transcript text.
    a.integMissing["claude-code"] = r.missing;
    f.t->loading = r.loading;
    f.t->unsupported = r.unsupported;
    f.t->failed = r.failed;
    f.t->err = r.err;
    // Sets the load back from the window's own clock, which then stands still until the draw, so
    // 500, 2000 and 6000 ms fall exactly on their sides of the 1 s and 5 s limits.
    f.t->loadedAt = f.win.clock.Now() - std::chrono::milliseconds(r.agoMs);
    a.ck.cardShown = r.card;
    f.win.frame();
    if (!r.title.empty()) {
      EXPECT_TRUE(f.shows(r.title)) << r.name;
    }
    if (!r.detail.empty()) {
      EXPECT_TRUE(f.shows(r.detail)) << r.name;
    }
    if (!r.button.empty()) {
      EXPECT_NE(f.find(r.button), nullptr) << r.name;
    }
    // Only the "first second" row has neither title nor button. The spinner has no key or text to
    // find, so the test shows that the empty block is absent.
    if (r.title.empty() && r.button.empty()) {
      EXPECT_EQ(f.find("thread-empty"), nullptr) << r.name;
      EXPECT_FALSE(f.shows(loc::CockpitThreadEmpty())) << r.name;
    }
    if (r.card) {
      EXPECT_EQ(f.find("thread-empty"), nullptr) << r.name;
    }
  }
}

APP_TEST(ThreadView, TheReadingColumnIsCentred) {
  // The wide window leaves the row 1000 - 240 = 760, the narrow one 700 - 56 = 644. These floats
  // are exact, so plain equality works.
  for (auto [w, side] : {std::pair{1000.0f, 120.0f}, std::pair{700.0f, 28.0f}}) {
    threadWin f(w, {say("a1", "Hello there")});
    for (int i = 0; i < 3; i++) f.frame();
    ui::node* row = f.find("a1");
    ASSERT_NE(row, nullptr) << w;
    EXPECT_EQ(row->Bounds().X, side) << w;
    EXPECT_EQ(row->Bounds().W, w - 2 * side) << w;
  }
}

APP_TEST(ThreadView, TitlesOfReadsAndResults) {
  // A result whose ToolID matches no call, with nothing but blanks as its text: it gets the
  // general title and the "no output" line.
  Entry orphan;
  orphan.ID = "r9";
  orphan.Kind = "tool_result";
  orphan.ToolID = "gone";
  orphan.Text = "  \n ";
  threadWin f(900, {call("c1", "Read", "a.go"), call("c2", "Read", "b.go"), call("c3", "Grep", "TODO"), say("a1", "x"),
                    orphan});
  // A result that has not failed starts folded and its body is not built, so it is opened
  // beforehand.
  f.t->open["r9"] = true;
  for (int i = 0; i < 3; i++) f.frame();
  EXPECT_TRUE(f.shows("Read 2 · Grep"));
  EXPECT_TRUE(f.shows("a.go, b.go, TODO"));
  EXPECT_TRUE(f.shows(loc::CockpitResult()));
  EXPECT_TRUE(f.shows(loc::CockpitNoOutput()));
}

APP_TEST(ThreadView, AFailedToolOpensAndStaysFoldedOnceFolded) {
  Entry bad = call("c1", "Bash", "make");
  // The shared ToolID joins the result to its call. The joined item keeps the call's key, "c1",
  // and takes its error status from the result.
  bad.ToolID = "t1";
  Entry res;
  res.ID = "r1";
  res.Kind = "tool_result";
  res.ToolID = "t1";
  res.Status = "error";
  res.Text = "boom";
  Entry good = call("c2", "Bash", "ls");
  threadWin f(900, {bad, res, say("a1", "then"), good});
  for (int i = 0; i < 3; i++) f.frame();
  EXPECT_TRUE(f.shows("boom")) << "a failure shows its output";
  EXPECT_FALSE(f.t->open["c2"]) << "a success stays folded";
  ui::node* item = f.find("c1");
  ASSERT_NE(item, nullptr);
  // Every fold names its head "h", so the search starts from the item and not from the root.
  ui::node* head = ui::testing::findNode(item, [](ui::node* n) {
    const ui::ElementKey k = n->key.view();
    return k.kind() == ui::ElementKey::kText && k.text() == "h";
  });
  ASSERT_NE(head, nullptr);
  f.clickOn(head);
  // The click is noticed while a frame is being drawn with the old state; this further frame draws
  // the item folded.
  f.frame();
  EXPECT_FALSE(f.shows("boom"));
  EXPECT_TRUE(f.t->shut["c1"]);
  // The rebuild makes the items anew, but open and shut belong to the thread. The call is still a
  // failure, and only its key in shut keeps it from opening again.
  ckRebuild(*f.t);
  for (int i = 0; i < 3; i++) f.frame();
  EXPECT_FALSE(f.shows("boom")) << "folded by the person across a rebuild";
}

APP_TEST(ThreadView, AnEditStopsAfterTwelveLines) {
  Entry ed = call("e1", "Edit", "");
  ed.Diff = transcript::Diff{};
  ed.Diff->File = "a.txt";
  // The counts are set by hand although the hunks hold context lines only, because the head prints
  // these fields and does not count lines.
  ed.Diff->Added = 2;
  ed.Diff->Removed = 0;
  // Sixteen lines against a limit of 12: the cut keeps all 8 of the first hunk, numbered 1 to 8,
  // and 4 of the second, 101 to 104, with "⋯" between the hunks.
  ed.Diff->Hunks = {hunk(1, 1, std::vector<std::string>(8, " ")), hunk(101, 101, std::vector<std::string>(8, " "))};
  Entry small = call("e2", "Edit", "");
  small.Diff = transcript::Diff{};
  small.Diff->File = "b.txt";
  small.Diff->Removed = 1;
  small.Diff->Hunks = {hunk(10, 12, {" ", "-", "+", " "})};
  threadWin f(900, {ed, say("a1", "and"), small});
  for (int i = 0; i < 3; i++) f.frame();
  ui::node* first = f.find("e1");
  ASSERT_NE(first, nullptr);
  std::vector<std::string> got = f.texts(first);
  auto has = [&](const std::string& s) { return std::ranges::find(got, s) != got.end(); };
  EXPECT_TRUE(has("8"));
  EXPECT_TRUE(has("⋯"));
  EXPECT_TRUE(has("104"));
  EXPECT_FALSE(has("105"));
  EXPECT_TRUE(has(loc::CockpitShowAllLines(16)));
  EXPECT_TRUE(has("+2"));
  EXPECT_FALSE(has("−0"));

  ui::node* second = f.find("e2");
  ASSERT_NE(second, nullptr);
  std::vector<std::string> numbers;
  for (const std::string& s : f.texts(second)) {
    if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0])) && s.find(' ') == std::string::npos) numbers.push_back(s);
  }
  // Old lines start at 10 and new ones at 12. Context shows its new number, 12, and moves both on;
  // the removed line shows old 11, the added one new 13, and the last context line new 14.
  EXPECT_EQ(numbers, (std::vector<std::string>{"12", "11", "13", "14"}));
  EXPECT_FALSE(f.shows(loc::CockpitShowAllLines(4)));

  // Show all stays in force and folding keeps across rebuilds.
  ui::node* all = ui::testing::findNode(first, [](ui::node* n) {
    const ui::ElementKey k = n->key.view();
    return k.kind() == ui::ElementKey::kText && k.text() == "all";
  });
  ASSERT_NE(all, nullptr);
  // Sets the "e1+all" flag on the thread. After the rebuild the second hunk runs to its eighth
  // line, 101 + 7 = 108.
  f.clickOn(all);
  ckRebuild(*f.t);
  for (int i = 0; i < 3; i++) f.frame();
  got = f.texts(f.find("e1"));
  EXPECT_TRUE(std::ranges::find(got, "108") != got.end());
}

// A hunk the transcript starts at the top of int counts on past it rather than wrapping.
APP_TEST(ThreadView, LineNumbersPastTheTopOfInt) {
  Entry ed = call("e1", "Edit", "");
  ed.Diff = transcript::Diff{};
  ed.Diff->File = "a.txt";
  ed.Diff->Added = 1;
  ed.Diff->Removed = 1;
  // Both sides start at 2147483647. The context line shows that number and moves both on, so the
  // added and the removed line each show 2147483648, one more than an int holds.
  ed.Diff->Hunks = {hunk(INT_MAX, INT_MAX, {" ", "+", "-"})};
  threadWin f(900, {ed});
  for (int i = 0; i < 3; i++) f.frame();
  ui::node* n = f.find("e1");
  ASSERT_NE(n, nullptr);
  std::vector<std::string> numbers;
  for (const std::string& s : f.texts(n)) {
    if (s.size() > 5 && std::ranges::all_of(s, [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); })) {
      numbers.push_back(s);
    }
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"2147483647", "2147483648", "2147483648"}));
}

// The reply box alone, for an agent.
struct replyWin {
  // ag and the scene are declared before the window, so both exist when it is built and outlast
  // it.
  explicit replyWin(client::Agent who) : ag(std::move(who)), win([this](ui::Context& c) { build(c); }, 900, 600) {
    s.a->ck.focusW = 900;
  }
  void build(ui::Context& c) {
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] { s.a->replyBox(c, pal, ag); });
  }
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  bool shows(const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  }
  testing::scene s;
  client::Agent ag;
  ui::testing::fieldWindow win;
};

// Host stays empty, which makes this an agent of the same machine. The tests use its Key() to
// reach the queue.
client::Agent local() {
  client::Agent ag;
  ag.Window = "p1";
  ag.Session = "s1";
  ag.Name = "claude";
  return ag;
}

// Drawing must leave no trace for such an agent: no draft entry, no reference to a box and no send
// button.
APP_TEST(ThreadReplyView, NoBoxForAnotherMachinesAgent) {
  client::Agent far = local();
  far.Host = "far";
  replyWin f(far);
  for (int i = 0; i < 2; i++) f.frame();
  EXPECT_TRUE(f.s.a->replyState().drafts.empty());
  EXPECT_EQ(f.s.a->replyRef(), nullptr);
  EXPECT_FALSE(f.shows(loc::CockpitSend()));
}

APP_TEST(ThreadReplyView, WhenSendNowShows) {
  replyWin f(local());
  ckReply& r = f.s.a->replyState();
  const std::string key = local().Key();
  // Three queued messages that differ in what the app knows: q1 waits and has its full text in
  // r.texts, q2 waits without one, and q3 has its text but is already being delivered. So only q1
  // can be sent now, while all three can be cancelled.
  r.queued[key] = {{"q1", "p1", "known", "human", "waiting"},
                   {"q2", "p1", "with a picture", "human", "waiting"},
                   {"q3", "p1", "typing", "human", "delivering"}};
  r.texts["q1"] = "known in full";
  r.texts["q3"] = "typing in full";
  for (int i = 0; i < 3; i++) f.frame();
  EXPECT_TRUE(f.shows(loc::CockpitSend()));
  EXPECT_NE(f.s.a->replyRef(), nullptr);
  // Counts every node with the label; shows would stop at the first and could not tell one button
  // from three.
  auto buttons = [&](const std::string& label) {
    int n = 0;
    ui::testing::findNode(f.win.rt->c.root, [&](ui::node* x) {
      if (x->ls.kind == ui::kindText && x->ls.text == label) n++;
      return false;
    });
    return n;
  };
  EXPECT_EQ(buttons(loc::CockpitSendNowButton()), 1) << "only the text this app queued, not being typed";
  EXPECT_EQ(buttons(loc::CockpitCancelQueued()), 3);
  EXPECT_TRUE(f.shows(loc::CockpitQueuedDelivering()));

  // While a card waits, every row says so and offers only Drop.
  client::AttentionItem it;
  it.ID = "i1";
  it.Kind = "question";
  // Session and window are those of the agent, which ties the card to this reply box.
  it.Session = "s1";
  it.Window = "p1";
  f.s.a->ck.items = {it};
  for (int i = 0; i < 2; i++) f.frame();
  EXPECT_EQ(buttons(loc::CockpitSendNowButton()), 0);
  EXPECT_EQ(buttons(loc::CockpitWaitsForAnswer()), 3);
}

}  // namespace
}  // namespace dravo::app
