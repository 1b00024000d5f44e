#include "internal/dravo/client/archive.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/client/client.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::client {
namespace {

using namespace std::chrono_literals;
namespace sk = standin::kelvo::testing;

// The data folder is not made here: a test creates it, or leaves that to the first mark.
class ArchiveTest : public ::testing::Test {
 protected:
  ArchiveTest() : tmp_("dravo-archive"), env_({"DRAVO_HOME"}) {
    env_.Set("DRAVO_HOME", tmp_.path() + "/data");
  }
  std::string path() const { return tmp_.path() + "/data/archived.json"; }
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
};

// Garbage reads as an empty archive and goes aside with its bytes, each under a name of its
// own; the first mark then starts a new archive.
TEST_F(ArchiveTest, GarbageReadsAsEmptyIsKeptAsideAndTheFirstMarkStartsAnew) {
  EXPECT_EQ(archivedPath(), path());
  EXPECT_TRUE(archivedSet().empty());  // missing
  ASSERT_TRUE(base::MkdirAll(tmp_.path() + "/data", 0700).has_value());
  // An array, text that is no JSON, and an object whose value is no boolean: valid JSON of the
  // wrong shape counts as unreadable too.
  const std::vector<std::string> bad = {"[1,2]", "not json", "{\"a\":\"x\"}"};
  for (const std::string& b : bad) {
    ASSERT_TRUE(base::WriteFile(path(), b).has_value());
    EXPECT_TRUE(archivedSet().empty()) << b;
  }
  EXPECT_EQ(base::ReadFile(path() + ".unreadable").value_or(""), bad[0]);
  EXPECT_EQ(base::ReadFile(path() + ".unreadable-2").value_or(""), bad[1]);
  EXPECT_EQ(base::ReadFile(path() + ".unreadable-3").value_or(""), bad[2]);
  setArchived("claude", "7", true);
  EXPECT_EQ(base::ReadFile(path()).value_or(""), R"({"claude/7":true})");
}

TEST_F(ArchiveTest, ArchiveThatIsNoFileReadsAsEmpty) {
  ASSERT_TRUE(base::MkdirAll(tmp_.path() + "/data", 0700).has_value());
  ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
  // Opening a pipe to read can block until a writer comes, so the read runs on another thread and
  // a hang becomes a failure.
  auto read = std::async(std::launch::async, [] { return archivedSet(); });
  if (read.wait_for(20s) != std::future_status::ready) {
    // Opening and closing the write end releases a blocked reader; otherwise read.get() below
    // would wait forever. O_NONBLOCK makes the open fail at once when nobody is reading.
    int fd = ::open(path().c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    ADD_FAILURE() << "reading the archive waited on a pipe";
  }
  EXPECT_TRUE(read.get().empty());
}

TEST_F(ArchiveTest, MarksAndNoRewriteWhenUnchanged) {
  setArchived("claude", "7", true);
  struct stat sb {};
  ASSERT_EQ(stat(path().c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  EXPECT_EQ(stat((tmp_.path() + "/data").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0700u);
  // Archiving again must not touch the file: a rewrite would give it a new inode.
  ASSERT_EQ(stat(path().c_str(), &sb), 0);
  ino_t before = sb.st_ino;
  setArchived("claude", "7", true);
  ASSERT_EQ(stat(path().c_str(), &sb), 0);
  EXPECT_EQ(sb.st_ino, before);
  setArchived("codex", "7", true);  // same id, other agent: another key
  auto set = archivedSet();
  // Checked before the lookup below, because [] on a map adds a missing key.
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set["codex/7"]);
  // Clearing removes the key; no false value is stored.
  setArchived("claude", "7", false);
  EXPECT_EQ(base::ReadFile(path()).value_or(""), R"({"codex/7":true})");
  setArchived("nobody", "1", false);  // clearing what is not there writes nothing
  EXPECT_EQ(base::ReadFile(path()).value_or(""), R"({"codex/7":true})");
}

TEST(ArchiveNames, AgentMapping) {
  EXPECT_EQ(appAgent("claude-code"), "claude");
  EXPECT_EQ(appAgent("codex"), "codex");
  EXPECT_EQ(daemonHarness("claude"), "claude-code");
  EXPECT_EQ(daemonHarness("pi"), "pi");
}

// A client on a running stand-in daemon for the exited-pane rules.
class ExitedTest : public ::testing::Test {
 protected:
  ExitedTest()
      : tmp_("dravo-exited"), env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME"}),
        proc_(sk::BaseEnv(tmp_.path()), tmp_.path() + "/run/kelvo/kelvo.sock") {
    // The runtime folder matches the socket path given to proc_. The two KELVO variables are unset
    // so that settings from the surrounding environment cannot lead Connect elsewhere.
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Set("HOME", tmp_.path() + "/home");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
  }
  void SetUp() override {
    ASSERT_TRUE(proc_.Start());
    auto c = Connect(true);
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    c_ = *c;
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, and then there may be no client.
    if (c_) (void)c_->Close();
  }
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  sk::DaemonProcess proc_;
  std::shared_ptr<Client> c_;
};

// The other fields keep their defaults; workspace 1 is the one most calls below pass as shown.
windowRow row(std::string id, bool exited, int ws = 1) {
  windowRow w;
  w.ID = std::move(id);
  w.Exited = exited;
  w.Workspace = ws;
  return w;
}

TEST_F(ExitedTest, ExitedInRules) {
  // Nothing stays, so the whole session can end; hide needs a visible pane that remains.
  auto r = c_->exitedIn({row("a", true), row("b", true)}, 1);
  EXPECT_EQ(r.gone, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(r.end);
  EXPECT_FALSE(r.hide);

  r = c_->exitedIn({row("a", true), row("b", false)}, 1);
  EXPECT_EQ(r.gone, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(r.hide);
  EXPECT_FALSE(r.end);

  windowRow mini = row("b", false);
  mini.Minimized = true;
  // The minimized pane keeps the session from ending, but it is not visible, so hide stays false.
  r = c_->exitedIn({row("a", true), mini}, 1);
  EXPECT_FALSE(r.hide);
  EXPECT_FALSE(r.end);
  r = c_->exitedIn({row("a", true), row("b", false, 2)}, 1);  // live on another workspace
  EXPECT_FALSE(r.hide);

  windowRow keep = row("k", true);
  keep.KeepOpen = true;
  // An exited pane marked KeepOpen counts as staying. With nothing gone, neither flag can be set.
  r = c_->exitedIn({keep, row("b", false)}, 1);
  EXPECT_TRUE(r.gone.empty());
  EXPECT_FALSE(r.hide);
  EXPECT_FALSE(r.end);

  // A "window-exit" event counts as exited.
  {
    // Released before the next call, since exitedIn takes this lock itself.
    std::lock_guard lock(c_->state().mu);
    c_->state().exits.insert("b");
  }
  r = c_->exitedIn({row("a", false), row("b", false)}, 1);
  EXPECT_EQ(r.gone, (std::vector<std::string>{"b"}));
}

TEST_F(ExitedTest, ReapSendsOnceAndClosesWindow) {
  auto raw = c_->verb("new-session", base::json::Object{{"window", true}});
  ASSERT_TRUE(raw.has_value()) << raw.error().Message();
  base::json::Value v;
  ASSERT_TRUE(base::json::Unmarshal(raw->text, v).has_value());
  std::string session = v["session"].string_value();
  auto w2 = c_->verb("new-window", base::json::Object{{"session", session}});
  ASSERT_TRUE(w2.has_value()) << w2.error().Message();
  base::json::Value wv;
  ASSERT_TRUE(base::json::Unmarshal(w2->text, wv).has_value());
  std::string window = wv["window"].string_value();

  reapJob job{session, {window}, false};
  EXPECT_EQ(c_->reapKept({job}).size(), 1u);
  // The first call recorded the window as closing, so the same job brings nothing new and is
  // dropped. A job without windows is dropped for the same reason.
  EXPECT_TRUE(c_->reapKept({job}).empty());  // already closing
  EXPECT_TRUE(c_->reapKept({reapJob{session, {}, false}}).empty());
  {
    std::lock_guard lock(c_->state().mu);
    // The calls above left the window recorded; without this, reap would drop the job and send
    // nothing.
    c_->state().closing.clear();
  }
  c_->reap({job});
  bool closed = false;
  // reap returns at once and closes the window from a detached thread, so the list is polled for
  // up to ten seconds.
  for (auto until = std::chrono::steady_clock::now() + 10s;
       !closed && std::chrono::steady_clock::now() < until;) {
    auto list = c_->verb("list-windows", base::json::Object{{"session", session}});
    ASSERT_TRUE(list.has_value());
    // The quotes make the whole id match: a window "1" is not found inside "12".
    closed = list->text.find("\"" + window + "\"") == std::string::npos;
    if (!closed) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace dravo::client
