/*
 * Checks how windows turn creation options into platform options, and how they behave once made,
 * against a headless backend. The two options groups call platformOptions directly and need no
 * running application. The other bodies mostly run inside an application, where they act as the
 * app, through Window methods, or as the platform, through the backend window's handler(), and
 * then compare the backend's state, its call log and the events heard. Those bodies are DISABLED_
 * tests, which a plain run skips; each has a partner in VexaWindow that hands its name to
 * expectChild. Several count on ids starting at 1, so no window may exist before them.
 */
#include "vexa/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/flyout.h"
#include "vexa/session.h"
#include "vexa/test_app_test.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

using base::testutil::ScopedEnv;
using testing::expectChild;
using testing::runApp;

// --- options ------------------------------------------------------------------------------

TEST(VexaWindowOptions, Defaults) {
  testing::testBackend();
  ScopedEnv env;
  // A VEXA_ENV inherited from the caller's shell could be "production", which turns DevTools off
  // and would fail the development check below.
  env.Unset("VEXA_ENV");
  Window w;
  // With no option set, zero stands for the default: a width of 0 becomes 800, an opacity or zoom
  // of 0 becomes 1.
  auto p = platformOptions(w, {});
  EXPECT_EQ(p.Title, App().Name());
  EXPECT_EQ(p.Width, 800);
  EXPECT_EQ(p.Height, 600);
  EXPECT_TRUE(p.Center);
  EXPECT_EQ(p.Opacity, 1);
  EXPECT_EQ(p.Zoom, 1);
  EXPECT_TRUE(p.DevTools) << "a development run";
  EXPECT_EQ(p.Schemes, std::vector<std::string>{"vexa"}) << "the framework's scheme, with no other handled";
  // The abilities are given as Disable... options, so leaving them out has to come out as true
  // here.
  EXPECT_TRUE(p.Resizable && p.Movable && p.Minimizable && p.Maximizable && p.Closable && p.Fullscreenable);
  EXPECT_TRUE(p.HasShadow && p.Focusable && p.TabFocusesLinks);
  env.Set("VEXA_ENV", "production");
  EXPECT_FALSE(platformOptions(w, {}).DevTools);
  // An explicit 1 wins over the environment, which is still set to production at this point.
  WindowOptions on;
  on.Page.DevTools = 1;
  EXPECT_TRUE(platformOptions(w, on).DevTools);
}

