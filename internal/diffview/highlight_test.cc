/*
 * Checks the path from stored lexer definitions to colour spans. The registry tests load the
 * definitions and look lexers up by name, file, MIME type and content; the highlight tests compare
 * spans at given byte ranges; the lexer tests drive the engine with small definitions of their
 * own. The lexer tables behind Highlight and HighlightLang live as long as the process, so a name
 * used in one test is still remembered in the next. A test that depends on a first lookup
 * therefore needs a name that no other test uses.
 */
#include "internal/diffview/highlight.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/diffview/registry.h"

namespace kelvo::diffview {
namespace {

// A final line feed ends the last line and does not open an empty one: "a\nb\n" gives "a" and "b",
// while "a\n\nb" keeps its empty middle line. An empty text gives no lines.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      if (start < text.size()) out.emplace_back(text.substr(start));
      break;
    }
    out.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// The class covering [start, end) of the line, or -1 when no single span covers it.
int classAt(const LineSpans& spans, size_t line, int start, int end) {
  // Plain text has no span, so -1 also stands for plain. A range that is covered only by two spans
  // side by side gives -1 as well.
  for (const auto& s : spans[line]) {
    if (s.Start <= start && end <= s.End) return s.Class;
  }
  return -1;
}

// Works on the stored files directly, without the registry, so a failure here points at the data
// or its unpacking rather than at a lexer.
TEST(RegistryTest, StoredDefinitions) {
  const auto& files = lexerFiles();
  EXPECT_EQ(files.Glob("*.xml.z").size(), 88u);
  auto dict = inflate(files, "dict.z", "");
  ASSERT_TRUE(dict) << dict.error().Message();
  EXPECT_EQ(dict->size(), 24576u);

  // The view is asked for "bash.xml" although the stored files match "*.xml.z": the caller uses
  // the plain name and gets the unpacked content, whose length is also the size reported by
  // Stat().
  deflateFS view(&files);
  auto f = view.Open("bash.xml");
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->name, "bash.xml");
  EXPECT_NE(f->content.find("<name>Bash</name>"), std::string::npos);
  auto info = f->Stat();
  EXPECT_EQ(info.size, static_cast<int64_t>(f->content.size()));
  // Octal 0444 is read permission for everyone and write permission for no one.
  EXPECT_EQ(info.mode, 0444u);
  EXPECT_FALSE(info.isDir);
  auto missing = view.Open("nope.xml");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("open nope.xml: ")) << missing.error().Message();
}

// Tokenising is what compiles a lexer's rules, so running every lexer once also proves that each
// definition compiles.
TEST(RegistryTest, EveryLexerLoadsAndTokenises) {
  const auto& reg = GetRegistry();
  // Three more lexers than the 88 stored definitions counted in the test above. Adding a
  // definition changes both numbers.
  EXPECT_EQ(reg.Lexers().size(), 88u + 3u);
  // Mixes comments, strings, numbers, markup and indented keys so that many kinds of rule get
  // tried. It ends in a line feed because a lexer with EnsureNL would otherwise add one, and the
  // joined tokens would no longer equal the sample.
  const std::string sample =
      "#!/bin/sh\n# comment\n// comment\nfunc main() { x = \"str\" + 'c' + 42 + 3.5; }\n<a b=\"c\">t</a>\n"
      "[section]\nkey = value\n  indented: [1, 2]\n";
  for (const auto& l : reg.Lexers()) {
    auto t = l->Tokenise(sample, "root");
    EXPECT_TRUE(t) << l->config().Name << ": " << t.error().Message();
    // Goes on to the next lexer, so that one run reports every lexer that fails.
    if (!t) continue;
    std::string back;
    for (const auto& tok : *t) back += tok.Value;
    // Tokens must give back the input byte for byte, since highlighting works out its offsets by
    // adding up token lengths.
    EXPECT_EQ(back, sample) << l->config().Name;
    EXPECT_EQ(t->back().Type, TokenType::EOFType);
  }
}

