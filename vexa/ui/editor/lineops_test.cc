/*
 * Checks editor commands and queries on small texts: line edits, case conversion, sorting,
 * multiple carets, selection growth, bracket matching and folding. Ed wraps a text, its selections
 * and an optional language in a State; a test then runs commands through Run, or calls ensure and
 * asks the inner editor directly, and compares the text, selections or folds that result. Offsets
 * are bytes and lines count from 0. The sorting test compares with the system's sort program, so
 * it depends on a tool and files of the machine it runs on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "base/process.h"
#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

using Sels = std::vector<Selection>;

// The expected results below rest on these settings: a tab width of 4 and indentation by spaces.
// The buffer must exist before SetLanguage is called on it, and the selections are set last, once
// there is text for them to refer to. An empty lang sets no language, which is why ToggleComment
// has nothing to do in such an Ed.
struct Ed {
  State s;
  explicit Ed(std::string_view text, Sels sels = {{0, 0}}, std::string_view lang = "") {
    s.Buffer = NewBuffer(text);
    if (!lang.empty()) s.Buffer->SetLanguage(LanguageNamed(lang));
    s.Font.Size = 20;
    s.LineHeight = 1.5f;
    s.TabSize = 4;
    s.Indent = IndentSpaces;
    s.SetSelections(sels);
  }
  editor& e() { return s.ed; }
  std::string text() { return s.Buffer->String(); }
};

TEST(EditorLines, Operations) {
  // Selections are pairs of byte offsets. In the case with the two-byte character the caret starts
  // at 2 but in column 1, so Tab adds three spaces to reach column 4 and the caret ends at byte 5.
  struct Case {
    const char* name;
    std::string text;
    Sels sels;
    Command cmd;
    std::string lang, want;
    Sels wantSels;
  };
  const Case cases[] = {
      {"delete the only line", "abc", {{1, 1}}, DeleteLine, "", "", {{0, 0}}},
      {"delete the last line", "abc\nb", {{5, 5}}, DeleteLine, "", "abc", {{1, 1}}},
      {"delete lines 2 to 4", "0\n1\n2\n3\n4\n5", {{4, 10}}, DeleteLine, "", "0\n1\n5", {{4, 4}}},
      {"move up", "a\nb\nc", {{2, 2}}, MoveLinesUp, "", "b\na\nc", {{0, 0}}},
      {"move down", "a\nb\nc", {{0, 0}}, MoveLinesDown, "", "b\na\nc", {{2, 2}}},
      {"duplicate down", "x", {{0, 0}}, DuplicateLinesDown, "", "x\nx", {{2, 2}}},
      {"duplicate up", "x", {{0, 0}}, DuplicateLinesUp, "", "x\nx", {{0, 0}}},
      {"join brackets", "foo(\n  bar)", {{0, 0}}, JoinLines, "", "foo(bar)", {{0, 0}}},
      {"join words", "a\n  b", {{0, 0}}, JoinLines, "", "a b", {{0, 0}}},
      {"join comments", "// one\n// two", {{0, 0}}, JoinLines, "Go", "// one two", {{0, 0}}},
      {"join three", "a\nb\nc", {{0, 5}}, JoinLines, "", "a b c", {{0, 5}}},
      {"transpose", "ab", {{1, 1}}, Transpose, "", "ba", {{2, 2}}},
      {"transpose at the end", "abc", {{3, 3}}, Transpose, "", "acb", {{3, 3}}},
      {"outdent six", "      x", {{7, 7}}, Outdent, "", "    x", {{5, 5}}},
      {"outdent tab", "\tx", {{2, 2}}, Outdent, "", "x", {{1, 1}}},
      {"indent skips blank middle", "a\n\nb", {{0, 4}}, Indent, "", "    a\n\n    b", {{0, 12}}},
      {"tab at 1", "x", {{1, 1}}, Tab, "", "x   ", {{4, 4}}},
      {"tab at 4", "abcd", {{4, 4}}, Tab, "", "abcd    ", {{8, 8}}},
      {"tab after a two-byte character", "\xc3\xa9", {{2, 2}}, Tab, "", "\xc3\xa9   ", {{5, 5}}},
      {"tab after a tab and a character", "\t\xc3\xa9", {{3, 3}}, Tab, "", "\t\xc3\xa9   ", {{6, 6}}},
      {"comment", "    a\n  b", {{0, 9}}, ToggleComment, "Go", "  //   a\n  // b", {{0, 15}}},
      {"uncomment", "  //   a\n  // b", {{0, 15}}, ToggleComment, "Go", "    a\n  b", {{0, 9}}},
      {"comment a lone blank", "  ", {{0, 0}}, ToggleComment, "Go", "  // ", {{0, 0}}},
      {"two blank lines", "\n\n", {{0, 2}}, ToggleComment, "Go", "\n\n", {{0, 2}}},
      {"block comment", "  x = 1", {{3, 3}}, ToggleBlockComment, "Go", "  /* x = 1 */", {{6, 6}}},
      {"block uncomment", "  /* x = 1 */", {{6, 6}}, ToggleBlockComment, "Go", "  x = 1", {{3, 3}}},
      {"sort all", "c\nb\na", {{0, 0}}, SortLines, "", "a\nb\nc", {{0, 0}}},
      {"unique", "b\na\nb", {{0, 0}}, UniqueLines, "", "b\na", {{0, 0}}},
      {"sort ignoring case", "b\nA\na", {{0, 0}}, SortLinesCaseInsensitive, "", "A\na\nb", {{0, 0}}},
      {"reverse", "1\n2\n3", {{0, 5}}, ReverseLines, "", "3\n2\n1", {{0, 5}}},
      {"snake", "fooBar baz", {{0, 10}}, SnakeCase, "", "foo_bar_baz", {{0, 11}}},
      {"kebab over lines", "foo\nbar", {{0, 7}}, KebabCase, "", "foo-bar", {{0, 7}}},
      {"upper at a caret", "abc def", {{1, 1}}, Uppercase, "", "ABC def", {{0, 3}}},
  };
  // A fresh Ed for each case keeps edits and selections from leaking into the next one. The value
  // Run returns is not checked here, and "two blank lines" expects its text back unchanged.
  for (const Case& k : cases) {
    Ed e(k.text, k.sels, k.lang);
    e.s.Run(k.cmd);
    EXPECT_EQ(e.text(), k.want) << k.name;
    EXPECT_EQ(e.s.Selections(), k.wantSels) << k.name;
  }
  // Nothing to do.
  EXPECT_FALSE(Ed("a\nb", {{0, 0}}).s.Run(MoveLinesUp));
  // Offset 2 is on the last line, so there is no line below to trade places with.
  EXPECT_FALSE(Ed("a\nb", {{2, 2}}).s.Run(MoveLinesDown));
  // Transpose needs a character before the caret, and offset 0 has none.
  EXPECT_FALSE(Ed("ab", {{0, 0}}).s.Run(Transpose));
  EXPECT_FALSE(Ed("a", {{0, 0}}).s.Run(ToggleComment));  // no language
  // A folded block moved with its lines keeps its fold.
  Ed f("x\nf {\n  a\n}\ny", {{2, 13}});
  f.e().folds = {{1, 2}};
  EXPECT_TRUE(f.s.Run(MoveLinesUp));
  EXPECT_EQ(f.text(), "f {\n  a\n}\ny\nx");
  EXPECT_EQ(f.e().folds, (std::vector<fold>{{0, 1}}));
}

