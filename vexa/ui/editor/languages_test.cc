/*
 * Checks the language registry through its public lookups and then through the objects behind
 * them. Table rows drive the lookups by path and by name, and a walk over the whole list checks
 * rules that hold across languages, such as unique extensions and shared bracket tables. The later
 * tests fetch a language by name and look inside it, casting its tokenizer to the concrete lexer
 * type or running one of its patterns on a sample line.
 */
#include "vexa/ui/editor/languages.h"

#include <gtest/gtest.h>

#include <set>

#include "vexa/ui/editor/lexer.h"
#include "vexa/ui/editor/lexers.h"

namespace vexa::editor {
namespace {

// Turns a failed lookup into text, so a null result can sit in the tables as an ordinary expected
// value and the comparison is by string content.
std::string nameOf(const Language* l) { return l ? l->Name : "none"; }

// Base names match whole and case-sensitively, while extensions ignore case: "MAKEFILE" finds
// nothing, but "src/app.GO" is looked up as ".go". Only the last extension counts, so
// "archive.tar.gz" is tried as ".gz". A backslash separates directories just as a slash does.
TEST(Languages, LookupByPath) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"src/app.GO", "Go"},          {"MAKEFILE", "none"},          {"makefile", "Makefile"},
      {"Makefile", "Makefile"},      {"C:\\proj\\Dockerfile", "Dockerfile"}, {"Dockerfile.dev", "none"},
      {"tsconfig.json", "JSON"},     {"x/.zshrc", "Shell"},         {".bashrc", "Shell"},
      {"README", "Markdown"},        {"readme", "none"},            {"", "none"},
      {"dir/", "none"},              {"archive.tar.gz", "none"},    {"x.h", "C"},
      {"x.m", "C++"},                {"x.mm", "C++"},               {"x.svg", "XML"},
      {"x.R", "R"},                  {"a/b/Cargo.lock", "TOML"},    {"/", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(nameOf(LanguageFor(c.path)), c.want) << c.path;
}

// Surrounding blanks and letter case don't matter here: "  Python " and "PY" both reach Python.
// Blank input gives null.
TEST(Languages, LookupByName) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"  Python ", "Python"}, {"py", "Python"},   {"PY", "Python"},    {"pyi", "Python"}, {"", "none"},
      {"   ", "none"},         {"objective-c", "C++"}, {"cc", "C++"},   {"h", "C"},        {"cs", "C#"},
      {"vue", "HTML"},         {"svg", "XML"},     {"ksh", "Shell"},    {"console", "Shell"}, {"jsonc", "JSON"},
      {"text", "none"},        {"yml", "YAML"},    {"TypeScript", "TypeScript"}, {"golang", "Go"},
  };
  for (const auto& c : cases) EXPECT_EQ(nameOf(LanguageNamed(c.name)), c.want) << c.name;
  EXPECT_EQ(languageAlias("patch"), "diff");
  // The alias step does no case folding itself, so a caller has to lower-case the name first.
  EXPECT_EQ(languageAlias("Patch"), "Patch");
}

TEST(Languages, Registry) {
  const auto& list = Languages();
  ASSERT_EQ(list.size(), 32u);
  // Compares addresses, so a rebuilt list with equal contents would fail.
  EXPECT_EQ(&Languages(), &list);
  EXPECT_EQ(list[0]->Name, "Go");
  EXPECT_EQ(list[31]->Name, "Zig");
  size_t exts = 0, files = 0;
  // Holds extensions and file names together; the "file:" prefix keeps the two kinds apart, since
  // extensions start with a dot. A repeated entry makes insert return false, which would mean two
  // claims on one lookup key.
  std::set<std::string> seen;
  for (const Language* l : list) {
    ASSERT_NE(l->Tokenizer, nullptr) << l->Name;
    EXPECT_TRUE(l->TabSize == 2 || l->TabSize == 4) << l->Name;
    for (const auto& e : l->Extensions) {
      EXPECT_TRUE(seen.insert(e).second) << e;
      EXPECT_EQ(e[0], '.');
    }
    for (const auto& f : l->Filenames) EXPECT_TRUE(seen.insert("file:" + f).second) << f;
    exts += l->Extensions.size();
    files += l->Filenames.size();
    if (l->Name != "HTML" && l->Name != "XML" && l->Name != "Diff") {
      // Pointer equality: these languages must share one bracket table, not hold equal copies.
      EXPECT_EQ(l->Brackets, list[0]->Brackets);
    }
    for (const auto& p : l->AutoClose) {
      // A pair whose opener equals its closer, such as a quote, must list two token kinds that
      // suppress closing; true bracket pairs list none.
      bool quote = p.Open == p.Close;
      EXPECT_EQ(p.NotIn.size(), quote ? 2u : 0u) << l->Name;
    }
  }
  // Exact totals over all languages, so adding or removing an extension or file name means
  // updating these numbers too.
  EXPECT_EQ(exts, 95u);
  EXPECT_EQ(files, 27u);

  const Language* diff = LanguageNamed("diff");
  EXPECT_TRUE(diff->Brackets->empty());
  EXPECT_TRUE(diff->AutoClose.empty());
  EXPECT_TRUE(diff->LineComment.empty() && diff->BlockComment.first.empty());
  EXPECT_FALSE(diff->Imports || diff->IncreaseIndent || diff->DecreaseIndent);
  const Language* xml = LanguageNamed("xml");
  // Fatal on mismatch, because the next line indexes the first element.
  ASSERT_EQ(xml->Brackets->size(), 1u);
  EXPECT_EQ((*xml->Brackets)[0].Open, "<");
  EXPECT_EQ(LanguageNamed("markdown")->AutoClose.back().Open, "`");
}

