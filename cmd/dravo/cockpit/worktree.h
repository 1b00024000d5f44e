#pragma once

// The question asked before a session with its own worktree closes: what removing the
// worktree would lose, and the two ways out.

#include <optional>
#include <string>

#include "internal/dravo/client/methods.h"
#include "internal/dravo/proto/proto.h"

namespace dravo::app {

struct worktreeQuestion {
  std::string title, detail;
  std::string main, alt;  // the actions' labels
  bool altDestroy = false;
  bool mainRemove = false, mainForce = false;  // what each action asks of the close
  bool altRemove = false, altForce = false;
};

// The question for a check (null: the check failed); none when the session closes at once,
// keeping its worktree: a failed or empty check, or a worktree other sessions share.
std::optional<worktreeQuestion> closeQuestion(const proto::WorktreeCheck* check, const std::string& name,
                                            const std::string& path);

}  // namespace dravo::app
