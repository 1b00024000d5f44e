/*
 * Tests the file watcher from its pure parts up to real folders: first the tree diff and name
 * rules, then access confined to the root, the engine's timing and queues, the scanning watcher,
 * and the watcher that only gives hints. Most tests go through Watch, which runs one watcher on a
 * manual clock, over either a fake driver fed by inject() or the real inotify driver. Time passes
 * only through the scheduler, so a test changes files, waits until the watcher has taken in the
 * notices, advances the clock past the quiet period and reads the batch. Batches are compared as
 * short strings built by events().
 */
#include "vexa/filewatch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/file.h"
#include "base/task.h"
#include "base/testutil/testutil.h"
#include "vexa/filewatch_internal.h"
#include "vexa/internal/inotify/inotify.h"
#include "vexa/mainloop.h"
#include "vexa/test_backend_test.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::testutil::Eventually;
using base::testutil::TempDir;

// Writes a batch as op:path, with <old for a rename and a final slash for a folder. A folder moved
// from d to e reads "rename:e<d/", and events are separated by a space.
std::string events(const std::vector<FileEvent>& ev) {
  std::string out;
  for (const auto& e : ev) {
    if (!out.empty()) out += " ";
    out += e.Op + ":" + e.Path;
    if (!e.OldPath.empty()) out += "<" + e.OldPath;
    if (e.IsDir) out += "/";
  }
  return out;
}

