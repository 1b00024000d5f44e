/*
 * Declares the result structs, their JSON names and the functions that fill them. UnbindKey,
 * UnbindAction and FreeKey change the configuration passed in and describe the change as Removal
 * values; the other functions take const input. The structs hold their results by value, and
 * KeybindReport gathers them together with the pane facts, so Summary needs nothing but the report
 * itself. The BASE_JSON_FIELDS lists name the output fields, and those marked omitempty are
 * dropped when they hold nothing.
 */
#pragma once

// Questions about the key bindings as a whole: taking keys away, what a single key does, and
// the report of every problem and conflict of the current bindings.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "internal/config/commands.h"
#include "internal/config/registry.h"
#include "internal/config/termkeys.h"

namespace kelvo::config {

// Key holds the caller's spelling when it comes from UnbindKey or FreeKey, and the configured
// spelling when it comes from UnbindAction.
struct Removal {
  std::string Section, Action, Key;
  // True when the action's list is empty afterwards. A blank entry that stays behind keeps this
  // false, although UnboundActions then lists the action.
  bool LeftUnbound = false;
  bool operator==(const Removal&) const = default;
};
BASE_JSON_FIELDS(Removal, (Section, "section"), (Action, "action"), (Key, "key"),
                 (LeftUnbound, "left_unbound"))

struct PaneFacts {
  // May be a full path such as /usr/bin/nvim. Empty means the name is not known.
  std::string Command;
  bool AltScreen = false;
  // Observations tests this only for non-zero and does not look at single bits.
  int GuestKittyFlags = 0;
  bool HostDisambiguates = false;
  // Consulted by Observations only when Command is empty.
  bool HasForegroundProcess = false;
};
BASE_JSON_FIELDS(PaneFacts, (Command, "command", omitempty), (AltScreen, "alt_screen"),
                 (GuestKittyFlags, "guest_kitty_flags"), (HostDisambiguates, "host_disambiguates"),
                 (HasForegroundProcess, "has_foreground_process"))

struct Observation {
  std::string What, Detail, Evidence;
  bool operator==(const Observation&) const = default;
};
BASE_JSON_FIELDS(Observation, (What, "what"), (Detail, "detail"), (Evidence, "evidence"))

struct CollisionLoser {
  std::string Action, Description, Section;
  bool operator==(const CollisionLoser&) const = default;
};
BASE_JSON_FIELDS(CollisionLoser, (Action, "action"), (Description, "description"),
                 (Section, "section"))

struct Collision {
  // Key and Press come from the winning binding. ScopeName is empty when the scope is not among
  // those ScopesFor returns.
  std::string Scope, ScopeName, Key, Press, Winner, WinnerDescription;
  std::vector<CollisionLoser> Losers;
  // True when the bindings on this key, winner included, come from more than one section.
  bool CrossSection = false;
  std::string Evidence;
};
BASE_JSON_FIELDS(Collision, (Scope, "scope"), (ScopeName, "scope_name"), (Key, "key"),
                 (Press, "press"), (Winner, "winner"), (WinnerDescription, "winner_description"),
                 (Losers, "losers"), (CrossSection, "cross_section"), (Evidence, "evidence"))

struct AmbiguousBinding {
  std::string Scope, Action, Key;
  std::vector<std::string> Partners;
  // The verdict depends on whether the host terminal disambiguates keys, so the same binding can
  // read differently in another terminal.
  std::string Verdict, Evidence;
};
BASE_JSON_FIELDS(AmbiguousBinding, (Scope, "scope"), (Action, "action"), (Key, "key"),
                 (Partners, "partners"), (Verdict, "verdict"), (Evidence, "evidence"))

struct KeyProblem {
  // For the options outside a section table, Section is "keybindings" and Action is the option
  // name, such as "leader_key".
  std::string Section, Action, Key, Problem, File, Outcome, Evidence;
  bool operator==(const KeyProblem&) const = default;
};
BASE_JSON_FIELDS(KeyProblem, (Section, "section"), (Action, "action"), (Key, "key"),
                 (Problem, "problem"), (File, "file"), (Outcome, "outcome"),
                 (Evidence, "evidence"))

struct KeyReadAs {
  std::string Section, Action, Key, ReadAs;
  bool operator==(const KeyReadAs&) const = default;
};
BASE_JSON_FIELDS(KeyReadAs, (Section, "section"), (Action, "action"), (Key, "key"),
                 (ReadAs, "read_as"))

struct KeyFate {
  std::string Key;
  // Empty when the key is read as typed, letter case aside, or does not validate.
  std::string ReadAs;
  // Bindings on the key itself, shadowed ones included.
  std::vector<Binding> Acts;
  bool SwallowedInTerminal = false;
  std::string SwallowReason;
  std::string Ambiguity;
  // Filled only when SwallowedInTerminal is true, with the running program first.
  std::vector<GuestClash> GuestWants;
  // Bindings reached only because a US layout gives the key a second spelling, in scopes that have
  // no entry in Acts.
  std::vector<Binding> USLayoutActs;
  // True when Acts and USLayoutActs are empty and the key is not swallowed. An Ambiguity text does
  // not change it.
  bool Free = false;
};
BASE_JSON_FIELDS(KeyFate, (Key, "key"), (ReadAs, "read_as", omitempty), (Acts, "acts"),
                 (SwallowedInTerminal, "swallowed_in_terminal"),
                 (SwallowReason, "swallow_reason", omitempty),
                 (Ambiguity, "ambiguity", omitempty), (GuestWants, "guest_wants", omitempty),
                 (USLayoutActs, "us_layout_acts", omitempty), (Free, "free"))

struct KeybindReport {
  std::string Leader;
  std::string LeaderReadAs;
  std::vector<KeyProblem> KeyProblems;
  std::vector<KeyReadAs> OptionKeysReadAsAlt;
  std::vector<CommandProblem> CommandProblems;
  std::vector<CopyModeProblem> CopyModeProblems;
  std::vector<ReviewProblem> ReviewProblems;
  // Maps an evidence grade to the sentence that explains it.
  std::map<std::string, std::string> EvidenceNote;
  PaneFacts Pane;
  std::vector<Observation> Observations;
  std::vector<Binding> Bindings;
  std::vector<Collision> Collisions;
  std::vector<Swallow> TerminalModeSwallowed;
  std::vector<GuestClash> GuestClashes;
  std::vector<AmbiguousBinding> AmbiguousBindings;
  std::vector<YieldedDefault> YieldedDefaults;
  std::vector<RetiredKeybind> Retired;

