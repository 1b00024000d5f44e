/*
 * Builds the process-wide lexer registry out of compressed lexer definitions plus the Go and
 * Markdown lexers written here in code. GetRegistry unpacks each stored definition through
 * deflateFS, which inflates it against a shared dictionary, then adjusts its config and registers
 * it. registerCodedLexers runs afterwards with the same open function, since the Go lexer wraps a
 * second copy of the template definition. The dictionary is held across both steps and dropped at
 * the end. Tokenising is left to RegexLexer, while markdownLexer adds a front matter step before
 * it.
 */
#include "internal/diffview/registry.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/file.h"
#include "base/once.h"

namespace kelvo::diffview {
namespace {

// Trailing slashes go first, so "a/b//" gives "b". A run of slashes shrinks to a single "/", which
// is returned as it is, and an empty name gives ".".
std::string lastElement(std::string_view name) {
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (name.empty()) return ".";
  if (name == "/") return "/";
  size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Content analysers for the stored definitions, which carry none: the "#!" line of scripts.
struct Shebang {
  // Compared for exact equality with the loaded lexer's config Name, case included; an entry that
  // equals none has no effect.
  const char* lexer;
  const char* pattern;
};
// The Bash pattern needs a slash before the shell name, with an optional "env" between:
// "#!/usr/bin/env bash" and "#!/bin/sh" both match. The others only need the word somewhere after
// "#!". In "python3.11" the optional groups take "3" and ".11", so the closing \b still holds.
constexpr Shebang kShebangs[] = {
    {"Bash", R"(^#!.*/(?:env\s+)?(?:bash|zsh|sh|ksh|dash)\b)"},
    {"Python", R"(^#!.*\bpython[23w]?(?:\.\d+)?\b)"},
    {"Perl", R"(^#!.*\bperl\b)"},
    {"Ruby", R"(^#!.*\bruby\b)"},
    {"Awk", R"(^#!.*\b[gnm]?awk\b)"},
    {"Fish", R"(^#!.*\bfish\b)"},
    {"Tcl", R"(^#!.*\b(?:tclsh|wish)\b)"},
    {"Lua", R"(^#!.*\blua(?:jit)?\b)"},
    {"PHP", R"(^#!.*\bphp\b)"},
    {"PowerShell", R"(^#!.*\bpwsh\b)"},
    {"JavaScript", R"(^#!.*\b(?:node|nodejs)\b)"},
    {"TypeScript", R"(^#!.*\b(?:deno|ts-node|bun)\b)"},
    {"R", R"(^#!.*\bRscript\b)"},
    {"Sed", R"(^#!.*\bsed\b)"},
    {"Julia", R"(^#!.*\bjulia\b)"},
    {"Elixir", R"(^#!.*\belixir\b)"},
    {"Groovy", R"(^#!.*\bgroovy\b)"},
    {"Scala", R"(^#!.*\bscala\b)"},
    {"Crystal", R"(^#!.*\bcrystal\b)"},
    {"Nix", R"(^#!.*\bnix-shell\b)"},
};

}  // namespace

// Unpacks one stored entry in full, with an empty dict meaning that none is used. The entry is
// read before zlib is initialised, so a failed read has no stream to release; after that, every
// way out goes through inflateEnd.
base::Result<std::string> inflate(const base::embed::FS& fs, std::string_view name, std::string_view dict) {
  std::string_view in = TRY(fs.Read(name));
  z_stream z{};
  // Negative window bits select raw deflate with a 32 KB window. Such data has no header to ask
  // for a dictionary, which is why it is set right here before any input, and no trailing checksum
  // either.
  if (inflateInit2(&z, -15) != Z_OK) return base::Err("inflate: init failed");
  if (!dict.empty() &&
      inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict.data()), static_cast<uInt>(dict.size())) != Z_OK) {
    inflateEnd(&z);
    return base::Err("inflate: bad dictionary");
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  // Each pass yields at most one buffer: 20000 bytes of output arrive as 16384 and then 3616. Only
  // Z_STREAM_END ends the loop normally.
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = ::inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return base::Err(std::string("inflate: ") + (z.msg ? z.msg : "corrupt data"));
    }
    out.append(buf, sizeof buf - z.avail_out);
    // With the input used up and room left in the buffer, zlib has nothing more to give, so the
    // entry is cut short. A full buffer is not proof of that, because output may still be pending,
    // and the loop goes round again.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      return base::Err("inflate: unexpected end of data");
    }
  }
  inflateEnd(&z);
  return out;
}