// Replaces the contents in place, so an existing file keeps its identity; the tests that want a
// new one rename another file over it.
void write(const std::string& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// A driver the test controls: it records targets and lets the test send notices.
class fakeDriver final : public platform::FileWatch {
 public:
  base::Status Add(const platform::FileWatchTarget& t) override {
    std::lock_guard lock(mu);
    // Refusing subtrees and single files makes the watcher enroll folder by folder, so notices for
    // a file must name it through its folder's target.
    if (t.Subtree || !t.Directory) return base::Err(platform::ErrUnsupported());
    // As inotify answers for a folder it may not read.
    if (refused.contains(t.Path)) return base::Err(base::ErrnoErr(EACCES));
    targets[t.ID] = t.Path;
    return base::Ok();
  }
  void Close() override {}
  void Remove(uint64_t id) override {
    std::lock_guard lock(mu);
    targets.erase(id);
  }
  // Gives 0 for a path without a target, which tests use to check that something was not enrolled.
  uint64_t idOf(const std::string& path) {
    std::lock_guard lock(mu);
    for (auto& [id, p] : targets) {
      if (p == path) return id;
    }
    return 0;
  }
  std::mutex mu;
  std::map<uint64_t, std::string> targets;
  std::set<std::string> refused;
  // Set when the watcher creates its driver; calling it before start() would call an empty
  // function.
  platform::FileWatchNotify notify;
};

// One watcher on a manual clock, over the real inotify driver or a fake one.
class Watch {
 public:
  explicit Watch(bool fake = false) : fake_(fake) { testing::testBackend(); }

  base::Status start(const std::string& path, FileWatchOptions opts = {}) {
    fileWatchEnv env;
    env.clock = &clock;
    env.scheduler = &sched;
    // Lets a test hold the watcher's task at this point, so that notices pile up behind it.
    env.idle = [this] {
      std::unique_lock lock(holdMu);
      holdCv.wait(lock, [&] { return !hold; });
    };
    if (fake_) {
      env.newDriver = [this](platform::FileWatchNotify notify) -> base::Result<std::shared_ptr<platform::FileWatch>> {
        driver->notify = std::move(notify);
        return std::shared_ptr<platform::FileWatch>(driver);
      };
    } else {
      env.newDriver = [this](platform::FileWatchNotify notify) {
        return inotify::NewFileWatch([this, notify](platform::FileWatchNotice n) {
          // The marker arrives as ".sync" from a folder's own target, or with a path in front from
          // a target that covers more.
          bool sync = n.Name == ".sync" || n.Name.ends_with("/.sync");
          notify(std::move(n));
          if (sync) {
            // The count is stored before syncs goes up, and settle() waits for syncs first, so the
            // value it then reads belongs to its own marker.
            syncAt = watcher->state().received.load();
            syncs++;
          }
        });
      };
    }
    // The marker must not show up in batches. A test that brings its own filter has to ignore
    // ".sync" itself, or its batches contain the marker.
    if (!opts.Ignore) opts.Ignore = [](const std::string& p, bool) { return p == ".sync"; };
    auto w = watchFilesWith({}, path, std::move(opts), std::move(env));
    if (!w) return base::Err(w.error());
    watcher = *w;
    // A watched file has its marker in the folder around it, where the watcher also listens.
    syncDir = fs::is_directory(path) ? path : fs::path(path).parent_path().string();
    return base::Ok();
  }

  uint64_t processed() { return watcher->state().processed.load(); }

  // Waits until the watcher has taken in every notice of what the test did so far: a marker
  // file is touched last, and the task must have finished with its notice.
  void settle() {
    // Read before the marker is touched; read afterwards, it could already include the marker's
    // notice and the wait would never end.
    int before = syncs.load();
    // A folder made or removed: exactly one notice, the last of what the test did.
    std::string marker = syncDir + "/.sync";
    if (fs::exists(marker)) {
      fs::remove(marker);
    } else {
      fs::create_directory(marker);
    }
    ASSERT_TRUE(Eventually([&] { return syncs.load() > before; }));
    uint64_t at = syncAt.load();
    // Having received the notice is not enough: the marks are complete only once the task has
    // worked through everything up to that count.
    ASSERT_TRUE(Eventually([&] { return processed() >= at; }));
  }

  // Moves the clock; when a timer fires, waits until the task has acted on it.
  void advance(std::chrono::nanoseconds d) {
    size_t pending = sched.Pending();
    uint64_t t = watcher->state().timersHandled.load();
    sched.Advance(base::Duration(d));
    // Fewer pending timers means that one fired, and only then is there something to wait for.
    // Without a due timer the call returns at once.
    if (sched.Pending() < pending) {
      ASSERT_TRUE(Eventually([&] { return watcher->state().timersHandled.load() > t; }));
    }
  }

  // For the fake driver only. The count is read after the notice is handed over, so waiting for it
  // covers this notice and all before it.
  void inject(platform::FileWatchNotice n) {
    driver->notify(std::move(n));
    uint64_t at = watcher->state().received.load();
    ASSERT_TRUE(Eventually([&] { return processed() >= at; }));
  }

  // Looks without taking the batch, so a test can show that nothing was reported without blocking
  // in next().
  bool batchPending() {
    std::lock_guard lock(watcher->state().mu);
    return watcher->state().batch.has_value();
  }

  std::string next() {
    // A limit in real time, so a batch that does not come gives an error string instead of a test
    // that hangs.
    base::Deadline d({}, std::chrono::seconds(10));
    auto r = watcher->Next(d.get_token());
    if (!r) return "error: " + r.error().Message();
    return events(*r);
  }

  // Settles, then lets the quiet period pass and returns the batch.
  std::string batch() {
    settle();
    // Two seconds exceed the default longest delay of 500 ms, so one step is enough for whatever
    // is due.
    advance(2s);
    return next();
  }

  base::FakeClock clock;
  base::ManualScheduler sched{clock};
  std::shared_ptr<fakeDriver> driver = std::make_shared<fakeDriver>();
  std::shared_ptr<FileWatcher> watcher;
  std::atomic<int> syncs{0};
  std::atomic<uint64_t> syncAt{0};
  std::string syncDir;
  std::mutex holdMu;
  std::condition_variable holdCv;
  bool hold = false;

 private:
  bool fake_;
};

// --- the tree diff ----------------------------------------------------------------------------

fileWatchEntry entry(uint64_t ino, mode_t type, int64_t size = 0, int64_t mtime = 0) {
  platform::FileStat st;
  st.dev = 1;
  st.ino = ino;
  st.mode = type | 0644;
  st.size = size;
  st.mtimeNs = mtime;
  // Marks the identity as coming from the system; without it two records never match, as a later
  // test shows.
  st.system = true;
  return fileWatchEntryOf(st);
}

// Each case gives the old state of the touched paths, the model as it is now and the written
// paths. An empty old state, as for "b.txt", means that the path did not exist before.
TEST(FileWatchDiff, Cases) {
  struct Case {
    const char* name;
    fileWatchChanged changed;
    fileWatchEntries now;
    fileWatchPaths writes;
    std::string want;
  };
  const auto file = [](uint64_t ino, int64_t size = 0) { return entry(ino, S_IFREG, size); };
  const auto dir = [](uint64_t ino) { return entry(ino, S_IFDIR); };
  std::vector<Case> cases = {
      {"saved through a temporary file and a rename", {{"a", {file(1), true}}}, {{"a", file(2)}}, {}, "write:a"},
      {"a file replaced by a directory", {{"a", {file(1), true}}}, {{"a", dir(2)}}, {}, "remove:a create:a/"},
      {"a move within a folder", {{"a.txt", {file(1), true}}, {"b.txt", {}}}, {{"b.txt", file(1)}}, {},
       "rename:b.txt<a.txt"},
      {"a move with new contents", {{"a.txt", {file(1, 3), true}}, {"b.txt", {}}}, {{"b.txt", file(1, 4)}}, {},
       "rename:b.txt<a.txt write:b.txt"},
      {"a moved folder reports its children only when they changed",
       {{"d", {dir(1), true}}, {"d/x", {file(2), true}}, {"d/y", {file(3, 1), true}}, {"e", {}}, {"e/x", {}}, {"e/y", {}}},
       {{"e", dir(1)}, {"e/x", file(2)}, {"e/y", file(3, 2)}},
       {},
       "rename:e<d/ write:e/y"},
      {"hard links are not paired",
       {{"a", {file(1), true}}, {"b", {file(1), true}}, {"c", {}}},
       {{"c", file(1)}},
       {},
       "remove:a remove:b create:c"},
      {"a written file keeps its identity", {{"f", {file(1, 5), true}}}, {{"f", file(1, 5)}}, {"f"}, "write:f"},
      {"an unchanged file says nothing", {{"f", {file(1, 5), true}}}, {{"f", file(1, 5)}}, {}, ""},
      {"a folder never gets a write", {{"d", {dir(1), true}}}, {{"d", dir(1)}}, {"d"}, ""},
  };
  // All cases run even if one fails, and the name tells which it was.
  for (const auto& c : cases) {
    EXPECT_EQ(events(fileWatchDiff(c.changed, c.now, c.writes)), c.want) << c.name;
  }
}

// A record without a device and inode from the system gets an identity that equals no other, even
// when made from the same stat. Matching them would let unrelated files be paired as a rename.
TEST(FileWatchDiff, RecordsWithoutASystemIdentityNeverMatch) {
  platform::FileStat st;
  st.mode = S_IFREG | 0644;
  auto a = fileWatchEntryOf(st);
  auto b = fileWatchEntryOf(st);
  EXPECT_EQ(a.id.volume, ~uint64_t{0});
  EXPECT_FALSE(a.id == b.id);
  // Each rescan of such a file reports it replaced: a write.
  EXPECT_EQ(events(fileWatchDiff({{"f", {a, true}}}, {{"f", b}}, {})), "write:f");
}

// A subtree notice may carry a relative path, but without empty, "." or ".." parts, so it cannot
// lead out of the tree or name one entry in two ways.
TEST(FileWatchDiff, NamesAndOrder) {
  struct Case {
    const char* name;
    bool subtree;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{{"a", false, true},
                                         {"a/b", false, false},
                                         {"a/b", true, true},
                                         {"a//b", true, false},
                                         {"./a", true, false},
                                         {"a/..", true, false},
                                         {"", true, false}}) {
    EXPECT_EQ(validWatchName(c.name, c.subtree), c.valid) << c.name << " subtree " << c.subtree;
  }
  // The length is given because a plain literal would end at the NUL and test only "a".
  EXPECT_FALSE(validWatchName(std::string_view("a\0b", 3), true));
  // Order is by depth first and then by name, so "c" comes before "a/b" although it sorts after it
  // as text.
  auto order = fileWatchShallowFirst({"b/c", "a", "c", "a/b/c", "a/b"});
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "a/b", "b/c", "a/b/c"}));
}

