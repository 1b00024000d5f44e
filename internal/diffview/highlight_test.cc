#include "internal/diffview/highlight.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/diffview/registry.h"

namespace kelvo::diffview {
namespace {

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
  for (const auto& s : spans[line]) {
    if (s.Start <= start && end <= s.End) return s.Class;
  }
  return -1;
}

TEST(RegistryTest, StoredDefinitions) {
  const auto& files = lexerFiles();
  EXPECT_EQ(files.Glob("*.xml.z").size(), 88u);
  auto dict = inflate(files, "dict.z", "");
  ASSERT_TRUE(dict) << dict.error().Message();
  EXPECT_EQ(dict->size(), 24576u);

  deflateFS view(&files);
  auto f = view.Open("bash.xml");
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->name, "bash.xml");
  EXPECT_NE(f->content.find("<name>Bash</name>"), std::string::npos);
  auto info = f->Stat();
  EXPECT_EQ(info.size, static_cast<int64_t>(f->content.size()));
  EXPECT_EQ(info.mode, 0444u);
  EXPECT_FALSE(info.isDir);
  auto missing = view.Open("nope.xml");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("open nope.xml: ")) << missing.error().Message();
}

TEST(RegistryTest, EveryLexerLoadsAndTokenises) {
  const auto& reg = GetRegistry();
  EXPECT_EQ(reg.Lexers().size(), 88u + 3u);
  const std::string sample =
      "#!/bin/sh\n# comment\n// comment\nfunc main() { x = \"str\" + 'c' + 42 + 3.5; }\n<a b=\"c\">t</a>\n"
      "[section]\nkey = value\n  indented: [1, 2]\n";
  for (const auto& l : reg.Lexers()) {
    auto t = l->Tokenise(sample, "root");
    EXPECT_TRUE(t) << l->config().Name << ": " << t.error().Message();
    if (!t) continue;
    std::string back;
    for (const auto& tok : *t) back += tok.Value;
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
  const Case byName[] = {{"Go", "Go"}, {"golang", "Go"}, {"GO", "Go"}, {"go-template", "Go Template"},
                         {"YAML", "YAML"}, {"yml", "YAML"}, {"py", "Python"}, {"md", "markdown"},
                         {"Dockerfile", "Docker"}, {"c#", "C#"}, {"html", "HTML"}};
  for (const auto& c : byName) {
    auto l = reg.Get(c.key);
    ASSERT_TRUE(l) << c.key;
    EXPECT_EQ(l->config().Name, c.want) << c.key;
  }
  EXPECT_FALSE(reg.Get("no-such-language"));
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
  auto sh = reg.Analyse("#!/usr/bin/env bash");
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->config().Name, "Bash");
  auto py = reg.Analyse("#!/usr/bin/python3");
  ASSERT_TRUE(py);
  EXPECT_EQ(py->config().Name, "Python");
  EXPECT_FALSE(reg.Analyse("just text"));
}

TEST(HighlightTest, LineAndByteLimits) {
  std::vector<std::string> ok = {"x := 1", std::string(4096, 'a')};
  EXPECT_TRUE(Highlight("limits.go", ok));
  std::vector<std::string> longLine = {"x := 1", std::string(4097, 'a')};
  EXPECT_FALSE(Highlight("limits.go", longLine));
  // 128 lines of 4096 bytes plus their line feeds pass 524,288.
  std::vector<std::string> big(128, std::string(4095, 'a'));
  EXPECT_TRUE(Highlight("limits.go", big));
  big.push_back("a");
  EXPECT_FALSE(Highlight("limits.go", big));
  EXPECT_FALSE(Highlight("limits.go", {}));
}

TEST(HighlightTest, GoClasses) {
  auto lines = splitLines("//go:build linux\n// note\npackage main\nvar p = nil\nn := len(s)\n");
  auto spans = Highlight("x/main.go", lines);
  ASSERT_TRUE(spans);
  ASSERT_EQ(spans->size(), lines.size());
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
      EXPECT_LE(line[i - 1].End, line[i].Start);
      // Adjacent spans of one class are merged.
      EXPECT_FALSE(line[i - 1].End == line[i].Start && line[i - 1].Class == line[i].Class);
    }
  }
}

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

TEST(HighlightTest, ShebangIsRememberedByName) {
  std::vector<std::string> lines = {"#!/bin/bash", "echo hi"};
  auto spans = Highlight("tools/deploy", lines);
  ASSERT_TRUE(spans);
  EXPECT_EQ(classAt(*spans, 0, 0, 11), Preproc);  // Bash types its "#!" line CommentPreproc
  EXPECT_EQ(classAt(*spans, 1, 0, 4), Builtin);
  // The name is now cached: a text without "#!" still gets the Bash lexer.
  auto again = Highlight("other/deploy", {"echo hi"});
  ASSERT_TRUE(again);
  EXPECT_FALSE(Highlight("tools/unknown-thing", {"plain words"}));
  EXPECT_FALSE(Highlight("file.nosuchext", {"#!/bin/bash"}));
}

TEST(HighlightTest, FencedLanguages) {
  auto go = HighlightLang("GO", {"x := nil"});
  ASSERT_TRUE(go);
  EXPECT_EQ(classAt(*go, 0, 5, 8), Number);
  EXPECT_FALSE(HighlightLang("klingon-script", {"x"}));
  EXPECT_FALSE(HighlightLang("klingon-script", {"x"}));  // served from the miss set
  EXPECT_FALSE(HighlightLang(std::string(33, 'a'), {"x"}));
  EXPECT_FALSE(HighlightLang("", {"x"}));
  // The miss set is bounded: 70 unknown names leave it working.
  for (int i = 0; i < 70; ++i) EXPECT_FALSE(HighlightLang("unknown" + std::to_string(i), {"x"}));
  EXPECT_TRUE(HighlightLang("python", {"def f(): pass"}));
}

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
  EXPECT_EQ(Words("", "\\b", {"in", "int", "a.b"}), "(int|a\\.b|in)\\b");
  // A pattern that backtracks catastrophically fails the tokenising instead of hanging.
  Config c;
  c.Name = "Bad";
  RegexLexer bad(c, []() -> base::Result<Rules> {
    Rules r;
    r["root"] = {Rule{"(\\w+\\s?)+$", TokenOf(TokenType::Keyword), {}, 0, {}, {}},
                 Rule{"[\\s\\S]", TokenOf(TokenType::Text), {}, 0, {}, {}}};
    return r;
  });
  auto t = bad.Tokenise(std::string(64, 'a') + "!", "root");
  EXPECT_FALSE(t);
  // Rule failures are errors, not crashes.
  RegexLexer broken(c, []() -> base::Result<Rules> {
    Rules r;
    r["root"] = {Rule{"(unclosed", TokenOf(TokenType::Text), {}, 0, {}, {}}};
    return r;
  });
  EXPECT_FALSE(broken.Tokenise("x", "root"));
}

TEST(HighlightTest, ConcurrentUse) {
  std::vector<std::thread> ts;
  std::atomic<int> bad{0};
  for (int i = 0; i < 6; ++i) {
    ts.emplace_back([&, i] {
      for (int k = 0; k < 20; ++k) {
        auto s = (i % 2) ? Highlight("c" + std::to_string(k) + ".go", {"var x = 1"})
                         : HighlightLang("rust", {"fn main() {}"});
        if (!s) bad++;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace kelvo::diffview
