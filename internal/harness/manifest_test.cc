#include "internal/harness/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"

namespace kelvo::harness {
namespace {

const std::string kHead = "schema_version = 1\nid = \"t\"\n[detect]\ncomm = [\"tester\"]\n";

std::string doc(std::string_view body) { return kHead + std::string(body); }

// A [screen] section reading `lines` lines with the rule tables given.
std::string screen(std::string_view rules, int lines = 8, bool fold = false) {
  return doc(base::Sprintf("[screen]\nenabled = true\nfold_case = %t\nlines = %d\n%s", fold, lines, rules));
}

std::string rule(std::string_view block, std::string_view body) {
  return base::Sprintf("[[%s.rule]]\n%s\n", block, body);
}

std::string working(std::string_view extra = "") {
  return rule("screen", "state = \"working\"\nall = [\"esc\", \"interrupt\"]\n" + std::string(extra));
}

// n gates nested inside a rule's own gate: a tree of n + 1 levels.
std::string nested(int n) {
  std::string g = "{all = [\"x\"]}";
  for (int i = 0; i < n - 1; ++i) g = "{all = [\"x\"], all_of = [" + g + "]}";
  return n == 0 ? "" : "all_of = [" + g + "]";
}

std::string groups(int n) {
  std::string out = "all_of = [";
  for (int i = 0; i < n; ++i) out += std::string(i ? ", " : "") + "{all = [\"x\"]}";
  return out + "]";
}

std::string quoted(int n, std::string_view word) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += std::string(i ? ", " : "") + "\"" + std::string(word) + "\"";
  return out + "]";
}

struct Case {
  std::string name;
  std::string toml;
  std::string want;  // the whole message, or "" when the manifest loads
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto m = parseManifest("f.toml", c.toml);
    if (c.want.empty()) {
      EXPECT_TRUE(m) << c.name << ": " << m.error().Message();
    } else if (!m) {
      EXPECT_EQ(m.error().Message(), c.want) << c.name;
    } else {
      ADD_FAILURE() << c.name << ": loaded, want " << c.want;
    }
  }
}

const std::string P = "f.toml: manifest \"t\" ";

TEST(Manifest, Document) {
  run({
      {"decode", "id = ", "f.toml: toml: line 1, column 6: Error while parsing key-value pair: encountered end-of-file"},
      {"wrong type", "schema_version = 1\nid = 3\n",
       "f.toml: toml: line 2, column 6: id: want a string, found an integer"},
      {"wrong list", doc("exe_glob = \"x\"\n"),
       "f.toml: toml: line 5, column 12: detect.exe_glob: want an array of strings, found a string"},
      {"rule type", doc("[screen]\nrule = 3\n"),
       "f.toml: toml: line 6, column 8: screen.rule: want an array of tables, found an integer"},
      {"deep table", "[" + [] {
         std::string k;
         for (int i = 0; i < 200; ++i) k += "a.";
         return k;
       }() + "a]\n",
       "f.toml: toml: line 1: keys and values nest more than 128 levels deep"},
      {"deep array", "a = " + std::string(300, '[') + std::string(300, ']') + "\n",
       "f.toml: toml: line 1: keys and values nest more than 128 levels deep"},
      {"schema first", "schema_version = 2\n", "f.toml: schema_version 2, this build understands 1"},
      {"no id", "schema_version = 1\nid = \"  \"\n", "f.toml: no id"},
      {"matches nothing", "schema_version = 1\nid = \"t\"\n[detect]\ncomm = [\" \", \"\"]\n[detect.require]\nexe_base = [\"node\"]\n",
       P + "matches nothing"},
      {"kilo", "schema_version = 1\nid = \"t\"\n[detect]\ncomm = [\"kilo\"]\n",
       P + "matches on the generic name \"kilo\" alone; add a [detect.require] block"},
      {"argv0 pi", "schema_version = 1\nid = \"t\"\n[detect]\ncomm = [\"codex\"]\nargv0 = [\" PI \"]\n",
       P + "matches on the generic name \"pi\" alone; add a [detect.require] block"},
      {"codex", "schema_version = 1\nid = \"t\"\n[detect]\ncomm = [\"codex\"]\n", ""},
      {"kilo exe_base", "schema_version = 1\nid = \"t\"\n[detect]\ncomm = [\"kilo\"]\n[detect.require]\nexe_base = [\"node\"]\n", ""},
      {"path only", "schema_version = 1\nid = \"t\"\n[detect]\nargv_path = [\"/x/\"]\n", ""},
      {"lines 200", screen("", 200), ""},
      {"lines 201", screen("", 201), P + "screen lines 201, limit 200"},
      {"submit enter", doc("[input]\nsubmit = \"enter\"\n"), P + "input: submit \"enter\" (cr or lf)"},
      {"images", doc("[input]\nimages = \"gif\"\n"), P + "input: images \"gif\" (path_paste, path_text or none)"},
      {"box needs screen", doc("[prompt_box]\nempty = ['^$']\n"),
       P + "prompt_box: needs [screen] enabled, which reads the box"},
      {"box region alone", doc("[prompt_box]\nregion = \"prompt_box\"\n"), P + "prompt_box: region without empty patterns"},
      {"box region lines", screen("[prompt_box]\nregion = \"bottom_non_empty_lines(9)\"\nempty = ['^$']\n"),
       P + "prompt_box: region bottom_non_empty_lines(9) reads past the 8 lines the manifest reads; raise [screen] lines"},
      {"box pattern", screen("[prompt_box]\nempty = ['(']\n"),
       P + "prompt_box: pattern \"(\": error parsing regexp: missing closing ): `(?m)(`"},
      {"box", screen("[prompt_box]\nregion = \" TAIL \"\nempty = ['^>\\s*$']\n"), ""},
  });
}

