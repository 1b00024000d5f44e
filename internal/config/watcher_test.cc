#include "internal/config/watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <thread>

#include "base/clock.h"
#include "base/file.h"
#include "base/timer.h"
#include "base/testutil/testutil.h"
#include "internal/config/loader.h"
#include "internal/config/save.h"
#include "internal/config/write.h"

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;

// Collects deliveries; Next waits, bounded, for the next one.
class Inbox {
 public:
  ConfigReloadCallback Callback() {
    return [this](base::Result<UserConfig> r) {
      std::lock_guard lock(mu_);
      got_.push_back(std::move(r));
      cv_.notify_all();
    };
  }
  std::optional<base::Result<UserConfig>> Next(std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, limit, [&] { return !got_.empty(); })) return std::nullopt;
    auto r = std::move(got_.front());
    got_.pop_front();
    return r;
  }
  // The theme of the next delivery; "<error>" or "<none>" otherwise.
  std::string NextTheme() {
    auto r = Next();
    if (!r) return "<none>";
    if (!*r) return "<error>";
    return (*r)->Appearance.Theme;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<base::Result<UserConfig>> got_;
};

std::string Themed(const std::string& theme) {
  return "[appearance]\ntheme = \"" + theme + "\"\n";
}

class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() + "/config.toml";
    ASSERT_TRUE(base::WriteFile(path_, Themed("start")));
    auto w = NewWatcherWithOptions(path_, inbox_.Callback());
    ASSERT_TRUE(w.has_value()) << w.error().Message();
    w_ = std::move(*w);
  }
  void TearDown() override {
    if (w_) w_->Stop();
  }
  void Hand(const std::string& text, const std::string& rel = "config.toml") {
    ASSERT_TRUE(base::WriteFile(dir_.path() + "/" + rel, text));
  }
  // Long enough past the quiet period that a change before it gets a reload of its own.
  static void Settle() { std::this_thread::sleep_for(700ms); }

  base::testutil::TempDir dir_{"config-watch"};
  std::string path_;
  Inbox inbox_;
  std::unique_ptr<Watcher> w_;
};

// Each test ends with a hand edit whose delivery must come next: anything that was
// delivered in between would show up first.
TEST_F(WatcherTest, OwnSaveIsSilentAndAHandEditDelivers) {
  ASSERT_TRUE(writeConfigBytes(Themed("own"), path_));
  Settle();
  Hand(Themed("hand"));
  EXPECT_EQ(inbox_.NextTheme(), "hand");
}

TEST_F(WatcherTest, ApplyTriggerDeliversOnce) {
  Hand("", ".apply-config");
  EXPECT_EQ(inbox_.NextTheme(), "start");
  Settle();
  Hand(Themed("after"));
  EXPECT_EQ(inbox_.NextTheme(), "after");
}

// The quiet period runs on a manual clock, so the burst is a burst however slow the machine:
// each write lands, the clock moves 100 ms, and only 200 ms after the last one does a reload
// run (on this thread, inside Advance).
TEST(WatcherBurstTest, BurstGivesOneReload) {
  base::testutil::TempDir dir("config-watch-burst");
  std::string path = dir.path() + "/config.toml";
  ASSERT_TRUE(base::WriteFile(path, Themed("start")));
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  Inbox inbox;
  auto w = newWatcherOn(sched, path, inbox.Callback());
  ASSERT_TRUE(w.has_value()) << w.error().Message();
  // Waits, bounded, until the watcher has taken in an event after the first `past`.
  auto seen = [&](uint64_t past) {
    for (int i = 0; i < 4000 && (*w)->armedReloads() <= past; ++i) std::this_thread::sleep_for(5ms);
    return (*w)->armedReloads() > past;
  };
  for (int i = 0; i < 10; ++i) {
    uint64_t before = (*w)->armedReloads();
    ASSERT_TRUE(base::WriteFile(path, Themed("b" + std::to_string(i))));
    ASSERT_TRUE(seen(before)) << "write " << i;
    sched.Advance(100ms);
    ASSERT_FALSE(inbox.Next(0s).has_value()) << "a reload ran inside the burst, after write " << i;
  }
  // Late events of the last write may arm again; step on until the one reload has run.
  std::optional<base::Result<UserConfig>> got;
  for (int i = 0; i < 200 && !got; ++i) {
    sched.Advance(200ms);
    got = inbox.Next(0s);
    if (!got) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->Appearance.Theme, "b9");
  // Whatever is still armed finds the files as delivered.
  std::this_thread::sleep_for(100ms);
  sched.Advance(1s);
  EXPECT_FALSE(inbox.Next(0s).has_value());
  (*w)->Stop();
}

