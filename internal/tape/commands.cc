/*
 * Defines the command names of the tape language and checks commands against them.
 * ResolveCommandName and commandForToken map loose spellings to one canonical type; checkArgs
 * looks that type up in a table of argument rules and applies its counts and value check.
 * ParseCondition serves WaitFor and Expect, both as that value check and to turn their arguments
 * into a Condition. The tables held in static pointers are built on first use and never freed, so
 * references into them stay valid until the process ends.
 */
#include "internal/tape/commands.h"

#include <utf8proc.h>

#include <array>
#include <charconv>
#include <map>
#include <set>
#include <unordered_set>

#include "base/format.h"
#include "base/utf8.h"
#include "internal/config/actions.h"
#include "internal/config/keys.h"

namespace kelvo::tape {
namespace {

using base::Errorf;

// std::less<> lets callers look up a string_view without building a string first.
const std::set<std::string, std::less<>>& commandTypeSet() {
  static const auto* const s =
      new std::set<std::string, std::less<>>(commandTypes().begin(), commandTypes().end());
  return *s;
}

// Maps the folded form of each name to the canonical one. emplace keeps an existing entry, so if
// two names ever folded to the same key, the earlier in commandTypes() would win.
const std::map<std::string, CommandType, std::less<>>& commandTypesByKey() {
  static const auto* const m = [] {
    auto* out = new std::map<std::string, CommandType, std::less<>>;
    for (const auto& t : commandTypes()) out->emplace(commandKey(t), t);
    return out;
  }();
  return *m;
}

// The keys must be written in the form that commandKey produces, because ResolveCommandName folds
// a name before it looks here.
const std::map<std::string, CommandType, std::less<>>& commandAliases() {
  static const auto* const m =
      new std::map<std::string, CommandType, std::less<>>{{"notify", "ShowNotification"}};
  return *m;
}

}  // namespace

// Takes one optional sign followed by decimal digits and nothing else. Empty text, a lone sign,
// spaces, trailing characters and values outside int64_t all give nullopt.
std::optional<int64_t> parseWholeNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // The magnitude is read as unsigned because that of INT64_MIN, 9223372036854775808, does not fit
  // in int64_t. from_chars also refuses a minus sign for an unsigned type, so "--5" fails here.
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end test catches leftovers: for "12x" from_chars succeeds with 12 but stops at the x.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMax = uint64_t(INT64_MAX);
  if (neg) {
    // The negative range reaches one further than the positive one.
    if (v > kMax + 1) return std::nullopt;
    // Negating in unsigned arithmetic avoids the signed overflow that INT64_MIN would cause. For v
    // = 5 the subtraction wraps to 2^64 - 5, which converts to -5.
    return static_cast<int64_t>(uint64_t(0) - v);
  }
  if (v > kMax) return std::nullopt;
  return static_cast<int64_t>(v);
}

namespace {

using OneCheck = std::function<std::optional<base::Error>(const std::string&)>;
using ListCheck = std::function<std::optional<ArgError>(const std::vector<std::string>&)>;

// Turns a check of one value into a check of the whole list. It stops at the first value that
// fails and reports its index.
ListCheck checkEach(OneCheck one) {
  return [one = std::move(one)](const std::vector<std::string>& args) -> std::optional<ArgError> {
    for (size_t i = 0; i < args.size(); ++i) {
      if (auto err = one(args[i])) return ArgError{static_cast<int>(i), *err};
    }
    return std::nullopt;
  };
}

std::string joinComma(const std::vector<std::string_view>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += values[i];
  }
  return out;
}

// The returned check keeps views, not copies, so the accepted values must outlive it; the callers
// here pass string literals. Case is ignored through equalFold.
OneCheck checkOneOf(std::vector<std::string_view> values) {
  return [values = std::move(values)](const std::string& v) -> std::optional<base::Error> {
    for (std::string_view ok : values) {
      if (equalFold(v, ok)) return std::nullopt;
    }
    return Errorf("%q is not one of %s", v, joinComma(values));
  };
}

std::optional<base::Error> checkPositiveInt(const std::string& v) {
  auto n = parseWholeNumber(v);
  if (n && *n > 0) return std::nullopt;
  return Errorf("%q is not a positive whole number", v);
}

