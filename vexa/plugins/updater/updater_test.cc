/*
 * Drives the updater, its session and the state file with the framework replaced by fakes. The
 * fixture swaps the table behind ops, lets a manual scheduler fire timers inside Advance on the
 * calling thread, and keeps each background task as a thread that the tests join. A check by hand
 * blocks until its prompt is answered, so tests run it on a thread of its own and answer from the
 * test's thread. The last test uses the real check and install code against a local server.
 */
#include "vexa/plugins/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <thread>

#include "base/file.h"
#include "base/stored.h"
#include "base/task.h"
#include "base/http/testserver/testserver.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/update/testpack_test.h"
#include "vexa/plugins/updater/session.h"
#include "vexa/update.h"

namespace vexa::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::testutil::Eventually;
using base::testutil::TempDir;
using frontend::View;

// The prompt window as a test sees it.
class fakeWindow final : public promptWindow {
 public:
  void Show() override {
    std::lock_guard lock(mu);
    visible = true;
    log.push_back("show");
  }
  void ShowInactive() override {
    std::lock_guard lock(mu);
    visible = true;
    log.push_back("show inactive");
  }
  void Focus() override {
    std::lock_guard lock(mu);
    log.push_back("focus");
  }
  bool IsVisible() override {
    std::lock_guard lock(mu);
    return visible;
  }
  std::function<void()> OnClosed(std::function<void()> fn) override {
    std::lock_guard lock(mu);
    closed.push_back(std::move(fn));
    // The remover does nothing, so a registered callback stays for the window's life.
    return [] {};
  }
  void SetContentSize(int64_t w, int64_t h) override {
    std::lock_guard lock(mu);
    size = {w, h};
    log.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void Center() override {
    std::lock_guard lock(mu);
    log.push_back("centre");
  }
  void Close() override {
    std::vector<std::function<void()>> fns;
    {
      std::lock_guard lock(mu);
      // A second close does nothing, so the closed callbacks run at most once.
      if (isClosed) return;
      isClosed = true;
      fns = closed;
    }
    // Called on a copy and without mu, because a callback may use the window again and the mutex
    // is not recursive.
    for (auto& f : fns) f();
  }
  void SetEmptyMenu() override {}
  vexa::WindowPtr native() override { return nullptr; }

  // Empties the log as it returns it, so that each expectation covers just the calls made since
  // the previous one.
  std::vector<std::string> takeLog() {
    std::lock_guard lock(mu);
    return std::exchange(log, {});
  }

  std::mutex mu;
  bool visible = false, isClosed = false;
  std::pair<int64_t, int64_t> size;
  std::vector<std::string> log;
  std::vector<std::function<void()>> closed;
};

// Replaces the framework for one test: a fake clock and scheduler, a state folder, a check
// that answers from a queue, and a front end that records what it was asked to open.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole table is copied, and TearDown puts it back after the last thread has ended.
    saved = ops();
    auto& o = ops();
    o.enabled = [this] { return enabled.load(); };
    o.check = [this](std::stop_token st) -> base::Result<std::optional<release>> {
      // Counted before the wait, so a test can tell that a check has begun while it is still held
      // up.
      checks++;
      if (blockCheck) {
        std::unique_lock lock(mu);
        // Wakes when the test clears blockCheck or when the session's token is stopped, so a
        // cancelled check does not hang.
        cv.wait(lock, st, [&] { return !blockCheck; });
      }
      std::lock_guard lock(mu);
      // With no answer queued, the check succeeds and finds no newer version.
      if (answers.empty()) return std::optional<release>();
      auto a = answers.front();
      answers.pop_front();
      return a;
    };
    o.relaunch = [this] { relaunched++; };
    o.appName = [] { return std::string("Nuvi"); };
    o.appVersion = [] { return std::string("1.0"); };
    o.locale = [] { return std::string("en_US"); };
    o.production = [] { return false; };
    o.clock = &clock;
    o.scheduler = &sched;
    o.stateDir = [this]() -> base::Result<std::string> { return dir.path(); };
    o.resourcesDir = [this]() -> base::Result<std::string> { return dir.path(); };
    // Runs at once on the calling thread, so joining the task that called it also waits for the
    // listeners.
    o.runOnMain = [](std::function<void()> fn) { fn(); };
    // Starts a real thread but keeps it, unlike the framework's detached one, so that a test can
    // join it before reading results.
    o.go = [this](std::function<void()> fn) {
      std::lock_guard lock(mu);
      tasks.emplace_back(std::move(fn));
    };
    o.onResume = [this](std::function<void()> fn) {
      // Kept for the test to call, which stands for the machine waking up. It stays empty if the
      // updater registers no listener.
      resume = std::move(fn);
      return std::function<void()>([] {});
    };
    o.whenReady = [](std::function<void()> fn) { fn(); };
    o.newWindow = [this](const vexa::WindowOptions& opts) -> std::shared_ptr<promptWindow> {
      auto w = std::make_shared<fakeWindow>();
      w->size = {opts.Width, opts.Height};
      std::lock_guard lock(mu);
      windows.push_back(w);
      return w;
    };
  }

  // The joins come after the session is closed and a held check is released, so that no thread is
  // left waiting. The table is restored last because those threads still call through it.
  void TearDown() override {
    if (u) {
      if (auto s = u->currentSession()) s->close();
    }
    {
      std::lock_guard lock(mu);
      blockCheck = false;
    }
    cv.notify_all();
    for (auto& t : tasks) t.join();
    tasks.clear();
    active.store(nullptr);
    ops() = saved;
  }

  // A plugin over a front end that makes the window and presents it.
  std::shared_ptr<updater> make(Options opts = {}) {
    u = std::make_shared<updater>(std::move(opts), [this](std::shared_ptr<session> s) {
      // Comes before the lock: making the window goes through newWindow, which takes mu itself.
      s->NewWindow(nullptr);
      std::lock_guard lock(mu);
      opened.push_back(s);
    });
    return u;
  }

  // Its install reports nothing, half and all of 2000000 bytes, so the session passes through
  // downloading to installing. It looks at the stop token last, so a cancelled run gets an error
  // instead of success.
  release offer(const std::string& version, const std::string& notes = "") {
    return {version, notes, [this, version](std::stop_token st, std::function<void(int64_t, int64_t)> progress) {
              installs++;
              progress(0, 2000000);
              progress(1000000, 2000000);
              progress(2000000, 2000000);
              if (st.stop_requested()) return base::Status(base::Err(base::Canceled()));
              return base::Status(base::Ok());
            }};
  }

  // Time left until the next planned timer, or a negative value when none is planned.
  base::Duration untilTimer() { return sched.NextDue() ? *sched.NextDue() - clock.Now() : base::Duration(-1); }
  size_t openedCount() {
    std::lock_guard lock(mu);
    return opened.size();
  }
  std::shared_ptr<session> lastOpened() {
    std::lock_guard lock(mu);
    return opened.empty() ? nullptr : opened.back();
  }
  // Waits for the current session's view with this title, then answers it.
  void answer(const std::string& title, const std::string& action, bool downloads = false) {
    std::shared_ptr<session> s;
    ASSERT_TRUE(Eventually([&] {
      s = u->currentSession();
      return s && s->Current().first.Title == title;
    }, 60s)) << title;
    // Respond needs the number of the question on screen, so it is read together with the view
    // that matched the title.
    s->Respond(s->Current().first.Prompt, action, downloads);
  }
  void start() { u->start(); }
  // A failed first check after a success lastAgo before: the wait schedule then plans.
  base::Duration retry(base::Duration interval, base::Duration lastAgo) {
    // Written before the updater exists, since the file is read once, on first use.
    base::WriteFile(dir.path() + "/updater.json", encodeState({std::nullopt, false, "", clock.WallNow() - lastAgo}));
    answers.push_back(base::Err(base::Error("offline")));
    Options o;
    o.Interval = interval;
    make(o);
    start();
    // Runs the first check, which fails. The time returned below is therefore counted from 10 s
    // after the start.
    sched.Advance(10s);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(openedCount(), 0u) << "an automatic failure is silent";
    return untilTimer();
  }
  // Moves the wall clock without the scheduler, so planned timers do not fire, as when a machine
  // sleeps.
  void wall(base::Duration d) { clock.SetWall(clock.WallNow() + std::chrono::duration_cast<base::WallTime::duration>(d)); }

  services saved;
  base::FakeClock clock;
  base::ManualScheduler sched{clock};
  TempDir dir;
  std::atomic<bool> enabled{true};
  std::mutex mu;
  std::condition_variable_any cv;
  bool blockCheck = false;
  std::deque<base::Result<std::optional<release>>> answers;
  std::atomic<int> checks{0}, installs{0}, relaunched{0};
  std::vector<std::thread> tasks;
  std::function<void()> resume;
  std::vector<std::shared_ptr<fakeWindow>> windows;
  std::vector<std::shared_ptr<session>> opened;
  std::shared_ptr<updater> u;
};

