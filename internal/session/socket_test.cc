/*
 * Exercises the socket-path lookup, the KELVO_SOCKET check, the id file and the second-daemon
 * choice against real folders and real Unix sockets in temporary directories. The fixture points
 * XDG_RUNTIME_DIR at a folder of its own, so GetSocketPath resolves below it, and a Listener bound
 * at the resulting path plays the daemon. Tests judge returned paths and error texts, what is left
 * on disk, and how far probeCount moved, which tells a remembered answer from a fresh dial. That
 * counter belongs to the whole process, so it is compared with a value read just before the call
 * and not with a fixed number.
 */
#include "internal/session/socket.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "base/testutil/testutil.h"
#include "base/xdg.h"
#include "internal/serverscope/serverscope.h"
#include "internal/session/socket_internal.h"

namespace kelvo::session {
namespace {

namespace fs = std::filesystem;

using base::testutil::ScopedEnv;
using base::testutil::TempDir;

// A Unix socket that accepts connections (into its backlog) until stopped.
class Listener {
 public:
  explicit Listener(std::string path) : path_(std::move(path)) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed above and the copy stops one byte short of the array, so sun_path
    // stays null-terminated.
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    // No accept loop is needed: once listen succeeds, the kernel completes a client's connect into
    // the backlog, which is all a probe looks for. ok_ stays false if any step fails.
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          listen(fd_, 16) == 0;
  }
  ~Listener() { Stop(); }
  bool ok() const { return ok_; }
  // Closes the socket; `keep_file` leaves the socket file behind as a crashed daemon does.
  void Stop(bool keep_file = false) {
    // Makes a second Stop harmless. After Stop(true) the destructor returns here, so the leftover
    // socket file stays in place until its folder goes.
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    if (!keep_file) unlink(path_.c_str());
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
};

// Permission bits of the entry itself: lstat does not follow a link. The mask also keeps the
// setuid, setgid and sticky bits, so a match with 0700 proves those are clear too. A failed lookup
// gives -1, which equals no mode.
int modeOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Replaces any earlier content. The temporary stream is destroyed at the end of the statement,
// which flushes and closes the file before the caller goes on.
void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here.
std::string readFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every test gets its own runtime folder, no KELVO_SOCKET and no server scope.
class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    // Only the name is chosen here. The folder does not exist until a lookup creates it, so the
    // tests also cover creation of missing parents.
    runtime_ = tmp_ / "run";
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    for (const char* n : {"KELVO_SOCKET", "KELVO_E2E", "KELVO_E2E_TMP", "KELVO_E2E_RUN_USER"}) {
      unsetenv(n);
    }
  }
  // The scope set by Apply is process state, not part of the fixture; without this reset the "dev"
  // scope of one test would change the paths expected by the next.
  void TearDown() override {
    ASSERT_TRUE(serverscope::Apply(""));
    base::xdg::SetStateHome("");
  }

  // The path without a server scope; a scope such as "dev" puts servers/dev between the folder and
  // the file name.
  std::string defaultPath() const { return runtime_ + "/kelvo/kelvo.sock"; }

  // Declared before tmp_, so it is constructed first and destroyed after the temporary folder.
  ScopedEnv env_{"XDG_RUNTIME_DIR",    "KELVO_SOCKET", "KELVO_E2E",     "KELVO_E2E_TMP",
                 "KELVO_E2E_RUN_USER", "KELVO_SERVER", "XDG_STATE_HOME"};
  TempDir tmp_{"session-test"};
  std::string runtime_;
};

TEST_F(SocketTest, LegacyFolderWithoutRuntimeFolder) {
  unsetenv("XDG_RUNTIME_DIR");
  setenv("KELVO_E2E", "1", 1);
  setenv("KELVO_E2E_TMP", tmp_.path().c_str(), 1);
  // The fallback folder carries the user id: for uid 1000 it is kelvo-1000 inside the folder named
  // by KELVO_E2E_TMP.
  const std::string dir = tmp_ / base::Sprintf("kelvo-%d", getuid());

  auto path = GetSocketPath();
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, dir + "/kelvo.sock");
  EXPECT_EQ(modeOf(dir), 0700);
}

TEST_F(SocketTest, ScopedPathInRuntimeFolderCreatesPrivateFolders) {
  ASSERT_TRUE(serverscope::Apply("dev"));
  auto path = GetSocketPath();
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, runtime_ + "/kelvo/servers/dev/kelvo.sock");
  // Each level is checked, not just the last, because whoever can write to a parent folder could
  // rename or replace what lies below it.
  for (const std::string& dir :
       {runtime_ + "/kelvo", runtime_ + "/kelvo/servers", runtime_ + "/kelvo/servers/dev"}) {
    EXPECT_EQ(modeOf(dir), 0700) << dir;
  }
}