std::optional<base::Error> checkAction(const std::string& name) {
  if (IsActionName(name)) return std::nullopt;
  return Errorf("%q is not an action. Run 'kelvo keybinds list' for the action names", name);
}

// Runs the real parser and drops its result, so that checking and later use agree on what is
// valid. A failure is reported at argument 0 wherever it arose, since ParseCondition does not
// return a position. The type is copied into a string because the returned function outlives this
// call.
ListCheck checkCondition(std::string_view type) {
  return
      [type = std::string(type)](const std::vector<std::string>& args) -> std::optional<ArgError> {
        Command cmd;
        cmd.Type = type;
        cmd.Args = args;
        auto cond = ParseCondition(cmd);
        if (!cond) return ArgError{0, cond.error()};
        return std::nullopt;
      };
}

// Also serves as a marker: hasKeyRepeatRule recognises a repeatable key by comparing usage texts
// with this one. Another rule with the same text would be taken for a key repeat.
constexpr std::string_view kKeyRepeatUsage = "an optional count, as in Down 5";

// Each rule holds the least and greatest number of arguments, with -1 for no upper limit, then the
// usage text for messages and an optional check of the values. A type without a rule, such as Type
// or Sleep, passes checkArgs unchecked.
const std::map<std::string, argSpec, std::less<>>& argSpecs() {
  static const auto* const m = [] {
    auto* out = new std::map<std::string, argSpec, std::less<>>;
    // Gives several types the same rule. emplace does not overwrite, so a type listed twice would
    // keep its first rule.
    auto add = [&](std::initializer_list<std::string_view> types, const argSpec& spec) {
      for (std::string_view t : types) out->emplace(std::string(t), spec);
    };
    const argSpec keyRepeat{0, 1, kKeyRepeatUsage, checkEach(checkPositiveInt)};
    const argSpec noArgs{0, 0, "", nullptr};
    add({"Enter", "Space", "Backspace", "Delete", "Tab", "Escape", "Up", "Down", "Left", "Right",
         "Home", "End"},
        keyRepeat);
    add({"TerminalMode",     "WindowManagementMode", "NextWindow",       "PrevWindow",
         "ToggleTiling",     "EnableTiling",         "DisableTiling",    "SnapLeft",
         "SnapRight",        "SnapFullscreen",       "RotateSplit",      "EqualizeSplits",
         "ToggleZoom",       "Screenshot",           "SmartSplit",       "CommandPalette",
         "EnableAnimations", "DisableAnimations",    "ToggleAnimations", "CycleMasterPosition",
         "AddMaster",        "RemoveMaster",         "SwapWithMaster",   "FocusMaster"},
        noArgs);
    // A null check means that only the number of arguments is tested here; the values themselves
    // are left alone.
    add({"NewWindow", "CloseWindow", "MinimizeWindow", "RestoreWindow"},
        {0, 1, "an optional window name", nullptr});
    add({"FocusWindow", "Focus"}, {1, 1, "a window name or id", nullptr});
    add({"RenameWindow"}, {1, 2, "a new name, or the old name and the new one", nullptr});
    add({"SetMultifocus"}, {0, -1, "the window names, or none to clear the set", nullptr});
    add({"SaveLayout", "LoadLayout"}, {1, 1, "a layout name", nullptr});
    add({"Set"},
        {2, 2, "a config path and a value, as in Set appearance.border_style rounded", nullptr});
    add({"SetConfig"}, {2, 2, "a config path and a value", nullptr});
    add({"SetTheme"}, {1, 1, "a theme name", nullptr});
    add({"SetDockbarPosition"}, {1, 1, "top, bottom or hidden", nullptr});
    add({"SetBorderStyle"}, {1, 1, "a border style name", nullptr});
    add({"ShowNotification"},
        {1, 2, "a message and an optional type: info, success, warning or error", nullptr});
    add({"Source"}, {1, 1, "a tape file to include", nullptr});
    add({"Press"}, {1, -1, "keys, as in Press \"ctrl+b q\"", nullptr});
    add({"Run"}, {1, 1, "a command line, as in Run \"make test\"", nullptr});
    add({"Split"}, {1, 1, "horizontal, vertical, left, right, up or down",
                    checkEach(checkOneOf(
                        {"horizontal", "vertical", "h", "v", "left", "right", "up", "down"}))});
    add({"Preselect", "FocusDirection"},
        {1, 1, "left, right, up or down", checkEach(checkOneOf({"left", "right", "up", "down"}))});
    {
      // Only the first argument has a fixed set of values, so checkEach would not fit. Reading
      // args[0] relies on checkArgs, which enforces the minimum of 1 before it runs a check.
      OneCheck first = checkOneOf({"tiled", "even-horizontal", "even-vertical"});
      add({"ArrangePanes"},
          {1, -1, "tiled, even-horizontal or even-vertical, then optional window names",
           [first](const std::vector<std::string>& args) -> std::optional<ArgError> {
             // The names after the arrangement are window names, which anything may be.
             if (auto err = first(args[0])) return ArgError{0, *err};
             return std::nullopt;
           }});
    }
    add({"SetMasterPosition"},
        {1, 1, "left, right, top, bottom or center",
         checkEach(checkOneOf({"left", "right", "top", "bottom", "center"}))});
    add({"SetMasterCount"}, {1, 1, "a number of master panes", checkEach(checkPositiveInt)});
    add({"SwitchWorkspace", "MoveToWorkspace", "MoveAndFollowWorkspace"},
        {1, 1, "a workspace number", checkEach(checkPositiveInt)});
    // Output remains a known command, but its check fails for whatever file name is given. The
    // index -1 places the error on the command as a whole. With no file name the count test
    // answers first.
    add({"Output"},
        {1, 1, "a file name", [](const std::vector<std::string>&) -> std::optional<ArgError> {
           return ArgError{-1, Errorf("kelvo does not render tapes to a file, so "
                                      "Output does nothing. Remove the line, or "
                                      "use Screenshot")};
         }});
    add({"Action"},
        {1, 1, "an action name, as in Action toggle_spotlight", checkEach(checkAction)});
    add({"WaitFor"},
        {1, -1, "a condition, as in WaitFor text \"ready\" 10s", checkCondition("WaitFor")});
    add({"Expect"}, {1, -1, "a condition, as in Expect text \"ready\"", checkCondition("Expect")});
    return out;
  }();
  return *m;
}