TEST_F(UpdaterTest, FirstCheckTenSecondsAfterReadyThenEachInterval) {
  // A recent success in the file does not delay the first check of a run.
  base::WriteFile(dir.path() + "/updater.json", encodeState({std::nullopt, false, "", clock.WallNow() - 1h}));
  make();
  start();
  EXPECT_EQ(untilTimer(), 10s);
  sched.Advance(9s);
  EXPECT_EQ(checks, 0);
  sched.Advance(1s);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(openedCount(), 0u) << "an automatic check that finds nothing shows nothing";
  // The check stamps the fake wall clock's time, so the values agree exactly.
  EXPECT_EQ(u->current().LastCheck, clock.WallNow());
  EXPECT_EQ(untilTimer(), 24h);

  // Resumed 30 hours later: the check is overdue, so it comes after the floor of 10 s.
  wall(30h);
  ASSERT_TRUE(resume);
  resume();
  {
    std::lock_guard lock(mu);
    ASSERT_FALSE(tasks.empty());
  }
  // The replanning happens on the task's thread, so it is joined before the timer is read. It is
  // then removed, because TearDown would otherwise join the same thread a second time.
  tasks.back().join();
  tasks.pop_back();
  EXPECT_EQ(untilTimer(), 10s);
}

TEST_F(UpdaterTest, NextCheckRules) {
  // Far enough from the epoch that no subtraction below reaches it; a failure time equal to the
  // epoch means that there was none.
  base::WallTime now = base::WallTime{} + 1000h;
  struct row {
    const char* name;
    base::WallTime last, failed;
    base::Duration interval;
    base::WallTime want;
  };
  // In "never succeeded" the due time is long past; nextCheck returns it as it is and leaves the
  // 10 s floor to the scheduler. In the two rows that failed 48 h after a success, the regular
  // time passed 24 h ago or more, so the retry decides.
  const row rows[] = {
      {"after a success", now - 1h, {}, 24h, now + 23h},
      {"never succeeded", {}, {}, 24h, base::WallTime{} + 24h},
      {"clock set back", now + 100h, {}, 24h, now + 24h},
      {"failure long after the last success", now - 48h, now, 24h, now + 1h},
      {"failure with a short interval", now - 48h, now, 20min, now + 20min},
      {"failure soon after a success", now - 1h, now, 24h, now + 23h},
  };
  for (const auto& r : rows) EXPECT_EQ(nextCheck(r.last, r.failed, r.interval, now), r.want) << r.name;
}

