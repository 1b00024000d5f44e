#pragma once

// Command and copy-pipe entries of the key bindings, and the checks of the copy-mode and
// review sections against the keys those views keep for themselves.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "internal/config/keybindings.h"

namespace kelvo::config {

// One line of the command report.
struct CommandProblem {
  int Entry = 0;  // position in the list, from 1
  std::string Key;
  std::string Name;  // omitted when empty
  bool Ignored = false;
  std::string Problem;
  bool operator==(const CommandProblem&) const = default;
};

struct CopyModeProblem {
  std::string Action, Key, Problem;
  bool Override = false;  // omitted when false
  bool operator==(const CopyModeProblem&) const = default;
};

struct ReviewProblem {
  std::string Action, Key, Problem;
  bool operator==(const ReviewProblem&) const = default;
};

BASE_JSON_FIELDS(CommandProblem, (Entry, "entry"), (Key, "key"), (Name, "name", omitempty),
                 (Ignored, "ignored"), (Problem, "problem"))
BASE_JSON_FIELDS(CopyModeProblem, (Action, "action"), (Key, "key"), (Problem, "problem"),
                 (Override, "override", omitempty))
BASE_JSON_FIELDS(ReviewProblem, (Action, "action"), (Key, "key"), (Problem, "problem"))

// The keys copy mode and the review overlay keep for themselves, in canonical form.
const std::vector<std::string>& copyModeFixedKeys();
const std::vector<std::string>& reviewFixedKeys();

// Derived properties of a command entry.
std::string ResolvedType(const CommandBinding& c);
std::string ResolvedName(const CommandBinding& c);
// The field the name comes from ("name", "description", "command" or "key") and its text.
std::pair<std::string, std::string> nameSource(const CommandBinding& c);
std::string Action(const CommandBinding& c);
std::string Label(const CommandBinding& c);
std::string WidthSpec(const CommandBinding& c);
std::string HeightSpec(const CommandBinding& c);
std::string Section(const CommandBinding& c);
std::string BareKey(const CommandBinding& c);

std::pair<std::string, bool> cutPrefixKey(std::string_view key);
std::string commandSlugN(std::string_view s, size_t max);
bool bareLetterKey(std::string_view key);
std::string commandProblem(const CommandBinding& c);
std::string copyPipeProblem(const CopyPipeBinding& c);

std::vector<CommandBinding> Commands(const KeybindingsConfig& kb);
std::pair<CommandBinding, bool> CommandFor(const KeybindingsConfig& kb, std::string_view action);
bool isLeader(const KeybindingsConfig& kb, std::string_view key);
std::vector<CommandProblem> CommandProblems(const KeybindingsConfig& kb);
std::vector<CopyPipeBinding> CopyPipes(const KeybindingsConfig& kb);
std::pair<CopyPipeBinding, bool> CopyPipeFor(const KeybindingsConfig& kb, std::string_view key);
std::vector<CopyModeProblem> CopyModeProblems(const KeybindingsConfig& kb);
std::vector<ReviewProblem> ReviewProblems(const KeybindingsConfig& kb);

std::string Label(const CopyPipeBinding& c);
std::string CopyCommandLabel(std::string_view command);

}  // namespace kelvo::config
