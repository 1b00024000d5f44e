// The scrollback browser: a capture reply turned into commands, the keys over the list and
// the filter, copying and typing a command again, the capture request and its reply, and the
// dialog's rows and output.

#include "cmd/dravo/tools/scrollback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/keys_test.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using json = nlohmann::json;

// Tests the scrollback browser from the capture reply to the drawn dialog. The cases for parsing
// and keys work on the state directly, with openWith supplying a fixed list of three commands; the
// capture case runs openScrollback against a scripted daemon reply. The two cases on closing send
// real key and text events through a window, since the hand-over of the keyboard happens between
// frames. The last two draw the dialog and look through its node tree for texts and colours. The
// helper here builds one command entry of a reply, and a null exit stands for a code the daemon
// did not give.
json cmd(std::string line, json exit, bool finished, int lines) {
  return {{"cmdline", std::move(line)}, {"exit_code", std::move(exit)}, {"finished", finished}, {"lines", lines}};
}

TEST(Scrollback, ParsesCaptures) {
  // One reply with the commands expected from it; the three lists run in parallel, newest first,
  // while the reply lists its commands oldest first.
  struct row {
    std::string name;
    json reply;
    std::vector<std::string> cmdlines;  // newest first
    std::vector<std::vector<std::string>> outputs;
    std::vector<int> exits;
  };
  // The counts include the prompt line: 3 and 2 split the first content into P1 O1 O2 and P2 O3.
  // In the third row the unused prompt uses up P0, so the next command's output is still O1. The
  // last three replies must all give an empty list.
  const row rows[] = {
      {"P1 O1 O2 P2 O3",
       {{"content", "P1\nO1\nO2\nP2\nO3\n"},
        {"command_marks", true},
        {"commands", {cmd("one", 0, true, 3), cmd("two", 2, true, 2)}}},
       {"two", "one"},
       {{"O3"}, {"O1", "O2"}},
       {2, 0}},
      {"a count past the end gets what is left",
       {{"content", "P1\nO1"}, {"command_marks", true}, {"commands", {cmd("one", nullptr, true, 9)}}},
       {"one"},
       {{"O1"}},
       {-1}},
      {"an unused prompt is skipped, its lines too",
       {{"content", "P0\nP1\nO1\n"},
        {"command_marks", true},
        {"commands", {cmd("", nullptr, false, 1), cmd("one", 1, true, 2)}}},
       {"one"},
       {{"O1"}},
       {1}},
      {"no marks", {{"content", "x\n"}, {"command_marks", false}, {"commands", {cmd("a", 0, true, 1)}}}, {}, {}, {}},
      {"no commands", {{"content", "x\n"}, {"command_marks", true}, {"commands", json::array()}}, {}, {}, {}},
      {"not an object", "text", {}, {}, {}},
  };
  for (const row& r : rows) {
    const std::vector<scrollCommand> got = parseCapture(r.reply.dump());
    // Stops the test on a wrong count, because the loop below indexes the expected lists by got's
    // size.
    ASSERT_EQ(got.size(), r.cmdlines.size()) << r.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].cmdline, r.cmdlines[i]) << r.name;
      EXPECT_EQ(got[i].output, r.outputs[i]) << r.name;
      EXPECT_EQ(got[i].exit, r.exits[i]) << r.name;
    }
  }
  // Text that is not valid JSON, which the table cannot hold since its replies are dumped from
  // json values.
  EXPECT_TRUE(parseCapture("{").empty());
}

// A browser open on p1 with commands "make" (100 lines), "ls", "git status" (running),
// newest first.
void openWith(App& a) {
  a.sbr = scrollBrowser{};
  a.sbr.open = true;
  a.sbr.pane = "p1";
  // Placed last as the oldest, so it has index 2; its 100 lines are what the scrolling checks and
  // the output window need.
  scrollCommand make{"make", 2, true, {}};
  for (int i = 1; i <= 100; ++i) make.output.push_back("out " + std::to_string(i));
  a.sbr.cmds = {scrollCommand{"git status", -1, false, {"On branch main"}}, scrollCommand{"ls", 0, true, {"a", "b"}},
                make};
}

// Calls scrollbackKey with key names directly, without a window or its input handling.
void keys(App& a, std::initializer_list<const char*> ks) {
  for (const char* k : ks) a.scrollbackKey(k);
}

