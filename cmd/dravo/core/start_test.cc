// Start-up: the program's exits before the interface, finding kelvo over a temporary tree,
// starting the daemon against the stand-in, the bundle re-open's path rule, and the
// command-line tool's link, and the tables built at start.

#include <fcntl.h>
#include "cmd/dravo/testing/paths_test.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/http/client.h"
#include "base/log.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/core/start.h"
#include "internal/dravo/pprof/pprof.h"
#include "internal/session/socket.h"
#include "quilan/core/core.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::app {
namespace {

namespace fs = std::filesystem;
namespace sk = standin::kelvo::testing;
using namespace std::chrono_literals;

// An executable script at p.
void script(const std::string& p, const std::string& body, mode_t mode = 0755) {
  fs::create_directories(fs::path(p).parent_path());
  ASSERT_TRUE(base::WriteFile(p, "#!/bin/sh\n" + body + "\n", 0600));
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

struct run {
  int code = -1;
  std::string out;
};

// The program with the environment given and nothing else; standard output and error together.
run dravo(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  base::ProcessSpec spec;
  spec.argv = {DRAVO_BIN};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = sk::EnvList(env);
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(keep)) spec.env->push_back(std::string(keep) + "=" + v);
  }
  spec.stderr_mode = base::ProcessOutput::kToStdout;
  spec.deadline = base::SystemClock().Now() + 60s;
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  if (!r) return {};
  return {r->exit_code, r->stdout_data};
}

TEST(Program, ExitsBeforeTheInterface) {
  base::testutil::TempDir tmp("dravo-start");
  std::map<std::string, std::string> bare{{"HOME", tmp.path() + "/home"}, {"PATH", tmp.path() + "/empty"},
                                          {"XDG_RUNTIME_DIR", tmp.path() + "/run"}};
  auto with = [&](std::map<std::string, std::string> more) {
    auto env = bare;
    for (auto& [k, v] : more) env[k] = v;
    return env;
  };
  const std::string kelvo = KELVO_BIN;
  struct row {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int code;
    std::string out;  // the whole output
    std::string has;  // a part of it
  } rows[] = {
      {"version without kelvo", {"version"}, bare, 0, "dravo " NUVI_VERSION "\n", ""},
      {"--version without kelvo", {"--version", "more"}, bare, 0, "dravo " NUVI_VERSION "\n", ""},
      {"the version from the environment", {"version"}, with({{"DRAVO_VERSION", "1.2.3"}}), 0, "dravo 1.2.3\n", ""},
      {"opened at login, the version", {"--vexa-opened-at-login", "version"}, bare, 0, "dravo " NUVI_VERSION "\n", ""},
      {"the login flag after the word", {"version", "--vexa-opened-at-login"}, bare, 0, "dravo " NUVI_VERSION "\n", ""},
      {"only the first login flag is the framework's", {"--vexa-opened-at-login", "--vexa-opened-at-login", "version"},
       bare, 1, "", "dravo: kelvo was not found."},
      {"one hyphen starts the interface", {"-version"}, with({{"DRAVO_KELVO", kelvo}}), 1, "",
       "dravo: cannot open the X display (DISPLAY is not set)\n"},
      {"a capital starts the interface", {"Version"}, bare, 1, "", "dravo: kelvo was not found."},
      {"a 15-character server name", {"version"}, with({{"KELVO_SERVER", "abcdefghijklmno"}}), 1,
       "dravo: KELVO_SERVER is \"abcdefghijklmno\", which is not a valid server name. A name is 1 to 14 "
       "letters, digits, '-' and '_'. Unset KELVO_SERVER or set it to a valid name.\n",
       ""},
      {"no kelvo", {}, bare, 1,
       "dravo: kelvo was not found. Install kelvo, or set DRAVO_KELVO to the path of the kelvo program\n", ""},
      {"no display", {}, with({{"DRAVO_KELVO", kelvo}, {"DISPLAY", ":999999"}}), 1,
       "dravo: cannot open the X display \":999999\"\n", ""},
  };
  for (const auto& r : rows) {
    auto got = dravo(r.args, r.env);
    EXPECT_EQ(got.code, r.code) << r.name << ": " << got.out;
    if (!r.out.empty()) {
      EXPECT_EQ(got.out, r.out) << r.name;
    }
    if (!r.has.empty()) {
      EXPECT_NE(got.out.find(r.has), std::string::npos) << r.name << ": " << got.out;
    }
  }
}

