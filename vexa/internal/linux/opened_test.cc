// Files and links an app is opened with on this desktop: the arguments of its launch, of a
// later launch that hands its command line to the running instance, and a link of the app's
// URL scheme opened through the desktop, each reaching the app's open listeners once.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/filepath.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/buildsettings/buildsettings.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/shell.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

TEST(LaunchItems, OptionsAreLeftOutAndPathsMadeAbsolute) {
  struct Case {
    std::string arg, want;  // want empty: not an item
  } cases[] = {
      {"notes.txt", "/work/dir/notes.txt"},
      {"../up/b c.txt", "/work/up/b c.txt"},
      {"/abs/file", "/abs/file"},
      {"https://example.org/a?b=1", "https://example.org/a?b=1"},
      {"nuvi-open:x", "nuvi-open:x"},
      {"file:///tmp/a%20b", "file:///tmp/a%20b"},
      {"--gtest_filter=x", ""},
      {"-", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto got = launchItems({c.arg}, "/work/dir");
    EXPECT_EQ(got, c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.want}) << c.arg;
  }
  // An option's value is no item.
  struct Line {
    std::vector<std::string> args, want;
  } lines[] = {
      {{"--opt", "value"}, {}},
      {{"-o", "value", "notes.txt"}, {"/work/dir/notes.txt"}},
      {{"--opt=value", "notes.txt"}, {"/work/dir/notes.txt"}},
      {{"--verbose", "--opt", "value", "/abs/file"}, {"/abs/file"}},
      {{"notes.txt", "--verbose"}, {"/work/dir/notes.txt"}},
      {{"--opt", "--", "-dash.txt", "b"}, {"/work/dir/-dash.txt", "/work/dir/b"}},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(launchItems(l.args, "/work/dir"), l.want) << ::testing::PrintToString(l.args);
  }
}

void mark(const std::string& line) {
  std::ofstream(std::getenv("VEXA_TEST_MARK"), std::ios::app) << line << "\n";
}

// One launch of the probe app: the first takes the lock and records what it is asked to open
// until the link "nuvi-open:quit" arrives; a later one hands its command line over and ends.
TEST(DesktopScenario, DISABLED_Opened) {
  SetBackendFactory(NewBackend);
  buildSettings().packageURLSchemes = "nuvi-open";
  App().SetName(std::getenv("VEXA_TEST_APP"));
  if (!App().RequestSingleInstanceLock()) return;
  auto entry = registerURLScheme("nuvi-open", buildSettings().packageURLSchemes, "dev.nuvi.openprobe", "Open probe",
                                 std::getenv("VEXA_TEST_LAUNCHER"));
  ASSERT_TRUE(entry) << entry.error().Message();
  App().OnOpenFile([](const std::string& path) { mark("file " + path); });
  App().OnOpenURL([](const std::string& url) {
    mark("url " + url);
    if (url == "nuvi-open:quit") App().Quit();
  });
  App().WhenReady([] { mark("ready"); });
  auto st = App().Run();
  EXPECT_TRUE(st) << st.error().Message();
}

TEST(Desktop, FilesAndLinksReachTheOpenListeners) {
  testing::xServer x;
  if (!x.start(false)) {
    if (base::testutil::InCI()) FAIL() << "no test display: " << x.why;
    GTEST_SKIP() << "no test display (" << x.why << "); install xvfb and dbus-daemon to run it";
  }
  if (!base::LookPath("gio")) {
    if (base::testutil::InCI()) FAIL() << "gio is missing: install libglib2.0-bin";
    GTEST_SKIP() << "gio is missing: install libglib2.0-bin";
  }
  base::testutil::TempDir dir("vexa-opened");
  const std::string first = dir.path() + "/first dir", later = dir.path() + "/later";
  ASSERT_TRUE(base::MkdirAll(first, 0700));
  ASSERT_TRUE(base::MkdirAll(later, 0700));
  const std::string marks = dir.path() + "/marks";

  // The launcher the desktop entry names, as an installed app's would be: the program with
  // the arguments it is given.
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  ASSERT_FALSE(ec);
  ASSERT_EQ(self.find('\''), std::string::npos);
  const std::string launcher = dir.path() + "/probe";
  ASSERT_TRUE(base::WriteFile(launcher, "#!/bin/sh\nexec '" + self +
                                            "' --gtest_also_run_disabled_tests "
                                            "--gtest_filter=DesktopScenario.DISABLED_Opened \"$@\"\n"));
  ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);

  std::vector<std::string> env = x.env();
  env.push_back("XDG_DATA_DIRS=" + x.dataHome() + ":/usr/share");
  env.push_back("VEXA_TEST_MARK=" + marks);
  env.push_back("VEXA_TEST_APP=opened-" + std::to_string(::getpid()));
  env.push_back("VEXA_TEST_LAUNCHER=" + launcher);
  auto run = [&](std::vector<std::string> argv, const std::string& wd) {
    base::ProcessSpec spec;
    spec.argv = std::move(argv);
    spec.dir = wd;
    spec.env_add = env;
    spec.stderr_mode = base::ProcessOutput::kToStdout;
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::minutes(2));
    auto r = base::RunProcess(spec);
    EXPECT_TRUE(r) << r.error().Message();
    if (r && !r->Success()) ADD_FAILURE() << spec.argv[0] << " ended badly:\n" << r->stdout_data;
  };
  auto seen = [&](const std::string& line) {
    return base::testutil::Eventually(
        [&] {
          auto all = base::ReadFile(marks);
          return all && all->find(line + "\n") != std::string::npos;
        },
        std::chrono::seconds(60));
  };

  // Launched from a terminal with a file, a link and an option of its own.
  std::thread app([&] { run({launcher, "notes.txt", "https://example.org/a?b=1", "--verbose"}, first); });
  EXPECT_TRUE(seen("url https://example.org/a?b=1"));
  // A link of its scheme clicked while it runs: the desktop starts the entry's program, which
  // hands the link to the running app.
  run({"gio", "open", "nuvi-open:x?a=1"}, later);
  EXPECT_TRUE(seen("url nuvi-open:x?a=1"));
  // Started again from another folder with a file.
  run({launcher, "other.txt"}, later);
  EXPECT_TRUE(seen("file " + later + "/other.txt"));
  run({launcher, "nuvi-open:quit"}, later);
  app.join();

  auto all = base::ReadFile(marks).value_or("");
  EXPECT_EQ(all, "ready\nfile " + first + "/notes.txt\nurl https://example.org/a?b=1\nurl nuvi-open:x?a=1\nfile " +
                     later + "/other.txt\nurl nuvi-open:quit\n");
}

}  // namespace
}  // namespace vexa::gtkb
