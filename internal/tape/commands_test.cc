/*
 * Pins down how command names resolve, which argument lists are refused, and how durations and
 * wait conditions are read. Most tests loop over a table of inputs and expected results, and
 * stream the input or type so that a failing row can be told from the rest. The tests of checkArgs
 * and ParseCondition build commands by hand through cmdOf, so neither lexer nor parser runs. Error
 * texts are compared whole, so rewording a message means changing its row here too.
 */
#include "internal/tape/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "internal/config/actions.h"

namespace kelvo::tape {
namespace {

using namespace std::chrono_literals;
using V = std::vector<std::string>;

// Fills in just the type and the arguments; position, delay and file keep their defaults, so the
// checks tested with it have to work from these two fields alone.
Command cmdOf(std::string type, V args) {
  Command c;
  c.Type = std::move(type);
  c.Args = std::move(args);
  return c;
}

// The totals tie the tables together: 68 types with a rule and the six listed without one make 74,
// and 51 of the 74 are spelled like a keyword, which leaves 23 that reach the parser as plain
// identifiers. Adding a command means updating these counts.
TEST(TapeCommands, Tables) {
  const auto& types = commandTypes();
  EXPECT_EQ(types.size(), 74u);
  // A set drops duplicates, so an equal size proves that no type is listed twice.
  EXPECT_EQ(std::set<std::string>(types.begin(), types.end()).size(), 74u);
  int keywords = 0, withRule = 0;
  for (const auto& t : types) {
    EXPECT_TRUE(IsCommand(t)) << t;
    keywords += KeywordTokenMap().contains(t);
    withRule += argSpecFor(t) != nullptr;
  }
  EXPECT_EQ(keywords, 51);
  EXPECT_EQ(withRule, 68);
  for (std::string_view t : {"Type", "Sleep", "Wait", "WaitUntilRegex", "KeyCombo", "Comment"}) {
    EXPECT_EQ(argSpecFor(t), nullptr) << t;
  }
  // Every command keyword but the modifiers names a type.
  for (const auto& [name, kind] : KeywordTokenMap()) {
    if (kind.IsCommand() && !kind.IsModifier()) {
      EXPECT_TRUE(IsCommand(name)) << name;
    }
  }
  // A modifier is a keyword but not a command type. The next line shows that IsCommand wants the
  // exact spelling; folding is left to ResolveCommandName.
  EXPECT_FALSE(IsCommand("Ctrl"));
  EXPECT_FALSE(IsCommand("waitfor"));

  int keyRepeat = 0;
  for (const auto& t : types) keyRepeat += hasKeyRepeatRule(t);
  EXPECT_EQ(keyRepeat, 12);
}

TEST(TapeCommands, ResolveCommandName) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  // Folding comes before the alias lookup, so "No-Tify" becomes "notify" and then
  // ShowNotification. An empty name resolves to nothing.
  const Case cases[] = {
      {"WaitFor", "WaitFor"},          {"waitfor", "WaitFor"},
      {"Wait_For", "WaitFor"},         {"wait-for", "WaitFor"},
      {"WAIT FOR", "WaitFor"},         {"notify", "ShowNotification"},
      {"No-Tify", "ShowNotification"}, {"keycombo", "KeyCombo"},
      {"comment", "Comment"},          {"wait", "Wait"},
      {"xyz", std::nullopt},           {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveCommandName(c.in), c.want) << c.in;
  EXPECT_EQ(commandKey("Wait_For-It Now"), "waitforitnow");

  // Names that can never be written, and tokens that start no command.
  EXPECT_EQ(commandForToken({TokIdentifier, "keycombo", 1, 1}), std::nullopt);
  // The same words resolve when given to ResolveCommandName, as the table above shows, so
  // commandForToken has to exclude these two types itself.
  EXPECT_EQ(commandForToken({TokIdentifier, "Comment", 1, 1}), std::nullopt);
  EXPECT_EQ(commandForToken({TokenType("Ctrl"), "Ctrl", 1, 1}), std::nullopt);
  // The token type counts, not just the text: a quoted "Enter" is a string and starts no command.
  EXPECT_EQ(commandForToken({TokString, "Enter", 1, 1}), std::nullopt);
  EXPECT_EQ(commandForToken({TokenType("true"), "true", 1, 1}), std::nullopt);
  // A keyword token yields its canonical type whatever its spelling, while an identifier, as on
  // the next line, is resolved by name.
  EXPECT_EQ(commandForToken({TokenType("Enter"), "ENTER", 1, 1}), "Enter");
  EXPECT_EQ(commandForToken({TokIdentifier, "press", 1, 1}), "Press");
}

TEST(TapeCommands, CheckArgsBlame) {
  // The index needs its own "passes" value because -1 already means that the command word is to
  // blame.
  struct Case {
    std::string type;
    V args;
    int index;  // -2: passes
    std::string msg;
  };
  // With too many arguments the blame falls on the first one past the maximum: index 1 for Split
  // with two, index 0 for ToggleZoom, which takes none. Counts run up to 9223372036854775807, the
  // largest signed 64-bit value, and one more is refused. For WaitFor the index is 0 although the
  // bad word "tab" is argument 1. The Expect row carries an "Expect: " prefix, whereas
  // ParseCondition words the same complaint about WaitFor without the command name.
  const Case cases[] = {
      {"Split", {"h"}, -2, ""},
      {"Split", {}, -1, "Split needs horizontal, vertical, left, right, up or down"},
      {"Split",
       {"left", "right"},
       1,
       "Split takes horizontal, vertical, left, right, up or down, and \"right\" is one too many"},
      {"ToggleZoom", {"a", "b"}, 0, "ToggleZoom takes no arguments"},
      {"Up", {"2", "x"}, 1, "Up takes an optional count, as in Down 5, and \"x\" is one too many"},
      {"Up", {"-1"}, 0, "Up: \"-1\" is not a positive whole number"},
      {"Up",
       {"9223372036854775808"},
       0,
       "Up: \"9223372036854775808\" is not a positive whole number"},
      {"Up", {"9223372036854775807"}, -2, ""},
      {"SetMasterCount", {"0"}, 0, "SetMasterCount: \"0\" is not a positive whole number"},
      {"Preselect", {"UP"}, -2, ""},
      {"FocusDirection",
       {"north"},
       0,
       "FocusDirection: \"north\" is not one of left, right, up, down"},
      {"ArrangePanes", {"tiled", "anything", "at all"}, -2, ""},
      {"Output",
       {"x.gif"},
       -1,
       "Output: kelvo does not render tapes to a file, so Output does nothing. Remove the line, "
       "or use Screenshot"},
      {"ShowNotification",
       {"hi", "info", "x"},
       2,
       "ShowNotification takes a message and an optional type: info, success, warning or error, "
       "and \"x\" is one too many"},
      {"Set",
       {"a"},
       -1,
       "Set needs a config path and a value, as in Set appearance.border_style rounded"},
      {"Run", {"make test"}, -2, ""},
      {"SetMultifocus", {}, -2, ""},
      {"Type", {"a", "b", "c"}, -2, ""},
      {"WaitFor", {"mode", "tab"}, 0, "WaitFor mode needs terminal or window, got \"tab\""},
      {"Expect",
       {"nothing"},
       0,
       "Expect: \"nothing\" is not a condition. Use text, pane, gone, focus, panes, agent, "
       "workspace or mode"},
  };
  for (const auto& c : cases) {
    Command cmd = cmdOf(c.type, c.args);
    auto failed = checkArgs(cmd);
    if (c.index == -2) {
      // The streamed text is evaluated only when the expectation fails, which is when failed holds
      // a value, so an empty optional is not dereferenced here.
      EXPECT_FALSE(failed.has_value()) << c.type << ": " << failed->err.Message();
      continue;
    }
    // ASSERT rather than EXPECT, because the next lines dereference failed and the test has to
    // stop if it is empty.
    ASSERT_TRUE(failed.has_value()) << c.type;
    EXPECT_EQ(failed->index, c.index) << c.type;
    EXPECT_EQ(failed->err.Message(), c.msg) << c.type;
  }
}

TEST(TapeCommands, ActionNames) {
  // Without this an empty action table would let the loop below pass without checking anything.
  ASSERT_FALSE(config::ActionDescriptions().empty());
  for (const auto& a : config::ActionDescriptions()) {
    EXPECT_TRUE(IsActionName(a.Action)) << a.Action;
  }
  EXPECT_TRUE(IsActionName("command:x"));
  // The prefix alone is not enough; at least one character has to follow "command:".
  EXPECT_FALSE(IsActionName("command:"));
  EXPECT_FALSE(IsActionName("no_such_action_here"));
  EXPECT_FALSE(IsActionName(""));
}

TEST(TapeCommands, Durations) {
  struct Case {
    std::string in;
    bool ok;
    base::Duration want;
  };
  // 2562047h is the largest whole number of hours that fits in 64-bit nanoseconds, so 2562048h is
  // refused. Both the micro sign (C2 B5) and the Greek mu (CE BC) spell microseconds. Zero may go
  // without a unit only as "0", not "00". "1h30" is refused for its missing last unit, although
  // the lexer does hand it over as a duration token.
  const Case cases[] = {
      {"0", true, 0ns},          {"0s", true, 0ns},
      {"1.5s", true, 1500ms},    {"1h30m", true, 90min},
      {"2us", true, 2us},        {"2\xc2\xb5s", true, 2us},
      {"2\xce\xbcs", true, 2us}, {"10ns", true, 10ns},
      {"1m0.5s", true, 60500ms}, {"2562047h", true, 2562047h},
      {"2562048h", false, 0ns},  {"100", false, 0ns},
      {"00", false, 0ns},        {"1h30", false, 0ns},
      {"2x", false, 0ns},        {"1.s", false, 0ns},
      {".5s", false, 0ns},       {"-1s", false, 0ns},
      {"", false, 0ns},          {"5 s", false, 0ns},
  };
  for (const auto& c : cases) {
    auto d = parseDurationText(c.in);
    EXPECT_EQ(d.has_value(), c.ok) << c.in;
    if (d && c.ok) {
      EXPECT_EQ(*d, c.want) << c.in;
    }
    // isDuration has to agree with the parser on every row, "0" included; ParseCondition's
    // treatment of "0" below follows the same reading.
    EXPECT_EQ(isDuration(c.in), c.ok) << c.in;
  }
}

TEST(TapeCommands, Conditions) {
  auto parse = [](std::string type, V args) {
    return ParseCondition(cmdOf(std::move(type), std::move(args)));
  };

  auto c = parse("WaitFor", {"text", "ready"});
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->Kind, "text");
  EXPECT_EQ(c->Value, "ready");
  ASSERT_TRUE(c->Pattern.has_value());
  // The pattern is searched for anywhere in the text; it need not match the whole of it.
  EXPECT_TRUE(c->Pattern->Match("all ready now"));
  // Ten seconds is what WaitFor gets when no timeout is written.
  EXPECT_EQ(c->Timeout, 10s);
  EXPECT_EQ(c->Pane, "");

