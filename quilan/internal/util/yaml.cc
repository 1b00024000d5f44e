/*
 * Reads YAML text into js::Value by recursive descent. ParseYaml tries a text that starts with a
 * bracket as one flow value, and otherwise splits it into lines for block, which reads sequences
 * and mappings by indentation. block hands the value on a line to inlineValue, which picks
 * blockScalar, flow or a plain scalar; scalar finally gives plain text its type. All of them share
 * one reader, whose index must stand behind the lines already used. Errors travel as exceptions up
 * to ParseYaml, which returns them as failed results.
 */
#include "quilan/internal/util/yaml.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "quilan/internal/lazyre/lazyre.h"

namespace quilan::util {

namespace {

// The same characters as ECMAScript's \s, written out for use inside a character class.
#define QUILAN_YAML_W "\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}"

const lazyre::Regexp reCRLFYaml("\\r\\n?");
const lazyre::Regexp reInt("^[-+]?(?:0|[1-9][0-9]*)$");
const lazyre::Regexp reHex("^[-+]?0x[0-9a-fA-F]+$");
const lazyre::Regexp reOct("^[-+]?0o[0-7]+$");
const lazyre::Regexp reBin("^[-+]?0b[01]+$");
const lazyre::Regexp reFloat("^[-+]?(?:[0-9][0-9]*(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?$");
const lazyre::Regexp reInf("^[-+]?\\.(?:inf|Inf|INF)$");
const lazyre::Regexp reNaN("^\\.(?:nan|NaN|NAN)$");
const lazyre::Regexp reBlockHeader("^[|>][-+0-9]*[" QUILAN_YAML_W "]*(?:#.*)?$");
const lazyre::Regexp reLeadBlank("^[ \\t]");
const lazyre::Regexp reEscNL("\\\\\\n[ \\t]*");

// The text is wrong and more lines would not help.
struct yamlError {
  std::string message;
};
// The text ended inside a collection or a quoted scalar. inlineValue catches this and tries again
// with more lines, so throwing the other type here would forbid values that span lines.
struct incomplete {
  std::string message;
};

std::string_view escapeOf(char c) {
  switch (c) {
    // The length is given because a view made from the bare literal would end at the NUL and be
    // empty, which unquoteDouble takes for an unknown escape.
    case '0': return std::string_view("\0", 1);
    case 'a': return "\a";
    case 'b': return "\b";
    case 't': return "\t";
    case 'n': return "\n";
    case 'v': return "\v";
    case 'f': return "\f";
    case 'r': return "\r";
    case 'e': return "\x1b";
    case ' ': return " ";
    case '"': return "\"";
    case '/': return "/";
    case '\\': return "\\";
    case 'N': return "\u0085";
    case '_': return "\u00a0";
    case 'L': return "\u2028";
    case 'P': return "\u2029";
    default: return {};
  }
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Decodes the last character before i, as the white space may take several bytes.
bool spaceBefore(std::string_view s, size_t i) { return i > 0 && js::IsSpace(base::utf8::DecodeLast(s.substr(0, i)).rune); }

// Limits the recursion of flow and block, so deeply nested input ends in an error instead of
// exhausting the stack.
constexpr int kMaxDepth = 64;

// js::Trim, with a shortcut for the common ASCII ends.
std::string_view trim(std::string_view s) {
  auto ascii = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ascii(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii(s.back())) s.remove_suffix(1);
  // With ASCII at both ends there is no other white space left to cut; only otherwise is the
  // slower Unicode trim needed.
  if (s.empty() || (uint8_t(s.front()) < 0x80 && uint8_t(s.back()) < 0x80)) return s;
  return js::Trim(s);
}

bool firstIsSpace(std::string_view s) { return !s.empty() && js::IsSpace(base::utf8::Decode(s).rune); }

// A plain key cannot start with white space or an indicator.
bool keyStart(std::string_view s) {
  return firstIsSpace(s) || (!s.empty() && std::string_view("#:,[]{}&*!|>'\"%@`").find(s[0]) != std::string_view::npos);
}

// What ends a plain scalar's ":" in a flow collection.
bool flowEnd(std::string_view s) {
  return firstIsSpace(s) || (!s.empty() && std::string_view(",[]{}").find(s[0]) != std::string_view::npos);
}

// Width of the leading white space in UTF-16 units, the measure that sliceUnits cuts by. Unlike
// reader::indent it accepts tabs and other white space.
size_t leadingWidth(std::string_view line) {
  size_t units = 0, i = 0;
  while (i < line.size()) {
    auto d = base::utf8::Decode(line.substr(i));
    if (!js::IsSpace(d.rune)) break;
    units += d.rune > 0xFFFF ? 2 : 1;
    i += d.size;
  }
  return units;
}

std::string_view sliceUnits(std::string_view line, size_t k) {
  size_t i = 0;
  while (k > 0 && i < line.size()) {
    auto d = base::utf8::Decode(line.substr(i));
    size_t u = d.rune > 0xFFFF ? 2 : 1;
    // Taking the smaller of the two keeps the unsigned k from wrapping when one unit is left and
    // the character has two.
    k -= std::min(k, u);
    i += d.size;
  }
  return line.substr(i);
}

// The blank is required, so "-1" and "---" are not sequence items.
bool isSeqLine(std::string_view t) { return t == "-" || t.starts_with("- "); }

std::string_view stripComment(std::string_view t) {
  char quote = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (quote) {
      if (quote == '"' && c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      // A "#" starts a comment only at the start or behind a space or tab: "a #b" is cut to "a ",
      // while "a#b" stays whole.
      quote = c;
    } else if (c == '#' && (i == 0 || t[i - 1] == ' ' || t[i - 1] == '\t')) {
      return t.substr(0, i);
    }
  }
  return t;
}

// Moves past white space, line breaks and comments between the tokens of a flow value.
size_t skip(std::string_view t, size_t p) {
  while (p < t.size()) {
    char c = t[p];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++p;
    } else if (c == '#' && (p == 0 || spaceBefore(t, p))) {
      while (p < t.size() && t[p] != '\n') ++p;
    } else {
      break;
    }
  }
  return p;
}

// Joins lines as YAML folds them: one line break becomes a space and n breaks become n - 1
// newlines, so "a\n\nb" gives "a\nb". Blanks around the breaks go, but those before the first line
// and after the last stay.
std::string fold(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return std::string(text);
  std::vector<std::string_view> lines;
  size_t p = 0;
  while (true) {
    size_t q = text.find('\n', p);
    lines.push_back(text.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
    if (q == std::string_view::npos) break;
    p = q + 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    auto& l = lines[i];
    if (i > 0) {
      while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    }
    if (i + 1 < lines.size()) {
      while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);
    }
  }
  std::string out(lines[0]);
  size_t i = 1;
  while (i < lines.size()) {
    // A run of n line breaks: the lines between them are empty.
    size_t n = 1;
    // The last line is left out of the run, so that there is still a line to append below even
    // when it is empty.
    while (i < lines.size() - 1 && lines[i].empty()) {
      ++n;
      ++i;
    }
    if (n == 1) {
      out += ' ';
    } else {
      out.append(n - 1, '\n');
    }
    out += lines[i];
    ++i;
  }
  return out;
}

std::string unquoteDouble(std::string_view body) {
  if (body.find('\\') == std::string_view::npos) return fold(body);
  // An escaped line break is removed together with the next line's indentation before folding,
  // which would otherwise put a space there.
  std::string t = fold(reEscNL.ReplaceAllLiteralString(body, ""));
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\') {
      out += t[i];
      continue;
    }
    if (i + 1 >= t.size()) throw yamlError{"YAML: unknown escape sequence"};
    char c = t[++i];
    if (c == 'x' || c == 'u' || c == 'U') {
      size_t want = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      size_t start = i + 1, end = start;
      // Steps over whole characters, so end cannot land inside one when the text has something
      // other than hex digits there.
      for (size_t k = 0; k < want && end < t.size(); ++k) end += std::max<size_t>(1, base::utf8::Decode(std::string_view(t).substr(end)).size);
      double v = js::ParseIntPrefix(std::string_view(t).substr(start, end - start), 16);
      // Eight digits can name more than Unicode holds, hence the upper limit.
      if (std::isnan(v) || v < 0 || v > 0x10FFFF) throw yamlError{"Invalid code point " + js::Num(v)};
      char32_t cp = char32_t(v);
      // A surrogate has no UTF-8 form, so it is replaced.
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
      base::utf8::Append(out, cp);
      i = end - 1;
      continue;
    }
    std::string_view e = escapeOf(c);
    if (e.empty()) throw yamlError{"YAML: unknown escape sequence"};
    out += e;
  }
  return out;
}