TEST_F(UpdaterTest, FailureLongAfterASuccessRetriesInAnHour) {
  // The regular check was due 24 h earlier, so the hour counted from the failure is the later of
  // the two times.
  EXPECT_EQ(retry(24h, 48h), 1h);
}

TEST_F(UpdaterTest, FailureRetriesAfterAShortInterval) {
  // The retry wait is the smaller of one hour and the interval, here 20 minutes.
  EXPECT_EQ(retry(20min, 48h), 20min);
}

TEST_F(UpdaterTest, FailureSoonAfterASuccessWaitsForItsDueTime) {
  // The last success lies 1 h before the start, so the next check is due 23 h after it, and 10 s
  // of that have already passed.
  EXPECT_EQ(retry(24h, 1h), 23h - 10s);
}

TEST_F(UpdaterTest, SetAutomaticChecksStopsAndPlans) {
  make();
  active.store(u);
  start();
  EXPECT_TRUE(u->timerPending());
  SetAutomaticChecks(false);
  EXPECT_FALSE(u->timerPending());
  EXPECT_FALSE(AutomaticChecks());
  // The scheduler holds nothing either: the timer was stopped, not just forgotten by the updater.
  EXPECT_EQ(sched.Pending(), 0u);
  SetAutomaticChecks(true);
  // No check has run yet, so turning checks on again plans the first wait of 10 s and not a full
  // interval.
  EXPECT_EQ(untilTimer(), 10s);
  EXPECT_EQ(base::ReadFile(dir.path() + "/updater.json").value(), "{\"automaticChecks\":true}");

  // Without a choice of the person's, the option decides.
  TempDir empty;
  std::string path = empty.path();
  // The new folder must be set before the second updater is first used; it then finds no file and
  // so no saved choice.
  ops().stateDir = [path]() -> base::Result<std::string> { return path; };
  Options off;
  off.DisableAutomaticChecks = true;
  make(off);
  active.store(u);
  EXPECT_FALSE(AutomaticChecks());
}