// The diagram library is registered with the tables built at start: its eight kinds by name,
// nothing more (the app never looks one up).
TEST(LoadTables, RegisterTheDiagramKinds) {
  initLoadTables();
  std::vector<std::string> kinds;
  for (const auto& [type, record] : quilan::core::Diagrams()) {
    kinds.push_back(type);
    EXPECT_EQ(record->Type, type);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"class", "er", "flowchart", "gantt", "mindmap", "pie", "sequence", "state"}));
  EXPECT_FALSE(quilan::core::Diagrams().at("pie")->Math);
  EXPECT_TRUE(quilan::core::Diagrams().at("mindmap")->Math);
}

TEST(FindKelvo, CandidatesInOrder) {
  base::testutil::TempDir tmp("dravo-find");
  const std::string t = tmp.path();
  // The tree: an app folder, a bundle's Resources, two PATH folders, a login folder, home.
  script(t + "/app/kelvo", "exit 0");
  script(t + "/bundle/Contents/Resources/kelvo", "exit 0");
  fs::create_directories(t + "/bundle/Contents/MacOS");
  fs::create_directories(t + "/p1/kelvo");                   // a folder named kelvo
  script(t + "/p2/kelvo", "exit 0", 0644);                   // no execute bit
  script(t + "/p3/kelvo", "exit 0", 0610);                   // executable by its group only
  script(t + "/login/kelvo", "exit 0");
  script(t + "/home/.local/bin/kelvo", "exit 0");
  script(t + "/work/kelvo", "exit 0");                        // in the working folder only

  auto search = [&](kelvoSearch s) { return s; };
  struct row {
    std::string name;
    std::string flag;
    kelvoSearch in;
    std::string want;  // empty: not found
  } rows[] = {
      {"the flag, unchecked", "/nowhere/kelvo", {}, "/nowhere/kelvo"},
      {"beside the executable", "", search({t + "/app/dravo", "/", t + "/p3", "", nullptr}), t + "/app/kelvo"},
      {"relative executable", "", search({"./app/dravo", t, t + "/p3", "", nullptr}), t + "/app/kelvo"},
      {"the bundle's resources before PATH", "",
       search({t + "/bundle/Contents/MacOS/dravo", "/", t + "/p3", "", nullptr}),
       t + "/bundle/Contents/Resources/kelvo"},
      {"a folder, no bits, then group-only bits", "", search({"", "/", t + "/p1:" + t + "/p2:" + t + "/p3", "", nullptr}),
       t + "/p3/kelvo"},
      {"an empty PATH entry names no folder", "", search({"", t + "/work", ":" + t + "/p1", "", nullptr}), ""},
      {"the login shell's path", "",
       search({"", "/", t + "/p2", "", [&] { return std::vector<std::string>{"", "login", t + "/login"}; }}),
       t + "/login/kelvo"},
      {"the home folder's .local/bin", "", search({"", "/", "", t + "/home", nullptr}), t + "/home/.local/bin/kelvo"},
      {"an unknown home names no folder", "", search({"", "/", "", "", nullptr}), ""},
      {"a relative home names no folder", "", search({"", "/", "", "home", nullptr}), ""},
  };
  // The working folder holds a kelvo that only relative candidates would find.
  std::error_code ec;
  auto was = fs::current_path(ec);
  fs::current_path(t + "/work");
  for (const auto& r : rows) {
    auto got = findKelvo(r.flag, r.in);
    if (r.want.empty()) {
      ASSERT_FALSE(got) << r.name << ": " << *got;
      EXPECT_NE(got.error().Message().find("DRAVO_KELVO"), std::string::npos) << r.name;
    } else {
      ASSERT_TRUE(got) << r.name << ": " << got.error().Message();
      EXPECT_EQ(*got, r.want) << r.name;
    }
  }
  fs::current_path(was);
}

TEST(FindKelvo, LoginShellPath) {
  base::testutil::TempDir tmp("dravo-login");
  base::testutil::ScopedEnv env({"SHELL"});
  env.Unset("SHELL");
  EXPECT_TRUE(loginPath().empty());
  // A login shell that prints its path among blank lines, as profile scripts make it do.
  script(tmp.path() + "/sh", "printf '\\n  /a::/b\\n\\n'");
  env.Set("SHELL", tmp.path() + "/sh");
  EXPECT_EQ(loginPath(), (std::vector<std::string>{"/a", "", "/b"}));
  script(tmp.path() + "/fails", "echo /a; exit 2");
  env.Set("SHELL", tmp.path() + "/fails");
  EXPECT_TRUE(loginPath().empty());
}

// A daemon environment of the test's own, set in this process for the socket lookups.
class Daemon : public ::testing::Test {
 protected:
  Daemon() : env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME", "XDG_STATE_HOME", "PATH"}) {
    for (const auto& [k, v] : sk::BaseEnv(tmp_.path())) env_.Set(k, v);
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
  }
  std::string socket() const { return tmp_.path() + "/run/kelvo/kelvo.sock"; }
  // Stops the daemon that a start made, by the pid file it wrote.
  void TearDown() override {
    auto pid = base::ReadFile(socket() + ".pid");
    if (pid && !pid->empty()) ::kill(std::stoi(*pid), SIGTERM);
    base::testutil::Eventually([&] { return !sk::Dialable(socket()); }, 60s);
  }
  base::testutil::TempDir tmp_{"dravo-ensure"};
  base::testutil::ScopedEnv env_;
};