TEST(RegistryTest, Lookup) {
  const auto& reg = GetRegistry();
  struct Case {
    std::string key;
    std::string want;
  };
  // Covers the steps of Get: names and aliases as written, then in lower case, then file name
  // patterns. Each key must reach the lexer whose configured name is given beside it.
  const Case byName[] = {{"Go", "Go"}, {"golang", "Go"}, {"GO", "Go"}, {"go-template", "Go Template"},
                         {"YAML", "YAML"}, {"yml", "YAML"}, {"py", "Python"}, {"md", "markdown"},
                         {"Dockerfile", "Docker"}, {"c#", "C#"}, {"html", "HTML"}};
  for (const auto& c : byName) {
    auto l = reg.Get(c.key);
    ASSERT_TRUE(l) << c.key;
    EXPECT_EQ(l->config().Name, c.want) << c.key;
  }
  EXPECT_FALSE(reg.Get("no-such-language"));
  // Keys with directories, such as "a/b/main.go", show that just the part after the last slash is
  // matched.
  const Case byFile[] = {{"Makefile", "Makefile"}, {"src/x.rs", "Rust"}, {"a/b/main.go", "Go"},
                         {"README.md", "markdown"}, {"Dockerfile", "Docker"}, {"x.tsx", "TypeScript"}};
  for (const auto& c : byFile) {
    auto l = reg.Match(c.key);
    ASSERT_TRUE(l) << c.key;
    EXPECT_EQ(l->config().Name, c.want) << c.key;
  }
  const Case byMime[] = {{"text/x-gosrc", "Go"}, {"text/x-python", "Python"}, {"text/html", "HTML"}};
  for (const auto& c : byMime) {
    auto l = reg.MatchMimeType(c.key);
    ASSERT_TRUE(l) << c.key;
    EXPECT_EQ(l->config().Name, c.want) << c.key;
  }
  // The interpreter line alone has to be enough, because lexerFor passes nothing but the first
  // line to Analyse.
  auto sh = reg.Analyse("#!/usr/bin/env bash");
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->config().Name, "Bash");
  auto py = reg.Analyse("#!/usr/bin/python3");
  ASSERT_TRUE(py);
  EXPECT_EQ(py->config().Name, "Python");
  // Every lexer scores 0 on this text, and a score must be above 0 to be chosen, so the answer is
  // null.
  EXPECT_FALSE(reg.Analyse("just text"));
}

TEST(HighlightTest, LineAndByteLimits) {
  // 4096 bytes is the longest line accepted. One byte more, as in the next case, refuses the whole
  // text and not just that line.
  std::vector<std::string> ok = {"x := 1", std::string(4096, 'a')};
  EXPECT_TRUE(Highlight("limits.go", ok));
  std::vector<std::string> longLine = {"x := 1", std::string(4097, 'a')};
  EXPECT_FALSE(Highlight("limits.go", longLine));
  // 128 lines of 4096 bytes plus their line feeds pass 524,288.
  std::vector<std::string> big(128, std::string(4095, 'a'));
  // Each line counts 4095 bytes plus a line feed, so the total is 128 * 4096 = 524,288, exactly
  // the limit.
  EXPECT_TRUE(Highlight("limits.go", big));
  // Adds two bytes with its line feed, which makes 524,290.
  big.push_back("a");
  EXPECT_FALSE(Highlight("limits.go", big));
  // No lines at all is refused before a lexer is looked for.
  EXPECT_FALSE(Highlight("limits.go", {}));
}

