// Real files from Debian packages through every tokenizer that fits them, checked against
// reference readers where one exists (cmark-gfm for markdown blocks, Python's json and tomllib).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/lexers.h"

namespace vexa::editor {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, so the byte offsets in tokens fit the text. A
// path that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The files of a kind that are installed; the packages are in the setup list, so none
// missing means the machine is not set up.
std::vector<std::string> present(std::initializer_list<const char*> paths) {
  // Skips missing paths and keeps the order of the rest. The result may be empty, which each
  // caller turns into a failed assertion rather than a test that passes over nothing.
  std::vector<std::string> out;
  for (const char* p : paths) {
    if (fs::exists(p)) out.emplace_back(p);
  }
  return out;
}

// Splits at "\n" and drops it; a carriage return stays part of its line. A final newline adds no
// empty last line: "a\nb\n" gives two lines, "a\n\nb" three. The tests index tokens, states and
// text by the same line number, so all of them must be split here.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

// The tokens of line i are toks[i]. There is one more state than there are lines, so states[i + 1]
// can be read for every line.
struct lexed {
  std::vector<Tokens> toks;
  std::vector<uint64_t> states;  // at the start of each line, and after the last
};

// Feeds the state each line returns into the next line, starting from 0, which is how a construct
// spanning several lines is carried on. Lines must therefore be tokenized in order, from the top.
lexed lexAll(const Language& l, const std::string& text) {
  lexed out;
  uint64_t st = 0;
  for (const std::string& line : lines(text)) {
    out.states.push_back(st);
    Tokens t;
    st = l.Tokenizer->Tokenize(line, st, t);
    out.toks.push_back(std::move(t));
  }
  // Even an empty text gets this one state, with no token lines beside it.
  out.states.push_back(st);
  return out;
}

// Runs a reference reader and returns its standard output. A failure is recorded without ending
// the test: the caller goes on with an empty string, so its comparisons may fail as well.
std::string run(std::vector<std::string> argv) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto r = base::RunProcess(spec);
  // Two cases fail here: no result at all, reported by its error message, and a process that ran
  // but did not succeed, reported by what it wrote to stderr.
  if (!r || !r->Success()) {
    ADD_FAILURE() << spec.argv[0] << " failed: " << (r ? r->stderr_data : r.error().Message());
    return "";
  }
  return r->stdout_data;
}

// There is no reference reader here, only rules that hold for any language: token ends stay inside
// the line and rise strictly, and neighbouring tokens differ in kind.
TEST(RealFiles, EveryTokenizerCopes) {
  struct Kind {
    const char* lang;
    std::vector<std::string> files;
  } kinds[] = {
      {"python", present({"/usr/lib/python3.11/argparse.py", "/usr/lib/python3.11/json/decoder.py"})},
      {"c", present({"/usr/include/stdio.h", "/usr/include/stdlib.h", "/usr/include/expat.h"})},
      {"go", present({"/usr/share/gocode/src/github.com/alecthomas/chroma/v2/lexer.go",
                      "/usr/share/gocode/src/github.com/alecthomas/chroma/v2/regexp.go"})},
      {"shell", present({"/usr/bin/bashbug", "/usr/bin/gettext.sh"})},
      {"markdown", present({"/usr/share/doc/git/README.md", "/usr/share/doc/libglib2.0-0/README.md"})},
      {"html", present({"/usr/share/doc/libexpat1-dev/expat.html/reference.html",
                        "/usr/share/doc/libxslt1-dev/gtk-doc/html/libexslt/general.html"})},
      {"xml", present({"/usr/share/gocode/src/github.com/alecthomas/chroma/v2/lexers/embedded/python.xml",
                       "/usr/share/gocode/src/github.com/alecthomas/chroma/v2/lexers/embedded/html.xml"})},
      {"json", present({"/usr/share/cmake-3.25/Templates/MSBuild/FlagTables/v142_CL.json"})},
      {"toml", present({"/usr/share/doc/libtomlplusplus-dev/examples/example.toml"})},
  };
  for (const auto& k : kinds) {
    ASSERT_FALSE(k.files.empty()) << "no " << k.lang << " file: run ./dev setup";
    const Language* l = LanguageNamed(k.lang);
    for (const std::string& f : k.files) {
      lexed x = lexAll(*l, readFile(f));
      auto ls = lines(readFile(f));
      for (size_t i = 0; i < x.toks.size(); ++i) {
        const Tokens& t = x.toks[i];
        for (size_t j = 0; j < t.size(); ++j) {
          // End is exclusive, so a token may end exactly at the line's size.
          ASSERT_LE(t[j].End, static_cast<int>(ls[i].size())) << f << ":" << i + 1;
          if (j) {
            // A token stores no start; it begins where the one before it ends. Equal ends would
            // mean an empty token, falling ends a negative length.
            ASSERT_LT(t[j - 1].End, t[j].End) << f << ":" << i + 1;
            // Two neighbours of one kind should have been a single run.
            ASSERT_NE(t[j - 1].Kind, t[j].Kind) << f << ":" << i + 1;
          }
        }
      }
    }
  }
}

