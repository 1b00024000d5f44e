/*
 * Tests one parsed command, or one path, against a set of named risk rules. The command tests look
 * at the program name, flags, operands and pipeline neighbours through shared helpers that split
 * argv, and Builtin pairs them with the names and reasons shown to the user. Questions about paths
 * end in outside, which expands the home folder, makes the path absolute and compares it with the
 * root. A path that cannot be worked out, or a root that sets no bound, counts as outside.
 */
#include "internal/risk/rules.h"

#include <algorithm>
#include <array>

#include "base/filepath.h"

namespace kelvo::risk {
namespace {

// Programs that can run what arrives on standard input as a script.
constexpr std::array<std::string_view, 9> kPipeTargets = {"sh",  "bash",   "zsh",     "dash", "ksh",
                                                          "fish", "python", "python3", "node"};
// Writing to these changes no file, so they pass although they lie outside the root.
constexpr std::array<std::string_view, 4> kHarmlessDevices = {"/dev/null", "/dev/stdout", "/dev/stderr",
                                                              "/dev/tty"};
// Has no end anchor, so partitions match as well: /dev/sda1 through "sd[a-z]" and /dev/nvme0n1
// through "nvme\d".
constinit base::LazyRegex kDiskDevice(
    R"(^/dev/(sd[a-z]|nvme\d|disk\d|rdisk\d|hd[a-z]|vd[a-z]|xvd[a-z]|mmcblk\d))");
// TRUNCATE needs TABLE or the start of a name after it, so "TRUNCATE users" matches and the
// shell's "truncate -s 0 f" does not.
constinit base::LazyRegex kDropTable(
    R"((?i)\bDROP\s+(TABLE|DATABASE|SCHEMA)\b|\bTRUNCATE\s+(TABLE\b|[A-Za-z_"`]))");

using words = std::vector<std::string>;

template <size_t N>
bool oneOf(std::string_view s, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}
bool oneOf(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The name without its folder, so /usr/bin/rm counts as rm. The view points into argv, which must
// outlive it; an empty argv gives an empty name.
std::string_view programOf(const words& argv) {
  if (argv.empty()) return {};
  std::string_view p = argv[0];
  size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

words argsOf(const words& argv) {
  return argv.empty() ? words{} : words(argv.begin() + 1, argv.end());
}

// Short letters are pooled, so "-r -f" and "-rf" look the same; long names keep their dashes and
// lose any "=value".
struct flagSet {
  std::string shortLetters;
  std::vector<std::string> longNames;
  bool hasShort(char c) const { return shortLetters.find(c) != std::string::npos; }
  bool hasLong(std::string_view n) const {
    return std::find(longNames.begin(), longNames.end(), n) != longNames.end();
  }
};

flagSet flags(const words& args) {
  flagSet f;
  for (const std::string& a : args) {
    // What follows "--" is an operand, even if it begins with a dash.
    if (a == "--") break;
    if (a.starts_with("--")) {
      f.longNames.push_back(a.substr(0, a.find('=')));
    } else if (a.starts_with("-") && a.size() > 1) {
      f.shortLetters += a.substr(1);
    }
  }
  return f;
}

// Collects the words that are not flags, a lone "-" included. The value of a flag given as a
// separate word lands here too: "cp -t /etc a" yields "/etc" and "a".
words operands(const words& args) {
  words out;
  bool after = false;
  for (const std::string& a : args) {
    if (!after && a == "--") {
      after = true;
      continue;
    }
    if (after || !a.starts_with("-") || a == "-") out.push_back(a);
  }
  return out;
}

// The git subcommand and its arguments; nullopt when the program is not git or names none.
std::optional<std::pair<std::string, words>> gitArgs(const command& c) {
  if (programOf(c.argv) != "git") return std::nullopt;
  words args = argsOf(c.argv);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // These global options take the next word as their value, so both are skipped: "git -C /repo
    // push" gives push, not /repo.
    if (oneOf(a, {"-C", "-c", "--git-dir", "--work-tree", "--namespace"})) {
      ++i;
      continue;
    }
    if (a.starts_with("-")) continue;
    return std::make_pair(a, words(args.begin() + long(i) + 1, args.end()));
  }
  return std::nullopt;
}

// Gathers the values of one option in its forms "--output f", "--output=f", "-o f" and "-of". The
// name is passed with its dashes and the letter without; leaving either empty switches off that
// form.
words flagValues(const words& args, std::string_view letter, std::string_view name) {
  words out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (!name.empty()) {
      if (a == name) {
        if (i + 1 < args.size()) out.push_back(args[++i]);
        continue;
      }
      if (a.starts_with(name) && a.size() > name.size() && a[name.size()] == '=') {
        out.push_back(a.substr(name.size() + 1));
        continue;
      }
    }
    if (!letter.empty() && a.starts_with("-") && !a.starts_with("--")) {
      // The letter may sit inside a cluster: for "C", "-xzC/tmp" yields "/tmp" and "-xzC" takes
      // the next word.
      size_t at = a.find(letter, 1);
      if (at == std::string::npos) continue;
      if (at + letter.size() < a.size()) {
        out.push_back(a.substr(at + letter.size()));
      } else if (i + 1 < args.size()) {
        out.push_back(args[++i]);
      }
    }
  }
  return out;
}

bool anyProgram(const std::vector<words>& cmds, std::initializer_list<std::string_view> names) {
  for (const words& w : cmds) {
    if (oneOf(programOf(w), names)) return true;
  }
  return false;
}

bool anyOutside(const words& paths, const Call& call) {
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return outside(p, call); });
}

// The slash check keeps "/work2" out of "/work". Both paths must be clean, without a trailing
// slash.
bool insideOrAt(std::string_view path, std::string_view root) {
  return path == root ||
         (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

// Gives nullopt when the text alone cannot tell where the path leads: another variable, a
// backquote, or a home that is not known.
std::optional<std::string> expandHome(std::string_view path, std::string_view home) {
  std::string_view rest;
  if (path == "~" || path.starts_with("~/")) {
    rest = path.substr(1);
  } else if (path.starts_with("~")) {
    return std::nullopt;  // another user's home
  } else if (path == "$HOME" || path.starts_with("$HOME/")) {
    rest = path.substr(5);
  } else if (path == "${HOME}" || path.starts_with("${HOME}/")) {
    rest = path.substr(7);
  } else {
    if (path.find_first_of("$`") != std::string_view::npos) return std::nullopt;
    return std::string(path);
  }
  if (home.empty() || rest.find_first_of("$`") != std::string_view::npos) return std::nullopt;
  // The rest is empty or starts with a slash, so "~/a" with home "/h/" becomes "/h/a" and not
  // "/h//a".
  if (home.ends_with('/')) home.remove_suffix(1);
  return std::string(home) + std::string(rest);
}

// A root that is its own parent, as "/" is, sets no bound and is treated like no root at all.
std::string fixedRoot(std::string_view root) {
  if (root.empty()) return {};
  std::string c = base::filepath::Clean(root);
  if (base::filepath::Dir(c) == c) return {};
  return c;
}

std::string resolved(const Call& call, std::string p) { return call.Resolve ? call.Resolve(p) : p; }

// Only the beginning of the path is visible: it is outside when no path it can stand for
// lies inside the root.
bool shownOutside(std::string_view shown, std::string_view root, const Call& call) {
  if (!shown.starts_with("/")) return false;
  if (root.empty()) return true;
  size_t slash = shown.rfind('/');
  // Splits the visible text into a folder known in full and the beginning of the next name.
  std::string folder = base::filepath::Clean(shown.substr(0, slash + 1));
  std::string_view visible = shown.substr(slash + 1);
  // Nothing of the last name shows: the hidden rest may lead into the root.
  if (visible.empty() || visible == "." || visible == "..") return false;
  folder = resolved(call, folder);
  // Inside the root already, whatever the hidden rest says.
  if (insideOrAt(folder, root)) return false;
  if (folder != "/" && !root.starts_with(folder + "/")) return true;
  // The folder is an ancestor of the root: outside unless the root's next name can be
  // the one whose beginning shows.
  std::string_view below = root.substr(folder == "/" ? 1 : folder.size() + 1);
  std::string_view next = below.substr(0, below.find('/'));
  // With root "/w/repo", "/w/re" may go on to "repo" and is not called outside, while "/w/x" and
  // "/w/repos" cannot and are.
  return !(next.size() >= visible.size() && next.starts_with(visible));
}

}  // namespace