TEST(HighlightTest, GoClasses) {
  auto lines = splitLines("//go:build linux\n// note\npackage main\nvar p = nil\nn := len(s)\n");
  auto spans = Highlight("x/main.go", lines);
  ASSERT_TRUE(spans);
  ASSERT_EQ(spans->size(), lines.size());
  // The whole 16-byte line is one span: a build constraint is coloured as Preproc, while the
  // ordinary comment on the next line is Comment.
  EXPECT_EQ((*spans)[0], (std::vector<Span>{{0, 16, Preproc}}));
  EXPECT_EQ((*spans)[1], (std::vector<Span>{{0, 7, Comment}}));
  EXPECT_EQ(classAt(*spans, 2, 0, 7), Keyword);
  EXPECT_EQ(classAt(*spans, 3, 0, 3), Keyword);
  EXPECT_EQ(classAt(*spans, 3, 8, 11), Number);  // nil
  EXPECT_EQ(classAt(*spans, 4, 2, 4), Operator);
  EXPECT_EQ(classAt(*spans, 4, 5, 8), Builtin);  // len
  EXPECT_EQ(classAt(*spans, 4, 8, 9), Punct);    // (
  for (const auto& line : *spans) {
    for (size_t i = 1; i < line.size(); ++i) {
      // Spans of a line come in order and do not overlap, so a reader can walk them once from left
      // to right.
      EXPECT_LE(line[i - 1].End, line[i].Start);
      // Adjacent spans of one class are merged.
      EXPECT_FALSE(line[i - 1].End == line[i].Start && line[i - 1].Class == line[i].Class);
    }
  }
}

// One or two telling ranges for each language. Offsets count bytes from 0 and leave out the end:
// in {"k": 12} the number takes bytes 6 and 7, written as 6, 8. Strings include their quotes.
TEST(HighlightTest, Languages) {
  struct Case {
    std::string path;
    std::string text;
    size_t line;
    int start, end;
    Class want;
  };
  const Case cases[] = {
      {"a.py", "def f(x):\n    return 'hi'\n", 0, 0, 3, Keyword},
      {"a.py", "def f(x):\n    return 'hi'\n", 1, 11, 15, String},
      {"a.c", "#include <stdio.h>\nint main(void) { return 0; }\n", 0, 0, 8, Preproc},
      {"a.c", "#include <stdio.h>\nint main(void) { return 0; }\n", 1, 0, 3, Type},
      {"a.rs", "fn main() { let x = 5; }\n", 0, 0, 2, Keyword},
      {"a.json", "{\"k\": 12}\n", 0, 6, 8, Number},
      {"a.html", "<p class=\"x\">t</p>\n", 0, 1, 2, Tag},
      {"a.html", "<p class=\"x\">t</p>\n", 0, 3, 8, Attr},
      {"Makefile", "all: build\n\tgo build ./...\n", 0, 0, 3, Func},
      {"Dockerfile", "FROM debian\nRUN echo hi\n", 0, 0, 4, Keyword},
      {"a.yaml", "key: \"v\"\n", 0, 5, 8, String},
      {"notes.md", "# Title\n", 0, 0, 7, Heading},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + ": " + c.text);
    auto spans = Highlight(c.path, splitLines(c.text));
    ASSERT_TRUE(spans);
    EXPECT_EQ(classAt(*spans, c.line, c.start, c.end), c.want);
  }
}

// The order of the calls matters: the text with "#!" has to come first, since it is what stores
// "deploy" in the cache.
TEST(HighlightTest, ShebangIsRememberedByName) {
  std::vector<std::string> lines = {"#!/bin/bash", "echo hi"};
  auto spans = Highlight("tools/deploy", lines);
  ASSERT_TRUE(spans);
  EXPECT_EQ(classAt(*spans, 0, 0, 11), Preproc);  // Bash types its "#!" line CommentPreproc
  EXPECT_EQ(classAt(*spans, 1, 0, 4), Builtin);
  // The name is now cached: a text without "#!" still gets the Bash lexer.
  auto again = Highlight("other/deploy", {"echo hi"});
  // The directory differs from the first call, but the cache key is the base name, "deploy" in
  // both.
  ASSERT_TRUE(again);
  EXPECT_FALSE(Highlight("tools/unknown-thing", {"plain words"}));
  // The name has a dot, so the "#!" line is not consulted and the unknown extension decides.
  EXPECT_FALSE(Highlight("file.nosuchext", {"#!/bin/bash"}));
}

