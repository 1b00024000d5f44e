/*
 * Tests the parser mostly through ParseFile, feeding it short scripts and comparing commands, raw
 * text, positions and exact error messages. The summary helper flattens commands into strings, so
 * that an expansion can be compared as one list. Command printing, repeatCount and ParseKeyCombo
 * are called directly, and a last test feeds generated text to check rules that hold for whatever
 * input comes. Most tests are tables of cases, with the input streamed into the assertion so that
 * a failure names its row.
 */
#include "internal/tape/parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kelvo::tape {
namespace {

using namespace std::chrono_literals;
using V = std::vector<std::string>;

// Leaves position, file and delay at their defaults, for tests that look at type and arguments
// alone.
Command cmdOf(std::string type, V args) {
  Command c;
  c.Type = std::move(type);
  c.Args = std::move(args);
  return c;
}

// "Type args... @delay" per command, for compact comparisons.
V summary(const std::vector<Command>& cmds) {
  V out;
  for (const auto& c : cmds) {
    std::string s = c.Type;
    for (const auto& a : c.Args) s += " " + a;
    // A pause therefore shows its length twice, once as its argument and once as its delay: Sleep
    // 50ms @50ms.
    if (c.Delay.count() != 0) s += " @" + base::FormatDuration(c.Delay);
    out.push_back(s);
  }
  return out;
}

// Blank lines, comments and carriage returns must pass silently, giving neither a command nor an
// error.
TEST(TapeParser, BlankAndCommentsOnly) {
  for (std::string_view text : {"", "\n\n", "# a\n   # b\n\t\n", "\r\n"}) {
    auto r = ParseFile(text);
    EXPECT_TRUE(r.Commands.empty()) << text;
    EXPECT_TRUE(r.Errors.empty()) << text;
  }
}

// Follows one delayed Type through the expansion: a step per character, a pause between them, and
// nothing after the last.
TEST(TapeParser, TypeWithDelayExpands) {
  auto r = ParseFile("Type@50ms \"hi\"\n");
  // The streamed Errors[0] is evaluated only when the assertion fails, which is when the list has
  // an entry.
  ASSERT_TRUE(r.Errors.empty()) << r.Errors[0];
  EXPECT_EQ(summary(r.Commands), (V{"Type h", "Sleep 50ms @50ms", "Type i"}));
  // The pause was not written in the script, so it takes the position of the command it came from.
  for (const auto& c : r.Commands) {
    EXPECT_EQ(c.Line, 1);
    EXPECT_EQ(c.Column, 1);
  }
  // Both steps carry the raw text of the whole command, without the @ part, rather than the one
  // character they type.
  EXPECT_EQ(r.Commands[0].Raw, "Type \"hi\"");
  EXPECT_EQ(r.Commands[2].Raw, "Type \"hi\"");
  EXPECT_EQ(r.Commands[1].Raw, "Sleep 50ms");
  // The delay now lives in the Sleep between the steps; left on a step as well, it would count
  // twice.
  EXPECT_EQ(r.Commands[0].Delay, 0ns);

  EXPECT_TRUE(ParseFile("Type@50ms \"\"").Commands.empty());
  EXPECT_TRUE(ParseFile("Type@50ms \"\"").Errors.empty());

  // Characters, not bytes; a stray byte becomes the replacement character.
  auto u = ParseFile("Type@1ms \"\xc3\xa9\\xff\"");
  // The script spells \xff as an escape of four characters, which reaches the parser as a single
  // byte. Decoding fails on it, and the replacement character is written as the three bytes ef bf
  // bd.
  EXPECT_EQ(summary(u.Commands), (V{"Type \xc3\xa9", "Sleep 1ms @1ms", "Type \xef\xbf\xbd"}));

  // Raw is rebuilt, not copied: the lower-case word and single quotes come out as Type and double
  // quotes.
  auto plain = ParseFile("type 'x'");
  EXPECT_EQ(summary(plain.Commands), V{"Type x"});
  EXPECT_EQ(plain.Commands[0].Raw, "Type \"x\"");
}

// Covers the count of a key command with and without a delay, and Type when it arrives through the
// general rule.
TEST(TapeParser, KeyCommandsWithDelay) {
  EXPECT_EQ(summary(ParseFile("Down@100ms 3").Commands),
            (V{"Down", "Sleep 100ms @100ms", "Down", "Sleep 100ms @100ms", "Down"}));
  // Without a count there is one repetition, so no pause appears.
  EXPECT_EQ(summary(ParseFile("Down@100ms").Commands), V{"Down"});
  // Without @ nothing is expanded, and the count stays an argument.
  EXPECT_EQ(summary(ParseFile("Down 3").Commands), V{"Down 3"});
  // A Type reached by name is read by the general rule and still typed per character.
  EXPECT_EQ(summary(ParseFile("ty_pe@1ms \"ab\"").Commands),
            (V{"Type a", "Sleep 1ms @1ms", "Type b"}));
  // Two arguments rule out typing per character. The first is read as the count 2, and the steps
  // carry no arguments.
  EXPECT_EQ(summary(ParseFile("ty_pe@1ms 2 b").Commands), (V{"Type", "Sleep 1ms @1ms", "Type"}));
  // Spaces around the @ make no difference.
  EXPECT_EQ(summary(ParseFile("enter @ 1s 2").Commands), (V{"Enter", "Sleep 1s @1s", "Enter"}));
}

// Pauses made by the expansion print their length in the form of FormatDuration, not as the script
// wrote it: 2m comes out as 2m0s.
TEST(TapeParser, DurationPrintForm) {
  struct Case {
    std::string delay, want;
  };
  // The bytes c2 b5 are the micro sign in UTF-8, so an input of 1.5us is printed with that sign
  // instead of the letter u.
  const Case cases[] = {{"1500ms", "1.5s"},   {"2m", "2m0s"},     {"60m", "1h0m0s"},
                        {"1500us", "1.5ms"},  {"500ns", "500ns"}, {"1.5us", "1.5\xc2\xb5s"},
                        {"1h30m", "1h30m0s"}, {"100ms", "100ms"}, {"0.5s", "500ms"}};
  for (const auto& c : cases) {
    // A count of 2 is the smallest that yields a pause, which then sits at index 1 of three
    // commands.
    auto r = ParseFile("Tab@" + c.delay + " 2");
    ASSERT_TRUE(r.Errors.empty()) << c.delay << ": " << r.Errors[0];
    ASSERT_EQ(r.Commands.size(), 3u) << c.delay;
    EXPECT_EQ(r.Commands[1].Args, V{c.want}) << c.delay;
    EXPECT_EQ(r.Commands[1].Raw, "Sleep " + c.want) << c.delay;
  }
}

// Written pauses, unlike those the expansion makes, keep the script's spelling in Args and Raw.
TEST(TapeParser, PausesAndPatterns) {
  auto r = ParseFile("Sleep 500ms\nWait 1.5s\nWaitUntilRegex \"ready.*\" 5\nWaitUntilRegex 'x'\n");
  ASSERT_TRUE(r.Errors.empty()) << r.Errors[0];
  ASSERT_EQ(r.Commands.size(), 4u);
  EXPECT_EQ(r.Commands[0].Delay, 500ms);
  EXPECT_EQ(r.Commands[0].Args, V{"500ms"});
  EXPECT_EQ(r.Commands[0].Raw, "Sleep 500ms");
  EXPECT_EQ(r.Commands[1].Delay, 1500ms);
  EXPECT_EQ(r.Commands[1].Raw, "Wait 1.5s");
  EXPECT_EQ(r.Commands[2].Args, (V{"ready.*", "5"}));
  EXPECT_EQ(r.Commands[2].Raw, "WaitUntilRegex \"ready.*\" 5");
  // The pattern was in single quotes; Raw quotes it again in double ones.
  EXPECT_EQ(r.Commands[3].Raw, "WaitUntilRegex \"x\"");
  EXPECT_EQ(r.Commands[3].Line, 4);

  // A duration that does not parse is reported, and the pause stays without a length.
  auto bad = ParseFile("Sleep 1h30\n");
  // Column 7 is the duration, not the command word, as the error is recorded before the parser
  // moves on.
  EXPECT_EQ(bad.Errors, V{"line 1, column 7: invalid duration: 1h30"});
  ASSERT_EQ(bad.Commands.size(), 1u);
  EXPECT_EQ(bad.Commands[0].Delay, 0ns);
  EXPECT_EQ(bad.Commands[0].Args, V{"1h30"});
}

// However the parts are separated, the result is one argument joined by plus signs, in the
// spelling of the script.
TEST(TapeParser, KeyCombos) {
  struct Case {
    std::string in, want;
  };
  // Alt 2x covers a key that is neither a word nor a number and passes by its leading digit. Ctrl
  // Shift+F5 mixes both separators on one line.
  const Case cases[] = {
      {"Ctrl+Shift+a", "Ctrl+Shift+a"},
      {"ctrl c", "ctrl+c"},
      {"Alt+Enter", "Alt+Enter"},
      {"Shift Tab", "Shift+Tab"},
      {"Ctrl+1", "Ctrl+1"},
      {"ctrl+ALT+up", "ctrl+ALT+up"},
      {"Alt 2x", "Alt+2x"},
      {"Ctrl Shift+F5", "Ctrl+Shift+F5"},
  };
  for (const auto& c : cases) {
    auto r = ParseFile(c.in);
    ASSERT_TRUE(r.Errors.empty()) << c.in << ": " << r.Errors[0];
    ASSERT_EQ(r.Commands.size(), 1u) << c.in;
    EXPECT_EQ(r.Commands[0].Type, "KeyCombo");
    EXPECT_EQ(r.Commands[0].Args, V{c.want}) << c.in;
    EXPECT_EQ(r.Commands[0].Raw, c.want) << c.in;
    // String prints a combination bare, so it equals the argument and the raw text.
    EXPECT_EQ(r.Commands[0].String(), c.want) << c.in;
  }
}

// Covers how free arguments are joined, quoted and kept.
TEST(TapeParser, GeneralArguments) {
  // The first three lines differ in where the plus stands. Between two words it joins them, at the
  // end it stays on the word before it, and in front it is an argument of its own.
  auto r = ParseFile(
      "Press a + b\nPress a +\nPress + a\nSet theme \"dark mode\"\nSplit LEFT\n"
      "Action toggle_spotlight\nAction \"command:make test\"\nPress ( , ) /x/ true\n");
  ASSERT_TRUE(r.Errors.empty()) << r.Errors[0];
  ASSERT_EQ(r.Commands.size(), 8u);
  EXPECT_EQ(r.Commands[0].Args, V{"a+b"});
  EXPECT_EQ(r.Commands[0].Raw, "Press a+b");
  EXPECT_EQ(r.Commands[1].Args, V{"a+"});
  EXPECT_EQ(r.Commands[2].Args, (V{"+", "a"}));
  EXPECT_EQ(r.Commands[3].Args, (V{"theme", "dark mode"}));
  // Quotes return only around arguments that were strings in the script, so theme stays bare.
  EXPECT_EQ(r.Commands[3].Raw, "Set theme \"dark mode\"");
  // The direction is checked without regard to case but not rewritten.
  EXPECT_EQ(r.Commands[4].Args, V{"LEFT"});
  EXPECT_EQ(r.Commands[6].Raw, "Action \"command:make test\"");
  // Brackets and the comma are arguments like words, and /x/ arrives without its slashes.
  EXPECT_EQ(r.Commands[7].Args, (V{"(", ",", ")", "x", "true"}));
}

// Names match without regard to case, underscores or hyphens, and notify is a second name for
// ShowNotification. Type holds the canonical name whichever was written.
TEST(TapeParser, CommandNames) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"waitfor text x", "WaitFor"},
      {"Wait_For text x", "WaitFor"},
      {"wait-for text x", "WaitFor"},
      {"WAITFOR text x", "WaitFor"},
      {"notify hi", "ShowNotification"},
      {"show-notification hi", "ShowNotification"},
      {"SPLIT h", "Split"},
      {"screenshot", "Screenshot"},
      {"arrange_panes tiled", "ArrangePanes"},
      // Reached by name only, so read by the general rule.
      {"wait-until-regex x", "WaitUntilRegex"},
  };
  for (const auto& c : cases) {
    auto r = ParseFile(c.in);
    ASSERT_TRUE(r.Errors.empty()) << c.in << ": " << r.Errors[0];
    ASSERT_EQ(r.Commands.size(), 1u) << c.in;
    EXPECT_EQ(r.Commands[0].Type, c.want) << c.in;
  }
  // KeyCombo is a type the parser gives to lines that start with a modifier, yet writing its name
  // is refused like an unknown word. The message repeats the word in its own case.
  for (std::string_view word : {"keycombo", "comment", "Comment", "true", "nothing"}) {
    auto r = ParseFile(word);
    EXPECT_TRUE(r.Commands.empty()) << word;
    EXPECT_EQ(r.Errors, V{"line 1, column 1: unknown command \"" + std::string(word) +
                          "\". For a keybinding action, write Action and its name"});
  }
}

