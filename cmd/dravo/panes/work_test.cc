// The card stack on a headless window: which session is worked on, the empty card by the
// daemon's state and its actions, the start cards, the side view's drawer and look card with
// their closing, and the cockpit's cross-fade with the pointer passing through while it closes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/cli/cli.h"
#include "vexa/internal/scene/scene.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;

// The work card's later parts as notes; the cockpit's card and the side view fill their room
// with a clickable box, and the side view also holds the focused pane's terminal stand-in.
struct workRec : testing::recorder {
  float viewW = 0;       // the width the side view's card was given
  ui::Rect viewBox;      // its box in the last layout
  ui::Rect rowBox;       // the work row's
  ui::Handle inside;     // a control inside the side view

  // The card stack's agents layer, drawn in place of the cockpit's card.
  void cockpitView(ui::Context& c) {
    note("cockpit view");
    c.Key("ck-hit");
    if (ui::Box(c).Grow(1).Clicked()) note("cockpit click");
  }
  void viewerCard(App& a, ui::Context& c, const proto::Session& s, float width) {
    viewW = width;
    rowBox = a.ref("with-side").Bounds(c);
    c.Key("viewer");
    ui::Element e = ui::Box(c).Width(width).Grow(1).Children([&] {
      c.Key("terminal");
      ui::Box(c).Size(20, 20).Focusable().Bind(&a.ref(a.focusOf(s)));
      c.Key("inside");
      ui::Box(c).Size(20, 20).Focusable().Bind(&inside);
    });
    viewBox = e.Bounds();
  }
};

// An App whose window builds the card stack alone, then runs the deferred work as the frame
// does.
struct stacked {
  explicit stacked(appDeps d = {}, float w = 1000, float h = 700)
      : s(std::move(d), std::make_unique<workRec>()),
        rec(static_cast<workRec*>(s.rec)),
        win([this](ui::Context& c) { build(c); }, w, h) {
    s.a->centreForTests = [this](ui::Context& c, const palette&) { rec->cockpitView(c); };
    s.a->viewerForTests = [this](ui::Context& c, const palette&, const proto::Session& ses, float width) {
      rec->viewerCard(*s.a, c, ses, width);
    };
  }
  // Whether the session's side view is still open.
  bool viewOpen(const std::string& id) {
    auto it = s.a->side.views.find(id);
    return it != s.a->side.views.end() && !it->second.kind.empty();
  }

