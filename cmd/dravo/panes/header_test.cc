// The pane header: the width plan for cards of many widths, the folder and branch a session's
// panes share, and the grip's drag hiding the hover controls.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/testing/header_test.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
using namespace std::chrono_literals;
using testing::headerPane;
using testing::headerSession;
using testing::headerWin;

// Head and State keep their defaults. With an empty branch, gitName falls back to the head, so a
// test that wants that fallback sets Head itself.
proto::GitInfo git(const std::string& branch, int files, int added, int removed) {
  proto::GitInfo g;
  g.Root = "/w/app";
  g.Branch = branch;
  g.Files = files;
  g.Added = added;
  g.Removed = removed;
  return g;
}

// What a case hands the plan; w is the card's width (0: not laid out yet), or, when fit is
// set, what fit makes of the git chip's widths.
struct planCase {
  const char* what = "";
  proto::Pane p = {};
  float w = 800;
  // Some widths depend on how wide the font makes the git chip, so a case can compute its card
  // width from the chip's measured widths instead of naming a number. It reads the case's Git,
  // which must be set.
  std::function<float(float full, float least, float compact)> fit = nullptr;
  // An empty folder also turns showDir off when the case is run, so the plan then reserves nothing
  // for a folder.
  std::string dir = "";
  bool multi = false;
  bool corner = false;
  std::string side = "";  // the open right panel
  // Runs inside the frame, right after the plan is made. titleN is the title's natural width at
  // size 13 and weight 600, the same measure planHeader takes, so the two can be compared exactly.
  std::function<void(const headerPlan&, float titleN)> check = nullptr;
};

