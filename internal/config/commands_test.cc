/*
 * Checks the command, copy-pipe, copy-mode and review logic, and the box-size parser it relies on,
 * through literal configs and exact message texts. Cmd and Pipe build single entries; the tests
 * pass these to the resolvers directly or gather them into a KeybindingsConfig for the reports.
 * Since whole messages are compared, a change of wording in the code needs the same change here.
 */
#include "internal/config/commands.h"

#include <gtest/gtest.h>

#include "internal/config/boxsize.h"

namespace kelvo::config {
namespace {

// The arguments run key, command, name, type, description, which is not the order in which
// ResolvedName tries the fields. Empty defaults stand for fields the user left out.
CommandBinding Cmd(std::string key, std::string command, std::string name = "",
                   std::string type = "", std::string description = "") {
  CommandBinding c;
  c.Key = std::move(key);
  c.Command = std::move(command);
  c.Name = std::move(name);
  c.Type = std::move(type);
  c.Description = std::move(description);
  return c;
}

CopyPipeBinding Pipe(std::string key, std::string command) {
  CopyPipeBinding p;
  p.Key = std::move(key);
  p.Command = std::move(command);
  return p;
}

TEST(CommandsTest, DerivedProperties) {
  // Stray spaces, mixed case and punctuation in one entry show that each resolver cleans its own
  // input.
  CommandBinding c = Cmd(" Prefix+G ", "  lazygit ", "My Build!", "POPUP ");
  EXPECT_EQ(ResolvedType(c), "popup");
  EXPECT_EQ(ResolvedName(c), "my-build");
  EXPECT_EQ(Action(c), "command:my-build");
  EXPECT_EQ(Section(c), "prefix_mode");
  EXPECT_EQ(BareKey(c), "G");
  EXPECT_EQ(Label(c), "Run lazygit");
  EXPECT_EQ(WidthSpec(c), "80%");
  c.Width = " 60 ";
  // 150% is more than the whole region, so HeightSpec falls back, while the width above is merely
  // trimmed.
  c.Height = "150%";
  EXPECT_EQ(WidthSpec(c), "60");
  EXPECT_EQ(HeightSpec(c), "80%");

  EXPECT_EQ(ResolvedType(Cmd("x", "y")), "popup");
  // Exactly seven characters with nothing after the plus sign: not a prefixed key, so the section
  // is global and the key stays whole.
  EXPECT_EQ(Section(Cmd("prefix+", "y")), "global");
  EXPECT_EQ(BareKey(Cmd("prefix+", "y")), "prefix+");
  EXPECT_EQ(Label(Cmd("x", "run", "", "plugin_action")), "Plugin action run");
  EXPECT_EQ(Label(Cmd("x", "", "build", "scratch", " Builds ")), "Builds");
  // With neither description nor command, the label is the resolved name.
  EXPECT_EQ(Label(Cmd("x", "", "build", "scratch")), "build");

  // Punctuation-only name falls through to the description, command and key.
  EXPECT_EQ(ResolvedName(Cmd("alt+x", "make all", "!!!")), "make-all");
  // Only the key is left as a source, and its plus sign turns into a dash.
  EXPECT_EQ(ResolvedName(Cmd("alt+x", "", "", "scratch")), "alt-x");
  EXPECT_EQ(ResolvedName(Cmd("", "", "", "")), "");
  std::string fifty(50, 'a');
  EXPECT_EQ(ResolvedName(Cmd("x", "y", "", "", fifty)), std::string(40, 'a'));
  // No field gives a slug: a hash name.
  EXPECT_EQ(ResolvedName(Cmd("!", "", "", "")).substr(0, 4), "cmd-");
  // "cmd-" is 4 characters and the zero-padded hash is 8, so the length is 12 whatever the hash
  // value.
  EXPECT_EQ(ResolvedName(Cmd("!", "", "", "")).size(), 12u);
  // The é is not ASCII and becomes a dash; the comma and the space after it share one.
  EXPECT_EQ(commandSlugN("  Héllo, World  ", 0), "h-llo-world");
}

TEST(CommandsTest, Problems) {
  struct Case {
    CommandBinding c;
    std::string problem;
  };
  // Each row trips a different check, and the last row trips none: a scratch entry needs no
  // command.
  for (const auto& t : std::vector<Case>{
           {Cmd(" ", "x"), "The entry has no key. Add a key, for example key = \"prefix+alt+g\"."},
           {Cmd("alt+g", "x", "", "Window "),
            "The type \"Window \" is not known. Use scratch, popup, pane, shell or plugin_action."},
           {Cmd("alt+g", " "), "The entry has no command. Add a command."},
           {Cmd("alt+g", "", "Scratch", "scratch"),
            "The name scratch belongs to the built-in scratch terminal. Use a different name."},
           {Cmd("meta+g", "x"), "invalid modifier: meta"},
           {Cmd("alt+g", "", "notes", "scratch"), ""},
       }) {
    EXPECT_EQ(commandProblem(t.c), t.problem) << t.c.Key;
  }
  CommandBinding sized = Cmd("alt+g", "x");
  // The width stays empty and is skipped, so the message must name the height.
  sized.Height = "0";
  EXPECT_EQ(commandProblem(sized), "The height is not valid: \"0\" is not a size, ask for at least 1.");
}

TEST(CommandsTest, ReportAndValidList) {
  KeybindingsConfig kb;
  // Its full slug has 50 characters. The cut at 40 ends on a dash, which is trimmed, leaving a
  // name of 39.
  std::string longDesc = "Run the whole test suite of the project twice over";
  kb.Command = {
      Cmd("alt+t", "make test", "", "", longDesc),  // 1: valid
      Cmd("", "oops"),                              // 2: no key
      Cmd("alt+y", "make test2", "", "", longDesc),  // 3: same slug as 1
      Cmd("x", "htop", "top"),                       // 4: bare key warning
      Cmd("alt+z", "true", "top"),                   // 5: same name as 4
      Cmd("prefix+x", "ls", "list"),                 // 6: fine
      Cmd("space", "ls", "sp"),                      // 7: bare key warning
  };
  auto problems = CommandProblems(kb);
  // Entries 2, 3, 4, 5 and 7 are reported. Entries 4 and 7 are only warnings, which is why four
  // entries remain valid further down.
  ASSERT_EQ(problems.size(), 5u);
  EXPECT_EQ(problems[0].Entry, 2);
  EXPECT_TRUE(problems[0].Ignored);
  EXPECT_TRUE(problems[0].Problem.ends_with(" kelvo ignores this entry."));

  // The suggested name below is the first 38 characters of the slug plus "-2", hence the clipped
  // "projec".
  EXPECT_EQ(problems[1].Entry, 3);
  EXPECT_EQ(problems[1].Problem,
            "This entry has no name, so kelvo makes the name "
            "\"run-the-whole-test-suite-of-the-project\" from its description. kelvo uses only "
            "the first 40 characters. Entry 1 has the same name. Add a name to this entry, for "
            "example name = \"run-the-whole-test-suite-of-the-projec-2\". kelvo ignores this entry.");

  EXPECT_EQ(problems[2].Entry, 4);
  EXPECT_FALSE(problems[2].Ignored);
  EXPECT_EQ(problems[2].Problem,
            "The key x has no modifier and no prefix+, so kelvo takes it from every pane. Use "
            "prefix+x or add a modifier, for example alt+x.");
  EXPECT_EQ(problems[3].Entry, 5);
  EXPECT_EQ(problems[3].Problem,
            "An earlier entry has the name \"top\". Add a different name. kelvo ignores this entry.");
  EXPECT_EQ(problems[4].Entry, 7);
  EXPECT_FALSE(problems[4].Ignored);

  // Entries 1, 4, 6 and 7 remain in config order, so index 1 is entry 4.
  auto valid = Commands(kb);
  ASSERT_EQ(valid.size(), 4u);
  EXPECT_EQ(valid[1].Name, "top");
  EXPECT_TRUE(CommandFor(kb, "command:list").second);
  // Without the "command:" prefix even a valid name finds nothing.
  EXPECT_FALSE(CommandFor(kb, "list").second);

  kb.LeaderKey = "";
  // An empty leader falls back to ctrl+b, and the case of the tested key does not matter.
  EXPECT_TRUE(isLeader(kb, "Ctrl+B"));
  kb.LeaderKey = "ctrl+a";
  EXPECT_FALSE(isLeader(kb, "ctrl+b"));
  EXPECT_TRUE(isLeader(kb, "control+a"));
}

TEST(CommandsTest, CopyPipesAndCopyMode) {
  KeybindingsConfig kb;
  // The first two keys are the same once canonicalised, so the second is dropped. The third has no
  // key and the fourth only a blank command, which leaves one pipe.
  kb.CopyPipe = {Pipe("ctrl+Y", "pbcopy"), Pipe("control+y", "xclip"), Pipe("", "x"),
                 Pipe("alt+p", "  ")};
  auto pipes = CopyPipes(kb);
  ASSERT_EQ(pipes.size(), 1u);
  EXPECT_EQ(pipes[0].Command, "pbcopy");
  EXPECT_EQ(CopyPipeFor(kb, "ctrl+y").first.Command, "pbcopy");
  EXPECT_EQ(copyPipeProblem(Pipe("", "x")), "The entry has no key. Add a key, for example key = \"p\".");
  EXPECT_EQ(copyPipeProblem(Pipe("p", " ")), "The entry has no command. Add a command.");

  // b_action is listed first, but the map sorts it after a_action. The key home is free, so three
  // of the four keys give a problem.
  kb.CopyMode = {{"b_action", {"5", "home"}}, {"a_action", {"ctrl+y", "ctrl+u"}}};
  auto problems = CopyModeProblems(kb);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].Action, "a_action");
  // The copy pipe keeps ctrl+y, so this binding overrides nothing.
  EXPECT_FALSE(problems[0].Override);
  EXPECT_EQ(problems[0].Problem,
            "A [[keybindings.copy_pipe]] entry uses the key ctrl+y. The copy pipe runs, and "
            "a_action does not. Use a different key.");
  EXPECT_TRUE(problems[1].Override);
  EXPECT_EQ(problems[1].Key, "ctrl+u");
  EXPECT_EQ(problems[2].Key, "5");
  EXPECT_EQ(problems[2].Problem,
            "Copy mode uses the key 5. This binding takes the key from copy mode. Use a different "
            "key, for example home or end.");

