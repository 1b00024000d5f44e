// The palette's dialog and the confirmation on a headless window with a text system: the
// keys that move through the entries, Enter on the query typed in the same frame, the group
// headings and the scroll back to the first one, the widths, closing with and without a
// choice, the empty texts, what a confirmation runs and where its keyboard goes, and the
// warm-up's wait.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/internal/text/linuxfixture_test.h"
#include "vexa/ui/fieldwin_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;

// Builds a confirmation that is already open, so the next frame draws it. The detail, the second
// action and its callback keep their defaults; a test that needs them sets them on the result. A
// null run is fine as long as the test never chooses the action.
confirmation asking(std::string title, std::string action, bool destroy, std::function<void()> run) {
  confirmation q;
  q.open = true;
  q.title = std::move(title);
  q.action = std::move(action);
  q.destroy = destroy;
  q.run = std::move(run);
  return q;
}

struct palRec : testing::recorder {};

// An App whose window draws the palette and the confirmation over an empty page, then runs
// the deferred work as the frame does.
struct palWin {
  // The window's callback captures this, so a palWin must stay where it was built. Nothing is
  // drawn until a test asks for a frame, which leaves it free to set the app's state first.
  explicit palWin(float w = 1000, float h = 700)
      : s({}, std::make_unique<palRec>()),
        rec(static_cast<palRec*>(s.rec)),
        win([this](ui::Context& c) { build(c); }, w, h) {
    // The keys the dialog drops, beside what the scene already records.
    keyAudit = [prev = keyAudit, rec = rec](std::string_view event, std::string_view what, std::string_view why) {
      // The hook that was installed before runs first, so the scene's own records go on. Only
      // drops are added, in the form "drop [y] sheet confirm", which the typing test compares word
      // for word.
      if (prev) prev(event, what, why);
      if (event == "drop") rec->note("drop [" + std::string(what) + "] " + std::string(why));
    };
  }

  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pc = lookFor(c)->pal;
    ui::Column(c).Key("page").Fill();
    // A custom body replaces both views, so a test that sets one has to call the view it wants
    // itself.
    if (custom) {
      custom(c, pc);
    } else {
      a.paletteView(c, pc);
      a.confirmView(c, pc);
    }
    // The list is moved out before anything runs: a deferred action may defer more work, and
    // growing the vector being walked would invalidate the loop. Such work lands in the emptied
    // list and runs at the end of the next frame.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  // Each step moves the clock 16 ms and then draws, so the default of four covers 64 ms and also
  // runs what the earlier frames deferred.
  void frames(int n = 4) {
    for (int i = 0; i < n; i++) {
      win.advance(16ms);
      win.frame();
    }
  }
  // Draws after the key, so callers read settled state. A test that needs two inputs within one
  // frame goes to win.key directly.
  void key(ui::Key k, ui::Modifiers m = 0) {
    win.key(k, m);
    frames();
  }
  // A palette of custom entries, each noting its title when chosen.
  void entries(const std::vector<std::string>& titles) {
    App& a = *s.a;
    // The reset comes before the entries and also leaves the palette open, which the test without
    // entries relies on. An index or a query has to be set after this call.
    a.resetPalette();
    std::vector<paletteItem> items;
    for (const auto& t : titles) {
      paletteItem it;
      it.title = t;
      // The title is captured by value because the entry outlives the caller's list.
      it.run = [r = rec, t] { r->note("ran " + t); };
      items.push_back(std::move(it));
    }
    a.pal.custom = std::move(items);
    a.pal.customLabel = "Pick one";
  }
  ui::node* find(const std::function<bool(ui::node*)>& pred) { return ui::testing::findNode(win.rt->c.root, pred); }
  // Looks for an element's label, as buttons and panels carry, while text() below wants a text
  // node whose whole string is equal. Both give null when nothing matches, which tests use to
  // prove absence.
  ui::node* labelled(const std::string& label) {
    return find([&](ui::node* n) { return n->label == label; });
  }
  ui::node* text(const std::string& t) {
    return find([&](ui::node* n) { return n->ls.kind == ui::kindText && n->ls.text == t; });
  }
  void clickOn(ui::node* n) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test's later
    // expectations still run and fail on their own.
    ASSERT_NE(n, nullptr);
    win.click(n->st->x + n->st->w / 2, n->st->y + n->st->h / 2);
    frames();
  }
  // Counts choices whatever their title, so a test can tell that no other entry ran besides the
  // expected one.
  int ran() { return rec->count("ran "); }

  std::function<void(ui::Context&, const palette&)> custom;
  // The order of these members matters: rec is read out of the scene, so the scene is built before
  // it, and the window, whose callback uses the scene, is built last and destroyed first.
  testing::scene s;
  palRec* rec;
  ui::testing::fieldWindow win;
};