// Calls planHeader directly for one card width per case. All cases pass a left padding of 16, so
// the items share w - 16 - 12 (headerEnd) - 46 (gripFrame), which is w - 74. The limits in the
// cases are set around that sum.
TEST(Header, PlanForTheCardWidth) {
  const std::string longTitle = "a rather long pane title for a narrow card";
  auto gitPane = [](const std::string& title, proto::GitInfo g) {
    proto::Pane p = headerPane("p", title);
    p.Git = g;
    return p;
  };
  // The title is a single letter so that nearly all the room is left to the state chip under test.
  auto status = [](const std::string& st, const std::string& msg) {
    proto::Pane p = headerPane("p", "t");
    p.Status = st;
    p.Message = msg;
    return p;
  };
  proto::Pane exited = headerPane("p", "t");
  exited.Status = "exited";
  exited.ExitCode = 3;
  const std::string essay(200, 'm');
  // Room after a long title at the git chip's compact width, and a point less.
  auto compactFit = [](float, float, float compact) { return 74 + titleKeep + compact + itemGap; };
  auto tooTight = [](float, float, float compact) { return 74 + titleKeep + compact + itemGap - 1; };

  // The last cases have no check body to explain them. With no right panel open, a corner card
  // also keeps 36: at 110 wide 110 - 74 - 36 = 0 still keeps the button, at 109 the room is -1 and
  // the button goes. With a panel open nothing is reserved, so even 60 wide, where the room is
  // -14, there is no button to give up.
  std::vector<planCase> cases = {
      {.what = "119 wide: no title", .p = headerPane("p", "shell"), .w = 119,
       .check = [](const headerPlan& pl, float) {
         // Below titleFrom the title goes whatever its length. The plan is still sized, because a
         // narrow card is a known width, unlike a card that is not laid out.
         EXPECT_TRUE(pl.noTitle);
         EXPECT_EQ(pl.titleW, 0);
         EXPECT_TRUE(pl.sized);
       }},
      {.what = "120 wide: the title", .p = headerPane("p", "shell"), .w = 120,
       .check = [](const headerPlan& pl, float titleN) {
         EXPECT_FALSE(pl.noTitle);
         // The room is 120 - 74 = 46, less than titleKeep, so this holds as long as the word
         // measures no more than 46 in the test's font.
         EXPECT_EQ(pl.titleW, titleN);
       }},
      {.what = "not laid out: natural widths", .p = gitPane("t", git("main", 1, 2, 1)), .w = 0,
       .check = [](const headerPlan& pl, float titleN) {
         // Without a width the plan skips every threshold, which is why the controls and the git
         // chip are on here although 0 is below both 260 and 320.
         EXPECT_FALSE(pl.sized);
         EXPECT_TRUE(pl.controls);
         EXPECT_TRUE(pl.git);
         EXPECT_EQ(pl.titleW, titleN);
       }},
      {.what = "controls from 260", .p = headerPane("p"), .w = 259,
       .check = [](const headerPlan& pl, float) { EXPECT_FALSE(pl.controls); }},
      {.what = "controls at 260", .p = headerPane("p"), .w = 260,
       .check = [](const headerPlan& pl, float) { EXPECT_TRUE(pl.controls); }},
      {.what = "no git below 320", .p = gitPane("t", git("main", 1, 2, 1)), .w = 319,
       .check = [](const headerPlan& pl, float) { EXPECT_FALSE(pl.git); }},
      {.what = "git at 320", .p = gitPane("t", git("main", 1, 2, 1)), .w = 320,
       .check = [](const headerPlan& pl, float) {
         // The room is 320 - 74 = 246 and the title is one letter, so the chip fits at its named
         // width and need not fall back to the counts.
         EXPECT_TRUE(pl.git);
         EXPECT_FALSE(pl.gitCompact);
         EXPECT_GT(pl.gitW, 0);
       }},
      {.what = "room for the counts only: compact",
       .p = gitPane(longTitle, git("a-long-feature-branch", 3, 123456789, 987654321)), .fit = compactFit,
       .check = [](const headerPlan& pl, float) {
         // The long title first takes its 96, leaving compact + 8. The named form does not fit,
         // and the counts with their gap use the rest to the last point, so nothing is handed back
         // and the title stays at 96. One point less, as in the next case, and admit refuses the
         // counts too.
         EXPECT_EQ(pl.titleW, titleKeep);
         EXPECT_TRUE(pl.git);
         EXPECT_TRUE(pl.gitCompact);
       }},
      {.what = "not even the counts: dropped",
       .p = gitPane(longTitle, git("a-long-feature-branch", 3, 123456789, 987654321)), .fit = tooTight,
       .check = [](const headerPlan& pl, float) { EXPECT_FALSE(pl.git); }},
      {.what = "a waiting pane's chip grows to 320", .p = status("waiting", essay), .w = 1400,
       .check = [](const headerPlan& pl, float) {
         EXPECT_TRUE(pl.state);
         // The chip is admitted at its least width and then grows by handBack. The 200 letters
         // want far more than the cap, and the card has room to spare, so the cap alone decides
         // the final width.
         EXPECT_EQ(pl.stateW, stateCapWaiting);
       }},
      {.what = "any other to 240", .p = status("idle", essay), .w = 1400,
       .check = [](const headerPlan& pl, float) {
         EXPECT_TRUE(pl.state);
         EXPECT_EQ(pl.stateW, stateCap);
       }},
      {.what = "the folder shows at its least, then grows", .p = headerPane("p", "t"), .w = 800,
       .dir = "~/src/projects/app",
       .check = [](const headerPlan& pl, float) { EXPECT_GT(pl.folderW, 48); }},
      {.what = "the corner keeps 36 for the right panel's button", .p = headerPane("p"), .w = 110,
       .corner = true, .check = [](const headerPlan& pl, float) { EXPECT_FALSE(pl.noShowRight); }},
      {.what = "and gives it up before going below zero", .p = headerPane("p"), .w = 109, .corner = true,
       .check = [](const headerPlan& pl, float) { EXPECT_TRUE(pl.noShowRight); }},
      {.what = "an open right panel needs no button", .p = headerPane("p"), .w = 60, .corner = true,
       .side = "files", .check = [](const headerPlan& pl, float) { EXPECT_FALSE(pl.noShowRight); }},
  };
  headerWin f;
  for (const planCase& pc : cases) {
    SCOPED_TRACE(pc.what);
    f.s.a->pr.Side = pc.side;
    bool ran = false;
    // Text can only be measured with a frame's context, so the plan is made from the window's draw
    // callback. The callback holds references to this round's locals and must be replaced before a
    // frame is drawn in a later round.
    f.rec->centre = [&](App& a, ui::Context& c, const palette&) {
      // All cases use the pane id "p", so a width left from the case before would be taken for
      // this one's, and the case of a card not laid out would find a width.
      a.motion.width.clear();
      float w = pc.w;
      if (pc.fit) {
        const auto [full, least, compact] = a.gitWidths(c, *pc.p.Git);
        w = pc.fit(full, least, compact);
        // The case is about a card past 320 that cannot take the short form.
        EXPECT_GE(w, 320);
        // At this width the named form would fit, and the case would no longer show the fallback
        // to the counts.
        EXPECT_LT(w, 74 + titleKeep + least + itemGap);
      }
      // For 0 no entry is made, so cardWidth falls back to the bounds of a card that this callback
      // never draws.
      if (w > 0) a.motion.width[pc.p.ID] = w;
      const float titleN = natural(c, pc.p.Title, 13, 600);
      pc.check(a.planHeader(c, pc.p, pc.p.Title, pc.dir, !pc.dir.empty(), false, 16, pc.multi, pc.corner), titleN);
      ran = true;
    };
    f.frame();
    // The expectations sit in the callback. If it were not called they would all be skipped and
    // the case would pass without checking anything.
    EXPECT_TRUE(ran);
  }

  // An exited pane's chip keeps 36 for its close button only alone in its session, sized
  // or not; and without changed lines or files a git chip has no compact form.
  for (float w : {0.0f, 800.0f}) {
    // Indexed by multi: 0 is the pane alone in its session, 1 is the pane among others.
    float stateW[2] = {0, 0};
    for (bool multi : {false, true}) {
      f.rec->centre = [&](App& a, ui::Context& c, const palette&) {
        a.motion.width.clear();
        if (w > 0) a.motion.width[exited.ID] = w;
        stateW[multi] = a.planHeader(c, exited, "t", "", false, false, 16, multi, false).stateW;
      };
      f.frame();
    }
    // closeRoom is added after the cap, to both the least and the natural width, so the difference
    // is the full 36 on either path: the unsized plan returns the natural width, the sized one
    // grows to it.
    EXPECT_EQ(stateW[0] - stateW[1], closeRoom) << "width " << w;
    EXPECT_GT(stateW[1], 0);
  }
  f.rec->centre = [&](App& a, ui::Context& c, const palette&) {
    // The compact form needs both a changed file and a line count. Where it is 0, a pane on the
    // shared branch gets no chip at all, since planHeader then uses this width as the chip's only
    // one.
    EXPECT_GT(std::get<2>(a.gitWidths(c, git("main", 1, 4, 0))), 0);
    EXPECT_EQ(std::get<2>(a.gitWidths(c, git("main", 0, 4, 0))), 0) << "no files";
    EXPECT_EQ(std::get<2>(a.gitWidths(c, git("main", 2, 0, 0))), 0) << "no lines";
  };
  f.frame();
}