// The four string lists built in loops keep their order; every form with embedded code sits
// where the line state can hold its frame.
TEST(Languages, GeneratedStringLists) {
  struct Case {
    const char* lang;
    size_t count;
    const char* first;  // prefix + open of the first entry
    const char* last;
  } cases[] = {
      {"python", 68, "f\"\"\"", "bR'"},
      {"scala", 10, "s\"\"\"", "`"},
      {"dart", 8, "\"\"\"", "r'"},
      {"r", 16, "\"", "R'{"},
  };
  for (const auto& c : cases) {
    // The cast gives null for a tokenizer of another type, and the assertion below stops the test
    // before it is dereferenced.
    auto* l = dynamic_cast<const lexer*>(LanguageNamed(c.lang)->Tokenizer);
    ASSERT_NE(l, nullptr) << c.lang;
    const auto& forms = *l->strings;
    ASSERT_EQ(forms.size(), c.count) << c.lang;
    EXPECT_EQ(forms.front().prefix + forms.front().open, c.first) << c.lang;
    EXPECT_EQ(forms.back().prefix + forms.back().open, c.last) << c.lang;
    for (size_t i = 0; i < forms.size(); ++i) {
      // The limit binds only forms that embed code: one at index 30 passes and one at 31 fails,
      // while plain forms may sit further on, as Python's 68 entries require.
      if (!forms[i].interpOpen.empty()) {
        EXPECT_LT(i, 31u) << c.lang;
      }
    }
  }
  // JavaScript and TypeScript share one list; HTML's script tokenizer is JavaScript's own.
  auto* js = dynamic_cast<const lexer*>(LanguageNamed("javascript")->Tokenizer);
  auto* ts = dynamic_cast<const lexer*>(LanguageNamed("typescript")->Tokenizer);
  EXPECT_EQ(js->strings, ts->strings);
  auto* html = dynamic_cast<const markupLexer*>(LanguageNamed("html")->Tokenizer);
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->script, js);
  EXPECT_NE(html->style, nullptr);
  auto* xml = dynamic_cast<const markupLexer*>(LanguageNamed("xml")->Tokenizer);
  // XML uses the same lexer type as HTML, with the html flag off and no embedded tokenizers.
  EXPECT_TRUE(!xml->html && !xml->script && !xml->style);
}

// Each row picks its pattern by pointer to member, so one loop covers all three optional fields.
// The JavaScript rows pin the keyword's edge: a quote may follow "import" directly, but a further
// letter may not.
TEST(Languages, Patterns) {
  struct Case {
    const char* lang;
    const std::optional<base::Regex> Language::*field;
    const char* text;
    bool want;
  } cases[] = {
      {"go", &Language::Imports, "import (", true},
      {"javascript", &Language::Imports, "import\"x\"", true},
      {"javascript", &Language::Imports, "imports", false},
      {"python", &Language::IncreaseIndent, "    def f(x):  # note", true},
      {"python", &Language::IncreaseIndent, "x = [", true},
      {"python", &Language::IncreaseIndent, "x = 1", false},
      {"rust", &Language::Imports, "pub(crate) use a::b;", true},
      {"c#", &Language::Imports, "global using static System.Math;", true},
      {"shell", &Language::DecreaseIndent, "  fi", true},
      {"ruby", &Language::IncreaseIndent, "items.each do |x|", true},
      {"lua", &Language::Imports, "local json = require \"json\"", true},
      {"html", &Language::IncreaseIndent, "<div class=\"a\">", true},
      {"zig", &Language::Imports, "const std = @import(\"std\");", true},
  };
  for (const auto& c : cases) {
    const auto& re = LanguageNamed(c.lang)->*c.field;
    // Stops before the match below would read an empty optional.
    ASSERT_TRUE(re.has_value()) << c.lang;
    EXPECT_EQ(re->Match(c.text), c.want) << c.lang << ": " << c.text;
  }
}

}  // namespace
}  // namespace vexa::editor
