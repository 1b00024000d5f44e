/*
 * Checks the agent table through its public functions: name lookup, configuration folders, shell
 * quoting, and the hook and plugin files rendered for several agents. envWith supplies a made-up
 * environment and T turns an id or alias into its table entry, so the cases stay short. Many
 * expected texts are literal, down to indentation, key order and integration version, so a change
 * to the table or a renderer has to be matched here.
 */
#include "internal/integration/targets.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/json.h"
#include "internal/integration/formats.h"

namespace kelvo::integration {
namespace {

// The lambda captures its own copy of the map, so the Env outlives the argument. A variable
// missing from the map reads as empty.
Env envWith(std::map<std::string, std::string> vars) {
  return Env{"/home/u", [vars](const std::string& k) {
               auto it = vars.find(k);
               return it == vars.end() ? std::string() : it->second;
             },
             nullptr};
}

// Dereferences the lookup result directly, so the name must be one the table knows.
const Target& T(std::string_view id) { return *LookupTarget(id); }

TEST(Targets, TableAndAliases) {
  ASSERT_EQ(targets().size(), 19u);
  EXPECT_EQ(targets().front().ID, "claude-code");
  EXPECT_EQ(targets().back().ID, "qwen");
  struct Case {
    std::string typed, id;
  };
  // Surrounding spaces and letter case are ignored; the other rows are aliases that differ from
  // the id they lead to.
  for (const Case& c : std::vector<Case>{{"  Claude ", "claude-code"},
                                         {"CLAUDECODE", "claude-code"},
                                         {"cursor", "cursor-agent"},
                                         {"factory", "droid"},
                                         {"agy", "antigravity"},
                                         {"oh-my-pi", "omp"}}) {
    const Target* t = LookupTarget(c.typed);
    ASSERT_NE(t, nullptr) << c.typed;
    EXPECT_EQ(t->ID, c.id);
  }
  EXPECT_EQ(LookupTarget("vim"), nullptr);
  EXPECT_EQ(T("claude").Events.size(), 14u);
  // Picks the event by position, so reordering qwen's events changes which one is checked.
  EXPECT_EQ(T("qwen").Events[3].Timeout, 310000);
}

TEST(Targets, ConfigFolders) {
  struct Case {
    std::string id;
    std::map<std::string, std::string> vars;
    std::string want;  // empty: refused
  };
  // A blank variable counts as unset. "~name" is not expanded and is therefore refused as
  // relative, whereas a relative XDG_CONFIG_HOME such as "~/cfg" falls back to the .config folder
  // in home.
  for (const Case& c : std::vector<Case>{
           {"claude-code", {{"CLAUDE_CONFIG_DIR", "~"}}, "/home/u"},
           {"claude-code", {{"CLAUDE_CONFIG_DIR", "~/x"}}, "/home/u/x"},
           {"claude-code", {{"CLAUDE_CONFIG_DIR", "   "}}, "/home/u/.claude"},
           {"claude-code", {{"CLAUDE_CONFIG_DIR", "/abs/c"}}, "/abs/c"},
           {"claude-code", {{"CLAUDE_CONFIG_DIR", "rel/c"}}, ""},
           {"claude-code", {{"CLAUDE_CONFIG_DIR", "~name"}}, ""},
           {"opencode", {{"XDG_CONFIG_HOME", "~/cfg"}}, "/home/u/.config/opencode"},
           {"crush", {{"XDG_CONFIG_HOME", "/x"}}, "/x/crush"},
           {"devin", {}, "/home/u/.config/devin"},
           {"antigravity", {}, "/home/u/.gemini/config"},
           {"pi", {{"PI_CODING_AGENT_DIR", "/p"}}, "/p"},
           {"omp", {{"PI_CODING_AGENT_DIR", "/p"}}, "/p"},
           {"omp", {}, "/home/u/.omp/agent"},
       }) {
    auto dir = T(c.id).ConfigDir(envWith(c.vars));
    if (c.want.empty()) {
      ASSERT_FALSE(dir) << c.id;
      // Both refused rows set this variable; a refused row for another agent would need its own
      // variable name here.
      EXPECT_NE(dir.error().Message().find("CLAUDE_CONFIG_DIR"), std::string::npos);
    } else {
      ASSERT_TRUE(dir) << c.id << " " << dir.error().Message();
      EXPECT_EQ(*dir, c.want) << c.id;
    }
  }
  // Without an absolute home nothing is looked for relative to the working folder.
  for (const char* id : {"claude", "gemini", "opencode"}) {
    EXPECT_FALSE(T(id).ConfigDir(Env{"", nullptr, nullptr})) << id;
  }
  // An absolute variable is enough by itself: the empty home is not needed to answer "/c".
  EXPECT_EQ(*T("claude").ConfigDir(Env{"", [](const std::string&) { return std::string("/c"); }, nullptr}), "/c");
  // A missing Getenv reads every variable as empty.
  EXPECT_EQ(*T("codex").Path(Env{"/h", nullptr, nullptr}), "/h/.codex/hooks.json");
  EXPECT_EQ(T("hermes").Paths(envWith({}))->size(), 3u);
}

TEST(Targets, ShellWords) {
  for (std::string s : {"/usr/bin/kelvo", "/my kelvo", "~/bin/kelvo", "", "it's", "a\nb",
                        "/x/$HOME/\"q\""}) {
    std::string w = shellWord(s);
    EXPECT_EQ(unshellWord(w), s) << s;
  }
  EXPECT_EQ(shellWord("/usr/bin/kelvo"), "/usr/bin/kelvo");
  EXPECT_EQ(shellWord("/my kelvo"), "'/my kelvo'");
  EXPECT_EQ(shellWord(""), "''");
  // A quote inside the word closes the quoting, is written as \' and opens it again.
  EXPECT_EQ(shellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(shellWord("a\tb"), "'a\tb'");
  // Double-quoted words are read back too, with \" giving a plain quote.
  EXPECT_EQ(unshellWord("\"a\\\"b\""), "a\"b");
  EXPECT_EQ(HookCommand("kelvo", "claude-code", 3), "kelvo agent-hook claude-code --integration 3");
}

TEST(Targets, Renderers) {
  auto oc = renderOpenCodePlugin(T("opencode"), "/usr/bin/kelvo");
  ASSERT_TRUE(oc) << oc.error().Message();
  EXPECT_TRUE(oc->ends_with(
      "\nexport default {\n  id: \"kelvo-agent-state-v1\",\n  server: KelvoAgentState,\n"
      "  setup() {},\n};\n"));
  EXPECT_NE(oc->find("const KELVO = \"/usr/bin/kelvo\";"), std::string::npos);

  // render belongs to ownedFile, not to the fileFormat interface, hence the cast; it would give
  // null for another kind of format.
  auto* kiloFmt = dynamic_cast<const ownedFile*>(T("kilo").format.get());
  auto kilo = kiloFmt->render(T("kilo"), "kelvo");
  ASSERT_TRUE(kilo);
  EXPECT_EQ(kilo->find("export default"), std::string::npos);
  EXPECT_NE(kilo->find("KELVO_INTEGRATION_ID=kilo"), std::string::npos);
  EXPECT_NE(kilo->find("const VERSION = \"5\""), std::string::npos);

  auto* cop = dynamic_cast<const ownedFile*>(T("copilot").format.get());
  auto c = cop->render(T("copilot"), "/my kelvo");
  ASSERT_TRUE(c);
  base::json::Value v;
  // Parsing proves the text is valid JSON; the literal checks after it pin the layout.
  ASSERT_TRUE(base::json::Unmarshal(*c, v));
  EXPECT_TRUE(c->starts_with("{\n  \"version\": 1,\n  \"hooks\": {\n"));
  EXPECT_NE(c->find("\"bash\": \"'/my kelvo' agent-hook copilot --integration 2\""), std::string::npos);
  // PowerShell needs the & operator to run a quoted path as a command.
  EXPECT_NE(c->find("\"powershell\": \"& '/my kelvo' agent-hook"), std::string::npos);

  // Installing from no content must produce the complete file, version member included.
  auto cursor = T("cursor-agent").format->apply(T("cursor-agent"), std::nullopt, "kelvo", true);
  ASSERT_TRUE(cursor);
  EXPECT_TRUE(cursor->out->starts_with("{\n  \"version\": 1,\n  \"hooks\": {\n    \"sessionStart\": [\n      {\n        \"command\": \"kelvo agent-hook cursor-agent --integration 2\"\n      }\n"));
  EXPECT_EQ(cursor->out->find("timeout"), std::string::npos);
  auto crush = T("crush").format->apply(T("crush"), std::nullopt, "kelvo", true);
  EXPECT_NE(crush->out->find("\"command\": \"kelvo agent-hook crush --integration 1\",\n        \"name\": \"kelvo\",\n        \"timeout\": 5"), std::string::npos);
  // Every template of the archive names its target once rendered.
  EXPECT_EQ(assets().size(), 8u);
}

}  // namespace
}  // namespace kelvo::integration
