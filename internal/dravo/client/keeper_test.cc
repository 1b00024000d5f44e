// The state keeper's memory, the saved-layouts file and the pane records.

#include "internal/dravo/client/keeper.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/proto/layout_test.h"

namespace dravo::client {
namespace {

using proto::testing::leaf;
using proto::testing::split;

// A keeper with no client, its data folder in a temporary folder.
class KeeperTest : public ::testing::Test {
 protected:
  // dir_ is declared before env_, so its path exists when the variable is set. The app folder
  // itself is not created here; a test that writes the file by hand has to make it first.
  KeeperTest() : env_({"DRAVO_HOME"}) { env_.Set("DRAVO_HOME", dir_.path() + "/app"); }
  std::string dir() const { return dir_.path() + "/app"; }
  base::testutil::TempDir dir_{"dravo-keeper"};
  base::testutil::ScopedEnv env_;
};

// A name counts as generated when the part after the prefix is all digits, of any length, or
// exactly eight lowercase hex digits. Seven or nine digits with letters, capitals or an empty rest
// keep the name as it is.
TEST(KeeperNames, UserName) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"session-42", ""},           {"session-0a1b2c3d", ""},
      {"session-0A1B2C3D", "session-0A1B2C3D"}, {"session-x", "session-x"},
      {"session-", "session-"},     {"session-0a1b2c3", "session-0a1b2c3"},
      {"session-0a1b2c3dd", "session-0a1b2c3dd"}, {"work", "work"},
  };
  for (const auto& c : cases) EXPECT_EQ(userName(c.in), c.want) << c.in;
}

// Only a lone ~ or a leading ~/ is replaced, so ~other comes back unchanged.
TEST(KeeperNames, ExpandHome) {
  EXPECT_EQ(expandHome("~", "/home/u"), "/home/u");
  EXPECT_EQ(expandHome("~/src/x", "/home/u"), "/home/u/src/x");
  EXPECT_EQ(expandHome("~other", "/home/u"), "~other");
  EXPECT_EQ(expandHome("/tmp", "/home/u"), "/tmp");
}

TEST_F(KeeperTest, LookupNamesAndSeen) {
  auto st = newStateKeeper(nullptr);
  {
    // The block ends this lock before the calls below, which take mu themselves.
    std::lock_guard lock(st->mu);
    st->sessionName = {{"s1", "work"}, {"s2", "play"}};
    st->paneSession = {{"p1", "s1"}, {"p2", "s1"}, {"p3", "s2"}};
    st->unread = {{"p1", true}, {"p2", false}, {"p3", true}};
  }
  auto byPane = st->lookup("p3");
  EXPECT_TRUE(byPane.ok);
  EXPECT_EQ(byPane.session, "s2");
  EXPECT_EQ(byPane.name, "play");
  auto bySession = st->lookup("s1");
  EXPECT_TRUE(bySession.ok);
  EXPECT_EQ(bySession.session, "s1");
  EXPECT_EQ(bySession.name, "work");
  // An id that is neither a pane nor a session gives the default result, with ok false.
  EXPECT_FALSE(st->lookup("nope").ok);

  EXPECT_EQ(st->nameOf("s1"), "work");
  // Unlike lookup, nameOf and sessionOf hand an unknown argument back as the answer.
  EXPECT_EQ(st->nameOf("unknown"), "unknown");
  EXPECT_EQ(st->sessionOf("play"), "s2");
  EXPECT_EQ(st->sessionOf("other"), "other");

  // Only p1 changes: p2 was already read, and p3 belongs to s2.
  st->seen("s1");
  std::lock_guard lock(st->mu);
  EXPECT_EQ(st->viewed, "s1");
  EXPECT_EQ(st->unread, (std::map<std::string, bool>{{"p1", false}, {"p2", false}, {"p3", true}}));
}

