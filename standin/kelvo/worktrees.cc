/*
 * Creates, inspects and removes git worktrees by running git commands. MakeWorktree returns a
 * record of the repository, branch and folder, which the other two functions take. Without force,
 * RemoveWorktree relies on CheckWorktree to decide whether the branch goes too.
 */
#include "standin/kelvo/worktrees.h"

#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/textutil.h"
#include "internal/worktree/worktree.h"

namespace standin::kelvo {

namespace {

namespace fp = base::filepath;
namespace wt = ::kelvo::worktree;

// The repository's default branch: origin's HEAD, else main or master, else HEAD.
std::string defaultBranch(const std::string& root) {
  // The short form keeps the remote's name, as in "origin/main", so later comparisons are with the
  // remote-tracking branch.
  if (auto r = wt::run(root, {"symbolic-ref", "--quiet", "--short", "refs/remotes/origin/HEAD"})) {
    std::string b(base::text::TrimSpace(*r));
    if (!b.empty()) return b;
  }
  for (const char* b : {"main", "master"}) {
    if (wt::run(root, {"rev-parse", "--verify", "--quiet", std::string("refs/heads/") + b})) return b;
  }
  return "HEAD";
}

std::string lastElement(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

base::Result<OwnWorktree> MakeWorktree(const std::string& dir, const std::string& branch, const std::string& base) {
  // A leading dash would pass for an option of git.
  if (branch.empty() || branch.front() == '-') return base::Err(base::Errorf("%q is no branch name", branch));
  if (auto ok = wt::run(dir, {"check-ref-format", "--branch", branch}); !ok) {
    return base::Err(base::Errorf("%q is no branch name", branch));
  }
  if (!base.empty() && base.front() == '-') return base::Err(base::Errorf("%q is no base", base));
  OwnWorktree w;
  w.repo_root = TRY(wt::Root(dir));
  w.branch = branch;
  w.base = base;
  // The folder is a sibling of the repository: root /src/app and slug x give /src/app.x.
  w.path = fp::Join({fp::Dir(w.repo_root), lastElement(w.repo_root) + "." + wt::Slug(branch)});
  // Lstat does not follow links, so a dangling link also counts as taken.
  if (base::Lstat(w.path).has_value()) return base::Err(base::Errorf("the folder %s exists already", w.path));
  const std::string from = base.empty() ? defaultBranch(w.repo_root) : base;
  // From dir, so that "HEAD" is the branch the session there is on.
  TRY(wt::run(dir, {"worktree", "add", "-b", branch, "--", w.path, from}));
  return w;
}

base::Result<WorktreeLosses> CheckWorktree(const OwnWorktree& w) {
  WorktreeLosses l;
  // Ignored files are counted too, because they would be lost with the folder.
  const std::string out =
      TRY(wt::run(w.path, {"status", "--porcelain", "--untracked-files=all", "--ignored=matching"}));
  for (std::string_view line : base::text::Split(out, '\n')) {
    if (!base::text::TrimSpace(line).empty()) l.files++;
  }
  l.main = defaultBranch(w.repo_root);
  // With no default branch found, merged stays false, so the branch is kept.
  l.merged = l.main != "HEAD" && wt::run(w.repo_root, {"merge-base", "--is-ancestor", w.branch, l.main}).has_value();
  return l;
}

base::Status RemoveWorktree(const OwnWorktree& w, bool force) {
  bool merged = false;
  // The check has to run before the removal, as it needs the folder. If it fails, or with force,
  // the branch stays. Without force git itself refuses to remove a worktree with modified or
  // untracked files.
  if (!force) {
    auto l = CheckWorktree(w);
    merged = l && l->merged;
  }
  std::vector<std::string> args = {"worktree", "remove"};
  if (force) args.push_back("--force");
  args.push_back("--");
  args.push_back(w.path);
  TRY(wt::run(w.repo_root, args));
  // Safe delete: git keeps a branch whose commits are nowhere else.
  if (merged) TRY(wt::run(w.repo_root, {"branch", "-d", "--", w.branch}));
  return base::Ok();
}

}  // namespace standin::kelvo