  void build(ui::Context& c) {
    App& a = *s.a;
    if (rowW >= 0) a.side.rowW = rowW;
    const palette pal = lookFor(c)->pal;
    ui::Column(c).Key("root").Fill().AlignItems(ui::Stretch).Children([&] { a.card(c, pal, c.TitleBar(), shown); });
    stackBox = a.ref("card-stack").Bounds(c);
    if (during) during(c);
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame(base::Duration after = 16ms) {
    win.clock.Advance(after);
    win.frame();
  }
  // A loaded state with one selected session, of that machine when named.
  void work(const std::string& id, const hostPtr& on = nullptr) {
    proto::Session w;
    w.ID = id;
    s.a->st.Sessions = {w};
    if (on) s.a->owner[id] = on;
    s.a->selected = id;
    s.a->loaded = true;
  }
  hostPtr remote(const std::string& name, connState conn) { return testing::addRemote(*s.a, name, conn); }
  // The first element of the last frame with that label, or null.
  ui::node* labelled(const std::string& label, ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt.c.root;
    if (n->label == label) return n;
    for (ui::node* c = n->first; c; c = c->next) {
      if (ui::node* got = labelled(label, c)) return got;
    }
    return nullptr;
  }
  // Whether a text element under n shows the text.
  bool shows(const std::string& text, ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt.c.root;
    if (n->ls.kind == ui::kindText && n->ls.text == text) return true;
    for (ui::node* c = n->first; c; c = c->next) {
      if (shows(text, c)) return true;
    }
    return false;
  }
  void clickOn(const ui::Rect& r) { win.click(r.X + r.W / 2, r.Y + r.H / 2); }

  testing::scene s;
  workRec* rec = nullptr;
  float rowW = -1;  // the work row's width the frame would set; unset below 0
  float shown = 1;
  ui::Rect stackBox;  // the card stack's handle's bounds in the last build
  std::function<void(ui::Context&)> during;  // runs in each build, after the stack
  ui::testing::window win;
};

TEST(Work, TheWorkSessionIsTheSelectedOneOfAWorkingHostOnceLoaded) {
  struct row {
    const char* name;
    std::string selected;
    bool listed, loaded;
    connState localConn;
    bool onRemote;
    connState remoteConn;
    bool want;
  } rows[] = {
      {"worked on", "s1", true, true, connReady, false, connReady, true},
      {"nothing selected", "", true, true, connReady, false, connReady, false},
      {"selected but gone", "s1", false, true, connReady, false, connReady, false},
      {"before the first state", "s1", true, false, connReady, false, connReady, false},
      {"the local daemon is another version", "s1", true, true, connVersion, false, connReady, false},
      {"a failed host still shows its panes", "s1", true, true, connFailed, false, connReady, true},
      {"on a machine of another version", "s1", true, true, connReady, true, connVersion, false},
      {"on a connecting machine", "s1", true, true, connVersion, true, connConnecting, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    stacked f;
    App& a = *f.s.a;
    f.work("s1", r.onRemote ? f.remote("mini", r.remoteConn) : nullptr);
    if (!r.listed) a.st.Sessions.clear();
    a.selected = r.selected;
    a.loaded = r.loaded;
    a.local()->conn = r.localConn;
    const proto::Session* got = a.workSession();
    EXPECT_EQ(got != nullptr, r.want);
    if (got != nullptr) {
      EXPECT_EQ(got->ID, "s1");
    }
  }
}

TEST(Work, TheStackKeepsTheScaleItIsPaintedAt) {
  stacked f;
  ui::installPainter(f.win.rt);
  ui::testing::fakeText glyphs;
  ui::paintOf(f.win.rt).text = &glyphs;
  vexa::scene::Scene sc;
  float scale = 2;
  f.win.paint = [&] { ui::paintFrame(f.win.rt, sc, f.win.rt.c.root, f.win.w, f.win.h, scale); };
  EXPECT_EQ(f.s.a->paintScale, 0);
  f.frame(0ms);
  EXPECT_EQ(f.s.a->paintScale, 2);
  scale = 1.5f;
  f.frame();
  EXPECT_EQ(f.s.a->paintScale, 1.5f);
}

// Why the daemon cannot be reached reads whole, however long: the person acts on its end.
TEST(Work, TheReasonTheDaemonCannotBeReachedReadsWhole) {
  stacked f;
  std::string why = "start the daemon: exec kelvo: exit status 1: kelvo:";
  for (int i = 0; i < 12; i++) why += " mkdir /home/someone/.local/state/kelvo/a/link/loop";
  why += ": too many levels of symbolic links";
  f.s.a->local()->conn = connFailed;
  f.s.a->local()->err = why;
  f.frame(0ms);
  f.frame();
  ASSERT_TRUE(f.shows(loc::ConnCantReach()));
  ui::node* detail = nullptr;
  std::function<void(ui::node*)> find = [&](ui::node* n) {
    if (n->ls.kind == ui::kindText && n->ls.text == why) detail = n;
    for (ui::node* c = n->first; c && !detail; c = c->next) find(c);
  };
  find(f.win.rt.c.root);
  ASSERT_NE(detail, nullptr) << "the reason as it is";
  EXPECT_EQ(detail->ls.maxLines, 0);
  ASSERT_TRUE(detail->tl);
  EXPECT_FALSE(detail->tl->Truncated);
}

TEST(Work, TheEmptyCardShowsTheDaemonsState) {
  struct row {
    const char* name;
    std::function<void(stacked&)> setUp;
    std::string title, detail, action;  // the message; empty for none
    bool spinner, emptyState;           // emptyState: the start cards, under the message if any
  } rows[] = {
      {"connecting", [](stacked&) {}, "", "", "", true, false},
      {"the local daemon is another version",
       [](stacked& f) {
         f.s.a->local()->conn = connVersion;
         f.s.a->loaded = true;
       },
       loc::UpdatedTitle(), loc::UpdatedDetail(), loc::CommonRestartService(), false, false},
      {"the selected session's machine is another version",
       [](stacked& f) {
         hostPtr mini = f.remote("mini", connVersion);
         mini->rep.DaemonVersion = "0.8";
         f.s.a->local()->daemonApp = "0.9";
         f.work("mini/s1", mini);
       },
       loc::HostVersionTitle("mini"), loc::HostVersionDetail("mini", "0.8", "0.9"), loc::HostUpdateAction("mini"), false, false},
      {"the local daemon cannot be reached",
       [](stacked& f) {
         f.s.a->local()->conn = connFailed;
         f.s.a->local()->err = "dial unix: no such file";
       },
       loc::ConnCantReach(), "dial unix: no such file", loc::CommonTryAgain(), false, false},
      {"a failed machine falls through",
       [](stacked& f) {
         f.work("mini/s1", f.remote("mini", connFailed));
         f.s.a->loaded = false;
       },
       "", "", "", true, false},
      {"the local daemon stopped",
       [](stacked& f) {
         f.s.a->local()->conn = connFailed;
         f.s.a->local()->err = "dial unix: connection refused";
         f.s.a->local()->loss = daemonLoss{2, false};
         f.s.a->loaded = true;
       },
       loc::DaemonStoppedTitle(), loc::DaemonSessionsEnded(2), loc::DaemonStart(), false, false},
      {"a stopped daemon that held no session",
       [](stacked& f) {
         f.s.a->local()->conn = connFailed;
         f.s.a->local()->loss = daemonLoss{0, false};
       },
       loc::DaemonStoppedTitle(), loc::DaemonNoSessions(), loc::DaemonStart(), false, false},
      {"a lost daemon looked for",
       [](stacked& f) {
         f.s.a->local()->conn = connFailed;
         f.s.a->local()->err = "dial unix: connection refused";
         f.s.a->local()->retries = 2;
         f.s.a->local()->lost = lostDaemon{100, {"s1"}};
         f.s.a->loaded = true;
       },
       "", "", "", true, false},
      {"another daemon answered in its place",
       [](stacked& f) {
         f.s.a->local()->loss = daemonLoss{2, true};
         f.s.a->loaded = true;
       },
       loc::DaemonRestartedTitle(), loc::DaemonSessionsEnded(2), "", false, true},
      {"loaded", [](stacked& f) { f.s.a->loaded = true; }, "", "", "", false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    stacked f;
    r.setUp(f);
    f.frame(0ms);
    f.frame();
    EXPECT_EQ(f.labelled(loc::StatusConnectingLabel()) != nullptr, r.spinner);
    EXPECT_EQ(f.shows(loc::EmptyTitle()), r.emptyState && r.title.empty());
    EXPECT_EQ(f.shows(loc::EmptyDetail()), r.emptyState && r.title.empty());
    for (const auto& card : {loc::EmptyCardAgent(), loc::EmptyCardFolder(), loc::EmptyCardMachine(),
                             loc::EmptyCardResume()}) {
      EXPECT_EQ(f.labelled(card) != nullptr, r.emptyState) << card;
    }
    if (!r.title.empty()) {
      EXPECT_TRUE(f.shows(r.title)) << r.title;
      EXPECT_TRUE(f.shows(r.detail)) << r.detail;
      if (!r.action.empty()) {
        EXPECT_NE(f.labelled(r.action), nullptr) << r.action;
      }
    }
    EXPECT_TRUE(f.shows("dravo")) << "the header";
    // Without a work session the local grid is reported from the stack's bounds, which the
    // card stack's handle holds.
    EXPECT_EQ(f.stackBox.W, 1000);
    EXPECT_EQ(f.stackBox.H, 700);
    EXPECT_EQ(f.labelled(loc::ScratchTerminal()), nullptr) << "the closed drop-down draws nothing";
  }
}

APP_TEST(Work, TheScratchDropDownTakesItsShareOfTheCentre) {
  struct row {
    float h, want;
  } rows[] = {{300, 180}, {700, 315}, {1000, 450}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.h);
    stacked f({}, 1000, r.h);
    App& a = *f.s.a;
    f.work("s1");
    proto::Pane sp;
    sp.ID = "x1";
    sp.Dir = "/w/scratch";
    a.st.Sessions[0].Scratch = {sp};
    a.st.Sessions[0].Focus = "x1";
    a.quick.drop = true;
    a.quick.session = "s1";
    f.frame(0ms);
    f.frame();
    f.frame(400ms);
    f.frame();
    ui::node* panel = f.labelled(loc::ScratchTerminal());
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->st->h, r.want);
    EXPECT_FLOAT_EQ(panel->st->y, 0) << "slid all the way in";
    EXPECT_TRUE(f.shows(proto::ShortDir("/w/scratch"))) << "the scratch pane's folder in the header";

    // Closing slides it away; then nothing is drawn.
    a.quick.drop = false;
    f.frame();
    f.frame(400ms);
    f.frame();
    EXPECT_EQ(f.labelled(loc::ScratchTerminal()), nullptr);
  }
}

APP_TEST(Work, TheEmptyCardsActions) {
  // Restart: the daemon goes back to connecting while kelvo restarts it.
  {
    stacked f;
    cli::Kelvo() = f.s.tmp.path() + "/no-kelvo";
    f.s.a->local()->conn = connVersion;
    f.frame(0ms);
    f.frame();
    ASSERT_NE(f.labelled(loc::CommonRestartService()), nullptr);
    f.clickOn(f.labelled(loc::CommonRestartService())->Bounds());
    f.frame();
    EXPECT_EQ(f.s.a->local()->conn, connConnecting);
    EXPECT_TRUE(f.s.until([&] { return f.s.a->local()->conn == connFailed; })) << "no kelvo to restart with";
  }
  // Another machine: the update is offered for it.
  {
    stacked f;
    f.work("mini/s1", f.remote("mini", connVersion));
    f.frame(0ms);
    f.frame();
    ASSERT_NE(f.labelled(loc::HostUpdateAction("mini")), nullptr);
    f.clickOn(f.labelled(loc::HostUpdateAction("mini"))->Bounds());
    f.frame();
    EXPECT_TRUE(f.s.a->confirm.open);
    EXPECT_EQ(f.s.a->confirm.title, loc::HostUpdateTitle("mini", f.s.a->local()->version()));
  }
  // Try again: the retries start over and the local daemon is dialled again.
  {
    auto dials = std::make_shared<std::atomic<int>>(0);
    appDeps d;
    d.connect = [dials](bool) -> base::Result<std::shared_ptr<client::Client>> {
      ++*dials;
      return base::Err(base::Errorf("refused"));
    };
    stacked f(std::move(d));
    const hostPtr& h = f.s.a->local();
    h->conn = connFailed;
    h->retries = 3;
    h->err = "refused";
    f.frame(0ms);
    f.frame();
    ASSERT_NE(f.labelled(loc::CommonTryAgain()), nullptr);
    f.clickOn(f.labelled(loc::CommonTryAgain())->Bounds());
    f.frame();
    EXPECT_EQ(h->retries, 0);
    EXPECT_EQ(h->conn, connConnecting);
    f.frame();
    EXPECT_NE(f.labelled(loc::StatusConnectingLabel()), nullptr) << "connecting again";
    // The dial's answer lands while the scene still exists.
    EXPECT_TRUE(f.s.until([&] { return h->conn == connFailed; }));
    EXPECT_EQ(dials->load(), 1);
  }
  // Start kelvo after a loss: the dial may start the daemon, and the loss is told no more.
  {
    auto starts = std::make_shared<std::atomic<int>>(0);
    appDeps d;
    d.connect = [starts](bool noStart) -> base::Result<std::shared_ptr<client::Client>> {
      if (!noStart) ++*starts;
      return base::Err(base::Errorf("refused"));
    };
    stacked f(std::move(d));
    const hostPtr& h = f.s.a->local();
    h->conn = connFailed;
    h->retries = 4;
    h->loss = daemonLoss{1, false};
    f.frame(0ms);
    f.frame();
    ASSERT_NE(f.labelled(loc::DaemonStart()), nullptr);
    f.clickOn(f.labelled(loc::DaemonStart())->Bounds());
    f.frame();
    EXPECT_FALSE(h->loss.has_value());
    EXPECT_EQ(h->retries, 0);
    EXPECT_TRUE(f.s.until([&] { return h->conn == connFailed && starts->load() == 1; }));
    f.frame();
    EXPECT_NE(f.labelled(loc::CommonTryAgain()), nullptr) << "a start that fails says why";
  }
}

TEST(Work, TheHeaderButtonsShowWhileTheSidebarIsMostlyHidden) {
  stacked f;
  f.s.a->loaded = true;
  const std::string show = loc::SidebarShow() + " (" + f.s.a->keys("sidebar.toggle") + ")";
  const std::string add = loc::ActionNewSession() + " (" + f.s.a->keys("session.new") + ")";
  ASSERT_NE(f.s.a->keys("sidebar.toggle"), "");
  for (float shown : {0.0f, 0.49f, 0.5f, 1.0f}) {
    SCOPED_TRACE(shown);
    f.shown = shown;
    f.frame();
    EXPECT_EQ(f.labelled(show) != nullptr, shown < 0.5f);
    EXPECT_EQ(f.labelled(add) != nullptr, shown < 0.5f);
  }
  // Unbound, the label goes without brackets; a click hides or shows the sidebar.
  f.s.a->set.Shortcuts["sidebar.toggle"] = "";
  f.shown = 0;
  f.frame();
  ui::node* b = f.labelled(loc::SidebarShow());
  ASSERT_NE(b, nullptr);
  const bool hidden = f.s.a->pr.SidebarHidden;
  f.frame();
  f.clickOn(f.labelled(loc::SidebarShow())->Bounds());
  f.frame();
  EXPECT_NE(f.s.a->pr.SidebarHidden, hidden);
}

APP_TEST(Work, StartCardsShowTheirKeysAndRunTheirAction) {
  stacked f;
  App& a = *f.s.a;
  a.loaded = true;
  a.set.Shortcuts["host.add"] = "";
  f.frame(0ms);
  f.frame();
  const std::string folderKeys = a.keys("project.open");
  ASSERT_FALSE(folderKeys.empty());
  ui::node* folder = f.labelled(loc::EmptyCardFolder());
  ui::node* machine = f.labelled(loc::EmptyCardMachine());
  ASSERT_NE(folder, nullptr);
  ASSERT_NE(machine, nullptr);
  EXPECT_TRUE(f.shows(folderKeys, folder));
  EXPECT_TRUE(f.shows(loc::EmptyCardMachine(), machine));
  // The unbound action's card has its label and no key caps.
  int texts = 0;
  std::function<void(ui::node*)> count = [&](ui::node* n) {
    if (n->ls.kind == ui::kindText) texts++;
    for (ui::node* c = n->first; c; c = c->next) count(c);
  };
  count(machine);
  EXPECT_EQ(texts, 1);
  // Two rows of two, each card as wide as the others and 64 high, the column 600 wide or as
  // wide as two cards that show their labels and key caps whole need.
  ui::Rect fb = folder->Bounds(), mb = machine->Bounds(), ab = f.labelled(loc::EmptyCardAgent())->Bounds();
  EXPECT_EQ(fb.H, 64);
  EXPECT_EQ(ab.Y, fb.Y);
  EXPECT_LT(ab.X, fb.X);
  EXPECT_EQ(mb.Y, fb.Y + 64 + 8);
  EXPECT_EQ(mb.X, ab.X);
  EXPECT_EQ(ab.W, fb.W);
  EXPECT_GE(ab.W * 2 + 8, 600);
  EXPECT_EQ(ab.W, mb.W);
  // A click runs the action at once.
  f.clickOn(mb);
  f.frame();
  EXPECT_NE(a.setWin, nullptr);
  EXPECT_EQ(a.ss().page, "hosts");
}

TEST(Work, TheDrawerTakesItsWidthFromTheRow) {
  struct row {
    float rowW, chosen, want;
  } rows[] = {
      {1000, 0, 450}, {700, 0, 420}, {350, 0, 300}, {200, 0, 192},
      {1000, 500, 500}, {1000, 980, 896}, {0, 0, 420},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.rowW);
    stacked f;
    f.work("s1");
    f.s.a->side.views["s1"] = {.kind = "file", .file = std::make_shared<fileView>(), .full = false};
    f.s.a->pr.SideWidth = r.chosen;
    f.rowW = r.rowW;
    f.frame(0ms);
    EXPECT_EQ(f.rec->viewW, r.want);
  }
  // No kind: the panes alone.
  stacked f;
  f.work("s1");
  f.s.a->side.views["s1"] = {.kind = "", .file = std::make_shared<fileView>(), .full = false};
  f.frame(0ms);
  EXPECT_EQ(f.rec->viewW, 0);
}

