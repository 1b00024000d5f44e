// Each hook target installed in a home of its own, then the fake agent fires its events and
// runs the hooks as the agent would: the hook program, at a path that needs quoting, logs the
// exact argv of every call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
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

// A hook program that appends its arguments, separated by NULs, one call per line. Its folder
// holds a quote, a dollar and a line feed, which every hook must carry to the shell whole.
std::string makeStub(const std::string& root, const std::string& log) {
  std::string dir = root + "/bin dir/it's $HOME\nand on";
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
    EXPECT_TRUE(StatusOf(t, env, stub).Current) << "its files name the program whole";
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
  // The script piscript.mjs runs: steps given as a JSON array's elements.
  std::string script(const std::string& steps) const {
    return "{\"file\": " + plainString(*pi.Path(env)) + ", \"steps\": [" + steps + "]}";
  }
  // The subagent extension's settings beside the installed extension.
  std::string subagentConfig() const {
    return base::filepath::Join({base::filepath::Dir(*pi.Path(env)), "subagent", "config.json"});
  }
  // The reports, one object each.
  std::vector<orderedObject> reports() const {
    std::vector<orderedObject> out;
    for (const std::string& line : calls(log)) {
      auto o = parseObject(line);
      EXPECT_TRUE(o) << line;
      if (o) out.push_back(*o);
    }
    return out;
  }
};

// A report's field as JSON text ("" when absent).
std::string field(const orderedObject& o, const std::string& key) {
  return std::string(o.get(key).value_or(""));
}

// A step that writes a file.
std::string writeStep(const std::string& path, const std::string& text) {
  return "{\"write\": " + plainString(path) + ", \"text\": " + plainString(text) + "}";
}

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

// A background run's status file is read every 2000 ms and no sooner, and a change of its
// tool or path is reported as an update of the run's row, until the run stops.
TEST(Road, PiPollsABackgroundRunsStatusFileAtMostEvery2000ms) {
  vexa::ui::testing::nodeReference ts;
  NEED_NODE_REFERENCE(ts, "typescript", "5.4.5");
  piHooked h;
  ASSERT_TRUE(h.installed);
  const std::string status = h.tmp.path() + "/runs/bg1/status.json";
  auto tool = [&](const std::string& name, const std::string& path) {
    return writeStep(status, "{\"tool\": " + plainString(name) + ", \"path\": " + plainString(path) + "}");
  };
  const std::string steps =
      R"({"on": "subagent_start", "event": {"id": "bg1", "background": true, "toolCallId": "c1", "type": "worker", "task": "fix it", "statusFile": )" +
      plainString(status) + "}}, " + tool("read", "a.go") + R"(, {"advance": 2000}, )" + tool("edit", "b.go") +
      R"(, {"advance": 1999}, )" + tool("grep", "c.go") + R"(, {"advance": 1}, {"advance": 2000}, )" +
      R"({"on": "subagent_stop", "event": {"id": "bg1", "background": true, "summary": "fixed"}}, )" +
      tool("late", "d.go") + R"(, {"advance": 6000})";
  ASSERT_EQ(ts.run("piscript.mjs", h.script(steps)), "done\n");
  std::vector<orderedObject> got = h.reports();
  ASSERT_EQ(got.size(), 4u);
  struct want {
    std::string event, tool, target;
  } rows[] = {{"subagent_start", "", ""}, {"subagent_update", "read", "a.go"}, {"subagent_update", "grep", "c.go"},
              {"subagent_stop", "", ""}};
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(field(got[i], "hook_event_name"), plainString(rows[i].event));
    EXPECT_EQ(field(got[i], "agent_id"), "\"bg1\"");
    if (!rows[i].tool.empty()) {
      EXPECT_EQ(field(got[i], "tool"), plainString(rows[i].tool));
      EXPECT_EQ(field(got[i], "target"), plainString(rows[i].target));
    }
  }
  EXPECT_EQ(field(got[3], "text"), "\"fixed\"");
}