// Each input breaks one rule and must give exactly one message and no command, so a second error
// caused by the first also fails the test.
TEST(TapeParser, ErrorMessages) {
  struct Case {
    std::string in, want;
  };
  // Columns count from 1 and mark the token at fault: in Down 2 3 the surplus 3 stands at column
  // 8. When something is missing, the syntax checks point just past the text, as column 5 for a
  // lone Wait, and the argument checks point at the command word, as column 1 for a lone Split.
  // The last two rows exceed the limit on delayed repeats, and point at the count.
  const Case cases[] = {
      {"Enter@0s", "line 1, column 7: invalid duration: 0s"},
      {"Enter@100", "line 1, column 7: expected a duration after @, as in Type@50ms"},
      {"Enter@", "line 1, column 7: expected a duration after @, as in Type@50ms"},
      {"Type@2x \"a\"", "line 1, column 6: invalid duration: 2x"},
      {"NewWindow@1s",
       "line 1, column 1: NewWindow does not take an @ delay. It works on Type and on the key "
       "commands, such as Down@100ms 3"},
      {"Sleep 500", "line 1, column 7: Sleep command expects a duration, got NUMBER"},
      {"Wait", "line 1, column 5: Wait command expects a duration, got EOF"},
      {"Sleep@1s 1s", "line 1, column 6: Sleep command expects a duration, got AT"},
      {"Ctrl\n", "line 1, column 5: expected key after modifier, got NEWLINE"},
      {"Ctrl+Type", "line 1, column 6: expected key after modifier, got Type"},
      {"Type hello", "line 1, column 6: Type command expects a string, got IDENTIFIER"},
      {"\"hi\" x",
       "line 1, column 1: unknown command \"hi\". For a keybinding action, write Action and its "
       "name"},
      {"Type \"a\" b", "line 1, column 10: unexpected \"b\" after Type"},
      {"Sleep 1s 2", "line 1, column 10: unexpected \"2\" after Sleep"},
      {"WaitUntilRegex \"a\" 1 2", "line 1, column 22: unexpected \"2\" after WaitUntilRegex"},
      {"Ctrl+c d", "line 1, column 8: unexpected \"d\" after KeyCombo"},
      {"WaitUntilRegex x", "line 1, column 16: WaitUntilRegex expects a regex pattern string"},
      {"Split ^", "line 1, column 7: unexpected character \"^\""},
      {"Action command:", "line 1, column 15: unexpected character \":\""},
      {"Split diagonal",
       "line 1, column 7: Split: \"diagonal\" is not one of horizontal, vertical, h, v, left, "
       "right, up, down"},
      {"Split", "line 1, column 1: Split needs horizontal, vertical, left, right, up or down"},
      {"Split left right",
       "line 1, column 12: Split takes horizontal, vertical, left, right, up or down, and "
       "\"right\" is one too many"},
      {"TerminalMode x", "line 1, column 14: TerminalMode takes no arguments"},
      {"SwitchWorkspace 0",
       "line 1, column 17: SwitchWorkspace: \"0\" is not a positive whole number"},
      {"SwitchWorkspace 1.5",
       "line 1, column 17: SwitchWorkspace: \"1.5\" is not a positive whole number"},
      {"Down 2 3",
       "line 1, column 8: Down takes an optional count, as in Down 5, and \"3\" is one "
       "too many"},
      {"Output demo.gif",
       "line 1, column 1: Output: kelvo does not render tapes to a file, so Output does nothing. "
       "Remove the line, or use Screenshot"},
      {"Output", "line 1, column 1: Output needs a file name"},
      {"Action \"command:\"",
       "line 1, column 8: Action: \"command:\" is not an action. Run 'kelvo keybinds list' for "
       "the action names"},
      {"Action no_such_action_here",
       "line 1, column 8: Action: \"no_such_action_here\" is not an action. Run 'kelvo keybinds "
       "list' for the action names"},
      {"ArrangePanes grid a",
       "line 1, column 14: ArrangePanes: \"grid\" is not one of tiled, "
       "even-horizontal, even-vertical"},
      {"SetMasterPosition middle",
       "line 1, column 19: SetMasterPosition: \"middle\" is not one of left, right, top, bottom, "
       "center"},
      {"Press", "line 1, column 1: Press needs keys, as in Press \"ctrl+b q\""},
      {"WaitFor \"x\"",
       "line 1, column 9: WaitFor: \"x\" is not a condition. Use text, pane, gone, focus, panes, "
       "agent, workspace or mode"},
      {"WaitFor pane 5 in 2", "line 1, column 9: WaitFor pane does not take a pane"},
      {"Expect text ready 5s",
       "line 1, column 8: Expect checks once and takes no timeout. Use WaitFor to wait"},
      {"WaitFor text ready 0s",
       "line 1, column 9: WaitFor: the timeout \"0s\" must be more than zero"},
      {"Down@1ms 20000",
       "line 1, column 10: Down with an @ delay repeats at most 10000 times, and \"20000\" is "
       "more"},
      {"ty-pe@1ms 20000 x",
       "line 1, column 11: Type with an @ delay repeats at most 10000 times, and \"20000\" is "
       "more"},
  };
  for (const auto& c : cases) {
    auto r = ParseFile(c.in);
    // Compares the whole list, so wording, position and number of messages are all fixed.
    EXPECT_EQ(r.Errors, V{c.want}) << c.in;
    EXPECT_TRUE(r.Commands.empty()) << c.in;
  }
}

