/*
 * Registers and removes the kelvo MCP server in temporary home folders and checks the resulting
 * file text, messages and MCPState. The three tests follow the formats: Claude's JSON through a
 * full round trip, foreign entries and the other JSON shapes, and Codex's TOML block. Within a
 * test the steps build on one Home, so a later check depends on the files left by earlier ones.
 */
#include "internal/integration/mcp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/integration/formats.h"

namespace kelvo::integration {
namespace {

namespace fs = std::filesystem;

struct Home {
  base::testutil::TempDir tmp{"kelvo-mcp"};
  std::string path(std::string_view rel) const { return tmp.path() + "/" + std::string(rel); }
  // No variable lookup is given, so paths such as .claude.json come out below the temporary home.
  Env env() const { return Env{tmp.path(), nullptr, nullptr}; }
  void write(std::string_view rel, std::string_view data) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    ASSERT_TRUE(base::WriteFile(path(rel), data));
  }
  std::string read(std::string_view rel) const { return base::ReadFile(path(rel)).value_or("<absent>"); }
};

const Target& T(std::string_view id) { return *LookupTarget(id); }

TEST(MCP, ClaudeJSON) {
  Home h;
  // The install insists on this folder, although the file it writes lies beside it in the home.
  fs::create_directories(h.path(".claude"));
  auto [res, err] = InstallMCP(T("claude"), h.env(), "/bin/kelvo", false);
  ASSERT_FALSE(err) << err->Message();
  EXPECT_EQ(h.read(".claude.json"),
            "{\n  \"mcpServers\": {\n    \"kelvo\": {\n      \"args\": [\n        \"mcp\",\n"
            "        \"--integration\",\n        \"1\"\n      ],\n      \"command\": "
            "\"/bin/kelvo\",\n      \"type\": \"stdio\"\n    }\n  }\n}\n");
  EXPECT_EQ(base::Stat(h.path(".claude.json"))->Perm(), 0600u);
  EXPECT_TRUE(res.Backup.empty());

  // Switching --write on and off replaces kelvo's own entry, and status calls both forms current
  // because it reads the flag from the entry.
  ASSERT_FALSE(InstallMCP(T("claude"), h.env(), "/bin/kelvo", true).second);
  MCPStatus s = MCPState(T("claude"), h.env(), "/bin/kelvo");
  EXPECT_TRUE(s.Installed && s.Current && s.Write);
  EXPECT_EQ(s.Version, 1);
  ASSERT_FALSE(InstallMCP(T("claude"), h.env(), "/bin/kelvo", false).second);
  s = MCPState(T("claude"), h.env(), "/bin/kelvo");
  EXPECT_TRUE(s.Current);
  EXPECT_FALSE(s.Write);

  auto [gone, e2] = UninstallMCP(T("claude"), h.env());
  ASSERT_FALSE(e2);
  EXPECT_TRUE(gone.Changed);
  // Removing the last server drops mcpServers as well; the file itself stays, holding an empty
  // object.
  EXPECT_EQ(h.read(".claude.json"), "{}\n");
  auto [none, e3] = UninstallMCP(T("claude"), h.env());
  EXPECT_FALSE(none.Changed);
}

TEST(MCP, ForeignEntriesAndShapes) {
  Home h;
  fs::create_directories(h.path(".config/opencode"));
  // This entry has a program but no arguments, so it fails the ours() test and counts as foreign.
  h.write(".config/opencode/opencode.json", "{\"theme\": \"x\", \"mcp\": {\"kelvo\": {\"command\": [\"kelvo\"]}}}");
  auto [res, err] = InstallMCP(T("opencode"), h.env(), "kelvo", false);
  ASSERT_TRUE(err);
  // Two layers make up this message: editMCPJSON words the reason, and mcpPlan puts the path
  // before it and "It was left unchanged" after it.
  EXPECT_EQ(err->Message(), h.path(".config/opencode/opencode.json") +
                                ": its mcp server \"kelvo\" was not written by kelvo, so it is "
                                "left alone. It was left unchanged");
  EXPECT_TRUE(MCPState(T("opencode"), h.env(), "kelvo").Foreign);
  EXPECT_FALSE(UninstallMCP(T("opencode"), h.env()).first.Changed);

  h.write(".config/opencode/opencode.json", "{\"theme\": \"x\"}");
  // The content plays no part in the note about two files; opencode.jsonc just has to exist.
  h.write(".config/opencode/opencode.jsonc", "{}");
  auto [r2, e2] = InstallMCP(T("opencode"), h.env(), "kelvo", false);
  ASSERT_FALSE(e2) << e2->Message();
  EXPECT_NE(h.read(".config/opencode/opencode.json").find("\"command\": [\n        \"kelvo\",\n        \"mcp\""),
            std::string::npos);
  ASSERT_EQ(r2.Notes.size(), 1u);

  // The folder check comes before the check for MCP support, so without .factory another error
  // would be returned.
  fs::create_directories(h.path(".factory"));
  auto [r3, e3] = InstallMCP(T("droid"), h.env(), "kelvo", false);
  ASSERT_TRUE(e3);
  EXPECT_EQ(e3->Message(), "kelvo cannot register an MCP server with Droid. It can with "
                           "claude-code, codex, gemini-cli, opencode");

  // Three arguments with "mcp" first and the flag present make this kelvo's entry. Nothing follows
  // --integration, so the version stays 0, and the extra "x" keeps it from being current.
  h.write(".gemini/settings.json", "{\"mcpServers\": {\"kelvo\": {\"command\": \"kelvo\", \"args\": [\"mcp\", \"x\", \"--integration\"]}}}");
  MCPStatus s = MCPState(T("gemini"), h.env(), "kelvo");
  EXPECT_TRUE(s.Installed);
  EXPECT_FALSE(s.Current);
  EXPECT_EQ(s.Version, 0);
}

TEST(MCP, CodexTOML) {
  Home h;
  h.write(".codex/config.toml", "model = \"o3\"\n");
  auto [res, err] = InstallMCP(T("codex"), h.env(), "/bin/kelvo", false);
  ASSERT_FALSE(err) << err->Message();
  EXPECT_EQ(h.read(".codex/config.toml"),
            "model = \"o3\"\n\n" + std::string(kMCPBegin) +
                "\n[mcp_servers.kelvo]\ncommand = \"/bin/kelvo\"\nargs = [\"mcp\", "
                "\"--integration\", \"1\"]\n" + std::string(kMCPEnd) + "\n");
  EXPECT_EQ(res.Backup, h.path(".codex/config.toml.kelvo.bak"));
  EXPECT_TRUE(MCPState(T("codex"), h.env(), "/bin/kelvo").Current);
  ASSERT_FALSE(UninstallMCP(T("codex"), h.env()).second);
  // Removal gives back the exact bytes, so the blank line added before the block has to go with
  // it.
  EXPECT_EQ(h.read(".codex/config.toml"), "model = \"o3\"\n");

  // The first spelling is caught by the table pattern. The other two pass it and are refused when
  // checkToml reads the user's text and the new block together.
  for (std::string foreign : {"[mcp_servers . 'kelvo']\ncommand = \"x\"\n",
                              "mcp_servers.kelvo = { command = \"x\" }\n",
                              "[mcp_servers]\nkelvo = { command = \"x\" }\n"}) {
    h.write(".codex/config.toml", foreign);
    auto [r, e] = InstallMCP(T("codex"), h.env(), "/bin/kelvo", false);
    EXPECT_TRUE(e) << foreign;
    EXPECT_EQ(h.read(".codex/config.toml"), foreign);
  }
  h.write(".codex/config.toml", "[mcp_servers.kelvo]\ncommand = \"x\"\n");
  EXPECT_TRUE(MCPState(T("codex"), h.env(), "kelvo").Foreign);

  // A begin marker with no end makes both edits fail, while status, which has no error to return,
  // says not installed.
  h.write(".codex/config.toml", std::string(kMCPBegin) + "\n");
  EXPECT_TRUE(InstallMCP(T("codex"), h.env(), "k", false).second);
  EXPECT_TRUE(UninstallMCP(T("codex"), h.env()).second);
  EXPECT_FALSE(MCPState(T("codex"), h.env(), "k").Installed);
}

}  // namespace
}  // namespace kelvo::integration