TEST(HighlightTest, FencedLanguages) {
  // The name is put in lower case before the lookup, so "GO" and "go" share one cache entry.
  auto go = HighlightLang("GO", {"x := nil"});
  ASSERT_TRUE(go);
  EXPECT_EQ(classAt(*go, 0, 5, 8), Number);
  EXPECT_FALSE(HighlightLang("klingon-script", {"x"}));
  EXPECT_FALSE(HighlightLang("klingon-script", {"x"}));  // served from the miss set
  // 33 bytes is one over the longest language name accepted.
  EXPECT_FALSE(HighlightLang(std::string(33, 'a'), {"x"}));
  EXPECT_FALSE(HighlightLang("", {"x"}));
  // The miss set is bounded: 70 unknown names leave it working.
  for (int i = 0; i < 70; ++i) EXPECT_FALSE(HighlightLang("unknown" + std::to_string(i), {"x"}));
  // In a fresh process the miss above and unknown0 to unknown62 fill the set to 64, so unknown63
  // empties it first. Names that do resolve are kept in a different table and are not affected.
  EXPECT_TRUE(HighlightLang("python", {"def f(): pass"}));
}

// One markdown text goes through three lexers here: YAML between the "---" lines, markdown after
// them and, in the second text, Go inside the fence. Offsets must stay right across each change of
// lexer.
TEST(HighlightTest, MarkdownFrontMatterIsYAML) {
  auto lines = splitLines("---\ntitle: \"Hi\"\n---\n# Head\n");
  auto spans = Highlight("post.md", lines);
  ASSERT_TRUE(spans);
  EXPECT_EQ(classAt(*spans, 1, 7, 11), String);
  EXPECT_EQ(classAt(*spans, 3, 0, 6), Heading);
  auto fenced = Highlight("doc.md", splitLines("```go\nx := nil\n```\n"));
  ASSERT_TRUE(fenced);
  EXPECT_EQ(classAt(*fenced, 1, 5, 8), Number);
}

TEST(HighlightTest, FrontMatterSplit) {
  struct Case {
    std::string text;
    bool found;
    std::string front;
  };
  // The front part keeps both "---" lines and its own line endings, CRLF included. The closing
  // line must end in a line feed, and a space after the opening dashes means there is no front
  // matter.
  const Case cases[] = {
      {"---\na: 1\n---\nrest", true, "---\na: 1\n---\n"},
      {"---\r\na: 1\r\n---\r\nrest", true, "---\r\na: 1\r\n---\r\n"},
      {"---\na: 1\n---", false, ""},
      {"---\na: 1\n", false, ""},
      {"--- \na\n---\n", false, ""},
  };
  for (const auto& c : cases) {
    auto r = splitFrontmatter(c.text);
    EXPECT_EQ(r.has_value(), c.found) << c.text;
    if (r) {
      EXPECT_EQ(r->first, c.front);
    }
  }
}

TEST(LexerTest, WordsAndHostileText) {
  // Longest first, with equal lengths in the order given, and the dot escaped so that it matches
  // just a dot.
  EXPECT_EQ(Words("", "\\b", {"in", "int", "a.b"}), "(int|a\\.b|in)\\b");
  // A pattern that backtracks catastrophically fails the tokenising instead of hanging.
  Config c;
  c.Name = "Bad";
  // The second rule could lex this text one character at a time, so a failed result shows that
  // hitting the match limit ends the tokenising and does not fall through to the next rule.
  RegexLexer bad(c, []() -> base::Result<Rules> {
    Rules r;
    r["root"] = {Rule{"(\\w+\\s?)+$", TokenOf(TokenType::Keyword), {}, 0, {}, {}},
                 Rule{"[\\s\\S]", TokenOf(TokenType::Text), {}, 0, {}, {}}};
    return r;
  });
  // The "!" keeps "$" from matching, which makes the engine try the many ways of splitting 64
  // letters between the nested repeats.
  auto t = bad.Tokenise(std::string(64, 'a') + "!", "root");
  EXPECT_FALSE(t);
  // Rule failures are errors, not crashes.
  RegexLexer broken(c, []() -> base::Result<Rules> {
    Rules r;
    r["root"] = {Rule{"(unclosed", TokenOf(TokenType::Text), {}, 0, {}, {}}};
    return r;
  });
  // Building the lexer reports nothing; the pattern is compiled on the first Tokenise, and that is
  // where the error appears.
  EXPECT_FALSE(broken.Tokenise("x", "root"));
}