TEST_F(SocketTest, UnscopedPathInRuntimeFolder) {
  auto path = GetSocketPath();
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, defaultPath());
  // An unscoped lookup must leave no trace of the scope layout.
  EXPECT_FALSE(fs::exists(runtime_ + "/kelvo/servers"));
}

TEST_F(SocketTest, LooseFolderIsClosed) {
  const std::string dir = tmp_ / "loose";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // mkdir's mode is filtered by the umask, so the loose mode is set by chmod to be exactly 0755.
  // ensureSocketDir must then clear the group and other bits, giving 0700.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_TRUE(ensureSocketDir(dir));
  EXPECT_EQ(modeOf(dir), 0700);
}

TEST_F(SocketTest, FolderRefusals) {
  const std::string target = tmp_ / "target";
  // The link's target is itself a private folder of the right user, so the refusal below can only
  // come from the link.
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  const std::string link = tmp_ / "link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string file = tmp_ / "file";
  writeFile(file, "x");

  auto s = ensureSocketDir(link);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "socket directory " + link +
                " is not a directory; remove it or set XDG_RUNTIME_DIR to a directory you own");

  // A regular file fails one step earlier than a link, in the creation itself, hence the other
  // message and an error that carries a cause.
  s = ensureSocketDir(file);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "failed to create socket directory: mkdir " + file + ": not a directory");
  EXPECT_NE(s.error().Cause(), nullptr);

  // The whole lookup stops at the first bad folder.
  setenv("XDG_RUNTIME_DIR", tmp_.path().c_str(), 1);
  // With the runtime folder set to the temporary one, its "kelvo" entry is the base folder of the
  // lookup, and here it is a link.
  ASSERT_EQ(symlink(target.c_str(), (tmp_ / "kelvo").c_str()), 0);
  auto path = GetSocketPath();
  ASSERT_FALSE(path);
  EXPECT_NE(path.error().Message().find("is not a directory"), std::string::npos);
}

TEST_F(SocketTest, FolderOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  const std::string dir = tmp_ / "theirs";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The mode stays 0700, so ownership is the only thing wrong with the folder.
  ASSERT_EQ(chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

  auto s = ensureSocketDir(dir);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "socket directory " + dir +
                " belongs to another user; set XDG_RUNTIME_DIR to a directory you own");
}

TEST_F(SocketTest, SocketPathThatIsNotOurSocketIsRefused) {
  const std::string elsewhere = tmp_ / "elsewhere.sock";
  // Something really listens at the link's target, so a check that followed links would accept
  // that case.
  Listener real(elsewhere);
  ASSERT_TRUE(real.ok());

  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"regular file", [](const std::string& p) { writeFile(p, "pid"); }},
      {"link to a live socket",
       [&](const std::string& p) { ASSERT_EQ(symlink(elsewhere.c_str(), p.c_str()), 0); }},
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Also shows that a missing socket file is no error: the path is empty at the start of each
    // round.
    ASSERT_TRUE(GetSocketPath());  // prepares the folder
    const std::string sock = defaultPath();
    c.make(sock);
    auto path = GetSocketPath();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().Message(),
              "socket path " + sock +
                  " exists but is not a socket owned by this user; remove it or set "
                  "XDG_RUNTIME_DIR to a directory you own");
    EXPECT_FALSE(IsDaemonRunning());
    // Clears the path for the next round. For the link case this removes the link and not the
    // socket it points to.
    fs::remove(sock);
  }
}

