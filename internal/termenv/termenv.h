#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::termenv {

// How many colours a terminal shows.
enum class Profile {
  kNoTTY,         // not a terminal at all
  kAscii,         // a terminal without colour
  kANSI,          // 16 colours
  kANSI256,       // 256 colours
  kTrueColor,     // 24-bit colour
  kUndetermined,  // a terminal of unknown kind
};

// What detection reads: environment variables and whether standard output is a terminal.
// Replaceable so tests need neither a terminal nor a changed process environment.
struct Environ {
  // The variable's value, or nullopt when it is unset.
  std::function<std::optional<std::string>(std::string_view name)> lookup;
  std::function<bool()> stdout_is_terminal;
};

// This process's environment and file descriptor 1.
Environ ProcessEnviron();

// The colour profile of standard output:
//   1. not a terminal (and CLICOLOR_FORCE unset, empty or "0")      -> kNoTTY
//   2. NO_COLOR set and not empty                                  -> kAscii
//   3. TERM "dumb"                                                 -> kAscii
//   4. COLORTERM "truecolor" or "24bit"                            -> kTrueColor
//   5. TERM naming a true-colour terminal: contains "kitty", "wezterm", "alacritty",
//      "ghostty", or ends in "-direct" (xterm-direct)              -> kTrueColor
//   6. TERM containing "256color", or any other COLORTERM value    -> kANSI256
//   7. TERM containing "color" or "ansi", or of the xterm, screen, tmux, rxvt, linux,
//      cygwin or putty families                                    -> kANSI
//   8. TERM empty                                                  -> kUndetermined
//   9. any other TERM (vt100 and the like)                         -> kAscii
// TERM and COLORTERM are compared without regard to case.
Profile DetectProfile(const Environ& env);

// TERM and COLORTERM values; an empty color_term means "leave COLORTERM unset".
struct TermEnv {
  std::string term;
  std::string color_term;
  bool operator==(const TermEnv&) const = default;
};

// The TERM and COLORTERM for a shell started for the user, from this process's environment.
TermEnv DetectTerm();
TermEnv DetectTerm(const Environ& env);

// The TERM and COLORTERM that announce profile to a child, given the parent's TERM.
TermEnv ProfileToEnv(Profile profile, std::string_view parent_term);

}  // namespace kelvo::termenv