  // One line: the counts of what needs attention, or "No conflicts found".
  std::string Summary() const;
};
BASE_JSON_FIELDS(KeybindReport, (Leader, "leader"), (LeaderReadAs, "leader_read_as", omitempty),
                 (KeyProblems, "key_problems"),
                 (OptionKeysReadAsAlt, "option_keys_read_as_alt", omitempty),
                 (CommandProblems, "command_problems"), (CopyModeProblems, "copy_mode_problems"),
                 (ReviewProblems, "review_problems"), (EvidenceNote, "evidence_note"),
                 (Pane, "pane"), (Observations, "observations"), (Bindings, "bindings"),
                 (Collisions, "collisions"), (TerminalModeSwallowed, "terminal_mode_swallowed"),
                 (GuestClashes, "guest_clashes"), (AmbiguousBindings, "ambiguous_bindings"),
                 (YieldedDefaults, "yielded_defaults", omitempty),
                 (Retired, "retired", omitempty))

// Unbinding, on the configuration in memory.
std::optional<Removal> UnbindKey(KeybindingsConfig& kb, std::string_view section,
                                 std::string_view action, std::string_view key);
// nullopt means that nothing was changed: the section or action is unknown, or it had no keys.
std::optional<std::vector<Removal>> UnbindAction(KeybindingsConfig& kb, std::string_view section,
                                                 std::string_view action);
std::vector<Removal> FreeKey(KeybindingsConfig& kb, std::string_view key);
// An unknown section gives an empty list, the same as a section where each action has a key.
std::vector<std::string> UnboundActions(const KeybindingsConfig& kb, std::string_view section);

// Reading the registry.
std::vector<std::string> StillHeldBy(const KeybindRegistry& r, std::string_view key);
std::vector<Collision> Collisions(const KeybindRegistry& r);
std::vector<KeyProblem> KeyProblems(const KeybindRegistry& r);
// Passing a normalizer fixes the platform, which decides whether the list is filled at all. Report
// uses the default one.
std::vector<KeyReadAs> OptionKeys(const KeybindRegistry& r, const KeyNormalizer& n = KeyNormalizer());
std::vector<Observation> Observations(const PaneFacts& facts);
std::string readAs(const KeyNormalizer& n, std::string_view key);
// Gives an answer for a key that is bound nowhere too; Free is then true unless kelvo swallows it
// in terminal mode.
KeyFate Fate(const KeybindRegistry& r, std::string_view key, const PaneFacts& facts);
KeybindReport Report(const KeybindRegistry& r, const PaneFacts& facts);

}  // namespace kelvo::config
