/*
 * Checks the application's life cycle: start-up order, quitting and its vetoes, signals, relaunch,
 * and calls from other threads. Most tests come in two halves: a DISABLED_ body that plays the app
 * in a process of its own, and a VexaApp test that starts it and compares the exit status. Where
 * the process may end without reporting, the body also leaves lines in the file named by
 * VEXA_TEST_MARK, which the parent reads back. Bodies install the headless backend through
 * testBackend first, register listeners, and then call Run on the main thread. The tests at the
 * end exercise misuse, listeners and the native call table within the test's own process.
 */
#include "vexa/app.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/testutil/testutil.h"
#include "vexa/launch.h"
#include "vexa/mainloop.h"
#include "vexa/test_backend_test.h"

namespace vexa {
namespace {

using base::testutil::RunSelf;
using base::testutil::TempDir;

// Each lifecycle test runs App.Run once, so it runs in a fresh process of its own.
void expectChild(const std::string& name, int want = 0, std::vector<std::string> env = {}) {
  // The DISABLED_ prefix keeps gtest from running a body in an ordinary run; here it is asked for
  // by its full name. The default status 0 means that the body's own expectations held.
  EXPECT_EQ(RunSelf("VexaAppChild.DISABLED_" + name, env), want) << name;
}

void mark(const std::string& text) {
  const char* path = std::getenv("VEXA_TEST_MARK");
  if (path == nullptr) return;
  // The file is opened and closed for each line, so the text is written out even if the process is
  // ended right afterwards. Appending keeps the lines in the order of the events.
  std::ofstream out(path, std::ios::app);
  out << text << "\n";
}

// A file that cannot be opened reads as empty, so a body that left no mark fails the parent's
// comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(VexaAppChild, DISABLED_ReadyOrderAndShutdown) {
  auto& hb = testing::testBackend();
  std::vector<std::string> order;
  EXPECT_EQ(App().ActivationPolicy(), "regular");
  // Work posted before Run has to be kept until the loop exists, and it comes after the ready
  // work.
  postMain([&] { order.push_back("posted before Run"); });
  App().OnReady([&] { order.push_back("ready listener"); });
  App().WhenReady([&] { order.push_back("when ready 1"); });
  App().WhenReady([&] {
    order.push_back("when ready 2");
    bool ran_inline = false;
    // Once the app is ready, WhenReady still queues its function and does not run it inside the
    // call; ran_inline would show the difference.
    App().WhenReady([&] {
      ran_inline = true;
      order.push_back("when ready after ready");
    });
    EXPECT_FALSE(ran_inline);
    // Zero and a negative count both clear the badge: the backend gets an empty text for 0 and -3,
    // and "12" for 12.
    App().SetBadgeCount(0);
    App().SetBadgeCount(-3);
    App().SetBadgeCount(12);
  });
  App().OnQuit([&] { order.push_back("quit listener"); });
  App().OnBeforeQuit([&](QuitEvent&) { order.push_back("before quit"); });
  App().OnWillQuit([&](QuitEvent&) { order.push_back("will quit"); });
  std::thread([] {
    // From another thread before Run: waits for the loop instead of stopping the program.
    App().Focus();
    App().Quit();
  }).detach();

  auto st = App().Run();
  ASSERT_TRUE(st) << st.error().Message();
  // The first ready work runs inside the ready callback, in order, before the launch arguments.
  std::vector<std::string> want = {"ready listener", "when ready 1", "when ready 2", "posted before Run"};
  ASSERT_GE(order.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4), want);
  auto pos = [&](const std::string& s) { return std::find(order.begin(), order.end(), s) - order.begin(); };
  EXPECT_LT(pos("when ready 2"), pos("when ready after ready"));
  EXPECT_LT(pos("before quit"), pos("will quit"));
  EXPECT_LT(pos("will quit"), pos("quit listener"));
  EXPECT_EQ(order.back(), "quit listener");