TEST_F(UpdaterTest, HandCheckPromotesARunningAutomaticCheck) {
  blockCheck = true;
  make();
  start();
  // Advance runs the check itself and would block this thread, so it gets one of its own.
  std::thread timer([&] { sched.Advance(10s); });
  ASSERT_TRUE(Eventually([&] { return checks == 1; }, 60s));
  EXPECT_EQ(openedCount(), 0u);
  // Returns without waiting: it promotes the session in progress, whose run goes on in the other
  // thread.
  u->begin(true);
  EXPECT_EQ(openedCount(), 1u) << "the automatic session is opened, not a second check";
  EXPECT_TRUE(lastOpened()->User());
  u->begin(true);
  // Both calls together give one show and one focus, so the second brings the same window forward
  // and opens no new one.
  EXPECT_EQ(windows.back()->takeLog(), (std::vector<std::string>{"show", "focus"}));
  {
    // Changed under the mutex the check waits with, so that the change cannot fall between its
    // test of the flag and its sleep.
    std::lock_guard lock(mu);
    blockCheck = false;
  }
  cv.notify_all();
  answer("You’re up to date!", "ok");
  timer.join();
  EXPECT_EQ(checks, 1);
}

TEST_F(UpdaterTest, SkippedVersionOnlyByHand) {
  base::WriteFile(dir.path() + "/updater.json", "{\"skippedVersion\":\"2.0\"}");
  answers.push_back(std::optional<release>(offer("2.0")));
  make();
  start();
  sched.Advance(10s);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(openedCount(), 0u);
  // The check found 2.0, but an automatic one does not put a skipped version on offer.
  EXPECT_EQ(u->available(), "");

  // The same version again, this time asked for by hand, so it is offered although it was skipped
  // before.
  answers.push_back(std::optional<release>(offer("2.0", "# New\n\n- faster")));
  std::thread hand([&] { u->begin(true); });
  answer("A new version of Nuvi is available!", "skip");
  hand.join();
  auto v = lastOpened()->Current().first;
  EXPECT_EQ(u->current().SkippedVersion, "2.0");
  // The check by hand had put 2.0 on offer; the answer "skip" cleared it again.
  EXPECT_EQ(u->available(), "") << "a skipped version is no longer on offer";
  EXPECT_TRUE(windows.back()->isClosed);
}

TEST_F(UpdaterTest, AutomaticInstallThenReadyAtOnce) {
  base::WriteFile(dir.path() + "/updater.json", "{\"automaticDownloads\":true}");
  answers.push_back(std::optional<release>(offer("2.0")));
  make();
  start();
  sched.Advance(10s);
  EXPECT_EQ(installs, 1);
  // No prompt is opened for the download, nor for the relaunch that could follow it.
  EXPECT_EQ(openedCount(), 0u) << "an unattended install shows nothing";
  EXPECT_EQ(sched.Pending(), 0u) << "no automatic check while an update waits";

  // No answer is queued for this one. The run finds the installed release first and goes straight
  // to the relaunch prompt.
  std::thread hand([&] { u->begin(true); });
  answer("Ready to Relaunch", "relaunch");
  hand.join();
  EXPECT_EQ(checks, 1) << "the ready state comes without checking again";
  EXPECT_EQ(relaunched, 1);
}

TEST_F(UpdaterTest, UnavailableInThisBuild) {
  enabled = false;
  make();
  active.store(u);
  start();
  EXPECT_EQ(sched.Pending(), 0u);
  // start returns before it registers the listener, so the fixture's function stays empty.
  EXPECT_FALSE(resume) << "no power listener without self-update";
  std::thread hand([&] { u->begin(true); });
  answer("Updates Unavailable", "ok");
  hand.join();
  auto v = lastOpened()->Current().first;
  EXPECT_EQ(v.Message, "Development builds do not update themselves.");
  // No check took place, so the last-check time keeps its default.
  EXPECT_EQ(LastCheck(), base::WallTime{});
  // The file did not exist before. Clearing the available version goes through update, which
  // writes on each call, and a state of defaults is "{}".
  EXPECT_EQ(base::ReadFile(dir.path() + "/updater.json").value(), "{}");

  // Without self-update the message depends on the kind of run: a production build points to the
  // package manager instead.
  ops().production = [] { return true; };
  std::thread again([&] { u->begin(true); });
  answer("Updates Unavailable", "ok");
  again.join();
  EXPECT_EQ(lastOpened()->Current().first.Message,
            "Nuvi cannot update itself where it is installed. If a package manager installed it, update it there.");
}

