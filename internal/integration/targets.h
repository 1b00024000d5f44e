#pragma once

// The agents kelvo wires itself into: where each keeps its settings, which events it
// registers, and how each of its files is edited.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/integration/ordered.h"
#include "internal/integration/safewrite.h"

namespace kelvo::integration {

// The environment every operation runs in.
struct Env {
  std::string Home;
  std::function<std::string(const std::string&)> Getenv;            // may be unset
  std::function<base::Result<std::string>(const std::string&)> LookPath;  // may be unset

  std::string get(const std::string& name) const { return Getenv ? Getenv(name) : ""; }
};

struct Target;

struct applyResult {
  content out;
  bool changed = false;
  bool remove = false;
};

struct fileState {
  bool installed = false;
  bool current = false;
  int version = 0;
};

// How one file of a target is edited; errors come without the path, which the caller adds.
class fileFormat {
 public:
  virtual ~fileFormat() = default;
  virtual base::Result<applyResult> apply(const Target& t, const content& have,
                                          std::string_view kelvo, bool install) const = 0;
  virtual base::Result<fileState> state(const Target& t, const content& have,
                                        std::string_view kelvo) const = 0;
  // The whole file is ours.
  virtual bool owned() const { return false; }
};

struct extraFile {
  std::string file;
  std::shared_ptr<const fileFormat> format;
};

struct Target {
  std::string ID;
  std::string Name;
  std::string Binary;
  int Version = 0;
  std::string Source;   // where the agent documents the format, for maintainers
  std::string Reports;  // "state" or "session"
  std::function<base::Result<std::string>(const Env&)> configDir;
  std::string File;
  std::vector<HookEvent> Events;
  std::shared_ptr<const fileFormat> format;
  std::vector<extraFile> extra;
  std::string ownedDir;

  // The configuration folder; an error names a relative agent variable.
  base::Result<std::string> ConfigDir(const Env& env) const { return configDir(env); }
  base::Result<std::string> Path(const Env& env) const;
  base::Result<std::vector<std::string>> Paths(const Env& env) const;
};

// The nineteen targets, in their fixed order.
const std::vector<Target>& targets();
const Target* LookupTarget(std::string_view name);
std::optional<std::string> Canonical(std::string_view name);

// Where Claude Code stores a granted permission, and further payload keys that carry a
// session identity.
const std::map<std::string, std::string>& claudeDestinations();
const std::map<std::string, std::vector<std::string>>& identitySessionKeys();

std::string HookCommand(std::string_view kelvo, std::string_view id, int version);
std::string shellWord(std::string_view s);
std::string unshellWord(std::string_view s);

// The folder an agent variable names ("~" and "~/" expanded), else home joined with def.
// A relative value is refused: it would depend on where kelvo happens to run.
base::Result<std::string> dirFromEnv(const Env& env, const std::string& var, std::string_view def);
// XDG_CONFIG_HOME joined with name when it is absolute, else home/.config/name.
std::string xdgConfig(const Env& env, std::string_view name);

// The agent variables that may name folders outside the home folder.
const std::vector<std::string>& agentDirVariables();
// The home folder and every folder an agent variable names absolutely.
writeRoots rootsOf(const Env& env);

// The plugin templates built into the program, by archive name.
const std::map<std::string, std::string>& assets();

using renderFunc = std::function<base::Result<std::string>(const Target&, std::string_view kelvo)>;
renderFunc renderTemplate(std::string name);
base::Result<std::string> renderOpenCodePlugin(const Target& t, std::string_view kelvo);

}  // namespace kelvo::integration