js::Value scalar(std::string_view raw) {
  std::string_view t = trim(raw);
  if (t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL") return {};
  if (t == "true" || t == "True" || t == "TRUE") return {true};
  if (t == "false" || t == "False" || t == "FALSE") return {false};
  char f = t[0];
  // Numbers can begin only with these characters, so other text skips the patterns.
  if (f == '+' || f == '-' || f == '.' || (f >= '0' && f <= '9')) {
    // reInt refuses leading zeros but reFloat takes them, so 007 becomes the number 7.
    if (reInt.MatchString(t) || reFloat.MatchString(t)) return {js::Number(t)};
    if (reHex.MatchString(t) || reOct.MatchString(t) || reBin.MatchString(t)) {
      bool neg = f == '-';
      // ECMAScript's Number refuses a sign before 0x, 0o or 0b, so the sign is cut off and applied
      // afterwards: -0x10 gives -16.
      double v = js::Number(f == '+' || f == '-' ? t.substr(1) : t);
      return {neg ? -v : v};
    }
    if (reInf.MatchString(t)) return {f == '-' ? -INFINITY : INFINITY};
    if (reNaN.MatchString(t)) return {double(NAN)};
  }
  return {std::string(t)};
}

// key is the text as written, quotes included; length is the offset at which the value starts. For
// "name: x" they are "name" and 6.
struct keyMatch {
  std::string key;
  size_t length = 0;
};

// Gives nothing when the line is no mapping entry, which is how block tells a mapping from a plain
// value. The colon must be followed by a blank or the end of the line, so "a:b" is not an entry.
std::optional<keyMatch> splitKey(std::string_view line) {
  if (line.empty()) return std::nullopt;
  char q = line[0];
  if (q == '"' || q == '\'') {
    size_t i = 1;
    bool closed = false;
    while (i < line.size()) {
      if (q == '"' && line[i] == '\\') {
        // May step past the end after a final backslash; the loop then stops with closed still
        // false.
        i += 2;
        continue;
      }
      if (line[i] == q) {
        if (q == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
          i += 2;
          continue;
        }
        closed = true;
        break;
      }
      ++i;
    }
    if (!closed) return std::nullopt;
    size_t end = i + 1, p = end;
    while (p < line.size() && blank(line[p])) ++p;
    if (p >= line.size() || line[p] != ':') return std::nullopt;
    ++p;
    if (p < line.size() && !blank(line[p])) return std::nullopt;
    while (p < line.size() && blank(line[p])) ++p;
    return keyMatch{std::string(line.substr(0, end)), p};
  }
  if (keyStart(line)) return std::nullopt;
  // A dash is refused only when it would mark a sequence item, so "-x: 1" is still an entry.
  if (q == '-' && (line.size() == 1 || blank(line[1]))) return std::nullopt;
  size_t c = line.find_first_of(":#");
  if (c == std::string_view::npos || line[c] != ':') return std::nullopt;
  if (c + 1 < line.size() && !blank(line[c + 1])) return std::nullopt;
  std::string_view key = line.substr(0, c);
  while (!key.empty() && blank(key.back())) key.remove_suffix(1);
  size_t p = c + 1;
  while (p < line.size() && blank(line[p])) ++p;
  return keyMatch{std::string(key), p};
}

// end is the offset just behind the value, from which the caller reads on.
struct Flowed {
  js::Value value;
  size_t end;
};

// Reads one value at p. stops lists the characters that end a plain scalar, and differs for a map
// key, a map value and a list entry. For "{a: 1}" the key ends at 2, the value at 5 and the map at
// 6.
Flowed flow(std::string_view t, size_t p, std::string_view stops, int depth) {
  if (depth > kMaxDepth) throw yamlError{"YAML: nesting is too deep"};
  p = skip(t, p);
  if (p < t.size() && (t[p] == '{' || t[p] == '[')) {
    bool map = t[p] == '{';
    char close = map ? '}' : ']';
    ++p;
    js::Value::Map m;
    js::Value::List l;
    bool needComma = false;
    while (true) {
      p = skip(t, p);
      if (p >= t.size()) throw incomplete{"YAML: unexpected end of the stream within a flow collection"};
      // Tested before the commas, so a comma right before the closing bracket is accepted.
      if (t[p] == close) {
        ++p;
        break;
      }
      if (needComma) throw yamlError{"YAML: missed comma between flow collection entries"};
      if (t[p] == ',') throw yamlError{"YAML: expected the node content, but found ','"};
      if (map) {
        Flowed k = flow(t, p, ":,}", depth + 1);
        p = skip(t, k.end);
        // Stays null when no colon follows, as for both keys of "{a, b}".
        js::Value v;
        if (p < t.size() && t[p] == ':') {
          Flowed fv = flow(t, p + 1, ",}", depth + 1);
          v = std::move(fv.value);
          p = fv.end;
        }
        // Keys are stored as text, and the later of two equal keys wins.
        m[js::String(k.value)] = std::move(v);
      } else {
        Flowed fv = flow(t, p, ",]", depth + 1);
        l.push_back(std::move(fv.value));
        p = fv.end;
      }
      p = skip(t, p);
      if (p < t.size() && t[p] == ',') {
        ++p;
        needComma = false;
      } else {
        needComma = true;
      }
    }
    return map ? Flowed{{std::move(m)}, p} : Flowed{{std::move(l)}, p};
  }
  if (p < t.size() && t[p] == '"') {
    size_t i = p + 1;
    while (i < t.size() && t[i] != '"') i += t[i] == '\\' ? 2 : 1;
    if (i >= t.size()) throw incomplete{"YAML: unexpected end of the stream within a double quoted scalar"};
    return {{unquoteDouble(t.substr(p + 1, i - p - 1))}, i + 1};
  }
  if (p < t.size() && t[p] == '\'') {
    size_t i = p + 1;
    while (i < t.size()) {
      if (t[i] == '\'') {
        if (i + 1 < t.size() && t[i + 1] == '\'') {
          i += 2;
          continue;
        }
        break;
      }
      ++i;
    }
    if (i >= t.size()) throw incomplete{"YAML: unexpected end of the stream within a single quoted scalar"};
    std::string folded = fold(t.substr(p + 1, i - p - 1)), out;
    for (size_t k = 0; k < folded.size(); ++k) {
      out += folded[k];
      // A doubled quote stands for one: the first was just written and the second is skipped.
      if (folded[k] == '\'' && k + 1 < folded.size() && folded[k + 1] == '\'') ++k;
    }
    return {{std::move(out)}, i + 1};
  }
  size_t i = p, end = std::string_view::npos;
  while (i < t.size()) {
    char c = t[i];
    if (c == ':' && stops.find(':') != std::string_view::npos) {
      if (i + 1 >= t.size() || flowEnd(t.substr(i + 1))) break;
    } else if (c != ':' && stops.find(c) != std::string_view::npos) {
      break;
    }
    if (c == '#' && i > p && spaceBefore(t, i)) {
      // The value stops before the comment, but the caller must go on behind it, so end is set to
      // the line break.
      end = t.find('\n', i);
      if (end == std::string_view::npos) end = t.size();
      break;
    }
    ++i;
  }
  std::string text = fold(trim(t.substr(p, i - p)));
  return {scalar(text), end == std::string_view::npos ? i : end};
}

struct reader {
  std::vector<std::string> lines;
  size_t i = 0;

  bool done() const { return i >= lines.size(); }

  void skipBlank() {
    while (i < lines.size()) {
      std::string_view t = trim(lines[i]);
      if (t.empty() || t[0] == '#' || t == "---") {
        ++i;
      } else {
        break;
      }
    }
  }

  static size_t indent(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    // A tab has no fixed width, so a depth measured with one would be ambiguous.
    if (n < line.size() && line[n] == '\t') throw yamlError{"YAML: tabs are not allowed for indentation"};
    return n;
  }
};

// Called with r already behind the header line. parentIndent is the depth of the entry that holds
// the scalar, and the text must stand deeper than that.
js::Value blockScalar(reader& r, std::string_view header, long parentIndent) {
  bool literal = header[0] == '|';
  std::string_view h = header.substr(1);
  enum { clip, strip, keep } chomp = h.find('-') != std::string_view::npos   ? strip
                                     : h.find('+') != std::string_view::npos ? keep
                                                                               : clip;
  long indent = -1;
  // The digit counts from the parent: "|2" inside a mapping at depth 2 sets the depth to 4.
  if (size_t d = h.find_first_of("123456789"); d != std::string_view::npos) indent = parentIndent + (h[d] - '0');
  std::vector<std::string> lines;
  while (!r.done()) {
    std::string_view line = r.lines[r.i];
    // A line of white space counts as empty at any depth, so it does not end the scalar.
    if (trim(line).empty()) {
      lines.emplace_back();
      ++r.i;
      continue;
    }
    long k = long(leadingWidth(line));
    if (indent < 0) {
      if (k <= parentIndent) break;
      // Without a digit the first line with text fixes the depth for all that follow.
      indent = k;
    }
    if (k < indent) break;
    lines.emplace_back(sliceUnits(line, size_t(indent)));
    ++r.i;
  }
  size_t trailing = 0;
  while (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
    ++trailing;
  }
  if (lines.empty()) return {chomp == keep ? std::string(trailing, '\n') : std::string()};
  std::string out = lines[0];
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::string& cur = lines[k];
    const std::string& prev = lines[k - 1];
    // For an empty line the break is written here, and the line after it adds none, so folding
    // "a", "" and "b" gives "a\nb". Lines that begin with a blank keep their breaks in a folded
    // scalar.
    if (literal || cur.empty()) {
      out += '\n';
    } else if (prev.empty()) {
    } else if (reLeadBlank.MatchString(cur) || reLeadBlank.MatchString(prev)) {
      out += '\n';
    } else {
      out += ' ';
    }
    out += cur;
  }
  if (chomp == keep) out.append(trailing + 1, '\n');
  // One newline, however many empty lines followed.
  if (chomp == clip) out += '\n';
  return {std::move(out)};
}