  // Value, pane and timeout in any order.
  for (V args : {V{"TEXT", "ready", "in", "3", "5s"}, V{"text", "5s", "IN", "3", "ready"},
                 V{"text", "in", "3", "ready", "5s"}}) {
    // The arguments are told apart by form, not place: "in" in any case takes the word after it as
    // the pane, a duration text is the timeout, and what remains is the value. The kind still
    // comes first and is lowered, so "TEXT" gives "text".
    auto r = parse("WaitFor", args);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->Kind, "text");
    EXPECT_EQ(r->Value, "ready");
    EXPECT_EQ(r->Pane, "3");
    EXPECT_EQ(r->Timeout, 5s);
  }

  auto e = parse("Expect", {"agent", "claude", "in", "%2"});
  ASSERT_TRUE(e.has_value());
  // Expect checks once, so its timeout stays zero instead of the ten seconds of WaitFor.
  EXPECT_EQ(e->Timeout, 0ns);
  EXPECT_EQ(e->Pane, "%2");
  EXPECT_FALSE(e->Pattern.has_value());

  auto mode = parse("WaitFor", {"mode", "Window"});
  ASSERT_TRUE(mode.has_value());
  // The mode value is lowered, so later code can compare it exactly.
  EXPECT_EQ(mode->Value, "window");

