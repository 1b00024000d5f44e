// The cockpit's small texts: approval summaries, short targets, second lines, fan-out
// letters and names, durations, chord names and the characters typing keys make.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/cockpit/panetext.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;

TEST(CockpitTexts, AskReadsToolAndTarget) {
  struct row {
    std::string summary;
    bool ok;
    std::string tool, target;
  };
  // A leading "allow" or "approve" in any case is skipped, and the tool name ends at the first
  // space, colon or question mark. So "Allow Edit and Write: a" names Edit and leaves "and Write:
  // a" as the target. Without the verb, as in "Read: notes.txt", the colon marks the tool.
  const std::vector<row> table = {
      {"Allow Bash: ls -la", true, "Bash", "ls -la"},
      {"approve Edit src/app.c", true, "Edit", "src/app.c"},
      {"Allow network?", true, "network", ""},
      {"Read: notes.txt", true, "Read", "notes.txt"},
      {"Please allow this", false, "", ""},
      {"allow", false, "", ""},
      {"ALLOW Write: /tmp/x y", true, "Write", "/tmp/x y"},
      {"Allow Edit and Write: a", true, "Edit", "and Write: a"},
      {"Wörter_2: x", true, "Wörter_2", "x"},
      {"2fa: x", false, "", ""},
      {"a+b: x", false, "", ""},
  };
  for (const row& r : table) {
    std::string tool, target;
    EXPECT_EQ(ckAsk(r.summary, tool, target), r.ok) << r.summary;
    // For a refused summary the contents of tool and target are not part of the contract, so they
    // go unchecked.
    if (!r.ok) continue;
    EXPECT_EQ(tool, r.tool) << r.summary;
    EXPECT_EQ(target, r.target) << r.summary;
  }
  // Letters of other scripts count as letters, while a name may not be empty or start with an
  // underscore. The "2fa: x" row above shows the same for a digit.
  EXPECT_TRUE(ckToolName("名前"));
  EXPECT_FALSE(ckToolName(""));
  EXPECT_FALSE(ckToolName("_x"));
}

TEST(CockpitTexts, ShortTarget) {
  base::testutil::ScopedEnv env({"HOME"});
  // A fixed home makes the "~" case independent of who runs the test.
  env.Set("HOME", "/w");
  // A trailing slash on the working directory makes no difference.
  EXPECT_EQ(ckShortTarget("Edit", "/w/p/a.txt", "/w/p/"), "a.txt");
  // A Bash target is a command, not a path, so it stays as written even when it looks like a file
  // in the directory.
  EXPECT_EQ(ckShortTarget("Bash", "/w/p/a.txt", "/w/p"), "/w/p/a.txt");
  // "/w/pa.txt" begins with the text "/w/p" but does not lie in that directory. Only the home part
  // is shortened, which a plain prefix comparison would get wrong.
  EXPECT_EQ(ckShortTarget("Write", "/w/pa.txt", "/w/p"), "~/pa.txt");
  EXPECT_EQ(ckShortTarget("Edit", "src/a.txt", "/w/p"), "src/a.txt");
  // A target that is the working directory itself leaves nothing to show.
  EXPECT_EQ(ckShortTarget("MultiEdit", "/w/p/", "/w/p"), "");
}