// Calls sharedPlace itself, without the copy placeOf keeps, so only the counting is tested here.
TEST(Header, SharedPlace) {
  auto at = [](const std::string& id, const std::string& dir, const std::string& branch) {
    proto::Pane p = headerPane(id);
    p.Dir = dir;
    if (!branch.empty()) p.Git = git(branch, 0, 0, 0);
    return p;
  };
  // The browser pane and the remote pane both stand in the first pane's folder. Counting either of
  // them would bring "/w/x" to two and make it the shared folder.
  proto::Pane web = at("w", "/w/x", "dev");
  web.URL = "https://example.com";
  proto::Pane remote = at("r", "/w/x", "dev");
  remote.Host = "box";
  // Its process has left the folder the pane was opened in. ProcessDir goes before Dir, so this
  // pane counts for "/w/x" and not for "/w/old".
  proto::Pane moved = at("m", "/w/old", "");
  moved.ProcessDir = "/w/x";
  proto::Pane headOnly = at("h", "/w/y", "");
  // The at helper sets no git info for an empty branch, so it is added by hand. The name counted
  // is then the head cut to seven characters.
  headOnly.Git = git("", 0, 0, 0);
  headOnly.Git->Head = "0123456789abcdef";
  // In the row of equal counts "/w/b" and "main" reach two at the third pane. "/w/a" and "dev"
  // reach two at the fourth, but a later value must exceed the best count, not equal it, so the
  // earlier pair stays.
  struct row {
    const char* what;
    std::vector<proto::Pane> panes;
    std::string dir, branch;
  } rows[] = {
      {"one pane shares nothing", {at("a", "/w/a", "main")}, "", ""},
      {"two alike", {at("a", "/w/a", "main"), at("b", "/w/a", "main")}, "/w/a", "main"},
      {"equal counts: the first to get there", {at("a", "/w/a", "dev"), at("b", "/w/b", "main"),
                                                  at("c", "/w/b", "main"), at("d", "/w/a", "dev")},
       "/w/b", "main"},
      {"browser and remote panes do not count", {at("a", "/w/x", "main"), web, remote}, "", ""},
      {"the process folder counts", {at("a", "/w/x", ""), moved}, "/w/x", ""},
      {"the head stands in for a branch", {headOnly, headOnly}, "/w/y", "0123456"},
  };
  for (const auto& r : rows) {
    proto::Session s = headerSession("s", r.panes);
    const auto [dir, branch] = sharedPlace(s);
    EXPECT_EQ(dir, r.dir) << r.what;
    EXPECT_EQ(branch, r.branch) << r.what;
  }
}