// takesPane tells whether the condition may be followed by "in" and a pane; ParseCondition refuses
// the pair for the other kinds.
struct conditionKind {
  std::string_view name;
  bool takesPane;
};

// Names are compared exactly with the output of config::lowerKey, so they must be written in that
// form. Two messages in ParseCondition spell out the same list and have to change along with it.
constexpr std::array<conditionKind, 8> kConditionKinds = {{{"text", true},
                                                           {"pane", false},
                                                           {"gone", false},
                                                           {"focus", false},
                                                           {"panes", false},
                                                           {"agent", true},
                                                           {"workspace", false},
                                                           {"mode", false}}};

const conditionKind* findConditionKind(std::string_view kind) {
  for (const auto& k : kConditionKinds) {
    if (k.name == kind) return &k;
  }
  return nullptr;
}

}  // namespace

// The single list of canonical names, from which the set and the key map above are filled. A new
// command goes here, and into argSpecs as well if its arguments are to be checked.
const std::vector<CommandType>& commandTypes() {
  static const auto* const v = new std::vector<CommandType>{"Type",
                                                            "Sleep",
                                                            "Enter",
                                                            "Space",
                                                            "Backspace",
                                                            "Delete",
                                                            "Tab",
                                                            "Escape",
                                                            "Up",
                                                            "Down",
                                                            "Left",
                                                            "Right",
                                                            "Home",
                                                            "End",
                                                            "KeyCombo",
                                                            "TerminalMode",
                                                            "WindowManagementMode",
                                                            "NewWindow",
                                                            "CloseWindow",
                                                            "NextWindow",
                                                            "PrevWindow",
                                                            "FocusWindow",
                                                            "RenameWindow",
                                                            "MinimizeWindow",
                                                            "RestoreWindow",
                                                            "ToggleTiling",
                                                            "EnableTiling",
                                                            "DisableTiling",
                                                            "SnapLeft",
                                                            "SnapRight",
                                                            "SnapFullscreen",
                                                            "SwitchWorkspace",
                                                            "MoveToWorkspace",
                                                            "MoveAndFollowWorkspace",
                                                            "Split",
                                                            "Focus",
                                                            "RotateSplit",
                                                            "EqualizeSplits",
                                                            "Preselect",
                                                            "ArrangePanes",
                                                            "SetMultifocus",
                                                            "Wait",
                                                            "WaitUntilRegex",
                                                            "Set",
                                                            "Output",
                                                            "Source",
                                                            "EnableAnimations",
                                                            "DisableAnimations",
                                                            "ToggleAnimations",
                                                            "Comment",
                                                            "SetConfig",
                                                            "SetTheme",
                                                            "SetDockbarPosition",
                                                            "SetBorderStyle",
                                                            "ShowNotification",
                                                            "FocusDirection",
                                                            "ToggleZoom",
                                                            "SetMasterPosition",
                                                            "SetMasterCount",
                                                            "CycleMasterPosition",
                                                            "AddMaster",
                                                            "RemoveMaster",
                                                            "SwapWithMaster",
                                                            "FocusMaster",
                                                            "Screenshot",
                                                            "SmartSplit",
                                                            "CommandPalette",
                                                            "SaveLayout",
                                                            "LoadLayout",
                                                            "Action",
                                                            "Press",
                                                            "WaitFor",
                                                            "Expect",
                                                            "Run"};
  return *v;
}

