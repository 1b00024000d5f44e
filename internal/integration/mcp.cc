/*
 * Registers, removes and reports the kelvo MCP server in an agent's own config file. A table gives
 * a target its file path and entry shape; install and removal both go through mcpPlan, which reads
 * the file and works out the complete new text in memory, and writeAtomic is reached when that
 * text differs. JSON files are edited as ordered objects, Codex's TOML file as text around a
 * marked block. A JSON entry named kelvo that fails the ours() test is neither replaced nor
 * removed. MCPState reads the same places without writing.
 */
#include "internal/integration/mcp.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/textutil.h"
#include "internal/integration/formats.h"
#include "internal/integration/install.h"
#include "internal/integration/ordered.h"

namespace kelvo::integration {
namespace {

// Finds a table header for kelvo that the user wrote, in bare or quoted spelling and with blanks
// around the dot, such as [mcp_servers . 'kelvo']. Inline and dotted keys do not match and are
// left to checkToml.
constinit base::LazyRegex codexTableRe(
    R"((?m)^[ \t]*\[[ \t]*mcp_servers[ \t]*\.[ \t]*(?:kelvo|"kelvo"|'kelvo')[ \t]*\])");
// These patterns expect the lines just as mcpTOMLBlock writes them. The capture keeps escapes
// unresolved, and an escaped quote does not end the string.
constinit base::LazyRegex tomlCommandRe(R"re((?m)^command = "((?:[^"\\]|\\.)*)"$)re");
constinit base::LazyRegex tomlArgsRe(R"((?m)^args = \[(.*)\]$)");
constinit base::LazyRegex tomlItemRe(R"re("((?:[^"\\]|\\.)*)")re");

// The shape picks the format: 0 and 1 are a JSON entry with a command string, 0 with a "type" of
// "stdio" added; 2 is a JSON entry whose command is an array; 3 is the TOML block.
struct mcpTarget {
  int shape;
  std::function<base::Result<std::string>(const Target&, const Env&)> path;
};

const std::map<std::string, mcpTarget>& mcpTargets() {
  static const std::map<std::string, mcpTarget> m = {
      {"claude-code",
       {0,
        [](const Target&, const Env& env) -> base::Result<std::string> {
          // Without the variable the file lies in the home folder beside .claude, not inside it;
          // with it, the file lies inside the named folder. A value of blanks counts as unset.
          if (base::text::TrimSpace(env.get("CLAUDE_CONFIG_DIR")).empty()) {
            return base::filepath::Join({env.Home, ".claude.json"});
          }
          return base::filepath::Join({TRY(dirFromEnv(env, "CLAUDE_CONFIG_DIR", "")), ".claude.json"});
        }}},
      {"gemini-cli", {1, [](const Target& t, const Env& env) -> base::Result<std::string> {
                        return base::filepath::Join({TRY(t.ConfigDir(env)), "settings.json"});
                      }}},
      {"opencode", {2, [](const Target& t, const Env& env) -> base::Result<std::string> {
                      return base::filepath::Join({TRY(t.ConfigDir(env)), "opencode.json"});
                    }}},
      {"codex", {3, [](const Target& t, const Env& env) -> base::Result<std::string> {
                   return base::filepath::Join({TRY(t.ConfigDir(env)), "config.toml"});
                 }}},
  };
  return m;
}

const mcpTarget* lookup(const Target& t) {
  auto it = mcpTargets().find(t.ID);
  return it == mcpTargets().end() ? nullptr : &it->second;
}

std::string stringArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += plainString(items[i]);
  }
  return out + "]";
}

// Shape 2 has no separate args, so the program becomes the first array item. For /bin/kelvo
// without write:
// {"command":["/bin/kelvo","mcp","--integration","1"],"enabled":true,"type":"local"}.
std::string mcpEntry(int shape, const std::string& kelvo, bool write) {
  std::vector<std::string> args = MCPArgs(write);
  if (shape == 2) {
    args.insert(args.begin(), kelvo);
    return "{\"command\":" + stringArray(args) + ",\"enabled\":true,\"type\":\"local\"}";
  }
  std::string out = "{\"args\":" + stringArray(args) + ",\"command\":" + plainString(kelvo);
  if (shape == 0) out += ",\"type\":\"stdio\"";
  return out + "}";
}

// A registration in one common form, whichever file format it was read from.
struct entry {
  std::string command;
  std::vector<std::string> args;
};

std::optional<entry> readJSONEntry(int shape, std::string_view raw) {
  auto obj = parseObject(raw);
  if (!obj) return std::nullopt;
  auto cmd = obj->get("command");
  if (!cmd) return std::nullopt;
  entry e;
  if (shape == 2) {
    std::vector<std::string> all;
    if (!base::json::Unmarshal(*cmd, all) || all.empty()) return std::nullopt;
    e.command = all[0];
    e.args.assign(all.begin() + 1, all.end());
    return e;
  }
  // The raw value must begin with a quote as well, so that nothing but a JSON string passes as the
  // command, whatever else Unmarshal may accept.
  if (!base::json::Unmarshal(*cmd, e.command) || !cmd->starts_with('"')) return std::nullopt;
  if (auto args = obj->get("args")) {
    if (!base::json::Unmarshal(*args, e.args)) return std::nullopt;
  }
  return e;
}

// Tells kelvo's entry by its arguments and not by its program or version, so one written for an
// old path can still be replaced or removed. The shortest written form, mcp --integration 1, has
// just the three items required.
bool ours(const std::optional<entry>& e) {
  return e && e->args.size() > 2 && e->args[0] == "mcp" &&
         std::find(e->args.begin(), e->args.end(), "--integration") != e->args.end();
}

std::string serversKey(int shape) { return shape == 2 ? "mcp" : "mcpServers"; }

// Returns the complete new document, or the old bytes when nothing is to change; mcpPlan compares
// the two to decide on a write.
base::Result<std::string> editMCPJSON(int shape, const content& have, const std::string& kelvo,
                                      bool write, bool install) {
  std::string doc = have.value_or("");
  orderedObject root = TRY(parseObject(doc));
  std::string key = serversKey(shape);
  orderedObject servers;
  if (auto raw = root.get(key)) {
    auto parsed = parseObject(*raw);
    if (!parsed) return base::Err(base::Errorf("%s is not an object: %w", key, parsed.error()));
    servers = std::move(*parsed);
  }
  // Somebody else's entry is an error for an install but no work for a removal, which has nothing
  // of its own to take out.
  if (auto raw = servers.get("kelvo"); raw && !ours(readJSONEntry(shape, *raw))) {
    if (!install) return doc;
    return base::Err(base::Errorf("its %s server %q was not written by kelvo, so it is left alone",
                                  key, std::string("kelvo")));
  }
  if (install) {
    servers.set("kelvo", mcpEntry(shape, kelvo, write));
  } else {
    if (!servers.get("kelvo")) return doc;
    servers.del("kelvo");
  }
  // When kelvo was the last server the key goes too, so no empty object is left behind.
  if (!servers.empty()) {
    root.set(key, TRY(servers.compact()));
  } else {
    root.del(key);
  }
  std::string out = TRY(root.render());
  // An equal value returns the original text, so a repeated install does not reindent the user's
  // file.
  return sameJSON(doc, out) ? doc : out;
}

std::string mcpTOMLBlock(const std::string& kelvo, bool write) {
  std::vector<std::string> args;
  for (const std::string& a : MCPArgs(write)) args.push_back(tomlString(a));
  return std::string(kMCPBegin) + "\n[mcp_servers.kelvo]\ncommand = " + tomlString(kelvo) +
         "\nargs = [" + base::text::Join(args, ", ") + "]\n" + std::string(kMCPEnd) + "\n";
}

base::Result<std::string> editMCPTOML(const content& have, const std::string& kelvo, bool write,
                                      bool install) {
  std::string text = have.value_or("");
  // Fails on a begin marker without its end, so neither install nor removal guesses where the
  // block stops.
  splitResult s = TRY(splitBlock(text, kMCPBegin, kMCPEnd));
  if (!install) return s.outside == text ? text : s.outside;
  // TOML forbids defining a table twice, so adding the block next to this one would make the file
  // invalid.
  if (codexTableRe->Match(s.outside)) {
    return base::Err("it defines [mcp_servers.kelvo] itself, so kelvo leaves it alone");
  }
  // Trailing newlines are cut and one blank line is put back, so repeated installs do not push the
  // block down. It goes last because keys written after its table header would belong to that
  // table.
  std::string_view rest = s.outside;
  while (rest.ends_with('\n')) rest.remove_suffix(1);
  std::string out(rest);
  if (!out.empty()) out += "\n\n";
  out += mcpTOMLBlock(kelvo, write);
  // Also catches a kelvo = {...} or a dotted mcp_servers.kelvo key of the user's.
  TRY(checkToml(out));
  return out;
}

// The escapes of a basic TOML string resolved; a text they do not fit is kept as it is.
std::string unescape(std::string_view s) {
  std::string out;
  // A JSON parser serves here because both formats share escapes such as \" and \n. TOML's
  // eight-digit \U is not JSON and takes the fallback.
  if (base::json::Unmarshal("\"" + std::string(s) + "\"", out)) return out;
  return std::string(s);
}

std::optional<entry> parseMCPTOMLBlock(std::string_view block) {
  auto cmd = tomlCommandRe->FindSubmatch(block);
  auto args = tomlArgsRe->FindSubmatch(block);
  if (!cmd || !args) return std::nullopt;
  entry e;
  e.command = unescape((*cmd)[1].text);
  for (const auto& g : tomlItemRe->FindAllSubmatch((*args)[1].text)) e.args.push_back(unescape(g[1].text));
  return e;
}

// Looks outside the marked block, so kelvo's own table is not taken for the user's. Text that
// cannot be split gives false.
bool codexForeignTable(std::string_view text) {
  auto s = splitBlock(text, kMCPBegin, kMCPEnd);
  return s && codexTableRe->Match(s->outside);
}

struct mcpPlanned {
  std::string path;
  content have;
  std::string out;
  bool changed = false;
};

std::string supportedList() {
  std::vector<std::string> ids;
  for (const Target& t : targets()) {
    if (SupportsMCP(t)) ids.push_back(t.ID);
  }
  return base::text::Join(ids, ", ");
}

base::Result<mcpPlanned> mcpPlan(const Target& t, const Env& env, const std::string& kelvo,
                                 bool write, bool install) {
  const mcpTarget* m = lookup(t);
  if (!m) {
    return base::Err(base::Errorf("kelvo cannot register an MCP server with %s. It can with %s",
                                  t.Name, supportedList()));
  }
  mcpPlanned p;
  p.path = TRY(m->path(t, env));
  p.have = TRY(readOptional(p.path));
  // Removal from an absent file ends here with changed still false, so it does not create one.
  if (!install && !p.have) return p;
  auto out = m->shape == 3 ? editMCPTOML(p.have, kelvo, write, install)
                           : editMCPJSON(m->shape, p.have, kelvo, write, install);
  if (!out) return base::Err(base::Errorf("%s: %w. It was left unchanged", p.path, out.error()));
  p.out = std::move(*out);
  p.changed = !p.have || *p.have != p.out;
  return p;
}

outcome installMCP(const Target& t, const Env& env, const std::string& kelvo, bool write) {
  Result res;
  res.Harness = t.ID;
  res.Path = MCPPath(t, env);
  if (auto bad = checkProgram(kelvo)) return {res, bad};
  auto dir = t.ConfigDir(env);
  if (!dir) return {res, dir.error()};
  // The agent's folder must exist even where the file lies elsewhere: without .claude nothing is
  // put in the home's .claude.json.
  if (!base::IsDir(*dir)) {
    return {res, base::Errorf("%w: %s. Install %s and run it once, then try again",
                              ErrNoConfigDir(), *dir, t.Name)};
  }
  auto p = mcpPlan(t, env, kelvo, write, true);
  if (!p) return {res, p.error()};
  if (!p->changed) return {res, std::nullopt};
  // .claude.json comes to hold the agent's tokens.
  if (auto w = writeAtomic(p->path, p->have, p->out, rootsOf(env), 0600); !w) {
    res.notWritten.push_back(p->path);
    return {res, w.error()};
  }
  res.Changed = true;
  res.Paths = {p->path};
  if (p->have) res.Backup = p->path + ".kelvo.bak";
  if (t.ID == "opencode" && base::FileExists(base::filepath::Join({*dir, "opencode.jsonc"}))) {
    res.Notes.push_back("opencode.jsonc is also there. opencode reads both; check that it does "
                        "not define a server named kelvo too.");
  }
  return {res, std::nullopt};
}

// An unsupported target is a quiet success here, while installMCP reports it as an error. The
// empty program and false flag passed to mcpPlan are not used on removal.
outcome uninstallMCP(const Target& t, const Env& env) {
  Result res;
  res.Harness = t.ID;
  res.Path = MCPPath(t, env);
  if (!SupportsMCP(t)) return {res, std::nullopt};
  auto p = mcpPlan(t, env, "", false, false);
  if (!p) return {res, p.error()};
  if (!p->changed) return {res, std::nullopt};
  if (auto w = writeAtomic(p->path, p->have, p->out, rootsOf(env), 0600); !w) {
    res.notWritten.push_back(p->path);
    return {res, w.error()};
  }
  res.Changed = true;
  res.Paths = {p->path};
  if (base::FileExists(p->path + ".kelvo.bak")) res.Notes.push_back(backupNote(p->path));
  return {res, std::nullopt};
}

}  // namespace

bool SupportsMCP(const Target& t) { return lookup(t) != nullptr; }

// A path that cannot be worked out gives an empty string too, and its error is lost; mcpPlan calls
// path itself to report it.
std::string MCPPath(const Target& t, const Env& env) {
  const mcpTarget* m = lookup(t);
  if (!m) return "";
  return m->path(t, env).value_or("");
}

// MCPState compares this list item by item, so a change to its words, order or number makes
// existing entries not current. ours() also needs "mcp" first.
std::vector<std::string> MCPArgs(bool write) {
  std::vector<std::string> out = {"mcp"};
  if (write) out.push_back("--write");
  out.push_back("--integration");
  out.push_back("1");
  return out;
}

// The whole read, plan and write sits in the lambda, so a repeated run starts from the file as it
// then is.
outcome InstallMCP(const Target& t, const Env& env, const std::string& kelvo, bool write) {
  return retryChanged([&] { return installMCP(t, env, kelvo, write); });
}

outcome UninstallMCP(const Target& t, const Env& env) {
  return retryChanged([&] { return uninstallMCP(t, env); });
}

MCPStatus MCPState(const Target& t, const Env& env, const std::string& kelvo) {
  MCPStatus s;
  const mcpTarget* m = lookup(t);
  if (!m) return s;
  s.Supported = true;
  s.Path = MCPPath(t, env);
  auto have = readOptional(s.Path);
  // A file that is absent and one that cannot be read look alike here: supported, not installed.
  if (!have || !*have) return s;
  std::optional<entry> e;
  if (m->shape == 3) {
    if (auto split = splitBlock(**have, kMCPBegin, kMCPEnd); split && !split->block.empty()) {
      e = parseMCPTOMLBlock(split->block);
    }
    if (!e) s.Foreign = codexForeignTable(**have);
  } else {
    auto root = parseObject(**have);
    if (!root) return s;
    if (auto raw = root->get(serversKey(m->shape))) {
      if (auto servers = parseObject(*raw)) {
        if (auto k = servers->get("kelvo")) {
          e = readJSONEntry(m->shape, *k);
          if (!ours(e)) {
            s.Foreign = true;
            e.reset();
          }
        }
      }
    }
  }
  if (!e) return s;
  s.Installed = true;
  s.Write = std::find(e->args.begin(), e->args.end(), "--write") != e->args.end();
  auto at = std::find(e->args.begin(), e->args.end(), "--integration");
  // A flag in last place has no value, and text such as 1x is not consumed to its end; both leave
  // Version at 0.
  if (at != e->args.end() && at + 1 != e->args.end()) {
    int v = 0;
    auto [p, ec] = std::from_chars(at[1].data(), at[1].data() + at[1].size(), v);
    if (ec == std::errc() && p == at[1].data() + at[1].size()) s.Version = v;
  }
  // The expected list is built with the entry's own write setting, so an entry with --write and
  // one without can both be current.
  s.Current = e->command == kelvo && e->args == MCPArgs(s.Write);
  return s;
}

}  // namespace kelvo::integration