  auto calls = hb.Log().Calls();
  auto badges = std::vector<std::string>();
  for (const auto& c : calls) {
    // rfind with position 0 compares at the start only, so this is a prefix test.
    if (c.rfind("SetBadge", 0) == 0) badges.push_back(c);
  }
  EXPECT_EQ(badges, (std::vector<std::string>{"SetBadge ", "SetBadge ", "SetBadge 12"}));
  EXPECT_EQ(hb.Log().Count("Activate"), 1u);
  EXPECT_EQ(hb.Log().Count("Init vexa_test regular"), 1u);
  EXPECT_EQ(hb.Log().Count("Clipboard.Flush"), 1u);
  EXPECT_EQ(hb.Log().Count("Clipboard.Close"), 1u);
  EXPECT_EQ(hb.Log().Count("SetApplicationMenu"), 1u);

  // After shutdown: posts are refused; the synchronous forms return without running.
  EXPECT_FALSE(postMain([] {}));
  std::atomic<bool> ran{false};
  // Starts at -1 so that the result can be told apart: 5 would mean the function ran, -1 that
  // nothing was returned, and 0 is the empty value given after shutdown.
  int v = -1;
  std::thread([&] {
    onMain([&] { ran = true; });
    v = onMainValue<int>([] { return 5; });
  }).join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(v, 0);
  bool inline_ran = false;
  // On the main thread itself onMain runs its function directly, so it still works after the loop
  // has ended.
  onMain([&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran);

  auto again = App().Run();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "vexa: App.Run called twice");
}

TEST(VexaApp, ReadyOrderAndShutdown) { expectChild("ReadyOrderAndShutdown"); }

// Each attempt gets one stage further: the before-quit listeners, then closing the windows, then
// the will-quit listeners. A refusal at one stage keeps the later ones from running and leaves
// quitting() false, so that the next attempt starts from the beginning.
TEST(VexaAppChild, DISABLED_QuitVetoes) {
  auto& hb = testing::testBackend();
  int closes = 0;
  bool refuse = true;
  // Stands in for the real window closing; returning false means that a window refused.
  appHooks().closeWindows = [&] {
    closes++;
    return !refuse;
  };
  int before = 0, will = 0;
  App().OnBeforeQuit([&](QuitEvent& e) {
    if (++before == 1) e.PreventDefault();
  });
  App().OnBeforeQuit([&](QuitEvent& e) {
    // Every listener runs, also after one prevented.
    EXPECT_TRUE(before == 1 ? e.DefaultPrevented() : !e.DefaultPrevented());
  });
  App().OnWillQuit([&](QuitEvent& e) {
    if (++will == 1) e.PreventDefault();
  });
  App().WhenReady([&] {
    // 1: prevented by a before-quit listener: no window touched.
    EXPECT_FALSE(App().prepareQuit());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(App().quitting());
    // 2: a window refuses.
    EXPECT_FALSE(App().prepareQuit());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(App().quitting());
    EXPECT_EQ(will, 0);
    // 3: a will-quit listener prevents.
    refuse = false;
    EXPECT_FALSE(App().prepareQuit());
    EXPECT_EQ(will, 1);
    EXPECT_FALSE(App().quitting());
    // 4: through; the second Quit finds stopping and only repeats the backend's Quit.
    App().Quit();
    App().Quit();
  });
  auto st = App().Run();
  ASSERT_TRUE(st);
  // The three prepareQuit calls and the first Quit make four; the second Quit does not ask the
  // listeners again. The will-quit listeners are reached in attempts 3 and 4 only, hence two.
  EXPECT_EQ(before, 4);
  EXPECT_EQ(will, 2);
  EXPECT_EQ(hb.Log().Count("Quit"), 2u);
}

TEST(VexaApp, QuitVetoes) { expectChild("QuitVetoes"); }

