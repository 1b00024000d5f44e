/*
 * Builds child process commands and runs them, and gives git commands settings that replace the
 * programs a repository's own configuration names. Git fixes the arguments first, then has GitEnv
 * make the environment. GitEnv runs a git process of its own to list the configuration, turns the
 * listing into overrides and appends them as numbered GIT_CONFIG entries. The finished Command
 * starts nothing until Run copies it into a process spec. An error met while preparing is stored
 * in the Command and comes back from Run.
 */
#include "internal/childproc/childproc.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>

#include "base/format.h"
#include "base/textutil.h"

extern char** environ;

namespace kelvo::childproc {

namespace {

// Looks at the last path part only, so "git", "/usr/bin/git" and "git.exe" match and "gitk" does
// not.
bool isGit(std::string_view name) {
  size_t slash = name.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (base.ends_with(".exe")) base.remove_suffix(4);
  return base == "git";
}

std::vector<std::string> gitArgs(std::vector<std::string> args) {
  // git reads -c as an option of its own only before the subcommand, so the pair goes in front of
  // everything.
  args.insert(args.begin(), {"-c", "core.fsmonitor=false"});
  return args;
}

// An entry without "=" comes back whole. GitEnv relies on this: equal lengths of name and entry
// mean there is no value.
std::string_view envName(std::string_view entry) {
  size_t eq = entry.find('=');
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

// The number of a GIT_CONFIG_KEY_<n> or GIT_CONFIG_VALUE_<n> name.
std::optional<int64_t> configIndex(std::string_view name) {
  std::string_view digits;
  if (name.starts_with("GIT_CONFIG_KEY_")) {
    digits = name.substr(15);
  } else if (name.starts_with("GIT_CONFIG_VALUE_")) {
    digits = name.substr(17);
  } else {
    return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  int64_t i = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
  // A number too large for int64 still counts as an index, the highest one, so GitEnv drops the
  // entry as past the count.
  if (ec == std::errc::result_out_of_range) return INT64_MAX;
  // Digits must fill the rest of the name: "GIT_CONFIG_KEY_1x" has no index.
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return i;
}

}  // namespace

bool Context::Done() const {
  if (stop.stop_requested()) return true;
  return deadline && base::SystemClock().Now() >= *deadline;
}

std::optional<base::Error> Context::Err() const {
  // The deadline is tested first, so a context that is both late and stopped reports
  // deadline_exceeded.
  if (deadline && base::SystemClock().Now() >= *deadline) {
    return base::Error("context deadline exceeded", "deadline_exceeded");
  }
  if (stop.stop_requested()) return base::Error("context canceled", "canceled");
  return std::nullopt;
}

Context WithTimeout(const Context& parent, base::Duration timeout) {
  Context c = parent;
  base::MonoTime t = base::TimeAfter(base::SystemClock().Now(), timeout);
  // The deadline can only move earlier: a parent with 5 seconds left and a timeout of 10 keeps the
  // 5.
  if (!c.deadline || t < *c.deadline) c.deadline = t;
  return c;
}

std::vector<std::string> Environ() {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

void Command::AddEnv(std::initializer_list<std::string_view> entries) {
  // The first addition to an unset env starts from a copy of the current environment, so the
  // entries extend it. An env already set, even an empty one, is extended as it is.
  if (!env) env = Environ();
  for (auto e : entries) env->emplace_back(e);
}

base::Result<base::ProcessResult> Command::Run() const {
  // A stored preparation error comes before the context's own, and with either of them no process
  // is started.
  if (start_err) return base::Err(*start_err);
  if (ctx) {
    if (auto e = ctx->Err()) return base::Err(*e);
  }
  base::ProcessSpec spec;
  spec.argv.reserve(args.size() + 1);
  spec.argv.push_back(name);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.dir = dir;
  spec.env = env;
  spec.stdin_data = stdin_data;
  spec.stdout_mode = stdout_mode;
  spec.stderr_mode = stderr_mode;
  spec.stdout_fd = stdout_fd;
  spec.stderr_fd = stderr_fd;
  spec.stdout_limit = stdout_limit;
  spec.stderr_limit = stderr_limit;
  spec.extra_fds = extra_fds;
  spec.new_group = own_group;
  if (ctx) {
    spec.stop = ctx->stop;
    spec.deadline = ctx->deadline;
  }
  // Without a wait delay a grandchild holding the pipes could keep the run open for ever;
  // a run with no context still ends once the pipes close.
  spec.wait_delay = wait_delay > base::Duration::zero() ? wait_delay : std::chrono::hours(24 * 365);
  return base::RunProcess(spec);
}

// Joins two kinds of failure: a run that gave no result, and a run whose exit status is an error.
// Empty means that neither happened.
std::optional<base::Error> RunError(const base::Result<base::ProcessResult>& r) {
  if (!r) return r.error();
  auto st = r->ExitStatus();
  if (!st) return st.error();
  return std::nullopt;
}

Command CommandContext(const std::optional<Context>& ctx, std::string_view name,
                       std::vector<std::string> args) {
  Command c;
  c.name = std::string(name);
  c.args = isGit(name) ? gitArgs(std::move(args)) : std::move(args);
  c.ctx = ctx;
  return c;
}

void OwnGroup(Command& cmd) { cmd.own_group = true; }

// Steps over git's leading options to find the subcommand. {"-C", "/r", "diff", "a"} becomes
// {"-C", "/r", "diff", "--no-ext-diff", "--no-textconv", "a"}; other subcommands stay unchanged.
std::vector<std::string> diffFlags(std::vector<std::string> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty()) return args;
    // These two take the next argument as their value. Without the skip, the "x=y" of "-c x=y"
    // would be taken for the subcommand.
    if (a == "-c" || a == "-C") {
      ++i;
      continue;
    }
    if (a[0] == '-') continue;
    if (a == "log" || a == "diff" || a == "show") {
      // The insert may move the strings that a refers into, so a must not be read after it.
      args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, {"--no-ext-diff", "--no-textconv"});
    }
    return args;
  }
  return args;
}

ProgramKey programKey(std::string_view key) {
  size_t dot = key.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view section = key.substr(0, dot);
  std::string_view rest = key.substr(dot + 1);
  std::optional<std::string_view> sub;
  std::string_view var = rest;
  size_t last = rest.rfind('.');
  // A subsection may hold dots itself, so the last dot ends it: "filter.a.b.clean" splits into
  // "filter", "a.b" and "clean".
  if (last != std::string_view::npos && last != 0) {
    sub = rest.substr(0, last);
    var = rest.substr(last + 1);
  }
  auto yes = [](std::string neutral, bool multi = false) {
    return ProgramKey{std::move(neutral), multi, true};
  };
  if (section == "gpg") {
    if (var == "program") {
      if (sub == "ssh") return yes("ssh-keygen");
      if (sub == "x509") return yes("gpgsm");
      return yes("gpg");
    }
    if (var == "defaultkeycommand" && sub == "ssh") return yes("");
    return {};
  }
  if (section == "lfs") {
    if (!sub) return {};
    // The subsection still has its kind in front: "lfs.customtransfer.x.path" gives
    // "customtransfer.x".
    if (sub->starts_with("customtransfer.") && var == "path") return yes("");
    if (sub->starts_with("extension.") && (var == "clean" || var == "smudge")) return yes("");
    return {};
  }
  if (section == "core") {
    if (sub) return {};
    if (var == "askpass") return yes("");
    if (var == "gitproxy") return yes("none");
    if (var == "sshcommand") return yes("ssh");
    if (var == "alternaterefscommand") return yes("");
    return {};
  }
  if (section == "diff") {
    if (!sub) return var == "external" ? yes("") : ProgramKey{};
    if (var == "textconv" || var == "command") return yes("");
    return {};
  }
  if (section == "merge") {
    if (sub && var == "driver") return yes("");
    return {};
  }
  if (section == "filter") {
    if (!sub) return {};
    if (var == "clean" || var == "smudge" || var == "process") return yes("");
    // git fails on a required filter that has no command, so this must be false when clean and
    // smudge are emptied.
    if (var == "required") return yes("false");
    return {};
  }
  if (section == "remote") {
    if (!sub) return {};
    if (var == "uploadpack") return yes("git-upload-pack");
    if (var == "receivepack") return yes("git-receive-pack");
    return {};
  }
  if (section == "credential" && var == "helper") return yes("", true);
  return {};
}

namespace {

struct entry {
  std::string key;
  std::string value;
  bool trusted = false;
};

// These are scope names as git config --show-scope prints them; "local", "worktree" and anything
// else give false.
bool trustedScope(std::string_view scope) {
  return scope == "system" || scope == "global" || scope == "command";
}

}  // namespace

std::vector<Override> overridesFrom(std::string_view listing) {
  std::vector<std::string_view> fields = base::text::Split(listing, '\0');
  std::vector<entry> entries;
  // Fields come in pairs, a scope and then a key with its value. A lone field at the end, such as
  // an empty one after the last NUL, is ignored.
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    std::string_view kv = fields[i + 1];
    // Only the first newline separates key from value, as a value may hold more of them. A key
    // with no newline was set without a value and gets an empty one.
    size_t nl = kv.find('\n');
    entry e;
    if (nl == std::string_view::npos) {
      e.key = std::string(kv);
    } else {
      e.key = std::string(kv.substr(0, nl));
      e.value = std::string(kv.substr(nl + 1));
    }
    e.trusted = trustedScope(fields[i]);
    entries.push_back(std::move(e));
  }
  std::vector<Override> out;
  std::set<std::string> handled;
  for (const entry& e : entries) {
    // An override is made once per key, and only for keys set in some other scope than the three
    // trusted ones.
    if (e.trusted || handled.contains(e.key)) continue;
    ProgramKey pk = programKey(e.key);
    if (!pk.accepted) continue;
    handled.insert(e.key);
    std::vector<std::string> trusted;
    for (const entry& t : entries) {
      if (t.trusted && t.key == e.key) trusted.push_back(t.value);
    }
    if (pk.multi) {
      // An empty value clears git's list of helpers, so the trusted ones are then added again in
      // their listed order.
      out.push_back({e.key, ""});
      for (auto& v : trusted) out.push_back({e.key, v});
    } else if (!trusted.empty()) {
      // The last trusted value wins, as in git. With "ssh -4" in the global scope and "x" in the
      // local one, core.sshcommand becomes "ssh -4"; with only the local one it becomes "ssh".
      out.push_back({e.key, trusted.back()});
    } else {
      out.push_back({e.key, pk.neutral});
    }
  }
  return out;
}

