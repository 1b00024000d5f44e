/*
 * Installs, reports and removes integrations inside a throwaway home folder and checks the files,
 * modes, messages and status rows that result. A test fills a Home with the folders and files an
 * agent would have, hands its env() to the code under test, then looks at the disk again. Where an
 * install must be refused, a snapshot taken before the call is compared with one taken after it,
 * so a stray backup or a changed mode fails the test as well. The tests share no state, since a
 * Home is local to the test or loop turn that uses it.
 */
#include "internal/integration/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/integration/ordered.h"

namespace kelvo::integration {
namespace {

namespace fs = std::filesystem;

// A home folder of its own; variables come from the map only.
struct Home {
  base::testutil::TempDir tmp{"kelvo-home"};
  std::map<std::string, std::string> vars;
  std::string path(std::string_view rel) const { return tmp.path() + "/" + std::string(rel); }
  // The lambda keeps a pointer to this Home, so the Home has to outlive the Env. A name missing
  // from vars reads as an empty string.
  Env env() const {
    return Env{tmp.path(), [this](const std::string& k) {
                 auto it = vars.find(k);
                 return it == vars.end() ? std::string() : it->second;
               },
               nullptr};
  }
  void dir(std::string_view rel) const { fs::create_directories(path(rel)); }
  void write(std::string_view rel, std::string_view data) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    // ASSERT_TRUE leaves this helper and not the calling test, which runs on after a failed write.
    ASSERT_TRUE(base::WriteFile(path(rel), data));
  }
  std::string read(std::string_view rel) const { return base::ReadFile(path(rel)).value_or("<absent>"); }
  // Every entry below the home: path, mode and bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(tmp.path())) {
      // Lstat does not follow symbolic links, so the mode recorded for a link is its own and not
      // its target's.
      auto st = base::Lstat(e.path().string());
      std::string v = std::to_string(st->mode);
      if (e.is_regular_file()) v += ":" + *base::ReadFile(e.path().string());
      out[e.path().string().substr(tmp.path().size())] = v;
    }
    return out;
  }
};

// The id has to be one LookupTarget knows, as the result is dereferenced unchecked. "claude" finds
// the target whose ID is claude-code.
const Target& T(std::string_view id) { return *LookupTarget(id); }

TEST(Install, MissingFolderCreatesNothing) {
  Home h;
  auto before = h.snapshot();
  auto [res, err] = Install(T("claude"), h.env(), "kelvo");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "configuration directory not found: " + h.path(".claude") +
                                ". Install Claude Code and run it once, then try again");
  EXPECT_TRUE(err->Is(ErrNoConfigDir()));
  EXPECT_EQ(h.snapshot(), before);
  // With no .claude folder the agent counts as absent, which asks for no action. A folder without
  // the hooks does ask for it, as the Qwen row at the end shows.
  Status s = StatusOf(T("claude"), h.env(), "kelvo");
  EXPECT_EQ(s.Verdict(), "not installed; Claude Code has not run here");
  EXPECT_FALSE(s.NeedsAction());
}

TEST(Install, HooksRoundTrip) {
  Home h;
  // Four-space indentation and 1.50 show what a rewrite keeps: the layout becomes two spaces,
  // while the number must stay 1.50 and not turn into 1.5.
  std::string user = "{\n    \"model\": \"opus\",\n    \"n\": 1.50\n}\n";
  h.write(".claude/settings.json", user);
  ::chmod(h.path(".claude/settings.json").c_str(), 0600);
  EXPECT_EQ(StatusOf(T("claude"), h.env(), "kelvo").Verdict(),
            "not installed: run kelvo integration install claude-code");

  auto [res, err] = Install(T("claude"), h.env(), "/opt/my kelvo");
  ASSERT_FALSE(err) << err->Message();
  EXPECT_TRUE(res.Changed);
  EXPECT_EQ(res.Paths, (std::vector<std::string>{h.path(".claude/settings.json")}));
  EXPECT_EQ(res.Backup, h.path(".claude/settings.json.kelvo.bak"));
  EXPECT_EQ(h.read(".claude/settings.json.kelvo.bak"), user);
  EXPECT_TRUE(h.read(".claude/settings.json").starts_with("{\n  \"model\": \"opus\",\n  \"n\": 1.50,\n  \"hooks\""));

  Status s = StatusOf(T("claude"), h.env(), "/opt/my kelvo");
  EXPECT_TRUE(s.Installed && s.Current);
  EXPECT_EQ(s.Verdict(), "installed, current (v3)");
  // Judged for another program: current for the one its hooks run.
  Status other = StatusOf(T("claude"), h.env(), "/usr/bin/kelvo");
  // Hooks that run a different program are installed but not current, yet state() stays kInstalled
  // and not kOutOfDate; the verdict names the program instead.
  EXPECT_TRUE(other.Installed);
  EXPECT_FALSE(other.Current);
  EXPECT_TRUE(other.OtherProgram);
  EXPECT_EQ(other.Program, "/opt/my kelvo");
  EXPECT_EQ(other.state(), State::kInstalled);
  EXPECT_EQ(other.Verdict(), "installed, current (v3), runs /opt/my kelvo");

  auto [again, err2] = Install(T("claude"), h.env(), "/opt/my kelvo");
  ASSERT_FALSE(err2);
  EXPECT_FALSE(again.Changed);

  auto [gone, err3] = Uninstall(T("claude"), h.env());
  ASSERT_FALSE(err3) << err3->Message();
  EXPECT_TRUE(gone.Changed);
  // The install reindented the file, so removal is held to the same JSON value and not to the same
  // bytes.
  EXPECT_TRUE(sameJSON(user, h.read(".claude/settings.json")));
  EXPECT_EQ(base::Stat(h.path(".claude/settings.json"))->Perm(), 0600u);
  ASSERT_EQ(gone.Notes.size(), 1u);
  EXPECT_NE(gone.Notes[0].find("settings.json.kelvo.bak"), std::string::npos);
}

