/*
 * Reads pie source text into a PieModel. The tokenizer splits the text by PIE_TOKENS, with
 * numberScanner finding the numbers; parsePie checks the order of the tokens and collects a
 * PieAst; buildPie then rejects negative values, drops repeated labels and settles the titles.
 * Syntax errors thus come before semantic ones.
 */
#include <memory>

#include "quilan/internal/diagrams/pie/pie.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/registry/common/registry.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::pie {

namespace {

bool digit(std::string_view s, int i) { return i < int(s.size()) && s[size_t(i)] >= '0' && s[size_t(i)] <= '9'; }
bool dot(std::string_view s, int i) { return i < int(s.size()) && s[size_t(i)] == '.'; }

// Takes a factory instead of a scanner, because numberScanner keeps positions that hold for one
// source text. First lists the characters with which a match can begin; scan answers -1 for
// others.
const common::TokenType* numberType() {
  auto* t = new common::TokenType;
  t->Name = "NUMBER_PIE";
  t->First = "-0123456789";
  t->ScannerFactory = newNumberScanner;
  return t;
}

const common::TokenType* colonType() {
  auto* t = new common::TokenType;
  t->Name = ":";
  t->Pattern = ":";
  t->First = ":";
  return t;
}

}  // namespace

// Never destroyed: the types it points to stay reachable until the program ends.
const common::TokenList& PIE_TOKENS = *new common::TokenList{
    common::Keyword("showData"), common::Keyword("pie"), colonType(),        numberType(),
    common::ACC_DESCR,           common::ACC_TITLE,      common::TITLE,      common::STRING,
    common::NEWLINE,             common::WHITESPACE,     common::YAML,       common::DIRECTIVE,
    common::SINGLE_LINE_COMMENT,
};

// Returns the position after the number that starts at p, or -1. A number may not end right before
// a dot, so scan gives back a digit where it can: "1.23." yields "1.2" and "12." yields "1", while
// "1." yields nothing.
int numberScanner::scan(std::string_view src, int p) {
  int q = p;
  if (q < int(src.size()) && src[size_t(q)] == '-') ++q;
  if (!digit(src, q)) return -1;
  // A position inside the run scanned last has the same run end and fraction.
  if (!(from >= 0 && q >= from && q < end)) {
    // Remembers where the digit run and its fraction end, so asking again from within a long run
    // does not walk it anew. This holds as long as src stays the same text.
    from = q;
    end = q;
    while (digit(src, end)) ++end;
    fraction = -1;
    if (dot(src, end) && digit(src, end + 1)) {
      fraction = end + 1;
      while (digit(src, fraction)) ++fraction;
    }
  }
  if (fraction >= 0) {
    if (!dot(src, fraction)) return fraction;
    // With a single fraction digit there is none to give back, and the whole part is tried by
    // itself below.
    if (fraction - (end + 1) >= 2) return fraction - 1;
  }
  // A leading zero stands alone as a whole number: "007" gives just "0". Before a dot it has no
  // shorter form, so "0." fails.
  if (src[size_t(q)] == '0') return dot(src, q + 1) ? -1 : q + 1;
  if (dot(src, end)) return end - q >= 2 ? end - 1 : -1;
  return end;
}

common::Scanner newNumberScanner() {
  // The closure holds the scanner by shared pointer, so its copies work on one memory.
  auto s = std::make_shared<numberScanner>();
  return [s](std::string_view src, int p) { return s->scan(src, p); };
}

namespace {

struct pieParser {
  common::Reader r;

  // Accepts the end of input or at least one line break, and takes the blank lines after it too.
  void endOfLine() {
    if (r.Kind() == -1) return;
    if (r.Kind() != T_newline) r.Fail("a line break or the end of input");
    while (r.Accept(T_newline)) {
    }
  }
};

}  // namespace

PieAst parsePie(std::string_view src) {
  pieParser p{common::NewReader(common::Tokenize(src, PIE_TOKENS, "pie"), PIE_TOKENS, "pie")};
  // Refers to the parser's own reader, so endOfLine and this loop advance through the same tokens.
  common::Reader& r = p.r;
  PieAst ast;
  while (r.Accept(T_newline)) {
  }
  r.Expect(T_pie);
  // The flag counts right after "pie" and nowhere else; on a later line it reaches the default
  // case and fails.
  ast.showData = r.Accept(T_showData);
  while (r.Kind() != -1) {
    // The T_ constants are positions in PIE_TOKENS, so a token added to one list must take the
    // same place in the other.
    switch (r.Kind()) {
      case T_accDescr:
        ast.accDescr = common::AccDescrValue(r.Take());
        p.endOfLine();
        break;
      case T_accTitle:
        ast.accTitle = common::AccTitleValue(r.Take());
        p.endOfLine();
        break;
      case T_title:
        // A later title replaces an earlier one, as do the two accessibility texts.
        ast.title = common::TitleValue(r.Take());
        p.endOfLine();
        break;
      case T_string: {
        PieSection s;
        s.label = common::StringValue(r.Take());
        r.Expect(T_colon);
        s.value = js::Number(r.Expect(T_number));
        ast.sections.push_back(std::move(s));
        p.endOfLine();
        break;
      }
      case T_newline:
        r.Take();
        break;
      default:
        r.Fail("a section, a title, or a line break");
    }
  }
  return ast;
}

std::string joinLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char c = text[i++];
    out += c;
    if (c != '\n') continue;
    // Drops the white space (any ECMAScript space, multi-byte ones included) after the break.
    std::string_view rest = text.substr(i);
    // Blank lines vanish as well, since the trimming runs over further breaks: "a\n  \n\t b"
    // becomes "a\nb".
    i += rest.size() - js::TrimStart(rest).size();
  }
  return out;
}

PieModel buildPie(const PieAst& ast, std::string_view title) {
  PieModel m;
  m.showData = ast.showData;
  for (const PieSection& s : ast.sections) {
    // Tested before the duplicate check, so a negative value fails even under a label already
    // seen. Negative zero passes, as it is not less than 0.
    if (s.value < 0) {
      types::ErrorInfo info;
      info.Type = "pie";
      types::Throw("\"" + s.label + "\" has invalid value: " + js::Num(s.value) +
                       ". Negative values are not allowed in pie charts. All slice values must be >= 0.",
                   "semantic", info);
    }
    // The first value of a repeated label wins; emplace reports whether the label was new, which
    // keeps the list distinct.
    if (m.values.emplace(s.label, s.value).second) m.labels.push_back(s.label);
  }
  // A title in the diagram takes precedence over the one handed in.
  m.title = ast.title.empty() ? std::string(title) : ast.title;
  if (!ast.accTitle.empty()) m.accTitle = std::string(js::TrimStart(ast.accTitle));
  if (!ast.accDescr.empty()) m.accDescr = joinLines(ast.accDescr);
  return m;
}

std::any Parse(std::string_view source, const types::ConfigMap&, const std::optional<std::string>& title, int,
               const types::ParseLimits&) {
  return buildPie(parsePie(source), title ? std::string_view(*title) : std::string_view());
}

void Register() {
  types::Diagram& d = registry::Pie();
  d.Type = "pie";
  d.Section = "";
  d.KeepComments = false;
  d.Math = false;
  d.Parse = Parse;
  d.Render = Render;
}

}  // namespace quilan::diagrams::pie
