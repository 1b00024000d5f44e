#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/process.h"
#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

using Sels = std::vector<Selection>;

struct Ed {
  State s;
  explicit Ed(std::string_view text, Sels sels = {{0, 0}}, std::string_view lang = "") {
    s.Buffer = NewBuffer(text);
    if (!lang.empty()) s.Buffer->SetLanguage(LanguageNamed(lang));
    s.Font.Size = 20;
    s.LineHeight = 1.5f;
    s.SetSelections(sels);
  }
  editor& e() { return s.ed; }
  findState& f() { return s.ed.find; }
  std::string text() { return s.Buffer->String(); }
  std::vector<Range> matches() {
    s.ensure();
    e().findSearch();
    return f().matches;
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EditorFind, PlainAndCaseInsensitiveAgainstGrep) {
  int used = 0;
  for (const char* path : {"/usr/include/stdio.h", "/usr/lib/python3.11/argparse.py"}) {
    if (!std::filesystem::exists(path)) continue;
    ++used;
    const std::string text = readFile(path);
    for (const char* q : {"the", "File", "self", "_"}) {
      for (bool ci : {false, true}) {
        base::ProcessSpec spec;
        spec.argv = {"grep", "-o", "-b", "-F"};
        if (ci) spec.argv.push_back("-i");
        spec.argv.push_back(q);
        spec.argv.push_back(path);
        spec.env_add = {"LC_ALL=C"};
        auto r = base::RunProcess(spec);
        ASSERT_TRUE(r.has_value());
        std::vector<Range> want;
        std::istringstream out(r->stdout_data);
        for (std::string l; std::getline(out, l);) {
          const int64_t at = std::stoll(l.substr(0, l.find(':')));
          want.push_back({at, at + static_cast<int64_t>(std::string_view(q).size())});
        }
        Ed e(text);
        e.f().open = true;
        e.f().query = q;
        e.f().caseSens = !ci;
        EXPECT_EQ(e.matches(), want) << path << " " << q << " " << ci;
      }
    }
  }
  EXPECT_GT(used, 0);
}

TEST(EditorFind, IncrementalMatchesEqualAFreshSearch) {
  std::mt19937 rng(7);
  std::string text;
  for (int i = 0; i < 300; ++i) text += (i % 3 ? "foo bar Foo\n" : "xfoo\n");
  Ed e(text);
  e.f().open = true;
  e.f().query = "foo";
  e.matches();
  const char* inserts[] = {"foo", "f", "oo", "\n", "Foo bar", "x", ""};
  for (int step = 0; step < 200; ++step) {
    const auto len = static_cast<int64_t>(e.s.Buffer->Len());
    const int64_t a = std::uniform_int_distribution<int64_t>(0, len)(rng);
    const int64_t z = std::min(len, a + std::uniform_int_distribution<int64_t>(0, 6)(rng));
    e.s.Buffer->Edit({{a, z, inserts[rng() % 7]}});
    e.s.ensure();
    const bool incremental = !e.f().stale;
    auto got = e.matches();
    Ed fresh(e.text());
    fresh.f().open = true;
    fresh.f().query = "foo";
    ASSERT_EQ(got, fresh.matches()) << "step " << step;
    EXPECT_TRUE(incremental) << "step " << step;
  }
}

TEST(EditorFind, OptionsAndReplacing) {
  // Whole words: not inside a longer word or after an underscore, but next to a dot.
  Ed w("foo foobar _foo a.foo", {{0, 0}});
  w.f().open = true;
  w.f().query = "foo";
  w.f().wholeWord = true;
  EXPECT_EQ(w.matches(), (std::vector<Range>{{0, 3}, {18, 21}}));
  // A non-ASCII query without match case finds the other case too.
  Ed u("Straße STRASSE straße", {{0, 0}});
  u.f().open = true;
  u.f().query = "straße";
  EXPECT_EQ(u.matches().size(), 2u);
  // An invalid pattern shows Invalid and finds nothing; fixing it finds again.
  Ed r("a(b", {{0, 0}});
  r.f().open = true;
  r.f().regex = true;
  r.f().query = "(";
  EXPECT_TRUE(r.matches().empty());
  EXPECT_EQ(r.e().findStatus(l10n::Messages()), "Invalid");
  r.f().query = "\\(";
  EXPECT_EQ(r.matches().size(), 1u);
  // Group templates, by number and by name, and one undo for all.
  Ed g("a=1 b=2", {{0, 0}});
  g.f().open = true;
  g.f().regex = true;
  g.f().query = "(?P<k>\\w)=(\\d)";
  g.f().replace = "$2:${k}$$";
  EXPECT_TRUE(g.e().findReplaceAll());
  EXPECT_EQ(g.text(), "1:a$ 2:b$");
  g.s.Buffer->Undo();
  EXPECT_EQ(g.text(), "a=1 b=2");
  // An unbraced name takes the longest run of word characters: "$1x" is the group "1x".
  g.f().replace = "$2x";
  g.s.ensure();
  g.e().findReplaceAll();
  EXPECT_EQ(g.text(), " ");

  // Replace on a selection that is no match only steps; again, it replaces and steps.
  Ed one("cat cat cat", {{1, 2}});
  one.f().open = true;
  one.f().query = "cat";
  one.f().replace = "dog";
  EXPECT_TRUE(one.e().findReplaceOne());
  EXPECT_EQ(one.s.Selection(), (Selection{4, 7}));
  EXPECT_TRUE(one.e().findReplaceOne());
  EXPECT_EQ(one.text(), "cat dog cat");
  EXPECT_EQ(one.s.Selection(), (Selection{8, 11}));
}

TEST(EditorFind, StepsWrapAndTheCap) {
  Ed e("ab ab ab", {{0, 0}});
  e.f().open = true;
  e.f().query = "ab";
  EXPECT_TRUE(e.e().findStep(-1));
  EXPECT_EQ(e.s.Selection(), (Selection{6, 8}));  // from before the first: the last
  EXPECT_TRUE(e.e().findStep(1));
  EXPECT_EQ(e.s.Selection(), (Selection{0, 2}));  // after the last: the first
  Ed only("x ab", {{2, 4}});
  only.f().open = true;
  only.f().query = "ab";
  EXPECT_TRUE(only.e().findStep(1));
  EXPECT_EQ(only.s.Selection(), (Selection{2, 4}));
  // State's Find opens, searches and steps.
  Ed st("one two one", {{4, 4}});
  st.s.Find("one");
  EXPECT_EQ(st.s.Selection(), (Selection{8, 11}));
  EXPECT_EQ(st.s.FindMatches(), (std::pair<int64_t, int64_t>{2, 1}));
  // At most 100,000 matches.
  Ed big(std::string(120000, 'a'), {{0, 0}});
  big.f().open = true;
  big.f().query = "a";
  EXPECT_EQ(big.matches().size(), 100000u);
  EXPECT_EQ(big.e().findStatus(l10n::Messages()), "1 of 100,000+");
  // Replace all over all of them is one step.
  big.f().replace = "b";
  EXPECT_TRUE(big.e().findReplaceAll());
  EXPECT_EQ(big.text(), std::string(100000, 'b') + std::string(20000, 'a'));
}

TEST(EditorGoTo, Targets) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "line é" + std::to_string(i) + "\n";
  Ed e(text, {{0, 0}});
  e.s.ensure();
  e.e().setSels({{e.s.Buffer->Offset({10, 0}), e.s.Buffer->Offset({10, 0}), -1, 99}}, revealNone);
  struct Case {
    std::string typed;
    bool ok;
    Pos want;
  };
  const Case cases[] = {
      {"5", true, {4, 0}},
      {"  5 : 7 ", true, {4, 7}},     // the 7th character is past the two-byte é
      {"5:100", true, {4, 8}},        // past the end: the line's end
      {"5:x", true, {4, 0}},
      {"5:0", true, {4, 0}},
      {"+3", true, {13, 0}},
      {"-3", true, {7, 0}},
      {"0", true, {0, 0}},
      {"999", true, {50, 0}},
      {"+9223372036854775807", true, {50, 0}},
      {"-9223372036854775808", true, {0, 0}},
      {"99999999999999999999999", true, {50, 0}},
      {"", false, {}},
      {"abc", false, {}},
      {"1x", false, {}},
  };
  for (const Case& k : cases) {
    e.e().goTo.text = k.typed;
    auto t = e.e().goToTarget();
    EXPECT_EQ(t.has_value(), k.ok) << k.typed;
    if (t && k.ok) {
      EXPECT_EQ(*t, k.want) << k.typed;
    }
  }
  // Opening saves the scroll; going places the caret; closing puts the scroll back.
  e.e().viewH = 300;
  e.e().scrollY = 60;
  e.e().scrollX = 5;
  e.s.Run(GoToLine);
  EXPECT_TRUE(e.e().goTo.open);
  e.e().goTo.text = "40";
  e.e().goToPreview();
  EXPECT_NE(e.e().scrollY, 60);
  EXPECT_EQ(e.s.CursorPos().Line, 10);  // a preview moves no caret
  e.s.Run(Cancel);
  EXPECT_EQ(e.e().scrollY, 60);
  EXPECT_EQ(e.e().scrollX, 5);
  e.s.Run(GoToLine);
  e.e().goTo.text = "40:2";
  EXPECT_TRUE(e.e().goToGo());
  EXPECT_EQ(e.s.CursorPos(), (Pos{39, 1}));
  EXPECT_FALSE(e.e().goTo.open);
}

