/*
 * Builds the table of languages the editor knows, once per process, and finds an entry by path or
 * by name. makeLanguages does the building: small helpers turn quote, word and comment
 * descriptions into lexers, the registry takes ownership of them, and each Language record points
 * to its own by raw pointer. Indent and import patterns are set on a record after it is added. The
 * public lookups reach the table through reg, which runs the build on first use and makes other
 * threads wait for it. Searches follow the order in which languages were added, so that order
 * decides when two entries match.
 */
#include "vexa/ui/editor/languages.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/textutil.h"
#include "vexa/ui/editor/lexer.h"
#include "vexa/ui/editor/lexers.h"

// The tables below name only the fields a language sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vexa::editor {

namespace {

// The default in lexSettings. A language that gives .operators replaces the whole set, so
// characters it still wants must be repeated there.
constexpr const char* commonOps = "+-*/%=&|^!<>~?:@#";

// The first four arguments describe a plain string; the rest add interpolation marks, a prefix,
// the dollar flag and a token kind. The kind lets a quoted form stand for something else, such as
// a backquoted name in SQL given as TokenVariable. Raw forms pass an escape of 0.
lexString str(std::string open, std::string close, char escape, bool multiline,
              std::string interpOpen = "", std::string interpClose = "", std::string prefix = "",
              bool dollar = false, TokenKind kind = TokenString) {
  return {std::move(open), std::move(close), escape, multiline, std::move(interpOpen),
          std::move(interpClose), std::move(prefix), dollar, kind};
}

lexString cString(const std::string& q) { return str(q, q, '\\', false); }

using stringList = std::shared_ptr<const std::vector<lexString>>;
// Shared and const, so several lexers can hold one list, as JavaScript and TypeScript do with
// jsStrings.
stringList list(std::vector<lexString> v) { return std::make_shared<const std::vector<lexString>>(std::move(v)); }

constexpr const char* DQ = "\"";
constexpr const char* SQ = "'";
constexpr const char* BQ = "`";
// The lists put triple quotes ahead of single ones. A scan that takes the first form that fits
// would otherwise read the first two marks of a triple quote as an empty string.
constexpr const char* TDQ = "\"\"\"";
constexpr const char* TSQ = "'''";

stringList pythonStrings() {
  std::vector<lexString> v;
  for (std::string p : {"f", "F", "fr", "rf", "Fr", "rF", "", "r", "R", "b", "B", "u", "U", "rb", "br", "Rb", "bR"}) {
    // Both flags come from the letters of the prefix. For rF both are true, so its four forms have
    // no escape and interpolate between { and }; for b both are false, so a backslash escapes and
    // nothing is interpolated.
    bool raw = p.find_first_of("rR") != std::string::npos;
    bool fmt = p.find_first_of("fF") != std::string::npos;
    for (std::string q : {TDQ, TSQ, DQ, SQ}) {
      // A quote of size 3 is a triple one, and only those may run over several lines.
      v.push_back(str(q, q, raw ? 0 : '\\', q.size() == 3, fmt ? "{" : "", fmt ? "}" : "", p));
    }
  }
  return list(std::move(v));
}

stringList scalaStrings() {
  std::vector<lexString> v;
  for (std::string p : {"s", "f", "raw"}) {
    for (std::string q : {TDQ, DQ}) {
      // The raw prefix turns off the backslash but still interpolates, so in raw"\n${x}" the \n
      // stays as text and x is expanded.
      v.push_back(str(q, q, p == "raw" ? 0 : '\\', q.size() == 3, "${", "}", p, true));
    }
  }
  // Without a prefix, a triple-quoted string has no escapes, unlike the s and f forms above.
  v.push_back(str(TDQ, TDQ, 0, true));
  v.push_back(cString(DQ));
  v.push_back(cString(SQ));
  v.push_back(str(BQ, BQ, 0, false, "", "", "", false, TokenVariable));
  return list(std::move(v));
}

stringList dartStrings() {
  std::vector<lexString> v;
  for (std::string q : {TDQ, TSQ, DQ, SQ}) v.push_back(str(q, q, '\\', q.size() == 3, "${", "}", "", true));
  // The r prefix turns off both the escape and the interpolation that the same quotes have above.
  for (std::string q : {TDQ, TSQ, DQ, SQ}) v.push_back(str(q, q, 0, q.size() == 3, "", "", "r"));
  return list(std::move(v));
}

// Beside strings this covers two forms that only look like them: %in% and its kind are operators,
// and a backquoted name is a variable.
stringList rStrings() {
  std::vector<lexString> v{str(DQ, DQ, '\\', true), str(SQ, SQ, '\\', true),
                           str("%", "%", 0, false, "", "", "", false, TokenOperator),
                           str(BQ, BQ, 0, false, "", "", "", false, TokenVariable)};
  for (std::string p : {"r", "R"}) {
    for (std::string q : {DQ, SQ}) {
      // Each b holds an opening and a closing bracket. With q a double quote and b the round pair,
      // the form opens with "( and closes with )" behind its prefix, so r"(a"b)" is one string:
      // the inner quote has no bracket before it.
      for (std::string b : {"()", "[]", "{}"}) v.push_back(str(q + b[0], std::string(1, b[1]) + q, 0, true, "", "", p));
    }
  }
  return list(std::move(v));
}

// What differs between the table-driven lexers. Languages fill it with designated initializers,
// which C++ requires in declaration order, so moving a field can break the entries that name it. A
// new field also needs a line in makeLexer to have any effect.
struct lexSettings {
  std::vector<std::string> lineComments;
  bool block = false;  // "/*" … "*/"
  bool nest = false;
  bool foldCase = false;
  std::string identChars;
  bool capitalTypes = false, calls = false, keys = false;
  char decorator = 0;
  bool directives = false, regexps = false, variables = false;
  std::string operators = commonOps;
};

std::unique_ptr<lexer> makeLexer(const lexSettings& s, stringList strings, wordTable w,
                                 std::pair<std::string, std::string> block = {"/*", "*/"}) {
  auto l = std::make_unique<lexer>();
  l->lineComments = s.lineComments;
  if (s.block) l->blockComments.push_back(std::move(block));
  l->nestComments = s.nest;
  l->strings = std::move(strings);
  l->words = std::move(w);
  l->foldCase = s.foldCase;
  l->identChars = s.identChars;
  l->capitalTypes = s.capitalTypes;
  l->calls = s.calls;
  l->keys = s.keys;
  l->decorator = s.decorator;
  l->directives = s.directives;
  l->regexps = s.regexps;
  l->variables = s.variables;
  l->operators = s.operators;
  // Called last, so that it sees the fields as set above.
  l->finish();
  return l;
}

// Word texts.
constexpr const char* jsKeywords =
    "async await break case catch class const continue debugger default delete do else export extends finally for "
    "from function get if import in instanceof let new of return set static super switch this throw try typeof var "
    "void while with yield as";
constexpr const char* jsConstants = "true false null undefined NaN Infinity";
constexpr const char* jsTypes =
    "Array Boolean Date Error Function JSON Map Math Number Object Promise Proxy Reflect RegExp Set String Symbol "
    "WeakMap WeakSet BigInt console window document globalThis";
// Adjacent literals are joined by the compiler, so each piece but the last needs its trailing
// space; without it sizeof and static would become one word. C and C++ both use this text.
constexpr const char* cKeywords =
    "auto break case const continue default do else enum extern for goto if inline register restrict return sizeof "
    "static struct switch typedef union volatile while _Alignas _Alignof _Atomic _Bool _Generic _Noreturn "
    "_Static_assert _Thread_local";
constexpr const char* cTypes =
    "char double float int long short signed unsigned void size_t ssize_t int8_t int16_t int32_t int64_t uint8_t "
    "uint16_t uint32_t uint64_t bool FILE";
constexpr const char* cConstants = "NULL true false";

// The patterns are part of the program, so a bad one is a programming error: it is printed and the
// process aborts while the table is being built, whichever language was asked for.
base::Regex re(const char* pattern) {
  auto r = base::Regex::Compile(pattern);
  if (!r.has_value()) {
    std::fprintf(stderr, "bad language pattern %s\n", pattern);
    std::abort();
  }
  return *std::move(r);
}

// Owns the languages and tokenizers. They are held by unique_ptr, so the objects stay where they
// are when a vector grows and raw pointers taken during the build stay valid. The last field is
// the view handed to callers and owns nothing.
struct registry {
  std::vector<std::unique_ptr<Language>> langs;
  std::vector<std::unique_ptr<Tokenizer>> tokenizers;
  std::vector<const Language*> list;
};

// Not deleted, so pointers to languages stay usable until the process ends, even in destructors of
// static objects.
registry* languageList = nullptr;
std::once_flag languagesOnce;

// Each entry gives its tokenizer to keep and its record to add, then sets the patterns that only
// some languages have. Nothing in here may call Languages or a lookup that uses it: a nested
// call_once on the same flag would deadlock.
void makeLanguages() {
  auto* reg = new registry;
  // One bracket list shared by the records that add makes. A language that needs other brackets
  // gets a new list, as this one is const.
  auto cBrackets = std::make_shared<const std::vector<BracketPair>>(
      std::vector<BracketPair>{{"(", ")", {}}, {"[", "]", {}}, {"{", "}", {}}});
  const std::vector<TokenKind> notInText{TokenString, TokenComment};
  // Copies the three brackets and appends one pair per quote character, with the same mark on both
  // sides. For dsb that makes six pairs. Quote pairs carry the string and comment kinds, bracket
  // pairs none.
  auto cAutoClose = [&](std::string_view quotes) {
    std::vector<BracketPair> v(cBrackets->begin(), cBrackets->end());
    for (char q : quotes) v.push_back({std::string(1, q), std::string(1, q), notInText});
    return v;
  };
  // Gives the tokenizer to the registry and returns a raw pointer that a Language or another
  // tokenizer can go on using.
  auto keep = [&](std::unique_ptr<Tokenizer> t) {
    reg->tokenizers.push_back(std::move(t));
    return reg->tokenizers.back().get();
  };
  // Filled by position, so a language that needs wordChars must also write the tab size and
  // hardTabs, as in 2, false, "$".
  struct edit {
    std::string lineComment;
    std::pair<std::string, std::string> block;
    std::string quotes;
    int tab = 4;
    bool hardTabs = false;
    std::string wordChars;
  };
  // Returns the stored record so that the caller can set the remaining fields. Entries with
  // nothing to set do not assign l, so a pattern line placed after one of those would land on an
  // earlier language; assign l when adding the first pattern to such an entry.
  auto add = [&](const char* name, std::vector<std::string> exts, std::vector<std::string> files,
                 const Tokenizer* t, const edit& e) {
    auto l = std::make_unique<Language>();
    l->Name = name;
    l->Extensions = std::move(exts);
    l->Filenames = std::move(files);
    l->LineComment = e.lineComment;
    l->BlockComment = e.block;
    l->Brackets = cBrackets;
    l->AutoClose = cAutoClose(e.quotes);
    l->WordChars = e.wordChars;
    l->TabSize = e.tab;
    l->HardTabs = e.hardTabs;
    l->Tokenizer = t;
    reg->langs.push_back(std::move(l));
    return reg->langs.back().get();
  };
  const std::pair<std::string, std::string> cBlock{"/*", "*/"}, noBlock, htmlBlock{"<!--", "-->"};
  // The quotes to auto-close. Rust takes dq alone: a lifetime such as 'a has an apostrophe with no
  // partner.
  const std::string dq = "\"", dsq = "\"'", dsb = "\"'`";

  // 1 Go
  Language* l = add(
      "Go", {".go"}, {},
      keep(makeLexer({.lineComments = {"//"}, .block = true, .calls = true},
                     list({cString(DQ), cString(SQ), str(BQ, BQ, 0, true)}),
                     words({TokenKeyword,
                            "break case chan const continue default defer else fallthrough for func go goto if import "
                            "interface map package range return select struct switch type var",
                            TokenType,
                            "any bool byte comparable complex64 complex128 error float32 float64 int int8 int16 int32 "
                            "int64 rune string uint uint8 uint16 uint32 uint64 uintptr",
                            TokenConstant, "true false nil iota", TokenFunction,
                            "append cap clear close complex copy delete imag len make max min new panic print println "
                            "real recover"}))),
      {"//", cBlock, dsb, 4, true});
  // The \b lets import "fmt" and import ( match, but not a word such as important.
  l->Imports = re(R"re(^import\b)re");

  // 2 JavaScript, 3 TypeScript: one string list.
  auto jsStrings = list({cString(DQ), cString(SQ), str(BQ, BQ, '\\', true, "${", "}")});
  // Shared by JavaScript and TypeScript, which differ only in their words.
  const lexSettings jsSettings{.lineComments = {"//"}, .block = true, .identChars = "$", .capitalTypes = true,
                       .calls = true, .decorator = '@', .regexps = true};
  const Tokenizer* js = keep(makeLexer(jsSettings, jsStrings, words({TokenKeyword, jsKeywords, TokenConstant, jsConstants,
                                                                 TokenType, jsTypes})));
  // The $ is set twice, as a word character here and as an identifier character in jsSettings. The
  // two are separate and have to be kept in step. HTML is given this same tokenizer further down.
  l = add("JavaScript", {".js", ".mjs", ".cjs", ".jsx"}, {}, js, {"//", cBlock, dsb, 2, false, "$"});
  // One of these characters must follow the word, so import {a} and import 'x' match while the
  // call import('x') and import.meta do not.
  l->Imports = re(R"re(^import[\s{*'\"])re");
  // The later groups repeat TokenKeyword and TokenType to add to the JavaScript words, so a word
  // added to jsKeywords reaches both languages.
  l = add("TypeScript", {".ts", ".mts", ".cts", ".tsx"}, {},
          keep(makeLexer(jsSettings, jsStrings,
                         words({TokenKeyword, jsKeywords, TokenConstant, jsConstants, TokenType, jsTypes, TokenKeyword,
                                "abstract declare enum implements interface keyof namespace private protected public "
                                "readonly type infer is satisfies override module",
                                TokenType, "any boolean never number object string symbol unknown void bigint"}))),
          {"//", cBlock, dsb, 2, false, "$"});
  l->Imports = re(R"re(^import[\s{*'\"])re");

  // 4 JSON
  auto jsonLex = makeLexer({.lineComments = {"//"}, .block = true, .operators = ":"},
                           list({cString(DQ), cString(SQ)}), words({TokenConstant, "true false null"}));
  // The address is taken before the move, which hands over ownership but leaves the lexer where it
  // is. jsonLexer gets only this raw pointer, so the registry has to own the inner lexer too.
  const lexer* jsonInner = jsonLex.get();
  keep(std::move(jsonLex));
  add("JSON", {".json", ".jsonc", ".json5", ".webmanifest"}, {".babelrc", ".eslintrc", "tsconfig.json"},
      keep(std::make_unique<jsonLexer>(jsonInner)), {"//", cBlock, dq, 2});

  // 5 Python
  l = add("Python", {".py", ".pyi", ".pyw"}, {"SConstruct", "SConscript"},
          keep(makeLexer({.lineComments = {"#"}, .capitalTypes = true, .calls = true, .decorator = '@'},
                         pythonStrings(),
                         words({TokenKeyword,
                                "and as assert async await break class continue def del elif else except finally for "
                                "from global if import in is lambda nonlocal not or pass raise return try while with "
                                "yield match case",
                                TokenConstant, "True False None NotImplemented Ellipsis __name__ __file__", TokenType,
                                "int float str bytes bool list dict set tuple object type complex frozenset bytearray "
                                "range Exception",
                                TokenFunction, "print len open isinstance super self cls"}))),
          {"#", noBlock, dsq, 4});
  // Two cases: a line that starts with a block keyword and ends in a colon, with a comment allowed
  // after it, or any line that ends in an opening bracket. if x:  # note matches; if x: return
  // does not, as its body is on the same line.
  l->IncreaseIndent = re(
      R"re(^\s*(class|def|elif|else|except|finally|for|if|try|while|with|async|match|case)\b.*:\s*(#.*)?$|[\[({]\s*$)re");
  // Anchored at the first column, so an import indented inside a function is not counted.
  l->Imports = re(R"re(^(import|from)\s)re");

  // 6 Rust
  l = add("Rust", {".rs"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .nest = true, .capitalTypes = true, .calls = true,
                          .decorator = '#'},
                         list({str(DQ, DQ, '\\', true), str(DQ, DQ, '\\', true, "", "", "b"),
                               str("#\"", "\"#", 0, true, "", "", "r"), str(DQ, DQ, 0, true, "", "", "r"),
                               cString(SQ)}),
                         words({TokenKeyword,
                                "as async await break const continue crate dyn else enum extern fn for if impl in let "
                                "loop match mod move mut pub ref return self Self static struct super trait type "
                                "unsafe use where while yield",
                                TokenType,
                                "bool char f32 f64 i8 i16 i32 i64 i128 isize str u8 u16 u32 u64 u128 usize String Vec "
                                "Option Result Box",
                                TokenConstant, "true false None Some Ok Err"}))),
          {"//", cBlock, dq, 4});
  // The optional group takes pub with or without a scope, so use std::fs; and pub(crate) use a::b;
  // both match.
  l->Imports = re(R"re(^(pub(\([^)]*\))?\s+)?(use|extern\s+crate)\s)re");

  // 7 C, 8 C++
  l = add("C", {".c", ".h"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .calls = true, .directives = true},
                         list({cString(DQ), cString(SQ)}),
                         words({TokenKeyword, cKeywords, TokenType, cTypes, TokenConstant, cConstants}))),
          {"//", cBlock, dsq, 4});
  l->Imports = re(R"re(^#\s*(include|import)\b)re");
  // Also serves Objective-C, with the .m and .mm endings and words such as @interface and nil.
  // Only C lists .h, so LanguageFor returns C for a C++ header with that ending.
  l = add("C++", {".cpp", ".cc", ".cxx", ".hpp", ".hh", ".hxx", ".ino", ".mm", ".m"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .capitalTypes = true, .calls = true,
                          .directives = true},
                         list({cString(DQ), cString(SQ), str("R\"(", ")\"", 0, true)}),
                         words({TokenKeyword, cKeywords, TokenType, cTypes, TokenConstant, cConstants, TokenKeyword,
                                "alignas alignof and asm catch class concept consteval constexpr constinit co_await "
                                "co_return co_yield decltype delete dynamic_cast explicit export friend mutable "
                                "namespace new noexcept not operator or private protected public reinterpret_cast "
                                "requires static_assert static_cast template this thread_local throw try typeid "
                                "typename using virtual xor override final @interface @implementation @end @property "
                                "self",
                                TokenType, "wchar_t char8_t char16_t char32_t std string vector map", TokenConstant,
                                "nullptr nil YES NO"}))),
          {"//", cBlock, dsq, 4});
  l->Imports = re(R"re(^#\s*(include|import)\b)re");

  // 9 Java
  l = add("Java", {".java"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .capitalTypes = true, .calls = true,
                          .decorator = '@'},
                         list({str(TDQ, TDQ, '\\', true), cString(DQ), cString(SQ)}),
                         words({TokenKeyword,
                                "abstract assert break case catch class const continue default do else enum extends "
                                "final finally for goto if implements import instanceof interface native new package "
                                "private protected public return static strictfp super switch synchronized this throw "
                                "throws transient try volatile while var record sealed permits yield",
                                TokenType, "boolean byte char double float int long short void String Object Integer",
                                TokenConstant, "true false null"}))),
          {"//", cBlock, dsq, 4});
  l->Imports = re(R"re(^import\s)re");

  // 10 Kotlin
  l = add("Kotlin", {".kt", ".kts"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .nest = true, .capitalTypes = true, .calls = true,
                          .decorator = '@'},
                         list({str(TDQ, TDQ, 0, true, "${", "}", "", true),
                               str(DQ, DQ, '\\', false, "${", "}", "", true), cString(SQ)}),
                         words({TokenKeyword,
                                "as break class continue do else for fun if in interface is object package return "
                                "super this throw try typealias typeof val var when while by catch constructor "
                                "delegate dynamic field file finally get import init param property receiver set "
                                "setparam where actual abstract annotation companion const crossinline data enum "
                                "expect external final infix inline inner internal lateinit noinline open operator "
                                "out override private protected public reified sealed suspend tailrec vararg",
                                TokenConstant, "true false null", TokenType,
                                "Any Boolean Byte Char Double Float Int Long Nothing Short String Unit"}))),
          {"//", cBlock, dsq, 4});
  l->Imports = re(R"re(^import\s)re");

  // 11 Scala
  l = add("Scala", {".scala", ".sc", ".sbt"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .nest = true, .capitalTypes = true, .calls = true,
                          .decorator = '@'},
                         scalaStrings(),
                         words({TokenKeyword,
                                "abstract case catch class def derives do else end enum export extends extension "
                                "final finally for forSome given if implicit import inline lazy match new object "
                                "opaque override package private protected return sealed super then this throw trait "
                                "transparent try type using val var while with yield",
                                TokenType,
                                "Any AnyRef AnyVal Boolean Byte Char Double Float Int Long Nothing Null Short String "
                                "Unit",
                                TokenConstant, "true false null None Some Nil"}))),
          {"//", cBlock, dsq, 2});
  l->Imports = re(R"re(^import\s)re");

  // 12 Swift
  l = add("Swift", {".swift"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .nest = true, .capitalTypes = true, .calls = true,
                          .decorator = '@', .directives = true},
                         list({str(TDQ, TDQ, '\\', true), cString(DQ)}),
                         words({TokenKeyword,
                                "associatedtype class deinit enum extension fileprivate func import init inout "
                                "internal let open operator private precedencegroup protocol public rethrows static "
                                "struct subscript typealias var break case catch continue default defer do else "
                                "fallthrough for guard if in repeat return throw switch where while as is try await "
                                "async throws some any self Self super actor nonisolated isolated mutating "
                                "nonmutating override weak unowned lazy final required convenience",
                                TokenConstant, "true false nil", TokenType,
                                "Int Double Float String Bool Character Array Dictionary Set Optional Void"}))),
          {"//", cBlock, dq, 4});
  // An attribute may come first, with or without arguments, so @testable import Kit matches.
  l->Imports = re(R"re(^(@\w+(\([^)]*\))?\s+)?import\s)re");

  // 13 Dart
  l = add("Dart", {".dart"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .nest = true, .identChars = "$", .capitalTypes = true,
                          .calls = true, .decorator = '@'},
                         dartStrings(),
                         words({TokenKeyword,
                                "abstract as assert async await base break case catch class const continue covariant "
                                "default deferred do else enum export extends extension external factory final "
                                "finally for get hide if implements import in interface is late library mixin new on "
                                "operator part required rethrow return sealed set show static super switch sync this "
                                "throw try typedef var when while with yield",
                                TokenType,
                                "bool double dynamic int num void Never Null Object String List Map Set Iterable "
                                "Future FutureOr Stream Function Record Symbol Type",
                                TokenConstant, "true false null"}))),
          {"//", cBlock, dsq, 2, false, "$"});
  // A part line names a piece of the same Dart library and stands among the imports, so it counts
  // too.
  l->Imports = re(R"re(^(import|export|part)\s)re");

  // 14 C#
  l = add("C#", {".cs", ".csx"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .capitalTypes = true, .calls = true,
                          .directives = true},
                         list({str("@\"", DQ, 0, true), str("$\"", DQ, '\\', false, "{", "}"), cString(DQ),
                               cString(SQ)}),
                         words({TokenKeyword,
                                "abstract as base break case catch checked class const continue default delegate do "
                                "else enum event explicit extern finally fixed for foreach goto if implicit in "
                                "interface internal is lock namespace new operator out override params private "
                                "protected public readonly ref return sealed sizeof stackalloc static struct switch "
                                "this throw try typeof unchecked unsafe using virtual volatile while async await var "
                                "get set init record when where yield",
                                TokenType,
                                "bool byte char decimal double float int long object sbyte short string uint ulong "
                                "ushort void dynamic",
                                TokenConstant, "true false null"}))),
          {"//", cBlock, dsq, 4});
  // The semicolon right after the name or alias separates the directive from the statement. using
  // Json = System.Text.Json; matches; using var f = Open(); does not, because after var neither =
  // nor ; follows, and using (f) fails at the parenthesis.
  l->Imports = re(R"re(^(global\s+)?using\s+(static\s+)?[\w.]+(\s*=\s*[^;]+)?;)re");

  // 15 Shell
  l = add("Shell", {".sh", ".bash", ".zsh", ".fish", ".ksh", ".command"},
          {".bashrc", ".zshrc", ".profile", ".bash_profile", "PKGBUILD", ".envrc"},
          keep(makeLexer({.lineComments = {"#"}, .identChars = "-", .variables = true, .operators = "|&;<>=!*?"},
                         list({str(DQ, DQ, '\\', true, "", "", "", true), str(SQ, SQ, 0, true),
                               str(BQ, BQ, '\\', false)}),
                         words({TokenKeyword,
                                "if then else elif fi case esac for select while until do done in function time "
                                "coproc return exit break continue local export declare readonly unset shift source "
                                "alias eval exec set trap",
                                TokenFunction,
                                "echo printf cd pwd test read mkdir rm cp mv ls cat grep sed awk find xargs sudo chmod "
                                "chown curl git go bun npm"}))),
          {"#", noBlock, dsb, 2});
  // Looks at the end of the line: if a; then opens a block, while then echo hi does not. The \b
  // keeps undo from passing for do.
  l->IncreaseIndent = re(R"re((\bthen|\bdo|\{|\(|\belse)\s*$)re");
  // else is in both patterns, so its own line moves back and the next one moves in. The closing \b
  // keeps a command such as find from matching fi.
  l->DecreaseIndent = re(R"re(^\s*(fi|done|esac|else|elif|\}|\))\b)re");

  // 16 YAML
  l = add("YAML", {".yaml", ".yml"}, {".clang-format"},
          keep(makeLexer({.lineComments = {"#"}, .identChars = "-./", .keys = true, .operators = "|>-*&!?:"},
                         list({cString(DQ), str(SQ, SQ, 0, false)}),
                         words({TokenConstant, "true false null yes no on off True False Null ~"}))),
          {"#", noBlock, dsq, 2});
  // A key with nothing but a comment after its colon, or a dash alone on its line, opens a deeper
  // level; key: value does not.
  l->IncreaseIndent = re(R"re(:\s*(#.*)?$|^\s*-\s*$)re");

  // 17 TOML
  auto tomlLex = makeLexer({.lineComments = {"#", ";"}, .identChars = "-.", .operators = "="},
                           list({str(TDQ, TDQ, '\\', true), str(TSQ, TSQ, 0, true), cString(DQ), str(SQ, SQ, 0, false)}),
                           words({TokenConstant, "true false"}));
  const lexer* tomlInner = tomlLex.get();
  keep(std::move(tomlLex));
  // One entry serves a family of key-and-value files. The lexer accepts # and ; as comment marks,
  // but the record's own mark is #. Cargo.lock needs its full name, as .lock is not among the
  // extensions.
  add("TOML", {".toml", ".ini", ".cfg", ".conf", ".properties", ".editorconfig"},
      {"Cargo.lock", ".gitconfig", ".npmrc"}, keep(std::make_unique<tomlLexer>(tomlInner)), {"#", noBlock, dsq, 2});

  // 18 SQL
  add("SQL", {".sql"}, {},
      keep(makeLexer({.lineComments = {"--"}, .block = true, .foldCase = true, .calls = true,
                      .operators = "+-*/%=<>!|"},
                     list({str(SQ, SQ, 0, true), str(DQ, DQ, 0, false, "", "", "", false, TokenVariable),
                           str(BQ, BQ, 0, false, "", "", "", false, TokenVariable)}),
                     words({TokenKeyword,
                            "select from where and or not insert into values update set delete create table drop "
                            "alter add column index view as on join left right inner outer full cross group by order "
                            "having limit offset union all distinct case when then else end is null in exists between "
                            "like primary key foreign references default unique check constraint begin commit "
                            "rollback transaction if returning with recursive asc desc trigger function procedure "
                            "replace temporary temp database schema grant revoke cascade conflict do nothing using "
                            "natural explain analyze pragma vacuum",
                            TokenType,
                            "int integer bigint smallint tinyint real float double decimal numeric text varchar char "
                            "boolean bool date time timestamp blob json jsonb uuid serial",
                            TokenConstant, "true false null"}))),
      {"--", cBlock, dsq, 2});

  // 19 R
  l = add("R", {".r"}, {".Rprofile"},
          keep(makeLexer({.lineComments = {"#"}, .identChars = ".", .calls = true,
                          .operators = "+-*/^=&|!<>~?:$@\\"},
                         rStrings(),
                         words({TokenKeyword, "if else repeat while function for in next break return", TokenConstant,
                                "TRUE FALSE NULL NA NA_integer_ NA_real_ NA_complex_ NA_character_ Inf NaN",
                                TokenFunction,
                                "library require source print cat paste paste0 stop warning message invisible"}))),
          {"#", noBlock, dsb, 2, false, "."});
  // The parenthesis must follow the word directly, so library(dplyr) matches and library_path does
  // not.
  l->Imports = re(R"re(^(library|require)\()re");

  // 20 Ruby
  l = add("Ruby", {".rb", ".rake", ".gemspec"}, {"Gemfile", "Rakefile", "Podfile", "Fastfile"},
          keep(makeLexer({.lineComments = {"#"}, .identChars = "?!", .capitalTypes = true, .calls = true},
                         list({str(DQ, DQ, '\\', true, "#{", "}"), str(SQ, SQ, '\\', true)}),
                         words({TokenKeyword,
                                "alias and begin break case class def defined? do else elsif end ensure for if in "
                                "module next not or redo rescue retry return self super then undef unless until when "
                                "while yield require require_relative attr_accessor attr_reader attr_writer private "
                                "protected public",
                                TokenConstant, "true false nil"}))),
          {"#", noBlock, dsq, 2});
  // Three cases: a block word at the start of the line, a do at its end with optional block
  // parameters, as in items.each do |x|, or a trailing opening bracket. The modifier in return if
  // ready does not match, since if is not the first word.
  l->IncreaseIndent = re(
      R"re(^\s*(class|module|def|if|unless|else|elsif|while|until|for|begin|rescue|ensure|case|when)\b|\bdo(\s*\|.*\|)?\s*$|[\[({]\s*$)re");
  // All of these but end are in the pattern above too: they step back themselves and open a new
  // level.
  l->DecreaseIndent = re(R"re(^\s*(end|else|elsif|rescue|ensure|when)\b)re");
  // The underscore is a word character, so without the optional group the \b would reject
  // require_relative.
  l->Imports = re(R"re(^require(_relative)?\b)re");

  // 21 Lua
  l = add("Lua", {".lua"}, {},
          keep(makeLexer({.lineComments = {"--"}, .block = true, .calls = true, .operators = "+-*/%^#=<>~.:"},
                         list({str("[[", "]]", 0, true), cString(DQ), cString(SQ)}),
                         words({TokenKeyword,
                                "and break do else elseif end for function goto if in local not or repeat return then "
                                "until while",
                                TokenConstant, "true false nil"}),
                         {"--[[", "]]"})),
          {"--", {"--[[", "]]"}, dsq, 2});
  // Function bodies are caught in two ways: f = function(a) by its ending in a closing
  // parenthesis, and function f(a) or local function f(a) by how the line starts.
  l->IncreaseIndent = re(R"re(\b(then|do|else|function\b.*\))\s*$|^\s*(local\s+)?function\b|[\[({]\s*$)re");
  // An else steps back and, through the pattern above, moves the next line in; elseif x then does
  // the same through its then.
  l->DecreaseIndent = re(R"re(^\s*(end|else|elseif|until|\}|\)))re");
  // require is an ordinary function in Lua, so the whole assignment is matched; a bare require at
  // the start of a line is not counted.
  l->Imports = re(R"re(^local\s+\w+\s*=\s*require\b)re");

  // 22 PHP
  l = add("PHP", {".php"}, {},
          keep(makeLexer({.lineComments = {"//", "#"}, .block = true, .capitalTypes = true, .calls = true,
                          .variables = true},
                         list({str(DQ, DQ, '\\', true, "", "", "", true), str(SQ, SQ, '\\', true)}),
                         words({TokenKeyword,
                                "abstract and array as break callable case catch class clone const continue declare "
                                "default do echo else elseif empty enddeclare endfor endforeach endif endswitch "
                                "endwhile extends final finally fn for foreach function global goto if implements "
                                "include include_once instanceof insteadof interface isset list match namespace new "
                                "or print private protected public readonly require require_once return static switch "
                                "throw trait try unset use var while xor yield",
                                TokenConstant, "true false null TRUE FALSE NULL"}))),
          {"//", cBlock, dsq, 4});
  l->Imports = re(R"re(^(use|require|require_once|include|include_once)\s)re");

  // 23 CSS, 24 HTML, 25 XML, 26 Markdown, 27 Diff
  const Tokenizer* css = keep(std::make_unique<cssLexer>());
  l = add("CSS", {".css", ".scss", ".less", ".sass", ".pcss"}, {}, css, {"", cBlock, dsq, 2, false, "-"});
  l->Imports = re(R"re(^@(import|use|forward)\s)re");
  // The script tokenizer is the one JavaScript files use, while the cssLexer is a second instance.
  // The registry owns both.
  l = add("HTML", {".html", ".htm", ".xhtml", ".vue", ".svelte"}, {},
          keep(std::make_unique<markupLexer>(true, js, keep(std::make_unique<cssLexer>()))),
          {"", htmlBlock, dsq, 2, false, "-"});
  {
    // Puts the angle pair ahead of the common brackets in a new list, since cBrackets is shared.
    // add has already filled AutoClose, so the angle pair is a bracket here but is not among the
    // pairs to auto-close.
    std::vector<BracketPair> b{{"<", ">", {}}};
    b.insert(b.end(), cBrackets->begin(), cBrackets->end());
    l->Brackets = std::make_shared<const std::vector<BracketPair>>(std::move(b));
  }
  // Matches when the last tag on the line is an opening one. <div class="a"> does; <p>text</p>
  // does not, because no further < may follow the tag and </p> has no letter after its own <. The
  // second case serves lines that end in an opening bracket.
  l->IncreaseIndent = re(R"re(<(\w[\w-]*)(\s[^>]*)?>[^<]*$|[\[({]\s*$)re");
  l->DecreaseIndent = re(R"re(^\s*</)re");
  // There is no script or style language to hand over, so both tokenizers are null. The colon
  // among the word characters keeps a prefixed name such as xsl:template in one word.
  l = add("XML", {".xml", ".svg", ".plist", ".xsd", ".xsl", ".rss", ".atom", ".csproj", ".storyboard", ".xib"}, {},
          keep(std::make_unique<markupLexer>(false, nullptr, nullptr)), {"", htmlBlock, dsq, 2, false, "-:"});
  l->Brackets = std::make_shared<const std::vector<BracketPair>>(std::vector<BracketPair>{{"<", ">", {}}});
  l->IncreaseIndent = re(R"re(<(\w[\w:-]*)(\s[^>]*)?>[^<]*$)re");
  l->DecreaseIndent = re(R"re(^\s*</)re");
  // The two file names cover files without an extension; README.md is found by its ending. Only
  // the backquote is auto-closed beside the brackets, as prose uses an apostrophe alone.
  add("Markdown", {".md", ".markdown", ".mdx", ".mkd"}, {"README", "CHANGELOG"},
      keep(std::make_unique<markdownLexer>()), {"", htmlBlock, "`", 2});
  l = add("Diff", {".diff", ".patch", ".rej"}, {}, keep(std::make_unique<TokenizerFunc>(tokenizeDiff)),
          {"", noBlock, "", 4});
  // add has already put the common brackets into both fields. Brackets gets a new empty list,
  // because the old one is shared with other languages; AutoClose is this record's own copy and
  // can be cleared in place.
  l->Brackets = std::make_shared<const std::vector<BracketPair>>();
  l->AutoClose.clear();

  // 28 Dockerfile, 29 Makefile, 30 Protobuf, 31 GraphQL, 32 Zig
  add("Dockerfile", {".dockerfile"}, {"Dockerfile", "Containerfile"},
      keep(makeLexer({.lineComments = {"#"}, .identChars = "-", .variables = true, .operators = "=&|;<>"},
                     list({str(DQ, DQ, '\\', false, "", "", "", true), str(SQ, SQ, 0, false)}),
                     words({TokenKeyword,
                            "FROM AS RUN CMD LABEL MAINTAINER EXPOSE ENV ADD COPY ENTRYPOINT VOLUME USER WORKDIR ARG "
                            "ONBUILD STOPSIGNAL HEALTHCHECK SHELL"}))),
      {"#", noBlock, dsq, 4});
  // Recipe lines must begin with a tab character, so hard tabs are on. Makefile and makefile are
  // both listed because file names are compared with case.
  add("Makefile", {".mk", ".mak"}, {"Makefile", "makefile", "GNUmakefile"},
      keep(makeLexer({.lineComments = {"#"}, .identChars = "-./", .keys = true, .variables = true,
                      .operators = "=:?+!@"},
                     list({str(DQ, DQ, '\\', false, "", "", "", true), str(SQ, SQ, 0, false)}),
                     words({TokenKeyword, "ifeq ifneq ifdef ifndef else endif include define endef export override "
                                          ".PHONY"}))),
      {"#", noBlock, dsq, 4, true});
  l = add("Protobuf", {".proto"}, {},
          keep(makeLexer({.lineComments = {"//"}, .block = true, .capitalTypes = true, .operators = "=<>"},
                         list({cString(DQ), cString(SQ)}),
                         words({TokenKeyword,
                                "syntax package import option message enum service rpc returns repeated optional "
                                "required oneof map reserved extend extensions to max stream public weak",
                                TokenType,
                                "double float int32 int64 uint32 uint64 sint32 sint64 fixed32 fixed64 sfixed32 "
                                "sfixed64 bool string bytes",
                                TokenConstant, "true false"}))),
          {"//", cBlock, dq, 2});
  l->Imports = re(R"re(^import\s)re");
  add("GraphQL", {".graphql", ".gql", ".graphqls"}, {},
      keep(makeLexer({.lineComments = {"#"}, .capitalTypes = true, .keys = true, .decorator = '@', .variables = true,
                      .operators = "!=:|&"},
                     list({str(TDQ, TDQ, 0, true), cString(DQ),
                           str("...", "", 0, false, "", "", "", false, TokenPunctuation)}),
                     words({TokenKeyword,
                            "query mutation subscription fragment on type interface union enum input scalar schema "
                            "extend implements directive repeatable",
                            TokenType, "Int Float String Boolean ID", TokenConstant, "true false null"}))),
      {"#", noBlock, dq, 2});
  // Zig's multi-line text starts each line with two backslashes and runs to the line end. The form
  // is a one-line string closed by a NUL, which plain text does not hold. It is built as
  // std::string(1, '\0') because the literal "\0" would turn into an empty string.
  l = add("Zig", {".zig", ".zon"}, {},
          keep(makeLexer({.lineComments = {"//"}, .capitalTypes = true, .calls = true, .decorator = '@'},
                         list({cString(DQ), cString(SQ), str("\\\\", std::string(1, '\0'), 0, false)}),
                         words({TokenKeyword,
                                "addrspace align allowzero and anyframe anytype asm async await break callconv catch "
                                "comptime const continue defer else enum errdefer error export extern fn for if "
                                "inline linksection noalias noinline nosuspend opaque or orelse packed pub resume "
                                "return struct suspend switch test threadlocal try union unreachable usingnamespace "
                                "var volatile while",
                                TokenType,
                                "i8 u8 i16 u16 i32 u32 i64 u64 i128 u128 isize usize f16 f32 f64 f80 f128 bool void "
                                "noreturn type anyerror comptime_int comptime_float",
                                TokenConstant, "true false null undefined"}))),
          {"//", noBlock, dsq, 4});
  // Zig imports by assigning the result of @import to a constant, so the head of the whole
  // statement is matched: const std = @import("std"); does, const x = 1; does not.
  l->Imports = re(R"re(^(pub\s+)?const\s+\w+\s*=\s*@import\()re");

  for (const auto& lang : reg->langs) reg->list.push_back(lang.get());
  // Published last, when the registry is complete. call_once makes the write visible to each
  // thread that passes it.
  languageList = reg;
}