TEST_F(Daemon, StartsOnlyWhenNoneAnswers) {
  const std::string log = tmp_.path() + "/started";
  // A kelvo that notes its start and passes it on to the stand-in.
  script(tmp_.path() + "/kelvo", "echo \"$@\" >> " + log + "\nexec " + std::string(KELVO_BIN) + " \"$@\"");
  ASSERT_TRUE(ensureDaemon(tmp_.path() + "/kelvo")) << "no daemon: it is started";
  EXPECT_TRUE(sk::Dialable(socket()));
  EXPECT_EQ(base::ReadFile(log).value_or(""), "start-server\n");
  ASSERT_TRUE(ensureDaemon(tmp_.path() + "/kelvo")) << "a daemon answers";
  EXPECT_EQ(base::ReadFile(log).value_or(""), "start-server\n") << "nothing more was started";
}

TEST_F(Daemon, ALostStartRaceIsAccepted) {
  // The start fails, but another start brought the daemon up meanwhile.
  script(tmp_.path() + "/kelvo", std::string(KELVO_BIN) + " start-server >/dev/null 2>&1\necho taken; exit 1");
  EXPECT_TRUE(ensureDaemon(tmp_.path() + "/kelvo"));
  EXPECT_TRUE(sk::Dialable(socket()));
}

TEST_F(Daemon, AFailedStartSaysWhy) {
  script(tmp_.path() + "/kelvo", "echo '  no room here  '; exit 3");
  auto st = ensureDaemon(tmp_.path() + "/kelvo");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "the kelvo daemon did not start: exit status 3: no room here");
}

TEST_F(Daemon, ASocketErrorIsKeptAndNothingStarts) {
  const std::string log = tmp_.path() + "/started";
  script(tmp_.path() + "/kelvo", "echo started >> " + log);
  env_.Set("KELVO_SOCKET", tmp_.path() + "/elsewhere.sock");
  auto st = ensureDaemon(tmp_.path() + "/kelvo");
  ASSERT_FALSE(st);
  auto want = kelvo::session::CheckSocketEnv();
  ASSERT_FALSE(want);
  EXPECT_EQ(st.error().Message(), want.error().Message());
  EXPECT_FALSE(base::FileExists(log));
}

TEST(Bundle, ReopenPath) {
  struct row {
    std::string exe;
    std::optional<std::string> bundle;
  } rows[] = {
      {"/Applications/Nuvi.app/Contents/MacOS/dravo", "/Applications/Nuvi.app"},
      {"/Users/me/x.app/y.app/Contents/MacOS/dravo", "/Users/me/x.app/y.app"},
      {"/usr/local/bin/dravo", std::nullopt},
      {"/Applications/Nuvi.app/Contents/Resources/dravo", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(bundleOf(r.exe), r.bundle) << r.exe;
  EXPECT_TRUE(wantsReopen(1, true));
  EXPECT_FALSE(wantsReopen(2, true)) << "any argument";
  EXPECT_FALSE(wantsReopen(1, false)) << "standard input no terminal";
  EXPECT_EQ(absoluteExe("./Nuvi.app/Contents/MacOS/dravo", "/Applications"), "/Applications/Nuvi.app/Contents/MacOS/dravo");
  EXPECT_EQ(absoluteExe("/bin/dravo", "/tmp"), "/bin/dravo");
}

TEST(CommandLineTool, LinksOnlyWhatIsOurs) {
  base::testutil::TempDir tmp("dravo-cli");
  const std::string home = tmp.path() + "/home", link = home + "/.local/bin/kelvo";
  script(tmp.path() + "/new/kelvo", "exit 0");
  script(tmp.path() + "/old/kelvo", "exit 0");
  const std::string kelvo = tmp.path() + "/new/kelvo";
  auto target = [&] {
    std::error_code ec;
    return fs::read_symlink(link, ec).string();
  };
  auto leftovers = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(home + "/.local/bin")) n += e.path().filename() != "kelvo";
    return n;
  };

  // Nothing there: the link is made.
  auto got = linkCLI(kelvo, home);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, home + "/.local/bin");
  EXPECT_EQ(target(), kelvo);
  // A link of ours to another kelvo is replaced.
  fs::remove(link);
  fs::create_symlink(tmp.path() + "/old/kelvo", link);
  ASSERT_TRUE(linkCLI(kelvo, home));
  EXPECT_EQ(target(), kelvo);
  EXPECT_EQ(leftovers(), 0);
  // A link to something else stays.
  fs::remove(link);
  fs::create_symlink("/bin/true", link);
  EXPECT_FALSE(linkCLI(kelvo, home));
  EXPECT_EQ(target(), "/bin/true");
  // A file stays.
  fs::remove(link);
  script(link, "echo mine");
  EXPECT_FALSE(linkCLI(kelvo, home));
  EXPECT_EQ(base::ReadFile(link).value_or(""), "#!/bin/sh\necho mine\n");
  // The executable found at start is that very file: it stays as it is.
  EXPECT_TRUE(linkCLI(link, home));
  EXPECT_EQ(base::ReadFile(link).value_or(""), "#!/bin/sh\necho mine\n");
  // Or a link found at start: not pointed at itself.
  fs::remove(link);
  fs::create_symlink(tmp.path() + "/old/kelvo", link);
  EXPECT_TRUE(linkCLI(link, home));
  EXPECT_EQ(target(), tmp.path() + "/old/kelvo");
  EXPECT_EQ(leftovers(), 0);
  // Without a home folder nothing is linked.
  EXPECT_FALSE(linkCLI(kelvo, ""));
}

