#pragma once

// The vocabulary of the tape language: the command types, how a written command word
// resolves to one, the argument rule of every command the general rule reads, the action
// names "Action" accepts, and the conditions of "WaitFor" and "Expect".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "base/regex.h"
#include "internal/tape/token.h"

namespace kelvo::tape {

// A command's name, such as "Type", "KeyCombo" or "WaitFor".
using CommandType = std::string;

// One parsed command.
struct Command {
  CommandType Type;
  std::vector<std::string> Args;  // decoded: a string argument without its quotes
  base::Duration Delay{0};        // the pause of Sleep and Wait, or the "@" step delay
  int Line = 0;
  int Column = 0;
  std::string Raw;   // a normalised one-line form
  std::string File;  // display name of the file the line came from; empty for the main file

  // "line %d, column %d", after the file name and a space when there is one.
  std::string Where() const;
  // A readable form, such as `Type ["hi"]` or `Split [left]`.
  std::string String() const;
};

// The 74 command types in their order.
const std::vector<CommandType>& commandTypes();

// Whether a text names one of the 74 command types.
bool IsCommand(std::string_view type);

// The folded form of a command name: spaces, "-" and "_" dropped, the rest lower case.
std::string commandKey(std::string_view name);

// The command type a written name means: the exact type, else the one with the same folded
// key, else an alias ("notify").
std::optional<CommandType> ResolveCommandName(std::string_view name);

// The command type a line's first token starts, or none.
std::optional<CommandType> commandForToken(const Token& tok);

// A failed argument check: the argument to blame (-1 for the command word) and the error.
struct ArgError {
  int index = -1;
  base::Error err;
};

// How many arguments a command takes and what they may be.
struct argSpec {
  int min = 0;
  int max = 0;  // -1: no limit
  std::string_view usage;
  std::function<std::optional<ArgError>(const std::vector<std::string>&)> check;
};

// The rule of a command type, or nullptr for the six types without one.
const argSpec* argSpecFor(std::string_view type);
// Whether the command's rule is the one shared by the twelve key commands (a count).
bool hasKeyRepeatRule(std::string_view type);

// The argument check of the general rule; no value when the arguments are fine.
std::optional<ArgError> checkArgs(const Command& cmd);

// Whether a name is an action "Action" accepts: a built-in action, or "command:" and more.
bool IsActionName(std::string_view name);

// The value of a duration text (groups of a number with an optional fraction and a unit,
// or "0" alone), or none when it is not one or leaves the 64-bit nanosecond range.
std::optional<base::Duration> parseDurationText(std::string_view text);
// Whether a text begins with a digit and is a duration text.
bool isDuration(std::string_view text);

// The parsed argument list of a "WaitFor" or "Expect" command.
struct Condition {
  std::string Kind;  // lower case
  std::string Value;
  std::optional<base::Regex> Pattern;  // kind "text"
  int64_t Count = 0;                   // kinds "panes" and "workspace"
  std::string Pane;
  base::Duration Timeout{0};
};

// The condition of a WaitFor or Expect command; on failure no condition is to be used.
base::Result<Condition> ParseCondition(const Command& cmd);

// A decimal whole number with an optional sign, within the signed 64-bit range.
std::optional<int64_t> parseWholeNumber(std::string_view s);

// Equality under simple Unicode case folding.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace kelvo::tape