// Matches the canonical spelling exactly; looser spellings go through ResolveCommandName.
bool IsCommand(std::string_view type) { return commandTypeSet().contains(type); }

// Separators are dropped before folding, so new-window, new_window and "new window" share one key.
std::string commandKey(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (char c : name) {
    if (c != ' ' && c != '-' && c != '_') kept += c;
  }
  return config::lowerKey(kept);
}

// Tries the exact name, then the folded key, then the aliases, so a real command takes precedence
// over an alias of the same spelling. Show-Notification is found by its key, and notify through
// the alias table; both give ShowNotification.
std::optional<CommandType> ResolveCommandName(std::string_view name) {
  if (auto it = commandTypeSet().find(name); it != commandTypeSet().end()) return *it;
  std::string key = commandKey(name);
  if (auto it = commandTypesByKey().find(key); it != commandTypesByKey().end()) {
    return it->second;
  }
  if (auto it = commandAliases().find(key); it != commandAliases().end()) return it->second;
  return std::nullopt;
}

std::optional<CommandType> commandForToken(const Token& tok) {
  if (tok.Type.IsCommand()) {
    // Modifier keywords start key combinations, never a command of their own name.
    CommandType t(tok.Type.Name());
    if (IsCommand(t)) return t;
    return std::nullopt;
  }
  if (tok.Type == TokIdentifier) {
    auto t = ResolveCommandName(tok.Literal);
    // KeyCombo and Comment are in the list of types, yet writing either name as a word does not
    // produce that command.
    if (t && *t != "KeyCombo" && *t != "Comment") return t;
  }
  return std::nullopt;
}

// Null means that the type has no rule. Otherwise the pointer stays valid, as the table is neither
// changed nor freed after it is built.
const argSpec* argSpecFor(std::string_view type) {
  auto it = argSpecs().find(type);
  return it == argSpecs().end() ? nullptr : &it->second;
}

bool hasKeyRepeatRule(std::string_view type) {
  const argSpec* spec = argSpecFor(type);
  return spec != nullptr && spec->usage == kKeyRepeatUsage;
}