// r.i must already be behind the line that rest comes from, since each branch goes on reading
// there. indent is the depth a following line has to exceed to belong to the value.
js::Value inlineValue(reader& r, std::string_view rest, long indent) {
  if (!rest.empty() && (rest[0] == '|' || rest[0] == '>') && reBlockHeader.MatchString(rest)) {
    return blockScalar(r, rest, indent);
  }
  if (!rest.empty() && (rest[0] == '{' || rest[0] == '[' || rest[0] == '"' || rest[0] == '\'')) {
    std::string text(rest);
    size_t next = r.i, batch = 1;
    while (true) {
      try {
        Flowed f = flow(text, 0, "", 0);
        size_t used = 0;
        // Lines may have been added beyond the value's end. Only the breaks inside the value
        // count, so if it ends on the second of three added lines, r.i moves by 2 and the third is
        // left to block.
        for (size_t k = 0; k < f.end; ++k) used += text[k] == '\n';
        r.i += used;
        size_t nl = text.find('\n', f.end);
        std::string_view after = std::string_view(text).substr(f.end, nl == std::string::npos ? std::string::npos : nl - f.end);
        if (!trim(stripComment(after)).empty()) throw yamlError{"YAML: unexpected content after a value"};
        return std::move(f.value);
      } catch (const incomplete& e) {
        if (next >= r.lines.size()) throw yamlError{e.message};
        // Each retry parses from the start again, so the batch doubles to keep the number of
        // retries small for long values.
        for (size_t k = 0; k < batch && next < r.lines.size(); ++k) {
          text += '\n';
          text += r.lines[next++];
        }
        batch *= 2;
      }
    }
  }
  std::string text(trim(stripComment(rest)));
  while (!r.done()) {
    size_t j = r.i, blanks = 0;
    while (j < r.lines.size() && trim(r.lines[j]).empty()) {
      ++j;
      ++blanks;
    }
    // Compared as signed numbers because block passes -1 for a plain value at the top level, which
    // lets lines at column 0 continue it.
    if (j >= r.lines.size() || long(leadingWidth(r.lines[j])) <= indent) break;
    // One empty line between two parts gives a newline and no space: "b", an empty line and "c"
    // make "b\nc".
    text.append(blanks, '\n');
    std::string_view part = trim(stripComment(r.lines[j]));
    if (text.empty() || text.back() != '\n') text += ' ';
    text += part;
    r.i = j + 1;
  }
  return scalar(text);
}