// Inputs close to a refused one that must pass.
TEST(TapeParser, AcceptedEdgeCases) {
  // Down@1ms 10000 sits exactly on the repeat limit. The +2 needs its quotes: a bare plus at the
  // start would be an argument of its own and leave 2 as a second one.
  for (std::string_view in :
       {"Split h", "SetDockbarPosition anywhere", "ArrangePanes Even-Vertical w1 w2",
        "SetMultifocus", "RenameWindow old new", "Down@1ms 10000", "SwitchWorkspace \"+2\"",
        "Action \"command:x\"", "WaitFor panes 00", "WaitFor workspace 00", "Focus 3"}) {
    auto r = ParseFile(in);
    EXPECT_TRUE(r.Errors.empty()) << in << ": " << r.Errors[0];
    EXPECT_FALSE(r.Commands.empty()) << in;
  }
}

TEST(TapeParser, GoesOnAfterErrors) {
  auto r = ParseFile("Enter\nType oops\nSpace 2\n\n  Split diagonal\nTab\n");
  EXPECT_EQ(r.Errors,
            (V{"line 2, column 6: Type command expects a string, got IDENTIFIER",
               "line 5, column 9: Split: \"diagonal\" is not one of horizontal, vertical, h, v, "
               "left, right, up, down"}));
  EXPECT_EQ(summary(r.Commands), (V{"Enter", "Space 2", "Tab"}));
  EXPECT_EQ(r.Commands[1].Line, 3);
  EXPECT_EQ(r.Commands[2].Line, 6);
}