TEST_F(UpdaterTest, ListenersAfterChangesOnly) {
  make();
  active.store(u);
  int calls = 0;
  auto remove = OnChange([&] { calls++; });
  auto runTasks = [&] {
    std::vector<std::thread> t;
    {
      std::lock_guard lock(mu);
      // Taking the threads out lets them be joined without mu, which a task needs if it starts
      // another, and leaves none for TearDown to join twice.
      t.swap(tasks);
    }
    for (auto& x : t) x.join();
  };
  answers.push_back(std::optional<release>());
  start();
  sched.Advance(10s);
  runTasks();
  EXPECT_EQ(calls, 1) << "the last-check time changed";

  answers.push_back(base::Err(base::Error("offline")));
  // Reaches the second check, one interval after the first. Its failure changes neither the saved
  // state nor the available version, which was already empty, so update finds nothing to tell.
  sched.Advance(24h);
  runTasks();
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(calls, 1) << "a failure that changes nothing";

  remove();
  // A second removal finds no entry and does nothing.
  remove();
  SetAutomaticDownloads(true);
  runTasks();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(AutomaticDownloads());
}

TEST_F(UpdaterTest, StateFileBytes) {
  state s;
  EXPECT_EQ(encodeState(s), "{}");
  s.AutomaticChecks = false;
  s.AutomaticDownloads = true;
  s.SkippedVersion = "2.0 \"beta\"";
  ::setenv("TZ", "UTC-2", 1);
  ::tzset();
  // POSIX reverses the sign of TZ, so "UTC-2" lies two hours east and midnight UTC is written as
  // 02:00 at +02:00. The fraction 123456700 ns loses its two zeros and leaves seven digits.
  s.LastCheck = base::WallTime{} + std::chrono::duration_cast<base::WallTime::duration>(
                                       std::chrono::seconds(1767225600) + std::chrono::nanoseconds(123456700));
  EXPECT_EQ(encodeState(s),
            "{\"automaticChecks\":false,\"automaticDownloads\":true,\"skippedVersion\":\"2.0 \\\"beta\\\"\","
            "\"lastCheck\":\"2026-01-01T02:00:00.1234567+02:00\"}");
  state back;
  decodeState(encodeState(s), back);
  // Exact equality shows that the zone offset and the fraction survive the way there and back.
  EXPECT_EQ(back, s);
  ::unsetenv("TZ");
  ::tzset();

  state kept;
  kept.SkippedVersion = "1.5";
  // Cut off in the middle of a value, so parsing fails before any field is touched.
  decodeState("{\"automaticChecks\":tru", kept);
  EXPECT_EQ(kept.SkippedVersion, "1.5") << "a malformed file keeps what is there";
  EXPECT_FALSE(kept.AutomaticChecks);
  // A valid object this time, yet nothing is taken from it: the first key differs in case, the
  // second is unknown, and the date cannot be parsed.
  decodeState("{\"AutomaticChecks\":true,\"other\":1,\"lastCheck\":\"yesterday\"}", kept);
  EXPECT_FALSE(kept.AutomaticChecks) << "keys match exactly";
  EXPECT_EQ(kept.LastCheck, base::WallTime{});

  // A link planted at the path is replaced, never written through.
  std::string target = dir.path() + "/elsewhere";
  base::WriteFile(target, "keep");
  fs::create_symlink(target, dir.path() + "/updater.json");
  make();
  active.store(u);
  // Any change will do here; it makes the updater load and then write its file.
  SetAutomaticDownloads(true);
  EXPECT_EQ(base::ReadFile(target).value(), "keep");
  EXPECT_FALSE(fs::is_symlink(dir.path() + "/updater.json"));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/updater.json").c_str(), &st), 0);
  // The mode is exact whatever the umask of the test run, because save sets it with fchmod.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A state file it cannot read goes aside with its bytes and is recorded to be said; the next
// change starts a new file and leaves the kept one.
TEST_F(UpdaterTest, AnUnreadableStateFileIsKeptAside) {
  const std::string path = dir.path() + "/updater.json";
  ASSERT_TRUE(base::WriteFile(path, "{\"automaticChecks\":tru"));
  // Empties the record first, so that files set aside by other tests are not counted below.
  base::TakeSetAside();
  make();
  active.store(u);
  // The first use loads the file. Nothing can be read from the broken text, so the option's
  // default answers.
  EXPECT_TRUE(AutomaticChecks());
  auto said = base::TakeSetAside();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].path, path);
  EXPECT_EQ(said[0].kept, path + ".unreadable");
  SetAutomaticDownloads(true);
  // The new file holds the new choice alone, as nothing was carried over from the old bytes.
  EXPECT_EQ(base::ReadFile(path).value_or(""), "{\"automaticDownloads\":true}");
  EXPECT_EQ(base::ReadFile(path + ".unreadable").value_or(""), "{\"automaticChecks\":tru");
}

