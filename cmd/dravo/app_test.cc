// The app's start-up road, run as a process against the stand-in daemon and scripted ones:
// what it says when things go wrong, and that nothing from the daemon reaches the terminal
// raw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "internal/session/fakedaemon_test.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::app {
namespace {

namespace sk = standin::kelvo::testing;
using namespace std::chrono_literals;

// A home, a runtime folder and configuration folders of the test's own.
class AppTest : public ::testing::Test {
 protected:
  std::string Root() const { return tmp_.path(); }
  std::string Socket() const { return Root() + "/run/kelvo/kelvo.sock"; }

  // The environment of the daemon and of the app; PATH finds kelvo only when asked.
  std::map<std::string, std::string> Env(bool kelvoOnPath) const {
    auto env = sk::BaseEnv(Root());
    env["XDG_CONFIG_HOME"] = Root() + "/cfg";
    env["XDG_CONFIG_DIRS"] = Root() + "/etc";
    std::string bin = Root() + "/bin";
    std::filesystem::create_directories(bin);
    if (kelvoOnPath && !std::filesystem::exists(bin + "/kelvo")) {
      std::filesystem::create_symlink(KELVO_BIN, bin + "/kelvo");
    }
    env["PATH"] = bin;
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* v = std::getenv(keep)) env[keep] = v;
    }
    return env;
  }

  // Runs dravo with standard output and standard error into one file, as a pipe to a pager
  // would take them; the exit code and everything it wrote, in order.
  std::pair<int, std::string> RunApp(const std::map<std::string, std::string>& env,
                                     std::vector<std::string> args = {}) {
    std::string out = Root() + "/out.txt";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    base::ProcessSpec spec;
    spec.argv = {DRAVO_BIN};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = sk::EnvList(env);
    spec.stdout_mode = base::ProcessOutput::kFd;
    spec.stderr_mode = base::ProcessOutput::kFd;
    spec.stdout_fd = fd;
    spec.stderr_fd = fd;
    spec.deadline = base::SystemClock().Now() + 60s;
    auto res = base::RunProcess(spec);
    ::close(fd);
    EXPECT_TRUE(res.has_value()) << res.error().Message();
    int code = res ? res->exit_code : -1;
    return {code, base::ReadFile(out).value_or("")};
  }

  base::testutil::TempDir tmp_{"dravo-app"};
};

// Where in the output a text begins; npos when it is not there.
size_t At(const std::string& out, std::string_view text) { return out.find(text); }

TEST_F(AppTest, NoDaemonAndNoKelvoTellsBothAndKeepsTheOrder) {
  auto [code, out] = RunApp(Env(false));
  EXPECT_EQ(code, 1) << out;
  size_t socket = At(out, "dravo: daemon socket " + Socket() + " (no daemon answers)\n");
  size_t failed = At(out, "dravo: failed to connect to daemon: ");
  ASSERT_NE(socket, std::string::npos) << out;
  ASSERT_NE(failed, std::string::npos) << out;
  // Written to standard output first, it comes first.
  EXPECT_LT(socket, failed) << out;
  EXPECT_NE(At(out, "no such file or directory; could not start the kelvo daemon: "),
            std::string::npos)
      << out;
  EXPECT_EQ(At(out, "starting the kelvo daemon"), std::string::npos) << out;
}

