/*
 * Splits XML into a stream of start, end, text and other tokens, one for each call of Next,
 * resolving namespaces on the way. Next first hands out end tokens that are still owed, for a
 * self-closed element or an end tag that skipped open ones, and only then reads more input. The
 * stack of open elements records how many namespace bindings each one made, so that closing it can
 * undo exactly those. An encoding declaration at the start may replace the rest of the input with
 * converted text.
 */
#include "vexa/internal/svg/xml.h"

#include <algorithm>
#include <utility>

#include "base/textutil.h"
#include "base/utf8.h"
#include "fmt/format.h"

namespace vexa::svg::xml {

namespace {

// The xml prefix has this namespace without being declared, so resolve returns it before looking
// at any binding.
constexpr std::string_view kXMLSpace = "http://www.w3.org/XML/1998/namespace";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes from 0x80 up count as name characters, so names in multi-byte UTF-8 are scanned without
// decoding. The colon counts too: a qualified name is read in one piece and split later by
// resolve.
bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool xmlChar(char32_t r) {
  return r == 0x9 || r == 0xA || r == 0xD || (r >= 0x20 && r <= 0xD7FF) || (r >= 0xE000 && r <= 0xFFFD) ||
         (r >= 0x10000 && r <= 0x10FFFF);
}

// The character a reference between "&" and ";" stands for, or false when it is not a known
// entity or a usable character reference.
bool reference(std::string_view ref, std::string& out) {
  if (ref.size() >= 2 && ref[0] == '#') {
    bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    // At most eight digits keep v within 32 bits, even for ffffffff, which the character check
    // then turns down.
    if (digits.empty() || digits.size() > 8) return false;
    char32_t v = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return false;
      }
      v = v * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    if (!xmlChar(v)) return false;
    base::utf8::Append(out, v);
    return true;
  }
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  for (auto [name, c] : kEntities) {
    if (ref == name) {
      out.push_back(c);
      return true;
    }
  }
  return false;
}

}  // namespace

Tokenizer::Tokenizer(std::string_view data, CharsetHook charset) : in_(data), charset_(std::move(charset)) {
  if (in_.starts_with("\xEF\xBB\xBF")) pos_ = 3;  // a byte-order mark says nothing more
}

size_t Tokenizer::lineAt(size_t pos) const {
  // Lines are counted from the start of the current input at each call. line_base_ adds the lines
  // that came before it, once converted text has taken the input's place.
  return line_base_ + 1 + static_cast<size_t>(std::count(in_.begin(), in_.begin() + std::min(pos, in_.size()), '\n'));
}

base::Error Tokenizer::syntax(std::string_view msg) const {
  return base::Error(fmt::format("XML syntax error on line {}: {}", lineAt(pos_), msg));
}

base::Status Tokenizer::Next(Token& t) {
  // Only the count is reset. The entries of attrs stay so that their strings can be reused, and
  // those from nattrs on are left over from earlier tags.
  t.nattrs = 0;
  t.text.clear();
  if (close_empty_) {
    close_empty_ = false;
    closeInnermost(t);
    return base::Ok();
  }
  // An end tag that skipped open elements is paid off one element per call, without reading input.
  // For <a><b></a>, endTag closes b and this branch then closes a, where the names match and the
  // debt ends. If no element matches, the stack runs empty and the error is reported.
  if (pending_) {
    if (open_.empty()) return base::Err(syntax(fmt::format("unexpected end element </{}>", pending_end_)));
    if (open_.back().qname == pending_end_) pending_ = false;
    closeInnermost(t);
    return base::Ok();
  }
  if (!more()) {
    if (!open_.empty()) return base::Err(syntax("unexpected end of input"));
    t.kind = Kind::Eof;
    return base::Ok();
  }
  if (in_[pos_] == '<') return markup(t);
  return text(t);
}

void Tokenizer::closeInnermost(Token& t) {
  t.kind = Kind::End;
  // The name has to be resolved before the bindings go, since the element may have declared its
  // own prefix.
  resolve(open_.back().qname, true, t.name);
  // Bindings are undone newest first, so a prefix bound twice on one element gets back the first
  // binding and then the outer one.
  for (size_t n = open_.back().bindings; n > 0; --n) {
    Binding& b = bindings_.back();
    if (b.shadowed == std::string::npos) {
      innermost_.erase(b.prefix);
    } else {
      innermost_[b.prefix] = b.shadowed;
    }
    bindings_.pop_back();
  }
  open_.pop_back();
}