// The old path appears only in a rename; other events leave the key out instead of giving it an
// empty value.
TEST(FileWatchDiff, EventJSON) {
  EXPECT_EQ((FileEvent{"rename", "b", "a", false}).JSON(), R"({"op":"rename","path":"b","oldPath":"a","isDir":false})");
  EXPECT_EQ((FileEvent{"create", "d", "", true}).JSON(), R"({"op":"create","path":"d","isDir":true})");
}

// --- confined access ----------------------------------------------------------------------------

TEST(FileWatchFs, ALinkInTheTreeIsNeverFollowed) {
  TempDir tree, outside;
  write(outside.path() + "/secret", "x");
  fs::create_directory_symlink(outside.path(), tree.path() + "/out");
  fs::create_directory(tree.path() + "/in");
  int root = ::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  // Takes over the descriptor, so it is closed however the test ends.
  fileWatchFd owned(root);
  EXPECT_FALSE(fileWatchStatBeneath(root, "out/secret").has_value());
  EXPECT_FALSE(fileWatchOpenDirBeneath(root, "out").has_value());
  // Both a way through ".." that comes back into the tree and one that leaves it must fail, as
  // must a link in the middle of a path.
  EXPECT_FALSE(fileWatchStatBeneath(root, "in/../out/secret").has_value());
  EXPECT_FALSE(fileWatchStatBeneath(root, "../x").has_value());
  // Only the last element may be a link, and the answer then describes the link and not its
  // target, which is how the scan can keep links as entries.
  auto link = fileWatchStatBeneath(root, "out");
  ASSERT_TRUE(link.has_value());
  EXPECT_TRUE(S_ISLNK(link->mode)) << "a final link is the link itself";
  EXPECT_TRUE(fileWatchOpenDirBeneath(root, "in").has_value());
}

// --- the engine ---------------------------------------------------------------------------------

TEST(FileWatchEngine, ArgumentsAndDefaults) {
  Watch w(true);
  TempDir dir;
  FileWatchOptions bad;
  bad.MaxEntries = -1;
  auto r = w.start(dir.path(), bad);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "vexa: negative watch limit");
  EXPECT_EQ(w.start("").error().Message(), "vexa: empty watch path");

  struct Case {
    std::chrono::nanoseconds debounce, maxDelay, wantDebounce, wantMax;
  };
  // Zero means the default: 50 ms of quiet and 500 ms at most. A negative quiet period becomes
  // none, and the longest delay is never below the quiet period, so -5 s becomes 50 ms and 300 ms
  // with 100 ms becomes 300 ms.
  for (const auto& c : std::vector<Case>{{0ns, 0ns, 50ms, 500ms},
                                         {-1ns, 0ns, 0ns, 500ms},
                                         {0ns, -5s, 50ms, 50ms},
                                         {300ms, 100ms, 300ms, 300ms}}) {
    Watch x(true);
    FileWatchOptions o;
    o.Debounce = c.debounce;
    o.MaxDelay = c.maxDelay;
    ASSERT_TRUE(x.start(dir.path(), o).has_value());
    EXPECT_EQ(x.watcher->state().opts.Debounce, c.wantDebounce);
    EXPECT_EQ(x.watcher->state().opts.MaxDelay, c.wantMax);
    EXPECT_EQ(x.watcher->state().opts.MaxEntries, defaultWatchMaxEntries);
  }
}