// One browser is carried through all the steps, so each check builds on the selection, filter and
// copied text left by the ones before.
APP_TEST(Scrollback, Keys) {
  testing::emulator lib;
  testing::scene s;
  App& a = *s.a;
  openWith(a);
  keys(a, {"j", "j", "j"});
  EXPECT_EQ(a.sbr.sel, 2) << "stops at the last";
  keys(a, {"J", "J"});
  // Two steps of 3 lines.
  EXPECT_EQ(a.sbr.skip, 6);
  keys(a, {"K"});
  EXPECT_EQ(a.sbr.skip, 3);
  // From 3, forty steps would reach 123; the limit is 99, the index of the last line.
  for (int i = 0; i < 40; ++i) a.scrollbackKey("J");
  EXPECT_EQ(a.sbr.skip, 99) << "the last line at the top";
  keys(a, {"k"});
  EXPECT_EQ(a.sbr.sel, 1);
  // Moving to another command starts its output from the top.
  EXPECT_EQ(a.sbr.skip, 0);
  keys(a, {"G"});
  EXPECT_EQ(a.sbr.sel, 2);
  keys(a, {"g", "j", "y"});
  EXPECT_EQ(a.copyText, "a\nb");
  // Two letters and the line break between them.
  EXPECT_EQ(a.sbr.message, loc::ScrollbackCopied("3"));
  keys(a, {"c"});
  EXPECT_EQ(a.copyText, "ls");
  keys(a, {"x"});
  EXPECT_EQ(a.sbr.message, "") << "every key clears the message";

  // The filter keeps matching command lines, newest first, and starts at the top.
  keys(a, {"/", "s", "t"});
  EXPECT_TRUE(a.sbr.filter);
  EXPECT_EQ(a.sbr.query, "st");
  // Only "git status" contains s and then t; the result is an index into cmds.
  EXPECT_EQ(a.sbr.shown(), (std::vector<int>{0}));
  // The query goes from "st" to "s", then "s " and back to "s"; enter leaves the prompt without
  // clearing it.
  keys(a, {"backspace", "space", "backspace", "enter"});
  EXPECT_FALSE(a.sbr.filter);
  EXPECT_EQ(a.sbr.query, "s") << "enter keeps it";
  // Both "git status" and "ls" contain an s, "make" does not.
  EXPECT_EQ(a.sbr.shown(), (std::vector<int>{0, 1}));
  keys(a, {"/", "m", "esc"});
  EXPECT_EQ(a.sbr.query, "") << "esc clears it";
  EXPECT_EQ(a.sbr.shown().size(), 3u);

  // Enter types the command without running it and closes.
  testing::fakeEntry(s, "p1");
  auto conn = testing::fakeEntry(s, "p1");
  // The filter keys put the selection back to 0, so one j reaches "ls".
  keys(a, {"j", "enter"});
  EXPECT_FALSE(a.sbr.open);
  EXPECT_FALSE(a.koIdle()) << "the keyboard goes back to the terminal";
  // The paste reaches the connection a little later, so the check waits for it. Exactly "ls" also
  // proves that no newline was sent.
  EXPECT_TRUE(base::testutil::Eventually([&] { return conn->got() == "ls"; })) << conn->got();

  // An empty list: keys that need a command do nothing; q closes.
  a.later.clear();
  a.sbr = scrollBrowser{};
  a.sbr.open = true;
  keys(a, {"y", "c", "J", "enter"});
  EXPECT_TRUE(a.sbr.open);
  // Still the text copied earlier: neither y nor c has a command to copy from.
  EXPECT_EQ(a.copyText, "ls");
  keys(a, {"q"});
  EXPECT_FALSE(a.sbr.open);
}