// Calls convertCase directly, with no buffer or selection involved.
TEST(EditorLines, CaseConversion) {
  struct Case {
    std::string in;
    Command cmd;
    std::string want;
  };
  // These cases pin down the word breaks: a run of capitals gives its last one to the next word
  // (XML, Parser), a digit before a capital makes no break, a dot is kept as it is, and the letter
  // after an apostrophe is capitalised. NoCommand returns the input.
  const Case cases[] = {
      {"fooBar baz", SnakeCase, "foo_bar_baz"},
      {"XMLParser", SnakeCase, "xml_parser"},
      {"v2Beta", SnakeCase, "v2beta"},
      {"foo.bar", SnakeCase, "foo.bar"},
      {"foo_bar", CamelCase, "fooBar"},
      {"foo-bar", PascalCase, "FooBar"},
      {"don't stop", TitleCase, "Don'T Stop"},
      {"Hello World", KebabCase, "hello-world"},
      // Full case mapping: ß upper-cases to SS, a final sigma lower-cases to ς.
      {"straße", Uppercase, "STRASSE"},
      {"ΟΔΟΣ", Lowercase, "οδος"},
      {"abc", NoCommand, "abc"},
  };
  for (const Case& k : cases) EXPECT_EQ(convertCase(k.in, k.cmd), k.want) << k.in;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string rather than an error, so the caller tests for existence first.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EditorLines, SortAndUniqueOnRealFiles) {
  // Byte-wise sorting against the C locale's stable sort, and unique lines against a
  // first-occurrence filter.
  int used = 0;
  // Paths that do not exist on this machine are skipped; the check on used at the end fails the
  // test if none was found, so it cannot pass without comparing anything.
  for (const char* path : {"/usr/include/stdio.h", "/usr/lib/python3.11/argparse.py", "/etc/services"}) {
    if (!std::filesystem::exists(path)) continue;
    std::string text = readFile(path);
    // A final newline would give the buffer an extra empty line, which would sort to the top. It
    // is dropped here, put back for sort's input and dropped again from sort's output, so both
    // sides compare the same lines.
    if (text.ends_with("\n")) text.pop_back();
    ++used;
    base::ProcessSpec spec;
    spec.argv = {"sort", "-s"};
    spec.env_add = {"LC_ALL=C"};
    spec.stdin_data = text + "\n";
    auto r = base::RunProcess(spec);
    // These two must be ASSERTs: r is dereferenced right after, and the output of a failed run is
    // no reference.
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->Success());
    std::string want = r->stdout_data;
    if (want.ends_with("\n")) want.pop_back();
    Ed sorted(text);
    sorted.s.Run(SortLines);
    EXPECT_EQ(sorted.text(), want) << path;

    std::string unique;
    std::unordered_set<std::string> seen;
    std::istringstream in(text);
    // Testing unique.empty() instead would lose a newline when the first line is empty: for "\na"
    // the first kept line adds nothing, yet "a" still needs its separator.
    bool first = true;
    for (std::string l; std::getline(in, l);) {
      if (!seen.insert(l).second) continue;
      if (!first) unique += "\n";
      unique += l;
      first = false;
    }
    Ed u(text);
    u.s.Run(UniqueLines);
    EXPECT_EQ(u.text(), unique) << path;
  }
  EXPECT_GT(used, 0);
}