// Two of the three panes share "/w/app" and "main", so the shared place is worth nothing to show
// on a and b, while c differs in both. The cards must be at least 320 wide, or a missing git chip
// would only mean a lack of room.
TEST(Header, PanesInTheSharedPlace) {
  headerWin f;
  auto at = [](const std::string& id, const std::string& dir, proto::GitInfo g) {
    proto::Pane p = headerPane(id, "pane " + id);
    p.Dir = dir;
    p.Git = g;
    return p;
  };
  f.s.a->st.Sessions = {headerSession("s", {at("a", "/w/app", git("main", 2, 5, 1)),
                                            at("b", "/w/app", git("main", 0, 0, 0)),
                                            at("c", "/w/lib", git("dev", 1, 3, 0))})};
  f.cards("s", true, 1500);
  f.frame();
  // In the first frame the cards have no width yet and the headers come out unsized. The second
  // frame uses the widths laid out by the first, so it is the one to inspect.
  f.frame();
  for (const char* id : {"a", "b", "c"}) ASSERT_NE(f.find("slot-" + std::string(id)), nullptr);
  EXPECT_EQ(f.find("folder", f.find("slot-a")), nullptr) << "in the shared folder";
  EXPECT_EQ(f.find("folder", f.find("slot-b")), nullptr);
  EXPECT_NE(f.find("folder", f.find("slot-c")), nullptr);
  vexa::ui::node* chipA = f.find("git", f.find("slot-a"));
  ASSERT_NE(chipA, nullptr);
  EXPECT_EQ(f.text("main", chipA), nullptr) << "the shared branch shows its counts only";
  // On the shared branch the chip may show its counts only. With no changes that form is 0 wide,
  // so the plan never admits it.
  EXPECT_EQ(f.find("git", f.find("slot-b")), nullptr) << "and no chip without changes";
  vexa::ui::node* chipC = f.find("git", f.find("slot-c"));
  ASSERT_NE(chipC, nullptr);
  EXPECT_NE(f.text("dev", chipC), nullptr) << "another branch is named";

  // Alone in its session a pane shows its folder, unless the folder is its title.
  proto::Pane solo = at("d", "/w/app", git("main", 0, 0, 0));
  proto::Pane named = at("e", "app", git("main", 0, 0, 0));
  // Without a title of its own the pane is named after its folder. The assertion below makes sure
  // of that, since otherwise the folder would rightly show and the case would test nothing.
  named.Title = "";
  ASSERT_EQ(named.PaneName(), proto::ShortDir(named.Dir));
  f.s.a->st.Sessions = {headerSession("t", {solo}), headerSession("u", {named})};
  for (const char* sid : {"t", "u"}) {
    // The session has one pane, so paneHeader does not ask for a shared place at all, and only the
    // comparison with the title can hide the folder.
    f.cards(sid, false);
    f.frame();
    f.frame();
    EXPECT_EQ(f.find("folder") != nullptr, std::string(sid) == "t") << sid;
  }
}