// A quiet period or delay of any length is a wait, not an overflow: the batch comes when the
// shorter one has passed, and a change under a wait for ever is kept for a reader.
TEST(FileWatchEngine, TheLongestWaitsStillWait) {
  constexpr auto forever = std::chrono::nanoseconds::max();
  struct Case {
    const char* name;
    std::chrono::nanoseconds debounce, maxDelay;
    bool batchAfterAnHour;
  };
  // In the first case the delay of 0 becomes 500 ms and is then raised to the endless quiet
  // period, so an hour brings nothing. In the second, 10 ms of quiet are enough although the
  // longest delay never ends.
  for (const Case& c : std::vector<Case>{{"a quiet period for ever", forever, 0ns, false},
                                         {"a delay for ever", 10ms, forever, true},
                                         {"both for ever", forever, forever, false}}) {
    Watch w(true);
    TempDir dir;
    FileWatchOptions o;
    o.Debounce = c.debounce;
    o.MaxDelay = c.maxDelay;
    ASSERT_TRUE(w.start(dir.path(), o).has_value()) << c.name;
    uint64_t root = w.driver->idOf(dir.path());
    write(dir.path() + "/a", "1");
    w.inject({root, platform::FileWatchCreate, "a", std::nullopt});
    w.advance(1h);
    EXPECT_EQ(w.batchPending(), c.batchAfterAnHour) << c.name;
    // In two of the cases the change is still waiting for a reader that will not come, so the
    // watcher is closed explicitly.
    w.watcher->Close();
  }
}

TEST(FileWatchEngine, ASteadyStreamGivesOneBatchAtTheMaximumDelay) {
  Watch w(true);
  TempDir dir;
  write(dir.path() + "/f", "");
  ASSERT_TRUE(w.start(dir.path()).has_value());
  uint64_t root = w.driver->idOf(dir.path());
  ASSERT_NE(root, 0u);
  // A change every 10 ms keeps starting the 50 ms quiet period anew, so only the longest delay can
  // end the wait. The last check happens at 490 ms, and the step after it reaches 500.
  for (int i = 0; i < 50; i++) {
    // One byte more each time, so the file differs from the model at whatever moment it is
    // examined.
    write(dir.path() + "/f", std::string(i + 1, 'x'));
    w.inject({root, platform::FileWatchWrite, "f", std::nullopt});
    EXPECT_FALSE(w.batchPending()) << "at " << i * 10 << " ms";
    w.advance(10ms);
  }
  EXPECT_TRUE(w.batchPending()) << "a batch 500 ms after the first change";
  EXPECT_EQ(w.next(), "write:f");
}

TEST(FileWatchEngine, NoSecondBatchWhileOneWaits) {
  Watch w(true);
  TempDir dir;
  ASSERT_TRUE(w.start(dir.path()).has_value());
  uint64_t root = w.driver->idOf(dir.path());
  write(dir.path() + "/a", "1");
  w.inject({root, platform::FileWatchCreate, "a", std::nullopt});
  w.advance(1s);
  ASSERT_TRUE(w.batchPending());
  write(dir.path() + "/b", "1");
  // This change falls due while the first batch is still unread. It must neither be merged into
  // that batch nor be lost.
  w.inject({root, platform::FileWatchCreate, "b", std::nullopt});
  w.advance(1s);
  EXPECT_EQ(w.next(), "create:a");
  // The update that was due runs as soon as the batch is taken, without the clock moving.
  EXPECT_EQ(w.next(), "create:b");
}

TEST(FileWatchEngine, ReadersCancellationAndClose) {
  Watch w(true);
  TempDir dir;
  ASSERT_TRUE(w.start(dir.path()).has_value());
  uint64_t root = w.driver->idOf(dir.path());

  // Two readers: the one that waited first gets the batch.
  std::string first, second;
  std::thread a([&] { first = w.next(); });
  // The second reader may start only when the first is registered, since the test depends on their
  // order and a thread's start says nothing about when it waits.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(w.watcher->state().mu);
    return w.watcher->state().waiters.size() == 1;
  }));
  std::stop_source cancel;
  std::thread b([&] {
    auto r = w.watcher->Next(cancel.get_token());
    second = r ? events(*r) : r.error().Message();
  });
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(w.watcher->state().mu);
    return w.watcher->state().waiters.size() == 2;
  }));
  write(dir.path() + "/x", "1");
  w.inject({root, platform::FileWatchCreate, "x", std::nullopt});
  w.advance(1s);
  // Joining makes the write to first visible here. The second reader is still waiting, because one
  // batch serves one reader.
  a.join();
  EXPECT_EQ(first, "create:x");
  cancel.request_stop();
  b.join();
  EXPECT_EQ(second, "context canceled");

  // A cancelled reader gets its error even with a batch pending.
  write(dir.path() + "/y", "1");
  w.inject({root, platform::FileWatchCreate, "y", std::nullopt});
  w.advance(1s);
  ASSERT_TRUE(w.batchPending());
  std::stop_source done;
  done.request_stop();
  // Both outcomes are possible at this point, a batch and a cancellation, and the cancellation
  // must win; the batch stays for a later reader.
  auto r = w.watcher->Next(done.get_token());
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().HasCode("canceled"));

  // Close drops the pending batch: then the end, and no error.
  w.watcher->Close();
  // Closing is an ordinary end, so the reader sees EOF while Err() stays empty.
  EXPECT_EQ(w.next(), "error: EOF");
  EXPECT_FALSE(w.watcher->Err().has_value());
  w.watcher->Done();
}

