/*
 * Works out how much colour the surrounding terminal supports and which TERM and COLORTERM values
 * express that. DetectProfile grades the environment and ProfileToEnv turns the grade into the two
 * values; DetectTerm joins them, with a shortcut for an explicit truecolor. Variables are read
 * through Environ, so callers can supply their own in place of the process's.
 */
#include "internal/termenv/termenv.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kelvo::termenv {

namespace {

std::string Lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return s;
}

// An unset variable, an empty one and a missing lookup function all read as empty.
std::string Get(const Environ& env, std::string_view name) {
  if (!env.lookup) return {};
  return env.lookup(name).value_or("");
}

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

bool ForcedColour(const Environ& env) {
  std::string v = Get(env, "CLICOLOR_FORCE");
  return !v.empty() && v != "0";
}

}  // namespace

Environ ProcessEnviron() {
  return Environ{
      .lookup = [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, so the name is
        // copied first.
        const char* v = std::getenv(std::string(name).c_str());
        if (v == nullptr) return std::nullopt;
        return std::string(v);
      },
      .stdout_is_terminal = [] { return isatty(STDOUT_FILENO) == 1; },
  };
}

// The order decides: CLICOLOR_FORCE lifts only the terminal check, so a non-empty NO_COLOR still
// wins over it, and TERM=dumb wins over COLORTERM.
Profile DetectProfile(const Environ& env) {
  bool terminal = env.stdout_is_terminal && env.stdout_is_terminal();
  if (!terminal && !ForcedColour(env)) return Profile::kNoTTY;
  if (!Get(env, "NO_COLOR").empty()) return Profile::kAscii;

  const std::string term = Lower(Get(env, "TERM"));
  const std::string color_term = Lower(Get(env, "COLORTERM"));
  if (term == "dumb") return Profile::kAscii;
  if (color_term == "truecolor" || color_term == "24bit") return Profile::kTrueColor;
  static constexpr std::array<std::string_view, 4> kTrueColorTerms = {"kitty", "wezterm",
                                                                      "alacritty", "ghostty"};
  // Must precede the family prefixes below: xterm-kitty would otherwise be graded as plain xterm,
  // with kANSI.
  if (std::ranges::any_of(kTrueColorTerms, [&](auto t) { return Contains(term, t); }) ||
      term.ends_with("-direct")) {
    return Profile::kTrueColor;
  }
  if (Contains(term, "256color") || !color_term.empty()) return Profile::kANSI256;
  static constexpr std::array<std::string_view, 7> kColourFamilies = {
      "xterm", "screen", "tmux", "rxvt", "linux", "cygwin", "putty"};
  if (Contains(term, "color") || Contains(term, "ansi") ||
      std::ranges::any_of(kColourFamilies, [&](auto f) { return term.starts_with(f); })) {
    return Profile::kANSI;
  }
  // An empty TERM gets this far only when COLORTERM is empty too.
  if (term.empty()) return Profile::kUndetermined;
  return Profile::kAscii;
}

TermEnv DetectTerm() { return DetectTerm(ProcessEnviron()); }

TermEnv DetectTerm(const Environ& env) {
  std::string term = Get(env, "TERM");
  // This path skips DetectProfile, so neither the terminal check nor NO_COLOR applies. The match
  // is case-sensitive; TrueColor takes the longer route.
  if (Get(env, "COLORTERM") == "truecolor" && !term.empty() && term != "dumb") {
    return {term, "truecolor"};
  }
  return ProfileToEnv(DetectProfile(env), term);
}

TermEnv ProfileToEnv(Profile profile, std::string_view parent_term) {
  std::string parent(parent_term);
  switch (profile) {
    case Profile::kNoTTY:
    case Profile::kAscii:
      return {"dumb", ""};
    case Profile::kANSI:
      if (parent.empty() || parent == "dumb") return {"xterm", ""};
      return {parent, ""};
    case Profile::kANSI256:
      if (Contains(parent, "256color")) return {parent, ""};
      // Keeps the multiplexer's family: a parent of screen becomes screen-256color, whereas plain
      // xterm or an empty parent becomes xterm-256color.
      if (parent.starts_with("screen")) return {"screen-256color", ""};
      if (parent.starts_with("tmux")) return {"tmux-256color", ""};
      return {"xterm-256color", ""};
    case Profile::kTrueColor:
      return {parent.empty() ? "xterm-256color" : parent, "truecolor"};
    case Profile::kUndetermined:
      // Leaves the switch for the shared 256-colour default below.
      break;
  }
  return {"xterm-256color", ""};
}

}  // namespace kelvo::termenv