TEST(PaletteView, KeysMoveThroughTheEntries) {
  struct row {
    int64_t from;
    ui::Key key;
    ui::Modifiers mods;
    int64_t want;
  };
  const ui::Modifiers ctrl = ui::ModCtrl;
  // With three entries the indexes run from 0 to 2. The arrows and Ctrl+N or Ctrl+P step by one,
  // and the arrows wrap: Down from 2 gives 0, Up from 0 gives 2. The page keys stop at the ends
  // instead, so PageDown from 2 stays at 2.
  const row rows[] = {
      {2, ui::KeyDown, 0, 0},        {0, ui::KeyUp, 0, 2},          {1, ui::KeyLetter('n'), ctrl, 2},
      {1, ui::KeyLetter('p'), ctrl, 0}, {2, ui::KeyPageDown, 0, 2}, {0, ui::KeyPageDown, 0, 2},
      {0, ui::KeyPageUp, 0, 0},      {2, ui::KeyPageUp, 0, 0},
  };
  for (const row& r : rows) {
    palWin w;
    w.entries({"alpha", "beta", "gamma"});
    w.s.a->pal.index = r.from;
    w.frames();
    w.key(r.key, r.mods);
    EXPECT_EQ(w.s.a->pal.index, r.want) << r.from << " key " << int(r.key) << " mods " << int(r.mods);
    // Moving the selection alone must not run an entry.
    EXPECT_EQ(w.ran(), 0);
    // Enter chooses the selected entry and closes the palette first.
    w.key(ui::KeyEnter);
    const std::vector<std::string> titles = {"alpha", "beta", "gamma"};
    EXPECT_EQ(w.rec->count("ran " + titles[static_cast<size_t>(r.want)]), 1) << r.from;
    EXPECT_FALSE(w.s.a->pal.open);
  }
}

// A session row shows its status, a pane row its pane's icon; a command row none.
TEST(PaletteView, SessionAndPaneRowsDrawTheirIcons) {
  palWin w;
  App& a = *w.s.a;
  proto::Session s;
  s.ID = "s1";
  s.Name = "work";
  s.Status = std::string(proto::kWaiting);
  for (const char* id : {"p1", "p2"}) {
    proto::Pane p;
    p.ID = id;
    s.Panes.push_back(p);
  }
  // The pane's status differs from the session's, so each label found below can come from one
  // source only. It is set before the session is copied into the app's state.
  s.Panes[0].Status = std::string(proto::kError);
  s.Focus = "p1";
  a.st.Sessions = {s};
  a.openPalette();
  w.frames();
  EXPECT_NE(w.labelled(loc::StatusNeedsYou()), nullptr) << "the session's status";
  EXPECT_NE(w.labelled(loc::StatusFailed()), nullptr) << "the failed pane's mark";
  int icons = 0;
  // Walks the whole tree by first child and next sibling. The kind of a key is checked before its
  // text, as a key need not be a text one.
  std::function<void(ui::node*)> count = [&](ui::node* n) {
    const ui::ElementKey k = n->key.view();
    if (k.kind() == ui::ElementKey::kText && k.text() == "icon") ++icons;
    for (ui::node* c = n->first; c; c = c->next) count(c);
  };
  count(w.win.rt->c.root);
  // The panes p1 and p2 give one icon each; the session row and the command rows must add none.
  EXPECT_EQ(icons, 2) << "one per pane row";
}