TEST(VexaWindowOptions, Table) {
  testing::testBackend();
  // One row of the table: set edits a default WindowOptions, want judges the platform options made
  // from it, and name labels a failure.
  struct Case {
    const char* name;
    std::function<void(WindowOptions&)> set;
    std::function<bool(const platform::WindowOptions&)> want;
  };
  const Case cases[] = {
      {"x 0 y 50 is not centred", [](WindowOptions& o) { o.Y = 50; }, [](auto& p) { return !p.Center && p.Y == 50; }},
      // The caller may have meant the top-left corner; both zero means centred all the same.
      {"x 0 y 0 is centred", [](WindowOptions& o) { o.X = o.Y = 0; }, [](auto& p) { return p.Center; }},
      {"opacity 1.5", [](WindowOptions& o) { o.Opacity = 1.5; }, [](auto& p) { return p.Opacity == 1; }},
      {"opacity -1", [](WindowOptions& o) { o.Opacity = -1; }, [](auto& p) { return p.Opacity == 1; }},
      {"opacity 0.5", [](WindowOptions& o) { o.Opacity = 0.5; }, [](auto& p) { return p.Opacity == 0.5; }},
      {"opacity NaN", [](WindowOptions& o) { o.Opacity = std::nan(""); }, [](auto& p) { return p.Opacity == 1; }},
      // Past the backend's whole numbers a size is as large as it can be, not wrapped round.
      {"sizes and places past the whole-number range",
       [](WindowOptions& o) {
         // Plain truncation to 32 bits would turn these into believable values: 2^32 + 100 would
         // become a width of 100, and 2^40 and 2^33 would become 0. The expected results are the
         // nearest 32-bit limits instead, INT32_MIN for the negative place.
         o.Width = (int64_t(1) << 32) + 100;
         o.MaxHeight = int64_t(1) << 40;
         o.X = -(int64_t(1) << 40);
         o.CornerRadius = int64_t(1) << 33;
       },
       [](auto& p) {
         return p.Width == INT32_MAX && p.MaxSize.Height == INT32_MAX && p.X == INT32_MIN && p.CornerRadius == INT32_MAX;
       }},
      {"negative radius and bar height",
       [](WindowOptions& o) {
         // Negative lengths are raised to 0 rather than passed on.
         o.CornerRadius = -4;
         o.TitleBarHeight = -2;
       },
       [](auto& p) { return p.CornerRadius == 0 && p.TitleBarHeight == 0; }},
      {"panel",
       [](WindowOptions& o) {
         // Panel decides over the single options: AlwaysOnTop is set to false here and still has
         // to come out true.
         o.Panel = true;
         o.AlwaysOnTop = false;
       },
       [](auto& p) {
         return !p.Minimizable && !p.Maximizable && !p.Fullscreenable && p.AlwaysOnTop && p.SkipTaskbar && p.Panel;
       }},
      {"disabled abilities",
       [](WindowOptions& o) {
         o.DisableResize = o.DisableMove = o.DisableClose = o.DisableShadow = true;
       },
       [](auto& p) { return !p.Resizable && !p.Movable && !p.Closable && !p.HasShadow; }},
      {"page options",
       [](WindowOptions& o) {
         // A negative zoom falls back to 1 like an unset one, and the suffix loses its outer
         // spaces. The throttling and tab options have the opposite sense on the platform side, so
         // setting them gives NoBackgroundThrottling true and TabFocusesLinks false.
         o.Page.ZoomFactor = -2;
         o.Page.UserAgentSuffix = "  Nuvi/1 ";
         o.Page.SafariTabFocus = true;
         o.Page.BackgroundThrottling = 1;
         o.Page.Autoplay = 2;
       },
       [](auto& p) {
         return p.Zoom == 1 && p.UserAgentSuffix == "Nuvi/1" && !p.TabFocusesLinks && p.NoBackgroundThrottling &&
                !p.Autoplay;
       }},
      {"preload script among the page scripts",
       [](WindowOptions& o) {
         // The check tests for an empty list first, because back() and end() - 1 are undefined on
         // one. It then wants the preload script last and no earlier script in all frames.
         o.Page.PreloadScript = "init()";
         o.Page.PreloadAllFrames = true;
       },
       [](auto& p) {
         // After the bridge's own scripts, which run in the main frame only.
         return !p.UserScripts.empty() && p.UserScripts.back().Source == "init()" && p.UserScripts.back().AllFrames &&
                std::ranges::none_of(p.UserScripts.begin(), p.UserScripts.end() - 1, [](auto& s) { return s.AllFrames; });
       }},
      {"title", [](WindowOptions& o) { o.Title = "Settings"; }, [](auto& p) { return p.Title == "Settings"; }},
  };
  // Each case gets its own window and options, so no row can see what another one set.
  for (const auto& c : cases) {
    Window w;
    WindowOptions o;
    c.set(o);
    EXPECT_TRUE(c.want(platformOptions(w, o))) << c.name;
  }
}

// --- creation, operations, events --------------------------------------------------------