TEST(CockpitTexts, SecondLines) {
  // A fixed moment, 100 hours after the epoch, keeps the ages exact. The silent row sets its state
  // 65'000'000'000 ns earlier, which is 65 seconds and reads "1m 5s".
  const base::WallTime now = base::WallTime{} + std::chrono::hours(100);
  const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  client::Agent ag;
  ag.Cwd = "/w/p";
  client::AttentionItem it;
  struct row {
    std::string kind, summary, state, reason, message;
    int64_t stateAt;
    std::string verb, rest;
  };
  const std::vector<row> table = {
      {"question", "Which one?", "idle", "", "", 0, "Question", "Which one?"},
      {"ask", "Go on?", "idle", "", "", 0, "Question", "Go on?"},
      {"mail", "Hi", "idle", "", "", 0, "Mail", "Hi"},
      {"errored", "boom", "idle", "", "", 0, "Failed", "boom"},
      {"approval", "Allow Edit: /w/p/a.c", "idle", "", "", 0, "Allow Edit", "a.c"},
      {"plan", "A plan", "idle", "", "", 0, "Approval", "A plan"},
      {"resume", "again", "idle", "", "", 0, "", "again"},
      {"", "", "idle", "", "", 0, "", ""},
      {"", "", "idle", "", "Done", 0, "", "Stopped · Done"},
      {"", "", "unknown", "exited", "Done", 0, "", "Stopped · Done"},
      {"", "", "unknown", "silent", "Hm", nowNs - 65'000'000'000, "", "No report for 1m 5s · Hm"},
      {"", "", "working", "", "Reading", 0, "", "Reading"},
  };
  for (const row& r : table) {
    ag.State = r.state;
    ag.Reason = r.reason;
    ag.Message = r.message;
    ag.StateAt = r.stateAt;
    it.Kind = r.kind;
    it.Summary = r.summary;
    // An empty kind stands for an agent with no attention item, so the line comes from its state,
    // reason and message. With an item, its kind picks the verb and its summary the rest, and the
    // idle state adds nothing.
    auto [verb, rest] = ckLine2(r.kind.empty() ? nullptr : &it, ag, now);
    EXPECT_EQ(verb, r.verb) << r.kind << "/" << r.state;
    EXPECT_EQ(rest, r.rest) << r.kind << "/" << r.state;
  }
}

TEST(CockpitTexts, Durations) {
  EXPECT_EQ(workedFor(0), "0s");
  // The input is in milliseconds and partial seconds are cut, not rounded: 59'999 stays "59s".
  EXPECT_EQ(workedFor(59'999), "59s");
  EXPECT_EQ(workedFor(65'000), "1m 5s");
  EXPECT_EQ(workedFor(3'600'000), "1h 0m");
  // From an hour on the seconds are dropped: 3'725'000 ms is 1 h 2 min 5 s and shows as "1h 2m".
  EXPECT_EQ(workedFor(3'725'000), "1h 2m");
}

TEST(CockpitTexts, ClockIsLocalTime) {
  base::testutil::ScopedEnv env({"TZ"});
  env.Set("TZ", "UTC");
  // The C library may keep the zone it read earlier, so tzset makes it read TZ again after each
  // change.
  tzset();
  // Zero means no time at all, not midnight on the first day of the epoch.
  EXPECT_EQ(clock(0), "");
  EXPECT_EQ(clock((9 * 3600 + 5 * 60) * 1000LL), "09:05");
  // POSIX zone strings count westward, so "UTC-2" is two hours ahead of UTC and 23:59 becomes
  // 01:59 the next day.
  env.Set("TZ", "UTC-2");
  tzset();
  EXPECT_EQ(clock((23 * 3600 + 59 * 60) * 1000LL), "01:59");
}

TEST(CockpitTexts, FanOrderAndLetters) {
  // A negative result puts the first name earlier. The bare stem comes before its numbered
  // siblings, and numbers compare by value, so 3 precedes 10 although "10" sorts first as text.
  EXPECT_LT(ckFanOrder("fix-login", "fix-login-2"), 0);
  EXPECT_LT(ckFanOrder("fix-login-3", "fix-login-10"), 0);
  EXPECT_GT(ckFanOrder("fix-login-10", "fix-login-2"), 0);
  EXPECT_EQ(ckFanOrder("a-1", "a"), ckFanOrder("a-1", "a"));
  EXPECT_LT(ckFanOrder("a-b", "b-2"), 0);

  auto ag = [](std::string session, std::string group, std::string host = "") {
    client::Agent a;
    a.Session = std::move(session);
    a.Group = std::move(group);
    a.Host = std::move(host);
    a.Name = "n-" + a.Session;
    return a;
  };
  // Stems that differ ("x-1a" is its own stem) sort without breaking the sort's order.
  const std::vector<client::Agent> agents = {
      ag("fix-login-10", "g"), ag("fix-login-2", "g"), ag("fix-login", "g"), ag("fix-login-3", "g"),
      ag("x-10", "h"),         ag("x-1a", "h"),        ag("x-9", "h"),       ag("solo", "k"),
      ag("far-1", "r", "m2"),  ag("far-2", "r", "m2"), ag("fix-login", "g"),
  };
  // The session "fix-login" is listed twice in its group but takes one letter, so "fix-login-2" is
  // still B. A group with a single session gets no letters, nor do agents that carry a host, here
  // "far-1".
  const auto letters = ckFanLetters(agents);
  EXPECT_EQ(letters.at("fix-login"), "A");
  EXPECT_EQ(letters.at("fix-login-2"), "B");
  EXPECT_EQ(letters.at("fix-login-3"), "C");
  EXPECT_EQ(letters.at("fix-login-10"), "D");
  EXPECT_EQ(letters.at("x-9"), "A");
  EXPECT_EQ(letters.at("x-10"), "B");
  EXPECT_EQ(letters.at("x-1a"), "C");
  EXPECT_FALSE(letters.contains("solo"));
  EXPECT_FALSE(letters.contains("far-1"));
  EXPECT_TRUE(ckFanLetters({ag("a", "g")}).empty());
}

TEST(CockpitTexts, AgentNames) {
  client::Agent a;
  a.Name = "claude";
  a.Session = "fix-2";
  a.Group = "repo/fan-fix-the-login";
  const std::map<std::string, std::string> letters = {{"fix-2", "B"}};
  // With no prompt the name comes from the group: the part after the slash, without "fan-", its
  // hyphens turned into spaces.
  EXPECT_EQ(ckAgentName(a, letters), "fix the login");
  a.Meta["prompt"] = base::json::Value(std::string("  Fix the login\nand more  "));
  // A prompt wins over the group, but only its first line, trimmed.
  EXPECT_EQ(ckAgentName(a, letters), "Fix the login");
  a.Meta["prompt"] = base::json::Value(std::string("   "));
  a.Group = "fan-";
  // A blank prompt counts as none, and a group with nothing after "fan-" falls back to "fan".
  EXPECT_EQ(ckAgentName(a, letters), "fan");
  EXPECT_EQ(ckAgentName(a, {}), "claude") << "no letter: the agent's own name";
  // Letters are keyed by session alone, so an agent with a host does not use the entry even though
  // "fix-2" is in the map.
  a.Host = "m2";
  EXPECT_EQ(ckAgentName(a, letters), "claude");
}

TEST(CockpitTexts, ChordNamesAndWords) {
  EXPECT_EQ(chordName(0), "Super+↵");
  EXPECT_EQ(chordName(1), "Alt+Super+↵");
  EXPECT_EQ(chordName(2), "Shift+Super+X");
  EXPECT_EQ(chordName(3), "Super+S");
  EXPECT_EQ(chordName(9), "Alt+[");
  EXPECT_EQ(chordName(13), "Shift+Alt+←");
  EXPECT_EQ(chordName(14), "Shift+Alt+→");
  // An id outside the table gives a placeholder name and, below, empty words instead of failing.
  EXPECT_EQ(chordName(99), "?");
  EXPECT_EQ(chordWords(4), "Take back the last settle");
  EXPECT_EQ(chordWords(99), "");
  // The table after start: the command key (Super here) on every row but the tab steps and
  // the card moves, so that allowing once and allowing always differ by Alt.
  const ui::Modifiers cmd = ui::ModCmd, alt = ui::ModAlt, shift = ui::ModShift;
  // Each row holds id, modifiers, key and whether the chord belongs to the list. Ids 0 and 15
  // share Super+Enter and differ in that last flag.
  const std::vector<chord> want = {
      {0, cmd, ui::KeyEnter, true},
      {1, cmd | alt, ui::KeyEnter, true},
      {2, cmd | shift, ui::KeyLetter('x'), true},
      {3, cmd, ui::KeyLetter('s'), true},
      {4, cmd, ui::KeyLetter('u'), true},
      {5, cmd | shift, ui::KeyLetter('h'), true},
      {6, cmd | shift, ui::KeyLetter('k'), true},
      {7, cmd | shift, ui::KeyLetter('m'), true},
      {8, cmd, ui::KeyLetter('i'), true},
      {9, alt, ui::KeyBracketLeft, true},
      {10, alt, ui::KeyBracketRight, true},
      {11, cmd | shift, ui::KeyLetter('n'), false},
      {12, cmd, ui::KeyLetter('e'), false},
      {13, alt | shift, ui::KeyLeft, false},
      {14, alt | shift, ui::KeyRight, false},
      {15, cmd, ui::KeyEnter, false},
      {16, cmd | alt, ui::KeyLetter('j'), false},
      {17, cmd | alt, ui::KeyLetter('k'), false},
  };
  // Stops the test on a size mismatch, because the loop indexes both tables by the same number.
  ASSERT_EQ(ckChords().size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    const chord& got = ckChords()[i];
    EXPECT_EQ(got.id, want[i].id) << i;
    EXPECT_EQ(got.mods, want[i].mods) << i;
    EXPECT_EQ(got.key, want[i].key) << i;
    EXPECT_EQ(got.list, want[i].list) << i;
  }
  // No chord is a key that types or a list key: those keep their own meaning on the list.
  for (const chord& ch : ckChords()) {
    // No modifier, or Shift alone, would take a key away from typing.
    EXPECT_FALSE(ch.mods == 0 || ch.mods == ui::ModShift) << ch.id;
    // Sharing a key with the list is fine as long as the modifiers differ.
    for (const keyChord& k : listKeys()) EXPECT_FALSE(k.mods == ch.mods && k.key == ch.key) << ch.id;
    EXPECT_EQ(listChord(ch), ch.list) << ch.id;
  }
  EXPECT_EQ(listKeys().size(), 12u);
}

TEST(CockpitTexts, TypingKeys) {
  EXPECT_EQ(proseKeys().size(), 48u);
  struct row {
    ui::Key key;
    bool shift;
    std::string text;
  };
  // Shifted characters follow the US layout, such as "@" on 2. Space is the same either way, and
  // Enter makes no text.
  const std::vector<row> table = {
      {ui::KeyLetter('a'), false, "a"}, {ui::KeyLetter('a'), true, "A"}, {ui::KeyDigit(2), true, "@"},
      {ui::KeyDigit(0), false, "0"},    {ui::KeySpace, false, " "},      {ui::KeySpace, true, " "},
      {ui::KeyQuote, true, "\""},       {ui::KeyBackslash, true, "|"},   {ui::KeyBackquote, true, "~"},
      {ui::KeyEnter, false, ""},
  };
  for (const row& r : table) EXPECT_EQ(keyRune(r.key, r.shift), r.text) << r.key << " " << r.shift;
  // Each prose key must produce text without Shift, so a key added to the list needs a character
  // in keyRune too.
  for (ui::Key k : proseKeys()) EXPECT_FALSE(keyRune(k, false).empty()) << k;
}

// Names and summaries come from programs in panes: one line, with bidi controls and invisible
// characters shown as marks, so that no text can hide or reorder what the row says.
TEST(CockpitTexts, PaneTextShowsWhatWouldHide) {
  // U+202E reverses the display order of what follows and U+200B has no width, so both are spelled
  // out as code points in brackets. Accented and Chinese letters pass unchanged, so the filter
  // cannot simply reject non-ASCII text.
  struct row {
    std::string in, out;
  } rows[] = {
      {"Allow Bash: ls", "Allow Bash: ls"},
      {"evil\u202Etxt.exe", "evil\u27e6U+202E\u27e7txt.exe"},
      {"a\u200Bb", "a\u27e6U+200B\u27e7b"},
      {"caf\u00e9 \u4e2d", "caf\u00e9 \u4e2d"},
  };
  for (const auto& r : rows) EXPECT_EQ(paneText(r.in), r.out) << r.in;
  // Only the absence of a line break is required here, not what replaces it.
  EXPECT_EQ(paneText("one\ntwo").find('\n'), std::string::npos);
}

}  // namespace
}  // namespace dravo::app