// The wheel glides the list as it glides the app's other lists.
TEST(PaletteView, TheListGlidesUnderTheWheel) {
  palWin w;
  std::vector<std::string> titles;
  // 200 entries are far more than a window 700 high can show, so the list has room to scroll by
  // the full 120.
  for (int i = 0; i < 200; i++) titles.push_back("entry " + std::to_string(i));
  w.entries(titles);
  w.frames();
  ui::node* list = w.find([](ui::node* n) {
    const ui::ElementKey k = n->key.view();
    return k.kind() == ui::ElementKey::kText && k.text() == "results";
  });
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->st, nullptr);
  const float x = list->st->x + list->st->w / 2, y = list->st->y + list->st->h / 2;
  EXPECT_EQ(w.s.a->pal.scroll.Y, 0);
  // The pointer moves over the list first, and the wheel event carries the same point, so both
  // name the list as the target.
  w.win.pointer(ui::surface::PointerMove, x, y);
  vexa::platform::SurfaceEvent wheel;
  wheel.Kind = ui::surface::Scroll;
  wheel.X = x;
  wheel.Y = y;
  wheel.DY = 120;
  w.win.send(wheel);
  // One frame is 16 ms into the glide, which has to be strictly between the start and the end. The
  // 20 frames after it add 320 ms, and by then the offset must be exactly 120, not merely close.
  w.frames(1);
  const float mid = w.s.a->pal.scroll.Y;
  EXPECT_GT(mid, 0) << "on its way";
  EXPECT_LT(mid, 120) << "not there at once";
  w.frames(20);
  EXPECT_EQ(w.s.a->pal.scroll.Y, 120) << "there once the glide ends";
}

TEST(PaletteView, WithoutEntriesKeysChangeNothing) {
  palWin w;
  w.entries({});
  w.frames();
  EXPECT_NE(w.text(loc::PaletteNoMatches()), nullptr);
  // With no row to move to, the index must stay at 0 rather than wrap below or past the end, and
  // Enter has nothing to choose, so the palette stays open.
  for (ui::Key k : {ui::KeyDown, ui::KeyUp, ui::KeyPageDown, ui::KeyPageUp, ui::KeyEnter}) {
    w.key(k);
    EXPECT_EQ(w.s.a->pal.index, 0) << int(k);
    EXPECT_TRUE(w.s.a->pal.open) << int(k);
  }
  EXPECT_EQ(w.ran(), 0);
}

TEST(PaletteView, EnterRunsTheBestEntryOfTheQueryTypedInTheSameFrame) {
  palWin w;
  w.entries({"alpha", "beta"});
  w.frames();
  // No frame is drawn between the letter and Enter, so the list on screen still has alpha
  // selected. Enter must match the new query first; going by the drawn rows would run alpha.
  w.win.type("b");
  w.win.key(ui::KeyEnter);
  w.frames();
  // Compares the whole record, so a second choice or a dropped key would fail here too.
  EXPECT_EQ(w.rec->calls(), std::vector<std::string>{"ran beta"});
  EXPECT_EQ(w.rec->count("hold focus"), 0) << "a choice leaves the keyboard to it";
}

TEST(PaletteView, HeadingsOnlyForAnEmptyQueryInTheFullMode) {
  struct row {
    std::string what, query;
    bool custom, only, headings;
  };
  const row rows[] = {
      {"full, empty query", "", false, false, true},
      {"full, a query", "se", false, false, false},
      {"custom", "", true, false, false},
  };
  for (const row& r : rows) {
    palWin w;
    App& a = *w.s.a;
    proto::Session s1;
    s1.ID = "s1";
    s1.Name = "front";
    a.st.Sessions = {s1};
    a.openPalette();
    if (r.custom) {
      paletteItem it;
      it.title = "session";
      // The custom entry belongs to a session, so it would have a reason to show the sessions
      // heading; the custom mode must still leave it out.
      it.session = a.sessionByID("s1");
      a.pal.custom = std::vector<paletteItem>{it};
    }
    a.pal.query = r.query;
    w.frames();
    EXPECT_EQ(w.text(loc::PaletteSessions()) != nullptr, r.headings) << r.what;
    EXPECT_EQ(w.text(loc::PaletteCommands()) != nullptr, r.headings) << r.what;
  }
}