// Runs twice, once with a few notices more than the intake holds and once with so many that the
// spill list gives up too. Either way the files made beforehand must be reported once.
TEST(FileWatchEngine, SpillAndOverflowLeadToARescan) {
  for (bool overflow : {false, true}) {
    Watch w(true);
    TempDir dir;
    FileWatchOptions o;
    o.MaxEntries = 64;
    ASSERT_TRUE(w.start(dir.path(), o).has_value());
    uint64_t root = w.driver->idOf(dir.path());
    write(dir.path() + "/a", "1");
    write(dir.path() + "/b", "1");
    // The task is held once it has taken in one notice: the intake fills, then the spill
    // list, then (with more) it overflows.
    {
      std::lock_guard lock(w.holdMu);
      w.hold = true;
    }
    // Injected alone and waited for, so the task has passed this notice and stands in the idle
    // hook before the flood begins.
    w.inject({root, platform::FileWatchDirty, "", std::nullopt});
    // With an entry limit of 64, three notices beyond the intake stay in the spill list, while 65
    // leave that list empty and set the overflow flag in its place.
    size_t count = FileWatcher::State::rawCapacity + (overflow ? 65 : 3);
    for (size_t k = 0; k < count; k++) w.driver->notify({root, platform::FileWatchDirty, "", std::nullopt});
    {
      std::lock_guard lock(w.watcher->state().spillMu);
      EXPECT_EQ(w.watcher->state().spill.size(), overflow ? 0u : 3u);
    }
    {
      std::lock_guard lock(w.watcher->state().wakeMu);
      EXPECT_EQ(w.watcher->state().overflow, overflow);
    }
    // Read while the task is still held and after the last notice, so the wait below covers the
    // whole flood.
    uint64_t at = w.watcher->state().received.load();
    {
      std::lock_guard lock(w.holdMu);
      w.hold = false;
    }
    w.holdCv.notify_all();
    ASSERT_TRUE(Eventually([&] { return w.processed() >= at; }));
    w.advance(1s);
    EXPECT_EQ(w.next(), "create:a create:b") << (overflow ? "overflow" : "spill");
  }
}

TEST(FileWatchEngine, ADriverOverflowRescansEverything) {
  Watch w(true);
  TempDir dir;
  ASSERT_TRUE(w.start(dir.path()).has_value());
  write(dir.path() + "/a", "1");
  // Target 0 stands for the driver itself. An overflow from there asks for a full look and, unlike
  // other driver errors, does not end the watch.
  w.inject({0, platform::FileWatchDirty, "", platform::ErrFileWatchOverflow()});
  w.advance(1s);
  EXPECT_EQ(w.next(), "create:a");
  EXPECT_FALSE(w.watcher->Err().has_value());
}

TEST(FileWatchEngine, ABadNoticeNameStopsTheWatcher) {
  Watch w(true);
  TempDir dir;
  ASSERT_TRUE(w.start(dir.path()).has_value());
  uint64_t root = w.driver->idOf(dir.path());
  // The root's target covers one folder, so a name with a slash is invalid. The notice goes to the
  // driver callback directly, as inject() would also wait for a task that this notice ends.
  w.driver->notify({root, platform::FileWatchDirty, "sub/x", std::nullopt});
  w.watcher->Done();
  EXPECT_EQ(w.next(), "error: vexa: invalid name in a file watch notice");
  ASSERT_TRUE(w.watcher->Err().has_value());
}

TEST(FileWatchEngine, AFatalDriverErrorEndsTheWatcher) {
  Watch w(true);
  TempDir dir;
  ASSERT_TRUE(w.start(dir.path()).has_value());
  // The same target 0 as an overflow, but with any other error the watcher stops and hands that
  // error to its reader.
  w.driver->notify({0, platform::FileWatchDirty, "", base::Error("driver broke")});
  w.watcher->Done();
  EXPECT_EQ(w.next(), "error: driver broke");
}

// Stopping the file watches affects the whole process, so this part runs in a process of its own.
// The DISABLED_ prefix keeps it out of a normal run, and the next test starts it by its full name.
TEST(FileWatchEngine, DISABLED_WatchFilesAfterQuitChild) {
  testing::testBackend();
  TempDir dir;
  stopFileWatches();
  fileWatchEnv env;
  env.newDriver = inotify::NewFileWatch;
  auto r = watchFilesWith({}, dir.path(), {}, env);
  // The exit code is the only result the parent test reads: 1 if the call succeeded or failed with
  // another message, otherwise the child ends normally with 0.
  if (r.has_value() || r.error().Message() != "vexa: the event loop has stopped") std::_Exit(1);
}

TEST(FileWatchEngine, WatchFilesAfterQuitFails) {
  EXPECT_EQ(base::testutil::RunSelf("FileWatchEngine.DISABLED_WatchFilesAfterQuitChild", {}), 0);
}

// --- the scanning watcher on real folders ----------------------------------------------------

TEST(FileWatchScan, ATemporaryFileAndARenameAreOneWrite) {
  TempDir dir;
  write(dir.path() + "/cfg", "a");
  {
    Watch w;
    ASSERT_TRUE(w.start(dir.path() + "/cfg").has_value());
    write(dir.path() + "/cfg.tmp", "bb");
    fs::rename(dir.path() + "/cfg.tmp", dir.path() + "/cfg");
    EXPECT_EQ(w.batch(), "write:.");
  }
  {
    Watch w;
    ASSERT_TRUE(w.start(dir.path()).has_value());
    write(dir.path() + "/cfg.tmp", "ccc");
    fs::rename(dir.path() + "/cfg.tmp", dir.path() + "/cfg");
    EXPECT_EQ(w.batch(), "write:cfg");
  }
}