TEST(Manifest, Normalised) {
  auto m = parseManifest("f.toml", screen("[input]\nsubmit = \" LF \"\nimages = \"Path_Paste\"\n", 0) +
                                       "[detect.require]\nexe_base = [\" Node \"]\n");
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Screen.Lines, 6);
  EXPECT_EQ(m->Input.Submit, "lf");
  EXPECT_EQ(m->Input.Images, "path_paste");
  EXPECT_EQ(m->Input.BracketedPaste, std::nullopt);
  EXPECT_EQ(m->DisplayName, "t");
  EXPECT_EQ(m->Detect.Require.ExeBase, std::vector<std::string>{" Node "});  // as written

  auto off = parseManifest("f.toml", doc("argv_path = [\"C:\\\\Tools\\\\Agent\\\\\", \" \"]\n[input]\nbracketed_paste = false\n"));
  ASSERT_TRUE(off) << off.error().Message();
  EXPECT_EQ(off->Input.BracketedPaste, false);
  EXPECT_EQ(off->Input.Submit, "cr");
  EXPECT_EQ(off->Input.Images, "path_text");
  ASSERT_EQ(off->Detect.argvSegments.size(), 1u);
  EXPECT_EQ(off->Detect.argvSegments[0], (std::vector<std::string>{"c:", "tools", "agent"}));
  EXPECT_EQ(segments(std::string_view("@Scope/Name\0\0", 13)), (std::vector<std::string>{"@scope", "name"}));
  EXPECT_TRUE(segments("").empty());

  // Rules are consulted by priority, equal ones in document order.
  auto ordered = parseManifest("f.toml", screen(working("priority = 1") + working("priority = 5") +
                                                working("priority = 1") + working("priority = 9")));
  ASSERT_TRUE(ordered) << ordered.error().Message();
  EXPECT_EQ(ordered->Screen.order, (std::vector<int>{3, 1, 0, 2}));
}

