/*
 * Parses ICU message text into a tree of nodes by recursive descent and lists the arguments and
 * cases found in that tree. Two mutually recursive steps do the work: one reads literal text up to
 * a closing brace, the other reads an argument and calls the first for each case body. They share
 * one cursor into the text, and the first failure recorded at that cursor becomes the SyntaxError
 * of the result.
 */
#include "vexa/i18n/message.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/format.h"
#include "base/utf8.h"

namespace vexa::i18n {
namespace {

// Case bodies may nest 32 deep; the body at depth 33 is refused. This bounds the recursion of the
// parser and of the two tree walks below.
constexpr int kMaxDepth = 32;

bool isPatternSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_PATTERN_WHITE_SPACE); }
bool isPatternSyntax(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_PATTERN_SYNTAX); }

struct parseFailure {
  int offset;
  std::string err;
};

class msgParser {
 public:
  explicit msgParser(std::string_view s) : s(s) {}

  std::string_view s;
  size_t i = 0;
  std::optional<parseFailure> failure;

  // Records only the first failure, at the current cursor, so the cursor must stand where the
  // error is to be reported before the call. Returning false lets callers pass the result straight
  // on.
  bool fail(std::string err) {
    if (!failure) failure = parseFailure{static_cast<int>(i), std::move(err)};
    return false;
  }

  bool atEnd() const { return i >= s.size(); }

  void skipSpace() {
    while (i < s.size()) {
      auto d = base::utf8::Decode(s.substr(i));
      if (!d.valid || !isPatternSpace(d.rune)) break;
      i += d.size;
    }
  }

  // Takes everything up to pattern white space or syntax, so a-b yields a. Malformed UTF-8 bytes
  // do not end a word, and an empty result means a delimiter or the end came first.
  std::string word() {
    size_t start = i;
    while (i < s.size()) {
      auto d = base::utf8::Decode(s.substr(i));
      if (d.valid && (isPatternSpace(d.rune) || isPatternSyntax(d.rune))) break;
      i += d.size;
    }
    return std::string(s.substr(start, i - start));
  }