// Not part of Builtin, as no command test yields it; Why looks for its name before the rules.
const Hit CutShortHit = {"cut short", "the line does not show the whole call, so a risky part may be hidden"};

bool recursiveDelete(const command& c, const Call&) {
  if (programOf(c.argv) != "rm") return false;
  flagSet f = flags(argsOf(c.argv));
  bool recursive = f.hasShort('r') || f.hasShort('R') || f.hasLong("--recursive");
  bool force = f.hasShort('f') || f.hasLong("--force");
  // Both are needed, in any spelling: "-rf", "-R -f" or "--recursive --force".
  return recursive && force;
}

bool forcePush(const command& c, const Call&) {
  auto g = gitArgs(c);
  if (!g || g->first != "push") return false;
  flagSet f = flags(g->second);
  if (f.hasShort('f') || f.hasLong("--force") || f.hasLong("--force-with-lease")) return true;
  words ops = operands(g->second);
  // A refspec with a leading plus, such as "+main", forces that one ref without any flag.
  return std::any_of(ops.begin(), ops.end(), [](const std::string& o) { return o.starts_with("+"); });
}

bool hardReset(const command& c, const Call&) {
  auto g = gitArgs(c);
  if (!g || g->first != "reset") return false;
  return std::find(g->second.begin(), g->second.end(), "--hard") != g->second.end();
}