// Positions and printed forms are checked on commands built by hand, with no parsing involved.
TEST(TapeParser, WhereAndString) {
  Command c;
  c.Type = "Type";
  c.Args = {"a\"b", "c"};
  c.Line = 3;
  c.Column = 7;
  EXPECT_EQ(c.Where(), "line 3, column 7");
  // Type quotes its arguments and escapes a quote inside them, while the other types below print
  // theirs bare.
  EXPECT_EQ(c.String(), "Type [\"a\\\"b\" \"c\"]");
  c.File = "sub/b.tape";
  EXPECT_EQ(c.Where(), "sub/b.tape line 3, column 7");

  Command s = cmdOf("Sleep", {"1s"});
  EXPECT_EQ(s.String(), "Sleep [1s]");
  Command w = cmdOf("SwitchWorkspace", {"2"});
  EXPECT_EQ(w.String(), "SwitchWorkspace [2]");
  Command e = cmdOf("Enter", {});
  EXPECT_EQ(e.String(), "Enter []");
  // A combination with several arguments puts spaces between them, without brackets.
  Command k = cmdOf("KeyCombo", {"Ctrl+a", "b"});
  EXPECT_EQ(k.String(), "Ctrl+a b");
}

// Whatever is not a whole number above 0 counts as 1.
TEST(TapeParser, RepeatCount) {
  struct Case {
    V args;
    int64_t want;
  };
  // The long row of nines does not fit in 64 bits and gives 1, not a clamped maximum. A leading
  // plus is accepted, so +4 is 4.
  const Case cases[] = {{{}, 1},    {{"0"}, 1},  {{"-2"}, 1},  {{"x"}, 1},
                        {{"3"}, 3}, {{"+4"}, 4}, {{"1.5"}, 1}, {{"99999999999999999999"}, 1}};
  for (const auto& c : cases) {
    Command cmd = cmdOf("Down", c.args);
    // The first row has no arguments, so the message must not index the list blindly.
    EXPECT_EQ(repeatCount(cmd), c.want) << (c.args.empty() ? "" : c.args[0]);
  }
}