// Top-level ATX headings and fenced code blocks start and end where cmark-gfm says.
TEST(RealFiles, MarkdownBlocksAgreeWithCmark) {
  auto cmark = base::LookPath("cmark-gfm");
  ASSERT_TRUE(cmark) << "cmark-gfm is not installed: run ./dev setup";
  auto files = present({"/usr/share/doc/git/README.md", "/usr/share/doc/libglib2.0-0/README.md",
                        "/usr/share/doc/libtasn1-6/README.md", "/usr/share/doc/libcbor0.8/README.md"});
  ASSERT_FALSE(files.empty());
  const Language* md = LanguageNamed("markdown");
  for (const std::string& f : files) {
    std::string text = readFile(f);
    auto ls = lines(text);
    std::string xml = run({*cmark, "--to", "xml", "--sourcepos", f});
    // Children of the document are indented by two spaces.
    std::set<int> wantHeadings, wantFences;
    for (const std::string& x : lines(xml)) {
      int a = 0, b = 0, c = 0, d = 0;
      // The reader counts lines from 1, hence a - 1. The "#" test leaves out headings written by
      // underlining, which have no marker on their first line.
      if (std::sscanf(x.c_str(), "  <heading sourcepos=\"%d:%d-%d:%d\"", &a, &b, &c, &d) == 4 &&
          ls[static_cast<size_t>(a - 1)].starts_with("#")) {
        wantHeadings.insert(a);
      }
      if (std::sscanf(x.c_str(), "  <code_block sourcepos=\"%d:%d-%d:%d\"", &a, &b, &c, &d) == 4 && b == 1 &&
          (ls[static_cast<size_t>(a - 1)].starts_with("```") || ls[static_cast<size_t>(a - 1)].starts_with("~~~"))) {
        wantFences.insert(a);
        wantFences.insert(c);
      }
    }
    lexed x = lexAll(*md, text);
    std::set<int> gotHeadings, gotFences;
    for (size_t i = 0; i < ls.size(); ++i) {
      bool inFence = x.states[i] & mdFence;
      bool nextFence = x.states[i + 1] & mdFence;
      // The fence test keeps a "#" comment inside a code block from counting as a heading. The
      // heading must also be the only token of its line.
      if (!inFence && ls[i].starts_with("#") && x.toks[i].size() == 1 && x.toks[i][0].Kind == TokenHeading) {
        gotHeadings.insert(static_cast<int>(i + 1));
      }
      if (inFence != nextFence && (ls[i].starts_with("```") || ls[i].starts_with("~~~"))) {
        gotFences.insert(static_cast<int>(i + 1));
      }
    }
    EXPECT_EQ(gotHeadings, wantHeadings) << f;
    EXPECT_EQ(gotFences, wantFences) << f;
  }
}

// The text of every run of one kind, quotes and all.
std::vector<std::string> runsOf(const Language& l, const std::string& text, TokenKind k) {
  // Cuts each piece from the previous token's end to its own. A construct that spans lines comes
  // out as one piece per line.
  std::vector<std::string> out;
  lexed x = lexAll(l, text);
  auto ls = lines(text);
  for (size_t i = 0; i < ls.size(); ++i) {
    // Ends are relative to the line, so the start goes back to 0 for each one.
    int prev = 0;
    for (const Token& t : x.toks[i]) {
      if (t.Kind == k) out.push_back(ls[i].substr(static_cast<size_t>(prev), static_cast<size_t>(t.End - prev)));
      prev = t.End;
    }
  }
  return out;
}