  // Of the two keys only enter belongs to the overlay, so ctrl+g must not be reported.
  kb.Review = {{"review_next_hunk", {"enter", "ctrl+g"}}};
  auto review = ReviewProblems(kb);
  ASSERT_EQ(review.size(), 1u);
  EXPECT_EQ(review[0].Problem,
            "The review overlay uses the key enter. This binding takes the key from the overlay. "
            "Use a different key.");
  // Pins the list sizes, so adding or removing a fixed key needs a matching change here.
  EXPECT_EQ(copyModeFixedKeys().size(), 54u);
  EXPECT_EQ(reviewFixedKeys().size(), 31u);
}

TEST(CommandsTest, CopyCommandLabel) {
  EXPECT_EQ(CopyCommandLabel("  tr   a-z\n  A-Z "), "tr a-z A-Z");
  // Exactly 32 characters pass unchanged; 40 are cut to 31 plus the ellipsis.
  EXPECT_EQ(CopyCommandLabel(std::string(32, 'x')), std::string(32, 'x'));
  EXPECT_EQ(CopyCommandLabel(std::string(40, 'x')), std::string(31, 'x') + "…");
  CopyPipeBinding p = Pipe("y", "wl-copy");
  EXPECT_EQ(Label(p), "wl-copy");
  p.Description = " Copy ";
  EXPECT_EQ(Label(p), "Copy");
}