// Keeps the unpacked dictionary so that a series of Open calls does not inflate it each time. If
// it fails, dict_ stays as it was and the error goes to the caller. The dictionary entry is itself
// packed without a dictionary.
base::Status deflateFS::HoldDictionary() {
  dict_ = TRY(inflate(*fs_, "dict.z", ""));
  return base::Ok();
}

// Works with or without a held dictionary; without one, each call inflates its own copy. Both
// kinds of failure come back as an "open" PathError carrying the name the caller asked for,
// without the ".z" added below.
base::Result<memFile> deflateFS::Open(std::string_view name) const {
  auto fail = [&](const base::Error& cause) {
    return base::Err(base::Error::Make<base::PathError>("open", std::string(name), cause));
  };
  // Declared outside the branch because dict may point into it and must stay valid until the
  // content has been inflated.
  std::string owned;
  std::string_view dict;
  if (dict_) {
    dict = *dict_;
  } else {
    auto d = inflate(*fs_, "dict.z", "");
    if (!d) return fail(d.error());
    owned = std::move(*d);
    dict = owned;
  }
  auto content = inflate(*fs_, std::string(name) + ".z", dict);
  if (!content) return fail(content.error());
  return memFile{lastElement(name), std::move(*content)};
}

// A raw string's body is handed to templateLexer, so template actions inside backquotes get their
// own tokens, while whatever that lexer emits as Other becomes LiteralString like the quotes
// around it.
base::Result<Rules> goRules(LexerPtr templateLexer) {
  const std::string B = "`";
  auto T = [](TokenType t) { return TokenOf(t); };
  using TT = TokenType;
  // No Push, Pop, Combined or Include: rules made this way never leave the state they matched in.
  auto rule = [](std::string p, EmitterPtr e) { return Rule{std::move(p), std::move(e), {}, 0, {}, {}}; };
  // Order decides between rules that match at the same place. "3i" must be tried before the
  // integer rule, and so must "0x1F" and "017", or the integer rule would take just the leading
  // digit. "string(" is a builtin call but a bare "string" is a type, so the call form comes
  // first. Keywords precede the function-name rule, which would otherwise claim "if (". "//x"
  // becomes CommentPreproc, "// x" CommentSingle.
  std::vector<Rule> root = {
      rule("\\n", T(TT::TextWhitespace)),
      rule("\\s+", T(TT::TextWhitespace)),
      rule(R"(//[^\s\n\r][^\n\r]*)", T(TT::CommentPreproc)),
      rule(R"(//[^\n\r]*)", T(TT::CommentSingle)),
      rule(R"(/(\\\n)?[*](.|\n)*?[*](\\\n)?/)", T(TT::CommentMultiline)),
      rule(R"((import|package)\b)", T(TT::KeywordNamespace)),
      rule(R"((var|func|struct|map|chan|type|interface|const)\b)", T(TT::KeywordDeclaration)),
      rule(Words("", "\\b", {"break", "default", "select", "case", "defer", "go", "else", "goto", "switch",
                             "fallthrough", "if", "range", "continue", "for", "return"}),
           T(TT::Keyword)),
      rule(R"((true|false|iota|nil)\b)", T(TT::KeywordConstant)),
      rule(Words("", "\\b(\\()",
                 {"uint", "uint8", "uint16", "uint32", "uint64", "int", "int8", "int16", "int32", "int64",
                  "float", "float32", "float64", "complex64", "complex128", "byte", "rune", "string", "bool",
                  "error", "uintptr", "print", "println", "panic", "recover", "close", "complex", "real",
                  "imag", "len", "cap", "append", "copy", "delete", "new", "make", "clear", "min", "max"}),
           ByGroups({T(TT::NameBuiltin), T(TT::Punctuation)})),
      rule(Words("", "\\b",
                 {"uint", "uint8", "uint16", "uint32", "uint64", "int", "int8", "int16", "int32", "int64",
                  "float", "float32", "float64", "complex64", "complex128", "byte", "rune", "string", "bool",
                  "error", "uintptr", "any"}),
           T(TT::KeywordType)),
      rule(R"(\d+i)", T(TT::LiteralNumber)),
      rule(R"(\d+\.\d*([Ee][-+]\d+)?i)", T(TT::LiteralNumber)),
      rule(R"(\.\d+([Ee][-+]\d+)?i)", T(TT::LiteralNumber)),
      rule(R"(\d+[Ee][-+]\d+i)", T(TT::LiteralNumber)),
      rule(R"(\d+(\.\d+[eE][+\-]?\d+|\.\d*|[eE][+\-]?\d+))", T(TT::LiteralNumberFloat)),
      rule(R"(\.\d+([eE][+\-]?\d+)?)", T(TT::LiteralNumberFloat)),
      rule(R"(0[0-7]+)", T(TT::LiteralNumberOct)),
      rule(R"(0[xX][0-9a-fA-F_]+)", T(TT::LiteralNumberHex)),
      rule(R"(0b[01_]+)", T(TT::LiteralNumberBin)),
      rule(R"((0|[1-9][0-9_]*))", T(TT::LiteralNumberInteger)),
      rule(R"('(\\['"\\abfnrtv]|\\x[0-9a-fA-F]{2}|\\[0-7]{1,3}|\\u[0-9a-fA-F]{4}|\\U[0-9a-fA-F]{8}|[^\\])')",
           T(TT::LiteralStringChar)),
      rule("(" + B + ")([^" + B + "]*)(" + B + ")",
           ByGroups({T(TT::LiteralString),
                     UsingLexer(TypeRemap(std::move(templateLexer), {{TT::Other, TT::LiteralString}})),
                     T(TT::LiteralString)})),
      rule(R"("(\\\\|\\"|[^"])*")", T(TT::LiteralString)),
      rule(R"((<<=|>>=|<<|>>|<=|>=|&\^=|&\^|\+=|-=|\*=|/=|%=|&=|\|=|&&|\|\||<-|\+\+|--|==|!=|:=|\.\.\.|[+\-*/%&]))",
           T(TT::Operator)),
      rule(R"(([a-zA-Z_]\w*)(\s*)(\())", ByGroups({T(TT::NameFunction), UsingSelf("root"), T(TT::Punctuation)})),
      rule(R"([|^<>=!()\[\]{}.,;:~])", T(TT::Punctuation)),
      rule(R"([^\W\d]\w*)", T(TT::NameOther)),
  };
  Rules rules;
  rules["root"] = std::move(root);
  return rules;
}

