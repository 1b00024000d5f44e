// Each hook target installed in a home of its own, then the fake agent fires its events and
// runs the hooks as the agent would: the hook program, at a path that needs quoting, logs the
// exact argv of every call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"
#include "base/textutil.h"
#include "internal/integration/install.h"
#include "internal/integration/ordered.h"
#include "vexa/ui/nodejs_test.h"

namespace kelvo::integration {
namespace {

namespace fs = std::filesystem;

base::ProcessResult run(std::vector<std::string> argv, const std::string& home) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.env = {"HOME=" + home, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(60));
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r.has_value());
  return r ? *r : base::ProcessResult{};
}

// A hook program that appends its arguments, separated by NULs, one call per line.
std::string makeStub(const std::string& root, const std::string& log) {
  std::string dir = root + "/bin dir/it's $HOME";
  fs::create_directories(dir);
  std::string stub = dir + "/kelvo";
  std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" << log
                      << "'\nprintf '\\n' >> '" << log << "'\ncat > /dev/null\n";
  ::chmod(stub.c_str(), 0755);
  return stub;
}

std::vector<std::string> calls(const std::string& log) {
  std::vector<std::string> out;
  std::string text = base::ReadFile(log).value_or("");
  for (std::string_view line : base::text::Split(text, '\n')) {
    if (!line.empty()) out.emplace_back(line);
  }
  return out;
}

TEST(Road, FakeAgentsRunTheHooks) {
  NEED_PACKAGES(base::testutil::MissingPythonModule("yaml", "python3-yaml"));
  for (const Target& t : targets()) {
    if (t.Events.empty()) continue;
    SCOPED_TRACE(t.ID);
    base::testutil::TempDir tmp("kelvo-road");
    std::string home = tmp.path() + "/home";
    std::string log = tmp.path() + "/calls.log";
    std::string stub = makeStub(tmp.path(), log);
    Env env{home, nullptr, nullptr};
    fs::create_directories(*t.ConfigDir(env));
    std::string user = "{\"mine\": [1, 2.50]}";
    if (t.format->owned() || t.ID == "kimi") user.clear();
    if (!user.empty()) {
      ASSERT_TRUE(base::WriteFile(*t.Path(env), user));
    }

    auto [res, err] = Install(t, env, stub);
    ASSERT_FALSE(err) << err->Message();
    std::vector<std::string> argv = {base::testutil::kDebianPython, FAKEAGENT, t.ID};
    for (const HookEvent& ev : t.Events) argv.push_back(ev.Name);
    auto r = run(argv, home);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_data;
    std::vector<std::string> got = calls(log);
    ASSERT_EQ(got.size(), t.Events.size()) << r.stdout_data;
    std::string want = std::string("agent-hook") + '\0' + t.ID + '\0' + "--integration" + '\0' +
                       std::to_string(t.Version) + '\0';
    for (const std::string& c : got) EXPECT_EQ(c, want);

    ASSERT_FALSE(Uninstall(t, env).second);
    if (!user.empty()) {
      // Cursor's file must say version 1, and removal leaves it saying so.
      std::string back = t.ID == "cursor-agent" ? "{\"mine\": [1, 2.50], \"version\": 1}" : user;
      EXPECT_TRUE(sameJSON(back, *base::ReadFile(*t.Path(env))));
    }
    got.clear();
    fs::remove(log);
    r = run(argv, home);
    EXPECT_TRUE(calls(log).empty());
  }
}

TEST(Road, HermesTurnedOnAndPluginsParse) {
  NEED_PACKAGES(base::testutil::MissingPythonModule("yaml", "python3-yaml"));
  base::testutil::TempDir tmp("kelvo-road");
  std::string home = tmp.path() + "/home";
  Env env{home, nullptr, nullptr};
  for (const char* id : {"hermes", "opencode", "kilo", "amp", "pi"}) {
    fs::create_directories(*LookupTarget(id)->ConfigDir(env));
    auto [res, err] = Install(*LookupTarget(id), env, "/opt/it's kelvo");
    ASSERT_FALSE(err) << id << ": " << err->Message();
  }
  auto r = run({base::testutil::kDebianPython, FAKEAGENT, "hermes", "start"}, home);
  EXPECT_EQ(r.stdout_data, "plugins: kelvo-agent-state\n") << r.stderr_data;
  std::string plugin = home + "/.hermes/plugins/kelvo-agent-state/__init__.py";
  r = run({base::testutil::kDebianPython, "-c", "import py_compile,sys; py_compile.compile(sys.argv[1], doraise=True)",
           plugin},
          home);
  EXPECT_EQ(r.exit_code, 0) << r.stderr_data;
  for (std::string js : {"/.config/opencode/plugins/kelvo-agent-state.js",
                         "/.config/opencode/plugins/kelvo-agent-state/index.js",
                         "/.config/opencode/plugins/kelvo-agent-state/tui.js",
                         "/.config/kilo/plugin/kelvo-agent-state.js"}) {
    // ES module syntax: checked under an .mjs name.
    std::string copy = tmp.path() + "/check.mjs";
    fs::copy_file(home + js, copy, fs::copy_options::overwrite_existing);
    r = run({"node", "--check", copy}, home);
    EXPECT_EQ(r.exit_code, 0) << js << ": " << r.stderr_data;
  }
}

