/*
 * Checks, with three tables of cases, how environment variables and the terminal flag become a
 * colour profile, and how a profile becomes a TERM and COLORTERM pair for a child. The detection
 * tests build an Environ from a map and a flag, so a result depends on the row alone and not on
 * the machine running it. The conversion test passes a profile and a parent TERM directly. Failure
 * messages spell out the inputs, since a table row has no name of its own.
 */
#include "internal/termenv/termenv.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kelvo::termenv {
namespace {

// The lookup closure owns the map, so the returned Environ does not depend on the caller's
// argument staying alive. A variable mapped to "" comes back as an empty string and not as
// nullopt, which is what lets a row tell NO_COLOR="" from NO_COLOR unset.
Environ FakeEnviron(std::map<std::string, std::string> vars, bool terminal) {
  return Environ{
      .lookup = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        // The map uses the default comparator, which cannot search by string_view, hence the
        // temporary string.
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
      },
      .stdout_is_terminal = [terminal] { return terminal; },
  };
}

TEST(ProfileToEnvTest, Table) {
  struct Case {
    Profile profile;
    const char* parent;
    TermEnv want;
  };
  // The parent's TERM is expected to survive when it already suits the profile:
  // "screen.xterm-256color" stays whole for 256 colours, while plain "screen" gains the suffix and
  // becomes "screen-256color".
  const Case cases[] = {
      {Profile::kNoTTY, "xterm-256color", {"dumb", ""}},
      {Profile::kAscii, "xterm", {"dumb", ""}},
      {Profile::kANSI, "", {"xterm", ""}},
      {Profile::kANSI, "dumb", {"xterm", ""}},
      {Profile::kANSI, "linux", {"linux", ""}},
      {Profile::kANSI256, "screen.xterm-256color", {"screen.xterm-256color", ""}},
      {Profile::kANSI256, "screen", {"screen-256color", ""}},
      {Profile::kANSI256, "tmux", {"tmux-256color", ""}},
      {Profile::kANSI256, "xterm", {"xterm-256color", ""}},
      {Profile::kANSI256, "", {"xterm-256color", ""}},
      {Profile::kTrueColor, "xterm-kitty", {"xterm-kitty", "truecolor"}},
      {Profile::kTrueColor, "", {"xterm-256color", "truecolor"}},
      {Profile::kUndetermined, "vt100", {"xterm-256color", ""}},
  };
  for (const auto& c : cases) {
    TermEnv got = ProfileToEnv(c.profile, c.parent);
    // A scoped enum has no stream output of its own, so the profile is printed as its number.
    EXPECT_EQ(got, c.want) << static_cast<int>(c.profile) << " " << c.parent << " -> " << got.term
                           << "/" << got.color_term;
  }
}

TEST(DetectProfileTest, Table) {
  struct Case {
    std::map<std::string, std::string> vars;
    bool terminal;
    Profile want;
  };
  // Several rows set two variables that pull different ways and so pin the order of the rules:
  // TERM "dumb" beats COLORTERM "truecolor", and NO_COLOR beats a 256-colour TERM.
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, false, Profile::kNoTTY},
      {{{"TERM", "xterm-256color"}, {"CLICOLOR_FORCE", "0"}}, false, Profile::kNoTTY},
      {{{"TERM", "xterm-256color"}, {"CLICOLOR_FORCE", "1"}}, false, Profile::kANSI256},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, true, Profile::kAscii},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", ""}}, true, Profile::kANSI256},
      {{{"TERM", "dumb"}, {"COLORTERM", "truecolor"}}, true, Profile::kAscii},
      {{{"TERM", "xterm"}, {"COLORTERM", "24bit"}}, true, Profile::kTrueColor},
      {{{"TERM", "xterm"}, {"COLORTERM", "TrueColor"}}, true, Profile::kTrueColor},
      {{{"TERM", "xterm-kitty"}}, true, Profile::kTrueColor},
      {{{"TERM", "wezterm"}}, true, Profile::kTrueColor},
      {{{"TERM", "alacritty"}}, true, Profile::kTrueColor},
      {{{"TERM", "xterm-ghostty"}}, true, Profile::kTrueColor},
      {{{"TERM", "xterm-direct"}}, true, Profile::kTrueColor},
      {{{"TERM", "screen-256color"}}, true, Profile::kANSI256},
      {{{"TERM", "xterm"}, {"COLORTERM", "yes"}}, true, Profile::kANSI256},
      {{{"TERM", "xterm"}}, true, Profile::kANSI},
      {{{"TERM", "linux"}}, true, Profile::kANSI},
      {{{"TERM", "ansi"}}, true, Profile::kANSI},
      {{{"TERM", "vt100"}}, true, Profile::kAscii},
      {{}, true, Profile::kUndetermined},
  };
  for (const auto& c : cases) {
    std::string desc;
    for (const auto& [k, v] : c.vars) desc += k + "=" + v + " ";
    EXPECT_EQ(DetectProfile(FakeEnviron(c.vars, c.terminal)), c.want)
        << desc << (c.terminal ? "tty" : "no tty");
  }
}

TEST(DetectTermTest, Table) {
  struct Case {
    std::map<std::string, std::string> vars;
    bool terminal;
    TermEnv want;
  };
  // COLORTERM "24bit" does not take the shortcut but is detected as true colour, so TERM stays
  // "xterm" and COLORTERM comes out as "truecolor".
  const Case cases[] = {
      // Exactly "truecolor" with a real TERM passes through even without a terminal.
      {{{"TERM", "xterm-kitty"}, {"COLORTERM", "truecolor"}}, false, {"xterm-kitty", "truecolor"}},
      // A dumb or missing TERM does not take that shortcut.
      {{{"TERM", "dumb"}, {"COLORTERM", "truecolor"}}, true, {"dumb", ""}},
      {{{"COLORTERM", "truecolor"}}, true, {"xterm-256color", "truecolor"}},
      {{{"TERM", "xterm-256color"}}, false, {"dumb", ""}},
      {{{"TERM", "screen"}, {"COLORTERM", "yes"}}, true, {"screen-256color", ""}},
      {{{"TERM", "xterm"}, {"COLORTERM", "24bit"}}, true, {"xterm", "truecolor"}},
      {{{"TERM", "linux"}}, true, {"linux", ""}},
      {{}, true, {"xterm-256color", ""}},
  };
  for (const auto& c : cases) {
    std::string desc;
    for (const auto& [k, v] : c.vars) desc += k + "=" + v + " ";
    TermEnv got = DetectTerm(FakeEnviron(c.vars, c.terminal));
    EXPECT_EQ(got, c.want) << desc << " -> " << got.term << "/" << got.color_term;
  }
}

}  // namespace
}  // namespace kelvo::termenv
