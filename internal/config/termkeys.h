#pragma once

// What terminal mode keeps from the program in the pane: the keys it takes, the control
// chords a terminal cannot tell from plain keys, and what common terminal programs bind.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "internal/config/keybindings.h"

namespace kelvo::config {

class KeybindRegistry;

// How sure a finding is.
using Evidence = std::string;
inline const Evidence EvidenceCertain = "certain";
inline const Evidence EvidenceObserved = "observed";
inline const Evidence EvidenceReference = "reference";

struct Swallow {
  std::string Key;
  std::string Action;
  std::string Description;
  std::string Origin;  // "built-in" or the section that binds the key
  bool operator==(const Swallow&) const = default;
};
BASE_JSON_FIELDS(Swallow, (Key, "key"), (Action, "action"), (Description, "description"),
                 (Origin, "origin"))

struct GuestClash {
  std::string Key;
  std::string KelvoAction;
  std::string KelvoDesc;
  std::string Program;
  std::string ProgramUse;
  std::string Note;
  std::string Evidence;
  bool Running = false;
  bool operator==(const GuestClash&) const = default;
};
BASE_JSON_FIELDS(GuestClash, (Key, "key"), (KelvoAction, "kelvo_action"),
                 (KelvoDesc, "kelvo_description"), (Program, "program"),
                 (ProgramUse, "program_use"), (Note, "note"), (Evidence, "evidence"),
                 (Running, "running"))

struct Ambiguity {
  std::vector<std::string> Keys;  // the control chord first
  uint8_t Byte = 0;
  std::string Why;
  bool Separable = true;
};
const std::vector<Ambiguity>& Ambiguities();

struct GuestProgram {
  std::string Name;
  std::vector<std::string> Comms;
  std::map<std::string, std::string> Keys;  // canonical key -> what the program uses it for
  std::string Note;
};
const std::vector<GuestProgram>& GuestPrograms();

std::vector<Swallow> TerminalModeSwallowed(const KeybindingsConfig& kb);
std::vector<Swallow> TerminalModeSwallowed(const KeybindRegistry& r);
bool TerminalSafeAction(std::string_view action);
bool reservedTerminalChord(std::string_view key);

std::optional<Ambiguity> AmbiguityFor(std::string_view key);
bool AmbiguitySurprises(std::string_view key);
std::vector<std::string> AmbiguityPartners(std::string_view key);
std::string AmbiguityVerdict(std::string_view key, bool hostDisambiguates);

std::optional<GuestProgram> GuestProgramByComm(std::string_view comm);
std::vector<GuestClash> GuestClashes(const KeybindingsConfig& kb, std::string_view running);
std::vector<GuestClash> GuestClashes(const KeybindRegistry& r, std::string_view running);

}  // namespace kelvo::config