TEST(RealFiles, JsonKeysAgreeWithPython) {
  auto files = present({"/usr/share/cmake-3.25/Templates/MSBuild/FlagTables/v142_CL.json",
                        "/usr/share/cmake-3.25/Templates/MSBuild/FlagTables/v10_CSharp.json"});
  ASSERT_FALSE(files.empty());
  // The hook receives the pairs of each object before they become a dict, so repeated keys
  // survive. Leaving non-ASCII characters unescaped keeps them as the file would spell them.
  for (const std::string& f : files) {
    // Every key of every object, in document order, as JSON text.
    std::string want = run({"python3", "-c",
                            "import json,sys\n"
                            "keys=[]\n"
                            "json.load(open(sys.argv[1]),object_pairs_hook=lambda p:keys.extend(k for k,_ in p))\n"
                            "print('\\n'.join(json.dumps(k,ensure_ascii=False) for k in keys))",
                            f});
    std::string got;
    for (const std::string& k : runsOf(*LanguageNamed("json"), readFile(f), TokenProperty)) got += k + "\n";
    // Python reports inner objects first; compare as sorted lists.
    auto sorted = [](std::string s) {
      auto v = lines(s);
      std::sort(v.begin(), v.end());
      return v;
    };
    // Sorting, rather than using sets, keeps duplicates: a key used twice must be found twice.
    EXPECT_EQ(sorted(got), sorted(want)) << f;
  }
}

// The check runs one way: each header or key the tokenizer colours must be a path that tomllib
// knows. The paths tomllib reads are not required to be found in turn.
TEST(RealFiles, TomlHeadersAndKeysAgreeWithTomllib) {
  auto files = present({"/usr/share/doc/libtomlplusplus-dev/examples/example.toml",
                        "/usr/share/doc/libtomlplusplus-dev/examples/merge_base.toml",
                        "/usr/lib/node_modules/npm/node_modules/node-gyp/gyp/pyproject.toml"});
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) {
    // Every table and key path that tomllib reads, joined by ".", one per line.
    std::string paths = run({"python3", "-c",
                             "import tomllib,sys\n"
                             "out=set()\n"
                             "def walk(v,p):\n"
                             "  if isinstance(v,dict):\n"
                             "    for k,x in v.items(): out.add(p+(k,)); walk(x,p+(k,))\n"
                             "  elif isinstance(v,list):\n"
                             "    for x in v: walk(x,p)\n"
                             "walk(tomllib.load(open(sys.argv[1],'rb')),())\n"
                             "print('\\n'.join('.'.join(p) for p in out))",
                             f});
    std::set<std::string> want;
    for (const std::string& p : lines(paths)) want.insert(p);
    const Language* toml = LanguageNamed("toml");
    std::string text = readFile(f);
    lexed x = lexAll(*toml, text);
    auto ls = lines(text);
    // Reduces a header or key to the form of the joined paths: "[[ a.b ]]" and "a . b" lose
    // brackets and blanks and become "a.b". Quotes stay.
    auto clean = [](std::string s) {
      std::string out;
      for (char c : s) {
        if (c != ' ' && c != '\t' && c != '[' && c != ']') out += c;
      }
      return out;
    };
    // Holds the last header across lines, since keys belong to it until the next one. It is empty
    // before the first header, where keys have no prefix.
    std::string table;
    size_t found = 0;
    for (size_t i = 0; i < ls.size(); ++i) {
      int prev = 0;
      for (const Token& t : x.toks[i]) {
        std::string piece = ls[i].substr(static_cast<size_t>(prev), static_cast<size_t>(t.End - prev));
        prev = t.End;
        if (t.Kind == TokenType) {
          table = clean(piece);
          EXPECT_TRUE(want.count(table)) << f << ":" << i + 1 << " " << table;
          ++found;
        } else if (t.Kind == TokenProperty && x.states[i] == 0 && !piece.starts_with("{")) {
          // An inline table on a line of its own inside an array: the key rule colours from
          // its "{" (the line state does not know the array), which no reader names.
          std::string key = (table.empty() ? "" : table + ".") + clean(piece);
          // A key "color" below a header "[fruit]" is looked up as "fruit.color".
          EXPECT_TRUE(want.count(key)) << f << ":" << i + 1 << " " << key;
          ++found;
        }
      }
    }
    // Without this, a tokenizer that colours no header or key would pass, as the loop would check
    // nothing.
    EXPECT_GT(found, 0u) << f;
  }
}

}  // namespace
}  // namespace vexa::editor