Rules markdownRules() {
  using TT = TokenType;
  auto T = [](TokenType t) { return TokenOf(t); };
  auto rule = [](std::string p, EmitterPtr e) { return Rule{std::move(p), std::move(e), {}, 0, {}, {}}; };
  const std::string F = "```";
  const std::string B = "`";
  Rules rules;
  // Whole-line constructs come first and the included inline rules last, as the fallback. The task
  // item rule must precede the plain bullet rule, which also matches "- [x] done". "## Sub" fails
  // the first heading rule at its [^#] and reaches the subheading one. In a fence with a language,
  // group 2 names the lexer and group 4 is the code; an unknown language leaves the code as Text.
  rules["root"] = {
      rule(R"(<!--[\w\W]*?-->)", T(TT::CommentMultiline)),
      rule(R"(^(#[^#].+\n))", ByGroups({T(TT::GenericHeading)})),
      rule(R"(^(#{2,6}.+\n))", ByGroups({T(TT::GenericSubheading)})),
      rule(R"(^(\s*)([*-] )(\[[ xX]\])( .+\n))",
           ByGroups({T(TT::Text), T(TT::Keyword), T(TT::Keyword), UsingSelf("inline")})),
      rule(R"(^(\s*)([*-])(\s)(.+\n))", ByGroups({T(TT::Text), T(TT::Keyword), T(TT::Text), UsingSelf("inline")})),
      rule(R"(^(\s*)([0-9]+\.)( .+\n))", ByGroups({T(TT::Text), T(TT::Keyword), UsingSelf("inline")})),
      rule(R"(^(\s*>\s)(.+\n))", ByGroups({T(TT::Keyword), T(TT::GenericEmph)})),
      rule("^(" + F + "\\n)([\\w\\W]*?)(^" + F + "$)",
           ByGroups({T(TT::LiteralString), T(TT::Text), T(TT::LiteralString)})),
      rule("^(" + F + ")(\\w+)(\\n)([\\w\\W]*?)(^" + F + "$)",
           UsingByGroup(2, 4,
                        {T(TT::LiteralString), T(TT::LiteralString), T(TT::LiteralString), T(TT::Text),
                         T(TT::LiteralString)})),
      Rule{"", nullptr, {}, 0, {}, "inline"},
  };
  // The escape rule stands early so that a backslash and backquote are consumed together and open
  // no code span. The last rule takes any single character, line feeds included, so plain text
  // always finds a match; placed earlier it would hide the rules after it.
  rules["inline"] = {
      rule(R"(<!--[\w\W]*?-->)", T(TT::CommentMultiline)),
      rule(R"(\\.)", T(TT::Text)),
      rule(R"((\s)(\*|_)((?:(?!\2).)*)(\2)((?=\W|\n)))",
           ByGroups({T(TT::Text), T(TT::GenericEmph), T(TT::GenericEmph), T(TT::GenericEmph), T(TT::Text)})),
      rule(R"((\s)((\*\*|__).*?)\3((?=\W|\n)))",
           ByGroups({T(TT::Text), T(TT::GenericStrong), T(TT::GenericStrong), T(TT::Text)})),
      rule(R"((\s)(~~[^~]+~~)((?=\W|\n)))", ByGroups({T(TT::Text), T(TT::GenericDeleted), T(TT::Text)})),
      rule(B + "[^" + B + "]+" + B, T(TT::LiteralStringBacktick)),
      rule(R"([@#][\w/:]+)", T(TT::NameEntity)),
      rule(R"((!?\[)([^]]+)(\])(\()([^)]+)(\)))",
           ByGroups({T(TT::Text), T(TT::NameTag), T(TT::Text), T(TT::Text), T(TT::NameAttribute), T(TT::Text)})),
      rule(R"(.|\n)", T(TT::Text)),
  };
  return rules;
}