// Whether a run that does not say goes to the background is read once, from the subagent
// extension's config.json: the background unless it says otherwise.
TEST(Road, PiRunsGoToTheBackgroundUnlessTheExtensionsConfigSaysOtherwise) {
  vexa::ui::testing::nodeReference ts;
  NEED_NODE_REFERENCE(ts, "typescript", "5.4.5");
  struct row {
    const char* name;
    std::optional<std::string> config;  // none: no config.json
    std::string first, second;           // the two runs' row ids
  } rows[] = {
      {"no config", std::nullopt, "r1", "r2"},
      {"background off", R"({"background": false})", "fg:c1", "fg:c2"},
      {"background on", R"({"background": true, "other": 1})", "r1", "r2"},
      {"not JSON", "background: false", "r1", "r2"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    piHooked h;
    ASSERT_TRUE(h.installed);
    if (r.config) {
      fs::create_directories(base::filepath::Dir(h.subagentConfig()));
      ASSERT_TRUE(base::WriteFile(h.subagentConfig(), *r.config));
    }
    // The second run starts after the config changed: it was read at the start.
    const std::string steps =
        R"({"on": "subagent_start", "event": {"id": "r1", "toolCallId": "c1", "type": "worker", "task": "one"}}, )" +
        writeStep(h.subagentConfig(), r.config && r.config->find("false") != std::string::npos
                                          ? R"({"background": true})"
                                          : R"({"background": false})") +
        R"(, {"on": "subagent_start", "event": {"id": "r2", "toolCallId": "c2", "type": "worker", "task": "two"}})";
    ASSERT_EQ(ts.run("piscript.mjs", h.script(steps)), "done\n");
    std::vector<orderedObject> got = h.reports();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(field(got[0], "agent_id"), plainString(r.first));
    EXPECT_EQ(field(got[1], "agent_id"), plainString(r.second));
  }
}

// A workflow's steps end with it: each open step takes its result by step index, else by
// agent name, "done" when it has none, and nothing when the workflow was stopped.
TEST(Road, PiEndsAWorkflowsStepsWithIt) {
  vexa::ui::testing::nodeReference ts;
  NEED_NODE_REFERENCE(ts, "typescript", "5.4.5");
  piHooked h;
  ASSERT_TRUE(h.installed);
  const std::string steps = R"(
    {"on": "subagent_start", "event": {"id": "wf", "workflow": true, "type": "workflow", "task": "ship"}},
    {"on": "subagent_start", "event": {"id": "wf.0", "parentId": "wf", "step": 0, "type": "planner", "task": "plan"}},
    {"on": "subagent_start", "event": {"id": "wf.1", "parentId": "wf", "step": 1, "type": "coder", "task": "code"}},
    {"on": "subagent_start", "event": {"id": "wf.r", "parentId": "wf", "type": "reviewer", "task": "review"}},
    {"on": "subagent_start", "event": {"id": "wf.5", "parentId": "wf", "step": 5, "type": "tester", "task": "test"}},
    {"on": "subagent_start", "event": {"id": "other", "workflow": true, "type": "workflow", "task": "other"}},
    {"on": "subagent_start", "event": {"id": "other.0", "parentId": "other", "step": 0, "type": "planner", "task": "p"}},
    {"on": "subagent_stop", "event": {"id": "wf.1", "summary": "coded"}},
    {"on": "subagent_stop", "event": {"id": "wf", "summary": "shipped", "results": [
      {"agent": "planner", "summary": "planned\nand more"}, {"agent": "coder", "summary": "again"},
      {"agent": "reviewer", "summary": "looks good"}]}},
    {"on": "subagent_stop", "event": {"id": "other", "stopped": true, "results": [{"agent": "planner", "summary": "x"}]}})";
  ASSERT_EQ(ts.run("piscript.mjs", h.script(steps)), "done\n");
  std::vector<std::pair<std::string, std::string>> stops;
  for (const orderedObject& o : h.reports()) {
    if (field(o, "hook_event_name") == "\"subagent_stop\"") stops.emplace_back(field(o, "agent_id"), field(o, "text"));
  }
  std::vector<std::pair<std::string, std::string>> want = {
      {"\"wf.1\"", "\"coded\""},   {"\"wf\"", "\"shipped\""},  {"\"wf.0\"", "\"planned\""},
      {"\"wf.r\"", "\"looks good\""}, {"\"wf.5\"", "\"done\""},    {"\"other\"", "\"\""},
      {"\"other.0\"", "\"\""},
  };
  EXPECT_EQ(stops, want);
}