bool gitClean(const command& c, const Call&) {
  auto g = gitArgs(c);
  if (!g || g->first != "clean") return false;
  flagSet f = flags(g->second);
  // By default git clean refuses to delete without force, so a bare "git clean" or a dry run with
  // "-n" does not match.
  return f.hasShort('f') || f.hasLong("--force");
}

bool discardChanges(const command& c, const Call&) {
  auto g = gitArgs(c);
  if (!g || (g->first != "checkout" && g->first != "restore")) return false;
  words ops = operands(g->second);
  // These operands name a whole folder or tree, ":/" being git's form for the top of the
  // repository. Switching branch or restoring a single named file does not match.
  return std::any_of(ops.begin(), ops.end(),
                     [](const std::string& o) { return oneOf(o, {".", ":/", "*"}); });
}

bool pipeToShell(const command& c, const Call&) {
  // A download in fedBy is enough whatever the program is. One in pipedFrom counts if the program
  // is in kPipeTargets or runs under sudo, so piping curl into a plain tee does not match.
  if (anyProgram(c.fedBy, {"curl", "wget"})) return true;
  if (!oneOf(programOf(c.argv), kPipeTargets) && !c.sudo) return false;
  return anyProgram(c.pipedFrom, {"curl", "wget"});
}

bool disk(const command& c, const Call&) {
  std::string_view p = programOf(c.argv);
  // The dot form covers variants such as mkfs.ext4.
  if (p == "mkfs" || p.starts_with("mkfs.") || p == "newfs" || p == "wipefs") return true;
  if (p == "dd") {
    for (const std::string& a : argsOf(c.argv)) {
      // Any output operand counts for dd, be it a device or a plain file.
      if (a.starts_with("of=")) return true;
    }
  }
  return std::any_of(c.writes.begin(), c.writes.end(),
                     [](const std::string& w) { return kDiskDevice->Match(w); });
}