TEST(PaletteView, BackAtTheFirstEntryTheFirstHeadingShows) {
  palWin w;
  App& a = *w.s.a;
  a.openPalette();
  w.frames();
  ASSERT_NE(w.text(loc::PaletteCommands()), nullptr);
  w.key(ui::KeyUp);  // round to the last command, far below
  // More than 20 commands put the last one far enough down that the first heading is no longer in
  // the tree, which the next check needs.
  EXPECT_GT(a.pal.index, 20);
  EXPECT_EQ(w.text(loc::PaletteCommands()), nullptr);
  w.key(ui::KeyDown);
  // Down wraps from the last entry to 0. Scrolling just far enough to show row 0 would leave the
  // heading above it hidden, so the list has to go back to its very top.
  EXPECT_EQ(a.pal.index, 0);
  EXPECT_NE(w.text(loc::PaletteCommands()), nullptr);
}

TEST(PaletteView, WidthsFollowTheWindow) {
  struct row {
    float window, paletteW, confirmW, altW;
  };
  // At 2000 each panel has its full width: 640, 420 and 480. At 500 the limit is 468, 32 less than
  // the window, which cuts the palette and the confirmation with a second action but not the plain
  // one at 420.
  for (const row& r : {row{500, 468, 420, 468}, row{2000, 640, 420, 480}}) {
    // 0 is the palette, 1 a plain confirmation and 2 a confirmation with a second action, which is
    // wider.
    for (int what = 0; what < 3; what++) {
      palWin w(r.window, 700);
      App& a = *w.s.a;
      float want = r.paletteW;
      std::string label = loc::PaletteLabel();
      if (what == 0) {
        a.openPalette();
      } else {
        a.confirm = asking("Close it?", "Close", false, nullptr);
        label = "Close it?";
        want = r.confirmW;
        if (what == 2) {
          a.confirm.alt = "Keep";
          want = r.altW;
        }
      }
      w.frames();
      ui::node* panel = w.labelled(label);
      ASSERT_NE(panel, nullptr) << r.window << " " << what;
      EXPECT_FLOAT_EQ(panel->st->w, want) << r.window << " " << what;
    }
  }
}

// The text package's fixture fonts, for the widths a person's fonts give: bold wider than
// regular.
struct fixtureFonts {
  std::unique_ptr<vexa::text::System> sys;
  fixtureFonts() {
    // A lambda holding the unique_ptr itself could not be copied, so a shared holder carries it.
    // The first call moves the engine out; a further call would return null.
    auto made = std::make_shared<std::unique_ptr<vexa::text::engine>>(vexa::text::fixtureEngine(VEXA_TEXT_TESTDATA));
    sys = std::make_unique<vexa::text::System>(vexa::text::atlasMaker{}, [made] { return std::move(*made); });
  }
};

// A title the query matches whole is drawn bold all through: its cell is as wide as the bold
// text, so nothing of it is cut for an ellipsis while the row has room.
TEST(PaletteView, ATitleMatchedWholeKeepsItsRoom) {
  // The fonts and the measurer live outside the loop because each window's runtime keeps a plain
  // pointer to the measurer.
  fixtureFonts fonts;
  ui::systemMeasurer measure{*fonts.sys};
  for (const std::string title : {"Rotate split", "New browser pane", "Floating layout", "Add a master pane"}) {
    palWin w;
    w.win.rt->text = &measure;
    App& a = *w.s.a;
    w.entries({title, "Zoom"});
    a.pal.query = title;
    float bold = 0, plain = 0;
    // The widths are measured in the same frame and with the same measurer as the palette's row.
    // The one span is measured plain first and then again at weight 650.
    w.custom = [&](ui::Context& c, const palette& pc) {
      a.paletteView(c, pc);
      ui::Span sp;
      sp.Text = title;
      sp.Size = 13;
      plain = c.MeasureText({sp}, 0).first;
      sp.Weight = 650;
      bold = c.MeasureText({sp}, 0).first;
    };
    w.frames();
    // Guards the test itself: with fonts whose bold is no wider, the last check would pass even
    // for a cell sized for plain text.
    ASSERT_GT(bold, plain) << title;
    // A title may be split into several spans, so the spans are joined before comparing.
    ui::node* cell = w.find([&](ui::node* n) {
      std::string all;
      for (const ui::Span& sp : n->spans) all += sp.Text;
      return !n->spans.empty() && all == title;
    });
    ASSERT_NE(cell, nullptr) << title;
    // The small allowance is for float rounding only.
    EXPECT_GE(cell->st->w + 0.01f, bold) << title;
  }
}