TEST(Road, TypeScriptPluginsParse) {
  vexa::ui::testing::nodeReference ts;
  NEED_NODE_REFERENCE(ts, "typescript", "5.4.5");
  base::testutil::TempDir tmp("kelvo-road");
  std::string home = tmp.path() + "/home";
  Env env{home, nullptr, nullptr};
  std::string files;
  for (const char* id : {"amp", "pi", "omp"}) {
    const Target& t = *LookupTarget(id);
    fs::create_directories(*t.ConfigDir(env));
    ASSERT_FALSE(Install(t, env, "/opt/it's kelvo").second) << id;
    files += *t.Path(env) + "\n";
  }
  EXPECT_EQ(ts.run("tscheck.mjs", files), "checked 3 bad 0\n");
}

// The pi extension installed with a hook program that keeps each report's payload, one a
// line.
struct piHooked {
  base::testutil::TempDir tmp{"kelvo-road"};
  std::string log = tmp.path() + "/reports.log";
  Env env{tmp.path() + "/home", nullptr, nullptr};
  const Target& pi = *LookupTarget("pi");
  bool installed = false;
  piHooked() {
    std::string stub = tmp.path() + "/kelvo";
    std::ofstream(stub) << "#!/bin/sh\ncat >> '" << log << "'\necho >> '" << log << "'\n";
    ::chmod(stub.c_str(), 0755);
    fs::create_directories(*pi.ConfigDir(env));
    installed = !Install(pi, env, stub).second;
  }
  // What the extension is run with: its path, the event and the event's text.
  std::string input(const std::string& event, const std::string& text) const {
    return *pi.Path(env) + "\n" + event + "\n" + text;
  }
};

// n times "é": two bytes and one UTF-16 unit each.
std::string accents(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\xc3\xa9";
  return s;
}

TEST(Road, PiReportsASubagentsFirstLineCutTo200Characters) {
  vexa::ui::testing::nodeReference ts;
  NEED_NODE_REFERENCE(ts, "typescript", "5.4.5");
  piHooked h;
  ASSERT_TRUE(h.installed);

  struct row {
    std::string task, text;
  } rows[] = {
      {"fix the build\nand then the tests", "fix the build"},
      {std::string(250, 'x'), std::string(200, 'x')},
      // Characters, not bytes.
      {std::string(150, 'a') + accents(100), std::string(150, 'a') + accents(50)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text.substr(0, 20));
    fs::remove(h.log);
    ASSERT_EQ(ts.run("pirun.mjs", h.input("subagent_start", r.task)), "done\n");
    std::vector<std::string> got = calls(h.log);
    ASSERT_EQ(got.size(), 1u);
    auto report = parseObject(got[0]);
    ASSERT_TRUE(report) << got[0];
    EXPECT_EQ(report->get("hook_event_name"), "\"subagent_start\"");
    EXPECT_EQ(report->get("text"), plainString(r.text));
  }
}

TEST(Road, PiDropsAReportOver64KiBCountedInBytes) {
  vexa::ui::testing::nodeReference ts;
  NEED_NODE_REFERENCE(ts, "typescript", "5.4.5");
  piHooked h;
  ASSERT_TRUE(h.installed);
  // 40000 accents are 80000 bytes, far below 65536 units; 30000 are 60000 bytes.
  struct row {
    int accents;
    size_t reports;
  } rows[] = {{30000, 1}, {40000, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.accents);
    fs::remove(h.log);
    ASSERT_EQ(ts.run("pirun.mjs", h.input("ui_prompt_start", accents(r.accents))), "done\n");
    EXPECT_EQ(calls(h.log).size(), r.reports);
  }
}

}  // namespace
}  // namespace kelvo::integration