// Tests for too few arguments, then for too many, and last the values, so a value check can rely
// on the counts. In the result, index -1 stands for the command as a whole and other indexes for
// the argument at fault.
std::optional<ArgError> checkArgs(const Command& cmd) {
  const argSpec* spec = argSpecFor(cmd.Type);
  if (spec == nullptr) return std::nullopt;
  const int n = static_cast<int>(cmd.Args.size());
  if (n < spec->min) return ArgError{-1, Errorf("%s needs %s", cmd.Type, spec->usage)};
  // Arguments count from 0, so max is also the index of the first surplus one: with max 1 and two
  // arguments, the error points at index 1.
  if (spec->max != -1 && n > spec->max) {
    // The usage text of these rules is empty, so the general message below would have a gap in it.
    if (spec->max == 0) return ArgError{0, Errorf("%s takes no arguments", cmd.Type)};
    return ArgError{spec->max, Errorf("%s takes %s, and %q is one too many", cmd.Type, spec->usage,
                                      cmd.Args[static_cast<size_t>(spec->max)])};
  }
  // An optional argument may be absent, in which case there is nothing to check.
  if (spec->check && n > 0) {
    if (auto failed = spec->check(cmd.Args)) {
      // Some checks already begin their message with the command, as in "Expect checks once". The
      // others get it as a prefix, which gives, for example, Down: "x" is not a positive whole
      // number.
      if (failed->err.Message().starts_with(cmd.Type)) return failed;
      return ArgError{failed->index, Errorf("%s: %v", cmd.Type, failed->err)};
    }
  }
  return std::nullopt;
}

// Text after "command:" is accepted without a lookup as long as there is at least one character. A
// bare "command:" falls through to the table of names.
bool IsActionName(std::string_view name) {
  constexpr std::string_view kCommandPrefix = "command:";
  if (name.starts_with(kCommandPrefix) && name.size() > kCommandPrefix.size()) return true;
  static const auto* const names = [] {
    // The set holds views, so it relies on the action names staying in memory for as long as the
    // process runs.
    auto* out = new std::unordered_set<std::string_view>;
    for (const auto& a : config::ActionDescriptions()) out->insert(a.Action);
    return out;
  }();
  return names->contains(name);
}

// Checks the shape before the common parser sees the text: one or more pairs of a number and a
// unit, so "1m30s" is read as 1m and 30s. Signs, "5", ".5s" and "1.s" are refused. Only "0" may
// stand without a unit.
std::optional<base::Duration> parseDurationText(std::string_view text) {
  if (text == "0") return base::Duration(0);
  if (text.empty()) return std::nullopt;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string_view s = text;
  // Each pass removes one pair from the front, and the text is well formed when nothing remains.
  while (!s.empty()) {
    size_t i = 0;
    while (i < s.size() && digit(s[i])) ++i;
    if (i == 0) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
      size_t j = i + 1;
      while (j < s.size() && digit(s[j])) ++j;
      if (j == i + 1) return std::nullopt;
      i = j;
    }
    // A unit runs up to the next digit or dot. In "1m.5s" the first unit is m, and the next pass
    // then fails because it starts with a dot instead of a digit.
    size_t k = i;
    while (k < s.size() && !digit(s[k]) && s[k] != '.') ++k;
    std::string_view unit = s.substr(i, k - i);
    // The two escaped spellings are both microseconds in UTF-8: one with the micro sign, the other
    // with the Greek letter mu.
    if (unit != "ns" && unit != "us" && unit != "\xc2\xb5s" && unit != "\xce\xbcs" &&
        unit != "ms" && unit != "s" && unit != "m" && unit != "h") {
      return std::nullopt;
    }
    s.remove_prefix(k);
  }
  // The text has the right shape; the value and its range come from the common parser.
  auto d = base::ParseDuration(text);
  if (!d) return std::nullopt;
  return *d;
}

bool isDuration(std::string_view text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  return parseDurationText(text).has_value();
}