TEST(CommandsTest, ParseBoxSize) {
  struct Case {
    std::string spec;
    int64_t value;
    bool percent;
    std::string error;
  };
  // An empty error marks a spec that must parse. Otherwise value and percent are ignored and only
  // the message counts.
  for (const auto& c : std::vector<Case>{
           {" 60 ", 60, false, ""},
           {"80 %", 80, true, ""},
           {"100%", 100, true, ""},
           {"  ", 0, false, "size is empty"},
           {"wide", 0, false, "\"wide\" is not a number of cells or a percentage, e.g. 60 or 60%"},
           {"-3", 0, false, "\"-3\" is not a size, ask for at least 1"},
           {"120%", 0, false, "\"120%\" is more than the whole region, ask for 100% or less"},
       }) {
    auto got = ParseBoxSize(c.spec);
    if (c.error.empty()) {
      // ASSERT ends the test before the result is dereferenced, which would be undefined for a
      // failed parse.
      ASSERT_TRUE(got.has_value()) << c.spec;
      EXPECT_EQ(got->Value, c.value);
      EXPECT_EQ(got->Percent, c.percent);
    } else {
      ASSERT_FALSE(got.has_value()) << c.spec;
      EXPECT_EQ(got.error().Message(), c.error);
    }
  }
  // A valid spec is returned trimmed; an invalid one gives way to the second argument.
  EXPECT_EQ(scratchSpec(" 70% ", "80%"), "70%");
  EXPECT_EQ(scratchSpec("big", "80%"), "80%");
}

}  // namespace
}  // namespace kelvo::config