// Runs the request through a fake method handler: first without a selected session, then for p1,
// then for a shell without marks, and last with the pane changed while the reply is on its way.
APP_TEST(Scrollback, CapturesTheFocusedPane) {
  testing::quietDaemon daemon;
  const json reply = {{"content", "P1\nO1\nO2\nP2\nO3\n"},
                      {"command_marks", true},
                      {"commands", {cmd("one", 0, true, 3), cmd("two", 2, true, 2)}}};
  // Captured by reference, so changing it later changes the next reply.
  bool marks = true;
  testing::methodLog log([&](const std::string&, const base::json::Value&) {
    json r = reply;
    r["command_marks"] = marks;
    return base::Result<base::json::Raw>(base::json::Raw{r.dump()});
  });
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  App& a = *s.a;
  a.local()->cl = daemon.client();
  proto::Session ses;
  ses.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  ses.Panes = {p};
  ses.Focus = "p1";
  a.st.Sessions = {ses};
  // The session exists but is not selected, so nothing opens and no request is sent.
  a.openScrollback();
  EXPECT_FALSE(a.sbr.open) << "no session selected";
  a.selected = "s1";
  a.openScrollback();
  EXPECT_TRUE(a.sbr.open);
  EXPECT_TRUE(a.sbr.loading);
  ASSERT_TRUE(s.until([&] { return !a.sbr.loading; }));
  // One request in all, which also shows that the first call sent none.
  ASSERT_EQ(log.sent().size(), 1u);
  // The logged entry has five characters before the JSON of the call; the rest must carry the
  // pane, the session and both limits.
  EXPECT_EQ(json::parse(log.sent()[0].substr(5)),
            (json{{"verb", "capture-pane"},
                  {"session", "s1"},
                  {"args", {{"window", "p1"}, {"commands", 200}, {"lines", 20000}}}}));
  ASSERT_EQ(a.sbr.cmds.size(), 2u);
  // The newest command comes first, though the reply lists it last.
  EXPECT_EQ(a.sbr.cmds[0].output, std::vector<std::string>{"O3"});

  marks = false;
  a.openScrollback();
  // Checked before the reply arrives: opening itself must drop the old commands.
  EXPECT_TRUE(a.sbr.cmds.empty()) << "reopening captures again";
  ASSERT_TRUE(s.until([&] { return !a.sbr.loading; }));
  EXPECT_EQ(a.sbr.message, loc::ScrollbackNoMarks());

  // A reply for a pane no longer shown is dropped.
  a.openScrollback();
  // Changed after the request left with p1, so the reply's pane no longer matches the browser's.
  a.sbr.pane = "other";
  ASSERT_TRUE(s.until([&] { return log.sent().size() == 3; }));
  // Turns the loop up to twenty more times to let the reply be delivered. Since the callback
  // returns before it clears loading, the flag still being set is the sign that the reply was
  // dropped.
  for (int i = 0; i < 20 && a.sbr.loading; ++i) s.until([] { return true; });
  EXPECT_TRUE(a.sbr.loading);
}

// q closes the browser, but its key box keeps the keyboard until the terminal takes it: keys
// typed in between are kept for the pane, and the q itself is not typed.
APP_TEST(Scrollback, KeysTypedAsItClosesAreKeptForThePane) {
  testing::keyScene f;
  App& a = f.a;
  f.body = [&](ui::Context& c) {
    if (a.sbr.open) a.scrollbackView(c, ownLook(false)->pal);
  };
  f.frame();
  openWith(a);
  // The pane of this scene is "p", not the "p1" that openWith sets.
  a.sbr.pane = "p";
  f.frame();
  f.frame();
  // No hold may be active beforehand, or the queued keys below could not be put down to closing
  // the browser.
  ASSERT_TRUE(a.koIdle());
  // Each letter comes as a key press followed by its text. The press of q closes the browser, so
  // its text arrives when it is already closed and must still not be queued.
  for (char ch : std::string("qec")) {
    f.win.key(ui::KeyLetter(ch));
    f.win.text(ui::surface::TextInserted, std::string(1, ch));
    // Checked inside the loop, so that e and c are known to be typed after closing and before
    // another frame.
    if (ch == 'q') {
      ASSERT_FALSE(a.sbr.open);
    }
  }
  EXPECT_EQ(f.queued(), (std::vector<std::string>{"e", "c"}));
}