// Reads the kind first, then one value, an optional "in" with a pane, and for WaitFor an optional
// timeout, in whatever order these come. The arguments text, ready, in, build, 30s give Kind text,
// Value ready, Pane build and a Timeout of 30 seconds. If a pane or timeout is repeated, the last
// one counts.
base::Result<Condition> ParseCondition(const Command& cmd) {
  const std::string& type = cmd.Type;
  if (cmd.Args.empty()) {
    return base::Err(Errorf(
        "%s needs a condition: text, pane, gone, focus, panes, agent, workspace or mode", type));
  }
  Condition cond;
  cond.Kind = config::lowerKey(cmd.Args[0]);
  const conditionKind* kind = findConditionKind(cond.Kind);
  if (kind == nullptr) {
    return base::Err(Errorf(
        "%q is not a condition. Use text, pane, gone, focus, panes, agent, workspace or mode",
        cmd.Args[0]));
  }
  cond.Timeout = type == "WaitFor" ? base::Duration(std::chrono::seconds(10)) : base::Duration(0);

  std::vector<std::string> values;
  for (size_t i = 1; i < cmd.Args.size(); ++i) {
    const std::string& arg = cmd.Args[i];
    // "in" is a keyword only when something follows it. As the last argument it is an ordinary
    // value, so the arguments text, in look for the text "in".
    if (equalFold(arg, "in") && i + 1 < cmd.Args.size()) {
      if (!kind->takesPane) {
        return base::Err(Errorf("%s %s does not take a pane", type, cond.Kind));
      }
      cond.Pane = cmd.Args[i + 1];
      // Steps over the pane name, which could otherwise be taken for the value or a timeout.
      ++i;
      continue;
    }
    // A count such as 5 has no unit and is therefore not a duration: from panes, 5, 30s the 5
    // becomes the value and 30s the timeout.
    if (isDuration(arg)) {
      if (type != "WaitFor") {
        return base::Err(Errorf("%s checks once and takes no timeout. Use WaitFor to wait", type));
      }
      base::Duration d = *parseDurationText(arg);
      // Text such as "0s" has a valid shape, so a zero timeout has to be refused separately.
      if (d.count() == 0) return base::Err(Errorf("the timeout %q must be more than zero", arg));
      cond.Timeout = d;
      continue;
    }
    values.push_back(arg);
  }
  // Several words are not joined into one value: text, all, done leaves two values and is refused.
  if (values.size() != 1) {
    return base::Err(Errorf("%s %s needs one value, got %d", type, cond.Kind, values.size()));
  }
  const std::string& value = values[0];
  if (cond.Kind == "mode") {
    std::string lower = config::lowerKey(value);
    if (lower != "terminal" && lower != "window") {
      return base::Err(Errorf("%s mode needs terminal or window, got %q", type, value));
    }
    cond.Value = lower;
  } else if (cond.Kind == "text") {
    // Compiling here makes a bad pattern an error of the command itself, before anything is
    // matched. The source text is kept beside the compiled form.
    auto re = base::Regex::Compile(value);
    if (!re) {
      return base::Err(Errorf("the pattern %q is not a regular expression: %v", value, re.error()));
    }
    cond.Value = value;
    cond.Pattern = std::move(*re);
  } else if (cond.Kind == "panes" || cond.Kind == "workspace") {
    auto n = parseWholeNumber(value);
    if (!n || *n < 0) {
      return base::Err(Errorf("%s %s needs a number, got %q", type, cond.Kind, value));
    }
    cond.Value = value;
    // Value keeps the text as written and Count the number, so "+3" is stored as "+3" and 3.
    cond.Count = *n;
  } else {
    // The values of pane, gone, focus and agent are passed on unchecked.
    cond.Value = value;
  }
  return cond;
}

// Compares one code point at a time and advances each side by its own size, so texts of different
// byte lengths can be equal: the Kelvin sign takes three bytes and matches the one-byte k.
bool equalFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    auto da = base::utf8::Decode(a);
    auto db = base::utf8::Decode(b);
    a.remove_prefix(da.size);
    b.remove_prefix(db.size);
    if (da.rune == db.rune) continue;
    auto ra = static_cast<int32_t>(da.rune), rb = static_cast<int32_t>(db.rune);
    if (utf8proc_tolower(ra) == utf8proc_tolower(rb)) continue;
    // Lower case alone is not enough: the Greek final sigma and the ordinary small sigma stay
    // different there, but share one capital.
    if (utf8proc_toupper(ra) == utf8proc_toupper(rb)) continue;
    return false;
  }
  // Both sides must be used up, otherwise "up" would equal "upper".
  return a.empty() && b.empty();
}

}  // namespace kelvo::tape