TEST(VexaAppChild, DISABLED_QuitRequestedAndLastWindow) {
  auto& hb = testing::testBackend();
  int before = 0, all_closed = 0;
  App().OnBeforeQuit([&](QuitEvent&) { before++; });
  App().WhenReady([&] {
    // A window-all-closed listener takes the decision: no quit by itself.
    auto remove = App().OnWindowAllClosed([&] { all_closed++; });
    App().lastWindowClosed();
    EXPECT_EQ(all_closed, 1);
    // The listener goes before the real shutdown, so the final count of 1 comes from the direct
    // call above.
    remove();
    // The platform asks to terminate: the sequence runs once, then answers yes at once.
    EXPECT_TRUE(App().quitRequested());
    EXPECT_TRUE(App().stopping());
    EXPECT_TRUE(App().quitRequested());
    EXPECT_EQ(before, 1);
    // quitRequested gives the answer but leaves stopping the loop to the platform; this call plays
    // that part.
    hb.Quit();
  });
  ASSERT_TRUE(App().Run());
  EXPECT_EQ(all_closed, 1);
  EXPECT_EQ(before, 1);
}

TEST(VexaApp, QuitRequestedAndLastWindow) { expectChild("QuitRequestedAndLastWindow"); }

TEST(VexaAppChild, DISABLED_GraceTimerForcesExit) {
  auto& hb = testing::testBackend();
  // With this the backend's Quit does not end the loop, so Run cannot return and ending the
  // process is left to the grace timer.
  hb.SetQuitStops(false);  // a native loop that does not stop
  App().OnQuit([] { mark("quit listener"); });
  App().WhenReady([] { App().Quit(); });
  (void)App().Run();
  mark("Run returned");
  FAIL() << "Run returned although the loop never stopped";
}

TEST(VexaApp, GraceTimerForcesExit) {
  TempDir dir;
  std::string path = dir.path() + "/mark";
  // The forced exit ends the process before its test reports.
  expectChild("GraceTimerForcesExit", base::testutil::kEndedUnreported, {"VEXA_TEST_MARK=" + path});
  // The quit listeners ran before the forced exit, and "Run returned" is missing because Run did
  // not come back.
  EXPECT_EQ(readFile(path), "quit listener\n");
}

// Needs VEXA_TEST_SIGNAL from the parent. The first signal starts an ordinary quit; the second
// arrives while the before-quit listener is still running and must end the process there.
TEST(VexaAppChild, DISABLED_SecondSignalEndsProcess) {
  testing::testBackend();
  // Static, so the lambdas below can use it without a capture.
  static const int second = std::atoi(std::getenv("VEXA_TEST_SIGNAL"));
  App().OnBeforeQuit([](QuitEvent& e) {
    mark("before quit");
    // The quit is vetoed as well, so the exit can only come from the second signal.
    e.PreventDefault();
    ::raise(second);
  });
  // The first signal is the other one of the pair: with SIGINT as the second this raises SIGTERM.
  // The exit status therefore tells which of the two ended the process.
  App().WhenReady([] { ::raise(second == SIGINT ? SIGTERM : SIGINT); });
  (void)App().Run();
  FAIL() << "Run returned";
}

TEST(VexaApp, SecondSignalEndsProcess) {
  // 128 plus the second signal's number: 130 for an interrupt, 143 for a terminate.
  for (auto [sig, status] : {std::pair{SIGINT, 130}, {SIGTERM, 143}}) {
    TempDir dir;
    std::string path = dir.path() + "/mark";
    expectChild("SecondSignalEndsProcess", status, {"VEXA_TEST_MARK=" + path, "VEXA_TEST_SIGNAL=" + std::to_string(sig)});
    EXPECT_EQ(readFile(path), "before quit\n");
  }
}

// The counterpart of the two-signal case: a single signal takes the ordinary way out, so the quit
// listeners run and Run returns.
TEST(VexaAppChild, DISABLED_FirstSignalQuits) {
  testing::testBackend();
  App().OnQuit([] { mark("quit listener"); });
  App().WhenReady([] { ::raise(SIGTERM); });
  ASSERT_TRUE(App().Run());
  mark("Run returned");
}

