/*
 * Finds the workspace around a directory and sums up a jj workspace as a State. Find weighs the jj
 * root against the git root; readJJ takes the root and repo path that locateJJ produces, runs one
 * jj log and hands its text to summarizeJJ, which does no I/O itself. Answers are cached by
 * workspace root and hold while the names under op_heads/heads stay the same.
 */
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "base/filepath.h"
#include "base/textutil.h"
#include "internal/childproc/childproc.h"
#include "internal/gitstate/gitstate.h"
#include "internal/gitstate/internal.h"

namespace kelvo::gitstate {

namespace fp = base::filepath;
using base::text::TrimSpace;

// Takes in both sides of the split from trunk, plus the parents of the ahead side, so the parent
// walk in summarizeJJ can look up where the range ends.
const char* const kJJRevset =
    "(trunk()..@) | (@..trunk()) | @ | @- | parents(trunk()..@) | trunk()";

// Prints eleven tab-separated fields in the order summarizeJJ indexes them, so a change here needs
// one there. The description comes last because it may itself hold tabs.
const char* const kJJTemplate =
    "if(self.contained_in(\"trunk()\"), \"T\", if(self.contained_in(\"trunk()..@\"), \"A\", "
    "if(self.contained_in(\"@..trunk()\"), \"B\", \"C\")))"
    " ++ \"\\t\" ++ commit_id"
    " ++ \"\\t\" ++ parents.map(|c| c.commit_id()).join(\" \")"
    " ++ \"\\t\" ++ change_id.shortest(8)"
    " ++ \"\\t\" ++ if(empty, \"true\", \"false\")"
    " ++ \"\\t\" ++ if(conflict, \"true\", \"false\")"
    " ++ \"\\t\" ++ if(divergent, \"true\", \"false\")"
    " ++ \"\\t\" ++ if(root, \"true\", \"false\")"
    " ++ \"\\t\" ++ local_bookmarks.map(|b| b.name()).join(\" \")"
    " ++ \"\\t\" ++ if(local_bookmarks.any(|b| b.conflict()), \"true\", \"false\")"
    " ++ \"\\t\" ++ description.first_line()"
    " ++ \"\\n\"";

namespace {

struct jjCommit {
  // T is trunk, A is ahead of it, B is behind it, C is context outside those ranges.
  char side = 'C';
  std::vector<std::string> parents;
  std::string change;
  bool empty = false, conflict = false, divergent = false, root = false;
  std::vector<std::string> bookmarks;
  bool conflictedBookmark = false;
  std::string desc;
};

struct jjEntry {
  std::string ops;
  State state;
  bool ok = false;
};

std::map<std::string, jjEntry>& jjCache() {
  static auto* c = new std::map<std::string, jjEntry>;
  return *c;
}

bool isDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> fieldsOf(std::string_view s) {
  std::vector<std::string> out;
  for (auto f : base::text::Fields(s)) out.emplace_back(f);
  return out;
}

}  // namespace

namespace internal {
void resetJJCache() { jjCache().clear(); }
}  // namespace internal

// Climbs from dir to the nearest .jj directory. One whose repo entry is missing or unreadable ends
// the search instead of letting a parent answer.
std::optional<JJLocation> locateJJ(const std::string& dir_in) {
  std::string dir = fp::Clean(dir_in);
  while (true) {
    std::string dotjj = fp::Join({dir, ".jj"});
    if (isDir(dotjj)) {
      std::string repo = fp::Join({dotjj, "repo"});
      struct stat st;
      if (::stat(repo.c_str(), &st) != 0) return std::nullopt;
      if (S_ISDIR(st.st_mode)) return JJLocation{dir, repo};
      // Here repo is a file holding the path of a shared repo, with a relative path counted from
      // .jj.
      auto line = readFirstLine(repo);
      if (!line || line->empty()) return std::nullopt;
      std::string p = *line;
      if (p[0] != '/') p = fp::Join({dotjj, p});
      return JJLocation{dir, fp::Clean(p)};
    }
    std::string parent = fp::Dir(dir);
    if (parent == dir) return std::nullopt;
    dir = parent;
  }
}

State summarizeJJ(std::string_view output) {
  while (output.ends_with('\n')) output.remove_suffix(1);
  std::map<std::string, jjCommit> index;
  State st;
  std::optional<std::string> start;
  std::optional<std::string> trunk;
  bool trunkRoot = false;
  int64_t ahead = 0, behind = 0;
  if (!output.empty()) {
    for (std::string_view line : base::text::Split(output, '\n')) {
      auto f = base::text::Split(line, '\t', 11);
      if (f.size() < 11 || f[0].size() != 1) continue;
      jjCommit c;
      c.side = f[0][0];
      c.parents = fieldsOf(f[2]);
      c.change = std::string(f[3]);
      c.empty = f[4] == "true";
      c.conflict = f[5] == "true";
      c.divergent = f[6] == "true";
      c.root = f[7] == "true";
      c.bookmarks = fieldsOf(f[8]);
      c.conflictedBookmark = f[9] == "true";
      c.desc = std::string(f[10]);
      std::string id(f[1]);
      if (!start && c.side != 'B' && c.side != 'T') start = id;
      if (c.side == 'A') {
        // Empty commits are left out of the counts, yet their conflicts and divergence still show.
        if (!c.empty) ++ahead;
        if (c.conflict) ++st.Conflicts;
        if (c.divergent || c.conflictedBookmark) ++st.Divergent;
      } else if (c.side == 'B') {
        if (!c.empty) ++behind;
      } else if (c.side == 'T') {
        trunkRoot = c.root;
        trunk = id;
      }
      index[id] = std::move(c);
    }
  }
  if (!start) start = trunk;
  if (!start) return st;
  std::string cur = *start;
  // jj's output is read, not trusted: a parent chain that loops ends the walk.
  std::set<std::string> passedEmpty;
  // Steps down past empty ahead commits, so a fresh working-copy commit does not hide the one
  // below it. Several parents, or a parent that was not listed, stop it.
  while (passedEmpty.insert(cur).second) {
    auto it = index.find(cur);
    if (it == index.end()) break;
    const jjCommit& c = it->second;
    if (!(c.empty && c.side == 'A' && c.parents.size() == 1 && index.contains(c.parents[0]))) break;
    cur = c.parents[0];
  }
  const std::string first = cur;
  int64_t passed = 0;
  bool labelled = false;
  std::set<std::string> seen;
  while (true) {
    auto it = index.find(cur);
    if (it == index.end() || !seen.insert(cur).second) break;
    const jjCommit& c = it->second;
    // Past the first commit, just the ahead side may lend a bookmark, so trunk's own bookmark does
    // not label work on top of it.
    if (cur != first && c.side != 'A') break;
    if (!c.bookmarks.empty()) {
      st.Branch = c.bookmarks[0];
      // With one non-empty commit on top of a commit bookmarked feat, Branch is feat and
      // Unbookmarked is 1.
      if (cur != first) st.Unbookmarked = passed;
      labelled = true;
      break;
    }
    if (c.parents.size() != 1) break;
    if (!c.empty) ++passed;
    cur = c.parents[0];
  }
  if (!labelled) {
    st.Detached = true;
    auto it = index.find(first);
    if (it != index.end()) st.Branch = it->second.desc.empty() ? it->second.change : it->second.desc;
  }
  // A trunk() that resolves to the root commit is no upstream to compare with, so the counts are
  // left alone.
  if (!trunkRoot) {
    st.Upstream = "trunk()";
    st.Ahead = ahead;
    st.Behind = behind;
  }
  return st;
}

std::optional<State> readJJ(const std::string& root, const std::string& repo) {
  std::error_code ec;
  std::vector<std::string> names;
  std::filesystem::directory_iterator it(fp::Join({repo, "op_heads", "heads"}), ec);
  if (ec) return std::nullopt;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting makes equal sets of heads give equal keys.
  std::sort(names.begin(), names.end());
  std::string key;
  for (auto& n : names) {
    if (!key.empty()) key.push_back(' ');
    key += n;
  }
  {
    std::lock_guard lock(internal::mu);
    auto c = jjCache().find(root);
    if (c != jjCache().end() && c->second.ops == key) {
      if (!c->second.ok) return std::nullopt;
      return c->second.state;
    }
  }
  // --ignore-working-copy keeps jj from snapshotting files, which could record an operation and
  // outdate the key just computed. The lock is not held while jj runs.
  auto cmd = childproc::CommandContext(childproc::WithTimeout({}, std::chrono::seconds(2)), "jj",
                                       {"--ignore-working-copy", "--no-pager", "--color=never", "log",
                                        "--no-graph", "-r", kJJRevset, "-T", kJJTemplate});
  cmd.dir = root;
  childproc::OwnGroup(cmd);
  cmd.wait_delay = std::chrono::seconds(1);
  auto r = cmd.Run();
  if (childproc::RunError(r)) {
    std::lock_guard lock(internal::mu);
    // Remembering the failure keeps a broken workspace from starting jj again until its operation
    // heads change.
    jjCache()[root] = jjEntry{key, State{}, false};
    return std::nullopt;
  }
  State st = summarizeJJ(r->stdout_data);
  st.Root = root;
  // From /w/.jj/repo two steps up give /w, so Repo is w, also for a second workspace sharing that
  // repo.
  st.Repo = internal::baseName(fp::Dir(fp::Dir(repo)));
  std::lock_guard lock(internal::mu);
  jjCache()[root] = jjEntry{key, st, true};
  return st;
}

Repo Find(const std::string& dir) {
  auto git = Locate(dir);
  auto jj = locateJJ(dir);
  // The longer root counts as the nearer one; on a tie, with .jj beside .git, jj wins.
  if (jj && (!git || jj->root.size() >= git->root.size())) {
    std::string store = fp::Join({jj->repo, "store"});
    auto target = readFirstLine(fp::Join({store, "git_target"}));
    if (target && !target->empty()) {
      std::string t = (*target)[0] == '/' ? *target : fp::Join({store, *target});
      if (isDir(t)) {
        return Repo{jj->root, fp::Dir(fp::Dir(jj->repo)), fp::Clean(t), true};
      }
    }
  }
  if (!git) return {};
  // A common dir of /r/.git gives /r as the main root; with any other name the git root stands in.
  std::string main = internal::baseName(git->commondir) == ".git" ? fp::Dir(git->commondir) : git->root;
  return Repo{git->root, main, git->gitdir, false};
}

// With a .git entry in Root git needs no help; otherwise both directories must be named. lstat
// counts a dangling link as an entry too.
std::vector<std::string> Repo::GitEnv() const {
  if (!JJ) return {};
  struct stat st;
  if (::lstat(fp::Join({Root, ".git"}).c_str(), &st) == 0) return {};
  return {"GIT_DIR=" + GitDir, "GIT_WORK_TREE=" + Root};
}

}  // namespace kelvo::gitstate