// Splits text into front matter, both "---" lines included, and the rest. Both are views into
// text, so the caller must keep it alive. "---\na: 1\n---\n# T" gives "---\na: 1\n---\n" and "#
// T". The opening line must be the very first, and the closing one needs its line feed; otherwise
// the result is nullopt.
std::optional<std::pair<std::string_view, std::string_view>> splitFrontmatter(std::string_view text) {
  size_t pos = 0;
  if (text.starts_with("---\n")) {
    pos = 4;
  } else if (text.starts_with("---\r\n")) {
    pos = 5;
  } else {
    return std::nullopt;
  }
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return std::nullopt;  // a last line without a line feed
    std::string_view line = text.substr(pos, nl - pos);
    // Lets a closing line that ends in "\r\n" count as well; the carriage return still stays in
    // the returned view.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line == "---") return std::pair{text.substr(0, nl + 1), text.substr(nl + 1)};
    pos = nl + 1;
  }
  return std::nullopt;
}

namespace {

// Wraps the Markdown RegexLexer, handing it the config and registry calls. AnalyseText is not
// overridden, so content analysis scores this lexer 0.
class markdownLexer final : public Lexer {
 public:
  explicit markdownLexer(std::shared_ptr<RegexLexer> inner) : inner_(std::move(inner)) {}
  const Config& config() const override { return inner_->config(); }
  void bindRegistry(const Registry* r) const override {
    reg_ = r;
    inner_->bindRegistry(r);
  }
  base::Result<Tokens> Tokenise(std::string_view text, std::string_view state) const override {
    auto fm = splitFrontmatter(text);
    LexerPtr yaml = (fm && reg_ != nullptr) ? reg_->Get("YAML") : nullptr;
    // Get also looks through aliases, extensions and file names, so the name check makes sure that
    // the lexer found is really YAML. Without it the whole text, front matter included, goes to
    // the Markdown rules.
    if (fm && yaml && yaml->config().Name == "YAML") {
      Tokens a = TRY(yaml->Tokenise(fm->first, "root"));
      // The requested state applies to the body only; front matter is lexed from "root". Concat
      // then leaves a single end token for the two runs.
      Tokens b = TRY(inner_->Tokenise(fm->second, state));
      return Concat(std::move(a), std::move(b));
    }
    return inner_->Tokenise(text, state);
  }