TEST(VexaApp, FirstSignalQuits) {
  TempDir dir;
  std::string path = dir.path() + "/mark";
  expectChild("FirstSignalQuits", 0, {"VEXA_TEST_MARK=" + path});
  EXPECT_EQ(readFile(path), "quit listener\nRun returned\n");
}

TEST(VexaAppChild, DISABLED_RunFromOtherThread) {
  testing::testBackend();
  base::Status st;
  // The join comes before st is read, so the two threads do not touch it at the same time.
  std::thread([&] { st = App().Run(); }).join();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "vexa: App.Run must be called from the main thread");
}

TEST(VexaApp, RunFromOtherThread) { expectChild("RunFromOtherThread"); }

TEST(VexaAppChild, DISABLED_InitFailure) {
  auto& hb = testing::testBackend();
  headless::Backend::Answers a;
  // Run has to hand the backend's own error back unchanged.
  a.init_error = base::Error("headless: no display");
  hb.SetAnswers(a);
  auto st = App().Run();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "headless: no display");
}

TEST(VexaApp, InitFailure) { expectChild("InitFailure"); }

TEST(VexaAppChild, DISABLED_RelaunchFromDevRunner) {
  auto& hb = testing::testBackend();
  App().OnQuit([] { mark("quit listener"); });
  App().WhenReady([&] {
    App().Relaunch();
    App().Relaunch();  // finds stopping: only repeats the backend's Quit
  });
  (void)App().Run();
  FAIL() << "the relaunch of a development run must end the process";
  (void)hb;
}

TEST(VexaApp, RelaunchFromDevRunner) {
  TempDir dir;
  std::string path = dir.path() + "/mark";
  // Started by the development runner: the relaunch ends with status 75 for the runner.
  expectChild("RelaunchFromDevRunner", 75, {"VEXA_DEV=1", "VEXA_TEST_MARK=" + path});
  // A single line although Relaunch was called twice: the quit listeners ran once, before the
  // process ended.
  EXPECT_EQ(readFile(path), "quit listener\n");
}

TEST(VexaAppChild, DISABLED_TerminatingFinishesOnce) {
  auto& hb = testing::testBackend();
  int quits = 0;
  App().OnQuit([&] { quits++; });
  App().WhenReady([&] {
    // The system announces the end without waiting for the loop, so the shutdown has to be
    // complete when this call returns. The loop's own end afterwards must not run the quit
    // listeners again.
    App().handler().Terminating();
    EXPECT_TRUE(App().ended());
    EXPECT_FALSE(postMain([] {}));
    hb.Quit();
  });
  ASSERT_TRUE(App().Run());
  EXPECT_EQ(quits, 1);
}

TEST(VexaApp, TerminatingFinishesOnce) { expectChild("TerminatingFinishesOnce"); }

TEST(VexaAppChild, DISABLED_ReadySignalReleasesWaiters) {
  auto& hb = testing::testBackend();
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; i++) {
    waiters.emplace_back([&] {
      // Both threads may block here before Run has started; IsReady must already be true when they
      // wake.
      App().waitReady();
      EXPECT_TRUE(App().IsReady());
      released++;
    });
  }
  App().OnReady([&] {
    // Raised before the ready listeners run.
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 2);
    hb.Quit();
  });
  ASSERT_TRUE(App().Run());
  EXPECT_EQ(released.load(), 2);
}

TEST(VexaApp, ReadySignalReleasesWaiters) { expectChild("ReadySignalReleasesWaiters"); }

