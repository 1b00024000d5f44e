#pragma once

// A fan-out's attempts side by side: the daemon's comparison of them, the judge's verdict and
// the keep of one attempt, which removes the others' worktrees. Read and written on the UI
// thread only; every request runs on a task of its own with copies of what it sends.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "vexa/ui/color.h"

namespace dravo::app {

struct palette;

struct ckFanVerify {
  std::string Command;
  std::string State;
};
BASE_JSON_FIELDS(ckFanVerify, (Command, "command"), (State, "state"))

// One changed file of an attempt's worktree.
struct ckFanFile {
  std::string Path;
  int64_t Added = 0;
  int64_t Removed = 0;
};
BASE_JSON_FIELDS(ckFanFile, (Path, "path"), (Added, "added"), (Removed, "removed"))

// One attempt as the daemon compares it.
struct ckFanAttempt {
  std::string Session;
  std::string Branch;
  std::string Agent;
  std::string Harness;
  std::string State;  // "working", "needs_input", "errored", "done", anything else idle
  std::optional<int64_t> Files;
  std::optional<int64_t> Added;
  std::optional<int64_t> Removed;
  bool Gone = false;
  std::string Note;
  std::string Cost;
  std::optional<ckFanVerify> Verify;
  std::vector<ckFanFile> FileList;
  std::vector<std::string> Ignored;
  int64_t IgnoredCount = 0;  // files git ignores: removing the worktree deletes them
  std::string IgnoredError;
  std::string IgnoredHash;
};
BASE_JSON_FIELDS(ckFanAttempt, (Session, "session"), (Branch, "branch"), (Agent, "agent"), (Harness, "harness"),
                 (State, "state"), (Files, "files"), (Added, "added"), (Removed, "removed"), (Gone, "gone"),
                 (Note, "note"), (Cost, "cost"), (Verify, "verify"), (FileList, "file_list"), (Ignored, "ignored"),
                 (IgnoredCount, "ignored_count"), (IgnoredError, "ignored_error"), (IgnoredHash, "ignored_hash"))

struct ckFanVerdict {
  std::string Pick;  // the picked attempt's session
  std::string Summary;
  std::vector<std::string> Reasons;
  std::string By;
  std::string Judge;
  int64_t At = 0;  // only compared for change
};
BASE_JSON_FIELDS(ckFanVerdict, (Pick, "pick"), (Summary, "summary"), (Reasons, "reasons"), (By, "by"),
                 (Judge, "judge"), (At, "at"))

// The daemon's comparison of one fan-out.
struct ckCompareResult {
  std::string Group;
  std::string FanID;
  std::string Repo;
  std::string RepoRoot;
  std::string Base;
  std::string Prompt;
  std::vector<ckFanAttempt> Rows;
  std::optional<ckFanVerdict> Verdict;
};
BASE_JSON_FIELDS(ckCompareResult, (Group, "group"), (FanID, "fan_id"), (Repo, "repo"), (RepoRoot, "repo_root"),
                 (Base, "base"), (Prompt, "prompt"), (Rows, "rows"), (Verdict, "verdict"))

// The limits of a comparison read: a larger reply, or more attempts, is refused (a keep must
// name every attempt it removes); longer file lists are cut for showing.
inline constexpr size_t cmpMaxReply = size_t{8} << 20;
inline constexpr size_t cmpMaxRows = 256;
inline constexpr size_t cmpMaxFiles = 2000;

// The comparison open in the cockpit (its cmp).
struct ckCompare {
  bool open = false;
  std::string session;  // names the fan-out in every read and judge
  uint64_t gen = 0;     // raised as each read starts; only the newest read's outcome applies
  bool loading = false;
  std::string err;
  std::optional<ckCompareResult> res;
  int focus = 0;
  std::string focusOn;
  std::string armed;  // session of the attempt armed for keeping
  uint64_t armedGen = 0;
  bool askJudge = false;
  bool confirm = false;  // a confirmed keep waits for its read
  std::string keepSig;
  std::string busy;  // "judge" or "keep" while that request runs
  std::string note;
  int64_t verdictAt = 0;
  std::string judge;

  // The focused row, or null.
  const ckFanAttempt* focused() const;
};

// The letter of the attempt at index i: A to Z, then A again.
std::string ckFanLetter(size_t i);
// A "compare-fan" reply decoded within the limits.
base::Result<ckCompareResult> ckReadCompare(std::string_view json);
// Whether the attempt has nothing to keep yet.
bool ckNothingToKeep(const ckFanAttempt& a);
// What a keep of the row at index keep would remove: each other row's session and ignored
// files' digest, NUL after each.
std::string ckKeepSig(const std::vector<ckFanAttempt>& rows, size_t keep);
// The other rows whose ignored files could not be listed, as "B: why · C: why"; empty when none.
std::string ckIgnoredFailed(const std::vector<ckFanAttempt>& rows, size_t keep);
// The text shown for a failed judge or keep request.
std::string compareErr(const base::Error& e);
// The state chip of an attempt: its text and colour.
std::pair<std::string, vexa::ui::Color> compareState(const palette& pal, const ckFanAttempt& a);
// The agent an attempt's column names: its agent, else its harness's short name, else "agent".
std::string compareAgentName(const ckFanAttempt& a);
// The column width for n attempts in a panel that wide, and whether the columns need a scroll.
std::pair<float, bool> compareColumns(float panelW, size_t n);

}  // namespace dravo::app