 private:
  std::shared_ptr<RegexLexer> inner_;
  mutable const Registry* reg_ = nullptr;
};

}  // namespace

base::Status registerCodedLexers(Registry& r, const OpenFn& open) {
  // Loads a separate lexer from the same definition that GetRegistry registers as "Go Template",
  // so the config changes below do not touch that one.
  auto tmpl = TRY(NewXMLLexer(open, "go_template.xml"));
  Config tc = tmpl->config();
  tc.Name = "Go Text Template";
  tc.Aliases = {"go-text-template"};
  // With file names and media types cleared, this copy does not compete with the other template
  // lexer in those lookups.
  tc.Filenames.clear();
  tc.MimeTypes.clear();
  tmpl->SetConfig(std::move(tc));
  r.Register(tmpl);

  Config gc;
  gc.Name = "Go";
  gc.Aliases = {"go", "golang"};
  gc.Filenames = {"*.go"};
  gc.MimeTypes = {"text/x-gosrc"};
  LexerPtr tmplPtr = tmpl;
  auto go = std::make_shared<RegexLexer>(
      std::move(gc), [tmplPtr] { return goRules(tmplPtr); },
      [](std::string_view text) {
        // "package " together with "fmt." scores 0.5, "package " alone 0.1, anything else 0. Both
        // stay below the 1.0 that a matching "#!" line earns a script lexer.
        bool pkg = text.find("package ") != std::string_view::npos;
        if (pkg && text.find("fmt.") != std::string_view::npos) return 0.5;
        return pkg ? 0.1 : 0.0;
      });
  r.Register(go);

  Config mc;
  mc.Name = "markdown";
  mc.Aliases = {"md", "mkd"};
  mc.Filenames = {"*.md", "*.mkd", "*.markdown"};
  mc.MimeTypes = {"text/x-markdown"};
  auto md = std::make_shared<RegexLexer>(std::move(mc), []() -> base::Result<Rules> { return markdownRules(); });
  r.Register(std::make_shared<markdownLexer>(md));
  return base::Ok();
}

const Registry& GetRegistry() {
  static base::Lazy<std::unique_ptr<Registry>> registry([] {
    // Lexers keep a pointer to their registry, so it never moves.
    auto owned = std::make_unique<Registry>();
    Registry& r = *owned;
    // Lexers read their rules through the view later, so it lives with the registry.
    static deflateFS* view = new deflateFS(&lexerFiles());
    // Captures nothing, since view is static, so copies of this function remain usable after the
    // loader has returned.
    OpenFn open = [](std::string_view name) -> base::Result<std::string> {
      memFile f = TRY(view->Open(name));
      return std::move(f.content);
    };
    (void)view->HoldDictionary();
    for (const auto& z : lexerFiles().Glob("*.xml.z")) {
      // Drops only ".z", as Open appends it again: "x.xml.z" is opened as "x.xml".
      std::string name = z.substr(0, z.size() - 2);
      auto l = NewXMLLexer(open, name);
      // A definition that does not load is left out and the others still register, whereas a
      // failure in the coded lexers below aborts the process.
      if (!l) continue;
      Config c = (*l)->config();
      if (name == "go_template.xml") {
        c.Name = "Go Template";
        c.Aliases = {"go-template"};
      }
      // Analysers that a definition brings itself are kept. An added one looks at the first line
      // only, so a "#!" further down does not count.
      if (c.Analyse.empty()) {
        for (const auto& s : kShebangs) {
          if (c.Name == s.lexer) {
            c.Analyse.push_back(Analyser{s.pattern, 1.0});
            c.AnalyseFirstLine = true;
          }
        }
      }
      (*l)->SetConfig(std::move(c));
      r.Register(*l);
    }
    if (auto st = registerCodedLexers(r, open); !st) {
      std::fprintf(stderr, "diffview: %s\n", st.error().Message().c_str());
      std::abort();
    }
    // Must follow registerCodedLexers, which opens a definition too. An Open that finds no held
    // dictionary inflates it again, at more cost but with the same result.
    view->DropDictionary();
    return owned;
  });
  return *registry.Get();
}

}  // namespace kelvo::diffview