// The removal leaves the folder's target in place, and the later creation is seen through it. A
// notice for "other" reaches the same target but does not carry the watched name.
TEST(FileWatchScan, AWatchedFileRemovedAndMadeAgain) {
  TempDir dir;
  write(dir.path() + "/f", "a");
  Watch w;
  ASSERT_TRUE(w.start(dir.path() + "/f").has_value());
  fs::remove(dir.path() + "/f");
  EXPECT_EQ(w.batch(), "remove:.");
  write(dir.path() + "/f", "b");
  EXPECT_EQ(w.batch(), "create:.");
  write(dir.path() + "/other", "b");
  w.settle();
  w.advance(2s);
  EXPECT_FALSE(w.batchPending()) << "other files of the folder say nothing";
}

TEST(FileWatchScan, RenamesAndMovedFolders) {
  TempDir dir;
  fs::create_directories(dir.path() + "/d");
  write(dir.path() + "/a.txt", "1");
  write(dir.path() + "/d/x", "1");
  FileWatchOptions o;
  o.Recursive = true;
  Watch w;
  ASSERT_TRUE(w.start(dir.path(), o).has_value());
  fs::rename(dir.path() + "/a.txt", dir.path() + "/b.txt");
  EXPECT_EQ(w.batch(), "rename:b.txt<a.txt");
  fs::rename(dir.path() + "/d", dir.path() + "/e");
  EXPECT_EQ(w.batch(), "rename:e<d/");
  // Shows that the moved file is still watched under its new path after the old one has left the
  // model.
  write(dir.path() + "/e/x", "22");
  EXPECT_EQ(w.batch(), "write:e/x");
}

TEST(FileWatchScan, AFolderRemadeWithOtherContents) {
  TempDir dir, aside;
  fs::create_directories(dir.path() + "/d");
  write(dir.path() + "/d/a", "1");
  FileWatchOptions o;
  o.Recursive = true;
  Watch w;
  ASSERT_TRUE(w.start(dir.path(), o).has_value());
  // Moved out of the tree rather than removed, so that no inode is used again.
  fs::rename(dir.path() + "/d", aside.path() + "/d");
  fs::create_directories(dir.path() + "/d");
  write(dir.path() + "/d/b", "1");
  // The folder has the same name but another identity, so it is a removal and a creation, and its
  // old child is reported as removed although nobody touched it directly. Parents come before
  // their children.
  EXPECT_EQ(w.batch(), "remove:d/ create:d/ remove:d/a create:d/b");
}

TEST(FileWatchScan, NonRecursiveWatchesSeeOnlyDirectEntries) {
  TempDir dir;
  fs::create_directories(dir.path() + "/sub");
  Watch w;
  ASSERT_TRUE(w.start(dir.path()).has_value());
  // The subfolder itself is an entry and may bring a notice, but it is only examined, not listed,
  // and a folder whose contents changed gives no write.
  write(dir.path() + "/sub/inner", "1");
  w.settle();
  w.advance(2s);
  EXPECT_FALSE(w.batchPending());
  write(dir.path() + "/top", "1");
  EXPECT_EQ(w.batch(), "create:top");
}

TEST(FileWatchScan, ARemovedRootEndsTheWatch) {
  TempDir parent;
  std::string root = parent.path() + "/root";
  fs::create_directories(root + "/x");
  Watch w;
  FileWatchOptions o;
  o.Recursive = true;
  ASSERT_TRUE(w.start(root, o).has_value());
  // Moved aside first, so the watched path disappears in a single step and not file by file.
  fs::rename(root, parent.path() + "/aside");
  fs::remove_all(parent.path() + "/aside");
  // The removal brings a burst of notices; the clock moves until the watcher has ended.
  ASSERT_TRUE(Eventually([&] {
    // The scheduler is moved directly, because advance() would wait for a timer to be handled by a
    // task that may already have ended.
    w.sched.Advance(base::Duration(2s));
    return w.watcher->Ended();
  }));
  // One removal for the root stands for the whole tree; the contents are not listed, and the end
  // follows without an error.
  EXPECT_EQ(w.next(), "remove:./");
  EXPECT_EQ(w.next(), "error: EOF");
  EXPECT_FALSE(w.watcher->Err().has_value());
}

TEST(FileWatchScan, LinksInTheTreeAreEntriesNotPaths) {
  TempDir dir, outside;
  write(outside.path() + "/secret", "1");
  FileWatchOptions o;
  o.Recursive = true;
  Watch w;
  ASSERT_TRUE(w.start(dir.path(), o).has_value());
  fs::create_directory_symlink(outside.path(), dir.path() + "/out");
  // No slash at the end: the link is reported as an entry of its own kind although it points to a
  // folder.
  EXPECT_EQ(w.batch(), "create:out");
  write(outside.path() + "/secret", "changed");
  write(outside.path() + "/new", "1");
  w.settle();
  w.advance(2s);
  EXPECT_FALSE(w.batchPending()) << "nothing outside the tree is watched";
}

