/*
 * Holds the table of supported agents and the helpers that find their folders and build the
 * commands and files written there. A name passes through Canonical to an ID, and LookupTarget
 * turns the ID into an entry of a table built once. An entry's ConfigDir function resolves the
 * folder from the environment at the time of the call, and its format object decides how the file
 * is edited or rendered. Templates come from an embedded archive that is unpacked on first use.
 * rootsOf lists the folders handed to the file writer, so its variable list must keep pace with
 * the table.
 */
#include "internal/integration/targets.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/embed.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/json.h"
#include "base/once.h"
#include "base/textutil.h"
#include "internal/integration/formats.h"
#include "internal/tarpack/tarpack.h"

namespace kelvo::integration {

// Declared outside the unnamed namespace, since inside it the name would refer to a different,
// file-local function.
const base::embed::FS& AssetData();

namespace {

using base::filepath::Join;

std::function<base::Result<std::string>(const Env&)> fromVar(std::string var, std::string def) {
  // The strings are captured by value because the function lives on in the table after this call
  // has returned. The environment is read when it is called, not when the table is built.
  return [var = std::move(var), def = std::move(def)](const Env& env) {
    return dirFromEnv(env, var, def);
  };
}

// Folders are never looked for relative to wherever kelvo happens to run.
base::Status homeSet(const Env& env) {
  // An empty HOME fails here as well as a relative one.
  if (env.Home.starts_with('/')) return base::Ok();
  return base::Err("HOME is not set to an absolute folder, so kelvo cannot find the agents' "
                   "folders");
}

std::function<base::Result<std::string>(const Env&)> underHome(std::string def) {
  return [def = std::move(def)](const Env& env) -> base::Result<std::string> {
    TRY(homeSet(env));
    return Join({env.Home, def});
  };
}

std::function<base::Result<std::string>(const Env&)> xdg(std::string name) {
  return [name = std::move(name)](const Env& env) -> base::Result<std::string> {
    std::string dir = xdgConfig(env, name);
    // HOME matters only if the result is not absolute. With XDG_CONFIG_HOME set to /cfg, the
    // folder for amp is /cfg/amp even without a HOME.
    if (!dir.starts_with('/')) TRY(homeSet(env));
    return dir;
  };
}

// Gives all the named events one timeout. The unit is whatever the agent reads, so callers pass 5
// or 5000 for the same five seconds.
std::vector<HookEvent> each(std::initializer_list<const char*> names, int timeout) {
  std::vector<HookEvent> out;
  for (const char* n : names) out.push_back({n, timeout});
  return out;
}

// A hook file that belongs to kelvo outright, rendered whole.
renderFunc renderJSON(std::vector<std::pair<std::string, std::string>> top, entryFunc entry) {
  // The values in top are raw JSON, not strings to be quoted: the pair version and 1 comes out as
  // a number.
  return [top = std::move(top), entry = std::move(entry)](
             const Target& t, std::string_view kelvo) -> base::Result<std::string> {
    std::string command = HookCommand(kelvo, t.ID, t.Version);
    orderedObject hooks;
    // Each event gets a list with a single entry, since the file holds no one else's hooks.
    for (const HookEvent& ev : t.Events) hooks.set(ev.Name, "[" + entry(command, ev) + "]");
    orderedObject root;
    for (const auto& [k, v] : top) root.set(k, v);  // given in sorted order
    root.set("hooks", TRY(hooks.compact()));
    return root.render();
  };
}

std::string copilotEntry(std::string_view command, const HookEvent& ev) {
  // PowerShell reads a leading quoted string as a value and just prints it; the & operator makes
  // it run. A path with a space, quoted by shellWord, thus becomes & '/my kelvo' agent-hook and so
  // on, while a bare word is left alone.
  std::string ps = command.starts_with('"') || command.starts_with('\'')
                       ? "& " + std::string(command)
                       : std::string(command);
  return "{\"bash\":" + plainString(command) + ",\"powershell\":" + plainString(ps) +
         ",\"timeoutSec\":" + std::to_string(ev.Timeout) + ",\"type\":\"command\"}";
}

std::string grokEntry(std::string_view command, const HookEvent& ev) {
  // The command sits in an inner hooks list, one level deeper than in the flat entries.
  return "{\"hooks\":[{\"command\":" + plainString(command) +
         ",\"timeout\":" + std::to_string(ev.Timeout) + ",\"type\":\"command\"}]}";
}

std::string crushEntry(std::string_view command, const HookEvent& ev) {
  return "{\"command\":" + plainString(command) + ",\"name\":\"kelvo\",\"timeout\":" +
         std::to_string(ev.Timeout) + "}";
}

// The event is ignored, so no timeout is written and the 0 in the table entry for this agent has
// no effect.
std::string cursorEntry(std::string_view command, const HookEvent&) {
  return "{\"command\":" + plainString(command) + "}";
}

std::shared_ptr<const fileFormat> owned(renderFunc f) {
  return std::make_shared<ownedFile>(std::move(f));
}

// The entries are filled by position, so a field added to or moved within Target has to be carried
// through every one of them. Version ends up in the hook command and in the templates, where it
// tells which integration wrote the file.
std::vector<Target> buildTargets() {
  // The two hook formats differ in their matcher, empty or "*", and are shared by several entries,
  // so a change to either reaches all agents that use it.
  auto nested = std::make_shared<nestedHooks>("");
  auto star = std::make_shared<nestedHooks>("*");
  std::vector<Target> t;
  t.push_back({"claude-code", "Claude Code", "claude", 3,
               "Claude Code keeps hooks in settings.json as event, matcher group and command hook; "
               "timeouts in seconds",
               "state", fromVar("CLAUDE_CONFIG_DIR", ".claude"), "settings.json",
               {{"SessionStart", 5}, {"UserPromptSubmit", 5}, {"PreToolUse", 5},
                {"PermissionRequest", 310}, {"PostToolUse", 5}, {"PostToolUseFailure", 5},
                {"PermissionDenied", 5}, {"ElicitationResult", 5}, {"Notification", 5},
                {"Stop", 5}, {"StopFailure", 5}, {"SessionEnd", 5}, {"SubagentStart", 5},
                {"SubagentStop", 5}},
               nested, {}, ""});
  // Interrupt and SessionEnd get 2 seconds to stay below the cap of 3 named in the description.
  t.push_back({"codex", "Codex", "codex", 1,
               "Codex reads hooks.json in Claude Code's shape and caps the Interrupt and "
               "SessionEnd timeouts at 3 seconds",
               "state", fromVar("CODEX_HOME", ".codex"), "hooks.json",
               {{"SessionStart", 5}, {"UserPromptSubmit", 5}, {"PreToolUse", 5},
                {"PermissionRequest", 5}, {"PostToolUse", 5}, {"Stop", 5}, {"Interrupt", 2},
                {"SessionEnd", 2}},
               nested, {}, ""});
  // This agent counts in milliseconds, so 5000 is the same five seconds that others write as 5.
  t.push_back({"gemini-cli", "Gemini CLI", "gemini", 1,
               "Gemini CLI keeps hooks in its settings.json, timeouts in milliseconds, with no "
               "switch to turn them on",
               "state", underHome(".gemini"), "settings.json",
               each({"SessionStart", "BeforeAgent", "BeforeTool", "AfterTool", "Notification",
                     "AfterAgent", "SessionEnd"},
                    5000),
               nested, {}, ""});
  // The event list is empty because the plugin's own code listens for events. Besides the main
  // file, two more are rendered into a subfolder; all paths are relative to the config folder.
  t.push_back({"opencode", "opencode", "opencode", 5,
               "opencode's version 2 command line loads plugins from its plugins folder; its "
               "version 1 server entry point needs opencode 1.18.29 or newer",
               "state", xdg("opencode"), "plugins/kelvo-agent-state.js", {},
               owned(renderOpenCodePlugin),
               {{"plugins/kelvo-agent-state/index.js", owned(renderTemplate("assets/opencode/index.js"))},
                {"plugins/kelvo-agent-state/tui.js", owned(renderTemplate("assets/opencode/tui.js"))}},
               "plugins/kelvo-agent-state"});
  t.push_back({"amp", "Amp", "amp", 2,
               "Amp runs TypeScript plugins from its plugin folder and announces session.start, "
               "agent.start, agent.end, tool.call and tool.result",
               "state", xdg("amp"), "plugins/kelvo-agent-state.ts", {},
               owned(renderTemplate("assets/amp/kelvo-agent-state.ts")), {}, ""});
  t.push_back({"antigravity", "Antigravity CLI", "agy", 1,
               "Antigravity CLI keys hooks.json by hook name; PreInvocation takes a flat list of "
               "handlers and expects a JSON object on standard output",
               "session", fromVar("ANTIGRAVITY_CLI_CONFIG_DIR", ".gemini/config"), "hooks.json",
               {{"PreInvocation", 5}}, std::make_shared<namedBlock>("kelvo"), {}, ""});
  // The file is rendered whole and not merged, which works because the agent loads each JSON file
  // of the folder by itself.
  t.push_back({"copilot", "GitHub Copilot CLI", "copilot", 2,
               "GitHub Copilot CLI loads every JSON file of its hooks folder, version 1, command "
               "hooks with bash, powershell and timeoutSec; PascalCase events get snake_case "
               "payloads",
               "state", fromVar("COPILOT_HOME", ".copilot"), "hooks/kelvo.json",
               each({"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse",
                     "PostToolUseFailure", "notification", "Stop", "ErrorOccurred", "SessionEnd"},
                    5),
               owned(renderJSON({{"version", "1"}}, copilotEntry)), {}, ""});
  t.push_back({"crush", "Crush", "crush", 1,
               "Crush has one event, PreToolUse, under hooks in crush.json as a flat list of "
               "name, command and timeout",
               "session", xdg("crush"), "crush.json", {{"PreToolUse", 5}},
               std::make_shared<flatHooks>(crushEntry, false), {}, ""});
  t.push_back({"cursor-agent", "Cursor Agent", "cursor-agent", 2,
               "Cursor Agent's hooks.json is version 1 with a list of commands per event; its "
               "permission hooks block on an empty answer, so none is registered",
               "state", fromVar("CURSOR_CONFIG_DIR", ".cursor"), "hooks.json",
               each({"sessionStart", "beforeSubmitPrompt", "postToolUse", "postToolUseFailure",
                     "stop", "sessionEnd"},
                    0),
               std::make_shared<flatHooks>(cursorEntry, true), {}, ""});
  t.push_back({"devin", "Devin CLI", "devin", 1, "Devin CLI takes Claude Code's hook shape",
               "session", xdg("devin"), "config.json", {{"SessionStart", 5}, {"UserPromptSubmit", 5}},
               nested, {}, ""});
  t.push_back({"droid", "Droid", "droid", 1, "Droid takes Claude Code's hook shape", "session",
               underHome(".factory"), "settings.json", {{"SessionStart", 5}}, nested, {}, ""});
  // With no top-level pairs given, the rendered file has hooks as its one key.
  t.push_back({"grok", "Grok CLI", "grok", 1,
               "Grok CLI merges every JSON file of its hooks folder, in Claude Code's shape",
               "session", fromVar("GROK_HOME", ".grok"), "hooks/kelvo.json", {{"SessionStart", 5}},
               owned(renderJSON({}, grokEntry)), {}, ""});
  // Placing the plugin files is not enough here: the plugin also has to be listed under
  // plugins.enabled. That list is in config.yaml, which holds other settings too, so it gets a
  // list-item edit and not a whole-file render.
  t.push_back({"hermes", "Hermes Agent", "hermes", 1,
               "Hermes Agent loads a plugin folder with plugin.yaml and __init__.py, turned on in "
               "the list enabled under plugins of config.yaml",
               "session", fromVar("HERMES_HOME", ".hermes"), "plugins/kelvo-agent-state/__init__.py",
               {}, owned(renderTemplate("assets/hermes/__init__.py")),
               {{"plugins/kelvo-agent-state/plugin.yaml", owned(renderTemplate("assets/hermes/plugin.yaml"))},
                {"config.yaml", std::make_shared<yamlListItem>("plugins", "enabled", "kelvo-agent-state")}},
               "plugins/kelvo-agent-state"});
  // Uses the opencode template as it is, without the default export that renderOpenCodePlugin
  // adds. The placeholders are still filled with Kilo's own ID, name and version.
  t.push_back({"kilo", "Kilo", "kilo", 5,
               "Kilo's command line derives from opencode and loads plugins from its plugin folder",
               "state", xdg("kilo"), "plugin/kelvo-agent-state.js", {},
               owned(renderTemplate("assets/opencode/kelvo-agent-state.js")), {}, ""});
  t.push_back({"kimi", "Kimi Code CLI", "kimi", 1,
               "Kimi Code CLI reads [[hooks]] tables (event, matcher, command, timeout in seconds) "
               "from config.toml and needs version 0.14.0 or newer",
               "state", fromVar("KIMI_CODE_HOME", ".kimi-code"), "config.toml",
               each({"SessionStart", "UserPromptSubmit", "PreToolUse", "PermissionRequest",
                     "PostToolUse", "PostToolUseFailure", "PermissionResult", "Stop",
                     "StopFailure", "Interrupt", "SessionEnd"},
                    5),
               std::make_shared<tomlBlock>(), {}, ""});
  t.push_back({"pi", "Pi", "pi", 4,
               "Pi loads TypeScript extensions from its agent folder's extensions folder, or the "
               "one PI_CODING_AGENT_DIR names",
               "state", fromVar("PI_CODING_AGENT_DIR", ".pi/agent"), "extensions/kelvo-agent-state.ts",
               {}, owned(renderTemplate("assets/pi/kelvo-agent-state.ts")), {}, ""});
  // Reads the same variable as Pi. When it is set, both agents resolve to one folder, and the
  // different file names keep their extensions from overwriting each other.
  t.push_back({"omp", "oh-my-pi", "omp", 1,
               "oh-my-pi loads TypeScript extensions as Pi does, from its own agent folder",
               "state", fromVar("PI_CODING_AGENT_DIR", ".omp/agent"),
               "extensions/kelvo-omp-agent-state.ts", {},
               owned(renderTemplate("assets/omp/kelvo-omp-agent-state.ts")), {}, ""});
  t.push_back({"qoder", "Qoder CLI", "qodercli", 1,
               "Qoder CLI takes Claude Code's hook shape with the matcher *", "session",
               fromVar("QODER_CONFIG_DIR", ".qoder"), "settings.json", {{"SessionStart", 5}}, star,
               {}, ""});
  // Values of 1000 or more are read as milliseconds, so 5000 is 5 seconds and 310000 is 310
  // seconds.
  t.push_back({"qwen", "Qwen Code", "qwen", 2,
               "Qwen Code takes Claude Code's nested shape with the matcher * and reads a timeout "
               "of 1000 or more as milliseconds",
               "state", fromVar("QWEN_HOME", ".qwen"), "settings.json",
               {{"SessionStart", 5000}, {"UserPromptSubmit", 5000}, {"PreToolUse", 5000},
                {"PermissionRequest", 310000}, {"PostToolUse", 5000}, {"PostToolUseFailure", 5000},
                {"PermissionDenied", 5000}, {"Notification", 5000}, {"Stop", 5000},
                {"StopFailure", 5000}, {"SessionEnd", 5000}},
               star, {}, ""});
  return t;
}

// Keys are in lower case because Canonical lowers the name before the lookup. Each target's ID is
// listed as a key for itself; a new target without such a line could not be found by LookupTarget,
// even under its own ID.
const std::map<std::string, std::string>& harnessAliases() {
  static const std::map<std::string, std::string> m = {
      {"claude", "claude-code"},      {"claude-code", "claude-code"}, {"claudecode", "claude-code"},
      {"codex", "codex"},             {"gemini", "gemini-cli"},       {"gemini-cli", "gemini-cli"},
      {"opencode", "opencode"},       {"amp", "amp"},                 {"antigravity", "antigravity"},
      {"antigravity-cli", "antigravity"}, {"agy", "antigravity"},     {"copilot", "copilot"},
      {"copilot-cli", "copilot"},     {"crush", "crush"},             {"cursor-agent", "cursor-agent"},
      {"cursor", "cursor-agent"},     {"devin", "devin"},             {"droid", "droid"},
      {"factory", "droid"},           {"grok", "grok"},               {"grok-cli", "grok"},
      {"hermes", "hermes"},           {"hermes-agent", "hermes"},     {"kilo", "kilo"},
      {"kilo-code", "kilo"},          {"kilocode", "kilo"},           {"kimi", "kimi"},
      {"kimi-cli", "kimi"},           {"kimi-code", "kimi"},          {"pi", "pi"},
      {"omp", "omp"},                 {"oh-my-pi", "omp"},            {"qoder", "qoder"},
      {"qodercli", "qoder"},          {"qwen", "qwen"},               {"qwen-code", "qwen"},
  };
  return m;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again. The pattern must not be empty, as that would match at every step and never
  // end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

}  // namespace

const std::vector<Target>& targets() {
  // Built on first use and kept for the life of the program, so references and pointers into it
  // stay valid.
  static const std::vector<Target> t = buildTargets();
  return t;
}

std::optional<std::string> Canonical(std::string_view name) {
  // " Claude " is trimmed and lowered to "claude", which maps to "claude-code".
  std::string key = base::text::ToLowerASCII(base::text::TrimSpace(name));
  auto it = harnessAliases().find(key);
  if (it == harnessAliases().end()) return std::nullopt;
  return it->second;
}

// Returns null for an unknown name, so callers must check before they use it. The pointer leads
// into the shared table and is not to be freed.
const Target* LookupTarget(std::string_view name) {
  auto id = Canonical(name);
  if (!id) return nullptr;
  for (const Target& t : targets()) {
    if (t.ID == *id) return &t;
  }
  return nullptr;
}

const std::map<std::string, std::string>& claudeDestinations() {
  static const std::map<std::string, std::string> m = {
      {"session", "for this session"},
      {"localSettings", "in .claude/settings.local.json"},
      {"projectSettings", "in .claude/settings.json"},
      {"userSettings", "in ~/.claude/settings.json"},
  };
  return m;
}

const std::map<std::string, std::vector<std::string>>& identitySessionKeys() {
  // Holds an entry for antigravity alone, with both spellings of the key, so a lookup of any other
  // ID finds nothing here.
  static const std::map<std::string, std::vector<std::string>> m = {
      {"antigravity", {"conversationId", "conversation_id"}}};
  return m;
}

base::Result<std::string> Target::Path(const Env& env) const {
  // A folder that cannot be resolved is passed on as the error; no partial path is returned.
  return Join({TRY(ConfigDir(env)), File});
}

base::Result<std::vector<std::string>> Target::Paths(const Env& env) const {
  std::string dir = TRY(ConfigDir(env));
  // The main file comes first and the extra files follow in table order, all under the one config
  // folder.
  std::vector<std::string> out = {Join({dir, File})};
  for (const extraFile& x : extra) out.push_back(Join({dir, x.file}));
  return out;
}

std::string HookCommand(std::string_view kelvo, std::string_view id, int version) {
  // Only the program is quoted. The ID goes in as it is, which holds as long as IDs in the table
  // contain no shell characters. For codex the result is: kelvo agent-hook codex --integration 1.
  return shellWord(kelvo) + " agent-hook " + std::string(id) + " --integration " +
         std::to_string(version);
}

std::string shellWord(std::string_view s) {
  static constexpr std::string_view special = " \t'\"\\$`&|;<>()*?[]{}!#~";
  // An empty word is not plain: left bare it would vanish from the command line, so it becomes ''.
  bool plain = !s.empty() && s.find_first_of(special) == std::string_view::npos;
  for (char c : s) {
    // Control characters are quoted too, so a shell never sees one bare.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) plain = false;
  }
  if (plain) return std::string(s);
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the quoted part is closed, an
      // escaped quote added, and a new part opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::string unshellWord(std::string_view s) {
  // The length check keeps a lone quote character from being taken as both the opening and the
  // closing one.
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
    std::string out(s.substr(1, s.size() - 2));
    // Turns each '\'' back into one quote, undoing what shellWord did.
    replaceAll(out, "'\\''", "'");
    return out;
  }
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    std::string out(s.substr(1, s.size() - 2));
    // In the double-quoted form only the escaped double quote is resolved; other backslashes stay
    // as they are, which suits paths that contain them.
    replaceAll(out, "\\\"", "\"");
    return out;
  }
  return std::string(s);
}