// opencode installed with a hook program that keeps each report's payload, one a line, and
// answers a held request: "hold" ones never (it sleeps until killed), "late" ones at once but
// without exiting (it closes its output and sleeps until killed), "wait" ones once a line
// comes down the pipe, "quiet" ones not at all, the others "always".
struct opencodeHooked {
  base::testutil::TempDir tmp{"kelvo-road"};
  std::string log = tmp.path() + "/reports.log";
  std::string fifo = tmp.path() + "/release";
  Env env{tmp.path() + "/home", nullptr, nullptr};
  const Target& opencode = *LookupTarget("opencode");
  bool installed = false;
  opencodeHooked() {
    ::mkfifo(fifo.c_str(), 0600);
    std::string stub = tmp.path() + "/kelvo";
    std::ofstream(stub) << "#!/bin/sh\np=$(cat)\nprintf '%s\\n' \"$p\" >> '" << log << "'\n"
                        << "case \"$p\" in\n"
                        << "  *'\"permission_id\":\"hold'*) exec sleep 300 ;;\n"
                        << "  *'\"permission_id\":\"late'*) echo '{\"reply\":\"once\"}'; exec sleep 300 >&- ;;\n"
                        << "  *'\"permission_id\":\"wait'*) read x < '" << fifo << "'; echo '{\"reply\":\"once\"}' ;;\n"
                        << "  *'\"permission_id\":\"quiet'*) ;;\n"
                        << "  *'\"permission.asked\"'*) echo '{\"reply\":\"always\",\"message\":\"ok\"}' ;;\n"
                        << "esac\n";
    ::chmod(stub.c_str(), 0755);
    fs::create_directories(*opencode.ConfigDir(env));
    installed = !Install(opencode, env, stub).second;
  }
  // Runs opencoderun.mjs with the plugin entry and the steps; its one line of output.
  std::string run(const std::string& entry, const std::string& steps) const {
    std::string plugins = base::filepath::Dir(*opencode.Path(env));
    base::ProcessSpec spec;
    spec.argv = {"node", std::string(VEXA_UI_TESTDATA) + "/opencoderun.mjs"};
    spec.env = {"HOME=" + env.Home, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    spec.stdin_data = "{\"plugins\": " + plainString(plugins) + ", \"entry\": " + plainString(entry) +
                      ", \"steps\": [" + steps + "]}";
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(60));
    auto r = base::RunProcess(spec);
    if (!r || !r->Success()) {
      ADD_FAILURE() << "the plugin run failed: " << (r ? r->stderr_data : r.error().Message());
      return "";
    }
    // A warning of Node's would land on the agent's screen.
    EXPECT_EQ(r->stderr_data, "");
    return std::string(base::text::TrimSpace(r->stdout_data));
  }
};

#define NEED_NODE()                                                       \
  do {                                                                    \
    if (!base::LookPath("node")) {                                        \
      if (base::testutil::InCI()) FAIL() << "node is missing: install nodejs"; \
      GTEST_SKIP() << "node is not installed";                            \
    }                                                                     \
  } while (0)

std::string event(const std::string& type, const std::string& properties) {
  return "{\"event\": {\"type\": " + plainString(type) + ", \"properties\": " + properties + "}}";
}