TEST_F(SocketTest, SocketPathOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give a socket away";
  struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  ASSERT_TRUE(GetSocketPath());
  Listener theirs(defaultPath());
  ASSERT_TRUE(theirs.ok());
  // Only the file's owner changes; the listener still accepts. A refusal therefore rests on
  // ownership and not on whether a daemon answers.
  ASSERT_EQ(lchown(defaultPath().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  auto path = GetSocketPath();
  ASSERT_FALSE(path);
  EXPECT_NE(path.error().Message().find("is not a socket owned by this user"), std::string::npos);
}

TEST_F(SocketTest, IsDaemonRunningFollowsTheListener) {
  EXPECT_FALSE(IsDaemonRunning());  // nothing there yet
  // The call is needed for its side effect: it creates the folder, without which the listener
  // could not bind.
  ASSERT_TRUE(GetSocketPath());
  Listener daemon(defaultPath());
  ASSERT_TRUE(daemon.ok());
  EXPECT_TRUE(IsDaemonRunning());
  // A socket file left by a daemon that died is ours but answers nobody.
  daemon.Stop(/*keep_file=*/true);
  EXPECT_TRUE(GetSocketPath());
  EXPECT_FALSE(IsDaemonRunning());
}

TEST_F(SocketTest, ProbeOfUnusablePaths) {
  EXPECT_FALSE(isDaemonRunningAt(""));
  EXPECT_FALSE(isDaemonRunningAt(tmp_ / "missing.sock"));
  // This path has 1 + 200 + 11 = 212 characters, more than a Unix socket address can hold, so the
  // probe must report false instead of dialling a shortened path.
  EXPECT_FALSE(isDaemonRunningAt("/" + std::string(200, 'x') + "/kelvo.sock"));
  const std::string file = tmp_ / "plain";
  writeFile(file, "");
  EXPECT_FALSE(isDaemonRunningAt(file));
}

TEST_F(SocketTest, SocketEnvEqualAfterCleaning) {
  // The spellings differ by a trailing slash, by "." parts, and by a doubled slash with a "..",
  // and each cleans to the default path. No listener exists, so a plain text comparison would
  // dial, find nobody and fail.
  for (const std::string& v :
       {defaultPath(), defaultPath() + "/", runtime_ + "/./kelvo/./kelvo.sock",
        runtime_ + "//kelvo/../kelvo/kelvo.sock"}) {
    setenv("KELVO_SOCKET", v.c_str(), 1);
    const uint64_t before = probeCount();
    auto path = GetSocketPath();
    ASSERT_TRUE(path) << v << ": " << path.error().Message();
    EXPECT_EQ(*path, defaultPath());
    EXPECT_EQ(probeCount(), before) << v;  // equal texts never dial
  }
}

TEST_F(SocketTest, SocketEnvPointingAtNothing) {
  const std::string dead = tmp_ / "dead.sock";
  setenv("KELVO_SOCKET", dead.c_str(), 1);
  const std::string want =
      "KELVO_SOCKET is set to " + dead +
      ", where no daemon is listening, and this command would use the daemon at " +
      defaultPath() +
      " instead. KELVO_SOCKET only reports the daemon a pane belongs to; it does not choose "
      "one. To use a separate daemon, run the command with --server NAME (or set "
      "KELVO_SERVER=NAME), which gives it its own socket and its own saved sessions. Otherwise "
      "unset KELVO_SOCKET";

  const uint64_t before = probeCount();
  auto first = GetSocketPath();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().Message(), want);
  const SocketEnvError* typed = first.error().As<SocketEnvError>();
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->msg(), want);
  // The first lookup costs exactly one dial; the checks further down expect the count to stay
  // there.
  EXPECT_EQ(probeCount(), before + 1);

  // Same variable, same path: the remembered answer, no second dial.
  auto second = GetSocketPath();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().SameAs(first.error()));
  auto check = CheckSocketEnv();
  ASSERT_FALSE(check);
  EXPECT_NE(check.error().As<SocketEnvError>(), nullptr);
  EXPECT_EQ(probeCount(), before + 1);
  // False because GetSocketPath fails, not because the default path was dialled.
  EXPECT_FALSE(IsDaemonRunning());
}

TEST_F(SocketTest, SocketEnvPointingAtLiveSocketIsAccepted) {
  const std::string other = tmp_ / "other.sock";
  Listener daemon(other);
  ASSERT_TRUE(daemon.ok());
  setenv("KELVO_SOCKET", other.c_str(), 1);
  auto path = GetSocketPath();
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, defaultPath());  // the variable is compared, never followed
  EXPECT_TRUE(CheckSocketEnv());
}

TEST_F(SocketTest, CheckSocketEnvIgnoresFolderErrors) {
  // A regular file as runtime folder makes the default path unresolvable while KELVO_SOCKET is
  // dead as well. The folder error must win in GetSocketPath, and CheckSocketEnv must stay silent.
  writeFile(tmp_ / "notdir", "");
  setenv("XDG_RUNTIME_DIR", (tmp_ / "notdir").c_str(), 1);
  setenv("KELVO_SOCKET", (tmp_ / "dead.sock").c_str(), 1);
  EXPECT_TRUE(CheckSocketEnv());
  auto path = GetSocketPath();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().As<SocketEnvError>(), nullptr);
  EXPECT_FALSE(IsDaemonRunning());
  EXPECT_EQ(GetDaemonPID(), 0);
}