TEST(PaletteView, ClosingWithoutAChoiceGivesTheKeyboardBack) {
  // 0 is Escape, 1 a click on the backdrop and 2 a click on an entry. The first two hold focus
  // once and run nothing; the third runs beta once and leaves the focus alone.
  for (int how = 0; how < 3; how++) {
    palWin w;
    w.entries({"alpha", "beta"});
    w.frames();
    if (how == 0) w.key(ui::KeyEscape);
    else if (how == 1) {
      w.win.click(10, 690);  // the backdrop, below the panel
      w.frames();
    }
    else w.clickOn(w.text("beta"));
    EXPECT_FALSE(w.s.a->pal.open) << how;
    EXPECT_EQ(w.rec->count("hold focus"), how == 2 ? 0 : 1) << how;
    EXPECT_EQ(w.rec->count("ran beta"), how == 2 ? 1 : 0) << how;
    EXPECT_EQ(w.ran(), how == 2 ? 1 : 0) << how;
  }
}

TEST(PaletteView, EmptyTextsOfTheConversationsMode) {
  palWin w;
  App& a = *w.s.a;
  a.resetPalette();
  // The conversations mode with no sessions: an empty query says there are no conversations, while
  // any typed query says that nothing matches.
  a.pal.only = true;
  w.frames();
  EXPECT_NE(w.text(loc::PaletteNoConversations()), nullptr);
  EXPECT_NE(w.labelled(loc::PaletteConversationsLabel()), nullptr);
  a.pal.query = "x";
  w.frames();
  EXPECT_NE(w.text(loc::PaletteNoMatches()), nullptr);
}

TEST(Confirm, OnlyTheChosenActionRunsAndTheKeyboardGoesBack) {
  struct row {
    const char* what;
    std::string press;  // a button's label, or empty for Escape
    std::string ran;
  };
  for (const row& r : std::vector<row>{{"the action", "Close pane", "close"},
                                       {"the other action", "Keep it", "keep"},
                                       {"cancel", loc::CommonCancel(), ""},
                                       {"escape", "", ""}}) {
    palWin w;
    std::string ran;
    // Both actions write to the same string, so an action run by mistake shows up as the wrong
    // word, and Cancel and Escape must leave it empty.
    w.s.a->confirm = {.open = true, .title = "Close this pane?", .detail = "sleep is still running in it.",
                      .action = "Close pane", .destroy = true, .run = [&] { ran = "close"; }, .alt = "Keep it",
                      .altRun = [&] { ran = "keep"; }};
    w.frames();
    ASSERT_NE(w.text("Close this pane?"), nullptr) << r.what;
    if (r.press.empty()) w.key(ui::KeyEscape);
    else w.clickOn(w.labelled(r.press));
    EXPECT_EQ(ran, r.ran) << r.what;
    EXPECT_FALSE(w.s.a->confirm.open) << r.what;
    EXPECT_FALSE(w.s.a->confirm.run) << r.what << ": the record is reset";
    // Unlike a choice in the palette, each way out of a confirmation gives the keyboard back, and
    // does so once.
    EXPECT_EQ(w.rec->count("hold focus"), 1) << r.what;
    EXPECT_EQ(w.text("Close this pane?"), nullptr) << r.what;
  }
}