TEST(Manifest, ScreenRules) {
  const std::string idleSubstr = "state = \"idle\"\nall = [\"a\", \"b\"]\n";
  run({
      {"third rule", screen(working() + working() + rule("screen", "state = \"Working\"")),
       P + "screen rule 2: unknown state \"Working\""},
      {"title done", doc("[title]\n" + rule("title", "state = \"done\"\nall = [\"x\"]")),
       P + "title rule 0: unknown state \"done\""},
      {"notify done", doc("[notify]\n" + rule("notify", "state = \"done\"\nall = [\"x\"]")), ""},
      {"kind", screen(working("kind = \"Nope\"")), P + "screen rule 0: unknown kind \"nope\" (approval or question)"},
      {"kind auth", screen(working("kind = \" Auth \"")), ""},
      {"show", screen(working("show = \"popup\"")), P + "screen rule 0: unknown show \"popup\" (dialog)"},
      {"show working", screen(working("show = \"dialog\"")),
       P + "screen rule 0: show: only a needs_input screen rule shows a prompt"},
      {"hint alone", screen(working("hint_fields = [\"x\"]")), P + "screen rule 0: hint_fields needs tool_field"},
      {"tool field no show", screen(working("tool_field = \"tool\"")),
       P + "screen rule 0: tool_field and what_fields need show = \"dialog\""},
      {"what 8", screen(rule("screen", "state = \"needs_input\"\nall = [\"x\"]\nshow = \"dialog\"\ntool_field = \"t\"\nwhat_fields = " + quoted(8, "w"))), ""},
      {"what 9", screen(rule("screen", "state = \"needs_input\"\nall = [\"x\"]\nshow = \"dialog\"\ntool_field = \"t\"\nwhat_fields = " + quoted(9, "w"))),
       P + "screen rule 0: what_fields: 9 labels, limit 8"},
      {"what and hint 9", screen(rule("screen", "state = \"needs_input\"\nall = [\"x\"]\nshow = \"dialog\"\ntool_field = \"t\"\nwhat_fields = " + quoted(4, "w") + "\nhint_fields = " + quoted(5, "h"))),
       P + "screen rule 0: what_fields and hint_fields: 9 labels, limit 8"},
      {"two words", screen(rule("screen", "state = \"needs_input\"\nall = [\"x\"]\nshow = \"dialog\"\ntool_field = \"Tool\"\nwhat_fields = [\"file name\"]")),
       P + "screen rule 0: tool_field and what_fields: \"file name\" is not one word"},
      {"what without tool", screen(rule("screen", "state = \"needs_input\"\nall = [\"x\"]\nshow = \"dialog\"\nwhat_fields = [\"file\"]")),
       P + "screen rule 0: tool_field and what_fields: \"\" is not one word"},
      {"bottom 5 of 4", screen(working("region = \"bottom_non_empty_lines(5)\""), 4),
       P + "screen rule 0: region bottom_non_empty_lines(5) reads past the 4 lines the manifest reads; raise [screen] lines"},
      {"bottom 4 of 4", screen(working("region = \"bottom_non_empty_lines(4)\""), 4), ""},
      {"bottom 05", screen(working("region = \"bottom_non_empty_lines(05)\"")),
       P + "screen rule 0: unknown region \"bottom_non_empty_lines(05)\" (tail, bottom_non_empty_lines(N), prompt_box, above_prompt_box, last_non_empty_above_prompt_box or after_last_horizontal_rule)"},
      {"bottom +5", screen(working("region = \"bottom_non_empty_lines(+5)\"")),
       P + "screen rule 0: unknown region \"bottom_non_empty_lines(+5)\" (tail, bottom_non_empty_lines(N), prompt_box, above_prompt_box, last_non_empty_above_prompt_box or after_last_horizontal_rule)"},
      {"bottom 0", screen(working("region = \"bottom_non_empty_lines(0)\"")),
       P + "screen rule 0: unknown region \"bottom_non_empty_lines(0)\" (tail, bottom_non_empty_lines(N), prompt_box, above_prompt_box, last_non_empty_above_prompt_box or after_last_horizontal_rule)"},
      {"bottom 201", screen(working("region = \"bottom_non_empty_lines(201)\""), 200),
       P + "screen rule 0: unknown region \"bottom_non_empty_lines(201)\" (tail, bottom_non_empty_lines(N), prompt_box, above_prompt_box, last_non_empty_above_prompt_box or after_last_horizontal_rule)"},
      {"osc_title on screen", screen(working("region = \"osc_title\"")),
       P + "screen rule 0: region \"osc_title\" is read by a title rule, not a screen rule"},
      {"title region", doc("[title]\n" + rule("title", "state = \"working\"\nall = [\"x\"]\nregion = \"tail\"")),
       P + "title rule 0: region \"tail\": a title rule reads osc_title or osc_progress"},
      {"notify region", doc("[notify]\n" + rule("notify", "state = \"working\"\nall = [\"x\"]\nregion = \"osc_title\"")),
       P + "notify rule 0: region \"osc_title\": a notify rule reads the notification and takes no region"},
      {"idle substrings", screen(rule("screen", idleSubstr)),
       P + "screen rule 0: an idle rule must read region = \"prompt_box\" or carry a regex that pins the input box"},
      {"idle prompt_box", screen(rule("screen", idleSubstr + "region = \"prompt_box\"")), ""},
      {"idle regex", screen(rule("screen", idleSubstr + "regex = ['^>$']")), ""},
      {"idle all_of regex", screen(rule("screen", idleSubstr + "all_of = [{regex = ['^>$']}]")), ""},
      {"idle any_of half", screen(rule("screen", idleSubstr + "any_of = [{regex = ['^>$']}, {all = [\"c\"]}]")),
       P + "screen rule 0: an idle rule must read region = \"prompt_box\" or carry a regex that pins the input box"},
      {"idle any_of all", screen(rule("screen", idleSubstr + "any_of = [{regex = ['^>$']}, {regex = ['^\\$$']}]")), ""},
  });
}