base::Result<std::string> dirFromEnv(const Env& env, const std::string& var, std::string_view def) {
  std::string v(base::text::TrimSpace(env.get(var)));
  // HOME is needed for the default and for a leading ~, but not for an absolute value, so a
  // missing HOME does no harm in that case. The check runs before both uses.
  if (!v.starts_with('/')) TRY(homeSet(env));
  // Dropping the first character turns "~/x" into "/x", which is then joined to the home folder. A
  // form such as "~name" is not expanded and ends up as a relative folder in the error below.
  if (v == "~" || v.starts_with("~/")) return Join({env.Home, std::string_view(v).substr(1)});
  // The value was trimmed first, so one made of blanks counts as unset and gives the default.
  if (v.empty()) return Join({env.Home, def});
  if (!v.starts_with('/')) {
    return base::Err(base::Errorf("%s is set to the relative folder %q; set it to an absolute "
                                  "folder or unset it",
                                  var, v));
  }
  return v;
}

std::string xdgConfig(const Env& env, std::string_view name) {
  std::string v(base::text::TrimSpace(env.get("XDG_CONFIG_HOME")));
  // A relative value (one starting with "~" too) is no folder by the XDG rules: ignored.
  if (v.starts_with('/')) return Join({v, name});
  // No error can be reported from here: with an empty HOME the result may be relative, which is
  // why xdg checks it afterwards.
  return Join({env.Home, ".config", name});
}