// The shared place is worked out once for a frame's headers: it still follows every way the
// sessions are written between frames.
TEST(Header, SharedPlaceFollowsWrites) {
  auto at = [](const std::string& id, const std::string& dir) {
    proto::Pane p = headerPane(id, "pane " + id);
    p.Dir = dir;
    return p;
  };
  // Pane a stays in "/w/app", so b and c decide which folder has two panes.
  auto three = [&](const char* b, const char* c) {
    return headerSession("s", {at("a", "/w/app"), at("b", b), at("c", c)});
  };
  struct row {
    const char* what;
    std::function<void(App&)> write;
    bool a, b, c;  // whether each pane shows its folder after the write
  } rows[] = {
      {"unwritten", [](App&) {}, false, false, true},
      {"a pane edited in place",
       [](App& a) {
         // The session may stay at the same address, so placeOf can notice this write only by the
         // list's change count. The folders become app, lib, lib: lib is now shared and a alone
         // shows its folder.
         proto::Session* s = a.editSession("s");
         s->Panes[1].Dir = "/w/lib";
       },
       true, false, false},
      {"the sessions replaced", [&](App& a) { a.st.Sessions = {three("/w/lib", "/w/lib")}; }, true, false, false},
      {"another session in front",
       [&](App& a) {
         // This moves "s" back by one place, and the new session's shared folder is "/w/lib". If
         // its place were used for "s", the folders of a and b would appear and c's would vanish.
         a.st.Sessions.insert(a.st.Sessions.begin(), headerSession("t", {at("x", "/w/lib"), at("y", "/w/lib")}));
       },
       false, false, true},
  };
  for (const auto& r : rows) {
    headerWin f;
    f.s.a->st.Sessions = {three("/w/app", "/w/lib")};
    f.cards("s", true, 1500);
    // These frames fill the place kept from before the write. Without them there would be nothing
    // outdated to catch.
    f.frame();
    f.frame();
    r.write(*f.s.a);
    f.frame();
    f.frame();
    EXPECT_EQ(f.find("folder", f.find("slot-a")) != nullptr, r.a) << r.what;
    EXPECT_EQ(f.find("folder", f.find("slot-b")) != nullptr, r.b) << r.what;
    EXPECT_EQ(f.find("folder", f.find("slot-c")) != nullptr, r.c) << r.what;
  }
}

// The session needs two panes, because a lone pane's grip cannot be dragged.
APP_TEST(Header, DraggingTheGripHidesTheControls) {
  headerWin f;
  f.s.a->st.Sessions = {headerSession("s", {headerPane("a", "left"), headerPane("b", "right")})};
  f.cards("s", true, 1000);
  f.frame();
  f.frame();
  const ui::Rect grip = f.boxOf(f.find("grip", f.find("slot-a")));
  ASSERT_GT(grip.W, 0);
  auto over = [&] { return f.find("controls-over", f.find("slot-a")); };
  f.win.move(grip.X + grip.W / 2, grip.Y + grip.H / 2);
  f.frame();
  // The controls fade over 120 ms, so a 200 ms step takes the fade to its end.
  f.frame(200ms);
  ASSERT_NE(over(), nullptr);
  EXPECT_EQ(over()->flags & ui::flagPassThrough, 0u) << "hovered: the controls show";
  EXPECT_EQ(f.s.a->motion.dragging, "");

  f.win.press(grip.X + grip.W / 2, grip.Y + grip.H / 2);
  // A press alone is not enough: the pointer has to move with the button down before the grip
  // counts as dragged.
  f.win.move(grip.X + grip.W / 2 + 20, grip.Y + grip.H / 2 + 40);
  f.frame();
  f.win.move(grip.X + grip.W / 2 + 40, grip.Y + grip.H / 2 + 60);
  f.frame();
  f.frame(200ms);
  EXPECT_EQ(f.s.a->motion.dragging, "a");
  ui::node* g = f.find("grip", f.find("slot-a"));
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->opacitySet && g->opacity == 0) << "the grip is invisible";
  ASSERT_NE(over(), nullptr);
  // The pointer's place does not matter here. The header builds the grip before the controls, so a
  // drag seen by the grip hides the controls in the same frame, and they let the pointer through.
  EXPECT_NE(over()->flags & ui::flagPassThrough, 0u) << "the controls stay hidden";
  EXPECT_EQ(over()->opacity, 0);
  f.win.release(grip.X + grip.W / 2 + 40, grip.Y + grip.H / 2 + 60);
  f.frame();
}