TEST(FileWatchScan, IgnoredFoldersAreNeitherWalkedNorReported) {
  TempDir dir;
  fs::create_directories(dir.path() + "/node_modules/x");
  FileWatchOptions o;
  o.Recursive = true;
  // Replaces the default filter, so the marker has to be ignored here too.
  o.Ignore = [](const std::string& p, bool) { return p == ".sync" || p == "node_modules"; };
  Watch w;
  ASSERT_TRUE(w.start(dir.path(), o).has_value());
  write(dir.path() + "/node_modules/x/y", "1");
  write(dir.path() + "/kept", "1");
  EXPECT_EQ(w.batch(), "create:kept");
}

TEST(FileWatchScan, AnUnreadableFolderStaysWithoutContents) {
  TempDir dir;
  fs::create_directories(dir.path() + "/locked");
  write(dir.path() + "/locked/a", "1");
  // What went wrong, or nothing.
  auto scan = [&]() -> std::string {
    FileWatchOptions o;
    o.Recursive = true;
    Watch w;
    auto r = w.start(dir.path(), o);
    if (!r.has_value()) return "start: " + r.error().Message();
    // The start alone proves little, since a later failure would end up in Err().
    if (auto e = w.watcher->Err()) return "err: " + e->Message();
    return "";
  };
  if (::geteuid() != 0) {
    fs::permissions(dir.path() + "/locked", fs::perms::none);
    std::string problem = scan();
    // The mode is restored before anything can fail, or the temporary folder could not be removed.
    fs::permissions(dir.path() + "/locked", fs::perms::owner_all);
    EXPECT_EQ(problem, "");
    return;
  }
  // Root reads every folder whatever its mode: the scan runs in a child that has become
  // another user, whose own folder it cannot read.
  for (const std::string& p : {dir.path(), dir.path() + "/locked", dir.path() + "/locked/a"})
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
  fs::permissions(dir.path() + "/locked", fs::perms::none);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    // Groups and the group id have to change before the user id, because afterwards the process no
    // longer has the right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    // Checks the premise: if the folder can be opened all the same, the scan would pass without
    // testing anything, so this gets a code of its own.
    if (::opendir((dir.path() + "/locked").c_str()) != nullptr) _exit(3);  // the mode must hold
    std::string problem = scan();
    (void)!::write(out[1], problem.data(), problem.size());
    // Leaves without running destructors or the test framework's ending, which belong to the
    // parent; the child's copy of TempDir would otherwise delete the folder.
    _exit(problem.empty() ? 0 : 1);
  }
  ::close(out[1]);
  std::string said;
  char buf[512];
  // Reads to the end before waiting for the child, so a long message cannot fill the pipe and
  // block it. The end comes because the parent has closed its own writing side.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  fs::permissions(dir.path() + "/locked", fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become another user; 3: the folder stayed readable; " << said;
  EXPECT_EQ(said, "");
}

// The same without the permission bits, which do not hold for root: a folder whose watch is
// refused stays an entry without a target (its removal is still seen through its parent),
// while a refused root fails the watch.
TEST(FileWatchScan, AFolderThatRefusesItsWatchStaysAnEntry) {
  TempDir dir;
  fs::create_directories(dir.path() + "/locked");
  FileWatchOptions o;
  o.Recursive = true;
  Watch w(true);
  w.driver->refused = {dir.path() + "/locked"};
  ASSERT_TRUE(w.start(dir.path(), o).has_value());
  EXPECT_EQ(w.driver->idOf(dir.path() + "/locked"), 0u);
  fs::remove(dir.path() + "/locked");
  // With no target on the folder, its removal arrives as a name under the root's target. The look
  // finds the path missing, and the listing of the root then removes the entry.
  w.inject({w.driver->idOf(dir.path()), platform::FileWatchRemove, "locked", std::nullopt});
  w.advance(1s);
  EXPECT_EQ(w.next(), "remove:locked/");
  EXPECT_FALSE(w.watcher->Err().has_value());

  Watch root(true);
  // The same refusal on the root is fatal, since nothing above it would report changes. The errno
  // has to survive the wrapping with the path.
  root.driver->refused = {dir.path()};
  auto r = root.start(dir.path(), o);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(base::ErrnoOf(r.error()), EACCES) << r.error().Message();
}

TEST(FileWatchScan, TheEntryLimitFailsTheFirstScan) {
  TempDir dir;
  // The root counts too, so the limit of 3 is used up after two of the five files, whichever the
  // directory gives first.
  for (int i = 0; i < 5; i++) write(dir.path() + "/f" + std::to_string(i), "");
  FileWatchOptions o;
  o.MaxEntries = 3;
  Watch w;
  auto r = w.start(dir.path(), o);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(ErrWatchLimit()));
}

TEST(FileWatchScan, MoreMarksThanTheLimitBecomeOneRescan) {
  // The change lies in a subfolder; the root only gets marks for names of nothing. Past the
  // limit every mark gives way to one full rescan, which must still find the change.
  for (int phantoms : {0, 6}) {
    TempDir dir;
    fs::create_directories(dir.path() + "/sub");
    Watch w(true);
    FileWatchOptions o;
    o.Recursive = true;
    o.MaxEntries = 6;
    ASSERT_TRUE(w.start(dir.path(), o).has_value());
    uint64_t root = w.driver->idOf(dir.path()), sub = w.driver->idOf(dir.path() + "/sub");
    write(dir.path() + "/sub/a", "1");
    w.inject({sub, platform::FileWatchCreate, "a", std::nullopt});
    // The mark for "sub/a" and the names x0 to x4 make 6, which the limit still allows; x5 is the
    // seventh and turns them all into a full rescan. That rescan lists "sub" as well and so finds
    // the file.
    for (int i = 0; i < phantoms; i++) w.inject({root, platform::FileWatchDirty, "x" + std::to_string(i), std::nullopt});
    w.advance(1s);
    EXPECT_EQ(w.next(), "create:sub/a") << phantoms << " more marks";
    EXPECT_FALSE(w.watcher->Err().has_value());
  }
}