// Reads the value that starts on the next line with content. A line at less than minIndent belongs
// to an outer block: the result is null and the line stays unread. Otherwise the depth of that
// first line is the depth of the whole block.
js::Value block(reader& r, long minIndent, int depth) {
  if (depth > kMaxDepth) throw yamlError{"YAML: nesting is too deep"};
  r.skipBlank();
  if (r.done()) return {};
  long n = long(reader::indent(r.lines[r.i]));
  if (n < minIndent) return {};
  std::string_view text = std::string_view(r.lines[r.i]).substr(size_t(n));
  if (isSeqLine(text)) {
    js::Value::List list;
    while (true) {
      r.skipBlank();
      if (r.done()) break;
      std::string_view line = r.lines[r.i];
      // The line is left unread, so the caller decides whether it fits there.
      if (long(reader::indent(line)) != n || !isSeqLine(line.substr(size_t(n)))) break;
      std::string item(line.substr(size_t(n) + 1));
      std::string_view bare = trim(stripComment(item));
      if (bare.empty()) {
        ++r.i;
        list.push_back(block(r, n + 1, depth + 1));
      } else if (splitKey(bare) || isSeqLine(bare)) {
        // A mapping or a sequence that starts on the item's line: its first line stands at
        // the item's content column, and the lines below at that column continue it.
        size_t col = size_t(n) + leadingWidth(item) + 1;
        // r.i stays where it is, so the recursive call reads the rewritten line. For "- a: 1" at
        // depth 0 the column is 0 + 1 + 1 = 2 and the line becomes "  a: 1".
        r.lines[r.i] = std::string(col, ' ') + std::string(js::TrimStart(item));
        list.push_back(block(r, long(col), depth + 1));
      } else {
        ++r.i;
        list.push_back(inlineValue(r, trim(item), n));
      }
    }
    return {std::move(list)};
  }
  if (!splitKey(text)) {
    std::string t(trim(text));
    ++r.i;
    // With n - 1 as the limit, further lines at the same depth still belong to this value.
    return inlineValue(r, t, n - 1);
  }
  js::Value::Map map;
  while (true) {
    r.skipBlank();
    if (r.done()) break;
    std::string line = r.lines[r.i];
    long k = long(reader::indent(line));
    if (k < n) break;
    if (k > n) throw yamlError{"YAML: bad indentation of a mapping entry"};
    std::string_view body = std::string_view(line).substr(size_t(n));
    auto km = splitKey(body);
    if (!km) throw yamlError{"YAML: can not read a block mapping entry"};
    // Going through flow removes quotes and resolves escapes; a key read as a number or boolean is
    // turned back into text.
    std::string key = js::String(flow(km->key, 0, "", depth + 1).value);
    ++r.i;
    std::string_view rest = body.substr(km->length);
    js::Value v;
    if (!trim(stripComment(rest)).empty()) {
      v = inlineValue(r, trim(rest), n);
    } else {
      r.skipBlank();
      if (!r.done()) {
        long next = long(reader::indent(r.lines[r.i]));
        if (next > n) {
          v = block(r, n + 1, depth + 1);
        } else if (next == n && isSeqLine(std::string_view(r.lines[r.i]).substr(size_t(n)))) {
          v = block(r, n, depth + 1);
        }
      }
    }
    map[key] = std::move(v);
  }
  return {std::move(map)};
}

}  // namespace