// DRAVO_PPROF starts the profiling listener on that loopback address; one that cannot listen
// says why in one line of the log, and the app goes on.
TEST(Profiling, TheListenerServesOnTheAddressGiven) {
  base::testutil::ScopedEnv env({"DRAVO_PPROF"});
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> lines;
  base::SetLogSink([&](std::string_view l) {
    std::lock_guard lock(mu);
    lines.emplace_back(l);
    cv.notify_all();
  });
  env.Unset("DRAVO_PPROF");
  servePprof();

  // A port taken by another listener: the line names the address and the error.
  auto taken = pprof::Server::Listen("127.0.0.1:0");
  ASSERT_TRUE(taken);
  const std::string busy = "127.0.0.1:" + std::to_string((*taken)->Port());
  env.Set("DRAVO_PPROF", busy);
  servePprof();
  {
    std::unique_lock lock(mu);
    cv.wait_for(lock, 60s, [&] { return !lines.empty(); });
    ASSERT_EQ(lines.size(), 1u) << "only the failed start logs";
    EXPECT_NE(lines[0].find("dravo: profiling server: listen tcp " + busy + ": bind: "), std::string::npos) << lines[0];
  }
  base::SetLogSink(nullptr);

  // Freed, the port takes the listener, which answers there.
  const int port = (*taken)->Port();
  taken->reset();
  servePprof();
  std::string body;
  ASSERT_TRUE(base::testutil::Eventually([&] {
    auto r = base::http::Get({}, "http://" + busy + "/debug/pprof/cmdline", {}, {});
    if (!r || r->code != 200) return false;
    char buf[4096];
    body.clear();
    for (;;) {
      auto n = r->body->Read(buf, sizeof buf);
      if (!n || *n == 0) break;
      body.append(buf, *n);
    }
    return true;
  }, 60s)) << "port " << port;
  EXPECT_EQ(body.substr(0, body.find('\0')), base::ReadFile("/proc/self/cmdline")->substr(0, body.find('\0')));
}

TEST(CommandLineTool, WhereItIsLinked) {
  base::testutil::TempDir tmp("dravo-cli-shown");
  base::testutil::ScopedEnv env({"HOME"});
  env.Set("HOME", tmp.path());
  // Only when neither system folder holds a link of its own on this machine.
  for (const char* p : {"/usr/local/bin/kelvo", "/opt/homebrew/bin/kelvo"}) {
    std::error_code ec;
    if (fs::is_symlink(p, ec)) GTEST_SKIP() << p << " is a link on this machine";
  }
  EXPECT_EQ(cliInstalled(), "");
  fs::create_directories(tmp.path() + "/.local/bin");
  fs::create_symlink(tmp.path() + "/tools/kelvo", tmp.path() + "/.local/bin/kelvo");
  EXPECT_EQ(cliInstalled(), tmp.path() + "/.local/bin/kelvo → ~/tools/kelvo");
  EXPECT_EQ(cliLinks().back(), tmp.path() + "/.local/bin/kelvo");
}

TEST(Fonts, UsableFamily) {
  EXPECT_EQ(usableFamily(""), "");
  EXPECT_EQ(usableFamily(" , No Such Family ,  monospace"), "monospace");
  EXPECT_EQ(usableFamily("Monospace"), "") << "only the generic name in lower case";
  // The app's own family counts only once its files were registered.
  EXPECT_EQ(usableFamily("jetbrainsmono nerd font mono"), fontsLoaded() ? std::string(appFont) : "");
}

}  // namespace
}  // namespace dravo::app