TEST(VexaWindowChild, DISABLED_CreationAndOperations) {
  runApp([](headless::Backend& hb) {
    std::vector<std::string> events;
    // Registered before the first NewWindow, or the event for window 1 would be missed.
    App().onWindowCreated.add([&](Window* w) { events.push_back("created " + std::to_string(w->ID())); });
    auto a = NewWindow({});
    auto b = NewWindow({.Title = "B", .Hidden = true});
    EXPECT_EQ(b->ID(), a->ID() + 1);
    // The backend lists its windows in creation order, so index 0 is a and index 1 is b. The log
    // names them by id instead, which makes b "w2".
    auto ha = hb.Windows()[0];
    // No title was given, so the application's name is used, as in the defaults test.
    EXPECT_EQ(ha->options().Title, "vexa_test");
    EXPECT_TRUE(ha->state().visible);
    EXPECT_FALSE(hb.Windows()[1]->state().visible) << "hidden";
    EXPECT_EQ(events, (std::vector<std::string>{"created 1", "created 2"}));
    EXPECT_EQ(Windows().size(), 2u);

    // Show fires only for a window that was not visible; Hide only for a visible one.
    int shows = 0, hides = 0;
    // b was created hidden, so the first Show is a real change. The doubled calls check that a
    // repeat stays silent.
    b->OnShow([&] { shows++; });
    b->OnHide([&] { hides++; });
    b->Show();
    b->Show();
    b->Hide();
    b->Hide();
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 1);

    // Document state: one change, then the title again.
    hb.Log().Clear();
    // The title is logged twice: once for this call and once more after the edited mark changes.
    // The second SetDocumentEdited(true) changes nothing and so adds neither entry.
    b->SetTitle("Doc");
    b->SetDocumentEdited(true);
    b->SetDocumentEdited(true);
    EXPECT_EQ(hb.Log().Count("w2 SetDocumentEdited"), 1u);
    EXPECT_EQ(hb.Log().Count("w2 SetTitle Doc"), 2u);
    EXPECT_TRUE(b->IsDocumentEdited());

    // Clamping.
    b->SetOpacity(1.7);
    EXPECT_EQ(b->Opacity(), 1);
    b->SetOpacity(-3);
    EXPECT_EQ(b->Opacity(), 0) << "unlike the creation option, 0 stays 0";
    b->SetOpacity(std::nan(""));
    EXPECT_EQ(b->Opacity(), 1) << "not a number is opaque";
    // An empty state name means "normal". The value is held to 0..1, so 2 becomes 1, and not a
    // number becomes 0, where opacity takes 1.
    b->SetProgressBar({"", 0.5});
    EXPECT_EQ(hb.Windows()[1]->state().progress_state, "normal");
    b->SetProgressBar({"error", 2});
    EXPECT_EQ(hb.Windows()[1]->state().progress_value, 1);
    b->SetProgressBar({"normal", std::nan("")});
    EXPECT_EQ(hb.Windows()[1]->state().progress_value, 0);
    b->SetSize(300, 200);
    EXPECT_EQ(b->Size(), (std::pair<int64_t, int64_t>{300, 200}));
    b->SetPosition(10, 20);
    EXPECT_EQ(b->Bounds(), (Rectangle{10, 20, 300, 200}));
    b->ToggleMaximize();
    EXPECT_TRUE(b->IsMaximized());
    b->ToggleMaximize();
    EXPECT_FALSE(b->IsMaximized());

    // A malformed colour changes nothing.
    auto st = b->SetBackgroundColor("#12");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "vexa: invalid color \"#12\"");
    // b was created without a colour, so a background that is still unset shows that the bad value
    // never got as far as the backend.
    EXPECT_FALSE(hb.Windows()[1]->state().background);

    // After the close: setters do nothing, getters give zero values, the represented file stays.
    b->SetRepresentedFile("notes.txt");
    // The relative name has been made absolute. Only both ends are compared, since the middle
    // depends on the directory the test runs in.
    std::string rep = b->RepresentedFile();
    EXPECT_TRUE(rep.ends_with("/notes.txt") && rep.starts_with("/")) << rep;
    b->Destroy();
    EXPECT_TRUE(b->IsDestroyed());
    // Cleared after Destroy, so that a count of 0 speaks only for the two setters called on the
    // destroyed window.
    hb.Log().Clear();
    b->SetTitle("gone");
    b->Show();
    EXPECT_EQ(hb.Log().Calls().size(), 0u);
    EXPECT_EQ(b->Title(), "");
    EXPECT_EQ(b->RepresentedFile(), rep);
    EXPECT_EQ(b->Bounds(), Rectangle{});
    EXPECT_FALSE(b->IsVisible());

    // Ids are not reused.
    auto c = NewWindow({});
    // b had id 2 and is gone, yet the next window gets 3.
    EXPECT_EQ(c->ID(), 3);

    // From a background task the work runs on the main thread while the caller waits.
    std::string title;
    // Both calls wait for the main thread, which is the one running this body. Joining the thread
    // here would therefore block forever; it is detached and the main thread pumps until the title
    // arrives.
    std::thread([&] {
      c->SetTitle("from a task");
      title = c->Title();
    }).detach();
    EXPECT_TRUE(testing::pumpUntil(hb, [&] { return !title.empty(); }));
    EXPECT_EQ(title, "from a task");
  });
}
TEST(VexaWindow, CreationAndOperations) { expectChild("VexaWindow", "CreationAndOperations"); }

