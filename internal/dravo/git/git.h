#pragma once

// What the changes panel and the diff view need of a local git worktree: its folders, the
// base to compare with, changed files with line counts, a file's two versions or a patch,
// whether a file changed, a write that refuses a file changed since it was shown, and the
// names git ignores. Every git run goes through the hardened runner.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/childproc/childproc.h"

namespace dravo::git {

using Context = kelvo::childproc::Context;

// "git is not installed"
const base::Error& ErrNoGit();
// "the file changed since it was shown"
const base::Error& ErrChanged();
// "the file is read-only" (code "read_only"): a save refused for a file without write permission
const base::Error& ErrReadOnly();

inline constexpr size_t kBinaryProbe = 8000;
inline constexpr size_t kLargeBytes = 1u << 20;

struct File {
  std::string Path;
  std::string OldPath;
  std::string Status;  // "added", "renamed", "deleted", "type", "modified"
  int Added = 0;
  int Removed = 0;
  bool Binary = false;
  bool operator==(const File&) const = default;
};

struct Text {
  std::string Old;
  std::string New;
  std::string Hash;
  bool Binary = false;
  bool Large = false;
  std::string Patch;
  // A submodule: no texts, the commits its entry names at the base and in the worktree (either
  // empty when that side has none).
  bool Submodule = false;
  std::string OldCommit{};
  std::string NewCommit{};
};

// A snapshot's tree and the environment its diffs run with: its objects live in a private
// folder, removed when the last copy of this value goes, with the repository's own objects
// read beside them.
struct Snap {
  std::string Tree;
  std::vector<std::string> Env;
  std::shared_ptr<const std::string> dir;
};

struct numstat {
  std::string path;
  int added = 0;
  int removed = 0;
  bool binary = false;
  bool operator==(const numstat&) const = default;
};

struct BaseResult {
  std::string rev;
  std::string name;
};

struct Repo {
  std::string Root;
  std::string GitDir;
  std::string Common;

  // The default branch, or empty.
  std::string DefaultBranch() const;
  // The revision to compare with for a base kind ("turn", "branch", other) and its name.
  base::Result<BaseResult> Base(const Context& ctx, std::string_view base,
                                std::string_view turn) const;
  // The tree of the whole worktree as it is, untracked files included; with paths
  // (pathspecs), the index with only those taken from the worktree.
  base::Result<Snap> Snapshot(const Context& ctx, const std::vector<std::string>& paths = {}) const;
  base::Result<std::vector<File>> Changes(const Context& ctx, std::string_view rev,
                                          std::string_view now) const;
  base::Result<std::string> Patch(const Context& ctx, std::string_view rev, std::string_view now,
                                  const std::vector<std::string>& paths) const;
  base::Result<Text> FileText(const Context& ctx, std::string_view rev, std::string_view path,
                              std::string_view oldPath) const;
  base::Result<bool> Changed(const Context& ctx, std::string_view rev, std::string_view path) const;
  base::Status Write(std::string_view path, std::string_view hash, std::string_view text) const;

  // A worktree-relative path as an absolute one that surely lies inside the worktree.
  base::Result<std::string> local(std::string_view p) const;
  bool hasRef(std::string_view ref) const;
  base::Result<std::string> emptyTree(const Context& ctx) const;
};

base::Result<Repo> Open(const Context& ctx, std::string_view dir);
// The names git ignores in dir; nullopt when none is or git cannot say.
std::optional<std::set<std::string>> Ignored(const Context& ctx, std::string_view dir,
                                             const std::vector<std::string>& names);
// Replaces the file with text unless its content no longer has the given hash. A link is
// written through to its file; a file with other hard links, or of an owner the new file
// could not be given, is written in place; a read-only file is refused (ErrReadOnly).
base::Status WriteFile(const std::string& full, std::string_view hash, std::string_view text);
// SHA-256 as 64 lower-case hex digits.
std::string Hash(std::string_view b);

// Internal, exposed for tests.
std::string command();
struct runResult {
  std::string out;
  std::optional<base::Error> err;
};
runResult runInput(const Context& ctx, std::string_view dir, const std::vector<std::string>& env,
                   const std::optional<std::string>& stdin_data, std::vector<std::string> args);
std::vector<numstat> parseNumstat(std::string_view out);
// A revision the app passes to git: an object id, a ref name or "HEAD", never an option.
base::Status checkRev(std::string_view rev);

}  // namespace dravo::git