// A lexer from a definition written in the engine's format.
std::shared_ptr<RegexLexer> xmlLexer(std::string xml) {
  // The callback stands in for opening a file: it ignores the name it is asked for and returns the
  // given text.
  auto l = NewXMLLexer([xml](std::string_view) -> base::Result<std::string> { return xml; }, "t.xml");
  EXPECT_TRUE(l) << l.error().Message();
  return *l;
}

std::vector<TokenType> typesOf(const Tokens& tokens) {
  std::vector<TokenType> out;
  for (const auto& t : tokens) out.push_back(t.Type);
  return out;
}

TEST(LexerTest, StackDirectivesAsDefinitionsWriteThem) {
  auto l = xmlLexer(R"(<lexer><config><name>T</name></config><rules>
    <state name="root">
      <rule pattern="a"><token type="Keyword"/><push state="x" state="y"/></rule>
      <rule pattern="\n"><token type="TextWhitespace"/></rule>
      <rule pattern="\{"><token type="Punctuation"/><push/></rule>
      <rule pattern="\}"><token type="Punctuation"/><pop depth="1"/></rule>
      <rule pattern="."><token type="Text"/></rule>
    </state>
    <state name="x">
      <rule pattern="b"><token type="NameTag"/><pop depth="1"/></rule>
    </state>
    <state name="y">
      <rule pattern="b"><token type="LiteralString"/><push state="#pop" state="z"/></rule>
      <rule pattern="c"><token type="LiteralNumber"/><push/></rule>
      <rule pattern="d"><token type="Operator"/><pop depth="1"/></rule>
    </state>
    <state name="z">
      <rule pattern="b"><token type="Comment"/><push state="#pop"/></rule>
    </state>
  </rules></lexer>)");
  using TT = TokenType;
  struct Case {
    std::string text;
    std::vector<TT> want;
  };
  // Stacks for "acdbbbb": a gives root x y, c gives root x y y, d gives root x y, b swaps y for z,
  // b drops z, b in x pops to root, and the last b is plain Text there.
  const Case cases[] = {
      // Pushes x then y; c pushes y again and d pops it; "#pop" and z apply in order.
      {"acdbbbb", {TT::Keyword, TT::LiteralNumber, TT::Operator, TT::LiteralString, TT::Comment, TT::NameTag,
                   TT::Text, TT::EOFType}},
      // A line feed no rule of y takes is lexed again from root.
      {"a\nb", {TT::Keyword, TT::TextWhitespace, TT::Text, TT::EOFType}},
      // Popping never removes the first state.
      {"}}b", {TT::Punctuation, TT::Punctuation, TT::Text, TT::EOFType}},
  };
  for (const auto& c : cases) {
    auto t = l->Tokenise(c.text, "root");
    ASSERT_TRUE(t) << c.text << ": " << t.error().Message();
    EXPECT_EQ(typesOf(*t), c.want) << c.text;
  }
  // Far more pushes than the stack holds still lex, and pops still work near the top.
  std::string deep = std::string(5000, '{') + "}}a" + "\n";
  // Each "{" pushes root again, and the stack stops growing at 256 entries. Two pops then leave
  // 254, still in root, where "a" is a Keyword.
  auto t = l->Tokenise(deep, "root");
  ASSERT_TRUE(t) << t.error().Message();
  // The 5000 opening and two closing braces are tokens 0 to 5001, so "a" is token 5002.
  EXPECT_EQ((*t)[5002].Type, TT::Keyword);
}