// The function takes a finished combination text, not a tape line, and reports through its result
// instead of an error list.
TEST(TapeParser, ParseKeyComboText) {
  struct Case {
    std::string in;
    bool ctrl, alt, shift;
    std::string key;
  };
  // The fourth row shows that empty pieces between plus signs are skipped. The last has no
  // modifier at all, which is valid.
  const Case ok[] = {{"ctrl+c", true, false, false, "c"},
                     {"opt+x", false, true, false, "x"},
                     {"CTRL+Alt+SHIFT+Enter", true, true, true, "Enter"},
                     {"++ctrl++a", true, false, false, "a"},
                     {"q", false, false, false, "q"}};
  for (const auto& c : ok) {
    auto kc = ParseKeyCombo(c.in);
    // Stops the test on failure, because the lines below read the value through the result.
    ASSERT_TRUE(kc.has_value()) << c.in;
    EXPECT_EQ(kc->Ctrl, c.ctrl) << c.in;
    EXPECT_EQ(kc->Alt, c.alt) << c.in;
    EXPECT_EQ(kc->Shift, c.shift) << c.in;
    EXPECT_EQ(kc->Key, c.key) << c.in;
  }
  struct Bad {
    std::string in, msg;
  };
  // A lone + splits into nothing, so it gives the same error as a text without characters. The
  // piece that is not a modifier is named in the message as written.
  const Bad bad[] = {{"cmd+x", "unknown modifier: cmd"},
                     {"+", "empty key combo"},
                     {"", "empty key combo"},
                     {"Ctrl+Meta+x", "unknown modifier: Meta"}};
  for (const auto& b : bad) {
    auto kc = ParseKeyCombo(b.in);
    ASSERT_FALSE(kc.has_value()) << b.in;
    EXPECT_EQ(kc.error().Message(), b.msg);
  }
}