TEST_F(UpdaterTest, SetupClaimsThePlugin) {
  auto first = makePlugin({}, [](std::shared_ptr<frontend::Session>) {});
  ASSERT_TRUE(first.Setup());
  EXPECT_EQ(first.Name, "updater");
  auto second = makePlugin({}, [](std::shared_ptr<frontend::Session>) {});
  auto st = second.Setup();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "another updater plugin is used");
  // Frees the slot, so that the next setup can fail for its strings and not because another plugin
  // is in use.
  active.store(nullptr);

  Options bad;
  bad.Strings["de"].UpToDateMessage = "%s";
  auto third = makePlugin(bad, [](std::shared_ptr<frontend::Session>) {});
  EXPECT_FALSE(third.Setup());
  EXPECT_FALSE(active.load()) << "a failed check leaves the plugin unused";
  // The factory was filled during static initialisation, so it works without any setup call.
  EXPECT_EQ(frontend::Plugin()(std::any(Options{}), [](std::shared_ptr<frontend::Session>) {}).Name, "updater");
}

TEST_F(UpdaterTest, OperationsNeedThePlugin) {
  // The call aborts in a child process, so the test goes on. The expected text is a regular
  // expression, hence the escaped parentheses.
  EXPECT_DEATH(CheckForUpdates(), "updater: the plugin is not used: call vexa.Use\\(updater.Plugin\\) before App.Run");
  EXPECT_DEATH(AutomaticChecks(), "the plugin is not used");
}

// --- the session ---------------------------------------------------------------------------

TEST_F(UpdaterTest, PromptNumbersAndAnswers) {
  make();
  // Made directly and not through begin, so the test sets the views itself and no run is waiting
  // for the answers.
  session s(u.get(), newText("en", {}), true);
  s.set(s.downloading(0, 0));
  int64_t p = s.Current().first.Prompt;
  s.set(s.downloading(500000, 2000000));
  EXPECT_EQ(s.Current().first.Prompt, p) << "progress keeps the question";
  EXPECT_EQ(s.Current().first.Message, "0.5 MB of 2.0 MB");
  EXPECT_EQ(s.Current().first.Progress, 0.25);
  s.set(s.installing());
  // The number goes up when the buttons change and stays the same when just the progress does, so
  // a click on Cancel still counts after the numbers have moved.
  EXPECT_EQ(s.Current().first.Prompt, p + 1) << "a disabled button is another question";

  // Refused: the Cancel of installing is disabled.
  s.Respond(p + 1, "cancel", false);
  EXPECT_FALSE(s.token().stop_requested());

  s.set(s.available("2.0", "", true));
  int64_t q = s.Current().first.Prompt;
  s.Respond(q - 1, "install", false);   // an old question
  s.Respond(q, "relaunch", false);      // no such button
  EXPECT_EQ(s.Current().first.Prompt, q);
  s.Respond(q, "install", true);
  s.Respond(q, "skip", false);          // a second answer to the same question
  // The accepted answer moved the number on to q + 1, so the "skip" sent for q came too late and
  // is ignored.
  EXPECT_EQ(s.Current().first.Prompt, q + 1);
  // Returns at once, because the answer is already there.
  auto r = s.wait();
  EXPECT_EQ(r.action, "install");
  EXPECT_TRUE(r.automaticDownloads);
}

TEST_F(UpdaterTest, CancelAndClose) {
  make();
  auto s = std::make_shared<session>(u.get(), newText("en", {}), true);
  s->set(s->checking());
  // The second part of Current is a token that is stopped when the view changes; here it belongs
  // to the checking view.
  auto changed = s->Current().second;
  s->Respond(s->Current().first.Prompt, "cancel", false);
  EXPECT_TRUE(s->Done().stop_requested());
  EXPECT_EQ(s->wait().action, "close");
  EXPECT_FALSE(changed.stop_requested()) << "an answer fires no change";

  // Closing the window while the offer waits: the run hears "close".
  auto t = std::make_shared<session>(u.get(), newText("en", {}), false);
  t->set(t->available("2.0", "", false));
  t->show();
  ASSERT_EQ(windows.size(), 1u);
  // Closes the window itself, as the person would, so the session learns of it through its
  // OnClosed callback.
  windows[0]->Close();
  EXPECT_EQ(t->wait().action, "close");

  // Closed before it was shown: no window, and a later show opens nothing.
  auto c = std::make_shared<session>(u.get(), newText("en", {}), true);
  c->close();
  c->show();
  // Still the one window from the case before.
  EXPECT_EQ(windows.size(), 1u);
  EXPECT_FALSE(c->isShown());
}

