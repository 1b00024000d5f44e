#pragma once

// The option registry: every configuration option that can be read or set by its dotted
// path, with its type, settings-page section, accepted values, default text, range and extra
// checks. SetOptionValue validates a text and stores it into a record; GetOptionValue reports
// the current value as text.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

struct Option {
  std::string Path;
  std::string Type;  // "bool", "int" or "string"
  std::string Section;
  std::string Description;
  std::vector<std::string> Accepted;
  std::string Default;
  int64_t Min = 0;
  int64_t Max = 0;  // the range is enforced only when Max is above 0
  std::string Deprecated;
  bool Color = false;
  bool Theme = false;
  bool GlyphSet = false;
  bool Percent = false;
  std::string Follows;
  bool DefaultClears = false;
  bool Icon = false;
  bool BoxSize = false;
  bool Auto = false;
  std::function<base::Status(std::string_view)> Check;

  base::Status checkValue(std::string_view value) const;
};

BASE_JSON_FIELDS(Option, (Path, "path"), (Type, "type"), (Section, "section"),
                 (Description, "description"), (Accepted, "accepted", omitempty),
                 (Default, "default"), (Min, "min", omitempty), (Max, "max", omitempty),
                 (Deprecated, "deprecated", omitempty), (Color, "color", omitempty),
                 (Theme, "theme", omitempty), (GlyphSet, "glyph_set", omitempty),
                 (Percent, "percent", omitempty), (Follows, "follows", omitempty),
                 (DefaultClears, "default_clears", omitempty), (Icon, "icon", omitempty),
                 (BoxSize, "box_size", omitempty), (Auto, "auto", omitempty))

// The registry in its fixed order. Built once at start-up.
const std::vector<Option>& optionSpecs();

// The record for an exact path (case-sensitive).
std::pair<Option, bool> LookupOption(std::string_view path);

// Checks value against the registry and stores it into cfg. Nothing changes on error.
base::Status SetOptionValue(UserConfig& cfg, std::string_view path, std::string_view value);
// The current value as text; false for a path that is not in the registry or not reachable.
std::pair<std::string, bool> GetOptionValue(const UserConfig& cfg, std::string_view path);

// A reachable member of a record, seen through its storage type.
enum class optionValueKind { kBool, kInt, kString, kOther };
struct optionMember {
  using Ptr = std::variant<std::monostate, bool*, std::optional<bool>*, int64_t*,
                           std::optional<int64_t>*, std::string*, std::optional<std::string>*,
                           FPSLimit*, AutoEnterTerminalPolicy*>;
  Ptr ptr;
  std::string otherKind;  // the kind name of a member that is none of the above
};

std::pair<optionMember, bool> resolveOptionField(UserConfig* cfg, std::string_view path);
// The value kind, looking through one level of optionality.
optionValueKind optionKind(const optionMember& m);
// The kind's name as error messages show it ("bool", "int64", "string", "struct", ...).
std::string optionKindName(const optionMember& m);
// Whether the member is optional, and whether it is set.
bool optionIsOptional(const optionMember& m);
bool optionIsSet(const optionMember& m);
// Unsets an optional member.
void optionClear(const optionMember& m);

std::pair<bool, base::Status> parseOptionBool(std::string_view text);

// The true and false words.
const std::vector<std::pair<std::string, bool>>& optionBoolWords();

}  // namespace kelvo::config
