#pragma once

// The pull-request record a session's worktree information carries under "pr", and its badge.

#include <cstdint>
#include <string>

#include "base/json.h"
#include "base/regex.h"

namespace kelvo::ghpr {

struct PR {
  int64_t Number = 0;
  std::string URL;
  std::string State;
  std::string Checks;
  int64_t Passed = 0;
  int64_t Failed = 0;
  int64_t Pending = 0;
  std::string Branch;
  int64_t CheckedAt = 0;
};

// Merged or closed; false for an absent record.
bool Final(const PR* pr);
// Equal in every field but CheckedAt; two absent records are the same.
bool Same(const PR* a, const PR* b);
// "PR #12 open passing", or empty for an absent record or number 0.
std::string Badge(const PR* pr);

// A GitHub login name.
const base::Regex& githubLogin();

BASE_JSON_FIELDS(PR, (Number, "number"), (URL, "url"), (State, "state"),
                 (Checks, "checks", omitempty), (Passed, "passed", omitempty),
                 (Failed, "failed", omitempty), (Pending, "pending", omitempty),
                 (Branch, "branch", omitempty), (CheckedAt, "checked_at", omitempty))

}  // namespace kelvo::ghpr