TEST(VexaWindowChild, DISABLED_BackgroundsFollowTheTheme) {
  runApp([](headless::Backend& hb) {
    // In a light-dark pair the first colour is for the light theme and the second for the dark
    // one. The backend starts out light, so white is expected first.
    auto pair = NewWindow({.BackgroundColor = "light-dark(#ffffff, #000000)"});
    auto single = NewWindow({.BackgroundColor = "#336699"});
    auto clear = NewWindow({.Transparent = true, .BackgroundColor = "light-dark(#ffffff, #000000)"});
    auto hw = hb.Windows();
    EXPECT_EQ(hw[0]->state().background, (platform::Color{255, 255, 255, 255}));
    EXPECT_EQ(hw[2]->state().background, (platform::Color{255, 255, 255, 255})) << "the first colour still goes";
    // The answers are changed before ThemeChanged is reported, because the windows pick their
    // colour again during that report.
    auto answers = hb.GetAnswers();
    answers.dark = true;
    hb.SetAnswers(answers);
    hb.Log().Clear();
    hb.Handler()->ThemeChanged();
    EXPECT_EQ(hw[0]->state().background, (platform::Color{0, 0, 0, 255}));
    EXPECT_EQ(hb.Log().Count("w2 SetBackgroundColor"), 0u) << "a single colour never changes";
    EXPECT_EQ(hb.Log().Count("w3 SetBackgroundColor"), 0u) << "a transparent window never follows";
    // A pair set later follows later changes too.
    ASSERT_TRUE(single->SetBackgroundColor("light-dark(#010101, #020202)"));
    // The theme is still dark here, so the new pair shows its second colour at once; the switch
    // back to light then gives the first.
    EXPECT_EQ(hw[1]->state().background, (platform::Color{2, 2, 2, 255}));
    answers.dark = false;
    hb.SetAnswers(answers);
    hb.Handler()->ThemeChanged();
    EXPECT_EQ(hw[1]->state().background, (platform::Color{1, 1, 1, 255}));
    EXPECT_EQ(hw[0]->state().background, (platform::Color{255, 255, 255, 255}));
  });
}
TEST(VexaWindow, BackgroundsFollowTheTheme) { expectChild("VexaWindow", "BackgroundsFollowTheTheme"); }

TEST(VexaWindowChild, DISABLED_CloseProtocol) {
  runApp([](headless::Backend& hb) {
    int allClosed = 0;
    // Adding a listener returns a function that removes it again. The refusing listener below is
    // taken off in the same way.
    auto removeAll = App().OnWindowAllClosed([&] { allClosed++; });
    std::vector<std::string> order;
    auto parent = NewWindow({.Title = "parent"});
    auto c1 = NewWindow({.Title = "c1", .Parent = parent});
    auto c2 = NewWindow({.Title = "c2", .Parent = parent});
    auto grandchild = NewWindow({.Title = "g", .Parent = c1});
    // The tree is parent over c1 and c2, with g under c1. Each window logs "close" when it is
    // asked and "closed" when it is gone, so the list tells the two apart.
    for (auto [w, name] : {std::pair{parent, "parent"}, {c1, "c1"}, {c2, "c2"}, {grandchild, "g"}}) {
      std::string n = name;
      w->OnClose([&order, n](CloseEvent&) { order.push_back("close " + n); });
      w->OnClosed([&order, n] { order.push_back("closed " + n); });
    }
    // A refused close keeps the window open and registered; the close button is asked too,
    // and then the geometry is not saved.
    auto refuse = parent->OnClose([](CloseEvent& e) { e.PreventDefault(); });
    parent->Close();
    EXPECT_FALSE(parent->IsDestroyed());
    auto hp = hb.Windows()[0];
    EXPECT_FALSE(hp->handler().ShouldClose());
    EXPECT_EQ(Windows().size(), 4u);
    // Without this the listener would go on refusing, and the Close below would fail too.
    refuse();
    // Gives the parent the focus, so that the null FocusedWindow() after the close shows that
    // closing cleared it.
    hp->handler().Focused();
    EXPECT_EQ(FocusedWindow(), parent);

    // Drops whatever the refused attempts logged.
    order.clear();
    // The teardown goes depth first: g before its own parent c1, then c2, and the window that was
    // asked to close comes last.
    parent->Close();
    // Children are destroyed (not asked) before the parent's closed event; the last window
    // closing is reported once.
    EXPECT_EQ(order, (std::vector<std::string>{"close parent", "closed g", "closed c1", "closed c2", "closed parent"}));
    EXPECT_EQ(allClosed, 1);
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(FocusedWindow(), nullptr);
    // The backend's own later reports of the closes change nothing.
    order.clear();
    // Lets the backend deliver the reports it still holds for the four windows.
    hb.Settle();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(allClosed, 1);

    // The close button: ShouldClose then, later, Closed.
    auto w = NewWindow({});
    auto hw = hb.LastWindow();
    EXPECT_TRUE(hw->handler().ShouldClose());
    hw->handler().Closed();
    EXPECT_TRUE(w->IsDestroyed());
    // The count goes up a second time because a new window was opened after the first time all
    // were closed.
    EXPECT_EQ(allClosed, 2);
    // The listener refers to the local allClosed, so it has to go before this body returns.
    removeAll();
  });
}
TEST(VexaWindow, CloseProtocol) { expectChild("VexaWindow", "CloseProtocol"); }