// The first SelectNext turns a bare caret into its word, and later ones add whole-word matches
// until none is left and Run returns false.
TEST(EditorCursors, OccurrencesAndAddedCarets) {
  Ed e("foo foobar foo", {{1, 1}});
  EXPECT_TRUE(e.s.Run(SelectNext));
  EXPECT_EQ(e.s.Selections(), (Sels{{0, 3}}));
  EXPECT_TRUE(e.s.Run(SelectNext));
  EXPECT_EQ(e.s.Selections(), (Sels{{0, 3}, {11, 14}}));  // not the foo of foobar
  EXPECT_FALSE(e.s.Run(SelectNext));
  // A hand-made selection matches inside longer words, wrapping to the start.
  Ed h("foo foobar foo", {{11, 14}});
  EXPECT_TRUE(h.s.Run(SelectNext));
  // Selection() gives the primary selection, which is now the match just added and not the one the
  // test began with.
  EXPECT_EQ(h.s.Selection(), (Selection{0, 3}));
  Ed all("abab ab", {{0, 2}});
  EXPECT_TRUE(all.s.Run(SelectAllMatches));
  // Matches that touch, 0 to 2 and 2 to 4, stay two selections instead of merging, and the
  // original one stays primary.
  EXPECT_EQ(all.s.Selections(), (Sels{{0, 2}, {2, 4}, {5, 7}}));
  EXPECT_EQ(all.s.Selection(), (Selection{0, 2}));

  Ed c("a\nb\nc\nd\ne", {{0, 0}});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(c.s.Run(AddCursorBelow));
  EXPECT_EQ(c.s.Selections().size(), 4u);
  // After growing downwards to 0, 2, 4 and 6, going up takes the lowest caret away again instead
  // of adding one above the first line.
  EXPECT_TRUE(c.s.Run(AddCursorAbove));
  EXPECT_EQ(c.s.Selections(), (Sels{{0, 0}, {2, 2}, {4, 4}}));
  Ed last("a\nb", {{2, 2}});
  EXPECT_FALSE(last.s.Run(AddCursorBelow));
}

TEST(EditorCursors, GrowthWalksOutAndBack) {
  const std::string text = "x = f(\"hello world\", 1)\ny";
  Ed e(text, {{9, 9}}, "Go");
  // From the caret in "hello": the word, the string's contents, the string with its quotes, all
  // arguments, the parentheses too, the line without its newline, and the whole text.
  const Sels steps[] = {{{7, 12}}, {{7, 18}}, {{6, 19}}, {{6, 22}}, {{5, 23}}, {{0, 23}}, {{0, 25}}};
  for (const Sels& want : steps) {
    EXPECT_TRUE(e.s.Run(SelectLarger));
    EXPECT_EQ(e.s.Selections(), want);
  }
  // Shrinking starts at index 5 because steps[6] is what is selected now. One more step restores
  // the bare caret at 9, after which nothing is left to go back to.
  for (int i = 5; i >= 0; --i) {
    EXPECT_TRUE(e.s.Run(SelectSmaller));
    EXPECT_EQ(e.s.Selections(), steps[i]);
  }
  EXPECT_TRUE(e.s.Run(SelectSmaller));
  EXPECT_EQ(e.s.Selections(), (Sels{{9, 9}}));
  EXPECT_FALSE(e.s.Run(SelectSmaller));
  // The only argument: from the quoted string straight to the parentheses.
  Ed one("f(\"ab\")", {{3, 3}}, "Go");
  for (const Sels& want : {Sels{{3, 5}}, Sels{{2, 6}}, Sels{{1, 7}}}) {
    EXPECT_TRUE(one.s.Run(SelectLarger));
    EXPECT_EQ(one.s.Selections(), want);
  }
}

