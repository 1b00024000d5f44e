/*
 * Feeds small TOML manifests to parseManifest and compares the exact error text, then calls the
 * key, option-line and transcript path helpers directly. The builders below put a section body
 * after one shared head, and run walks a table of manifest and expected message. Because messages
 * are compared whole, a change of wording in the checks has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "base/testutil/testutil.h"
#include "internal/harness/manifest.h"

namespace kelvo::harness {
namespace {

// Ends in a newline, so a builder can append its section header directly.
const std::string kHead = "schema_version = 1\nid = \"t\"\n[detect]\ncomm = [\"tester\"]\n";
// The start of the expected manifest errors: the path given to parseManifest, then the id set in
// kHead.
const std::string P = "f.toml: manifest \"t\" ";

// Builds a manifest with a single rule in the given block, so errors name rule 0. The answers text
// goes last because in TOML a header such as [screen.rule.answers.deny] belongs to the latest
// [[screen.rule]] entry.
std::string prompt(std::string_view answers, std::string_view block = "screen", std::string_view state = "needs_input") {
  std::string sec = block == "screen" ? "[screen]\nenabled = true\n" : "[" + std::string(block) + "]\n";
  return kHead + sec + base::Sprintf("[[%s.rule]]\nstate = %q\nall = [\"x\"]\n%s\n", block, state, answers);
}

std::string resume(std::string_view body) { return kHead + "[resume]\n" + std::string(body) + "\n"; }
std::string transcript(std::string_view body) { return kHead + "[transcript]\n" + std::string(body) + "\n"; }

// Makes an argv of exactly n tokens for n of 2 or more: the program, n - 2 times -v, and the
// placeholder. For 16 that is 1 + 14 + 1. Repeats are fine, as argv is not checked for duplicates.
std::string tokens(int n) {
  std::string out = "[\"agent\"";
  for (int i = 1; i < n - 1; ++i) out += ", \"-v\"";
  return out + ", \"{session_id}\"]";
}

// Numbers the flags so that none is listed twice: names(2, "f") gives ["--f0", "--f1"]. Different
// stems keep the two lists apart when both are used in one manifest.
std::string names(int n, std::string_view stem) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += base::Sprintf("%s\"--%s%d\"", i ? ", " : "", stem, i);
  return out + "]";
}

// An empty want means the manifest must load; otherwise it must fail with exactly that message. A
// mismatch is recorded without stopping, so the remaining rows still run.
void run(const std::vector<std::pair<std::string, std::string>>& cases) {
  for (const auto& [toml, want] : cases) {
    auto m = parseManifest("f.toml", toml);
    if (want.empty()) {
      // The streamed text is evaluated just when the expectation fails, so error() is not called
      // on a manifest that loaded.
      EXPECT_TRUE(m) << toml << "\n" << m.error().Message();
    } else if (!m) {
      EXPECT_EQ(m.error().Message(), want) << toml;
    } else {
      ADD_FAILURE() << toml << "\nloaded, want " << want;
    }
  }
}

// Named keys are matched after trimming and folding, while single characters are taken as written.
// That is why " ESC " works and " y" does not: it is two characters long, and its folded form y is
// not a named key. The é row has two bytes in UTF-8 but is still one character.
TEST(Answers, KeyBytes) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
  } cases[] = {
      {"esc", "\x1b"}, {" ESC ", "\x1b"}, {"Escape", "\x1b"}, {"enter", "\r"}, {"tab", "\t"},
      {"space", " "}, {"up", "\x1b[A"}, {"down", "\x1b[B"}, {"right", "\x1b[C"}, {"left", "\x1b[D"},
      {"backspace", "\x7f"}, {"y", "y"}, {"Y", "Y"}, {"1", "1"}, {"é", "é"},
      {"ctrl+c", std::nullopt}, {" y", std::nullopt}, {" ", std::nullopt}, {"\xEF\xBF\xBD", std::nullopt},
      {"\t", std::nullopt}, {"yy", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AnswerKeyBytes(c.name), c.bytes) << c.name;
  Answer a{{"down", "enter", "y"}, ""};
  // Down, enter and y, sent back to back.
  EXPECT_EQ(*a.keyBytes(), "\x1b[B\ry");
}

// The rows cover the rule's block, its state and the answers themselves. A title rule may send
// keys but not pick an option, and eight keys load where nine do not. Rows with an empty message
// sit beside failing ones to pin where the limit lies.
TEST(Answers, Checks) {
  const std::string R = P + "screen rule 0: ";
  run({
      {prompt("[screen.rule.answers.deny]\nkeys = [\"esc\"]"), ""},
      {prompt("[screen.rule.answers.deny]\nkeys = [\"ctrl+c\"]"),
       R + "answers.deny: unknown key \"ctrl+c\" (enter, esc, tab, space, up, down, left, right, backspace, or one printable character)"},
      {prompt("[screen.rule.answers.approve]\nkeys = [\" y\"]"),
       R + "answers.approve: unknown key \" y\" (enter, esc, tab, space, up, down, left, right, backspace, or one printable character)"},
      {prompt("[screen.rule.answers.approve_always]\n"), R + "answers.approve_always: names neither keys nor an option"},
      {prompt("[screen.rule.answers.approve]\nkeys = [\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\"]"), ""},
      {prompt("[screen.rule.answers.approve]\nkeys = [\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"]"),
       R + "answers.approve: 9 keys, limit 8"},
      {prompt("[title.rule.answers.approve]\noption = \"Yes\"", "title"),
       P + "title rule 0: answers.approve: option: a title rule has no options on the screen to match"},
      {prompt("[title.rule.answers.approve]\nkeys = [\"y\"]", "title"), ""},
      {prompt("[notify.rule.answers.approve]\nkeys = [\"y\"]", "notify"),
       P + "notify rule 0: answers: a notify rule reads a notification, which has nothing on the screen to answer"},
      {prompt("[screen.rule.answers]\nchoose = \"digit\"", "screen", "working"),
       R + "answers: only a needs_input rule reads a prompt, and this rule says working"},
      {prompt("[screen.rule.answers]\nchoose = \"digits\""), R + "answers.choose \"digits\" (digit, or leave it out)"},
      {prompt("[title.rule.answers]\nchoose = \" Digit \"", "title"),
       P + "title rule 0: answers.choose: a title rule has no options on the screen to choose from"},
      {prompt("[screen.rule.answers]\ntext = true", "screen", "idle"),
       R + "answers: only a needs_input rule reads a prompt, and this rule says idle"},
  });
  // Loading stores the folded values, so the odd case and outer blanks written here must be gone
  // afterwards, while the comma and inner blank of the option stay.
  auto m = parseManifest("f.toml", prompt("[screen.rule.answers]\nchoose = \" DIGIT \"\n[screen.rule.answers.approve]\noption = \" Yes, Allow \"\nkeys = [\"enter\"]"));
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Screen.Rule[0].Answers.Choose, "digit");
  EXPECT_EQ(m->Screen.Rule[0].Answers.Approve->Option, "yes, allow");
  // An answer left out of the manifest stays unset, not present but empty.
  EXPECT_FALSE(m->Screen.Rule[0].Answers.Deny);
}

// A null number marks a line that must not match. "123. " fails because the pattern takes at most
// two digits before the dot, and "1.Yes" fails for want of a blank after it.
TEST(Answers, OptionLine) {
  struct Case {
    const char* line;
    const char* number;
    const char* label;
  } cases[] = {
      {"❯ 1. Yes", "1", "Yes"},
      {"[2] No", "2", "No"},
      {"  3) Always allow", nullptr, nullptr},  // leading blanks are not a cursor mark
      {"› 12. Keep going", "12", "Keep going"},
      {"*3) Maybe", "3", "Maybe"},
      {"123. Too many digits", nullptr, nullptr},
      {"1.Yes", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto g = optionLine().FindSubmatch(c.line);
    if (!c.number) {
      EXPECT_FALSE(g) << c.line;
      continue;
    }
    ASSERT_TRUE(g) << c.line;
    // "1." and "3)" fill the first group and "[2]" fills the second, so a reader of the match has
    // to look at both.
    std::string number((*g)[1].matched ? (*g)[1].text : (*g)[2].text);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ((*g)[3].text, c.label);
  }
}

// The failing rows satisfy the checks that come before the one they aim at, since normalize stops
// at the first error. Limits are tested from both sides: 16 and 17 tokens, 32 and 33 kept flags, a
// risky value of 256 and 257 bytes.
TEST(Resume, Checks) {
  const std::string R = P + "resume: ";
  run({
      {resume("argv = []\nkeep_flags = [\"bad\"]"), ""},  // off: nothing else is checked
      {resume("argv = [\"agent\", \"--resume={session_id}\"]"), ""},
      {resume("argv = [\"{session_id}\"]"), R + "argv[0] is the program and cannot hold {session_id}"},
      {resume("argv = [\"agent\", \"a b{session_id}\"]"),
       R + "argv token 1 \"a b{session_id}\": a token may hold only letters, digits, _ . / : = + - and {session_id}, so every shell reads it unquoted"},
      {resume("argv = [\"agent\", \"'x'\", \"{session_id}\"]"),
       R + "argv token 1 \"'x'\": a token may hold only letters, digits, _ . / : = + - and {session_id}, so every shell reads it unquoted"},
      {resume("argv = [\"agent\", \"\", \"{session_id}\"]"),
       R + "argv token 1 \"\": a token may hold only letters, digits, _ . / : = + - and {session_id}, so every shell reads it unquoted"},
      {resume("argv = " + tokens(16)), ""},
      {resume("argv = " + tokens(17)), R + "argv has 17 tokens, limit 16"},
      {resume("argv = [\"agent\", \"--continue\"]"), R + "argv does not hold {session_id}, so it would not name the conversation"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_flags = [\"--\"]"),
       R + "kept flag \"--\": a flag is - or -- and then letters, digits and _ . / : + -"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_flags = [\"--a=b\"]"),
       R + "kept flag \"--a=b\": a flag is - or -- and then letters, digits and _ . / : + -"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_flags = [\"x\"]"),
       R + "kept flag \"x\": a flag is - or -- and then letters, digits and _ . / : + -"},
      {resume("argv = [\"agent\", \"--resume={session_id}\"]\nkeep_flags = [\"--resume\"]"),
       R + "kept flag \"--resume\" is the resume command's own flag"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_flags = [\"-v\"]\nkeep_options = [\"-v\"]"),
       R + "kept flag \"-v\" is listed twice"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_flags = " + names(16, "f") + "\nkeep_options = " + names(16, "o")), ""},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_flags = " + names(17, "f") + "\nkeep_options = " + names(16, "o")),
       R + "keep_flags and keep_options name 33 flags, limit 32"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_options = [\"-s\"]\nkeep_risky = [\"-s=danger-full-access\"]"), ""},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_flags = [\"-s\"]\nkeep_risky = [\"-s=danger-full-access\"]"),
       R + "keep_risky \"-s=danger-full-access\": -s is not in keep_options, or the value is not one plain token"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_options = [\"-s\"]\nkeep_risky = [\"-s=-x\"]"),
       R + "keep_risky \"-s=-x\": -s is not in keep_options, or the value is not one plain token"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_options = [\"-s\"]\nkeep_risky = [\"-s=\"]"),
       R + "keep_risky \"-s=\": -s is not in keep_options, or the value is not one plain token"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_options = [\"-s\"]\nkeep_risky = [\"-s=" + std::string(256, 'v') + "\"]"), ""},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_options = [\"-s\"]\nkeep_risky = [\"-s=" + std::string(257, 'v') + "\"]"),
       R + "keep_risky \"-s=" + std::string(257, 'v') + "\": -s is not in keep_options, or the value is not one plain token"},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_flags = [\"--yolo\"]\nkeep_risky = [\"--yolo\"]"), ""},
      {resume("argv = [\"agent\", \"{session_id}\"]\nkeep_risky = [\"--yolo\"]"),
       R + "keep_risky \"--yolo\" is not in keep_flags or keep_options"},
  });
}

// A section with just exclude and by_session loads, but verify without a reader is refused. The
// glob rows show that a pattern with folders in it allows no dir placeholder except {home}, though
// {codex_home} passes for the codex-rollout reader. The last row shows that session_file is
// trimmed before it is checked.
TEST(Transcript, Checks) {
  const std::string T = P + "transcript ";
  run({
      {transcript("exclude = [\"*.tmp\"]\nby_session = true"), ""},
      {transcript("reader = \"nope\"\ndir = \"{home}\"\nglob = \"*\""), T + "reader \"nope\" is not one this build has"},
      {transcript("reader = \"pi-jsonl\"\ndir = \" \"\nglob = \"*\""), T + "needs both dir and glob"},
      {transcript("verify = [\"cwd\"]"), T + "reader \"\" is not one this build has"},
      {transcript("reader = \"pi-jsonl\"\ndir = \"{home}/{nope}\"\nglob = \"*\""), T + "dir: unknown placeholder {nope}"},
      {transcript("reader = \"pi-jsonl\"\ndir = \"{home}/{cwd\"\nglob = \"*\""), T + "dir: unclosed placeholder in \"{home}/{cwd\""},
      {transcript("reader = \"pi-jsonl\"\ndir = \"{home}\"\nglob = \"*\"\nverify = [\"user\"]"), T + "verify names unknown field \"user\""},
      {transcript("reader = \"pi-jsonl\"\ndir = \"{home}\"\nglob = \"[a\""), T + "glob \"[a\": syntax error in pattern"},
      {transcript("reader = \"pi-jsonl\"\ndir = \"{home}\"\nglob = \"*\"\nexclude = [\"a/b\"]"), T + "exclude \"a/b\" must be a file name pattern"},
      {transcript("reader = \"pi-jsonl\"\ndir = \"{home}\"\nglob = \"*\"\nexclude = [\"x\\\\\"]"), T + "exclude \"x\\\\\" must be a file name pattern"},
      {transcript("reader = \"pi-jsonl\"\ndir = \"{codex_home}/{cwd:dashes}\"\nglob = \"*/*.jsonl\""),
       T + "glob \"*/*.jsonl\" spans folders, so dir may name no placeholder but {home}"},
      {transcript("reader = \"codex-rollout\"\ndir = \"{codex_home}/sessions\"\nglob = \"*/*/*/rollout-*.jsonl\""), ""},
      {transcript("reader = \"amp-thread\"\ndir = \"{home}/t\"\nglob = \"*.json\"\nsession_file = \"{session_id}{session_id}.json\""),
       T + "session_file \"{session_id}{session_id}.json\" must be a file name with {session_id} once"},
      {transcript("reader = \"amp-thread\"\ndir = \"{home}/t\"\nglob = \"*.json\"\nsession_file = \"a/{session_id}\""),
       T + "session_file \"a/{session_id}\" must be a file name with {session_id} once"},
      {transcript("reader = \"amp-thread\"\ndir = \"{home}/{cwd:dashes}\"\nglob = \"*.json\"\nsession_file = \"{session_id}.json\""),
       T + "session_file needs a dir with no placeholder but {home}"},
      {transcript("reader = \"amp-thread\"\ndir = \"{home}/t\"\nglob = \"*.json\"\nsession_file = \" {session_id}.json \""), ""},
  });
  // The accepted pattern combines a negated range, an escaped star and a question mark.
  EXPECT_TRUE(validPattern("a[!b-c]\\*?"));
  // Refused are unclosed or empty classes, a trailing backslash, and a hyphen without a character
  // on both sides.
  for (const char* bad : {"[", "[]", "a\\", "[a-]", "[-a]", "[a"}) EXPECT_FALSE(validPattern(bad)) << bad;
}