TEST(VexaAppChild, DISABLED_PackageInfoAskedOnceWithoutDeadlock) {
  auto& hb = testing::testBackend();
  headless::Backend::Answers a;
  a.package = platform::PackageInfo{"Bundled", "2.1", "com.example.bundled"};
  hb.SetAnswers(a);
  // Before Init the backend is not asked: the name comes from the executable.
  EXPECT_EQ(App().Name(), "vexa_test");
  EXPECT_EQ(appID(), "vexa_test");
  std::string worker_name;
  App().WhenReady([&] {
    // A worker asks first and waits for the main thread; the main thread then asks too. It
    // must answer inline instead of waiting for the worker.
    size_t before = hb.SignalCount();
    // Shared because the thread must outlive this callback: the queued one below joins it, and
    // destroying a std::thread that is still joinable ends the program.
    auto worker = std::make_shared<std::thread>([&] { worker_name = App().Name(); });
    for (int i = 0; i < 10000 && hb.SignalCount() == before; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(App().Name(), "Bundled");
    // Joining right here would deadlock, since the worker waits for the main thread. Queued work
    // lets the loop answer the worker first.
    App().WhenReady([&, worker] {
      worker->join();
      EXPECT_EQ(worker_name, "Bundled");
      EXPECT_EQ(App().Version(), "2.1");
      EXPECT_EQ(appID(), "com.example.bundled");
      // Worker, main thread, Version and appID all share one answer from the backend.
      EXPECT_EQ(hb.Log().Count("Package"), 1u);
      hb.Quit();
    });
  });
  ASSERT_TRUE(App().Run());
  EXPECT_EQ(App().Name(), "Bundled");
}

TEST(VexaApp, PackageInfoAskedOnceWithoutDeadlock) { expectChild("PackageInfoAskedOnceWithoutDeadlock"); }

TEST(VexaAppDeathTest, MisuseBeforeRun) {
  testing::testBackend();
  // On the main thread a call before Run stops the program, whereas another thread waits for the
  // loop. The pattern is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(App().Focus(),
               "vexa: App.Focus called before App.Run; call it once the application is ready \\(App.WhenReady\\)");
  EXPECT_DEATH(App().SetBadgeCount(1), "vexa: App.SetBadgeCount called before App.Run");
  EXPECT_DEATH(App().Dock.Bounce(true), "vexa: App.Dock.Bounce called before App.Run");
}

TEST(VexaApp, NameAndPolicy) {
  testing::testBackend();
  // No package information has been fetched, so the name is that of the executable and the version
  // is empty.
  EXPECT_EQ(App().Name(), "vexa_test");
  EXPECT_EQ(App().Version(), "");
  EXPECT_EQ(App().ActivationPolicy(), "regular");
}

TEST(VexaListeners, OnceEntriesAndRemoval) {
  listeners<int> l;
  std::vector<std::string> got;
  auto r1 = l.add([&](int v) { got.push_back("a" + std::to_string(v)); });
  l.add([&](int v) { got.push_back("once" + std::to_string(v)); }, true);
  l.add([&](int v) { got.push_back("c" + std::to_string(v)); });
  l.fire(1);
  r1();
  l.fire(2);
  // fire(1) reaches all three in the order they were added and uses up the once entry. r1 then
  // removes the first, which leaves "c" alone for fire(2) and a length of 1.
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "once1", "c1", "c2"}));
  EXPECT_EQ(l.len(), 1u);
}

TEST(VexaNativeCalls, StopFailsPendingAndLater) {
  nativeCallTable t;
  std::vector<std::string> errs;
  auto id = t.start([&](nativeResult r) { errs.push_back(r.err ? r.err->Message() : "ok"); });
  ASSERT_TRUE(id);
  t.stopAll();
  // After stopAll, start returns no id but still calls back with the same error, so a caller gets
  // its answer either way.
  EXPECT_FALSE(t.start([&](nativeResult r) { errs.push_back(r.err ? r.err->Message() : "ok"); }));
  EXPECT_EQ(errs, (std::vector<std::string>{"vexa: the event loop has stopped", "vexa: the event loop has stopped"}));
}

}  // namespace
}  // namespace vexa
