#pragma once
// Sessions in git worktrees of their own: making the folder and branch, telling what removing
// it would lose, and removing it. Git runs hardened (no hooks, prompts or configured programs).

#include <string>

#include "base/error.h"

namespace standin::kelvo {

struct OwnWorktree {
  std::string repo_root;  // the main repository
  std::string path;       // the worktree's folder
  std::string branch;
  std::string base;       // what the branch started from, as asked ("" for the default branch)
};

// Checks out a new branch from base ("HEAD": the branch of dir; empty: the repository's
// default branch) in a new folder beside the repository that holds dir.
base::Result<OwnWorktree> MakeWorktree(const std::string& dir, const std::string& branch, const std::string& base);

struct WorktreeLosses {
  int files = 0;        // changed, untracked and ignored files: removing deletes them all
  bool merged = false;  // the branch is in the default branch
  std::string main;     // the default branch
};
base::Result<WorktreeLosses> CheckWorktree(const OwnWorktree& w);

// Removes the folder (with force, also with changed files), and a merged branch when not forced.
base::Status RemoveWorktree(const OwnWorktree& w, bool force);

}  // namespace standin::kelvo