const std::vector<std::string>& agentDirVariables() {
  // These are the variables the table entries and xdgConfig read. A new entry with its own
  // variable needs a line here as well, or a folder it names outside the home folder would be
  // missing from rootsOf.
  static const std::vector<std::string> v = {
      "CLAUDE_CONFIG_DIR", "CODEX_HOME",          "ANTIGRAVITY_CLI_CONFIG_DIR", "COPILOT_HOME",
      "CURSOR_CONFIG_DIR", "GROK_HOME",           "HERMES_HOME",                "KIMI_CODE_HOME",
      "PI_CODING_AGENT_DIR", "QODER_CONFIG_DIR",  "QWEN_HOME",                  "XDG_CONFIG_HOME"};
  return v;
}

writeRoots rootsOf(const Env& env) {
  writeRoots r;
  if (!env.Home.empty()) r.dirs.push_back(base::filepath::Clean(env.Home));
  for (const std::string& var : agentDirVariables()) {
    std::string v(base::text::TrimSpace(env.get(var)));
    // Only absolute values add a root. One that starts with ~ resolves below the home folder,
    // which is already in the list. With CODEX_HOME set to /srv/codex, that folder is added beside
    // the home folder.
    if (v.starts_with('/')) r.dirs.push_back(base::filepath::Clean(v));
  }
  return r;
}