TEST_F(UpdaterTest, FitAndResize) {
  make();
  auto s = std::make_shared<session>(u.get(), newText("en", {}), true);
  s->Fit(700, 100);  // no window yet: nothing
  s->set(s->upToDate());
  s->show();
  auto w = windows.at(0);
  EXPECT_EQ(w->size, (std::pair<int64_t, int64_t>{480, 148}));
  struct row {
    int64_t w, h, wantW, wantH;
  };
  // For this view the width is kept within 480 to 1000 and the height within 80 to 600. The first
  // two rows go past the limits on both sides, and the third passes unchanged.
  for (auto r : {row{2000, 50, 1000, 80}, row{300, 900, 480, 600}, row{500, 120, 500, 120}}) {
    s->Fit(r.w, r.h);
    EXPECT_EQ(w->size, std::make_pair(r.wantW, r.wantH)) << r.w << "x" << r.h;
  }
  w->takeLog();
  s->set(s->available("2.0", "- notes", false));
  EXPECT_EQ(w->takeLog(), (std::vector<std::string>{"size 620x440", "centre"}));
  s->Fit(300, 50);
  // For release notes the starting size is also the minimum, so a smaller request leaves 620x440.
  EXPECT_EQ(w->size, (std::pair<int64_t, int64_t>{620, 440}));
  s->Fit(900, 900);
  // The width may grow, but the height stays at 440 however much is asked for.
  EXPECT_EQ(w->size, (std::pair<int64_t, int64_t>{900, 440}));
  w->takeLog();
  s->set(s->downloading(0, 0));
  // Leaving the notes for a plain view goes back to the small size, although the window had been
  // widened to 900.
  EXPECT_EQ(w->takeLog(), (std::vector<std::string>{"size 480x148", "centre"}));
  s->set(s->downloading(1, 2));
  EXPECT_TRUE(w->takeLog().empty()) << "no resize without a change of kind";
}

TEST_F(UpdaterTest, ViewsOfTheStates) {
  make();
  session s(u.get(), newText("de", {}), true);
  auto a = s.available("2.0", "Neu", true);
  EXPECT_EQ(a.Title, "Eine neue Version von Nuvi ist verfügbar!");
  EXPECT_TRUE(a.Release);
  EXPECT_TRUE(a.Checked);
  ASSERT_EQ(a.Buttons.size(), 3u);
  EXPECT_TRUE(a.Buttons[0].Aside);
  EXPECT_TRUE(a.Buttons[1].Cancel);
  EXPECT_TRUE(a.Buttons[2].Default);
  EXPECT_FALSE(s.available("2.0", "  \n", false).Release) << "blank notes are no notes";
  // The numbers follow the language too: 1234567 bytes round to 1.2 MB and are written with a
  // decimal comma.
  EXPECT_EQ(s.downloading(1234567, 2000000).Message, "1,2 MB von 2,0 MB");
  EXPECT_EQ(s.error(true, "disk full").Detail, "disk full");
  EXPECT_EQ(s.ready("2.0").Buttons.back().Action, "relaunch");
  EXPECT_EQ(s.Texts().Lang, "de");
}

// --- the whole run against a feed on this machine --------------------------------------------

class loopbackSource final : public vexa::UpdateSource {
 public:
  // Serves as the update source: the manifest comes from a fixed path on the test server, while
  // packages are fetched from the address the manifest names.
  explicit loopbackSource(base::http::testing::Server& s) : s_(s) {}
  base::Result<std::unique_ptr<vexa::update::Reader>> Manifest(std::stop_token ctx, bool) override {
    return vexa::httpGet(ctx, s_.url("/manifest.json"));
  }
  base::Result<std::unique_ptr<vexa::update::Reader>> Open(std::stop_token ctx, const std::string& url) override {
    return vexa::httpGet(ctx, url);
  }

 private:
  base::http::testing::Server& s_;
};