  // Quoted text after an apostrophe that opens quoting; i stands after the apostrophe.
  void quotedText(std::string& text) {
    // Running out of text also ends the quote without an error, so '{x} yields {x}.
    while (i < s.size()) {
      if (s[i] == '\'') {
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          text.push_back('\'');
          i += 2;
          continue;
        }
        ++i;  // the closing apostrophe is dropped
        return;
      }
      text.push_back(s[i++]);
    }
  }

  // Stops on a closing brace without consuming it, or at the end of the text, and returns true for
  // both. The caller tells them apart: for a case body the brace is its end, at the top level it
  // is an error.
  bool message(int depth, bool inPlural, std::vector<node>* out) {
    if (depth > kMaxDepth) return fail("arguments nest too deep");
    std::string text;
    auto flush = [&] {
      if (!text.empty()) {
        node n;
        n.kind = nodeKind::Text;
        n.text = std::move(text);
        out->push_back(std::move(n));
        text.clear();
      }
    };
    while (i < s.size()) {
      char c = s[i];
      // An apostrophe opens quoting only before a character that would otherwise be syntax, so
      // don't keeps its apostrophe, and a doubled one gives a single apostrophe.
      if (c == '\'') {
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          text.push_back('\'');
          i += 2;
        } else if (i + 1 < s.size() && (s[i + 1] == '{' || s[i + 1] == '}' || (s[i + 1] == '#' && inPlural))) {
          ++i;
          quotedText(text);
        } else {
          text.push_back(c);
          ++i;
        }
      } else if (c == '{') {
        flush();
        if (!argument(depth, out)) return false;
      } else if (c == '}') {
        flush();
        return true;
      } else if (c == '#' && inPlural) {
        flush();
        node n;
        n.kind = nodeKind::NumberSign;
        out->push_back(std::move(n));
        ++i;
      } else {
        text.push_back(c);
        ++i;
      }
    }
    flush();
    return true;
  }

  static bool validName(std::string_view name) {
    // Needs a non-empty name, which argument() ensures. A name made of digits is a number without
    // leading zeros: 0 and 10 pass, 01 does not.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return name.size() == 1 || name[0] != '0';
    if (name[0] == '_') return true;
    auto d = base::utf8::Decode(name);
    return d.valid && u_isalpha(static_cast<UChar32>(d.rune));
  }

  bool style(std::string* out) {
    size_t start = i;
    int depth = 0;
    while (true) {
      if (i >= s.size()) return fail("unclosed style");
      char c = s[i];
      // Quoted text is jumped over so that braces inside it are not counted; the quotes stay in
      // the style. In {n, date, {a} 'x}' } the style is {a} 'x}'.
      if (c == '\'') {
        size_t close = s.find('\'', i + 1);
        if (close == std::string_view::npos) {
          i = s.size();
          return fail("unclosed quote in a style");
        }
        i = close + 1;
        continue;
      }
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (depth == 0) break;
        --depth;
      }
      ++i;
    }
    std::string_view st = s.substr(start, i - start);
    while (!st.empty()) {
      auto d = base::utf8::Decode(st);
      if (!d.valid || !isPatternSpace(d.rune)) break;
      st.remove_prefix(d.size);
    }
    while (!st.empty()) {
      auto d = base::utf8::DecodeLast(st);
      if (!d.valid || !isPatternSpace(d.rune)) break;
      st.remove_suffix(d.size);
    }
    *out = std::string(st);
    return true;
  }

  // Enters with the cursor on the opening brace and leaves it just past the closing one. The node
  // is appended only once complete, so a failure leaves no partial argument in out.
  bool argument(int depth, std::vector<node>* out) {
    ++i;  // "{"
    skipSpace();
    node n;
    n.text = word();
    if (n.text.empty()) return fail("an argument has no name");
    if (!validName(n.text)) return fail(base::Sprintf("%q is not an argument name", n.text));
    skipSpace();
    if (atEnd()) return fail(base::Sprintf("unclosed argument {%s", n.text));
    if (s[i] == '}') {
      ++i;
      n.kind = nodeKind::Simple;
      out->push_back(std::move(n));
      return true;
    }
    if (s[i] != ',') return fail(base::Sprintf("expected , or } after the argument name %q", n.text));
    ++i;
    skipSpace();
    std::string type = word();
    skipSpace();
    if (type.empty()) return fail(base::Sprintf("the argument %q has no type", n.text));
    if (type == "number" || type == "date" || type == "time") {
      n.kind = type == "number" ? nodeKind::Number : type == "date" ? nodeKind::Date : nodeKind::Time;
      if (!atEnd() && s[i] == ',') {
        ++i;
        if (!style(&n.style)) return false;
        if (n.style.empty()) return fail(base::Sprintf("the %s argument %q has an empty style", type, n.text));
      }
      if (atEnd() || s[i] != '}') return fail(base::Sprintf("unclosed argument {%s, %s", n.text, type));
      ++i;
      out->push_back(std::move(n));
      return true;
    }
    bool plural = type == "plural" || type == "selectordinal";
    if (type == "plural") {
      n.kind = nodeKind::Plural;
    } else if (type == "selectordinal") {
      n.kind = nodeKind::SelectOrdinal;
    } else if (type == "select") {
      n.kind = nodeKind::Select;
    } else {
      return fail(base::Sprintf(
          "unknown argument type %q (want number, date, time, plural, selectordinal or select)", type));
    }
    if (atEnd() || s[i] != ',') return fail(base::Sprintf("expected , after %s", type));
    ++i;
    skipSpace();
    if (plural && s.size() - i >= 7 && s.substr(i, 7) == "offset:") {
      i += 7;
      skipSpace();
      size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      size_t nd = i - start;
      // Fifteen digits at most keep the value below 10^15, so the int64_t sum cannot overflow.
      if (nd == 0 || nd > 15) return fail("offset: needs a number");
      int64_t off = 0;
      for (size_t k = start; k < i; ++k) off = off * 10 + (s[k] - '0');
      n.offset = off;
    }
    while (true) {
      skipSpace();
      if (atEnd()) return fail(base::Sprintf("unclosed %s argument %q", type, n.text));
      if (s[i] == '}') {
        ++i;
        // Checked only when the argument closes, so other may stand anywhere among the cases; it
        // is the text for a value that no other case fits.
        bool hasOther = std::any_of(n.cases.begin(), n.cases.end(), [](const msgCase& c) { return c.key == "other"; });
        if (!hasOther) return fail(base::Sprintf("the %s argument %q has no other case", type, n.text));
        out->push_back(std::move(n));
        return true;
      }
      msgCase c;
      if (plural && s[i] == '=') {
        ++i;
        size_t start = i;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) ++i;
        std::string run(s.substr(start, i - start));
        auto ops = parseOperands(run);
        if (!ops || run.empty() || run.front() == '.' || run.back() == '.')
          return fail(base::Sprintf("=%s is not a number", run));
        c.key = "=" + run;
        c.exact = *ops;
      } else {
        c.key = word();
        if (c.key.empty()) return fail(base::Sprintf("expected a case of the %s argument %q", type, n.text));
        if (plural && std::find(std::begin(pluralNames), std::end(pluralNames), c.key) == std::end(pluralNames))
          return fail(base::Sprintf("%q is not a plural category (zero, one, two, few, many, other)", c.key));
      }
      for (const auto& prev : n.cases)
        if (prev.key == c.key) return fail(base::Sprintf("the %s argument %q has the case %s twice", type, n.text, c.key));
      skipSpace();
      if (atEnd() || s[i] != '{') return fail(base::Sprintf("expected { after the case %s", c.key));
      ++i;
      // Passing plural rather than the enclosing state makes # literal inside a select, even when
      // that select stands in a plural case.
      if (!message(depth + 1, plural, &c.nodes)) return false;
      if (atEnd()) return fail(base::Sprintf("unclosed case %s", c.key));
      ++i;  // "}"
      n.cases.push_back(std::move(c));
    }
  }
};