TEST(EditorBrackets, PairsAndWindows) {
  Ed e("f(a[1], b)", {{0, 0}});
  e.s.ensure();
  // Reduces the result to the two start offsets, with -1 for both when no pair is found.
  auto pair = [&](int64_t off) {
    auto [o, c, ok] = e.e().enclosingBrackets(off);
    return ok ? std::make_pair(o.Start, c.Start) : std::make_pair(int64_t{-1}, int64_t{-1});
  };
  // In this text the parentheses are at 1 and 9 and the square brackets at 3 and 5. A caret just
  // before the opener or just after the closer still belongs to the pair.
  EXPECT_EQ(pair(1), (std::pair<int64_t, int64_t>{1, 9}));
  EXPECT_EQ(pair(5), (std::pair<int64_t, int64_t>{3, 5}));
  EXPECT_EQ(pair(10), (std::pair<int64_t, int64_t>{1, 9}));

  // Strings and comments hide brackets, except on lines too long to colour.
  Ed s("f(\")\", x) // )", {{0, 0}}, "Go");
  s.s.ensure();
  auto [o, c, ok] = s.e().matchBracket(1);
  ASSERT_TRUE(ok);
  EXPECT_EQ(c, 8);
  // The opener is at 0, the first ')' at 10003 inside the quotes and the other at 10005. At this
  // length the quotes are not recognised, so the quoted one matches.
  std::string longLine = "(\"" + std::string(10001, 'x') + ")\")";
  Ed l(longLine, {{0, 0}}, "Go");
  l.s.ensure();
  EXPECT_EQ(std::get<1>(l.e().matchBracket(0)), 10003);

  // A '(' on line 0 with its ')' on line 1000: found backwards, not forwards.
  std::string far = "a(b\n";
  for (int i = 1; i < 1000; ++i) far += "x\n";
  far += ")";
  Ed w(far);
  w.s.ensure();
  EXPECT_FALSE(std::get<2>(w.e().matchBracket(1)));
  // The offset is 4 + 999 * 2 = 2002.
  const int64_t close = static_cast<int64_t>(far.size()) - 1;
  EXPECT_EQ(std::get<0>(w.e().matchBracket(close)), 1);
  // The byte window: 65,536 bytes ahead end the scan with that byte's line, read whole when
  // it is short enough to colour; of a longer line only the window is read.
  std::string lines = "(";
  // The last line starts at 63009, so byte 65,536 falls inside it. It is 9001 bytes long and read
  // to its end, which reaches the ')' at 72009.
  for (int i = 0; i < 8; ++i) lines += "\n" + std::string(9000, 'x');
  lines += ")";
  Ed whole(lines);
  whole.s.ensure();
  EXPECT_EQ(std::get<1>(whole.e().matchBracket(0)), static_cast<int64_t>(lines.size()) - 1);
  std::string bytes = "(" + std::string(70000, 'x') + ")";
  Ed b(bytes);
  b.s.ensure();
  EXPECT_FALSE(std::get<2>(b.e().matchBracket(0)));
  Ed far2(std::string(70000, 'x') + "(ab)");
  far2.s.ensure();
  EXPECT_EQ(std::get<0>(far2.e().matchBracket(70003)), 70000);
  auto [fo, fc, fok] = far2.e().enclosingBrackets(70002);
  EXPECT_TRUE(fok);
  EXPECT_EQ(fo.Start, 70000);
  EXPECT_EQ(fc.Start, 70003);
  // The window runs out inside the long middle line, so the ')' on the line after it is not
  // reached.
  std::string two = "(\n" + std::string(70000, 'x') + "\n)";
  Ed b2(two);
  b2.s.ensure();
  EXPECT_FALSE(std::get<2>(b2.e().matchBracket(0)));
  // A closer at the start of a line finds its opener at the end of the line before, and
  // nesting there counts.
  struct {
    // In the third case the search from 7 passes the ')' at 5, which must cancel the '(' at 3
    // before the one at 1 can match.
    const char* text;
    int64_t close, open;
  } column0[] = {{"(\n)", 2, 0}, {"if x {\n}", 7, 5}, {"f(a(\n)\n)", 7, 1}, {"f(a(\n)\n)", 5, 3}};
  for (const auto& c : column0) {
    Ed z(c.text, {{0, 0}}, "Go");
    z.s.ensure();
    auto [zo, zc, zok] = z.e().matchBracket(c.close);
    EXPECT_TRUE(zok) << c.text << " " << c.close;
    EXPECT_EQ(zo, c.open) << c.text << " " << c.close;
    EXPECT_EQ(zc, c.close) << c.text;
  }
  // Cached for the same caret and text.
  auto first = e.e().enclosingBrackets(5);
  EXPECT_TRUE(e.e().brackets.valid);
  EXPECT_EQ(std::get<0>(first), std::get<0>(e.e().enclosingBrackets(5)));
}