TEST_F(KeeperTest, LayoutsFileCreatedPrivateAndReloaded) {
  auto st = newStateKeeper(nullptr);
  EXPECT_TRUE(st->layouts.empty());  // no file yet
  // setLayout saves before it returns, so the folder and the file can be checked right away.
  st->setLayout("s1", split(true, 0.3, leaf("a"), leaf("b")));
  struct stat info {};
  ASSERT_EQ(::stat(dir().c_str(), &info), 0);
  // The folder did not exist before the save, so this mode is the one the save gave it.
  EXPECT_EQ(info.st_mode & 0777, 0700);
  ASSERT_EQ(::stat(layoutsPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  auto text = base::ReadFile(layoutsPath());
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({"s1":{"row":true,"ratio":0.3,"a":{"pane":"a"},"b":{"pane":"b"}}})");

  // A new keeper shares no memory with the first, so what it holds was read from the file.
  auto again = newStateKeeper(nullptr);
  ASSERT_TRUE(again->layouts.contains("s1"));
  EXPECT_EQ(proto::Panes(again->layouts["s1"]), (std::vector<std::string>{"a", "b"}));
}

TEST_F(KeeperTest, TwoClientsMergeTheirSessions) {
  auto one = newStateKeeper(nullptr);
  auto two = newStateKeeper(nullptr);
  one->setLayout("s1", split(true, 0.5, leaf("a"), leaf("b")));
  // The second keeper loaded before the first wrote; its save must not drop s1.
  two->setLayout("s2", split(false, 0.5, leaf("c"), leaf("d")));
  // This keeper never had s2 in memory. The entry survives because saveLayouts reads the file
  // again and lays only the keeper's own sessions over it.
  one->setLayout("s1", split(false, 0.5, leaf("a"), leaf("b")));
  auto three = newStateKeeper(nullptr);
  ASSERT_TRUE(three->layouts.contains("s1"));
  ASSERT_TRUE(three->layouts.contains("s2"));
  EXPECT_FALSE(three->layouts["s1"]->Row);  // the latest write of s1
  EXPECT_EQ(proto::Panes(three->layouts["s2"]), (std::vector<std::string>{"c", "d"}));
}

// An unreadable layouts file is kept aside with its bytes before a save starts a new one.
TEST_F(KeeperTest, UnreadableLayoutsFileIsKept) {
  // No save has made the folder yet, so the test creates it to plant its file.
  ASSERT_TRUE(base::MkdirAll(dir(), 0700).has_value());
  ASSERT_TRUE(base::WriteFile(layoutsPath(), "not json", 0600).has_value());
  auto st = newStateKeeper(nullptr);
  EXPECT_TRUE(st->layouts.empty());
  st->setLayout("s1", leaf("a"));
  // The bytes were moved aside when the keeper loaded, before setLayout wrote the new file.
  EXPECT_EQ(base::ReadFile(layoutsPath() + ".unreadable").value_or(""), "not json");
  EXPECT_EQ(base::ReadFile(layoutsPath()).value_or(""), R"({"s1":{"pane":"a"}})");
  // A bad entry among good ones is skipped, the rest load.
  ASSERT_TRUE(base::WriteFile(layoutsPath(), R"({"s1":{"pane":"a"},"s2":[1]})", 0600).has_value());
  // s2 is valid JSON but an array, not a layout, so decodeLayouts leaves out that entry and keeps
  // s1.
  auto next = newStateKeeper(nullptr);
  EXPECT_TRUE(next->layouts.contains("s1"));
  EXPECT_FALSE(next->layouts.contains("s2"));
}

// The data folder's files come from outside this process: one that is a pipe, or no file
// at all, is no saved layout and must not hold the keeper's start.
TEST_F(KeeperTest, LayoutsFileThatIsNoFileIsSkipped) {
  ASSERT_TRUE(base::MkdirAll(dir(), 0700).has_value());
  ASSERT_EQ(::mkfifo(layoutsPath().c_str(), 0600), 0);
  // Opening a pipe for reading blocks until a writer comes, so the keeper is built on another
  // thread, where a hang shows up as a timeout instead of stopping the test run.
  auto made = std::async(std::launch::async, [] { return newStateKeeper(nullptr); });
  if (made.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Let the blocked read end so the test can finish.
    int fd = ::open(layoutsPath().c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    ADD_FAILURE() << "loading layouts waited on a pipe";
  }
  auto st = made.get();
  EXPECT_TRUE(st->layouts.empty());
  // Nor is the pipe replaced by a save: it is not this client's file to overwrite.
  st->setLayout("s1", leaf("a"));
  struct stat info {};
  // lstat looks at the entry itself without following a link, so a replaced pipe would show here.
  ASSERT_EQ(::lstat(layoutsPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The form needs a user before the @ and a colon after it: @box:~ has no user, and in a:b@c the
// colon comes too early.
TEST(KeeperPanes, LooksLikePrompt) {
  EXPECT_TRUE(looksLikePrompt("me@box:~/src"));
  EXPECT_FALSE(looksLikePrompt("@box:~"));
  EXPECT_FALSE(looksLikePrompt("vim"));
  EXPECT_FALSE(looksLikePrompt("a:b@c"));
}

// The expected process is the foreground command if there is one, then the display name, then the
// title. Titles like a prompt or Terminal 0123abcd name no process and give an empty string.
TEST_F(KeeperTest, PaneFields) {
  auto st = newStateKeeper(nullptr);
  struct Case {
    const char* title;
    const char* display;
    const char* fg;
    const char* process;
  } cases[] = {
      {"me@box:~/src", "", "", ""},
      {"vim", "", "", "vim"},
      {"Terminal 0123abcd", "", "", ""},
      {"me@box:~", "", "make", "make"},
      {"x", "shown", "", "shown"},
  };
  for (const auto& c : cases) {
    windowRow w;
    w.ID = "p";
    w.Title = c.title;
    w.DisplayName = c.display;
    w.Foreground = c.fg;
    proto::Pane p = st->pane(w);
    EXPECT_EQ(p.Process, c.process) << c.title;
    // The string_view makes this compare text; two const char pointers would compare addresses. A
    // pane is expected to run exactly when it has a foreground command.
    EXPECT_EQ(p.Running, std::string_view(c.fg) != "") << c.title;
  }
  windowRow w;
  w.ID = "p";
  w.AgentAt = 5'123'456'789;
  w.CustomName = "mine";
  ASSERT_TRUE(base::json::Unmarshal(R"([{"id":"r","state":"busy"},{"id":"q","progress":40}])",
                                    w.Program)
                  .has_value());
  proto::Pane p = st->pane(w);
  // AgentAt is divided by a million and the rest dropped: 5123456789 becomes 5123.
  EXPECT_EQ(p.Since, 5123);
  EXPECT_TRUE(p.Named);
  // The 40 belongs to record q alone. The pane's own progress stays at -1, the value also expected
  // for record r, which gives none.
  EXPECT_EQ(p.Progress, -1);
  ASSERT_EQ(p.Records.size(), 2u);
  EXPECT_EQ(p.Records[0].Progress, -1);
  EXPECT_EQ(p.Records[0].State, "busy");
  EXPECT_EQ(p.Records[1].Progress, 40);
}

TEST_F(KeeperTest, PaneExitCodes) {
  auto st = newStateKeeper(nullptr);
  windowRow w;
  w.ID = "p";
  w.Exited = true;
  w.KeepOpen = true;
  w.Signal = 9;
  w.ExitCode = 1;
  EXPECT_EQ(st->pane(w).Status, "exited");
  // A signal wins over the exit code and is reported as 128 plus its number, so 9 gives 137 and
  // the 1 is ignored.
  EXPECT_EQ(st->pane(w).ExitCode, 137);
  w.Signal = 0;
  EXPECT_EQ(st->pane(w).ExitCode, 1);
  // An exited pane that is not kept open is expected to read as idle, not exited.
  w.KeepOpen = false;
  EXPECT_EQ(st->pane(w).Status, "idle");
}

TEST_F(KeeperTest, AgentStatusAndUnreadMemory) {
  auto st = newStateKeeper(nullptr);
  {
    std::lock_guard lock(st->mu);
    // seen finds a session's panes through this map; without the entry, viewing s would not mark p
    // as read.
    st->paneSession = {{"p", "s"}};
  }
  auto row = [](const char* state, const char* reason = "") {
    windowRow w;
    w.ID = "p";
    w.Agent = state;
    w.AgentReason = reason;
    return w;
  };
  // The steps run in order on one keeper, and each builds on the memory left by those before. Once
  // s is viewed, done stays read through working, needs_input and errored, until the empty state
  // clears the memory and the next done is unread again.
  struct Step {
    const char* state;
    const char* reason;
    bool see;  // the person views the session first
    const char* status;
    bool unread;
  } steps[] = {
      {"done", "", false, "idle", true},       {"done", "", false, "idle", true},
      {"done", "", true, "idle", false},       {"working", "", false, "working", false},
      {"done", "", false, "idle", false},      // still read: working kept the memory
      {"working", "silent", false, "idle", false},
      {"needs_input", "", false, "waiting", true}, {"errored", "", false, "error", true},
      {"done", "", false, "idle", false},      {"", "", false, "idle", false},  // forgets
      {"done", "", false, "idle", true},       // marks again
  };
  int i = 0;
  for (const auto& s : steps) {
    // The view has to come before the pane is built, since Unread is worked out in that call.
    if (s.see) st->seen("s");
    proto::Pane p = st->pane(row(s.state, s.reason));
    EXPECT_EQ(p.Status, s.status) << "step " << i;
    EXPECT_EQ(p.Unread, s.unread) << "step " << i;
    ++i;
  }
}

}  // namespace
}  // namespace dravo::client