// On the window's top-right card the header keeps the room of the app's own window buttons:
// the reopen button of the right panel and the hover controls stand left of them, not under.
APP_TEST(Header, TheCornerStandsClearOfTheWindowButtons) {
  headerWin f;
  vexa::WindowOptions o;
  o.Title = "dravo";
  f.s.a->win = vexa::NewWindow(o);
  // cornerReserve adds room for the window buttons only with both this flag and a window set,
  // hence the window made above.
  ownControls = true;
  f.s.a->st.Sessions = {headerSession("s", {headerPane("a", "left"), headerPane("b", "right")})};
  f.rec->centre = [](App& a, ui::Context& c, const palette& pal) {
    const proto::Session* s = a.sessionByID("s");
    c.Key("test-row");
    ui::Row(c).Size(1000, 400).Shrink(0).Gap(8).AlignItems(ui::Stretch).Children([&] {
      for (size_t i = 0; i < s->Panes.size(); i++) {
        c.Key("slot-" + s->Panes[i].ID);
        ui::Column(c).Grow(1).Basis(0).AlignItems(ui::Stretch).Children([&] {
          // Only the last card is both top and right, so slot-b is the one that keeps the corner's
          // room.
          a.paneCard(c, pal, *s, s->Panes[i], true, i == 0, i + 1 == s->Panes.size(), true, {}, 1);
        });
      }
    });
  };
  f.frame();
  f.frame();
  f.hover("slot-b");
  ui::node* card = f.find("slot-b");
  ASSERT_NE(card, nullptr);
  const ui::Rect room = f.boxOf(f.find("controls-room", card));
  const ui::Rect reopen = f.boxOf(f.find("show-right", card));
  const ui::Rect strip = f.boxOf(f.find("controls-strip", card));
  // An element with an empty box could pass the comparisons below, so each width is checked first.
  ASSERT_GT(room.W, 0);
  ASSERT_GT(reopen.W, 0);
  ASSERT_GT(strip.W, 0);
  EXPECT_LE(reopen.X + reopen.W, room.X) << "the reopen button is beside the window buttons";
  EXPECT_LE(strip.X + strip.W, reopen.X) << "the hover controls are beside the reopen button";
  f.s.a->win->Close();
}

// The room after a header's items is an element where it does something: a top card's window
// drag, or room an exited lone pane's close button may take. A lower card's items sit where a
// top card's do without it.
TEST(Header, FreeRoomWhereItActs) {
  proto::Pane busy = headerPane("", "build");
  busy.Process = "make";
  // The chip needs changed files and lines. Both panes of this row are on "dev", which makes the
  // branch shared, and without counts there would be no chip to compare.
  busy.Git = git("dev", 2, 5, 1);
  proto::Pane exited = headerPane("", "t");
  exited.Status = "exited";
  exited.ExitCode = 1;
  struct row {
    const char* what;
    proto::Pane p;
    bool multi;
    bool lowerRoom;  // whether the lower card's header has the room element
    std::vector<const char*> items;
  } rows[] = {
      {"idle", headerPane("", "shell"), true, false, {"grip"}},
      {"process and git", busy, true, false, {"grip", "git", "process"}},
      {"exited alone", exited, false, true, {"grip", "state"}},
  };
  for (const auto& r : rows) {
    headerWin f;
    auto session = [&](const std::string& sid) {
      std::vector<proto::Pane> panes;
      for (const char* n : {"1", "2"}) {
        panes.push_back(r.p);
        // Each pane gets its own id, as measured card widths are kept by pane id.
        panes.back().ID = sid + n;
        if (!r.multi) break;
      }
      return headerSession(sid, panes);
    };
    f.s.a->st.Sessions = {session("up"), session("low")};
    f.rec->centre = [&](App& a, ui::Context& c, const palette& pal) {
      ui::Column(c).Size(600, 500).Shrink(0).Gap(8).AlignItems(ui::Stretch).Children([&] {
        for (const std::string sid : {"up", "low"}) {
          const proto::Session* s = a.sessionByID(sid);
          c.Key("slot-" + sid);
          ui::Column(c).Grow(1).Basis(0).AlignItems(ui::Stretch).Children([&] {
            // Neither card is left or right. A top-left card would start after its own padding and
            // strip, and the positions of the two headers could not be compared.
            a.paneCard(c, pal, *s, s->Panes[0], sid == "up", false, false, r.multi, {}, 1);
          });
        }
      });
    };
    f.frame();
    f.frame();
    ui::node* up = f.find("slot-up");
    ui::node* low = f.find("slot-low");
    ASSERT_NE(up, nullptr) << r.what;
    ASSERT_NE(low, nullptr) << r.what;
    const ui::node* drag = f.find("drag", up);
    ASSERT_NE(drag, nullptr) << r.what;
    EXPECT_NE(drag->flags & ui::flagDragWindow, 0u) << r.what;
    EXPECT_EQ(f.find("drag", low) != nullptr, r.lowerRoom) << r.what;
    for (const char* key : r.items) {
      const ui::Rect a = f.boxOf(f.find(key, up)), b = f.boxOf(f.find(key, low));
      EXPECT_GT(a.W, 0) << r.what << ": " << key;
      // Both cards share one left edge, so equal positions mean the missing room element shifts
      // nothing. Heights are left out, since a top header is 44 high and a lower one 32.
      EXPECT_EQ(a.X, b.X) << r.what << ": " << key;
      EXPECT_EQ(a.W, b.W) << r.what << ": " << key;
    }
  }
}