base::Result<std::vector<Override>> repoOverrides(const std::optional<Context>& ctx,
                                                  std::string_view dir,
                                                  const std::vector<std::string>& env) {
  Command cmd = CommandContext(ctx ? *ctx : Context{}, "git",
                               {"config", "--show-scope", "-z", "--list"});
  cmd.dir = std::string(dir);
  OwnGroup(cmd);
  cmd.wait_delay = std::chrono::seconds(1);
  cmd.env = env;
  auto r = cmd.Run();
  if (auto err = RunError(r)) {
    // git's own message is preferred, but it can be read only if the run gave a result.
    std::string_view stderr_text = r ? base::text::TrimSpace(r->stderr_data) : std::string_view{};
    if (!stderr_text.empty()) return base::Err(base::Errorf("git config: %s", stderr_text));
    return base::Err(base::Errorf("git config: %s", err->Message()));
  }
  return overridesFrom(r->stdout_data);
}

std::vector<std::string> appendConfig(std::vector<std::string> env, int64_t n,
                                      const std::vector<Override>& pairs) {
  // The old count must go, since one left in front would hide the new one. With n = 2 and three
  // pairs, the new entries are numbered 2, 3 and 4 and the count is 5.
  std::erase_if(env, [](const std::string& e) { return e.starts_with("GIT_CONFIG_COUNT="); });
  int64_t i = 0;
  for (const Override& p : pairs) {
    std::string num = std::to_string(n + i);
    env.push_back("GIT_CONFIG_KEY_" + num + "=" + p.key);
    env.push_back("GIT_CONFIG_VALUE_" + num + "=" + p.value);
    ++i;
  }
  env.push_back("GIT_CONFIG_COUNT=" + std::to_string(n + static_cast<int64_t>(pairs.size())));
  return env;
}

