/*
 * Appends JSON text to the encoder's out_ and reworks JSON text that already exists. Strings are
 * scanned for runs that need no escape, and value trees are walked with an explicit stack that
 * feeds the same writers. Existing text goes through detail::Check before the two rewriters,
 * compact and Indent, which then track only whether they are inside a string. Number errors return
 * at once, while a bad string is remembered in error_ until Finish is asked.
 */
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/base64.h"
#include "base/format.h"
#include "base/json.h"
#include "base/jsontext.h"
#include "base/utf8.h"

namespace base::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// ASCII that strings hold as it is.
constexpr bool plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

// The end of the run of plain characters from i, eight bytes a test while they last.
size_t plainRun(std::string_view s, size_t i) {
  // Subtracting n from a byte below n borrows into its top bit. A borrow can also mark the byte
  // above, but only when a lower byte truly matched, so the nonzero test is exact though the
  // marked position may not be.
  constexpr uint64_t ones = 0x0101010101010101, high = ones * 0x80;
  // A nonzero result for a byte below n (n at most 0x80), or equal to c.
  auto below = [](uint64_t w, uint64_t n) { return (w - ones * n) & ~w & high; };
  // XOR turns bytes equal to c into zero, the one value below 1.
  auto has = [&](uint64_t w, unsigned char c) { return below(w ^ (ones * c), 1); };
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // This must reject the same bytes as plain(). On a hit, the byte loop below finds which of the
    // eight it was; that loop also handles a tail shorter than eight.
    if (((w & high) | below(w, 0x20) | has(w, '"') | has(w, '\\') | has(w, '<') | has(w, '>') | has(w, '&')) != 0) break;
  }
  while (i < s.size() && plain(static_cast<unsigned char>(s[i]))) i++;
  return i;
}

// Writes exactly four digits, highest first, so v must fit in 16 bits: 0x2028 gives 2, 0, 2, 8 at
// shifts 12, 8, 4, 0.
void appendU(std::string& out, unsigned v) {
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xf]);
}

// Copies a checked text without insignificant white space. With html, "<" ">" "&" U+2028
// and U+2029 inside strings are escaped as Marshal escapes them.
std::string compact(std::string_view s, bool html) {
  std::string out;
  out.reserve(s.size());
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (in_string) {
      if (c == '\\') {
        out.push_back(c);
        // Taking the escaped character along keeps \" from ending the string. The unchecked ++i
        // relies on the text having passed detail::Check, since a valid string cannot end in a
        // lone backslash.
        out.push_back(s[++i]);
        continue;
      }
      if (c == '"') in_string = false;
      if (html && (c == '<' || c == '>' || c == '&')) {
        appendU(out, static_cast<unsigned char>(c));
        continue;
      }
      // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8, differing only in the last byte.
      if (html && c == '\xe2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
          (s[i + 2] == '\xa8' || s[i + 2] == '\xa9')) {
        appendU(out, s[i + 2] == '\xa8' ? 0x2028 : 0x2029);
        i += 2;
        continue;
      }
      out.push_back(c);
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '"') in_string = true;
    out.push_back(c);
  }
  return out;
}

}  // namespace

void Encoder::WriteInt(int64_t n) { out_.append(detail::IntText(n)); }
void Encoder::WriteUint(uint64_t n) { out_.append(detail::UintText(n)); }

Status Encoder::WriteFloat(double v, int bits) {
  std::string text = detail::FloatText(v, bits);
  // The formatted text is tested, not v, and before the append, so a refused value leaves out_
  // untouched.
  if (!detail::IsNumberLiteral(text)) return Err("json: unsupported value: " + text);
  out_.append(text);
  return Ok();
}

Status Encoder::WriteNumber(std::string_view text) {
  if (!detail::IsNumberLiteral(text)) {
    if (text == "NaN" || text == "+Inf" || text == "-Inf") {
      return Err("json: unsupported value: " + std::string(text));
    }
    return Err(Errorf("json: invalid number literal %q", text));
  }
  out_.append(text);
  return Ok();
}