TEST(VexaWindowChild, DISABLED_HandlerEvents) {
  runApp([](headless::Backend& hb) {
    auto w = NewWindow({});
    // Calling h stands for the platform reporting something about w. The reference stays with w
    // even after the flyout becomes the backend's last window.
    auto& h = hb.LastWindow()->handler();
    int audible = 0, capture = 0, ready = 0, finished = 0;
    std::string failed;
    w->Page()->OnAudibleChanged([&](bool) { audible++; });
    w->Page()->OnCaptureStateChanged([&](platform::CaptureKind, platform::CaptureState) { capture++; });
    w->OnReadyToShow([&] { ready++; });
    w->Page()->OnDidFinishLoad([&] { finished++; });
    w->Page()->OnDidFailLoad([&](LoadError& e) { failed = e.Err().Message(); });
    // These five reports may cause only two events, one for sound and one for capture: a report
    // that repeats the known state is not passed on.
    h.AudibleChanged(true);
    h.AudibleChanged(true);
    h.CaptureStateChanged(3, 1);
    h.CaptureStateChanged(1, 1);
    h.CaptureStateChanged(1, 1);
    EXPECT_EQ(audible, 1);
    EXPECT_EQ(capture, 1);
    // Ready to show: once, whichever trigger comes first.
    h.LoadFinished();
    // Three triggers give one ready event, which belongs to the window, but two finished events,
    // which come with each LoadFinished.
    w->domReadyNow();
    h.LoadFinished();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(finished, 2);
    h.LoadFailed("https://x.test/", -1003, "host not found");
    EXPECT_EQ(failed, "vexa: failed to load https://x.test/: host not found (-1003)");

    // Geometry callbacks place the flyouts of the window again.
    auto fly = NewFlyout({.Parent = w, .Anchor = {10, 10, 20, 20}});
    auto hf = hb.LastWindow();
    // The flyout may already have been placed when it was created, so the test compares with the
    // count at this point rather than with 1.
    int placed = hf->state().flyout_placed;
    int moves = 0;
    w->OnMove([&] { moves++; });
    h.Moved();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(hf->state().flyout_placed, placed + 1);
    // A flyout can't be empty on the platform side: 0 by 0 is raised to 1 by 1.
    fly->SetSize(0, 0);
    EXPECT_EQ(hf->state().flyout_size, (platform::Size{1, 1}));

    // A page title: an empty one or a prevented one leaves the window title alone. The page's
    // listeners hear of an empty one too: the page has none now.
    w->SetTitle("app");
    std::vector<std::string> heard;
    auto listen = w->Page()->OnPageTitleUpdated([&](TitleEvent& e) { heard.push_back(e.Title); });
    h.TitleChanged("");
    EXPECT_EQ(w->Title(), "app");
    EXPECT_EQ(heard, std::vector<std::string>{""});
    listen();
    auto stop = w->Page()->OnPageTitleUpdated([](TitleEvent& e) { e.PreventDefault(); });
    h.TitleChanged("page");
    EXPECT_EQ(w->Title(), "app");
    // With the listener gone the same text is sent again and now becomes the title, so a prevented
    // title is not remembered as already applied.
    stop();
    h.TitleChanged("page");
    EXPECT_EQ(w->Title(), "page");
  });
}
TEST(VexaWindow, HandlerEvents) { expectChild("VexaWindow", "HandlerEvents"); }