std::pair<std::vector<std::string>, std::optional<base::Error>> GitEnv(
    const std::optional<Context>& ctx, std::string_view dir,
    const std::optional<std::vector<std::string>>& env) {
  std::vector<std::string> source = env ? *env : Environ();
  int64_t n = 0;
  for (auto& e : source) {
    std::string_view name = envName(e);
    if (name != "GIT_CONFIG_COUNT" || e.size() == name.size()) continue;
    std::string_view v = std::string_view(e).substr(name.size() + 1);
    int64_t num = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), num);
    // git refuses a count above INT_MAX ("too many entries"), as it refuses one it cannot
    // read: either would make every command fail.
    bool good = ec == std::errc() && p == v.data() + v.size() && num > 0 && num < (int64_t{1} << 31);
    n = good ? num : 0;
  }
  std::vector<std::string> out;
  out.reserve(source.size() + 16);
  for (auto& e : source) {
    std::string_view name = envName(e);
    // These would point git at a repository, work tree or index other than the one found from dir.
    if (name == "GIT_DIR" || name == "GIT_WORK_TREE" || name == "GIT_COMMON_DIR" ||
        name == "GIT_INDEX_FILE") {
      continue;
    }
    // git refuses to run at all with a count it cannot read; the entry is replaced below in
    // any case, so a bad one is not handed to the scan.
    if (name == "GIT_CONFIG_COUNT" && n == 0) continue;
    // Numbered entries past the caller's count are not in force, but one left in place would
    // shadow the entry of the same name appended below (the first of two names wins).
    if (auto i = configIndex(name); i && *i >= n) continue;
    out.push_back(e);
  }
  // git must not wait for a person: it fails instead of prompting on the terminal, and "true" as
  // editor exits at once.
  out.push_back("GIT_TERMINAL_PROMPT=0");
  out.push_back("GIT_EDITOR=true");
  out.push_back("GIT_SEQUENCE_EDITOR=true");
  // The scan gets the environment built so far, still with the caller's valid count and entries,
  // so git lists those under the command scope.
  auto overrides = repoOverrides(ctx, dir, out);
  if (!overrides) return {std::move(out), overrides.error()};
  std::vector<Override> pairs = std::move(*overrides);
  // For a single-valued key git takes the last entry, so these come after the overrides and win:
  // diff.external ends up empty even if a trusted scope sets it.
  pairs.push_back({"core.fsmonitor", "false"});
  pairs.push_back({"core.hooksPath", "/dev/null"});
  pairs.push_back({"diff.external", ""});
  pairs.push_back({"protocol.ext.allow", "never"});
  pairs.push_back({"diff.ignoreSubmodules", "dirty"});
  return {appendConfig(std::move(out), n, pairs), std::nullopt};
}

Command Git(const std::optional<Context>& ctx, std::string_view dir, std::vector<std::string> args) {
  args = diffFlags(std::move(args));
  Command cmd = CommandContext(ctx, "git", std::move(args));
  if (ctx) {
    OwnGroup(cmd);
    cmd.wait_delay = std::chrono::seconds(2);
  }
  cmd.dir = std::string(dir);
  // This runs a git process while the command is still being built, so a context that is already
  // over shows up here as an error.
  auto [env, err] = GitEnv(ctx, dir, std::nullopt);
  cmd.env = std::move(env);
  if (err) cmd.start_err = std::move(err);
  return cmd;
}

}  // namespace kelvo::childproc