// Arbitrary text never crashes the parser, every message is located, and every command sits
// on a real line.
TEST(TapeParser, ArbitraryInput) {
  // The second part is built with an explicit length because it starts with a NUL byte, where a
  // plain C string would end. It also brings in bytes that are not valid UTF-8 on their own.
  const std::string alphabet = std::string("TypeSlpWaitCtrl+@/\\\"'`#\n\r\t 0123.5msh-_xuU,()") +
                               std::string("\0\xc3\xa9\xff", 4);
  // The seed is fixed, so each run tries the same texts and a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    // A linear congruential step; unsigned overflow wraps, which serves as its modulus.
    seed = seed * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat after short cycles, so they are dropped.
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Lengths run from 0 to 39.
    const size_t len = next() % 40;
    for (size_t i = 0; i < len; ++i) text += alphabet[next() % alphabet.size()];
    auto r = ParseFile(text);
    int lines = 1;
    // Text without a newline still has one line, hence the start at 1.
    for (char c : text) lines += c == '\n';
    // Searching backwards from position 0 can match only there, so this tests the prefix.
    for (const auto& e : r.Errors) EXPECT_EQ(e.rfind("line ", 0), 0u) << e;
    for (const auto& c : r.Commands) {
      EXPECT_GE(c.Line, 1);
      EXPECT_LE(c.Line, lines);
      // Holds for types the parser sets itself too, such as KeyCombo and the Sleep of an
      // expansion.
      EXPECT_TRUE(IsCommand(c.Type)) << c.Type;
    }
  }
}

}  // namespace
}  // namespace kelvo::tape
