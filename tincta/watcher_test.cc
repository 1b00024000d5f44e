/*
 * The WatcherTest cases drive the watcher with a fake source, a fake notifier and a clock moved by
 * hand, so debounce times are exact. An emitted event goes into the watcher's inbox and is handled
 * on another thread, so the tests poll for a visible effect before they advance the clock or
 * compare results. The last test runs with the real notifier and the system timer.
 */
#include "tincta/watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace tincta {
namespace {

using namespace std::chrono_literals;

// Polls until pred holds; generous, and bounded.
bool waitFor(const std::function<bool()>& pred) {
  // Up to 20000 sleeps of 1 ms make a limit of at least 20 seconds; a check that holds returns at
  // once.
  for (int i = 0; i < 20000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return pred();
}

// Serves a palette that the test can swap or make fail, and counts loads. mu_ is needed because
// Load runs on the watcher's task while the test calls set and loads.
class fakeSource final : public Source {
 public:
  explicit fakeSource(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  base::Result<Palette> Load() const override {
    std::lock_guard lock(mu_);
    ++loads_;
    if (fail_) return base::Err("half written");
    return palette_;
  }
  std::string Name() const override { return "fake"; }
  bool Relevant(const std::string& path) const override {
    // The count lets a test see that an event was looked at when it has no other effect.
    ++queries_;
    return path.ends_with("relevant");
  }
  std::vector<std::string> WatchPaths() const override { return paths_; }

  void set(const std::string& id, bool fail = false) {
    std::lock_guard lock(mu_);
    palette_.ID = id;
    fail_ = fail;
  }
  int loads() const {
    std::lock_guard lock(mu_);
    return loads_;
  }
  mutable std::atomic<int> queries_{0};

 private:
  mutable std::mutex mu_;
  mutable int loads_ = 0;
  Palette palette_;
  bool fail_ = false;
  std::vector<std::string> paths_;
};

// Records Add and Remove calls in order and keeps the event callback for the test to fire. The Log
// is shared because the watcher owns the notifier, while the fixture still has to read the calls.
class fakeNotifier final : public Notifier {
 public:
  struct Log {
    std::mutex mu;
    std::vector<std::string> calls;
    std::function<void(FsEvent)> emit;
  };
  explicit fakeNotifier(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  base::Status Add(const std::string& dir) override {
    std::lock_guard lock(log_->mu);
    log_->calls.push_back("add " + dir);
    return base::Ok();
  }
  base::Status Remove(const std::string& dir) override {
    std::lock_guard lock(log_->mu);
    log_->calls.push_back("remove " + dir);
    return base::Ok();
  }
  void Start(std::function<void(FsEvent)> on_event, std::function<void(base::Error)>,
             std::function<void()>) override {
    std::lock_guard lock(log_->mu);
    log_->emit = std::move(on_event);
  }
  void Close() override {}

 private:
  std::shared_ptr<Log> log_;
};

class WatcherTest : public ::testing::Test {
 protected:
  // Watch has done its first load when this returns, so loads() starts at 1.
  void start(std::vector<std::string> paths) {
    src_ = std::make_shared<fakeSource>(std::move(paths));
    src_->set("first");
    auto w = Watch(src_, {WithScheduler(sched_), WithNotifier([log = log_] {
                            return base::Result<std::unique_ptr<Notifier>>(
                                std::make_unique<fakeNotifier>(log));
                          })});
    ASSERT_TRUE(w);
    w_ = std::move(*w);
  }
  void emit(const std::string& path, uint32_t ops = kWrite) {
    std::function<void(FsEvent)> f;
    {
      std::lock_guard lock(log_->mu);
      // The callback is copied out and run without the lock, because the watcher's task takes the
      // same lock in Add and Remove.
      f = log_->emit;
    }
    f(FsEvent{path, ops});
  }
  // Waits until the task has (re)armed the debounce timer for `due`.
  bool scheduledAt(base::MonoTime due) {
    return waitFor([&] { return sched_.NextDue() == due; });
  }

  // sched_ is built from clock_, so clock_ is declared first. w_ comes later and is destroyed
  // before both, while the scheduler behind its timer still exists.
  base::FakeClock clock_;
  base::ManualScheduler sched_{clock_};
  std::shared_ptr<fakeNotifier::Log> log_ = std::make_shared<fakeNotifier::Log>();
  std::shared_ptr<fakeSource> src_;
  std::unique_ptr<Watcher> w_;
  base::testutil::TempDir tmp_;
};

TEST_F(WatcherTest, BurstGivesOneReloadAfterTheLastEvent) {
  start({tmp_.path()});
  EXPECT_EQ(w_->Current().first.ID, "first");
  EXPECT_EQ(src_->loads(), 1);
  src_->set("second");
  base::MonoTime t0 = clock_.Now();
  for (int i = 0; i < 3; ++i) {
    emit(tmp_.path() + "/relevant");
    // Events at 0, 10 and 20 ms move the due time to 50, 60 and 70 ms.
    ASSERT_TRUE(scheduledAt(t0 + i * 10ms + 50ms));
    if (i < 2) sched_.Advance(10ms);
  }
  // The clock stands at 20 ms; 49 more make 69, one short of the due time.
  sched_.Advance(49ms);
  EXPECT_EQ(src_->loads(), 1);
  sched_.Advance(1ms);
  auto p = w_->Changes().Recv(20s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ID, "second");
  EXPECT_EQ(src_->loads(), 2);
  EXPECT_EQ(sched_.Pending(), 0u);
}

TEST_F(WatcherTest, IrrelevantEventsAreIgnored) {
  start({tmp_.path()});
  emit(tmp_.path() + "/other");
  ASSERT_TRUE(waitFor([&] { return src_->queries_ >= 1; }));
  EXPECT_EQ(sched_.Pending(), 0u);
}

TEST_F(WatcherTest, EqualPalettesAreNotSentAndOnlyTheNewestWaits) {
  start({tmp_.path()});
  auto reload = [&] {
    // Waiting for the load count keeps the passes apart: without it the next set could change the
    // palette before this load reads it.
    int before = src_->loads();
    emit(tmp_.path() + "/relevant");
    ASSERT_TRUE(scheduledAt(clock_.Now() + 50ms));
    sched_.Advance(50ms);
    ASSERT_TRUE(waitFor([&] { return src_->loads() == before + 1; }));
  };
  reload();  // same palette as the first load
  src_->set("b");
  reload();
  src_->set("c");
  reload();
  // The reload that sends runs just after the load; wait for it to finish.
  ASSERT_TRUE(waitFor([&] { return w_->Current().first.ID == "c"; }));
  ASSERT_TRUE(waitFor([&] {
    auto p = w_->Changes().TryRecv();
    if (!p) return false;
    EXPECT_EQ(p->ID, "c");
    return true;
  }));
  EXPECT_FALSE(w_->Changes().TryRecv());
}

TEST_F(WatcherTest, FailedLoadsKeepTheLastPalette) {
  src_ = nullptr;
  auto src = std::make_shared<fakeSource>(std::vector<std::string>{tmp_.path()});
  src->set("x", /*fail=*/true);
  auto w = Watch(src, {WithScheduler(sched_), WithNotifier([log = log_] {
                         return base::Result<std::unique_ptr<Notifier>>(std::make_unique<fakeNotifier>(log));
                       })});
  ASSERT_TRUE(w);
  EXPECT_TRUE((*w)->Current().second.has_value());
  src_ = src;
  // The first successful load is sent even though its palette equals the (empty) current one.
  src->set("");
  emit(tmp_.path() + "/relevant");
  ASSERT_TRUE(scheduledAt(clock_.Now() + 50ms));
  sched_.Advance(50ms);
  auto p = (*w)->Changes().Recv(20s);
  ASSERT_TRUE(p);
  EXPECT_FALSE((*w)->Current().second.has_value());
  // A later failure changes nothing.
  src->set("y", true);
  emit(tmp_.path() + "/relevant");
  ASSERT_TRUE(scheduledAt(clock_.Now() + 50ms));
  sched_.Advance(50ms);
  // Load three: the failed one in Watch, the good one after the first event, and this one.
  ASSERT_TRUE(waitFor([&] { return src->loads() == 3; }));
  EXPECT_FALSE((*w)->Current().second.has_value());
  EXPECT_EQ((*w)->Current().first.ID, "");
  EXPECT_TRUE((*w)->Close());
  EXPECT_FALSE((*w)->Changes().Recv(1s));  // closed
}

TEST_F(WatcherTest, WatchesFollowFoldersOnTheChain) {
  std::string a = tmp_.path() + "/a", b = a + "/b";
  ASSERT_TRUE(base::MkdirAll(b, 0700));
  start({b, "/proc/no/such/folder/at/all"});
  // The missing path under /proc is covered by its nearest existing parent.
  EXPECT_EQ(w_->Watched(), (std::set<std::string>{"/proc", b}));
  ASSERT_EQ(::rmdir(b.c_str()), 0);
  emit(b, kRemove);
  ASSERT_TRUE(waitFor([&] { return w_->Watched() == std::set<std::string>{"/proc", a}; }));
  ASSERT_TRUE(scheduledAt(clock_.Now() + 50ms));
  ASSERT_TRUE(base::MkdirAll(b, 0700));
  emit(b, kCreate);
  ASSERT_TRUE(waitFor([&] { return w_->Watched() == std::set<std::string>{"/proc", b}; }));
  std::lock_guard lock(log_->mu);
  // On the removal, forget drops b and arm then adds a. When b is back, arm swaps a for b.
  EXPECT_EQ(log_->calls, (std::vector<std::string>{"add /proc", "add " + b, "remove " + b, "add " + a,
                                                   "remove " + a, "add " + b}));
}

TEST_F(WatcherTest, AFolderRemovedAndBackAgainIsWatchedAfresh) {
  std::string b = tmp_.path() + "/b";
  ASSERT_TRUE(base::MkdirAll(b, 0700));
  start({b});
  // The folder was removed and made again before the removal is handled: its old watch is
  // dead, so it is added again.
  emit(b, kRemove);
  // run schedules after forget and arm, so an armed timer means both are done and the calls can be
  // compared.
  ASSERT_TRUE(scheduledAt(clock_.Now() + 50ms));
  EXPECT_EQ(w_->Watched(), std::set<std::string>{b});
  std::lock_guard lock(log_->mu);
  EXPECT_EQ(log_->calls, (std::vector<std::string>{"add " + b, "remove " + b, "add " + b}));
}

TEST(Watcher, NotifierFailureFailsWatch) {
  auto src = std::make_shared<fakeSource>(std::vector<std::string>{});
  auto w = Watch(src, {WithNotifier([] { return base::Result<std::unique_ptr<Notifier>>(base::Err("no inotify")); })});
  // The notifier is made before the first load and the task, so its error ends Watch early.
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().Message(), "no inotify");
}

TEST(Watcher, NearestExisting) {
  base::testutil::TempDir tmp;
  // None of the lower folders exists, so the climb ends at the temporary folder.
  EXPECT_EQ(nearestExisting(tmp.path() + "/x/y/../z"), tmp.path());
  EXPECT_EQ(nearestExisting(tmp.path() + "/"), tmp.path());
}

// The real file-change notifier end to end.
TEST(Watcher, FollowsRealFiles) {
  base::testutil::TempDir tmp;
  auto src = std::make_shared<fakeSource>(std::vector<std::string>{tmp.path()});
  src->set("one");
  auto w = Watch(src, {WithDebounce(5ms)});
  ASSERT_TRUE(w);
  // The source changes before the file is written, so the reload set off by the write finds "two".
  src->set("two");
  ASSERT_TRUE(base::WriteFile(tmp.path() + "/relevant", "x"));
  auto p = (*w)->Changes().Recv(20s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ID, "two");
}

}  // namespace
}  // namespace tincta
