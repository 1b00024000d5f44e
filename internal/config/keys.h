#pragma once

// Key spelling: the canonical form of a written key, its aliases (shifted letters, US-layout
// shifted digits, macOS Option spellings), validation messages, and whether a character typed
// with the macOS Option key may run an alt binding.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::config {

// True when the program is built for macOS.
#ifdef __APPLE__
inline constexpr bool macOSHost = true;
#else
inline constexpr bool macOSHost = false;
#endif

// Start-up tables, built once and only read afterwards.
const std::map<std::string, std::string>& modifierAliases();
const std::vector<std::string>& modifierOrder();
const std::vector<std::string>& validSpecialKeys();
const std::map<std::string, std::string>& shiftedDigits();
const std::map<std::string, std::string>& shiftedDigitsReverse();
const std::map<std::string, std::string>& macOptionNumberMap();
const std::map<std::string, std::string>& macOptionShiftNumberMap();
const std::map<std::string, std::string>& macOptionTabMap();
const std::map<char, std::string>& macOptionLetters();
const std::map<char, std::string>& macOptionShiftLetters();
// Option character (one code point, as UTF-8) -> the alt chord that types it.
const std::map<std::string, std::string>& macOptionChords();

// Rewrites every occurrence of the prefixes.
std::string optionToAltReplace(std::string_view s);   // "opt+", "option+" -> "alt+"
std::string altToOptReplace(std::string_view s);      // "alt+" -> "opt+"
std::string altToOptionReplace(std::string_view s);   // "alt+" -> "option+"

// Unicode lower case of a text.
std::string lowerKey(std::string_view s);

std::string CanonicalKey(std::string_view key);

struct KeyChord {
  std::vector<std::string> mods;
  std::string base;
  bool ok = false;
};
KeyChord splitKeyChord(std::string_view lower);

bool isSingleRuneLetter(std::string_view s);
bool isFunctionKeyName(std::string_view name);

std::vector<std::string> letterShiftAliases(std::string_view key, std::string_view keyLower);
std::vector<std::string> usShiftAliases(std::string_view key, std::string_view keyLower);
std::vector<std::string> modifiedShiftAliases(std::string_view keyLower);
std::vector<std::string> shiftAliases(std::string_view key, std::string_view keyLower);

struct KeyCheck {
  bool ok = true;
  std::string message;
};

class KeyNormalizer {
 public:
  explicit KeyNormalizer(bool isMacOS = macOSHost) : isMacOS_(isMacOS) {}

  bool IsMacOS() const { return isMacOS_; }
  // Every spelling under which a binding of this key is stored.
  std::vector<std::string> NormalizeKey(std::string_view key) const;
  // The US-layout spellings that NormalizeKey does not already give.
  std::vector<std::string> USAliasKeys(std::string_view key) const;
  // NormalizeKey of each key, concatenated, first occurrences kept.
  std::vector<std::string> ExpandKeys(const std::vector<std::string>& keys) const;
  KeyCheck ValidateKey(std::string_view key) const;
  KeyCheck ValidateSectionKey(std::string_view section, std::string_view key) const;

 private:
  bool isMacOS_;
};

// Whether a character typed with the macOS Option key stands for the alt chord that types it.
bool OptionGlyphRuns(std::string_view layout, std::string_view glyphs, bool alt);

// The keyboard-layout probe.
bool macLayoutIsUS();
void StartMacLayoutDetection();
std::string readMacInputSource();
bool inputSourceIsUS(std::string_view raw);

// Probe state, exposed for tests: 0 unknown, 1 US, 2 not US.
int macLayoutState();
void resetMacLayoutProbeForTest();
// While held, a probe does not store its answer; waiting returns once no probe runs.
void holdMacLayoutProbeForTest(bool hold);
void waitMacLayoutProbeForTest();

}  // namespace kelvo::config