TEST(Manifest, Regions) {
  struct Case {
    const char* name;
    const char* canonical;
    int64_t lines;
  } ok[] = {
      {"", "", 0},
      {" TAIL ", "", 0},
      {"whole_recent", "", 0},
      {"Prompt_Box_Body", "prompt_box", 0},
      {"above_prompt_box", "above_prompt_box", 0},
      {"last_non_empty_above_prompt_box", "last_non_empty_above_prompt_box", 0},
      {"after_last_horizontal_rule", "after_last_horizontal_rule", 0},
      {"bottom_non_empty_lines(1)", "bottom_non_empty_lines(1)", 1},
      {"BOTTOM_NON_EMPTY_LINES(200)", "bottom_non_empty_lines(200)", 200},
  };
  for (const Case& c : ok) {
    auto r = normalizeScreenRegion(c.name);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->first, c.canonical);
    EXPECT_EQ(r->second, c.lines);
  }
  for (const char* bad : {"bottom_non_empty_lines()", "bottom_non_empty_lines(-1)", "bottom_non_empty_lines(x)",
                          "bottom_non_empty_lines(5", "osc_progress", "box"}) {
    EXPECT_FALSE(normalizeScreenRegion(bad)) << bad;
  }
  EXPECT_EQ(*normalizeTitleRegion(" OSC_TITLE "), "");
  EXPECT_EQ(*normalizeTitleRegion("osc_progress"), "osc_progress");
  auto m = parseManifest("f.toml", doc("[title]\n" + rule("title", "state = \"working\"\nall = [\"x\"]\nregion = \"osc_title\"")));
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Title.Rule[0].Region, "");
  auto s = parseManifest("f.toml", screen(working("region = \"TAIL\"") + working("region = \"prompt_box_body\"")));
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(s->Screen.Rule[0].Region, "");
  EXPECT_EQ(s->Screen.Rule[1].Region, "prompt_box");
}

TEST(Manifest, Gates) {
  std::string pattern512(512, 'a'), pattern513(513, 'a');
  std::string title = "[title]\n" + rule("title", "state = \"working\"\nall = [\"x\"]\n" + groups(200));
  std::string notify9 = "[notify]\n" + rule("notify", "state = \"working\"\nall = [\"x\"]\n" + groups(9));
  std::string notify10 = "[notify]\n" + rule("notify", "state = \"working\"\nall = [\"x\"]\n" + groups(10));
  run({
      {"nine levels", screen(working(nested(8))), ""},
      {"ten levels", screen(working(nested(9))),
       P + "screen rule 0: " + [] {
         std::string s;
         for (int i = 0; i < 9; ++i) s += "all_of group 0: ";
         return s;
       }() + "gates nest deeper than 8"},
      {"512 gates", screen(working(groups(300))) + title + notify9, ""},
      {"513 gates", screen(working(groups(300))) + title + notify10,
       P + "notify rule 0: all_of group 9: more than 512 gates in one manifest"},
      {"1024 predicates", screen(rule("screen", "state = \"working\"\nall = " + quoted(1020, "s") + "\nregex = ['a', 'b']\nall_of = [{all = [\"x\"]}]")) +
           "[title]\n" + rule("title", "state = \"working\"\nnot = [\"y\"]"), ""},
      {"1025 predicates", screen(rule("screen", "state = \"working\"\nall = " + quoted(1020, "s") + "\nregex = ['a', 'b']\nall_of = [{all = [\"x\"]}]")) +
           "[title]\n" + rule("title", "state = \"working\"\nnot = [\"y\", \"z\"]"),
       P + "title rule 0: more than 1024 predicates in one manifest"},
      {"pattern 512", screen(working("regex = ['" + pattern512 + "']")), ""},
      {"pattern 513", screen(working("not_regex = ['x', '" + pattern513 + "']")),
       P + "screen rule 0: pattern 1 is 513 bytes, limit 512"},
      {"bad pattern", screen(working("regex = ['(?<n>x)\\1']")),
       P + "screen rule 0: pattern \"(?<n>x)\\\\1\": error parsing regexp: invalid or unsupported Perl syntax: `(?<`"},
      {"NUL", screen(working("not = [\"a\\u0000b\"]")),
       P + "screen rule 0: substring \"a\\x00b\" holds a NUL, which kelvo never reads"},
      {"any_of only not", screen(working("any_of = [{not = [\"x\"]}]")),
       P + "screen rule 0: any_of group 0 names nothing that must be present"},
      {"all_of only not_regex", screen(working("all_of = [{all = [\"y\"]}, {not_regex = ['x']}]")),
       P + "screen rule 0: all_of group 1 names nothing that must be present"},
      {"none_of only not", screen(working("none_of = [{not = [\"x\"]}]")), ""},
      {"none_of empty", screen(working("none_of = [{}]")), P + "screen rule 0: none_of group 0 is empty"},
  });
}