// --- the hinted watcher -------------------------------------------------------------------------

TEST(FileWatchHints, HintsNameTheTopmostFolders) {
  TempDir dir;
  fs::create_directories(dir.path() + "/a/b");
  // The marker of settle() lives in a folder of its own, whose hint is left out below.
  fs::create_directories(dir.path() + "/m");
  FileWatchOptions o;
  o.Recursive = true;
  o.HintsOnly = true;
  Watch w;
  ASSERT_TRUE(w.start(dir.path(), o).has_value());
  // A marker in the root would make "hint:./" the answer each time and hide the folders under
  // test. The default filter only knows ".sync" in the root, so the one in "m" gives a hint of its
  // own.
  w.syncDir = dir.path() + "/m";
  auto batch = [&] {
    std::string b = w.batch();
    // The hint for "m" can stand last, first or alone. The forms with a space are tried before the
    // bare one, so that no stray space is left.
    for (const std::string cut : {" hint:m/", "hint:m/ ", "hint:m/"}) {
      if (auto at = b.find(cut); at != std::string::npos) b.erase(at, cut.size());
    }
    return b;
  };
  write(dir.path() + "/a/b/c.txt", "1");
  EXPECT_EQ(batch(), "hint:a/b/");
  write(dir.path() + "/a/x", "1");
  write(dir.path() + "/a/b/y", "1");
  // Changes in "a" and in "a/b" give one hint, since the one for "a" also covers what lies below
  // it.
  EXPECT_EQ(batch(), "hint:a/");
  // A new folder is enrolled: changes inside it are seen too.
  fs::create_directories(dir.path() + "/n");
  // The creation is a change in the root, so the root is named and not "n".
  EXPECT_EQ(batch(), "hint:./");
  write(dir.path() + "/n/z", "1");
  EXPECT_EQ(batch(), "hint:n/");
}

// For a file the hint is "." without a slash, and other files beside it give none. A flat folder
// gives "./", whichever entry changed.
TEST(FileWatchHints, FileAndFlatWatches) {
  TempDir dir;
  write(dir.path() + "/f", "1");
  {
    FileWatchOptions o;
    o.HintsOnly = true;
    Watch w;
    ASSERT_TRUE(w.start(dir.path() + "/f", o).has_value());
    write(dir.path() + "/f", "2");
    EXPECT_EQ(w.batch(), "hint:.");
    write(dir.path() + "/g", "2");
    w.settle();
    w.advance(2s);
    EXPECT_FALSE(w.batchPending());
  }
  {
    FileWatchOptions o;
    o.HintsOnly = true;
    Watch w;
    ASSERT_TRUE(w.start(dir.path(), o).has_value());
    write(dir.path() + "/g", "3");
    EXPECT_EQ(w.batch(), "hint:./");
  }
}

TEST(FileWatchHints, ADriverOverflowHintsTheRoot) {
  TempDir dir;
  fs::create_directories(dir.path() + "/a");
  FileWatchOptions o;
  o.HintsOnly = true;
  o.Recursive = true;
  Watch w(true);
  ASSERT_TRUE(w.start(dir.path(), o).has_value());
  w.inject({0, platform::FileWatchDirty, "", platform::ErrFileWatchOverflow()});
  w.advance(1s);
  // After an overflow no folder can be named, so the hint covers the whole tree.
  EXPECT_EQ(w.next(), "hint:./");
  EXPECT_NE(w.driver->idOf(dir.path() + "/a"), 0u) << "the tree is enrolled again";
}

TEST(FileWatchHints, MoreMarksThanTheLimitEnrolTheTreeAgain) {
  // A folder made in a subfolder must be enrolled, or changes inside it go unseen; past the
  // limit the pending walks give way to enrolling the whole tree again.
  for (int phantoms : {0, 6}) {
    TempDir dir;
    fs::create_directories(dir.path() + "/sub");
    FileWatchOptions o;
    o.HintsOnly = true;
    o.Recursive = true;
    o.MaxEntries = 6;
    Watch w(true);
    ASSERT_TRUE(w.start(dir.path(), o).has_value());
    uint64_t root = w.driver->idOf(dir.path()), sub = w.driver->idOf(dir.path() + "/sub");
    fs::create_directories(dir.path() + "/sub/new");
    w.inject({sub, platform::FileWatchCreate, "new", std::nullopt});
    // Together with "sub/new" the six names make 7 marks against a limit of 6. Below the limit the
    // hint still names "sub"; above it the hint widens to the root.
    for (int i = 0; i < phantoms; i++) w.inject({root, platform::FileWatchDirty, "x" + std::to_string(i), std::nullopt});
    w.advance(1s);
    EXPECT_EQ(w.next(), phantoms ? "hint:./" : "hint:sub/") << phantoms << " more marks";
    // The hint alone could be right while the new folder stays unwatched, so its target is checked
    // separately in both runs.
    EXPECT_NE(w.driver->idOf(dir.path() + "/sub/new"), 0u) << phantoms << " more marks";
  }
}

}  // namespace
}  // namespace vexa