// Own writes on a manual clock: each reload runs inside Advance, so what it delivers (or not)
// is known when Advance returns.
TEST(WatcherBurstTest, OwnWritesTheRingForgotDeliver) {
  base::testutil::TempDir dir("config-watch-ring");
  std::string path = dir.path() + "/config.toml";
  ASSERT_TRUE(base::WriteFile(path, Themed("start")));
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  Inbox inbox;
  auto w = newWatcherOn(sched, path, inbox.Callback());
  ASSERT_TRUE(w.has_value()) << w.error().Message();
  auto seen = [&](uint64_t past) {
    for (int i = 0; i < 4000 && (*w)->armedReloads() <= past; ++i) std::this_thread::sleep_for(5ms);
    return (*w)->armedReloads() > past;
  };

  uint64_t before = (*w)->armedReloads();
  ASSERT_TRUE(writeConfigBytes(Themed("own"), path));
  ASSERT_TRUE(seen(before));
  std::this_thread::sleep_for(50ms);  // trailing events of the same write, if any
  sched.Advance(1s);
  EXPECT_FALSE(inbox.Next(0s).has_value()) << "an own write was delivered";

  // Eight more own writes push this one out of the ring: the bytes on disk are no longer
  // known as ours, and the reload is delivered.
  before = (*w)->armedReloads();
  ASSERT_TRUE(writeConfigBytes(Themed("lost"), path));
  ASSERT_TRUE(seen(before));
  for (int i = 0; i < 8; ++i) noteSelfWrite("filler " + std::to_string(i));
  std::optional<base::Result<UserConfig>> got;
  for (int i = 0; i < 200 && !got; ++i) {
    sched.Advance(200ms);
    got = inbox.Next(0s);
    if (!got) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->Appearance.Theme, "lost");
  (*w)->Stop();
}

TEST(WatcherOptionsTest, DeliverUnchangedIgnoresTheTrigger) {
  base::testutil::TempDir dir("config-watch-unchanged");
  std::string path = dir.path() + "/config.toml";
  ASSERT_TRUE(base::WriteFile(path, Themed("start")));
  Inbox inbox;
  WatcherOptions opts;
  opts.DeliverUnchanged = true;
  auto w = NewWatcherWithOptions(path, inbox.Callback(), opts);
  ASSERT_TRUE(w.has_value());
  // The same bytes again: nothing changed, and it is delivered all the same.
  ASSERT_TRUE(base::WriteFile(path, Themed("start")));
  EXPECT_EQ(inbox.NextTheme(), "start");
  // The trigger file is an ordinary unrelated file now.
  ASSERT_TRUE(base::WriteFile(dir.path() + "/.apply-config", ""));
  std::this_thread::sleep_for(700ms);
  ASSERT_TRUE(base::WriteFile(path, Themed("marker")));
  EXPECT_EQ(inbox.NextTheme(), "marker");
  (*w)->Stop();
}

TEST_F(WatcherTest, RenameSaveIsSeen) {
  Hand(Themed("renamed"), ".config.toml.swp");
  std::filesystem::rename(dir_.path() + "/.config.toml.swp", path_);
  EXPECT_EQ(inbox_.NextTheme(), "renamed");
}

TEST_F(WatcherTest, InvalidEditThenFix) {
  Hand("[appearance\ntheme = ");
  EXPECT_EQ(inbox_.NextTheme(), "<error>");
  Hand(Themed("fixed"));
  EXPECT_EQ(inbox_.NextTheme(), "fixed");
  // Writing the same good bytes again brings nothing new.
  Hand("[appearance\n");
  EXPECT_EQ(inbox_.NextTheme(), "<error>");
  Hand(Themed("fixed"));
  Settle();
  Hand(Themed("next"));
  EXPECT_EQ(inbox_.NextTheme(), "next");
}

TEST_F(WatcherTest, DeletedMainFileDeliversNothingUntilWrittenBack) {
  std::filesystem::remove(path_);
  Settle();
  Hand(Themed("back"));
  EXPECT_EQ(inbox_.NextTheme(), "back");
}