TEST(Manifest, GateFolding) {
  auto m = parseManifest("f.toml", screen(working("any = [\"Esc\", \"ÉTAT\"]\nregex = ['(?i)Esc']\nnone_of = [{not_regex = ['X']}]"), 8, true));
  ASSERT_TRUE(m) << m.error().Message();
  const Gate& g = m->Screen.Rule[0].Gate;
  EXPECT_EQ(g.All, (std::vector<std::string>{"esc", "interrupt"}));
  EXPECT_EQ(g.Any, (std::vector<std::string>{"esc", "état"}));
  EXPECT_EQ(g.Regex, std::vector<std::string>{"(?i)Esc"});
  ASSERT_EQ(g.regex.size(), 1u);
  EXPECT_TRUE(g.regex[0].Match("a\nESC"));  // multi-line: ^ and $ at line ends too
  EXPECT_TRUE(g.substrings);
  EXPECT_FALSE(g.NoneOf[0].substrings);

  Gate regexOnly;
  regexOnly.Regex = {"^x$"};
  gateBudget b;
  ASSERT_TRUE(regexOnly.compile(false, 0, b));
  EXPECT_FALSE(regexOnly.substrings);
  EXPECT_TRUE(regexOnly.regex[0].Match("a\nx\nb"));
  EXPECT_EQ(b.gates, 1);
  EXPECT_EQ(b.predicates, 1);
}

TEST(Manifest, Permissions) {
  struct Case {
    int v;
    const char* text;
  } names[] = {{0, "read only"}, {1, "asks first"}, {2, "edits without asking"},
               {3, "runs tools without asking"}, {4, "no checks"}, {9, "no checks"}, {-1, "no checks"}};
  for (const Case& c : names) EXPECT_EQ(PermissionLevel{c.v}.String(), c.text);

  auto L = [](int v) { return PermissionLevel{v}; };
  struct Combine {
    levelsByAxis levels;
    int want;
  } combine[] = {
      {{}, 2},
      {{{"bypass", L(4)}, {"sandbox", L(0)}}, 4},
      {{{"sandbox", L(4)}, {"approval", L(1)}}, 4},
      {{{"sandbox", L(0)}, {"approval", L(3)}}, 0},
      {{{"sandbox", L(2)}, {"approval", L(3)}}, 3},
      {{{"sandbox", L(2)}}, 2},
      {{{"approval", L(1)}}, 1},
  };
  for (const Combine& c : combine) EXPECT_EQ(codexLevel(c.levels).value, c.want);

  const auto& t = permissionTable();
  ASSERT_EQ(t.size(), 4u);
  const permissionHarness& codex = t.at("codex");
  EXPECT_EQ(codex.def.value, 2);
  EXPECT_EQ(codex.rows.size(), 6u + 8u + 6u + 8u + 3u);
  EXPECT_EQ(codex.rows.front().token, "--sandbox=read-only");
  EXPECT_EQ(codex.rows[20].token, "--config=approval_policy=untrusted");
  EXPECT_EQ(codex.rows.back().token, "--yolo");
  EXPECT_EQ(codex.combine(levelsByAxis{{"bypass", L(4)}}).value, 4);
  EXPECT_EQ(codex.steps.size(), 2u);
  EXPECT_EQ(t.at("claude-code").rows.size(), 9u);
  EXPECT_EQ(t.at("claude-code").steps[0].args, (std::array<std::string, 2>{"--permission-mode", "plan"}));
  EXPECT_FALSE(t.at("claude-code").combine);
  EXPECT_EQ(t.at("copilot").env[0].token, "COPILOT_ALLOW_ALL");
  EXPECT_EQ(t.at("copilot").rows.size(), 10u);
  EXPECT_EQ(t.at("gemini-cli").rows.size(), 5u);
  EXPECT_TRUE(t.at("gemini-cli").steps.empty());
}

}  // namespace
}  // namespace kelvo::harness