void Tokenizer::bind(std::string prefix, const std::string& uri) {
  // innermost_ maps a prefix to the index of its current binding. bindings_.size() is the index
  // the new entry is about to get, so it must be taken before the push. The index it displaces is
  // kept in the entry for closeInnermost, with npos meaning that the prefix was unbound.
  auto [it, fresh] = innermost_.try_emplace(prefix, bindings_.size());
  size_t shadowed = fresh ? std::string::npos : std::exchange(it->second, bindings_.size());
  bindings_.push_back({std::move(prefix), uri, shadowed});
}

base::Status Tokenizer::checkChars(std::string_view raw) const {
  for (size_t i = 0; i < raw.size();) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        return base::Err(syntax(fmt::format("illegal character code U+{:04X}", c)));
      }
      ++i;
      continue;
    }
    auto d = base::utf8::Decode(raw.substr(i));
    if (!d.valid) return base::Err(syntax("invalid UTF-8"));
    if (!xmlChar(d.rune)) return base::Err(syntax(fmt::format("illegal character code U+{:04X}", static_cast<uint32_t>(d.rune))));
    i += d.size;
  }
  return base::Ok();
}

base::Status Tokenizer::decode(std::string_view raw, bool attr, std::string& out) const {
  // The whole run is checked before anything is appended, so on an error out is unchanged.
  TRY(checkChars(raw));
  size_t i = 0, n = raw.size();
  while (i < n) {
    size_t j = i;
    while (j < n && raw[j] != '&' && raw[j] != '\r' && !(attr && (raw[j] == '\n' || raw[j] == '\t'))) ++j;
    out.append(raw.substr(i, j - i));
    if (j == n) break;
    char c = raw[j];
    if (c == '\r') {
      out.push_back(attr ? ' ' : '\n');
      // A CR LF pair counts as one line end, giving a single line feed in text or a single space
      // in an attribute.
      j += (j + 1 < n && raw[j + 1] == '\n') ? 2 : 1;
    } else if (c == '\n' || c == '\t') {
      out.push_back(' ');
      ++j;
    } else {
      // A reference ends at the first ";" within a short distance; anything else is text.
      size_t semi = raw.find(';', j + 1);
      // For &amp; the semicolon is 4 bytes on and the reference is amp. Its character goes
      // straight to out and is not scanned again, so &amp;lt; yields the text &lt; and &#10; in an
      // attribute stays a line feed. When the reference is not usable, the & is kept and scanning
      // goes on right after it.
      if (semi != std::string_view::npos && semi - j <= 12 && reference(raw.substr(j + 1, semi - j - 1), out)) {
        j = semi + 1;
      } else {
        out.push_back('&');
        ++j;
      }
    }
    i = j;
  }
  return base::Ok();
}

base::Status Tokenizer::text(Token& t) {
  size_t end = in_.find('<', pos_);
  if (end == std::string_view::npos) end = in_.size();
  t.kind = Kind::Text;
  // pos_ moves only after decoding, so an error names the line where the text begins.
  TRY(decode(in_.substr(pos_, end - pos_), false, t.text));
  pos_ = end;
  return base::Ok();
}

std::string_view Tokenizer::readName() {
  size_t j = pos_;
  if (j >= in_.size() || !isNameStart(static_cast<unsigned char>(in_[j]))) return {};
  while (j < in_.size() && isNameChar(static_cast<unsigned char>(in_[j]))) ++j;
  std::string_view n = in_.substr(pos_, j - pos_);
  pos_ = j;
  return n;
}

void Tokenizer::resolve(std::string_view qname, bool isElement, Name& out) const {
  size_t colon = qname.find(':');
  std::string_view prefix, local = qname;
  // The name is split only if both sides of the first colon are non-empty; otherwise all of it is
  // the local name.
  if (colon != std::string_view::npos && colon > 0 && colon + 1 < qname.size()) {
    prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
  }
  out.local.assign(local);
  out.space.clear();
  // A default namespace applies to elements only, so an attribute without a prefix has none.
  if (prefix.empty() && !isElement) return;
  if (prefix == "xmlns") {
    out.space = "xmlns";
    return;
  }
  if (prefix == "xml") {
    out.space = kXMLSpace;
    return;
  }
  if (auto it = innermost_.find(std::string(prefix)); it != innermost_.end()) {
    out.space = bindings_[it->second].uri;
    return;
  }
  out.space.assign(prefix);  // an undeclared prefix stands for itself
}