TEST(Install, NewSettingsFilesArePrivate) {
  Home h;
  h.dir(".gemini");
  auto [res, err] = Install(T("gemini"), h.env(), "kelvo");
  ASSERT_FALSE(err) << err->Message();
  // There was no settings file to copy, so no backup is named, and the new file is readable by its
  // owner alone.
  EXPECT_EQ(base::Stat(h.path(".gemini/settings.json"))->Perm(), 0600u);
  EXPECT_TRUE(res.Backup.empty());
}

TEST(Install, PluginsAndRefusals) {
  Home h;
  h.dir(".config/amp/plugins");
  h.write(".config/amp/plugins/kelvo-agent-state.ts", "// mine");
  auto before = h.snapshot();
  // A file that has the plugin's name but not kelvo's marker stops the install, and removal passes
  // over it without an error.
  auto [res, err] = Install(T("amp"), h.env(), "kelvo");
  EXPECT_EQ(h.snapshot(), before);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), h.path(".config/amp/plugins/kelvo-agent-state.ts") +
                                " exists and was not written by kelvo, so it is left alone");
  auto [r2, e2] = Uninstall(T("amp"), h.env());
  EXPECT_FALSE(e2);
  EXPECT_EQ(h.read(".config/amp/plugins/kelvo-agent-state.ts"), "// mine");

  h.dir(".claude");
  h.write(".claude/settings.json", "{ not json");
  before = h.snapshot();
  // Text that does not parse is refused with the disk untouched, and status marks the row
  // Unreadable instead of failing.
  auto [r3, e3] = Install(T("claude"), h.env(), "kelvo");
  EXPECT_EQ(h.snapshot(), before);
  ASSERT_TRUE(e3);
  EXPECT_TRUE(e3->Message().ends_with(". It was left unchanged")) << e3->Message();
  EXPECT_TRUE(StatusOf(T("claude"), h.env(), "kelvo").Unreadable);

  h.write(".claude/settings.json", "{}");
  before = h.snapshot();
  // The length 11 carries the NUL along: 8 characters of /bin/kel, the NUL, and the 2 of vo. Built
  // from the literal alone, the string would end at /bin/kel.
  auto [r4, e4] = Install(T("claude"), h.env(), std::string("/bin/kel\0vo", 11));
  EXPECT_EQ(h.snapshot(), before);
  ASSERT_TRUE(e4);
  EXPECT_EQ(e4->Message(),
            "the kelvo program path holds a NUL, which no file's path can; a hook would run the "
            "path cut there");
}

TEST(Install, OpencodeRemovalOrder) {
  Home h;
  h.dir(".config/opencode");
  auto [res, err] = Install(T("opencode"), h.env(), "kelvo");
  ASSERT_FALSE(err) << err->Message();
  EXPECT_EQ(res.Paths.size(), 3u);
  EXPECT_TRUE(res.Backup.empty());
  // A new plugin file gets 0644, where a new settings file gets 0600.
  EXPECT_EQ(base::Stat(res.Paths[0])->Perm(), 0644u);
  EXPECT_TRUE(StatusOf(T("opencode"), h.env(), "kelvo").Current);
  auto [gone, e2] = Uninstall(T("opencode"), h.env());
  ASSERT_FALSE(e2);
  // Order is part of this check: the two files inside the plugin's folder go before the
  // kelvo-agent-state.js beside it, and the emptied folder must be gone afterwards.
  EXPECT_EQ(gone.Paths, (std::vector<std::string>{
                            h.path(".config/opencode/plugins/kelvo-agent-state/tui.js"),
                            h.path(".config/opencode/plugins/kelvo-agent-state/index.js"),
                            h.path(".config/opencode/plugins/kelvo-agent-state.js")}));
  EXPECT_FALSE(fs::exists(h.path(".config/opencode/plugins/kelvo-agent-state")));
}