  // "00" is the way to ask for zero panes: a plain "0" is a duration text and would be taken as
  // the timeout, as the failing rows below show.
  auto panes = parse("WaitFor", {"panes", "00"});
  ASSERT_TRUE(panes.has_value());
  EXPECT_EQ(panes->Count, 0);
  auto ws = parse("Expect", {"workspace", "3"});
  ASSERT_TRUE(ws.has_value());
  EXPECT_EQ(ws->Count, 3);

  // A trailing "in" is a value.
  auto in = parse("WaitFor", {"text", "in"});
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->Value, "in");

  auto pane = parse("WaitFor", {"Pane", "%1"});
  ASSERT_TRUE(pane.has_value());
  EXPECT_EQ(pane->Kind, "pane");
  // The kind is folded but the pane value is kept as written.
  EXPECT_EQ(pane->Value, "%1");

  struct Bad {
    std::string type;
    V args;
    std::string msg;
  };
  // These rows also fix which complaint wins. In "panes 0" the zero is read as a timeout and
  // leaves no value, yet the timeout is reported, not the missing value. A trailing "in" after
  // "ready" counts as a second value, hence "got 2". "-1" is a whole number but is refused as a
  // count. In the last row the quoted pattern shows its backslash doubled, while the engine's own
  // part shows it single.
  const Bad bad[] = {
      {"WaitFor",
       {},
       "WaitFor needs a condition: text, pane, gone, focus, panes, agent, workspace or mode"},
      {"WaitFor",
       {"Nope"},
       "\"Nope\" is not a condition. Use text, pane, gone, focus, panes, agent, workspace or mode"},
      {"WaitFor", {"pane", "a", "b"}, "WaitFor pane needs one value, got 2"},
      {"WaitFor", {"text"}, "WaitFor text needs one value, got 0"},
      {"WaitFor", {"text", "ready", "in"}, "WaitFor text needs one value, got 2"},
      {"WaitFor", {"pane", "5", "in", "2"}, "WaitFor pane does not take a pane"},
      {"Expect",
       {"text", "ready", "5s"},
       "Expect checks once and takes no timeout. Use WaitFor to wait"},
      {"WaitFor", {"text", "ready", "0s"}, "the timeout \"0s\" must be more than zero"},
      {"WaitFor", {"panes", "0"}, "the timeout \"0\" must be more than zero"},
      {"Expect", {"panes", "0"}, "Expect checks once and takes no timeout. Use WaitFor to wait"},
      {"WaitFor", {"panes", "x"}, "WaitFor panes needs a number, got \"x\""},
      {"WaitFor", {"panes", "-1"}, "WaitFor panes needs a number, got \"-1\""},
      {"Expect", {"mode", "tab"}, "Expect mode needs terminal or window, got \"tab\""},
      {"WaitFor",
       {"text", "(a"},
       "the pattern \"(a\" is not a regular expression: error parsing regexp: missing closing ): "
       "`(a`"},
      {"WaitFor",
       {"text", "(a)\\1"},
       "the pattern \"(a)\\\\1\" is not a regular expression: error parsing regexp: invalid escape "
       "sequence: `\\1`"},
  };
  for (const auto& b : bad) {
    auto r = parse(b.type, b.args);
    ASSERT_FALSE(r.has_value()) << b.msg;
    EXPECT_EQ(r.error().Message(), b.msg);
  }
}

TEST(TapeCommands, EqualFold) {
  EXPECT_TRUE(equalFold("LeFt", "left"));
  // The Kelvin sign takes three bytes and "k" one, so equalFold cannot reject texts just because
  // their byte lengths differ.
  EXPECT_TRUE(equalFold("\xe2\x84\xaa", "k"));  // Kelvin sign
  EXPECT_TRUE(equalFold("\xc5\xbf", "S"));      // long s
  // A text that is only a prefix of the other is not equal to it.
  EXPECT_FALSE(equalFold("lef", "left"));
  EXPECT_FALSE(equalFold("left", "right"));
}

}  // namespace
}  // namespace kelvo::tape