base::Status Tokenizer::markup(Token& t) {
  if (startsWith("<!--")) {
    size_t end = in_.find("-->", pos_ + 4);
    if (end == std::string_view::npos) {
      pos_ = in_.size();
      return base::Err(syntax("unexpected end of input"));
    }
    pos_ = end + 3;
    t.kind = Kind::Other;
    return base::Ok();
  }
  if (startsWith("<![CDATA[")) {
    size_t from = pos_ + 9, end = in_.find("]]>", from);
    if (end == std::string_view::npos) {
      // Moving to the end makes the error name the last line of the input, not the line where the
      // section opened.
      pos_ = in_.size();
      return base::Err(syntax("unexpected end of input in CDATA section"));
    }
    t.kind = Kind::Text;
    TRY(checkChars(in_.substr(from, end - from)));
    // Only line ends are normalised inside a CDATA section.
    std::string_view raw = in_.substr(from, end - from);
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r') {
        t.text.push_back('\n');
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      } else {
        t.text.push_back(raw[i]);
      }
    }
    pos_ = end + 3;
    return base::Ok();
  }
  // This test must follow those for comments and CDATA, which also begin with <!.
  if (startsWith("<!")) return declaration(t);
  if (startsWith("<?")) return instruction(t);
  if (startsWith("</")) return endTag(t);
  return startTag(t);
}

base::Status Tokenizer::declaration(Token& t) {
  // <!DOCTYPE ...> and the like, with an internal subset in brackets and quoted literals.
  int depth = 0;
  char quote = 0;
  for (size_t i = pos_ + 2; i < in_.size(); ++i) {
    char c = in_[i];
    // Inside a literal only the same quote character counts, so in [<!ENTITY a "x]>">] the quoted
    // ]> neither closes the bracket nor ends the declaration.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      // A stray ] must not take depth below 0, or the closing > would no longer be recognised.
      if (depth > 0) --depth;
    } else if (c == '>' && depth == 0) {
      pos_ = i + 1;
      t.kind = Kind::Other;
      return base::Ok();
    }
  }
  pos_ = in_.size();
  return base::Err(syntax("unexpected end of input"));
}

base::Status Tokenizer::instruction(Token& t) {
  size_t end = in_.find("?>", pos_ + 2);
  if (end == std::string_view::npos) {
    pos_ = in_.size();
    return base::Err(syntax("unexpected end of input"));
  }
  std::string_view body = in_.substr(pos_ + 2, end - pos_ - 2);
  size_t at = pos_;
  pos_ = end + 2;
  t.kind = Kind::Other;
  // The character after xml is checked so that a target such as xml-stylesheet is not taken for
  // the declaration.
  bool isDecl = body.starts_with("xml") && (body.size() == 3 || isSpace(body[3]));
  if (!isDecl) return base::Ok();
  // Only a declaration at the very start counts; one anywhere else is ignored.
  size_t bom = in_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // The flag also covers converted text, which is read from position 0 again: a second declaration
  // at its start is ignored.
  if (seen_decl_ || at != bom) return base::Ok();
  seen_decl_ = true;
  size_t e = body.find("encoding");
  if (e == std::string_view::npos) return base::Ok();
  size_t i = e + 8;
  while (i < body.size() && isSpace(body[i])) ++i;
  if (i >= body.size() || body[i] != '=') return base::Ok();
  ++i;
  while (i < body.size() && isSpace(body[i])) ++i;
  if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) return base::Ok();
  size_t close = body.find(body[i], i + 1);
  if (close == std::string_view::npos) return base::Ok();
  std::string label(body.substr(i + 1, close - i - 1));
  // Without a hook the label is ignored and the input is read on as it is.
  if (base::text::ToLowerASCII(label) == "utf-8" || !charset_) return base::Ok();
  auto rest = charset_(label, in_.substr(pos_));
  if (!rest) return base::Err(rest.error());
  // The lines must be counted while in_ still holds the original input. The converted text begins
  // after the declaration and knows nothing of them.
  line_base_ = lineAt(pos_) - 1;
  converted_ = std::move(*rest);
  in_ = converted_;
  pos_ = 0;
  return base::Ok();
}

