#pragma once

// Which repository a folder belongs to and what state it is in. The common path reads git's
// own files (HEAD, loose refs, packed-refs, config) and runs nothing; git runs only for the
// ahead/behind and dirty counts and for reftable repositories, jj for jj workspaces.
// Every failure makes the answer smaller; no error reaches callers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelvo::gitstate {

struct State {
  std::string Root;
  std::string Repo;
  std::string Branch;
  bool Detached = false;
  std::string Upstream;
  int64_t Ahead = 0;
  int64_t Behind = 0;
  int64_t Unbookmarked = 0;
  int64_t Conflicts = 0;
  int64_t Divergent = 0;
  bool operator==(const State&) const = default;
};

struct Dirty {
  int64_t Staged = 0;
  int64_t Modified = 0;
  int64_t Untracked = 0;
  bool operator==(const Dirty&) const = default;
};

// The state of the repository containing dir; nullopt when there is none or HEAD is unreadable.
std::optional<State> Read(const std::string& dir);
// File counts of the git work tree at root; nullopt for jj work trees and on failure.
std::optional<Dirty> ReadDirty(const std::string& root);
// Only the branch label of the repository containing dir, or empty.
std::string Branch(const std::string& dir);

struct Location {
  std::string gitdir;
  std::string commondir;
  std::string root;
};
// The enclosing git work tree of dir.
std::optional<Location> Locate(const std::string& dir);
std::string RepoName(const std::string& commondir);

// Where a folder's git data lives.
struct Repo {
  std::string Root;
  std::string Main;
  std::string GitDir;
  bool JJ = false;
  // GIT_DIR and GIT_WORK_TREE for a jj workspace without its own ".git"; else nothing.
  std::vector<std::string> GitEnv() const;
  bool operator==(const Repo&) const = default;
};
Repo Find(const std::string& dir);

// Pieces of the reader, open for tests and for the runners of other packages.
base::Result<std::string> readFirstLine(const std::string& path);
std::string commonDirOf(const std::string& gitdir);
struct Head {
  std::string branch;
  std::string sha;
  bool detached = false;
};
Head readHead(const std::string& gitdir, const std::string& commondir, const std::string& root);
std::string resolveRef(const std::string& gitdir, const std::string& commondir,
                       const std::string& root, const std::string& ref);
std::string upstreamOf(const std::string& commondir, const std::string& branch);
// A ref name that may be used as a path below the git folder and as a revision argument.
bool safeRef(std::string_view ref);
// A commit id: 4 to 64 hexadecimal digits.
bool isHexID(std::string_view id);

struct Counts {
  int64_t ahead = 0;
  int64_t behind = 0;
};
using CountCommitsFn =
    std::function<base::Result<Counts>(const std::string& root, const std::string& head,
                                       const std::string& upstream)>;
// Replaceable for tests; set at start to the git-based count.
extern CountCommitsFn countCommits;

// Reftable repositories.
bool usesReftable(const std::string& commondir);
std::string reftableStamp(const std::string& gitdir, const std::string& commondir);
Head ReftableHead(const std::string& gitdir, const std::string& commondir, const std::string& root);
std::string reftableRef(const std::string& gitdir, const std::string& commondir,
                        const std::string& root, const std::string& ref);
using AskGitFn = std::function<base::Result<std::string>(const std::string& dir,
                                                         const std::vector<std::string>& args)>;
// Replaceable for tests; an error whose text is "exit status 1" means git said no.
extern AskGitFn askGit;

// jj workspaces.
struct JJLocation {
  std::string root;
  std::string repo;
};
std::optional<JJLocation> locateJJ(const std::string& dir);
std::optional<State> readJJ(const std::string& root, const std::string& repo);
State summarizeJJ(std::string_view output);
// The revision set and template of the one jj run.
extern const char* const kJJRevset;
extern const char* const kJJTemplate;

// Forgets every cached answer (tests).
void ResetCaches();

}  // namespace kelvo::gitstate