// The frame after q drops the browser's key element; a key typed after it must find the
// pane's terminal with the keyboard, not an element that is gone.
APP_TEST(Scrollback, TheFrameAfterClosingHandsTheKeyboardToThePane) {
  testing::keyScene f;
  App& a = f.a;
  // The pane's terminal is part of the scene here, so there is an element that can take the
  // keyboard back.
  f.paneShown = true;
  std::string where;
  f.body = [&](ui::Context& c) {
    if (a.sbr.open) a.scrollbackView(c, ownLook(false)->pal);
    where = a.ref("p").Focused(c) ? "pane" : a.ko.ref.Focused(c) ? "sink" : "elsewhere";
  };
  f.frame();
  openWith(a);
  a.sbr.pane = "p";
  f.frame();
  f.frame();
  // Proves that the browser really took the keyboard; otherwise the final check could pass without
  // any hand-over.
  ASSERT_EQ(where, "elsewhere") << "the browser has it";
  f.win.key(ui::KeyLetter('q'));
  f.win.text(ui::surface::TextInserted, "q");
  ASSERT_FALSE(a.sbr.open);
  f.frame();
  f.frame();
  EXPECT_EQ(where, "pane");
}

APP_TEST(Scrollback, DialogShowsMarksAndForty) {
  testing::scene s;
  App& a = *s.a;
  ui::testing::fieldWindow win([&](ui::Context& c) {
    a.scrollbackView(c, ownLook(false)->pal);
    // Runs the work the app deferred during the frame. It is moved out first, so a function that
    // defers more does not change the vector being walked.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }, 1000, 800);
  openWith(a);
  // Selects "make" and scrolls 10 lines, which puts "out 11" at the top.
  a.sbr.sel = 2;
  a.sbr.skip = 10;
  win.frame();
  // Collects texts in drawing order, parents before children, so they can be compared as one list.
  // A null start gives an empty list.
  auto texts = [&](ui::node* from) {
    std::vector<std::string> out;
    std::function<void(ui::node*)> walk = [&](ui::node* n) {
      if (n->ls.kind == ui::kindText) out.push_back(n->ls.text);
      for (ui::node* ch = n->first; ch; ch = ch->next) walk(ch);
    };
    if (from) walk(from);
    return out;
  };
  auto keyed = [&](std::string_view key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  };
  const std::vector<std::string> list = texts(keyed("cmds"));
  // Each row gives its mark and then its command line: still running, exit 0, exit 2.
  EXPECT_EQ(list, (std::vector<std::string>{"…", "git status", "✓", "ls", "2", "make"}));
  const std::vector<std::string> out = texts(keyed("out"));
  // The row limit and not the output's end stops the list: 90 lines are left after the skip. The
  // texts end in the space that the view adds.
  ASSERT_EQ(out.size(), 40u);
  EXPECT_EQ(out.front(), "out 11 ");
  EXPECT_EQ(out.back(), "out 50 ");
  const palette pal = ownLook(false)->pal;
  // Searched under the list only, so a "2" elsewhere in the dialog cannot match.
  ui::node* two = ui::testing::findNode(keyed("cmds"), [](ui::node* n) { return n->ls.text == "2"; });
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->ts.color, pal.danger);

  // Escape through the dialog closes it and gives the keyboard back.
  win.press(ui::KeyEscape);
  win.frame();
  EXPECT_FALSE(a.sbr.open);
}

APP_TEST(Scrollback, TheSelectedRowTakesTheAccentAtFifteenPercent) {
  // An opaque accent looks the same however often its alpha is applied; only the half-transparent
  // one can show it being applied twice.
  for (uint8_t alpha : {uint8_t(255), uint8_t(128)}) {
    SCOPED_TRACE(int(alpha));
    testing::scene s;
    App& a = *s.a;
    palette pal = ownLook(false)->pal;
    pal.accent.A = alpha;
    ui::testing::fieldWindow win([&](ui::Context& c) { a.scrollbackView(c, pal); }, 1000, 800);
    openWith(a);
    a.sbr.sel = 1;
    win.frame();
    ui::node* cmds = ui::testing::findNode(win.rt->c.root, [](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == "cmds";
    });
    ASSERT_NE(cmds, nullptr);
    // The selected row is the only one given a background, so the first node under the list with a
    // visible one is that row.
    ui::node* row = ui::testing::findNode(cmds, [](ui::node* n) { return n->bg.A != 0; });
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->bg, pal.accent.Alpha(0.15f)) << "the accent's own alpha counts once";
  }
}

}  // namespace
}  // namespace dravo::app