TEST(Work, TheLookCardCentresOverItsVeilAndTheVeilCloses) {
  struct row {
    float rowW, want, left;
  } rows[] = {{300, 320, -10}, {2000, 1180, 410}, {1000, 936, 32}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.rowW);
    stacked f;
    f.work("s1");
    f.s.a->side.views["s1"] = {.kind = "changes", .file = nullptr, .full = true};
    f.rowW = r.rowW;
    f.frame(0ms);
    f.frame();
    f.frame();
    EXPECT_EQ(f.rec->viewW, r.want);
    EXPECT_EQ(f.rec->viewBox.W, r.want);
    EXPECT_EQ(f.rec->viewBox.X - f.rec->rowBox.X, r.left);
    EXPECT_EQ(f.rec->viewBox.Y - f.rec->rowBox.Y, 16);
  }
  // A click on the veil beside the card closes the view once the tree is built.
  stacked f;
  f.work("s1");
  f.s.a->side.views["s1"] = {.kind = "changes", .file = nullptr, .full = true};
  f.rowW = 1000;
  f.frame(0ms);
  f.frame();
  f.win.click(f.rec->rowBox.X + 10, f.rec->rowBox.Y + 300);
  f.frame();
  EXPECT_FALSE(f.viewOpen("s1")) << "the veil closes the view";
  // A click on the card does not.
  f.s.a->side.views["s1"].kind = "changes";
  f.frame();
  f.clickOn(f.rec->viewBox);
  f.frame();
  EXPECT_TRUE(f.viewOpen("s1"));
}

