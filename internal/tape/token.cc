/*
 * Turns words of the tape language into token kinds and answers questions about those kinds. One
 * array of keywords feeds an exact-case table, which in turn feeds a lower-case one, and
 * LookupKeyword tries them in that order. A kind is just a view of its name, so the classifying
 * methods compare names.
 */
#include "internal/tape/token.h"

#include <array>

#include "internal/config/keys.h"

namespace kelvo::tape {
namespace {

// The string literals live as long as the program, which TokenType needs because it stores a view.
// Keep the array size equal to the number of words: a larger size would add empty names to the
// table.
constexpr std::array<std::string_view, 56> kKeywords = {
    // keys
    "Enter", "Space", "Backspace", "Delete", "Tab", "Escape", "Up", "Down", "Left", "Right", "Home",
    "End",
    // modifiers
    "Ctrl", "Alt", "Shift",
    // text and timing
    "Type", "Sleep", "Wait", "WaitUntilRegex",
    // modes and windows
    "TerminalMode", "WindowManagementMode", "NewWindow", "CloseWindow", "NextWindow", "PrevWindow",
    "FocusWindow", "RenameWindow", "MinimizeWindow", "RestoreWindow",
    // tiling and layout
    "ToggleTiling", "EnableTiling", "DisableTiling", "SnapLeft", "SnapRight", "SnapFullscreen",
    "Split", "Focus", "RotateSplit", "EqualizeSplits", "ToggleZoom", "SmartSplit", "SaveLayout",
    "LoadLayout",
    // workspaces
    "SwitchWorkspace", "MoveToWorkspace", "MoveAndFollowWorkspace",
    // other commands
    "Screenshot", "CommandPalette", "Set", "Output", "Source", "EnableAnimations",
    "DisableAnimations", "ToggleAnimations",
    // values
    "true", "false"};

}  // namespace

// Built on the first call, which the language makes safe across threads, and left allocated so
// that it stays usable during program exit.
const std::map<std::string_view, TokenType>& KeywordTokenMap() {
  static const auto* const m = [] {
    auto* out = new std::map<std::string_view, TokenType>;
    for (std::string_view k : kKeywords) out->emplace(k, TokenType(k));
    return out;
  }();
  return *m;
}

// The folded keys are new text and must be owned, while the values keep the original spelling:
// newwindow maps to NewWindow.
const std::map<std::string, TokenType>& keywordTokenMapLower() {
  static const auto* const m = [] {
    auto* out = new std::map<std::string, TokenType>;
    for (const auto& [k, t] : KeywordTokenMap()) out->emplace(config::lowerKey(k), t);
    return out;
  }();
  return *m;
}

// The result views the keyword table, not ident, so it may outlive the argument. ENTER misses the
// exact table, folds to enter and yields Enter.
TokenType LookupKeyword(std::string_view ident) {
  const auto& exact = KeywordTokenMap();
  if (auto it = exact.find(ident); it != exact.end()) return it->second;
  const auto& lower = keywordTokenMapLower();
  if (auto it = lower.find(config::lowerKey(ident)); it != lower.end()) return it->second;
  return TokIdentifier;
}

bool TokenType::IsCommand() const {
  if (name_ == "true" || name_ == "false") return false;
  return KeywordTokenMap().contains(name_);
}

bool TokenType::IsModifier() const { return name_ == "Ctrl" || name_ == "Alt" || name_ == "Shift"; }

bool TokenType::IsNavigationKey() const {
  return name_ == "Up" || name_ == "Down" || name_ == "Left" || name_ == "Right" ||
         name_ == "Home" || name_ == "End";
}

// Latin-1 letters outside ASCII; the gaps at 0xD7 and 0xF7 are the multiplication and division
// signs.
bool isLetter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || c >= 0xF8;
}

bool isIdentifierChar(unsigned char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace kelvo::tape