TEST_F(WatcherTest, NewIncludeFolderIsFollowed) {
  std::filesystem::create_directories(dir_.path() + "/more");
  // Made now so that the next reload's follow watches it; a folder made later is only watched
  // from the reload after it, which a write right after it could miss.
  std::filesystem::create_directories(dir_.path() + "/config.d");
  Hand("include = [\"more/inc.toml\"]\n" + Themed("main"));
  EXPECT_EQ(inbox_.NextTheme(), "main");
  // The include does not exist yet; its folder is watched all the same.
  Hand("[appearance]\ntheme_light = \"x\"\n", "more/inc.toml");
  auto r = inbox_.Next();
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->Appearance.ThemeLight, "x");
  // Files in config.d count only with the .toml ending.
  Hand("x", "config.d/notes.txt");
  Settle();
  Hand("[appearance]\ntheme_light = \"y\"\n", "config.d/a.toml");
  r = inbox_.Next();
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->Appearance.ThemeLight, "y");
}

// A reload still delivering when the next one fires: the later never runs beside it, so the
// deliveries come in order and the newest files win.
TEST(WatcherOrderTest, SlowDeliveryIsNotOvertaken) {
  base::testutil::TempDir dir("config-watch-order");
  std::string path = dir.path() + "/config.toml";
  ASSERT_TRUE(base::WriteFile(path, Themed("start")));
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> seen;
  int inside = 0, most = 0;
  auto w = NewWatcherWithOptions(path, [&](base::Result<UserConfig> r) {
    {
      std::lock_guard lock(mu);
      most = std::max(most, ++inside);
    }
    // The first delivery dawdles while the next change comes in and its reload fires.
    if (r && r->Appearance.Theme == "one") {
      ASSERT_TRUE(base::WriteFile(path, Themed("two")));
      std::this_thread::sleep_for(800ms);
    }
    std::lock_guard lock(mu);
    --inside;
    seen.push_back(r ? r->Appearance.Theme : "<error>");
    cv.notify_all();
  });
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(base::WriteFile(path, Themed("one")));
  std::unique_lock lock(mu);
  EXPECT_TRUE(cv.wait_for(lock, 20s, [&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(most, 1);
  lock.unlock();
  (*w)->Stop();
}

TEST(WatcherOrderTest, SaveUserConfigIsSilent) {
  base::testutil::TempDir dir("config-watch-save");
  base::testutil::ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", dir.path());
  env.Set("XDG_CONFIG_DIRS", dir.path() + "/none");
  std::string path = dir.path() + "/kelvo/config.toml";
  std::filesystem::create_directories(dir.path() + "/kelvo");
  ASSERT_TRUE(base::WriteFile(path, Themed("start")));
  auto cfg = ParseUserConfig(Themed("start"));
  ASSERT_TRUE(cfg.has_value());
  Inbox inbox;
  auto w = NewWatcherWithOptions(path, inbox.Callback());
  ASSERT_TRUE(w.has_value());
  cfg->Appearance.Theme = "saved";
  ASSERT_TRUE(SaveUserConfig(*cfg));
  ASSERT_EQ(base::ReadFile(path).value_or(""), Themed("saved"));
  std::this_thread::sleep_for(700ms);
  ASSERT_TRUE(base::WriteFile(path, Themed("hand")));
  EXPECT_EQ(inbox.NextTheme(), "hand");
  (*w)->Stop();
}

TEST(WatcherStartTest, MissingFolderIsAnError) {
  Inbox inbox;
  EXPECT_FALSE(NewWatcherWithOptions("/nonexistent-folder-xyz/config.toml", inbox.Callback()));
}

TEST(WatcherStartTest, AssetFolderRunsTheAssetCallback) {
  base::testutil::TempDir dir("config-watch-assets");
  std::string path = dir.path() + "/config.toml";
  ASSERT_TRUE(base::WriteFile(path, ""));
  std::filesystem::create_directories(dir.path() + "/themes");
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  Inbox inbox;
  WatcherOptions opts;
  opts.AssetDirs = {dir.path() + "/themes"};
  opts.OnAssets = [&] {
    std::lock_guard lock(mu);
    ++calls;
    cv.notify_all();
  };
  auto w = NewWatcherWithOptions(path, inbox.Callback(), opts);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(base::WriteFile(dir.path() + "/themes/a.JSON", "{}"));
  std::unique_lock lock(mu);
  EXPECT_TRUE(cv.wait_for(lock, 20s, [&] { return calls >= 1; }));
  lock.unlock();
  (*w)->Stop();
}

}  // namespace
}  // namespace kelvo::config