TEST_F(SocketTest, DaemonPidFile) {
  // Yields a process id that was real but is now dead. waitpid matters: until it is reaped, an
  // ended child still holds its id. _exit keeps the child from running the test program's exit
  // handlers.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const int me = getpid();

  // The id file must hold bare digits: with an id of 1234, "1234" can match but "1234\n" and "
  // 1234" give 0. Zero and negative values are refused as well, since to kill they would mean a
  // group of processes and not one.
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    int want;
  } cases[] = {
      {"live pid", std::to_string(me), me},
      {"trailing line end", std::to_string(me) + "\n", 0},
      {"digits with line end", "1234\n", 0},
      {"leading space", " " + std::to_string(me), 0},
      {"dead pid", std::to_string(child), 0},
      {"not a number", "abc", 0},
      {"empty", "", 0},
      {"negative", "-1", 0},
      {"zero", "0", 0},
      {"too large", "99999999999999999999", 0},
      {"no file", std::nullopt, 0},
  };
  ASSERT_TRUE(GetSocketPath());
  const std::string pid_file = defaultPath() + ".pid";
  for (const auto& c : cases) {
    // Starts each round without a file, so the nullopt case really tests absence while "" tests an
    // existing empty file.
    fs::remove(pid_file);
    if (c.content) writeFile(pid_file, *c.content);
    EXPECT_EQ(GetDaemonPID(), c.want) << c.name;
  }
}

// A primary and a second daemon's folder side by side, both private.
struct TwoFolders {
  // Must stay the first member: the paths below are built from it in declaration order.
  TempDir tmp{"session-test"};
  std::string primary_dir = tmp / "primary";
  std::string other_dir = tmp / "other";
  std::string primary = primary_dir + "/kelvo.sock";
  std::string other = other_dir + "/kelvo.sock";
  TwoFolders() {
    mkdir(primary_dir.c_str(), 0700);
    mkdir(other_dir.c_str(), 0700);
  }
};