// Real-shaped source: the block is repeated up to about `bytes`, and the checked span is looked
// for in the last copy, which a lexer that gave up on deep nesting would not reach.
TEST(HighlightTest, LongRealShapedFiles) {
  struct Case {
    std::string path;
    std::string block;
    size_t bytes;
    size_t line;  // in the block
    int start, end;
    Class want;
  };
  const Case cases[] = {
      {"big.cc",
       "namespace app {\n"
       "static const int table[] = {1, 2, 3};\n"
       "struct Point { int x = 0; int y{0}; };\n"
       "int area(const Point& p) {\n"
       "  if (p.x > 0) { return p.x * p.y; }\n"
       "  std::vector<int> v{1, 2};\n"
       "  return static_cast<int>(v.size());  // size\n"
       "}\n"
       "}  // namespace app\n",
       500000, 1, 13, 16, Type},
      {"init.c", "int a[] = {1};\n", 40000, 0, 0, 3, Type},
      {"opt.tcl",
       "proc OptKeyParse {descKey arglist} {\n"
       "    set desc [OptKeyGetDesc $descKey]\n"
       "    if {[string equal [lindex $arglist 0] \"-help\"]} {\n"
       "        return -code error [OptError \"Usage information:\" $desc 1]\n"
       "    }\n"
       "    OptDoAll desc arglist\n"
       "}\n",
       500000, 0, 0, 4, Keyword},
      {"app.js",
       "const re = /a+b/g;\n"
       "function f(x) { return x.replace(re, \"y\"); }\n"
       "if (a / b > c) { x = [1, 2]; }\n"
       "class K extends Base { constructor() { super(); this.v = `t${x}`; } }\n",
       300000, 1, 16, 22, Keyword},
      {"sum.awk",
       "BEGIN { FS = \":\"; total = 0 }\n"
       "/^[a-z]+/ { if ($3 > 10) { total += $3 / 2 } else { n++ } }\n"
       "END { printf \"%d %d\\n\", total, n }\n",
       100000, 1, 0, 9, String},
      {"build.bat",
       "@echo off\n"
       "for /f \"tokens=*\" %%a in ('dir /b') do (\n"
       "  if exist %%a echo found %%a\n"
       ")\n"
       "set /a n=%n%+1\n",
       100000, 4, 0, 3, Keyword},
      {"run.sh",
       "for i in 1 2 3; do\n"
       "  if [ \"$i\" -gt 1 ]; then echo \"n=$i\"; fi\n"
       "done\n"
       "f() { local x=${1:-none}; printf '%s\\n' \"$x\"; }\n",
       100000, 0, 0, 3, Keyword},
      {"lib.rs",
       "impl Point {\n"
       "    pub fn area(&self) -> i64 { let v = vec![1, 2]; self.x * self.y + v.len() as i64 }\n"
       "}\n",
       100000, 1, 4, 7, Keyword},
      {"tool.py",
       "class Tool(Base):\n"
       "    \"\"\"Doc.\"\"\"\n"
       "    def run(self, xs=[1, 2], **kw):\n"
       "        return {k: v for k, v in kw.items() if v}  # map\n",
       100000, 2, 4, 7, Keyword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text;
    size_t copies = 0;
    // Whole blocks only, as many as fit: the 15-byte init.c line goes 2666 times into 40,000
    // bytes. The sizes stay under the 524,288-byte limit of Highlight.
    while (text.size() + c.block.size() <= c.bytes) {
      text += c.block;
      ++copies;
    }
    auto lines = splitLines(text);
    auto spans = Highlight(c.path, lines);
    ASSERT_TRUE(spans);
    // Exact, because each block ends in a line feed and so no line is shared by two copies.
    size_t perBlock = lines.size() / copies;
    EXPECT_EQ(classAt(*spans, (copies - 1) * perBlock + c.line, c.start, c.end), c.want);
  }
}

// Odd threads ask for the same twenty file names and even threads for one language, so first
// lookups, cache writes and the first compile of a lexer can all meet.
TEST(HighlightTest, ConcurrentUse) {
  std::vector<std::thread> ts;
  std::atomic<int> bad{0};
  for (int i = 0; i < 6; ++i) {
    ts.emplace_back([&, i] {
      for (int k = 0; k < 20; ++k) {
        auto s = (i % 2) ? Highlight("c" + std::to_string(k) + ".go", {"var x = 1"})
                         : HighlightLang("rust", {"fn main() {}"});
        // The threads just count failures; the check is made once they have been joined.
        if (!s) bad++;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace kelvo::diffview
