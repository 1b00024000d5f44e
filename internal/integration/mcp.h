#pragma once

// kelvo as an MCP tool server of four agents: one entry named "kelvo" in a JSON file, or a
// marked block in Codex's TOML file.

#include <string>
#include <vector>

#include "base/json.h"
#include "internal/integration/safewrite.h"
#include "internal/integration/targets.h"

namespace kelvo::integration {

inline constexpr std::string_view kMCPBegin =
    "# >>> kelvo mcp: managed by kelvo integration install --mcp, removed by uninstall";
inline constexpr std::string_view kMCPEnd = "# <<< kelvo mcp";

struct MCPStatus {
  bool Supported = false;
  std::string Path;
  bool Installed = false;
  bool Current = false;
  bool Write = false;
  int Version = 0;
  bool Foreign = false;
  bool operator==(const MCPStatus&) const = default;
};

BASE_JSON_FIELDS(MCPStatus, (Supported, "supported"), (Path, "path", omitempty),
                 (Installed, "installed"), (Current, "current"), (Write, "write", omitempty),
                 (Version, "version", omitempty), (Foreign, "foreign", omitempty))

bool SupportsMCP(const Target& t);
// Empty when not supported.
std::string MCPPath(const Target& t, const Env& env);
std::vector<std::string> MCPArgs(bool write);

outcome InstallMCP(const Target& t, const Env& env, const std::string& kelvo, bool write);
outcome UninstallMCP(const Target& t, const Env& env);
MCPStatus MCPState(const Target& t, const Env& env, const std::string& kelvo);

}  // namespace kelvo::integration