TEST(EditorFolding, Blocks) {
  Ed e("func f() {\n  a\n  b\n}\nfunc g() {\n}\n", {{0, 0}}, "Go");
  e.s.ensure();
  EXPECT_EQ(e.e().foldEnd(0), (std::pair<int64_t, bool>{2, true}));
  EXPECT_FALSE(e.e().foldEnd(4).second);  // the '}' on the next line
  // A '{' in a trailing comment does not open a block; indentation still folds.
  Ed c("x := 1 // {\n  y\nz", {{0, 0}}, "Go");
  c.s.ensure();
  EXPECT_EQ(c.e().trailingOpener(0, "x := 1 // {").second, false);
  EXPECT_EQ(c.e().foldEnd(0), (std::pair<int64_t, bool>{1, true}));
  // Indentation: blank lines after the block stay out.
  Ed py("if x:\n    a\n    b\n\nz", {{0, 0}}, "Python");
  py.s.ensure();
  EXPECT_EQ(py.e().foldEnd(0), (std::pair<int64_t, bool>{2, true}));
  // Imports.
  Ed im("import a\nimport b\nimport c\n\nx = 1", {{0, 0}}, "Python");
  im.s.ensure();
  EXPECT_EQ(im.e().foldEnd(0), (std::pair<int64_t, bool>{2, true}));
  // The group folds from its first import only.
  EXPECT_FALSE(im.e().foldable(1));
  Ed lone("import a", {{0, 0}}, "Python");
  lone.s.ensure();
  EXPECT_FALSE(lone.e().foldEnd(0).second);
  im.s.FoldImports();
  EXPECT_EQ(im.s.Folded(), (std::vector<int64_t>{0}));
}

TEST(EditorFolding, Operations) {
  const std::string text = "a {\n  b {\n    c\n    d\n  }\n  e\n}\nz";
  Ed e(text, {{13, 13}}, "Go");  // on "c"
  EXPECT_TRUE(e.s.Run(Fold));
  EXPECT_EQ(e.e().folds, (std::vector<fold>{{1, 3}}));
  EXPECT_EQ(e.s.Cursor(), 9);  // out of the hidden lines, to the end of the header
  EXPECT_TRUE(e.s.Run(Fold));  // the next block out
  EXPECT_EQ(e.e().folds.back(), (fold{0, 5}));
  EXPECT_TRUE(e.s.Run(UnfoldRecursive));
  EXPECT_TRUE(e.e().folds.empty());
  EXPECT_TRUE(e.s.Run(FoldLevel2));
  EXPECT_EQ(e.e().folds, (std::vector<fold>{{1, 3}}));
  EXPECT_TRUE(e.s.Run(FoldAll));
  EXPECT_EQ(e.e().folds, (std::vector<fold>{{0, 5}, {1, 3}}));
  e.s.Select(5, 5);  // line 1
  EXPECT_TRUE(e.s.Run(Unfold));
  EXPECT_TRUE(e.e().folds.empty());  // both start at or contain line 1
  // State's Fold and Unfold act only when they would change something.
  e.s.Fold(1);
  e.s.Fold(1);
  EXPECT_EQ(e.s.Folded(), (std::vector<int64_t>{1}));
  e.s.Unfold(0);
  EXPECT_EQ(e.s.Folded(), (std::vector<int64_t>{1}));
  // Deleting the body drops the fold.
  e.s.Buffer->Edit({{9, 22, ""}});
  e.s.ensure();
  EXPECT_TRUE(e.s.Folded().empty());
}

}  // namespace
}  // namespace vexa::editor
