#pragma once
// An agent's changes as the review verbs report them, and checkpoints of its working tree:
// snapshots taken as commits kept under a ref of their own, never touching the branch, the
// index or the files; a restore writes a snapshot's files back. Git runs hardened.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace standin::kelvo {

// Bounds of a report: files, lines over all files, and the size of an untracked file read.
inline constexpr size_t kMaxReviewFiles = 5000;
inline constexpr size_t kMaxReviewLines = 200000;
inline constexpr size_t kMaxUntrackedBytes = 1u << 20;

// The uncommitted changes of the worktree that holds dir, untracked files included, against
// its HEAD: {"base": the branch (or the short commit), "files": [...]} as "review-diff" sends
// them (path, status, added, removed, hunks with header, old_start, new_start, lines).
base::Result<nlohmann::json> WorktreeChanges(const std::string& dir);

// A snapshot of the worktree's files (untracked ones too, ignored ones not) as a commit on top
// of HEAD, kept by ref (under "refs/kelvo-checkpoints/"); the commit's id.
base::Result<std::string> TakeCheckpoint(const std::string& dir, const std::string& ref);
// What the snapshot `to` changed after `from` (a commit; empty: the commit it was taken on), as
// WorktreeChanges reports files; only the paths named, when some are.
base::Result<nlohmann::json> CheckpointChanges(const std::string& dir, const std::string& from, const std::string& to,
                                               const std::vector<std::string>& paths = {});
// Writes the snapshot's files back into the worktree and removes the files it did not hold;
// HEAD and the index stay.
base::Status RestoreSnapshot(const std::string& dir, const std::string& commit);

// The new-side start line of a hunk header ("@@ -1,2 +3,4 @@"); 0 when it names none.
int HunkNewStart(const std::string& header);

}  // namespace standin::kelvo