const std::map<std::string, std::string>& assets() {
  // The archive is unpacked once, on first use, and the map is then shared. It is part of the
  // program itself, so a failure to unpack is not something a caller could recover from, and the
  // process stops with a message.
  static const std::map<std::string, std::string> m = [] {
    auto data = AssetData().Read("assets.tar.gz");
    auto files = data ? tarpack::Unpack(*data) : base::Result<std::map<std::string, std::string>>(
                                                      base::Err(data.error()));
    if (!files) {
      std::fprintf(stderr, "integration: embedded assets: %s\n", files.error().Message().c_str());
      std::abort();
    }
    return std::move(*files);
  }();
  return m;
}

renderFunc renderTemplate(std::string name) {
  return [name = std::move(name)](const Target& t, std::string_view kelvo)
             -> base::Result<std::string> {
    // The lookup happens when a file is rendered, not when the table is built. Building the table
    // therefore does not unpack the archive, and a wrong asset name shows up as an error at render
    // time.
    auto it = assets().find(name);
    if (it == assets().end()) return base::Err("no embedded asset " + name);
    std::string s = it->second;
    // The command goes in as a JSON string with its quotes, so a template must hold this
    // placeholder bare. The version, ID and name are inserted as plain text, and any quotes around
    // them have to be in the template.
    replaceAll(s, "__KELVO_COMMAND__", base::json::Marshal(std::string(kelvo)).value_or("\"\""));
    replaceAll(s, "__KELVO_VERSION__", std::to_string(t.Version));
    replaceAll(s, "__KELVO_HARNESS__", t.ID);
    replaceAll(s, "__KELVO_NAME__", t.Name);
    return s;
  };
}

base::Result<std::string> renderOpenCodePlugin(const Target& t, std::string_view kelvo) {
  std::string s = TRY(renderTemplate("assets/opencode/kelvo-agent-state.js")(t, kelvo));
  // The appended export refers to KelvoAgentState by name, so the template must keep defining it
  // under that name.
  s += "\nexport default {\n  id: \"kelvo-agent-state-v1\",\n  server: KelvoAgentState,\n"
       "  setup() {},\n};\n";
  return s;
}

}  // namespace kelvo::integration