TEST(VexaWindowChild, DISABLED_QuitClosesEveryWindowInTurn) {
  auto& hb = testing::testBackend();
  std::vector<std::string> order;
  App().OnBeforeQuit([&](QuitEvent&) { order.push_back("before quit"); });
  App().OnWillQuit([&](QuitEvent&) { order.push_back("will quit"); });
  // Takes the clipboard's state at the moment of the event, which shows that it is closed before
  // the quit listeners run.
  App().OnQuit([&] { order.push_back(hb.Snapshot().clipboard_closed ? "quit, clipboard closed" : "quit"); });
  App().WhenReady([&] {
    auto a = NewWindow({.Title = "a"});
    auto b = NewWindow({.Title = "b"});
    a->OnClose([&](CloseEvent&) { order.push_back("close a"); });
    int asked = 0;
    b->OnClose([&](CloseEvent& e) {
      order.push_back("close b");
      if (++asked == 1) e.PreventDefault();
    });
    // Settle lets this first quit run as far as it gets, so its outcome can be checked before the
    // second one starts.
    App().Quit();
    hb.Settle();
    // b refused: the quit stops there, a is gone, and the application is not quitting.
    EXPECT_TRUE(a->IsDestroyed());
    EXPECT_FALSE(b->IsDestroyed());
    EXPECT_FALSE(App().quitting());
    // Marks the border between the two attempts in the list. After it "close a" must not appear
    // again, since a went in the first attempt, while "before quit" does.
    order.push_back("refused");
    App().Quit();
  });
  ASSERT_TRUE(App().Run());
  EXPECT_EQ(order, (std::vector<std::string>{"before quit", "close a", "close b", "refused", "before quit", "close b",
                                             "will quit", "quit, clipboard closed"}));
}
TEST(VexaWindow, QuitClosesEveryWindowInTurn) { expectChild("VexaWindow", "QuitClosesEveryWindowInTurn"); }

TEST(VexaWindowChild, DISABLED_CreationFailuresStop) {
  // EXPECT_DEATH runs its statement in a process of its own, so the error set here doesn't carry
  // over to the second case.
  EXPECT_DEATH(runApp([](headless::Backend& hb) {
                 auto a = hb.GetAnswers();
                 a.window_error = base::Error("no display");
                 hb.SetAnswers(a);
                 NewWindow({});
               }),
               "vexa: cannot create window: no display");
  EXPECT_DEATH(runApp([](headless::Backend& hb) {
                 auto a = hb.GetAnswers();
                 // The second failure comes from the session's data store, not from the window,
                 // but is reported with the same opening words.
                 a.data_store_error = base::Error("store locked");
                 hb.SetAnswers(a);
                 NewWindow({.Page = {.Session = std::make_shared<Session>("work", false)}});
               }),
               "vexa: cannot create window: store locked");
}
TEST(VexaWindow, CreationFailuresStop) { expectChild("VexaWindow", "CreationFailuresStop"); }

TEST(VexaWindowDeathTest, NewWindowBeforeReady) {
  testing::testBackend();
  EXPECT_DEATH(NewWindow({}),
               "vexa: NewWindow called before the application is ready; create windows in App.WhenReady");
  // The colour is checked before readiness: the application isn't ready here either, yet the
  // message is about the colour.
  EXPECT_DEATH(NewWindow({.BackgroundColor = "nope"}), "vexa: invalid color \"nope\"");
}

TEST(VexaWindowChild, DISABLED_NewWindowFromATaskWaitsForReady) {
  testing::testBackend();
  WindowPtr made;
  // Started before Run, so NewWindow is called on another thread while the application may not be
  // ready. On the main thread that ends the process; here it waits.
  std::thread task([&] { made = NewWindow({.Title = "late"}); });
  App().WhenReady([&] {
    // The window is made on the main thread, so this callback has to keep pumping until the task
    // has its result.
    EXPECT_TRUE(testing::pumpUntil(testing::testBackend(), [&] { return made != nullptr; }));
    App().Quit();
  });
  ASSERT_TRUE(App().Run());
  task.join();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->ID(), 1);
}
TEST(VexaWindow, NewWindowFromATaskWaitsForReady) { expectChild("VexaWindow", "NewWindowFromATaskWaitsForReady"); }

}  // namespace
}  // namespace vexa