base::Result<js::Value> ParseYaml(std::string_view input) {
  // From here on a newline is the only line break, which the splitting below and the folding rely
  // on.
  std::string src = reCRLFYaml.ReplaceAllLiteralString(input, "\n");
  try {
    std::string_view t = js::Trim(src);
    if (!t.empty() && (t[0] == '{' || t[0] == '[')) {
      Flowed f = flow(src, 0, "", 0);
      // Only white space and comments may follow. With other text behind the closing bracket the
      // whole input is read again as a block, but an error inside the brackets is returned at
      // once.
      if (skip(src, f.end) >= src.size()) return std::move(f.value);
    }
    reader r;
    size_t p = 0;
    while (true) {
      size_t q = src.find('\n', p);
      r.lines.emplace_back(src.substr(p, q == std::string::npos ? std::string::npos : q - p));
      if (q == std::string::npos) break;
      p = q + 1;
    }
    js::Value v = block(r, 0, 0);
    r.skipBlank();
    // block stops at a line that does not fit its depth. If one is left over, only the end mark
    // "..." is accepted.
    if (!r.done() && trim(r.lines[r.i]) != "...") {
      return base::Err("YAML: end of the stream or a document separator is expected");
    }
    return v;
  } catch (const yamlError& e) {
    return base::Err(e.message);
  } catch (const incomplete& e) {
    return base::Err(e.message);
  }
}

}  // namespace quilan::util