// The version 2 terminal plugin answers through the version 2 permission route only, and
// only for a request it still tracks: the oldest of 257 open requests is forgotten, so its
// late answer goes nowhere.
TEST(Road, OpencodeTerminalPluginAnswersOnlyTrackedRequestsByItsOwnRoute) {
  NEED_NODE();
  opencodeHooked h;
  ASSERT_TRUE(h.installed);
  std::string steps = R"({"event": {"type": "route.changed", "properties": {"sessionID": "s1"}}}, )" +
                      event("permission.asked", R"({"id": "p1", "sessionID": "s1", "title": "Run ls", "permission": "bash"})");
  EXPECT_EQ(h.run("tui", steps),
            R"({"replies":["permission.reply {\"requestID\":\"p1\",\"reply\":\"always\",\"message\":\"ok\"}"],"killed":0})");

  steps = R"({"event": {"type": "route.changed", "properties": {"sessionID": "s1"}}}, )" +
          event("permission.asked", R"({"id": "wait-0", "sessionID": "s1"})") + R"(, {"started": 2})";
  for (int i = 1; i <= 256; ++i) {
    steps += ", " + event("permission.asked", R"({"id": "quiet-)" + std::to_string(i) + R"(", "sessionID": "s1"})");
  }
  steps += R"(, {"release": )" + plainString(h.fifo) + "}";
  EXPECT_EQ(h.run("tui", steps), R"({"replies":[],"killed":0})");
  // Two reports of the first run; then the session's start and the 257 requests.
  EXPECT_EQ(calls(h.log).size(), 2u + 1 + 257) << "every request was reported";
}

// Pending work of a session is aborted when the terminal shows another: the hook holding its
// request is killed and nothing answers.
TEST(Road, OpencodeTerminalPluginAbortsASessionsHeldRequestWhenTheSessionChanges) {
  NEED_NODE();
  opencodeHooked h;
  ASSERT_TRUE(h.installed);
  std::string steps = R"({"event": {"type": "route.changed", "properties": {"sessionID": "s1"}}}, )" +
                      event("permission.asked", R"({"id": "hold-1", "sessionID": "s1"})") +
                      R"(, {"started": 2}, {"event": {"type": "route.changed", "properties": {"sessionID": "s2"}}})";
  EXPECT_EQ(h.run("tui", steps), R"({"replies":[],"killed":1})");
}

// The agent's own end of a request (its answer, or its abort rejecting it) kills the hook that
// waits for the person's.
TEST(Road, OpencodeReporterKillsTheWaitingHookWhenTheAgentEndsTheRequest) {
  NEED_NODE();
  opencodeHooked h;
  ASSERT_TRUE(h.installed);
  std::string steps = event("permission.asked", R"({"id": "hold-2", "sessionID": "s1"})") + R"(, {"started": 1}, )" +
                      event("permission.replied", R"({"sessionID": "s1", "requestID": "hold-2", "reply": "reject"})");
  EXPECT_EQ(h.run("reporter", steps), R"({"replies":[],"killed":1})");
  // The killed hook may not have come to note its request; the agent's answer is reported.
  std::vector<std::string> got = calls(h.log);
  ASSERT_FALSE(got.empty());
  EXPECT_LE(got.size(), 2u);
  EXPECT_NE(got.back().find("\"permission.replied\""), std::string::npos) << got.back();
}

// A held request's hook still running at its limit is killed, and what it printed before
// counts as no answer: the agent's own prompt stands.
TEST(Road, OpencodeReporterTakesNoAnswerFromAHookKilledAtItsLimit) {
  NEED_NODE();
  opencodeHooked h;
  ASSERT_TRUE(h.installed);
  std::string steps = event("permission.asked", R"({"id": "late-1", "sessionID": "s1", "title": "Run ls"})") +
                      R"(, {"closed": 1}, {"advance": 310000})";
  EXPECT_EQ(h.run("reporter", steps), R"({"replies":[],"killed":1})");
}

}  // namespace
}  // namespace kelvo::integration
