#pragma once

// Installing, removing and reporting one agent's integration. An install plans every file in
// memory and writes only when all can be edited; each write goes through writeAtomic.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "internal/integration/mcp.h"
#include "internal/integration/skill.h"
#include "internal/integration/statusline.h"
#include "internal/integration/targets.h"

namespace kelvo::integration {

// "configuration directory not found".
const base::Error& ErrNoConfigDir();

enum class State { kInstalled = 0, kOutOfDate = 1, kNotInstalled = 2, kAgentAbsent = 3 };
std::string_view String(State s);

// One target's report row.
struct Status {
  std::string Harness;
  std::string Name;
  std::string Path;
  std::string Reports;
  bool ConfigDirExists = false;
  bool Installed = false;
  bool Current = false;
  int Version = 0;
  int WantVersion = 0;
  std::string Binary;
  std::string BinaryPath;
  std::string Program;
  bool OtherProgram = false;
  bool Unreadable = false;
  bool KelvoOnPath = false;
  std::vector<std::string> Notes;
  std::optional<MCPStatus> MCP;
  std::optional<StatusLineStatus> StatusLine;
  std::optional<SkillStatus> Skill;

  State state() const;
  bool NeedsAction() const;
  std::string InstallProgram(const std::string& fallback) const;
  std::string Verdict() const;
};

BASE_JSON_FIELDS(Status, (Harness, "harness"), (Name, "name"), (Path, "path"),
                 (Reports, "reports"), (ConfigDirExists, "config_dir_exists"),
                 (Installed, "installed"), (Current, "current"), (Version, "version", omitempty),
                 (WantVersion, "want_version"), (Binary, "binary"),
                 (BinaryPath, "binary_path", omitempty), (Program, "program", omitempty),
                 (OtherProgram, "other_program", omitempty),
                 (Unreadable, "unreadable", omitempty), (KelvoOnPath, "kelvo_on_path"),
                 (Notes, "notes", omitempty), (MCP, "mcp", omitempty),
                 (StatusLine, "status_line", omitempty), (Skill, "skill", omitempty))

BASE_JSON_FIELDS(Result, (Harness, "harness"), (Path, "path"), (Changed, "changed"),
                 (Paths, "paths", omitempty), (Backup, "backup", omitempty),
                 (Notes, "notes", omitempty), (notWritten, "-"))

outcome Install(const Target& t, const Env& env, const std::string& kelvo);
outcome Uninstall(const Target& t, const Env& env);
Status StatusOf(const Target& t, const Env& env, const std::string& kelvo);

// One step of removing everything: Part is empty for the hooks, then "status line",
// "MCP server" or "skill".
struct RemovalStep {
  std::string Part;
  Result Res;
  std::optional<base::Error> Err;
};
std::vector<RemovalStep> UninstallAll(const Target& t, const Env& env);

// A program path with a NUL, which no file's path holds, is refused.
std::optional<base::Error> checkProgram(std::string_view kelvo);

// The note of a removal that leaves a backup (backups may hold secrets).
std::string backupNote(const std::string& path);

// Whether Codex's config.toml turns hooks off.
bool codexHooksDisabled(std::string_view text);
// The programs the target's files run, in order of first appearance.
std::vector<std::string> installedPrograms(const Target& t, const std::vector<content>& files);

// The environment of this process.
Env processEnv();

}  // namespace kelvo::integration
