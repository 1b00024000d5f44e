/*
 * Checks the single-instance lock at three levels: the key and path functions, several
 * instanceLock objects in one process, and two real processes. The in-process tests work because
 * each request opens the lock file itself and connects over a real socket. For the two-process
 * test, the disabled child tests are started by name and report through a file of marks that the
 * parent reads.
 */
#include "vexa/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/test_app_test.h"

namespace vexa {
namespace {

using base::testutil::Eventually;
using base::testutil::ScopedEnv;
using base::testutil::TempDir;

// Collects deliveries, which arrive on connection threads, hence the mutex. Each test declares it
// before the locks whose callbacks refer to it, so it outlives them.
struct received {
  std::mutex mu;
  std::vector<secondInstanceMessage> list;
  void add(secondInstanceMessage m) {
    std::lock_guard lock(mu);
    list.push_back(std::move(m));
  }
  size_t size() {
    std::lock_guard lock(mu);
    return list.size();
  }
};

TEST(VexaSingleInstance, KeysAndPaths) {
  EXPECT_NE(singleInstanceKey("com.example.app", "App"), singleInstanceKey("", "App"));
  EXPECT_EQ(singleInstanceKey("", "App"), "App");
  ScopedEnv env;
  env.Set("XDG_RUNTIME_DIR", "/run/user/7");
  std::string uid = std::to_string(::geteuid());
  std::string p = singleInstanceSocket("App");
  EXPECT_TRUE(p.starts_with("/run/user/7/vexa-" + uid + "/vexa-" + uid + "-")) << p;
  EXPECT_TRUE(p.ends_with(".sock"));
  // 12 hex digits and the 5 characters of ".sock" follow the prefix.
  EXPECT_EQ(p.size(), std::string("/run/user/7/vexa-" + uid + "/vexa-" + uid + "-").size() + 12 + 5);
  // Too long a runtime folder: TMPDIR, then /tmp.
  env.Set("XDG_RUNTIME_DIR", "/" + std::string(90, 'r'));
  // The runtime folder now has 91 characters; folder and file name add at least 32 more, which
  // passes the limit of 100.
  env.Set("TMPDIR", "/var/tmp");
  EXPECT_TRUE(singleInstanceSocket("App").starts_with("/var/tmp/vexa-")) << singleInstanceSocket("App");
  env.Set("TMPDIR", "/" + std::string(90, 't'));
  EXPECT_TRUE(singleInstanceSocket("App").starts_with("/tmp/vexa-"));
}

TEST(VexaSingleInstance, HandOverAndStaleSocket) {
  testing::testBackend();
  TempDir dir;
  std::string path = dir.path() + "/vexa-test/app.sock";
  // A socket left behind by an instance that ended: a file nobody listens on.
  ASSERT_TRUE(ensurePrivateDir(dir.path() + "/vexa-test"));
  {
    // Bound but never listening, then closed: the file stays and connecting to it is refused, so
    // request must remove it before it can bind.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
  }
  received got;
  instanceLock first([&](secondInstanceMessage m) { got.add(std::move(m)); });
  EXPECT_TRUE(first.request(path, {{"ignored"}, "/", ""}));
  EXPECT_TRUE(first.locked());
  EXPECT_EQ(base::Stat(dir.path() + "/vexa-test")->Perm(), 0700u);

  instanceLock second([](secondInstanceMessage) {});
  EXPECT_FALSE(second.request(path, {{"--open", "file.txt"}, "/work", "token-1"}));
  EXPECT_FALSE(second.locked());
  // Needs no waiting: the receiver closes the connection after its callback has returned, and
  // request waits for that close.
  ASSERT_EQ(got.size(), 1u) << "taken before the second launch returned";
  EXPECT_EQ(got.list[0].Args, (std::vector<std::string>{"--open", "file.txt"}));
  EXPECT_EQ(got.list[0].WorkingDir, "/work");
  EXPECT_EQ(got.list[0].ActivationToken, "token-1");

  // Releasing removes the socket, unless a newer instance's socket has replaced it.
  first.release();
  EXPECT_FALSE(base::FileExists(path));
  instanceLock third([](secondInstanceMessage) {});
  EXPECT_TRUE(third.request(path, {}));
  instanceLock fourth([](secondInstanceMessage) {});
  // Moves the third lock's socket file away, so the fourth finds nothing at the path and binds a
  // new one. The third's release then sees another inode there and leaves the file alone.
  std::filesystem::rename(path, path + ".moved");
  EXPECT_TRUE(fourth.request(path, {}));  // takes the path anew
  third.release();
  EXPECT_TRUE(base::FileExists(path)) << "the newer instance's socket stays";
  fourth.release();
}

// Four threads ask for the same path at once. One must end up listening and the other three must
// hand over to it, so one true and three messages are expected; a request that gave up waiting
// would also return true and spoil the count.
TEST(VexaSingleInstance, RacingFirstLaunchesGetOneInstance) {
  testing::testBackend();
  TempDir dir;
  std::string path = dir.path() + "/vexa-test/app.sock";
  for (int round = 0; round < 20; round++) {
    received got;
    std::vector<std::unique_ptr<instanceLock>> locks;
    for (int i = 0; i < 4; i++) {
      locks.push_back(std::make_unique<instanceLock>([&](secondInstanceMessage m) { got.add(std::move(m)); }));
    }
    std::atomic<int> running{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; i++) {
      ts.emplace_back([&, i] {
        if (locks[static_cast<size_t>(i)]->request(path, {{std::to_string(i)}, "/", ""})) running++;
      });
    }
    for (auto& t : ts) t.join();
    ASSERT_EQ(running.load(), 1) << "round " << round;
    EXPECT_EQ(got.size(), 3u);
    // Frees the path, so the next round starts again without a listener.
    for (auto& l : locks) l->release();
  }
}

TEST(VexaSingleInstance, OtherUsersAreRefused) {
  testing::testBackend();
  TempDir dir;
  std::string folder = dir.path() + "/vexa-test";
  std::string path = folder + "/app.sock";
  // A hand-over from a peer of another user is dropped unread.
  received got;
  // Any id other than this process's own will do: the listener compares it with the peer's real
  // credentials, so the test's own connection looks foreign.
  uid_t someoneElse = ::geteuid() + 4242;
  instanceLock strict([&](secondInstanceMessage m) { got.add(std::move(m)); }, someoneElse);
  ASSERT_TRUE(strict.request(path, {}));
  instanceLock peer([](secondInstanceMessage) {});
  // The peer's own check passes (the listener is its user), the listener's refuses it.
  EXPECT_FALSE(peer.request(path, {{"secret"}, "/", ""}));
  EXPECT_EQ(got.size(), 0u);
  strict.release();

  // A socket folder that belongs to another user is not used at all: no lock, no socket.
  if (::geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
  // The first half left the folder and its lock file behind, and mkdir needs the name free.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Root could still use this folder, so it is the owner comparison in ensurePrivateDir that
  // refuses it. request then returns true with no lock held.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  instanceLock l([](secondInstanceMessage) {});
  EXPECT_TRUE(l.request(path, {}));
  EXPECT_FALSE(l.locked());
  EXPECT_FALSE(base::FileExists(path));
  // A folder of ours that others may enter is made private before use.
  ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), ::getegid()), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  // The same object can be used again, since the refused request left it unlocked. 0777 has bits
  // under the 077 mask, so the folder is narrowed to 0700 first.
  EXPECT_TRUE(l.request(path, {}));
  EXPECT_TRUE(l.locked());
  EXPECT_EQ(base::Stat(folder)->Perm(), 0700u);
}

// --- two real processes -----------------------------------------------------------------------

void mark(const std::string& text) {
  // Without the variable nothing is written. The file is opened to append and closed for each
  // mark, so a process polling it sees the line once the call returns.
  const char* path = std::getenv("VEXA_TEST_MARK");
  if (path == nullptr) return;
  std::ofstream out(path, std::ios::app);
  out << text << "\n";
}

// The DISABLED_ prefix keeps this out of a normal run. It needs VEXA_TEST_APP and VEXA_TEST_MARK,
// which the two-process test sets.
TEST(VexaSingleInstanceChild, DISABLED_First) {
  auto& hb = testing::testBackend();
  App().SetName(std::getenv("VEXA_TEST_APP"));
  ASSERT_TRUE(App().RequestSingleInstanceLock());
  App().OnSecondInstance([](const std::vector<std::string>& args, const std::string& wd) {
    for (const auto& a : args) mark("arg " + a);
    mark("wd " + wd);
  });
  App().OnOpenURL([](const std::string& url) { mark("url " + url); });
  App().WhenReady([&] {
    mark("ready");
    // Waits for the second launch's hand-over, then quits.
    EXPECT_TRUE(testing::pumpUntil(hb, [] {
      // The handler writes the "wd " line after all the "arg " lines, so finding it means the
      // arguments are in the file as well.
      std::ifstream in(std::getenv("VEXA_TEST_MARK"));
      std::string all((std::istreambuf_iterator<char>(in)), {});
      return all.find("wd ") != std::string::npos;
    }));
    App().Quit();
  });
  ASSERT_TRUE(App().Run());
}

// Gets the same application name and runtime folder as the first child, and so the same socket
// path. It must be told not to run.
TEST(VexaSingleInstanceChild, DISABLED_Second) {
  testing::testBackend();
  App().SetName(std::getenv("VEXA_TEST_APP"));
  EXPECT_FALSE(App().RequestSingleInstanceLock());
}

TEST(VexaSingleInstance, TwoProcessesOneInstance) {
  TempDir dir;
  std::string marks = dir.path() + "/marks";
  std::vector<std::string> env = {"VEXA_TEST_MARK=" + marks, "XDG_RUNTIME_DIR=" + dir.path(),
                                  "VEXA_TEST_APP=si-" + std::to_string(::getpid())};
  int firstStatus = -1;
  // RunSelf gives the child's exit status, so it needs a thread of its own while the second child
  // runs.
  std::thread first([&] { firstStatus = base::testutil::RunSelf("VexaSingleInstanceChild.DISABLED_First", env); });
  // The first child marks "ready" after it has asked for the lock. A second child started earlier
  // could become the listener itself.
  ASSERT_TRUE(Eventually([&] {
    std::ifstream in(marks);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    return all.find("ready") != std::string::npos;
  }));
  EXPECT_EQ(base::testutil::RunSelf("VexaSingleInstanceChild.DISABLED_Second", env), 0);
  // The thread writes firstStatus, so it may be read only after the join.
  first.join();
  EXPECT_EQ(firstStatus, 0);
  std::ifstream in(marks);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // The second child's own command line, handed over without the program path.
  EXPECT_NE(all.find("arg --gtest_filter=VexaSingleInstanceChild.DISABLED_Second"), std::string::npos) << all;
  EXPECT_NE(all.find("wd /"), std::string::npos) << all;
  // The socket is gone with the first instance.
  std::string uid = std::to_string(::geteuid());
  // Counts the entries of the socket folder: the quit hook removes the socket, while the ".lock"
  // file is never deleted.
  auto leftovers = std::distance(std::filesystem::directory_iterator(dir.path() + "/vexa-" + uid), {});
  EXPECT_EQ(leftovers, 1) << "only the lock file stays";
}

TEST(VexaSingleInstance, GenerationRunTakesNoLock) {
  ScopedEnv env;
  env.Set("VEXA_GENERATE", "/tmp/client.ts");
  TempDir dir;
  env.Set("XDG_RUNTIME_DIR", dir.path());
  testing::testBackend();
  EXPECT_TRUE(App().RequestSingleInstanceLock());
  // An empty runtime folder shows that the call returned before making the socket folder or the
  // lock file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace vexa