TEST(Work, EscapeClosesTheDrawerUnlessTheTerminalHasTheKeyboard) {
  stacked f;
  App& a = *f.s.a;
  f.work("s1");
  a.side.views["s1"] = {.kind = "file", .file = std::make_shared<fileView>(), .full = false};
  f.rowW = 1000;
  bool term = false, inside = false;
  f.during = [&](ui::Context& c) {
    term = a.ref(a.focusOf(a.st.Sessions[0])).Focused(c);
    inside = f.rec->inside.Focused(c);
  };
  f.frame(0ms);
  a.ref(a.focusOf(a.st.Sessions[0])).Focus(f.win.rt.publicCtx);
  f.frame();
  f.frame();
  ASSERT_TRUE(term);
  f.win.key(ui::KeyEscape);
  f.frame();
  f.frame();
  EXPECT_TRUE(f.viewOpen("s1")) << "the terminal gets Escape";
  EXPECT_EQ(f.rec->count("hold focus"), 0);

  f.rec->inside.Focus(f.win.rt.publicCtx);
  f.frame();
  f.frame();
  ASSERT_TRUE(inside);
  ASSERT_FALSE(term);
  f.win.key(ui::KeyEscape);
  f.frame();
  EXPECT_FALSE(f.viewOpen("s1"));
  EXPECT_EQ(f.rec->count("hold focus"), 1);
}