// Shows how a transcript's dir, glob and session file become real paths. Most of it depends on the
// environment, so HOME is fixed first and the expected paths are spelled out under /home/u.
TEST(Transcript, Places) {
  base::testutil::ScopedEnv env{"HOME", "XDG_STATE_HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME", "PI_CODING_AGENT_DIR"};
  env.Set("HOME", "/home/u");
  env.Unset("XDG_STATE_HOME");
  env.Unset("CLAUDE_CONFIG_DIR");
  // The values are, in order, reader, dir, glob, exclude patterns, session_file, by_session and
  // verify; the transcripts below use the same order.
  Transcript claude{"claude-code-jsonl", "{claude_config}/projects/{cwd:dashes}", "*.jsonl", {"x*.jsonl"}, "", false, {"cwd"}};
  EXPECT_TRUE(claude.Enabled());
  EXPECT_TRUE(claude.Verifies("cwd"));
  EXPECT_FALSE(claude.Verifies("version"));
  // One folder lies between Root and the files: the one that {cwd:dashes} stands for.
  EXPECT_EQ(claude.dirDepth(), 1);
  // Root is the part of dir before the working-directory placeholder, shared by all projects.
  EXPECT_EQ(claude.Root(), "/home/u/.claude/projects");
  // Each slash of the working directory turns into a dash, the leading one included.
  EXPECT_EQ(claude.ExpandDir("/home/u/proj"), "/home/u/.claude/projects/-home-u-proj");
  const std::string root = claude.Root();
  // The file must sit exactly dirDepth folders below the root. With a depth of 1, a file directly
  // in the root and one two folders down both fail.
  EXPECT_TRUE(claude.MatchesGlob(root, root + "/-home-u-proj/abc.jsonl"));
  EXPECT_FALSE(claude.MatchesGlob(root, root + "/abc.jsonl"));
  EXPECT_FALSE(claude.MatchesGlob(root, root + "/a/b/abc.jsonl"));
  EXPECT_FALSE(claude.MatchesGlob(root, root + "/-home-u-proj/xabc.jsonl"));  // excluded
  EXPECT_FALSE(claude.MatchesGlob(root, "relative/abc.jsonl"));

  // Builds an environment lookup that knows one variable. The inner lambda copies v, because it
  // outlives the call that made it.
  auto with = [](std::string v) {
    return [v](std::string_view name) -> std::optional<std::string> {
      if (name == "CLAUDE_CONFIG_DIR") return v;
      return std::nullopt;
    };
  };
  // A configured directory may start with a tilde, which becomes the home directory, and blanks
  // around it are trimmed.
  EXPECT_EQ(claude.RootIn(with("~/x")), "/home/u/x/projects");
  EXPECT_EQ(claude.RootIn(with("~")), "/home/u/projects");
  EXPECT_EQ(claude.RootIn(with(" /etc/claude ")), "/etc/claude/projects");
  // A value with braces in it is not expanded as a placeholder; the base becomes "." and the path
  // relative. RootIn then answers with an empty string.
  EXPECT_EQ(expandBase("{claude_config}/p", "/home/u", with("{x}")), "./p");
  EXPECT_EQ(claude.RootIn(with("{x}")), "");  // "." is not absolute
  const std::vector<std::string_view> pi = {".pi", "agent"};
  EXPECT_EQ(agentHomeDir("/home/u", std::nullopt, pi), "/home/u/.pi/agent");

  // With nothing before the placeholder there is no fixed folder to start from, so Root is empty
  // although the depth is still 1.
  Transcript cwdOnly{"pi-jsonl", "{cwd:dashes}", "*.jsonl", {}, "", false, {}};
  EXPECT_EQ(cwdOnly.Root(), "");
  EXPECT_EQ(cwdOnly.dirDepth(), 1);
  // An empty reader turns the transcript off, and even a dir that would expand gives empty paths.
  Transcript off{"", "{home}/x", "*", {}, "", false, {}};
  EXPECT_EQ(off.Root(), "");
  EXPECT_EQ(off.ExpandDir("/w"), "");

  Transcript state{"pi-jsonl", "{state}/agent/{cwd:dashes}", "*.jsonl", {}, "", false, {}};
  EXPECT_EQ(state.Root(), "/home/u/.local/state/agent");
  // A relative XDG_STATE_HOME is ignored like an unset one, and the default under HOME applies;
  // the absolute value set next replaces it.
  env.Set("XDG_STATE_HOME", "relative");
  EXPECT_EQ(state.Root(), "/home/u/.local/state/agent");
  env.Set("XDG_STATE_HOME", "/st");
  EXPECT_EQ(state.Root(), "/st/agent");

  // Here the folders are in the glob and not in dir, so the depth is 0 and the pattern itself
  // demands three levels. A star does not cross a slash, so year and month without a day do not
  // match.
  Transcript codex{"codex-rollout", "{codex_home}/sessions", "*/*/*/rollout-*.jsonl", {}, "", false, {}};
  EXPECT_EQ(codex.dirDepth(), 0);
  EXPECT_TRUE(codex.MatchesGlob("/r", "/r/2025/01/02/rollout-1.jsonl"));
  EXPECT_FALSE(codex.MatchesGlob("/r", "/r/2025/01/rollout-1.jsonl"));

  // With session_file set, the session id alone leads to the path, without a search by glob.
  Transcript amp{"amp-thread", "{home}/threads", "*.json", {}, "T-{session_id}.json", false, {}};
  // Answers nothing for any name, so the paths below come from the defaults.
  auto lookup = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  struct Row {
    const char* id;
    const char* want;
  } rows[] = {
      {"abc-123", "/home/u/threads/T-abc-123.json"},
      {"a.b_c", "/home/u/threads/T-a.b_c.json"},
      {"a/b", ""},
      {"..", ""},
      {"...", ""},
      {"", ""},
      {"a b", ""},
  };
  // The id becomes part of a file name, so one with a slash or a blank, one of nothing but dots,
  // and an empty one all yield an empty path. Dots inside a longer id are fine.
  for (const Row& r : rows) EXPECT_EQ(amp.sessionPathIn(r.id, lookup), r.want) << r.id;
  // An id may be up to 128 bytes long; one more yields no path.
  EXPECT_EQ(amp.sessionPathIn(std::string(128, 'a'), lookup), "/home/u/threads/T-" + std::string(128, 'a') + ".json");
  EXPECT_EQ(amp.sessionPathIn(std::string(129, 'a'), lookup), "");
  EXPECT_EQ(amp.SessionPath("x"), "/home/u/threads/T-x.json");

  // One database holds all sessions here, so the path is dir plus a glob that is a plain file
  // name.
  Transcript store{"opencode-service", "{pi_agent}/data", "store.db", {}, "", true, {}};
  EXPECT_EQ(store.storePathIn(lookup), "/home/u/.pi/agent/data/store.db");
  // This lookup gives /pi for any name, which replaces the default agent folder under home.
  EXPECT_EQ(store.storePathIn([](std::string_view) -> std::optional<std::string> { return "/pi"; }), "/pi/data/store.db");
  // A wildcard could match several files and so names no single store. The plain name is put back
  // before by_session is cleared, so each step tests one condition alone.
  store.Glob = "*.db";
  EXPECT_EQ(store.storePathIn(lookup), "");
  store.Glob = "store.db";
  store.BySession = false;
  EXPECT_EQ(store.StorePath(), "");
  // Placeholders come back in order of appearance, with their braces and any part after the colon.
  EXPECT_EQ(placeholders("{home}/{cwd:dashes}").value(), (std::vector<std::string>{"{home}", "{cwd:dashes}"}));
  // The five base placeholders vanish and the slashes between them stay, which leaves three;
  // {cwd:dashes} is not a base and is kept.
  EXPECT_EQ(baseless("{home}/{state}/{codex_home}{pi_agent}{claude_config}/{cwd:dashes}"), "///{cwd:dashes}");
}

}  // namespace
}  // namespace kelvo::harness