base::Status Tokenizer::attrValue(std::string& out) {
  out.clear();
  if (!more()) return base::Err(syntax("unexpected end of input"));
  char q = in_[pos_];
  if (q == '"' || q == '\'') {
    size_t end = in_.find(q, pos_ + 1);
    if (end == std::string_view::npos) {
      pos_ = in_.size();
      return base::Err(syntax("unexpected end of input"));
    }
    std::string_view raw = in_.substr(pos_ + 1, end - pos_ - 1);
    if (raw.find('<') != std::string_view::npos) {
      // Pointing pos_ at the character itself gives the right line when the value spans several.
      pos_ += 1 + raw.find('<');
      return base::Err(syntax("unescaped < inside quoted string"));
    }
    pos_ = end + 1;
    return decode(raw, true, out);
  }
  // An unquoted value runs to white space or the end of the tag.
  size_t j = pos_;
  // A slash ends the value only as part of />, so a=b/c keeps its slash.
  while (j < in_.size() && !isSpace(in_[j]) && in_[j] != '>' && !in_.substr(j).starts_with("/>")) {
    if (in_[j] == '<') {
      pos_ = j;
      return base::Err(syntax("unescaped < inside attribute value"));
    }
    ++j;
  }
  std::string_view raw = in_.substr(pos_, j - pos_);
  pos_ = j;
  return decode(raw, true, out);
}

base::Status Tokenizer::startTag(Token& t) {
  ++pos_;
  std::string_view qname = readName();
  if (qname.empty()) return base::Err(syntax("expected element name after <"));
  std::vector<std::string_view> raw;  // attribute names as written
  raw.reserve(8);
  bool empty = false;
  for (;;) {
    while (more() && isSpace(in_[pos_])) ++pos_;
    if (!more()) return base::Err(syntax("unexpected end of input"));
    if (in_[pos_] == '>') {
      ++pos_;
      break;
    }
    if (startsWith("/>")) {
      pos_ += 2;
      empty = true;
      break;
    }
    std::string_view an = readName();
    if (an.empty()) return base::Err(syntax("expected attribute name in element"));
    // An entry left from an earlier tag is reused where there is one. Its name is filled in only
    // further down, when the bindings are known.
    if (t.attrs.size() <= t.nattrs) t.attrs.emplace_back();
    Attr& a = t.attrs[t.nattrs++];
    raw.push_back(an);
    while (more() && isSpace(in_[pos_])) ++pos_;
    if (more() && in_[pos_] == '=') {
      ++pos_;
      while (more() && isSpace(in_[pos_])) ++pos_;
      TRY(attrValue(a.value));
    } else {
      // A bare attribute takes its own name as its value.
      size_t colon = an.find(':');
      a.value.assign(colon == std::string_view::npos ? an : an.substr(colon + 1));
    }
  }
  Scope s{std::string(qname), 0};
  // All declarations are bound before any name is resolved, because they also hold for the element
  // itself and for attributes written ahead of them.
  for (size_t i = 0; i < t.nattrs; ++i) {
    if (raw[i] == "xmlns") {
      bind("", t.attrs[i].value);
      ++s.bindings;
    } else if (raw[i].starts_with("xmlns:") && raw[i].size() > 6) {
      bind(std::string(raw[i].substr(6)), t.attrs[i].value);
      ++s.bindings;
    }
  }
  open_.push_back(std::move(s));
  for (size_t i = 0; i < t.nattrs; ++i) resolve(raw[i], false, t.attrs[i].name);
  resolve(qname, true, t.name);
  t.kind = Kind::Start;
  // A self-closed element was pushed like any other; the next call closes it and delivers its end
  // token.
  close_empty_ = empty;
  return base::Ok();
}

base::Status Tokenizer::endTag(Token& t) {
  pos_ += 2;
  std::string_view qname = readName();
  if (qname.empty()) return base::Err(syntax("expected element name after </"));
  while (more() && isSpace(in_[pos_])) ++pos_;
  if (!more()) return base::Err(syntax("unexpected end of input"));
  if (in_[pos_] != '>') return base::Err(syntax(fmt::format("invalid characters between </{} and >", qname)));
  ++pos_;
  if (open_.empty()) return base::Err(syntax(fmt::format("unexpected end element </{}>", qname)));
  // The names are compared as written, prefix included, and not by namespace.
  if (open_.back().qname != qname) {
    // Close the elements left open until the end tag finds its element.
    pending_ = true;
    pending_end_.assign(qname);
  }
  closeInnermost(t);
  return base::Ok();
}

}  // namespace vexa::svg::xml