// A grip's title starts after its icon's room whether the icon is a program's, drawn by the
// grip, or a status, an element of it.
TEST(Header, TheTitleFollowsTheIcon) {
  proto::Pane shell = headerPane("a", "build");
  proto::Pane asks = headerPane("b", "review");
  asks.Status = "waiting";
  headerWin f;
  f.s.a->st.Sessions = {headerSession("s", {shell, asks})};
  f.cards("s", true, 1000);
  f.frame();
  f.frame();
  for (const auto& [slot, element] : std::vector<std::pair<const char*, bool>>{{"slot-a", false}, {"slot-b", true}}) {
    ui::node* grip = f.find("grip", f.find(slot));
    ASSERT_NE(grip, nullptr) << slot;
    EXPECT_EQ(f.find("icon", grip) != nullptr, element) << slot;
    // The title, whichever name the header gives the pane.
    const ui::node* title = vexa::ui::testing::findNode(grip, [](ui::node* n) { return !n->ls.text.empty(); });
    const ui::Rect g = f.boxOf(grip), t = f.boxOf(title);
    ASSERT_GT(t.W, 0) << slot;
    // For the drawn icon the grip's own padding is 8 + 14 + 8. For the status element it is
    // padding 8, an icon of 14 and a gap of 8. Both come to 30.
    EXPECT_EQ(t.X - g.X, 8 + 14 + 8) << slot;
    EXPECT_EQ(g.H, 28) << slot;
  }
}

// The controls' tips are kept from frame to frame, and a shortcut rebound or unbound shows in
// the tips of the controls shown, and of any card's as they come in.
TEST(Header, ControlTipsFollowTheShortcuts) {
  headerWin f;
  App& a = *f.s.a;
  a.st.Sessions = {headerSession("s", {headerPane("a", "left"), headerPane("b", "right")})};
  f.cards("s", true, 1000);
  f.frame();
  f.frame();
  auto tips = [&](const char* slot, const std::string& label) {
    int n = 0;
    vexa::ui::testing::findNode(f.find(slot), [&](ui::node* e) {
      n += e->label == label ? 1 : 0;
      // Never accepting a node makes the search visit the whole card, so the count would show a
      // tip that appears twice.
      return false;
    });
    return n;
  };
  auto splitTip = [&] { return withKeys(dravo::locales::ActionSplitRight(), a.keys("pane.split.right")); };
  std::string was = splitTip();
  f.hover("slot-a");
  ASSERT_EQ(tips("slot-a", was), 1);
  f.hover("slot-b");
  ASSERT_EQ(tips("slot-b", was), 1);
  const char* over = "slot-b";
  // The shortcut is first rebound, then unbound. Each round checks the card already hovered and
  // then the other one, whose controls come in after the change.
  for (const char* keys : {"Ctrl+Alt+R", ""}) {
    a.set.Shortcuts["pane.split.right"] = keys;
    f.frame();
    const std::string now = splitTip();
    // If the tip's text did not change, the checks for the new and the old tip would contradict
    // each other.
    ASSERT_NE(now, was) << keys;
    EXPECT_EQ(tips(over, now), 1) << keys << " " << over;
    EXPECT_EQ(tips(over, was), 0) << keys << " " << over;
    // Compared as text, not as pointers, so the switch does not depend on where the literals are
    // stored.
    over = over == std::string("slot-a") ? "slot-b" : "slot-a";
    f.hover(over);
    EXPECT_EQ(tips(over, now), 1) << keys << " " << over;
    EXPECT_EQ(tips(over, was), 0) << keys << " " << over;
    was = now;
  }
}

}  // namespace
}  // namespace dravo::app