// The one way to the registry. The first caller builds it, and threads that arrive meanwhile block
// until it is done.
const registry& reg() {
  std::call_once(languagesOnce, makeLanguages);
  return *languageList;
}

std::string_view baseName(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

}  // namespace

// Lists them in the order they were added. The reference and the pointers in it last as long as
// the process.
const std::vector<const Language*>& Languages() { return reg().list; }

// Maps another name for a language to its usual one, so golang becomes go. The comparison is exact
// and the table is lower case, so the caller has to lower the name first, as LanguageNamed does. A
// name not in the table comes back unchanged.
std::string languageAlias(std::string_view name) {
  // The second item must equal a language's Name in lower case, because LanguageNamed compares it
  // with that.
  static const std::pair<const char*, const char*> table[] = {
      {"cc", "c++"},         {"cpp", "c++"},        {"cxx", "c++"},         {"objc", "c++"},
      {"objectivec", "c++"}, {"objective-c", "c++"}, {"cs", "c#"},          {"csharp", "c#"},
      {"js", "javascript"},  {"mjs", "javascript"}, {"cjs", "javascript"},  {"node", "javascript"},
      {"ts", "typescript"},  {"py", "python"},      {"python3", "python"},  {"rb", "ruby"},
      {"rs", "rust"},        {"golang", "go"},      {"sh", "shell"},        {"zsh", "shell"},
      {"bash", "shell"},     {"fish", "shell"},     {"console", "shell"},   {"shellscript", "shell"},
      {"md", "markdown"},    {"mk", "makefile"},    {"make", "makefile"},   {"kt", "kotlin"},
      {"svg", "xml"},        {"plist", "xml"},      {"yml", "yaml"},        {"ini", "toml"},
      {"cfg", "toml"},       {"conf", "toml"},      {"scss", "css"},        {"less", "css"},
      {"mysql", "sql"},      {"plsql", "sql"},      {"sqlite", "sql"},      {"postgres", "sql"},
      {"postgresql", "sql"}, {"proto", "protobuf"}, {"json5", "json"},      {"jsonc", "json"},
      {"patch", "diff"},     {"udiff", "diff"},     {"docker", "dockerfile"},
  };
  for (const auto& [in, out] : table) {
    if (name == in) return out;
  }
  return std::string(name);
}