TEST(Confirm, WhereTheKeyboardGoesAndWhatTypingDoes) {
  for (bool destroy : {true, false}) {
    palWin w;
    int ran = 0;
    w.s.a->confirm = asking("Quit?", "Quit", destroy, [&] { ran++; });
    w.frames();
    ui::node* focused = w.find([&](ui::node* n) { return n->id == w.win.rt->focused; });
    ASSERT_NE(focused, nullptr) << destroy;
    // A destructive confirmation starts on Cancel, a plain one on its action.
    EXPECT_EQ(focused->label, destroy ? loc::CommonCancel() : "Quit") << destroy;
    if (destroy) {
      // Typing meant for the pane behind cannot answer it; Space would press the focused
      // button of a plain one.
      w.key(ui::KeyLetter('y'));
      w.key(ui::KeyLetter('y'), ui::ModShift);
      w.key(ui::KeySpace);
      w.key(ui::KeyDigit(1), ui::ModShift);
      // The full record is compared: each key is dropped once, with the character it would have
      // typed, so Shift+1 reads as "!".
      EXPECT_EQ(w.rec->calls(), (std::vector<std::string>{"drop [y] sheet confirm", "drop [Y] sheet confirm",
                                                          "drop [ ] sheet confirm", "drop [!] sheet confirm"}));
    } else {
      EXPECT_EQ(w.rec->count("drop"), 0);
    }
    EXPECT_EQ(ran, 0) << destroy;
    EXPECT_TRUE(w.s.a->confirm.open) << destroy;
    // Enter runs the action in both cases, even while Cancel has the focus in the destructive one.
    w.key(ui::KeyEnter);
    EXPECT_EQ(ran, 1) << destroy;
    EXPECT_FALSE(w.s.a->confirm.open) << destroy;
  }
}

TEST(Confirm, KeysReplayedIntoTheDialog) {
  struct row {
    ui::Key replayed;
    int ran;
    bool open;
  };
  for (const row& r : {row{ui::KeyUnknown, 0, true}, row{ui::KeyEnter, 1, false}, row{ui::KeyEscape, 0, false}}) {
    palWin w;
    int ran = 0, closed = 0;
    confirmation pending = asking("Go?", "Go", false, [&] { ran++; });
    bool cancelSeen = false;
    w.custom = [&](ui::Context& c, const palette& pc) {
      if (!pending.open) return;
      // The callback is handed the Cancel button and returns the key to replay, where KeyUnknown
      // stands for none. It returns the same key on each frame, so it is the check of pending.open
      // above that keeps a closed dialog from being answered again.
      if (w.s.a->confirmDialog(c, pc, &pending, [&](ui::Element b) {
            cancelSeen = b.resolve() != nullptr && b.resolve()->label == loc::CommonCancel();
            return r.replayed;
          })) {
        closed++;
      }
    };
    w.frames();
    EXPECT_TRUE(cancelSeen);
    EXPECT_EQ(ran, r.ran) << int(r.replayed);
    EXPECT_EQ(pending.open, r.open) << int(r.replayed);
    // The dialog reports its closing once, for Enter and Escape alike; only Enter also runs the
    // action.
    EXPECT_EQ(closed, r.open ? 0 : 1) << int(r.replayed);
  }
}

TEST(PaletteView, WarmsUpOnceAfterTheFirstState) {
  palWin w;
  App& a = *w.s.a;
  w.frames(2);
  // A zero time means that the wait has not begun.
  EXPECT_EQ(a.palWarm.at, base::MonoTime{}) << "no state yet";
  a.loaded = true;
  a.openPalette();
  w.frames(2);
  EXPECT_EQ(a.palWarm.at, base::MonoTime{}) << "not while the palette shows";
  a.pal.open = false;
  w.custom = [&](ui::Context& c, const palette&) { a.warmPalette(c); };
  // Single frames are drawn from here on, as frames() would add 16 ms each time and blur the limit
  // tested below.
  w.win.frame();
  const base::MonoTime at = a.palWarm.at;
  EXPECT_NE(at, base::MonoTime{});
  // The wait is 1500 ms from the first eligible frame: at 1499 it is not over, and 1 ms later it
  // is.
  w.win.advance(1499ms);
  w.win.frame();
  EXPECT_FALSE(a.palWarm.done);
  w.win.advance(1ms);
  w.win.frame();
  EXPECT_TRUE(a.palWarm.done);
  // The start is stamped once; stamping it anew on each frame would keep the wait from ever
  // ending.
  EXPECT_EQ(a.palWarm.at, at);
}

}  // namespace
}  // namespace dravo::app