TEST_F(UpdaterTest, WholeRunAgainstALoopbackFeed) {
  namespace ut = vexa::update::testing;
  TempDir app;
  std::string target = app.path() + "/Nuvi";
  fs::create_directories(target);
  // Lays out an installed version 1.0, which the package built below is to replace.
  base::WriteFile(target + "/" + vexa::appVersionFile, "1.0\n");
  base::WriteFile(target + "/" + vexa::executableName(), "old program");
  ut::KeyPair keys;
  // Content that does not compress, so the download has a size to report.
  std::string program(300000, '\0');
  uint32_t seed = 1;
  // A fixed seed gives the same bytes on each run. The unsigned product wraps at 32 bits by
  // definition, and the top byte is used.
  for (char& c : program) {
    seed = seed * 1664525 + 1013904223;
    c = char(seed >> 24);
  }
  std::string pkg = ut::tarGz({{"Nuvi/" + std::string(vexa::appVersionFile), '0', "2.0\n"},
                               {"Nuvi/" + vexa::executableName(), '0', program, 0755}});

  base::http::testing::Server server;
  std::string manifest;
  // The handler captures the manifest by reference: its text names the server's address, so it is
  // filled in after the server has started.
  server.routes().Get("/manifest.json", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(manifest, "application/json");
  });
  server.routes().Get("/full.tar.gz", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(pkg, "application/gzip");
  });
  server.start();
  // Lets the update client accept the test server's certificate; it is cleared again at the end.
  vexa::updateClient().caFile = server.caFile();
  nlohmann::json m = {{"version", "2.0"},
                      {"notes", "# Nuvi 2.0\n\n- **Faster** panes\n- See <https://nuvi.example/2.0>"},
                      {"url", server.url("/full.tar.gz")},
                      {"size", pkg.size()},
                      {"signature", keys.signPackage(pkg)}};
  manifest = m.dump();

  auto source = std::make_shared<loopbackSource>(server);
  std::vector<View> seen;
  ops().check = [&](std::stop_token st) -> base::Result<std::optional<release>> {
    checks++;
    auto found = vexa::checkUpdate(st, *source, keys.publicText(), "1.0", false);
    if (!found) return base::Err(found.error());
    if (!*found) return std::optional<release>();
    auto up = std::make_shared<vexa::Update>(**found);
    // The closure holds the update and the source by value, since it runs after the check has
    // returned.
    return std::optional<release>(release{
        up->Version, up->Notes, [this, &seen, up, source, target, &keys](std::stop_token t, std::function<void(int64_t, int64_t)> p) {
          vexa::update::Getter fetch = [source](std::stop_token c, const std::string& url) { return source->Open(c, url); };
          return vexa::installUpdate(t, fetch, up->manifest, keys.publicText(), "1.0", target,
                                     [&, p](int64_t done, int64_t total) {
                                       // Forwarded first, so that the session already shows the
                                       // new progress when its view is recorded.
                                       p(done, total);
                                       std::lock_guard lock(mu);
                                       seen.push_back(opened.back()->Current().first);
                                     });
        }});
  };
  ops().relaunch = [&] {
    relaunched++;
    vexa::relaunchUpdated();
  };
  make();
  active.store(u);

  CheckForUpdates();
  std::shared_ptr<session> offered;
  ASSERT_TRUE(Eventually([&] {
    offered = u->currentSession();
    return offered && offered->Current().first.Title == "A new version of Nuvi is available!";
  }, 60s));
  View offer = offered->Current().first;
  EXPECT_TRUE(offer.Release);
  EXPECT_EQ(offer.Message, "Nuvi 2.0 is now available—you have 1.0. Would you like to install it now?");
  EXPECT_EQ(markdown::HTML(offer.Notes),
            "<h1>Nuvi 2.0</h1><ul><li><strong>Faster</strong> panes</li><li>See <a "
            "href=\"https://nuvi.example/2.0\">https://nuvi.example/2.0</a></li></ul>");
  // Sent with the checkbox ticked, which the run saves before it installs.
  offered->Respond(offer.Prompt, "install", true);
  answer("Ready to Relaunch", "relaunch");
  {
    std::vector<std::thread> t;
    {
      std::lock_guard lock(mu);
      // Joining the run's thread first means that the recorded views and counters are complete
      // when they are read.
      t.swap(tasks);
    }
    for (auto& x : t) x.join();
  }
  EXPECT_EQ(relaunched, 1);
  EXPECT_TRUE(AutomaticDownloads()) << "the checkbox sent with the answer is saved";
  // Installing does not withdraw the version; a skip or a failed check would.
  EXPECT_EQ(u->available(), "2.0");
  EXPECT_NE(LastCheck(), base::WallTime{});
  std::vector<std::string> titles;
  bool sawProgress = false;
  for (const auto& v : seen) {
    // Repeated titles are folded, so the list shows the order of the stages and not the number of
    // progress reports.
    if (titles.empty() || titles.back() != v.Title) titles.push_back(v.Title);
    // The package holds 300000 bytes that do not compress, which is why the total reads 0.3 MB.
    if (v.Message.find(" of 0.3 MB") != std::string::npos) sawProgress = true;
  }
  EXPECT_EQ(titles.front(), "Downloading update…");
  EXPECT_EQ(titles.back(), "Installing update…");
  EXPECT_TRUE(sawProgress) << "the download reports its sizes";
  auto pending = vexa::pendingHelper();
  EXPECT_TRUE(pending.has_value()) << "the new version is staged";
  // Drops the staged version, so that nothing of this run is left pending in the process.
  vexa::dropPending();
  vexa::updateClient().caFile.clear();
}

}  // namespace
}  // namespace vexa::updater
