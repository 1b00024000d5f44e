/*
 * Runs the built command as a child process and checks its exit codes, its output and the files it
 * leaves. Each test has a temporary HOME, passed in an environment that holds nothing else, so the
 * settings of the user running the tests play no part. The tests go through a full cycle: install,
 * look at the status, uninstall, and look again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo {
namespace {

using nlohmann::json;
using testing::EnvList;
using testing::kBin;

// The command line under an environment of exactly `env` (as env -i would give it).
base::ProcessResult RunCli(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env) {
  // args starts after the program name. The deadline keeps a hanging command from blocking the
  // run, and a process that could not be run fails the test and gives back an empty result.
  base::ProcessSpec spec;
  spec.argv = {kBin};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = EnvList(env);
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(30));
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r.has_value());
  return r ? *r : base::ProcessResult{};
}

TEST(IntegrationCli, InstallStatusUninstall) {
  base::testutil::TempDir tmp("kelvo-integ");
  std::string home = tmp.path() + "/home";
  // The agent's folder has to exist beforehand, since install refuses an agent without one, as
  // codex shows below.
  std::filesystem::create_directories(home + "/.claude");
  std::string user = "{\"model\": \"opus\"}\n";
  ASSERT_TRUE(base::WriteFile(home + "/.claude/settings.json", user));
  std::map<std::string, std::string> env = {{"HOME", home}};

  auto status = RunCli({"integration", "status", "--json"}, env);
  ASSERT_EQ(status.exit_code, 0) << status.stderr_data;
  json rows = json::parse(status.stdout_data);
  // Status without agents gives a row for every known one.
  ASSERT_EQ(rows.size(), 19u);
  EXPECT_EQ(rows[0]["harness"], "claude-code");
  EXPECT_TRUE(rows[0]["config_dir_exists"].get<bool>());
  EXPECT_FALSE(rows[0]["installed"].get<bool>());

  // "claude" and "claude-code" reach the same agent.
  auto in = RunCli({"integration", "install", "claude", "--json"}, env);
  ASSERT_EQ(in.exit_code, 0) << in.stderr_data;
  json res = json::parse(in.stdout_data);
  EXPECT_TRUE(res["changed"].get<bool>());
  // A settings file was already there, so install keeps a copy of it.
  EXPECT_EQ(res["backup"], home + "/.claude/settings.json.kelvo.bak");

  status = RunCli({"integration", "status", "--json", "claude-code"}, env);
  rows = json::parse(status.stdout_data);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]["installed"].get<bool>());
  EXPECT_TRUE(rows[0]["current"].get<bool>());
  // The command finds its own path through /proc/self/exe, so kBin must be that resolved path.
  EXPECT_EQ(rows[0]["program"], std::string(kBin));

  // codex is known but has no folder in this home, so the step fails with 1. "vim" is not known at
  // all, which is a usage error and gives 2.
  auto missing = RunCli({"integration", "install", "codex"}, env);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.stderr_data.find("configuration directory not found"), std::string::npos);
  EXPECT_EQ(RunCli({"integration", "install", "vim"}, env).exit_code, 2);

  auto out = RunCli({"integration", "uninstall", "claude-code"}, env);
  ASSERT_EQ(out.exit_code, 0) << out.stderr_data;
  // Compared as parsed JSON: the user's setting must survive, but the layout of the text may
  // differ.
  json back = json::parse(*base::ReadFile(home + "/.claude/settings.json"));
  EXPECT_EQ(back, json::parse(user));
}

TEST(IntegrationCli, ExtrasAndSkill) {
  base::testutil::TempDir tmp("kelvo-integ");
  std::string home = tmp.path() + "/home";
  std::filesystem::create_directories(home + "/.claude");
  std::map<std::string, std::string> env = {{"HOME", home}};
  auto in = RunCli({"integration", "install", "claude", "--mcp", "--statusline", "--skill"}, env);
  ASSERT_EQ(in.exit_code, 0) << in.stderr_data;
  json rows = json::parse(RunCli({"integration", "status", "--json", "claude"}, env).stdout_data);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]["mcp"]["current"].get<bool>());
  EXPECT_TRUE(rows[0]["status_line"]["current"].get<bool>());
  EXPECT_TRUE(rows[0]["skill"]["current"].get<bool>());
  // Uninstall is given no options and still has to take out all three extras.
  ASSERT_EQ(RunCli({"integration", "uninstall", "claude"}, env).exit_code, 0);
  rows = json::parse(RunCli({"integration", "status", "--json", "claude"}, env).stdout_data);
  EXPECT_FALSE(rows[0]["installed"].get<bool>());
  EXPECT_FALSE(rows[0]["mcp"]["installed"].get<bool>());
  EXPECT_FALSE(rows[0]["skill"]["installed"].get<bool>());
  // The skill's folder itself must go, not just its content.
  EXPECT_FALSE(std::filesystem::exists(home + "/.claude/skills/kelvo"));

  auto core = RunCli({"--skill"}, env);
  EXPECT_EQ(core.exit_code, 0);
  EXPECT_TRUE(core.stdout_data.starts_with("---\nname: kelvo\n"));
  auto topic = RunCli({"--skill", "tmux"}, env);
  EXPECT_EQ(topic.exit_code, 0);
  EXPECT_NE(topic.stdout_data.find("tmux"), std::string::npos);
  auto none = RunCli({"--skill", "nope"}, env);
  EXPECT_EQ(none.exit_code, 2);
  // "agents-off" is one of the topics listed when the name is unknown.
  EXPECT_NE(none.stderr_data.find("agents-off"), std::string::npos);
}

}  // namespace
}  // namespace standin::kelvo