APP_TEST(Work, TheClosingCockpitLetsClicksThrough) {
  stacked f;
  App& a = *f.s.a;
  a.loaded = true;
  f.frame(0ms);
  f.frame();
  ui::Rect card = f.labelled(loc::EmptyCardMachine())->Bounds();
  ASSERT_GT(card.W, 0);

  // Opening: both layers, and the cockpit's takes the click.
  a.ck.open = true;
  f.frame();
  f.frame(40ms);
  ASSERT_TRUE(f.shows(loc::EmptyTitle())) << "the work layer still shows";
  f.clickOn(card);
  f.frame();
  EXPECT_EQ(f.rec->count("cockpit click"), 1);
  EXPECT_EQ(a.setWin, nullptr);

  // Open: the cockpit alone.
  f.frame(300ms);
  f.frame();
  EXPECT_FALSE(f.shows(loc::EmptyTitle()));
  EXPECT_EQ(f.labelled(loc::EmptyCardMachine()), nullptr);

  // Closing: both layers again, and the click reaches the start card under the fading one.
  a.ck.open = false;
  f.frame();
  f.frame(30ms);
  ASSERT_TRUE(f.shows(loc::EmptyTitle()));
  f.clickOn(card);
  f.frame();
  EXPECT_NE(a.setWin, nullptr);
  EXPECT_EQ(a.ss().page, "hosts");
  EXPECT_EQ(f.rec->count("cockpit click"), 1);

  // Closed, the cockpit's layer is gone; an open cockpit before the first state shows none.
  f.frame(300ms);
  f.frame();
  const int drawn = f.rec->count("cockpit view");
  f.frame();
  EXPECT_EQ(f.rec->count("cockpit view"), drawn);
  a.loaded = false;
  a.ck.open = true;
  f.frame();
  f.frame(300ms);
  EXPECT_NE(f.labelled(loc::StatusConnectingLabel()), nullptr);
  EXPECT_EQ(f.rec->count("cockpit view"), drawn);
}

}  // namespace
}  // namespace dravo::app