void Encoder::WriteString(std::string_view s) {
  out_.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    // Runs of plain characters are copied whole: long values are mostly that.
    size_t run = plainRun(s, i);
    if (run > i) {
      out_.append(s.data() + i, run - i);
      i = run;
      // The run reached the end, so there is no s[i] to look at.
      if (i == s.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out_.append("\\\""); break;
        case '\\': out_.append("\\\\"); break;
        case '\n': out_.append("\\n"); break;
        case '\r': out_.append("\\r"); break;
        case '\t': out_.append("\\t"); break;
        case '\b': out_.append("\\b"); break;
        case '\f': out_.append("\\f"); break;
        case '<':
        case '>':
        case '&': appendU(out_, c); break;  // safe to embed in HTML
        default:
          if (c < 0x20) {
            appendU(out_, c);
          } else {
            out_.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    utf8::Decoded d = utf8::Decode(s.substr(i));
    if (!d.valid) {
      // Only the first error is kept. Writing goes on with U+FFFD in either mode, so a strict
      // caller learns of it only from Finish.
      if (strict_ && !error_) error_ = Error("json: invalid UTF-8 in string");
      utf8::Append(out_, utf8::kReplacement);
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      // Line terminators to JavaScript.
      appendU(out_, d.rune);
    } else {
      out_.append(s.substr(i, d.size));
    }
    i += d.size;
  }
  out_.push_back('"');
}

Status Encoder::Finish() const {
  if (error_) return Err(*error_);
  return Ok();
}

// Base64 uses no character that JSON escapes, so the text skips WriteString's scan.
void Encoder::WriteBytes(std::string_view data) {
  out_.push_back('"');
  out_.append(base64::Encode(data));
  out_.push_back('"');
}

Status Encoder::WriteRaw(std::string_view text) {
  if (text.empty()) {
    WriteNull();
    return Ok();
  }
  // compact needs checked text, so this must come first.
  if (Status st = detail::Check(text); !st) {
    return Err(Errorf("json: invalid Raw value: %w", st.error()));
  }
  out_.append(compact(text, true));
  return Ok();
}

Status Encoder::WriteValue(const Value& root) {
  // Without recursion, like the reader: a value read from the wire may nest kMaxDepth deep.
  struct Frame {
    const Value* v;
    // Children started so far. For an array it is also the index of the next element; for an
    // object it only decides whether a comma is due.
    size_t done;
    Object::const_iterator next;
  };
  // Frames point into root, so the tree must not change during the walk.
  std::vector<Frame> open;
  const Value* cur = &root;
  for (;;) {
    switch (cur->kind()) {
      case Value::Kind::kNull: WriteNull(); break;
      case Value::Kind::kBool: WriteBool(cur->bool_value()); break;
      case Value::Kind::kNumber: TRY(WriteNumber(cur->number_text())); break;
      case Value::Kind::kString: WriteString(cur->string_value()); break;
      case Value::Kind::kArray:
        Put('[');
        open.push_back({cur, 0, {}});
        break;
      case Value::Kind::kObject:
        Put('{');
        open.push_back({cur, 0, cur->object().begin()});
        break;
    }
    // Finds the next value to write. A break with cur set skips pop_back, so the container stays
    // open; falling through after a closing bracket pops it and resumes its parent. For [1,[2]],
    // after 2 both frames close in this one loop.
    for (cur = nullptr; cur == nullptr; open.pop_back()) {
      // Nothing is open: the root was a scalar, or its last bracket has just been written.
      if (open.empty()) return Ok();
      Frame& f = open.back();
      if (f.v->IsArray()) {
        const Array& a = f.v->array();
        if (f.done < a.size()) {
          if (f.done > 0) Put(',');
          cur = &a[f.done++];
          break;
        }
        Put(']');
      } else {
        if (f.next != f.v->object().end()) {
          if (f.done++ > 0) Put(',');
          WriteString(f.next->first);
          Put(':');
          cur = &f.next->second;
          // Advanced before the child is written, so the frame is ready when the walk comes back
          // to it.
          ++f.next;
          break;
        }
        Put('}');
      }
    }
  }
}

Result<std::string> Compact(std::string_view text) {
  TRY(detail::Check(text));
  // Without html, the strings keep their bytes unchanged, unlike in WriteRaw.
  return compact(text, false);
}

// Existing white space outside strings is dropped and rebuilt. The first line gets no prefix, and
// no line end is added after the last. With a two-space indent, {"a":[1,{}]} becomes six lines,
// the fourth being {} at depth 2.
Result<std::string> Indent(std::string_view text, std::string_view prefix,
                           std::string_view indent) {
  TRY(detail::Check(text));
  std::string out;
  out.reserve(text.size() * 2);
  int depth = 0;
  bool in_string = false;
  bool need_indent = false;  // just after '{' or '[': the line break waits for what follows
  auto newline = [&] {
    out.push_back('\n');
    out.append(prefix);
    for (int k = 0; k < depth; ++k) out.append(indent);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\') {
        out.push_back(text[++i]);
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // Depth grows only when a first member or element arrives, so an empty container neither
    // raises nor lowers it.
    if (need_indent && c != '}' && c != ']') {
      need_indent = false;
      ++depth;
      newline();
    }
    switch (c) {
      case '"':
        in_string = true;
        out.push_back(c);
        break;
      case '{':
      case '[':
        out.push_back(c);
        need_indent = true;
        break;
      case ',':
        out.push_back(c);
        newline();
        break;
      case ':':
        out.append(": ");
        break;
      case '}':
      case ']':
        if (need_indent) {
          need_indent = false;  // empty: stays "{}" or "[]"
        } else {
          // Lowered before the line break, so the closing bracket lines up with the line that
          // opened it.
          --depth;
          newline();
        }
        out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

void PutText(std::string s, std::string& text, Bytes& exact) {
  // Must run before s is moved from. Valid text clears exact, so bytes from an earlier use do not
  // linger and win in TextOf.
  exact.data = utf8::Valid(s) ? std::string() : s;
  text = std::move(s);
}

// The result refers to one of the arguments and lives no longer than it does.
const std::string& TextOf(const std::string& text, const Bytes& exact) {
  return exact.data.empty() ? text : exact.data;
}

}  // namespace base::json
