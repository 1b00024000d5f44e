/*
 * Runs the tokenizers on single lines and compares both the runs and the state they return. The
 * table tests pass Row arrays to check, which gets the tokenizer from tok, lets it append behind a
 * sentinel and prints the runs with show as "text=kind" pieces. A construct that spans lines is
 * covered by giving the out state of one row to another row as its in, so no row depends on
 * another having run. The last two tests call the tokenizers directly, with lines of about a
 * megabyte and with arbitrary bytes and states.
 */
#include "vexa/ui/editor/lexers.h"

#include <gtest/gtest.h>

#include "vexa/ui/editor/languages.h"

namespace vexa::editor {
namespace {

// The numeric value of the kind is the index, so the list has to keep the order of the TokenKind
// enum: a kind inserted in the middle there needs its name at the same place here, or the
// expectations for the later kinds shift. Values from tokenKinds up print as "?".
const char* kindName(TokenKind k) {
  static const char* names[] = {"text", "kw",   "type", "fn",    "var",  "prop",   "const", "num",  "str",
                                "esc",  "re",   "com",  "op",    "punc", "tag",    "attr",  "meta", "head",
                                "em",   "strong", "link", "code", "ins", "del",   "invalid"};
  return k < tokenKinds ? names[k] : "?";
}

// The line's runs as "text=kind" pieces joined by spaces; white-space-only text runs are
// written as "_".
std::string show(std::string_view line, const Tokens& toks) {
  // A Token stores only where its run ends, so each run starts at the End of the one before it and
  // the first starts at 0; prev carries that offset.
  std::string out;
  int prev = 0;
  for (const Token& t : toks) {
    std::string_view piece = line.substr(static_cast<size_t>(prev), static_cast<size_t>(t.End - prev));
    if (!out.empty()) out += ' ';
    // Only blanks of kind text collapse to "_". A blank inside a string run is printed as it is,
    // which is why some expectations read " =str".
    if (t.Kind == TokenText && piece.find_first_not_of(" \t") == std::string_view::npos) {
      out += "_";
    } else {
      out += std::string(piece) + "=" + kindName(t.Kind);
    }
    prev = t.End;
  }
  return out;
}

// Goes through the language table, so the rows test each tokenizer with the word lists and
// settings it is registered with, not one built for the test.
const Tokenizer& tok(const char* lang) {
  const Language* l = LanguageNamed(lang);
  EXPECT_NE(l, nullptr) << lang;
  return *l->Tokenizer;
}

// One line in isolation: in is the state at its start and out the state its tokenizer must return
// for the next line. want is in the format of show.
struct Row {
  const char* lang;
  const char* line;
  uint64_t in;
  const char* want;
  uint64_t out;
};

void check(const Row* rows, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Row& r = rows[i];
    Tokens toks{{99, TokenInvalid}};  // the caller's tokens stay as they were
    uint64_t st = tok(r.lang).Tokenize(r.line, r.in, toks);
    // Stops this table if the sentinel is gone, since the erase below would then drop a real run
    // and misalign the comparison. An ASSERT in a helper returns from the helper only, so a test
    // that calls check twice still runs its second table.
    ASSERT_EQ(toks.front(), (Token{99, TokenInvalid}));
    toks.erase(toks.begin());
    EXPECT_EQ(show(r.line, toks), r.want) << r.lang << ": " << r.line;
    EXPECT_EQ(st, r.out) << r.lang << ": " << r.line;
    // Holds for each row whatever it expects: ends rise strictly, so no later run is empty, and
    // neighbours differ in kind, so equal runs must have been merged. Two adjacent var runs ending
    // at 1 and 2 would fail here and have to be one run ending at 2.
    for (size_t k = 1; k < toks.size(); ++k) {
      EXPECT_LT(toks[k - 1].End, toks[k].End) << r.line;
      EXPECT_NE(toks[k - 1].Kind, toks[k].Kind) << r.line;
    }
  }
}

// For rust, 1 | 1 << 8 is a comment nested one level deeper than state 1, so both closers are
// needed before b is code again; go does not nest and ends at the first closer. In a JavaScript
// template a brace pair inside the interpolation is plain punctuation, and only the brace that
// matches the opener returns to the string. An exponent sign belongs to 1.5e-3 and 0x1p+4, but in
// 0x1e-2 the e is a hex digit, so the number ends before the minus.
TEST(GenericLexer, Rules) {
  static const Row rows[] = {
      // Nesting block comments need as many closers as openers.
      {"rust", "/* a /* b */ c */ d", 0, "/* a /* b */ c */=com _ d=var", 0},
      {"go", "/* a /* b */ c */ d", 0, "/* a /* b */=com _ c=var _ */=op _ d=var", 0},
      {"go", "x /* open", 0, "x=var _ /* open=com", 1},
      {"go", "still */ y", 1, "still */=com _ y=var", 0},
      {"rust", "a */ */ b", 1 | 1 << 8, "a */ */=com _ b=var", 0},
      // A one-line string left open ends with its line, frames and all.
      {"go", "\"abc", 0, "\"abc=str", 0},
      {"javascript", "`a${b", 0, "`a=str ${=esc b=var", (3 * 8) << 16},
      {"javascript", "c}d`", (3 * 8) << 16, "c=var }=esc d`=str", 0},
      {"javascript", "x `a ${ {b} } c` d", 0,
       "x=var _ `a =str ${=esc _ {=punc b=var }=punc _ }=esc  c`=str _ d=var", 0},
      // Regular expressions only where an operand may begin.
      {"javascript", "a / b / c", 0, "a=var _ /=op _ b=var _ /=op _ c=var", 0},
      {"javascript", "x = /a[/]b/gi;", 0, "x=var _ ==op _ /a[/]b/gi=re ;=punc", 0},
      {"javascript", "return /x/", 0, "return=kw _ /x/=re", 0},
      {"javascript", "f(/x", 0, "f=fn (=punc /=op x=var", 0},
      {"javascript", "(/[ (/x/", 0, "(=punc /=op [=punc _ (=punc /x/=re", 0},
      // Numbers.
      {"go", "1.5e-3 0x1p+4 0x1e-2 .5 1.2.3", 0, "1.5e-3=num _ 0x1p+4=num _ 0x1e=num -=op 2=num _ .5=num _ 1.2.3=num",
       0},
      {"go", "a.1 1.x x..1", 0, "a=var .1=num _ 1=num .=punc x=prop _ x=var ..=punc 1=num", 0},
      // Keys, calls and members.
      {"yaml", "key: a::b", 0, "key=prop :=op _ a=var ::=op b=var", 0},
      {"rust", "println!(x) f (y)", 0, "println=fn !=op (=punc x=var )=punc _ f=fn _ (=punc y=var )=punc", 0},
      {"go", "x.func.y()", 0, "x=var .=punc func=prop .=punc y=fn ()=punc", 0},
      // Directives only as the first non-blank character.
      {"c", "  #  include <x.h>", 0, "_ #  include=meta _ <=op x=var .=punc h=prop >=op", 0},
      {"c", "a # b", 0, "a=var _ #=op _ b=var", 0},
      // Decorators, variables, invalid bytes and NUL.
      {"python", "@app.route(x)", 0, "@app.route=meta (=punc x=var )=punc", 0},
      {"shell", "echo $HOME ${a b} $1", 0, "echo=fn _ $HOME=var _ ${a b}=var _ $1=var", 0},
      {"go", "a\xff\x01" "b\r", 0, "a=var \xff\x01=text b=var \r=text", 0},
      // Words of ASCII and other letters are one word; comments and strings right after one.
      {"go", "na\xc3\xafve_x1 \xc3\xa9" "2", 0, "na\xc3\xafve_x1=var _ \xc3\xa9" "2=var", 0},
      {"python", "x#c", 0, "x=var #c=com", 0},
      {"go", "a\"b\"c", 0, "a=var \"b\"=str c=var", 0},
  };
  check(rows, std::size(rows));
}

TEST(GenericLexer, Words) {
  // A kind applies to the strings after it up to the next kind, so "x" is a type as well. Runs of
  // spaces and tabs separate words, and b, listed under both kinds, keeps the later one.
  EXPECT_EQ(words({TokenKeyword, "a b", TokenType, "b  c\td", "x"}),
            (wordTable{{"a", TokenKeyword}, {"b", TokenType}, {"c", TokenType}, {"d", TokenType}, {"x", TokenType}}));
  // dollarEnd returns the index just past the variable: a lone "$" ends at 1, an unclosed brace
  // takes the rest of the string, a mark such as "?" is a name of one character, and "$a_1-" stops
  // before the dash at 4.
  EXPECT_EQ(dollarEnd("$", 0), 1u);
  EXPECT_EQ(dollarEnd("${abc", 0), 5u);
  EXPECT_EQ(dollarEnd("$?x", 0), 2u);
  EXPECT_EQ(dollarEnd("$a_1-", 0), 4u);
  // The second argument lists extra characters that may continue an identifier but not begin one,
  // so "-" passes identPart and fails identStart.
  EXPECT_TRUE(identStart("été", ""));
  EXPECT_FALSE(identStart("-x", "-"));
  EXPECT_TRUE(identPart("-x", "-"));
  EXPECT_TRUE(identPart("\xcc\x81", ""));  // a combining mark
}

// A string prefix that is not listed, such as fR or Br, falls back to an ordinary word followed by
// a plain string; the capital at the front then makes Br a type while fR stays a variable. SQL
// finds its keywords in any case, whereas the dockerfile row shows a lower-case "from" staying a
// variable. The C++ raw string returns 34, and the row after it starts from 34 to show the closer
// being found on the next line.
TEST(LanguageSettings, Cases) {
  static const Row rows[] = {
      // Python's prefixes are matched exactly.
      {"python", "rb'x' bR'y' fR'z'", 0, "rb'x'=str _ bR'y'=str _ fR=var 'z'=str", 0},
      {"python", "f'{a}' '''doc", 0, "f'=str {=esc a=var }=esc '=str _ '''doc=str", 32 + 24 + 1},
      {"sql", "SELECT Select select \"Name\" `t` 'multi", 0,
       "SELECT=kw _ Select=kw _ select=kw _ \"Name\"=var _ `t`=var _ 'multi=str", 32},
      {"makefile", "all: x::y", 0, "all=prop :=op _ x=var ::=op y=var", 0},
      {"zig", "\\\\ raw \"x\" to end", 0, "\\\\ raw \"x\" to end=str", 0},
      {"graphql", "...on X", 0, "...=punc on=kw _ X=type", 0},
      {"c++", "R\"(a\\n", 0, "R\"(a\\n=str", 34},
      {"c++", "b)\" c", 34, "b)\"=str _ c=var", 0},
      {"rust", "r#\"a\"b\"# c", 0, "r#\"a\"b\"#=str _ c=var", 0},
      {"shell", "\"a $x b\"", 0, "\"a =str $x=var  b\"=str", 0},
      {"kotlin", "\"$name\"", 0, "\"=str $name=var \"=str", 0},
      {"r", "a %in% b r\"(x", 0, "a=var _ %in%=op _ b=var _ r\"(x=str", 32 + 4},
      {"ruby", "defined? x", 0, "defined?=kw _ x=var", 0},
      {"python", "Br'x' RB'y'", 0, "Br=type 'x'=str _ RB=type 'y'=str", 0},
      {"c#", "$\"a{b}c\" @\"x", 0, "$\"a=str {=esc b=var }=esc c\"=str _ @\"x=str", 32},
      {"scala", "s\"$x ${y}\"", 0, "s\"=str $x=var  =str ${=esc y=var }=esc \"=str", 0},
      {"dart", "'$a' r'$a'", 0, "'=str $a=var '=str _ r'$a'=str", 0},
      {"php", "\"$x\" $y", 0, "\"=str $x=var \"=str _ $y=var", 0},
      {"dockerfile", "FROM from", 0, "FROM=kw _ from=var", 0},
  };
  check(rows, std::size(rows));
}

// The same word can differ by language: void is a type in TypeScript and a keyword in JavaScript,
// and the script element in the HTML row must use the JavaScript table. An entry that starts with
// a mark matches only where a word begins, so ".PHONY" is a keyword at the start of the line but
// part of the name in "x.PHONY".
TEST(WordTables, Cases) {
  static const Row rows[] = {
      {"go", "iota append", 0, "iota=const _ append=fn", 0},
      {"python", "self print None", 0, "self=fn _ print=fn _ None=const", 0},
      {"typescript", "void", 0, "void=type", 0},
      {"javascript", "void", 0, "void=kw", 0},
      {"html", "<script>void</script>", 0, "<=punc script=tag >=punc void=kw </=punc script=tag >=punc", 0},
      {"sql", "NULL Null null", 0, "NULL=const _ Null=const _ null=const", 0},
      {"php", "NULL null", 0, "NULL=const _ null=const", 0},
      // Words that start with a mark no identifier starts with.
      {"c++", "@interface Foo", 0, "@interface=kw _ Foo=type", 0},
      {"c++", "x @end", 0, "x=var _ @end=kw", 0},
      {"c++", "@property int a;", 0, "@property=kw _ int=type _ a=var ;=punc", 0},
      {"c++", "@implementation X", 0, "@implementation=kw _ X=type", 0},
      {"yaml", "a: ~", 0, "a=prop :=op _ ~=const", 0},
      {"makefile", ".PHONY: all", 0, ".PHONY=kw :=op _ all=var", 0},
      {"makefile", "x.PHONY: y", 0, "x.PHONY=prop :=op _ y=var", 0},
  };
  check(rows, std::size(rows));
}

// Every entry of every word table is found: alone on a line it is one token of its kind.
TEST(WordTables, EveryEntryIsReachable) {
  for (const Language* l : Languages()) {
    // The cast gives null for tokenizers that are not a lexer themselves. jsonLexer and tomlLexer
    // only hold a pointer to one, so they are skipped here.
    const auto* lx = dynamic_cast<const lexer*>(l->Tokenizer);
    if (lx == nullptr) continue;
    for (const auto& [w, k] : lx->words) {
      Tokens toks;
      lx->Tokenize(w, 0, toks);
      // An entry with a character that the language's identifier rules do not accept would be
      // split into several runs, or be coloured as something else. The ASSERT also guards the
      // access to toks[0].
      ASSERT_EQ(toks.size(), 1u) << l->Name << ": " << w;
      EXPECT_EQ(toks[0].Kind, k) << l->Name << ": " << w;
      EXPECT_EQ(toks[0].End, static_cast<int>(w.size())) << l->Name << ": " << w;
    }
  }
}

// A JSON string becomes a key only when a colon follows, blanks allowed, so "s" at the end of the
// first row stays a string. In TOML a line that starts in state 32 is still inside a string and is
// not searched for keys. The CSS state counts open blocks from bit 8: a nested rule entered at 1
// << 8 returns there after its own brace pair, and a closing brace at depth 0 leaves the depth at
// 0.
TEST(DataLexers, Cases) {
  static const Row rows[] = {
      {"json", "{\"k\\n\": \"v\", \"s\"", 0, "{=punc \"k\\n\"=prop :=op _ \"v\"=str ,=punc _ \"s\"=str", 0},
      {"json", "\"key\"   : 1", 0, "\"key\"=prop _ :=op _ 1=num", 0},
      {"toml", "  [a.b] # x]", 0, "_ [a.b] # x]=type", 0},
      {"toml", "a . b = 1", 0, "a . b=prop _ ==op _ 1=num", 0},
      {"toml", "\"q\" = 1", 0, "\"q\"=str _ ==op _ 1=num", 0},
      {"toml", "k = 1", 32, "k = 1=str", 32},
      {"toml", "  { name = \"a\", x = 1 },", 0,
       "_ {=punc _ name=prop _ ==op _ \"a\"=str ,=punc _ x=var _ ==op _ 1=num _ },=punc", 0},
      {"toml", "{name=\"x\"}", 0, "{=punc name=prop ==op \"x\"=str }=punc", 0},
      {"css", "a { color: red 1px calc(2%) --x; }", 0,
       "a=tag _ {=punc _ color=prop :=punc _ red=const _ 1px=num _ calc=fn (=punc 2%=num )=punc _ --x=var ;=punc _ "
       "}=punc",
       0},
      {"css", "  a:hover { b: url(http://x) }", 1 << 8,
       "_ a=tag :hover=kw _ {=punc _ b=prop :=punc _ url=fn (=punc http=const :=kw //=op x=const )=punc _ }=punc",
       1 << 8},
      {"css", "} x /* c", 0, "}=punc _ x=tag _ /* c=com", 1},
      {"css", "#id .cls { color: #fff !important }", 0,
       "#id=type _ .cls=type _ {=punc _ color=prop :=punc _ #fff=num _ !important=kw _ }=punc", 0},
      {"diff", "--- a/x", 0, "--- a/x=meta", 0},
      {"diff", "@@ -1 +1 @@ func", 0, "@@ -1 +1 @@=kw  func=fn", 0},
      {"diff", "@@ -1 +1 @@", 0, "@@ -1 +1 @@=kw", 0},
      {"diff", "\\ No newline", 0, "\\ No newline=com", 0},
      {"diff", "+x", 0, "+x=ins", 0},
      {"diff", "-x", 0, "-x=del", 0},
      {"diff", "", 0, "", 0},
  };
  check(rows, std::size(rows));
  // The new text run [1, 6) swallows the whole string run [2, 5) and touches text on both sides,
  // so everything merges into one run ending at 8.
  EXPECT_EQ(relabel({{2, TokenText}, {5, TokenString}, {8, TokenText}}, 1, 6, TokenText),
            (Tokens{{8, TokenText}}));
  // A range inside a single run splits it in three, at 1 and 2.
  EXPECT_EQ(relabel({{4, TokenText}}, 1, 2, TokenString), (Tokens{{1, TokenText}, {2, TokenString}, {4, TokenText}}));
}

// The closing script tag is found in any letter case, and only html embeds a tokenizer: the xml
// row leaves the script body as text. An attribute value left open returns mlDouble, and the next
// row resumes inside the quotes. An entity with an overlong name is not an escape and stays in the
// surrounding text.
TEST(MarkupLexer, Cases) {
  // The low bits hold the markup mode, and the state of the embedded tokenizer is stored from bit
  // 16 up.
  const uint64_t scriptOpen = mlScript | uint64_t{1} << 16;  // inside a JS block comment
  static const Row rows[] = {
      {"html", "<script>let a = 1;</script>", 0,
       "<=punc script=tag >=punc let=kw _ a=var _ ==op _ 1=num ;</=punc script=tag >=punc", 0},
      {"html", "<script>/* open", 0, "<=punc script=tag >=punc /* open=com", scriptOpen},
      {"html", "still */ x</SCRIPT>", scriptOpen, "still */=com _ x=var </=punc SCRIPT=tag >=punc", 0},
      {"xml", "<script>let</script>", 0, "<=punc script=tag >=punc let=text </=punc script=tag >=punc", 0},
      {"html", "<a href=\"x", 0, "<=punc a=tag _ href=attr ==op \"x=str", mlDouble},
      {"html", "y\" b>t", mlDouble, "y\"=str _ b=attr >=punc t=text", 0},
      {"html", "&amp; & x &aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", 0, "&amp;=esc  & x &aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;=text",
       0},
      {"html", "<!-- c --><!DOCTYPE html><![CDATA[x", 0, "<!-- c -->=com <!DOCTYPE=meta _ html=attr >=punc <![CDATA[x=str",
       mlCData},
      {"html", "<style>a{b:c}</style>", 0,
       "<=punc style=tag >=punc a=tag {=punc b=prop :=punc c=const }</=punc style=tag >=punc", 0},
  };
  check(rows, std::size(rows));
  EXPECT_EQ(indexFold("ab</ScRiPt", "</script"), 2u);
}

// mdPara decides how an underline reads: "---" is a rule after a blank line and a heading below
// paragraph text, and "===" is plain text unless a paragraph precedes it. "- - -" stays a rule in
// either case.
TEST(MarkdownLexer, Cases) {
  const auto& langs = Languages();
  // Positions in the language list are stored plus one, so that 0 can mean a fence without a known
  // language, as in the "nolang" row.
  uint64_t goPos = static_cast<uint64_t>(std::find(langs.begin(), langs.end(), LanguageNamed("go")) - langs.begin() + 1);
  // A fence state packs the length of the opening run at bit 42 and the language position at bit
  // 46, and leaves the bits below 40 to the tokenizer of the fenced language.
  const uint64_t goFence = mdFence | uint64_t{3} << 42 | goPos << 46;
  const uint64_t four = mdFence | uint64_t{4} << 42;
  static const Row fixed[] = {
      {"markdown", "# Title", 0, "# Title=head", 0},
      {"markdown", "#tag", 0, "#tag=text", mdPara},
      {"markdown", "    # code", 0, "    # code=text", 0},
      {"markdown", "---", 0, "---=punc", 0},
      {"markdown", "---", mdPara, "---=head", 0},
      {"markdown", "===", mdPara, "====head", 0},
      {"markdown", "===", 0, "====text", mdPara},
      {"markdown", "- - -", mdPara, "- - -=punc", 0},
      {"markdown", "--", 0, "--=text", mdPara},
      {"markdown", "Title", 0, "Title=text", mdPara},
      {"markdown", "", mdPara, "", 0},
      {"markdown", "    more", mdPara, "    more=text", mdPara},
      {"markdown", "- a", mdPara, "-=punc  a=text", 0},
      {"markdown", "***", 0, "***=punc", 0},
      {"markdown", "a_b_c *em* **st** ~~del~~", 0, "a_b_c =text *em*=em _ **st**=strong _ ~~del~~=del", mdPara},
      {"markdown", "* item", 0, "*=punc  item=text", 0},
      {"markdown", "> 1. [x] done", 0, ">=punc _ 1.=punc _ [x]=kw  done=text", 0},
      {"markdown", "[a](b) ![i][r] [x <a> <http://u> `c`", 0,
       "[a]=link (b)=str _ ![i]=link [r]=str  [x =text <a>=tag _ <http://u>=link _ `c`=code", mdPara},
      {"markdown", "``` a`b", 0, "``` a`b=text", 0},
      {"markdown", "x <!-- open", 0, "x =text <!-- open=com", mdComment | mdPara},
      {"markdown", "still", mdComment, "still=com", mdComment},
      {"markdown", "end --> *e*", mdComment, "end -->=com _ *e*=em", 0},
      {"markdown", "\\* https://x.y/z) |", 0, "\\*=esc _ https://x.y/z=link ) =text |=punc", mdPara},
  };
  check(fixed, std::size(fixed));
  // The Go comment left open gives goFence | 1, and a bare run of three backticks still closes the
  // fence from there, because the closer is looked for before the line reaches the Go tokenizer. A
  // closer must be at least as long as the opener: three backticks inside a fence of four are
  // code.
  const Row fences[] = {
      {"markdown", "```go {x}", 0, "```=punc go {x}=type", goFence},
      {"markdown", "x := \"a", goFence, "x=var _ :==op _ \"a=str", goFence},
      {"markdown", "/* c", goFence, "/* c=com", goFence | 1},
      {"markdown", "```", goFence | 1, "```=punc", 0},
      {"markdown", "````nolang", 0, "````=punc nolang=type", four},
      {"markdown", "```", four, "```=code", four},
      {"markdown", "   ````  ", four, "   ````  =punc", 0},
      {"markdown", "~~~", 0, "~~~=punc", mdFence | mdTilde | uint64_t{3} << 42},
  };
  check(fences, std::size(fences));
}

// Openers without closers remember what the first search found, so a 1 MB line of them is
// one pass (a search to the line end per opener would not finish in the test's time).
TEST(Lexers, HostileLinesStayLinear) {
  struct Case {
    const char* lang;
    const char* piece;
    TokenKind kind;  // of the whole line, when it is one run
  } cases[] = {
      {"markdown", "[", TokenText},   {"markdown", "![", TokenText}, {"markdown", "<a", TokenText},
      {"markdown", "[a](", TokenInvalid}, {"markdown", "`` `", TokenInvalid}, {"shell", "\"${", TokenInvalid},
      {"javascript", "(/[", TokenInvalid},
  };
  for (const auto& c : cases) {
    // With 1,048,576 single brackets, a search to the line end from each one would take about
    // 5.5e11 steps.
    std::string line;
    while (line.size() < (1 << 20)) line += c.piece;
    Tokens toks;
    tok(c.lang).Tokenize(line, 0, toks);
    ASSERT_FALSE(toks.empty()) << c.lang << " " << c.piece;
    // The runs must reach the end of the line, so a tokenizer cannot pass by giving up early on a
    // long one.
    EXPECT_EQ(toks.back().End, static_cast<int>(line.size())) << c.lang << " " << c.piece;
    // TokenInvalid in the table means that the runs are not compared, only their coverage.
    if (c.kind != TokenInvalid) {
      EXPECT_EQ(toks.size(), 1u) << c.lang << " " << c.piece;
      EXPECT_EQ(toks[0].Kind, c.kind) << c.lang << " " << c.piece;
    }
  }
}

TEST(Lexers, AnyBytesStayInsideTheLine) {
  std::string junk;
  // 7919 is odd, so the products modulo 256 go through all 256 byte values before they repeat; the
  // 4096 bytes hold that cycle 16 times, beginning with NUL.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256);
  for (const Language* l : Languages()) {
    // Each language gets each of these states, including ones its tokenizer would not return
    // itself. With ~0 every field is at its maximum, so a position or depth taken from the state
    // has to be bounded before it indexes anything.
    for (uint64_t st : {uint64_t{0}, uint64_t{1}, uint64_t{33}, ~uint64_t{0}, mdFence | 5}) {
      // The cuts give an empty line, a lone NUL, and a line of 17 bytes whose last byte is 0xF0,
      // the lead of a four-byte UTF-8 sequence with nothing behind it. An End computed from the
      // announced length would run past the line there.
      for (size_t cut : {size_t{0}, size_t{1}, size_t{17}, junk.size()}) {
        std::string line = junk.substr(0, cut);
        Tokens toks;
        l->Tokenizer->Tokenize(line, st, toks);
        for (size_t k = 0; k < toks.size(); ++k) {
          ASSERT_LE(toks[k].End, static_cast<int>(line.size())) << l->Name;
          if (k) {
            ASSERT_LT(toks[k - 1].End, toks[k].End) << l->Name;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexa::editor