TEST_F(SocketTest, PickLiveSocket) {
  // Each row fixes who answers, the second folder's mode and whether KELVO_SOCKET names the second
  // socket. The second wins if it answers from a private folder and either the primary is silent
  // or the variable names it.
  struct Case {
    const char* name;
    bool primary_live;
    enum { kMissing, kStale, kLive } other;
    int other_mode;
    bool env_names_other;
    bool want_other;
  } cases[] = {
      {"no second socket", true, Case::kMissing, 0700, false, false},
      {"second folder not private", false, Case::kLive, 0755, false, false},
      {"only the second answers", false, Case::kLive, 0700, false, true},
      {"both answer", true, Case::kLive, 0700, false, false},
      {"KELVO_SOCKET names the second", true, Case::kLive, 0700, true, true},
      {"KELVO_SOCKET names a dead second", true, Case::kStale, 0700, true, false},
      {"neither answers", false, Case::kStale, 0700, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New folders per round, because a primary once seen answering is remembered and would
    // otherwise influence later rows.
    TwoFolders f;
    std::optional<Listener> primary, other;
    if (c.primary_live) primary.emplace(f.primary);
    if (c.other != Case::kMissing) other.emplace(f.other);
    // Binding and then stopping leaves a real socket file that nobody serves, unlike kMissing,
    // where there is no file.
    if (c.other == Case::kStale) other->Stop(/*keep_file=*/true);
    ASSERT_EQ(chmod(f.other_dir.c_str(), c.other_mode), 0);
    if (c.env_names_other) {
      // The added slash shows that the variable is compared after cleaning; the result expected
      // below is still the path without it.
      setenv("KELVO_SOCKET", (f.other + "/").c_str(), 1);
    } else {
      unsetenv("KELVO_SOCKET");
    }
    EXPECT_EQ(pickLiveSocketIn(f.primary, f.other_dir), c.want_other ? f.other : f.primary);
  }
}

TEST_F(SocketTest, PickLiveSocketShortCuts) {
  TwoFolders f;
  Listener primary(f.primary), other(f.other);
  ASSERT_TRUE(primary.ok() && other.ok());

  // The next three calls must return the primary without a dial: no other folder given, none known
  // to the platform, and an other folder that cleans to the primary's own.
  uint64_t before = probeCount();
  EXPECT_EQ(pickLiveSocketIn(f.primary, ""), f.primary);
  EXPECT_EQ(pickLiveSocket(f.primary), f.primary);  // no second folder on this platform
  EXPECT_EQ(pickLiveSocketIn(f.primary, f.primary_dir + "/./"), f.primary);
  EXPECT_EQ(probeCount(), before);

  // Once the primary was seen answering it is not dialled again, even when it stops.
  EXPECT_EQ(pickLiveSocketIn(f.primary, f.other_dir), f.primary);
  // From here only the second socket answers, which would normally select it. The remembered
  // answer keeps the process on its first choice.
  primary.Stop(/*keep_file=*/true);
  before = probeCount();
  EXPECT_EQ(pickLiveSocketIn(f.primary, f.other_dir), f.primary);
  EXPECT_EQ(probeCount(), before);
}

// The id decides the wording: 42 gives a ready "kill 42" command, while 0 means unknown and leaves
// the command out.
TEST(OtherDaemonMessageTest, Texts) {
  EXPECT_EQ(otherDaemonMessage("/o/kelvo.sock", "/p/kelvo.sock", 42),
            "A second kelvo daemon runs for this user at /o/kelvo.sock. Its sessions do not show "
            "here. This command uses the daemon at /p/kelvo.sock. To move the other sessions "
            "here, run \"kill 42\" to stop the other daemon. That daemon saves its sessions when "
            "it stops. Then run \"kelvo resurrect\" to restore them. See \"Two daemons on one "
            "machine\" in docs/CLI_REFERENCE.md.");
  EXPECT_EQ(otherDaemonMessage("/o/kelvo.sock", "/p/kelvo.sock", 0),
            "A second kelvo daemon runs for this user at /o/kelvo.sock. Its sessions do not show "
            "here. This command uses the daemon at /p/kelvo.sock. To move the other sessions "
            "here, stop the other daemon. That daemon saves its sessions when it stops. Then run "
            "\"kelvo resurrect\" to restore them. See \"Two daemons on one machine\" in "
            "docs/CLI_REFERENCE.md.");
}

TEST(WarnOtherDaemonTest, TerminalWarningOncePerDaemon) {
  TwoFolders f;
  Listener other(f.other);
  ASSERT_TRUE(other.ok());
  // The warning tolerates white space around the id and reads 1234 here, whereas GetDaemonPID
  // turns down such content.
  writeFile(f.other + ".pid", " 1234\n");
  std::vector<std::string> printed;
  WarnOutput out{false, true, [&](std::string_view t) { printed.emplace_back(t); }};
  const std::string marker = f.primary_dir + "/other-daemon-warned";

  warnOtherDaemonTo(f.primary, f.other, out);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], "Warning: " + otherDaemonMessage(f.other, f.primary, 1234) + "\n");
  // The marker stores the other socket's path and the id. A later call stays quiet while both
  // match, and a change in either brings the warning back.
  EXPECT_EQ(readFileText(marker), f.other + " 1234");
  EXPECT_EQ(modeOf(marker), 0600);

  warnOtherDaemonTo(f.primary, f.other, out);
  EXPECT_EQ(printed.size(), 1u);  // same daemon: stamped already

  // An unreadable id counts as 0, so the stamp no longer matches "1234" and the warning is printed
  // again, this time without a kill command.
  writeFile(f.other + ".pid", "not a pid");  // restarted, id unknown
  warnOtherDaemonTo(f.primary, f.other, out);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_NE(printed[1].find("stop the other daemon."), std::string::npos);
  EXPECT_EQ(readFileText(marker), f.other + " 0");

  out.stderr_is_terminal = false;
  // Without this removal, silence could be due to the stamp. With it, the missing terminal is the
  // only reason, and no new marker may be written.
  fs::remove(marker);
  warnOtherDaemonTo(f.primary, f.other, out);
  EXPECT_EQ(printed.size(), 2u);
  EXPECT_FALSE(fs::exists(marker));
}

TEST(WarnOtherDaemonTest, DaemonLogAndSilentCases) {
  TwoFolders f;
  std::vector<std::string> printed, logged;
  base::SetLogSink([&](std::string_view line) { logged.emplace_back(line); });
  // Both outputs are possible here; the daemon log must take precedence over the terminal.
  WarnOutput out{true, true, [&](std::string_view t) { printed.emplace_back(t); }};

  warnOtherDaemonTo(f.primary, f.other, out);  // nothing answers there
  EXPECT_TRUE(logged.empty());

  Listener other(f.other);
  ASSERT_TRUE(other.ok());
  warnOtherDaemonTo(f.primary, f.other, out);
  // The sink holds a reference to the local `logged`, so it must not stay installed after the test
  // returns.
  base::SetLogSink(nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("Warning: A second kelvo daemon runs for this user at " + f.other),
            std::string::npos);
  EXPECT_TRUE(printed.empty());
  // A warning sent to the log leaves no stamp, so it does not use up the one a terminal user would
  // see.
  EXPECT_FALSE(fs::exists(f.primary_dir + "/other-daemon-warned"));
}

}  // namespace
}  // namespace kelvo::session