// Outer arguments come before those in their cases, each name once in order of first use. A later
// typed use fills an empty kind, so {x} {x, number} lists x as number; a kind already set stays.
void walkArgs(const std::vector<node>& nodes, std::vector<Arg>* out) {
  for (const auto& n : nodes) {
    if (n.kind == nodeKind::Text || n.kind == nodeKind::NumberSign) continue;
    std::string_view kind = argKinds[static_cast<size_t>(n.kind)];
    auto it = std::find_if(out->begin(), out->end(), [&](const Arg& a) { return a.Name == n.text; });
    if (it == out->end()) {
      out->push_back(Arg{n.text, std::string(kind)});
    } else if (it->Kind.empty()) {
      it->Kind = std::string(kind);
    }
    for (const auto& c : n.cases) walkArgs(c.nodes, out);
  }
}

// Searches every level, since the named argument may stand inside the cases of another one, and
// keeps each key once in order of first appearance.
void walkCases(const std::vector<node>& nodes, std::string_view name, std::vector<std::string>* out) {
  for (const auto& n : nodes) {
    if (n.kind == nodeKind::Text || n.kind == nodeKind::NumberSign) continue;
    for (const auto& c : n.cases) {
      if (n.text == name && std::find(out->begin(), out->end(), c.key) == out->end()) out->push_back(c.key);
      walkCases(c.nodes, name, out);
    }
  }
}

}  // namespace

std::string SyntaxError::Message() const {
  return base::Sprintf("i18n: %s at offset %d of %q", Err, Offset, Message_);
}

base::Result<Message> parseMessage(std::string_view text) {
  msgParser p(text);
  Message m;
  m.source_ = std::string(text);
  bool ok = p.message(0, false, &m.nodes_);
  // At depth 0 message() also stops on a stray closing brace, so text left over means one was
  // unmatched.
  if (ok && !p.atEnd()) ok = p.fail("unmatched }");
  if (!ok) return base::Err(base::Error::Make<SyntaxError>(std::string(text), p.failure->offset, p.failure->err));
  return m;
}

std::vector<Arg> Message::Args() const {
  std::vector<Arg> out;
  walkArgs(nodes_, &out);
  return out;
}

std::vector<std::string> Message::Cases(std::string_view name) const {
  std::vector<std::string> out;
  walkCases(nodes_, name, &out);
  return out;
}

}  // namespace vexa::i18n
