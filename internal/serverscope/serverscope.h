#pragma once

// The server scope: a named second daemon with its own socket folder and its own state
// folder. Set once at start-up from KELVO_SERVER; children inherit it through the variable.

#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvo::serverscope {

inline constexpr int kMaxNameLength = 14;

// Checks a server name: 1 to kMaxNameLength ASCII letters, digits, '-' or '_'.
base::Status Validate(std::string_view name);

// Activates the scope `name`, or clears the active one when `name` is empty. Activating
// points the process's state folder at <state>/kelvo-servers/<name> and sets KELVO_SERVER;
// clearing restores the state folder of before the first activation and unsets it.
base::Status Apply(std::string_view name);

// Apply with the value of KELVO_SERVER; the failure is a sentence for the person.
base::Status ApplyEnv();

// The active server name; empty when no scope is active.
std::string Name();

}  // namespace kelvo::serverscope