TEST(EditorCompletion, ScoresRequestsAndAccepting) {
  EXPECT_EQ(fuzzyScore("fooBar", "fb"), (std::pair<int, bool>{233, true}));
  EXPECT_EQ(fuzzyScore("Println", "pl"), (std::pair<int, bool>{166, true}));
  EXPECT_FALSE(fuzzyScore("printf", "pl").second);
  EXPECT_EQ(fuzzyScore("format", "f").first, 155);
  EXPECT_EQ(fuzzyScore("fooBar", "f").first, 155);

  std::vector<CompletionRequest> asked;
  Ed e("", {{0, 0}}, "Go");
  e.s.OnCompletion = [&](const CompletionRequest& r) { asked.push_back(r); };
  e.e().o.onCompletion = e.s.OnCompletion;
  e.e().insert("f");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Prefix, "f");
  EXPECT_FALSE(asked[0].Explicit);
  e.s.ShowCompletions(0, {{.Label = "format"}, {.Label = "fooBar"}});
  EXPECT_EQ(e.e().complete.filtered, (std::vector<int>{0, 1}));  // 155 both, in given order
  e.e().insert("b");
  EXPECT_EQ(asked.size(), 1u);  // refiltered locally
  EXPECT_EQ(e.e().complete.filtered, (std::vector<int>{1}));
  e.e().insert(" ");
  EXPECT_FALSE(e.e().complete.shown);
  e.e().insert(".");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].Prefix, "");

  // Accepting at three carets: two after "pri", one after "xy".
  Ed a("pri\npri\nxy", {{7, 7}, {10, 10}, {3, 3}});
  a.e().o.onCompletion = [](const CompletionRequest&) {};
  a.s.ShowCompletions(0, {{.Label = "println"}});
  ASSERT_TRUE(a.e().complete.shown);
  EXPECT_TRUE(a.s.Run(Newline));
  EXPECT_EQ(a.text(), "println\nprintln\nxyprintln");
  EXPECT_EQ(a.s.Selections(), (Sels{{7, 7}, {15, 15}, {25, 25}}));
  // A late answer whose start is not inside the word before the caret uses the word start.
  Ed late("abc foo", {{7, 7}});
  late.e().o.onCompletion = [](const CompletionRequest&) {};
  late.s.ShowCompletions(1, {{.Label = "food"}});
  EXPECT_EQ(late.e().complete.at, 4);
  late.s.Run(Tab);
  EXPECT_EQ(late.text(), "abc food");
}

TEST(EditorCompletion, InlaysAndSuggestion) {
  Ed e("ab", {{2, 2}});
  e.s.SetSuggestion(2, "one\ntwo\nthree");
  ASSERT_EQ(e.e().view.inlays.size(), 1u);
  EXPECT_EQ(e.e().view.inlays[0].text, "one \u2026");
  e.s.SetInlays({{0, ": int"}});
  EXPECT_EQ(e.e().view.inlays.size(), 2u);  // the suggestion stays
  EXPECT_TRUE(e.s.Run(Tab));
  EXPECT_EQ(e.text(), "abone\ntwo\nthree");
  e.s.SetSuggestion(0, "x");
  e.s.Select(1, 1);
  EXPECT_TRUE(e.e().suggestion.empty());
  EXPECT_EQ(e.e().view.inlays.size(), 1u);
}

}  // namespace
}  // namespace vexa::editor