// Tries whole file names across all languages before any extension, so a listed name wins even if
// another language owns its ending. Returns null when neither matches. Only the path text is used;
// the file is not opened.
const Language* LanguageFor(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  std::string_view base = baseName(p);
  // The last dot counts, so a.d.ts gives .ts. In a dot file it is the first character and the
  // whole name becomes the extension, which is how .editorconfig finds TOML.
  size_t dot = base.rfind('.');
  // Keeps the dot and lowers the case: Main.CS gives .cs. Extensions must therefore be listed in
  // lower case with their dot, and .r also serves .R files.
  std::string ext = dot == std::string_view::npos ? "" : base::text::ToLowerASCII(base.substr(dot));
  for (const Language* l : Languages()) {
    for (const auto& f : l->Filenames) {
      // Compared with case, unlike extensions: Dockerfile matches, DOCKERFILE does not.
      if (f == base) return l;
    }
  }
  if (ext.empty()) return nullptr;
  for (const Language* l : Languages()) {
    for (const auto& e : l->Extensions) {
      if (e == ext) return l;
    }
  }
  return nullptr;
}

// Accepts a name, an alias or an extension without its dot, in any case and with spaces around it.
// CSharp is lowered to csharp, becomes c# by alias and equals the lowered C#. Returns null for a
// blank or unknown name.
const Language* LanguageNamed(std::string_view name) {
  std::string n = base::text::ToLowerASCII(base::text::TrimSpace(name));
  if (n.empty()) return nullptr;
  n = languageAlias(n);
  // Each language is tested by name and then by its extensions before the next one, so an earlier
  // language's extension beats a later language's name.
  for (const Language* l : Languages()) {
    if (base::text::ToLowerASCII(l->Name) == n) return l;
    for (const auto& e : l->Extensions) {
      // Drops the leading dot, so tsx finds TypeScript through .tsx. substr(1) throws on an empty
      // view, so an Extensions entry must not be empty.
      if (std::string_view(e).substr(1) == n) return l;
    }
  }
  return nullptr;
}

}  // namespace vexa::editor