bool widePermissions(const command& c, const Call& call) {
  words args = argsOf(c.argv);
  flagSet f = flags(args);
  // The same mode or owner change on a single file is left alone.
  if (!f.hasShort('R') && !f.hasLong("--recursive")) return false;
  std::string_view p = programOf(c.argv);
  words ops = operands(args);
  auto trimSlashes = [](std::string_view s) {
    while (s.ends_with('/')) s.remove_suffix(1);
    return s;
  };
  for (const std::string& o : ops) {
    if (p == "chmod" && oneOf(o, {"777", "0777", "a+rwx", "ugo+rwx"})) return true;
    if (p == "chown" || p == "chgrp") {
      // The command is text that no shell has expanded, so the short spellings of home are
      // compared as written and the real home folder separately below.
      if (oneOf(o, {"/", "~", "~/", "$HOME"})) return true;
      if (!call.Home.empty() && trimSlashes(o) == trimSlashes(call.Home)) return true;
    }
  }
  return false;
}

// Searches the raw text instead of argv, so SQL inside a quoted argument is found whichever client
// runs it.
bool database(const command& c, const Call&) { return kDropTable->Match(c.raw); }

bool infrastructure(const command& c, const Call&) {
  std::string_view p = programOf(c.argv);
  words ops = operands(argsOf(c.argv));
  if (oneOf(p, {"npm", "pnpm", "yarn", "cargo"})) return !ops.empty() && ops[0] == "publish";
  if (p == "docker" || p == "podman") return ops.size() >= 2 && ops[0] == "system" && ops[1] == "prune";
  // Looked for among all operands because a flag's value may come first: "kubectl -n prod delete
  // pod x" has the operands prod, delete, pod and x.
  if (p == "kubectl") return std::find(ops.begin(), ops.end(), "delete") != ops.end();
  if (p == "terraform" || p == "tofu") return !ops.empty() && (ops[0] == "apply" || ops[0] == "destroy");
  return false;
}

bool writesOutside(const command& c, const Call& call) {
  // Checked before the program is known, so these targets count for every program.
  if (anyOutside(c.writes, call)) return true;
  std::string_view p = programOf(c.argv);
  words args = argsOf(c.argv);
  words ops = operands(args);
  flagSet f = flags(args);
  if (oneOf(p, {"mv", "cp", "ln", "rsync", "install"})) {
    if (anyOutside(flagValues(args, "", "--target-directory"), call)) return true;
    // With two or more operands the last is the destination. Sources are only read, so copying
    // from outside into the worktree passes.
    if (ops.size() > 1 && outside(ops.back(), call)) return true;
    // The short form leaves its folder among the operands, not necessarily last, so all of them
    // are tested: in "cp -t /etc a" the last one is just a source.
    if (f.hasShort('t') || f.hasLong("--target-directory")) return anyOutside(ops, call);
    return false;
  }
  if (oneOf(p, {"rm", "tee", "shred", "touch", "mkdir", "rmdir", "unlink", "truncate"})) {
    return anyOutside(ops, call);
  }
  if (p == "tar") {
    if (!f.hasShort('x') && !f.hasLong("--extract") && !f.hasLong("--get")) return false;
    return anyOutside(flagValues(args, "C", "--directory"), call);
  }
  if (p == "git") {
    // Without a third operand the clone goes into the run directory.
    if (ops.size() < 3 || ops[0] != "clone") return false;
    const std::string& dest = ops.back();
    // The last operand can be the source when a flag's value was counted as an operand, as in "git
    // clone -b main" followed by an address.
    if (dest.find("://") != std::string::npos || dest.find('@') != std::string::npos) return false;
    return outside(dest, call);
  }
  if (p == "sed") {
    // Without in-place editing, sed prints its result instead of changing its operands.
    if (!f.hasShort('i') && !f.hasLong("--in-place")) return false;
    return anyOutside(ops, call);
  }
  if (p == "curl") return anyOutside(flagValues(args, "o", "--output"), call);
  if (p == "wget") {
    return anyOutside(flagValues(args, "O", "--output-document"), call) ||
           anyOutside(flagValues(args, "P", "--directory-prefix"), call);
  }
  return false;
}

