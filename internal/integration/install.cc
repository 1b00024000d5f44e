#include "internal/integration/install.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/process.h"
#include "base/regex.h"
#include "base/textutil.h"
#include "internal/integration/formats.h"

namespace kelvo::integration {
namespace {

constinit base::LazyRegex pluginProgramRe(R"((?:const KELVO|_KELVO) = ("(?:[^"\\]|\\.)*"))");

struct filePlan {
  std::string path;
  content have;
  content out;
  bool changed = false;
  bool remove = false;
  bool owned = false;
};

struct fileSpec {
  std::string path;
  const fileFormat* format;
};

base::Result<std::vector<fileSpec>> filesOf(const Target& t, const Env& env) {
  std::string dir = TRY(t.ConfigDir(env));
  std::vector<fileSpec> out = {{base::filepath::Join({dir, t.File}), t.format.get()}};
  for (const extraFile& x : t.extra) out.push_back({base::filepath::Join({dir, x.file}), x.format.get()});
  return out;
}

base::Result<std::vector<filePlan>> plan(const Target& t, const Env& env, const std::string& kelvo,
                                         bool install) {
  std::vector<filePlan> plans;
  for (const fileSpec& f : TRY(filesOf(t, env))) {
    content have = TRY(readOptional(f.path));
    auto r = f.format->apply(t, have, kelvo, install);
    if (!r) {
      if (r.error().Is(errNotOurs())) return base::Err(base::Errorf("%s %w", f.path, errNotOurs()));
      return base::Err(base::Errorf("failed to read %s: %w. It was left unchanged", f.path, r.error()));
    }
    plans.push_back({f.path, std::move(have), std::move(r->out), r->changed, r->remove,
                     f.format->owned()});
  }
  return plans;
}

std::optional<base::Error> carryOut(const Target& t, const Env& env, Result& res,
                                    const std::vector<filePlan>& plans, bool removing) {
  writeRoots roots = rootsOf(env);
  for (size_t i = 0; i < plans.size(); ++i) {
    const filePlan& p = plans[i];
    if (!p.changed) continue;
    base::Status done = base::Ok();
    if (p.remove) {
      if (::unlink(p.path.c_str()) != 0 && errno != ENOENT) {
        done = base::Err(base::Errorf("failed to remove %s: %w", p.path,
                                      base::PathErr("remove", p.path, errno)));
      }
    } else {
      // Settings files may come to hold tokens; plugins are plain program files.
      done = writeAtomic(p.path, p.have, p.out.value_or(""), roots, p.owned ? 0644 : 0600);
    }
    if (!done) {
      for (size_t j = i; j < plans.size(); ++j) {
        if (plans[j].changed) res.notWritten.push_back(plans[j].path);
      }
      return done.error();
    }
    res.Changed = true;
    res.Paths.push_back(p.path);
    if (!p.owned && !p.remove && p.have && res.Backup.empty()) res.Backup = p.path + ".kelvo.bak";
  }
  if (removing && !t.ownedDir.empty()) {
    if (auto dir = t.ConfigDir(env)) ::rmdir(base::filepath::Join({*dir, t.ownedDir}).c_str());
  }
  return std::nullopt;
}

std::vector<std::string> notes(const Target& t, const Env& env) {
  std::vector<std::string> out;
  auto dir = t.ConfigDir(env);
  if (!dir) return out;
  if (t.ID == "codex") {
    std::string path = base::filepath::Join({*dir, "config.toml"});
    auto text = readOptional(path);
    if (text && *text && codexHooksDisabled(**text)) {
      out.push_back("hooks are turned off in " + path +
                    " ([features] hooks = false), so Codex runs none of them.");
    }
  } else if (t.ID == "claude-code") {
    std::string path = base::filepath::Join({*dir, t.File});
    auto text = readOptional(path);
    if (text && *text && (*text)->find("kelvo-agent-state.sh") != std::string::npos) {
      out.push_back("the older kelvo-agent-state.sh shim is also wired in " + path +
                    ". It now runs the same reporter, so every event is reported twice. Remove "
                    "its entries.");
    }
  }
  return out;
}

bool isDir(const std::string& path) {
  auto info = base::Stat(path);
  return info && info->IsDir();
}

// Refuses to put pi's extension where oh-my-pi lives, and the other way round.
std::optional<base::Error> piGuard(const Target& t, const Env& env, const std::string& dir) {
  if (t.ID != "pi" && t.ID != "omp") return std::nullopt;
  if (base::text::TrimSpace(env.get("PI_CODING_AGENT_DIR")).empty()) return std::nullopt;
  const Target& foreign = *LookupTarget(t.ID == "pi" ? "omp" : "pi");
  std::string foreignHome = base::filepath::Join({env.Home, t.ID == "pi" ? ".omp" : ".pi"}) + "/";
  bool refuse = Canonical(env.get("KELVO_AGENT")) == foreign.ID ||
                (base::filepath::Clean(dir) + "/").starts_with(foreignHome);
  if (auto fp = foreign.Path(env); fp && base::FileExists(*fp)) refuse = true;
  if (t.ID == "pi" && base::FileExists(base::filepath::Join({dir, "config.yml"}))) refuse = true;
  if (!refuse) return std::nullopt;
  return base::Errorf(
      "%s is %s's agent directory. Refusing to install %s there. Unset PI_CODING_AGENT_DIR or "
      "choose the intended agent directory",
      dir, foreign.Name, t.Name);
}

outcome installOnce(const Target& t, const Env& env, const std::string& kelvo) {
  Result res;
  res.Harness = t.ID;
  res.Path = t.Path(env).value_or("");
  auto dir = t.ConfigDir(env);
  if (!dir) return {res, dir.error()};
  if (!isDir(*dir)) {
    return {res, base::Errorf("%w: %s. Install %s and run it once, then try again",
                              ErrNoConfigDir(), *dir, t.Name)};
  }
  if (auto refused = piGuard(t, env, *dir)) return {res, refused};
  auto plans = plan(t, env, kelvo, true);
  if (!plans) return {res, plans.error()};
  if (auto err = carryOut(t, env, res, *plans, false)) return {res, err};
  res.Notes = notes(t, env);
  return {res, std::nullopt};
}

outcome uninstallOnce(const Target& t, const Env& env) {
  Result res;
  res.Harness = t.ID;
  res.Path = t.Path(env).value_or("");
  auto plans = plan(t, env, "", false);
  if (!plans) return {res, plans.error()};
  std::reverse(plans->begin(), plans->end());
  if (auto err = carryOut(t, env, res, *plans, true)) return {res, err};
  // The install's one-time backup is a copy of the agent's own file, keys and tokens
  // included: a removal leaves it, so it says where it lies.
  for (const filePlan& p : *plans) {
    if (!p.owned && !p.remove && p.changed && base::FileExists(p.path + ".kelvo.bak")) {
      res.Notes.push_back(backupNote(p.path));
    }
  }
  return {res, std::nullopt};
}

struct judged {
  bool installed = false, current = false;
  int version = 0;
};

base::Result<judged> stateOf(const Target& t, const std::vector<fileSpec>& files,
                             const std::vector<content>& have, const std::string& kelvo) {
  judged j;
  bool all = true;
  for (size_t i = 0; i < files.size(); ++i) {
    auto s = files[i].format->state(t, have[i], kelvo);
    if (!s) return base::Err(base::Errorf("cannot parse %s: %w", files[i].path, s.error()));
    j.installed = j.installed || s->installed;
    all = all && s->current;
    if (i == 0) j.version = s->version;
  }
  j.current = j.installed && all;
  return j;
}

}  // namespace

const base::Error& ErrNoConfigDir() {
  static const base::Error err("configuration directory not found");
  return err;
}

std::string_view String(State s) {
  switch (s) {
    case State::kInstalled: return "installed";
    case State::kOutOfDate: return "out of date";
    default: return "not installed";
  }
}

State Status::state() const {
  if (Installed && (Current || OtherProgram)) return State::kInstalled;
  if (Installed) return State::kOutOfDate;
  return ConfigDirExists ? State::kNotInstalled : State::kAgentAbsent;
}

bool Status::NeedsAction() const {
  State s = state();
  return !Unreadable && (s == State::kOutOfDate || s == State::kNotInstalled);
}

std::string Status::InstallProgram(const std::string& fallback) const {
  return Installed && !Program.empty() ? Program : fallback;
}

std::string Status::Verdict() const {
  switch (state()) {
    case State::kOutOfDate:
      return base::Sprintf("installed, out of date (v%d, this kelvo installs v%d): run kelvo "
                           "integration install %s",
                           Version, WantVersion, Harness);
    case State::kAgentAbsent: return "not installed; " + Name + " has not run here";
    case State::kNotInstalled: return "not installed: run kelvo integration install " + Harness;
    case State::kInstalled:
      if (OtherProgram) return base::Sprintf("installed, current (v%d), runs %s", Version, Program);
      return base::Sprintf("installed, current (v%d)", Version);
  }
  return "";
}

std::optional<base::Error> checkProgram(std::string_view kelvo) {
  // Every other byte travels: the files get it escaped and the shell single-quoted.
  if (kelvo.find('\0') == std::string_view::npos) return std::nullopt;
  return base::Error("the kelvo program path holds a NUL, which no file's path can; a hook "
                     "would run the path cut there");
}

outcome Install(const Target& t, const Env& env, const std::string& kelvo) {
  if (auto bad = checkProgram(kelvo)) return {Result{t.ID, "", false, {}, "", {}, {}}, bad};
  return retryChanged([&] { return installOnce(t, env, kelvo); });
}

outcome Uninstall(const Target& t, const Env& env) {
  return retryChanged([&] { return uninstallOnce(t, env); });
}

Status StatusOf(const Target& t, const Env& env, const std::string& kelvo) {
  Status s;
  s.Harness = t.ID;
  s.Name = t.Name;
  s.Path = t.Path(env).value_or("");
  s.Reports = t.Reports;
  s.WantVersion = t.Version;
  s.Binary = t.Binary;
  auto dir = t.ConfigDir(env);
  if (!dir) {
    s.Notes.push_back(dir.error().Message());
    s.Unreadable = true;
    return s;
  }
  if (SupportsMCP(t)) s.MCP = MCPState(t, env, kelvo);
  if (SupportsStatusLine(t)) s.StatusLine = StatusLineState(t, env, kelvo);
  if (SupportsSkill(t)) s.Skill = SkillState(t, env);
  s.ConfigDirExists = isDir(*dir);
  if (env.LookPath) {
    if (auto p = env.LookPath(t.Binary)) s.BinaryPath = *p;
    s.KelvoOnPath = env.LookPath("kelvo").has_value();
  }
  std::vector<fileSpec> files = *filesOf(t, env);
  std::vector<content> have;
  for (const fileSpec& f : files) {
    auto c = readOptional(f.path);
    if (!c) {
      s.Notes.push_back("cannot read " + f.path + ": " + c.error().Message());
      s.Unreadable = true;
      return s;
    }
    have.push_back(std::move(*c));
  }
  auto j = stateOf(t, files, have, kelvo);
  if (!j) {
    s.Notes.push_back(j.error().Message());
    s.Unreadable = true;
    return s;
  }
  s.Installed = j->installed;
  s.Current = j->current;
  s.Version = j->version;
  if (s.Current) {
    s.Program = kelvo;
  } else if (s.Installed) {
    for (const std::string& prog : installedPrograms(t, have)) {
      if (s.Program.empty()) s.Program = prog;
      auto other = stateOf(t, files, have, prog);
      if (other && other->current) {
        s.Program = prog;
        s.OtherProgram = true;
        break;
      }
    }
  }
  for (std::string& n : notes(t, env)) s.Notes.push_back(std::move(n));
  return s;
}

std::vector<RemovalStep> UninstallAll(const Target& t, const Env& env) {
  std::vector<RemovalStep> steps;
  auto step = [&](std::string part, outcome o) {
    steps.push_back({std::move(part), std::move(o.first), std::move(o.second)});
  };
  step("", Uninstall(t, env));
  if (SupportsStatusLine(t)) step("status line", UninstallStatusLine(t, env));
  if (SupportsMCP(t)) step("MCP server", UninstallMCP(t, env));
  if (SupportsSkill(t)) step("skill", UninstallSkill(t, env));
  return steps;
}

std::string backupNote(const std::string& path) {
  return "the backup " + path + ".kelvo.bak was left in place; it may hold secrets, so delete "
         "it when you no longer need it";
}

bool codexHooksDisabled(std::string_view text) {
  bool features = false;
  for (std::string_view line : base::text::Split(text, '\n')) {
    line = base::text::TrimSpace(line);
    line = base::text::TrimSpace(line.substr(0, line.find('#')));
    if (line.starts_with('[')) {
      features = line == "[features]";
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = base::text::TrimSpace(line.substr(0, eq));
    std::string_view val = base::text::TrimSpace(line.substr(eq + 1));
    if ((key == "hooks" && features) || key == "features.hooks") return val == "false";
  }
  return false;
}

std::vector<std::string> installedPrograms(const Target& t, const std::vector<content>& files) {
  base::Regex hookRe = *base::Regex::Compile(R"("((?:[^"\\]|\\.)*?) agent-hook )" +
                                             base::QuoteMeta(t.ID) + R"( --integration \d+")");
  std::vector<std::string> out;
  auto add = [&](std::string p) {
    p = unshellWord(p);
    if (!p.empty() && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  for (const content& c : files) {
    if (!c) continue;
    for (const auto& g : pluginProgramRe->FindAllSubmatch(*c)) {
      std::string p;
      if (base::json::Unmarshal(g[1].text, p)) add(p);
    }
    for (const auto& g : hookRe.FindAllSubmatch(*c)) {
      std::string p;
      if (base::json::Unmarshal("\"" + std::string(g[1].text) + "\"", p)) add(p);
    }
  }
  return out;
}

Env processEnv() {
  Env env;
  const char* home = std::getenv("HOME");
  env.Home = home ? home : "";
  env.Getenv = [](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return std::string(v ? v : "");
  };
  env.LookPath = [](const std::string& name) { return base::LookPath(name); };
  return env;
}

}  // namespace kelvo::integration