// The version line needs no daemon: the program's name, then the build's version unless
// DRAVO_VERSION replaces it.
TEST_F(AppTest, VersionLine) {
  struct Case {
    std::string arg, env_version, want;
  };
  const std::string build = "dravo " NUVI_VERSION "\n";
  // A real version, not the program's name again.
  EXPECT_TRUE(std::regex_match(build, std::regex("dravo [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << build;
  for (const Case& c : {Case{"version", "", build}, Case{"--version", "", build},
                        Case{"--version", "1.2.3-test", "dravo 1.2.3-test\n"}}) {
    auto env = Env(false);
    if (!c.env_version.empty()) env["DRAVO_VERSION"] = c.env_version;
    auto [code, out] = RunApp(env, {c.arg});
    EXPECT_EQ(code, 0) << c.arg;
    EXPECT_EQ(out, c.want) << c.arg;
  }
}

// A new user's first run: only HOME and the runtime folder are set. The app starts the
// daemon through its command line, announces the build's version in the handshake, writes
// the first-run configuration, and the daemon its log; nothing goes where macOS keeps such
// files.
TEST_F(AppTest, FirstRunInAnEmptyHome) {
  auto env = Env(true);
  for (const char* unset : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_STATE_HOME"}) {
    env.erase(unset);
  }
  const std::string verbs = Root() + "/verbs.jsonl";
  env["KELVO_STANDIN_VERB_LOG"] = verbs;
  struct Stopper {
    std::vector<std::string> env;
    ~Stopper() {
      base::ProcessSpec spec;
      spec.argv = {KELVO_BIN, "kill-server"};
      spec.env = env;
      spec.deadline = base::SystemClock().Now() + 30s;
      (void)base::RunProcess(spec);
    }
  } stopper{sk::EnvList(env)};
  auto [code, out] = RunApp(env);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(At(out, "dravo: starting the kelvo daemon\n"), std::string::npos) << out;

  std::vector<nlohmann::json> lines;
  std::istringstream in(base::ReadFile(verbs).value_or(""));
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_GE(lines.size(), 2u);
  // The app dials first, finds no daemon, starts one and dials again.
  EXPECT_EQ(lines[0], nlohmann::json({{"verb", "start-server"}}));
  EXPECT_EQ(lines[1]["verb"], "hello");
  EXPECT_EQ(lines[1]["args"]["version"], NUVI_VERSION);

  const std::string home = env["HOME"];
  EXPECT_TRUE(base::FileExists(home + "/.config/kelvo/config.toml"));
  EXPECT_TRUE(base::FileExists(home + "/.local/state/kelvo/daemon.log"));
  EXPECT_FALSE(base::FileExists(home + "/Library"));
}

TEST_F(AppTest, DaemonTextsAreEscaped) {
  auto env = Env(true);
  sk::DaemonProcess d(env, Socket());
  ASSERT_TRUE(d.Start());
  sk::Client cl(Socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  const std::string name = "\x1b]0;owned\x07\x1b[2Jevil\xc2\x9b" "6n";
  ASSERT_TRUE(cl.Call("new-session", {{"name", name}, {"window", false}}).contains("result"));
  auto [code, out] = RunApp(env);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(At(out, "dravo:   \\x1b]0;owned\\a\\x1b[2Jevil\\u009b6n (0 pane(s))\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find_first_of("\x1b\x07"), std::string::npos);
}

// A daemon at its connection limit is running: the app says so and does not advise ending it.
TEST_F(AppTest, DaemonAtItsConnectionLimit) {
  auto env = Env(true);
  env["KELVO_STANDIN_READ_LIMIT_MS"] = "120000";
  sk::DaemonProcess d(env, Socket());
  ASSERT_TRUE(d.Start());
  std::vector<std::unique_ptr<sk::Client>> held;
  for (int i = 0; i < 256; ++i) {
    held.push_back(std::make_unique<sk::Client>(Socket()));
    ASSERT_TRUE(held.back()->Hello().contains("result"));
  }
  // The next ones are told the daemon has too many connections.
  auto [code, out] = RunApp(env);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(At(out, "the kelvo daemon has too many connections (256)"), std::string::npos) << out;
  EXPECT_EQ(At(out, "kill-server"), std::string::npos) << out;
  EXPECT_EQ(At(out, "starting the kelvo daemon"), std::string::npos) << out;
  // Past those, connections are closed at once.
  for (int i = 0; i < 16; ++i) held.push_back(std::make_unique<sk::Client>(Socket()));
  std::tie(code, out) = RunApp(env);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(At(out, "the kelvo daemon closed the connection before it answered (it may have too "
                    "many connections)"),
            std::string::npos)
      << out;
  EXPECT_EQ(At(out, "kill-server"), std::string::npos) << out;
  EXPECT_EQ(At(out, "starting the kelvo daemon"), std::string::npos) << out;
}

TEST_F(AppTest, RowsOfTheWrongShapeAreReported) {
  auto env = Env(false);
  std::filesystem::create_directories(Root() + "/run/kelvo");
  std::filesystem::permissions(Root() + "/run", std::filesystem::perms::owner_all);
  std::filesystem::permissions(Root() + "/run/kelvo", std::filesystem::perms::owner_all);
  using kelvo::session::testing::json;
  kelvo::session::testing::FakeDaemon d(Socket(), [](kelvo::session::testing::FakePeer& p, int) {
    while (true) {
      json req = p.ReadRequest(30000);
      if (!req.is_object()) return;
      std::string verb = req.value("verb", "");
      json result = json::object();
      if (verb == "hello") result = {{"protocol", 1}, {"daemon_version", "rows"}, {"pid", 1}};
      if (verb == "list-sessions") result = {{"sessions", {{{"id", "s1"}, {"name", "work"}}}}};
      if (verb == "list-windows") result = {{"windows", {{{"window_id", 7}, {"workspace", "one"}}}}};
      p.Reply(req["id"], result);
    }
  });
  ASSERT_TRUE(d.ok());
  auto [code, out] = RunApp(env);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(At(out, "dravo: the daemon's panes of session \"work\" do not read: "),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace dravo::app