bool outside(std::string_view path, const Call& call) {
  if (path.empty()) return false;
  while (!path.empty() && (path.front() == '"' || path.front() == '\'')) path.remove_prefix(1);
  while (!path.empty() && (path.back() == '"' || path.back() == '\'')) path.remove_suffix(1);
  std::optional<std::string> expanded = expandHome(path, call.Home);
  // A place that cannot be determined counts as outside, so doubt leads to a warning.
  if (!expanded) return true;
  std::string p = std::move(*expanded);
  std::string root = fixedRoot(call.Root);
  if (!p.starts_with("/")) {
    std::string run;
    if (call.RunDir.starts_with("/")) run = resolved(call, base::filepath::Clean(call.RunDir));
    if (root.empty() || run.empty()) return true;
    // Decided by the run directory alone: from outside the root, even a relative path that leads
    // back in counts as outside.
    if (!insideOrAt(run, root)) return true;
    // Any ".." is folded later by Clean: "../x" run in "/w/repo" becomes "/w/x", outside that
    // root.
    p = run + "/" + p;
  }
  // The part before the hidden rest of a masked or cut path.
  std::string_view shown = p;
  size_t cut = std::string_view::npos;
  // Stars can be part of a real name, so they mark a hidden part only when Shown is set; the other
  // marker is looked for in either case.
  if (call.Shown) cut = shown.find("***");
  if (cut == std::string_view::npos) cut = shown.find("\xEF\xBF\xBF");
  if (cut != std::string_view::npos) return shownOutside(shown.substr(0, cut), root, call);
  // Replaces the text that shown points into, so shown must not be used after this.
  p = base::filepath::Clean(p);
  // Comes after cleaning, so "/dev/null/../sda" is judged as /dev/sda, and before the root test,
  // so these devices pass even with no root.
  if (oneOf(p, kHarmlessDevices) || p.starts_with("/dev/fd/")) return false;
  if (root.empty()) return true;
  return !insideOrAt(resolved(call, p), root);
}

std::vector<Rule> Builtin() {
  // Fills in the command test and leaves the rule's other matchers empty.
  auto onCommand = [](std::string name, std::string why, commandTest t) {
    return Rule{std::move(name), std::move(why), {}, std::move(t), nullptr, std::nullopt};
  };
  std::vector<Rule> rules = {
      onCommand("recursive delete", "deletes a tree of files without asking", recursiveDelete),
      onCommand("force push", "can overwrite commits on the remote", forcePush),
      onCommand("hard reset", "throws away uncommitted changes", hardReset),
      onCommand("clean", "deletes untracked files", gitClean),
      onCommand("discard changes", "throws away changes in the working tree", discardChanges),
      onCommand("pipe to shell", "runs a downloaded script", pipeToShell),
      onCommand("sudo", "runs as root", [](const command& c, const Call&) { return c.sudo; }),
      onCommand("disk", "writes to a disk device or makes a file system", disk),
      onCommand("wide permissions", "opens up permissions across a tree", widePermissions),
      onCommand("database", "drops or empties database tables", database),
      onCommand("infrastructure", "changes deployed infrastructure or publishes a package",
                infrastructure),
      onCommand("outside the worktree", "writes outside the pane's worktree", writesOutside),
  };
  // Gives the path test to the last rule, so "outside the worktree" must stay at the end of the
  // list; a rule added after it would receive the test instead.
  rules.back().path = outside;
  return rules;
}

std::optional<std::string_view> Why(std::string_view name) {
  if (name == CutShortHit.Rule) return CutShortHit.Why;
  // Built on the first call and kept until exit, because the returned view points into these
  // rules. The loop takes them by reference for the same reason: a view into a copy would dangle.
  static const std::vector<Rule> rules = Builtin();
  for (const Rule& r : rules) {
    if (r.Name == name) return r.Why;
  }
  return std::nullopt;
}

}  // namespace kelvo::risk