// Pi and oh-my-pi can be pointed at one agent folder through PI_CODING_AGENT_DIR, so an install
// has to refuse a folder that shows signs of the other agent.
TEST(Install, PiGuards) {
  struct Case {
    std::string name, target;
    std::map<std::string, std::string> vars;
    std::string file;  // made in the folder first
    bool refused;
  };
  for (const Case& c : std::vector<Case>{
           {"omp's file there", "pi", {}, "extensions/kelvo-omp-agent-state.ts", true},
           {"KELVO_AGENT names omp", "pi", {{"KELVO_AGENT", "oh-my-pi"}}, "", true},
           {"config.yml there", "pi", {}, "config.yml", true},
           {"a folder of its own", "pi", {}, "", false},
           {"pi's file there for omp", "omp", {}, "extensions/kelvo-agent-state.ts", true},
       }) {
    Home h;
    h.vars = c.vars;
    // Set after the case's variables are copied in, because that copy replaces the whole map.
    h.vars["PI_CODING_AGENT_DIR"] = h.path("agent");
    h.dir("agent");
    if (!c.file.empty()) h.write("agent/" + c.file, "// KELVO_INTEGRATION_ID=x");
    auto before = h.snapshot();
    auto [res, err] = Install(T(c.target), h.env(), "kelvo");
    // The "a folder of its own" case is the control: an empty folder with no sign of oh-my-pi must
    // be accepted.
    EXPECT_EQ(err.has_value(), c.refused) << c.name;
    if (c.refused) {
      EXPECT_EQ(h.snapshot(), before) << c.name;
    }
    if (err && c.refused) {
      EXPECT_NE(err->Message().find("Refusing to install"), std::string::npos) << c.name;
    }
  }
  // Here the path itself gives oh-my-pi away: .omp/agent is empty and KELVO_AGENT is not set.
  Home h;
  h.dir(".omp/agent");
  h.vars["PI_CODING_AGENT_DIR"] = h.path(".omp/agent");
  auto [res, err] = Install(T("pi"), h.env(), "kelvo");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), h.path(".omp/agent") +
                                " is oh-my-pi's agent directory. Refusing to install Pi there. "
                                "Unset PI_CODING_AGENT_DIR or choose the intended agent directory");
}

TEST(Install, CodexNotes) {
  struct Case {
    std::string toml;
    bool note;
  };
  // Hooks count as off when the features table holds the boolean false. A trailing comment or the
  // dotted spelling makes no difference, while the string "false" or a hooks key in another table
  // does not count.
  for (const Case& c : std::vector<Case>{{"[features]\nhooks = false # off\n", true},
                                         {"[features]\nhooks = \"false\"\n", false},
                                         {"features.hooks = false\n", true},
                                         {"[other]\nhooks = false\n", false}}) {
    EXPECT_EQ(codexHooksDisabled(c.toml), c.note) << c.toml;
  }
  Home h;
  h.write(".codex/config.toml", "[features]\nhooks = false\n");
  // Turned-off hooks do not stop the install; the result just carries a note.
  auto [res, err] = Install(T("codex"), h.env(), "kelvo");
  ASSERT_FALSE(err) << err->Message();
  ASSERT_EQ(res.Notes.size(), 1u);
  EXPECT_EQ(res.Notes[0], "hooks are turned off in " + h.path(".codex/config.toml") +
                              " ([features] hooks = false), so Codex runs none of them.");
}

TEST(Install, StatusRowJSON) {
  Home h;
  h.dir(".qwen");
  Status s = StatusOf(T("qwen"), h.env(), "kelvo");
  auto j = base::json::Marshal(s);
  ASSERT_TRUE(j);
  // Comparing the whole text fixes the field order too. A version of 0 and the unset notes, mcp,
  // status_line and skill are dropped by omitempty, while false stays for fields without it, such
  // as installed.
  EXPECT_EQ(*j, "{\"harness\":\"qwen\",\"name\":\"Qwen Code\",\"path\":\"" +
                    h.path(".qwen/settings.json") +
                    "\",\"reports\":\"state\",\"config_dir_exists\":true,\"installed\":false,"
                    "\"current\":false,\"want_version\":2,\"binary\":\"qwen\",\"kelvo_on_path\":"
                    "false}");
  EXPECT_TRUE(s.NeedsAction());
}

}  // namespace
}  // namespace kelvo::integration
