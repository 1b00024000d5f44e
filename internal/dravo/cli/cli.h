#pragma once

// Runs the kelvo executable for the jobs its daemon's verbs do not cover: the state of the
// agent integrations, installing and removing one, restarting the daemon and managing other
// machines. Arguments go to the program as they are, never through a shell; callers run it
// on background tasks.

#include <string>
#include <vector>

#include "base/error.h"

namespace dravo::cli {

// The executable to run: "kelvo" on the search path until start-up sets the full path.
std::string& Kelvo();

// One agent integration.
struct SkillState {
  std::string Agent;  // harness id
  std::string Name;
  std::string Dir;    // the agent's configuration folder
  std::string State;  // "missing", "current", "outdated"
  bool operator==(const SkillState&) const = default;
};

// The integrations of agents whose configuration folder exists; empty on any failure.
std::vector<SkillState> SkillStates();

struct OutputResult {
  std::string out;  // standard output and standard error together, the first 64 KiB
  base::Status err;
};
OutputResult Output(const std::vector<std::string>& args);

// Runs kelvo; a failure that printed something has that output as its text.
base::Status run(const std::vector<std::string>& args);

}  // namespace dravo::cli
