/*
 * Rewrites a PDF's ToUnicode maps so that codes mapped to CJK radicals map to the ideographs a
 * lookup gives for the same font. read() walks the cross-reference tables into a file, whose
 * object() and stream() use parser to fetch objects; fixTextMaps() collects the maps, gathers
 * their radicals per font, asks the lookup once per font, and appends the changed streams as an
 * incremental update. Existing bytes are not altered, so offsets already in the file stay true.
 * Parsed values keep their source text in raw, which lets dictionaries be written back as they
 * were spelt. Input outside the supported subset ends in the one errPDF() error rather than a
 * partial result.
 */
#include "vexa/internal/pdf/pdf.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <set>

#include "base/format.h"

namespace vexa::pdf {

namespace {

// Bounds the recursion of parser::value, so that deeply nested arrays or dictionaries end in an
// error instead of exhausting the stack.
constexpr int kMaxDepth = 64;
// 64 MiB of inflated output: a small compressed stream can expand enormously, and this bounds the
// memory it takes.
constexpr size_t kMaxInflated = 64u << 20;
// 1,048,576 mappings per text map. A single range line can stand for a huge number of codes, so
// the limit is checked before a range is expanded.
constexpr int64_t kMaxMappings = 0x100000;
// The largest offset that fits the ten digits of a cross-reference entry.
constexpr int64_t kMaxOffset = 9999999999;

bool white(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

base::unexpected<base::Error> bad() { return base::Err(errPDF()); }

// Takes a whole token as a decimal with one optional sign: "+7" gives 7, while "-", "1.5" and
// numbers beyond 64 bits give nothing. The digit scan comes first because from_chars accepts a
// minus of its own, which would let "+-5" through.
std::optional<int64_t> decimal(std::string_view t) {
  if (t.empty()) return std::nullopt;
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  for (size_t j = i; j < t.size(); j++) {
    if (t[j] < '0' || t[j] > '9') return std::nullopt;
  }
  int64_t v = 0;
  auto r = std::from_chars(t.data() + i, t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return t[0] == '-' ? -v : v;
}

// from_chars also reads exponents, "inf" and "nan", which PDF numbers do not have, so tokens with
// those letters are refused beforehand.
bool realNumber(std::string_view t) {
  if (t.find_first_of("eENaInf") != std::string_view::npos) return false;
  double d = 0;
  auto r = std::from_chars(t.data() + (t.starts_with("+") ? 1 : 0), t.data() + t.size(), d);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expands one complete zlib stream. Data that is corrupt, cut short or larger than kMaxInflated is
// an error, and each exit after inflateInit releases the zlib state.
base::Result<std::string> inflate(std::string_view in) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return bad();
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buf[65536];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = ::inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return bad();
    }
    out.append(buf, sizeof buf - z.avail_out);
    // Z_OK with no input left and room still in the buffer means zlib wants more data: the stream
    // is truncated. A full buffer is not that case, since more output may be pending, so the loop
    // goes round again.
    if (out.size() > kMaxInflated || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)) {
      inflateEnd(&z);
      return bad();
    }
  }
  inflateEnd(&z);
  return out;
}

base::Result<std::string> deflate(std::string_view in) {
  // compressBound gives the worst-case size; compress2 then sets n to the real one, and the string
  // is cut to it.
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::string out(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return base::Err("vexa: compressing a text map failed");
  }
  out.resize(n);
  return out;
}

}  // namespace

const base::Error& errPDF() {
  static const base::Error e("vexa: unsupported PDF");
  return e;
}

// Ends a name, number or keyword in parser::next; white space counts as well as the punctuation,
// so "/Type/Font" splits into two names.
bool delimiter(unsigned char c) {
  return white(c) || std::string_view("()<>[]{}/%").find(static_cast<char>(c)) != std::string_view::npos;
}

// Drops the slash and decodes #xx escapes, so that different spellings of a name compare equal:
// "/A#42" gives "AB". A '#' without two hex digits after it is an error.
base::Result<std::string> nameText(std::string_view raw) {
  if (!raw.starts_with("/")) return bad();
  std::string out;
  for (size_t i = 1; i < raw.size(); i++) {
    if (raw[i] != '#') {
      out.push_back(raw[i]);
      continue;
    }
    if (i + 2 >= raw.size()) return bad();
    const int a = hexVal(raw[i + 1]), b = hexVal(raw[i + 2]);
    if (a < 0 || b < 0) return bad();
    out.push_back(static_cast<char>(a * 16 + b));
    i += 2;
  }
  return out;
}

// Returns the digits between the angle brackets, without white space and in upper case: "<2f 08>"
// gives "2F08". An empty string is refused, so callers can rely on at least one digit; an odd
// count is passed on as it is.
base::Result<std::string> hexDigits(std::string_view raw) {
  if (raw.size() < 2 || raw[0] != '<' || raw.starts_with("<<") || raw.back() != '>') return bad();
  std::string out;
  for (char c : raw.substr(1, raw.size() - 2)) {
    if (white(static_cast<unsigned char>(c))) continue;
    if (hexVal(c) < 0) return bad();
    out.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (out.empty()) return bad();
  return out;
}

// Skips white space and comments, then returns one token with its start and end positions, leaving
// pos just after it. Callers look ahead by saving pos and putting it back.
base::Result<token> parser::next() {
  while (pos < data.size()) {
    const auto c = static_cast<unsigned char>(data[pos]);
    if (white(c)) {
      pos++;
    } else if (c == '%') {
      while (pos < data.size() && data[pos] != '\r' && data[pos] != '\n') pos++;
    } else {
      break;
    }
  }
  // The "eof" code lets readToUnicode tell a normal end of data from a malformed token.
  if (pos >= data.size()) return base::Err(base::Error("unexpected end of input", "eof"));
  const size_t start = pos;
  const char c = data[pos];
  if (c == '(') {
    int depth = 0;
    for (; pos < data.size(); pos++) {
      // A backslash takes the next character with it, so an escaped parenthesis does not change
      // the depth: "(a\)b)" is one token.
      if (data[pos] == '\\') {
        pos++;
      } else if (data[pos] == '(') {
        depth++;
      } else if (data[pos] == ')' && --depth == 0) {
        pos++;
        return token{data.substr(start, pos - start), start, pos};
      }
    }
    return bad();
  }
  if (c == '[' || c == ']' || c == '{' || c == '}') {
    pos++;
  } else if (c == '<') {
    if (pos + 1 < data.size() && data[pos + 1] == '<') {
      pos += 2;
    } else {
      const size_t end = data.find('>', pos);
      if (end == std::string_view::npos) return bad();
      pos = end + 1;
    }
  } else if (c == '>') {
    if (pos + 1 >= data.size() || data[pos + 1] != '>') return bad();
    pos += 2;
  } else if (c == '/' || !delimiter(static_cast<unsigned char>(c))) {
    pos++;
    while (pos < data.size() && !delimiter(static_cast<unsigned char>(data[pos]))) pos++;
  } else {
    return bad();
  }
  return token{data.substr(start, pos - start), start, pos};
}

base::Result<int64_t> parser::integer() {
  token t = TRY(next());
  auto v = decimal(t.text);
  if (!v) return bad();
  return *v;
}

// Reads one value recursively. A key repeated in a dictionary is an error, which leaves get() with
// a single possible answer.
base::Result<value> parser::value(int depth) {
  if (depth > kMaxDepth) return bad();
  token t = TRY(next());
  pdf::value v;
  if (t.text == "<<") {
    v.kind = kind::dictionary;
    std::set<std::string> seen;
    while (true) {
      token k = TRY(next());
      if (k.text == ">>") break;
      if (!k.text.starts_with("/")) return bad();
      auto key = nameText(k.text);
      if (!key || !seen.insert(*key).second) return bad();
      pdf::value val = TRY(value(depth + 1));
      v.entries.push_back(entry{*key, std::string(k.text), std::move(val)});
    }
  } else if (t.text == "[") {
    v.kind = kind::array;
    while (true) {
      // Peeks for the closing bracket; any other token is handed back by restoring pos, as the
      // element may need to be parsed from its first token.
      const size_t at = pos;
      token k = TRY(next());
      if (k.text == "]") break;
      pos = at;
      v.list.push_back(TRY(value(depth + 1)));
    }
  } else if (t.text.starts_with("/")) {
    if (!nameText(t.text)) return bad();
    v.kind = kind::name;
  } else if (t.text.starts_with("(")) {
    v.kind = kind::literal;
  } else if (t.text.starts_with("<")) {
    if (!hexDigits(t.text)) return bad();
    v.kind = kind::hex;
  } else if (auto n = decimal(t.text)) {
    v.kind = kind::integer;
    v.n = *n;
    // A number may open a reference, which takes two more tokens to see. "12 0 R" becomes a
    // reference with n 12 and gen 0; for "12 0 5" the position returns to just after 12 and the
    // other numbers are read as values of their own. Running out of input during the look-ahead is
    // no error.
    const size_t after = pos;
    auto g = next();
    std::optional<int64_t> gen = g ? decimal(g->text) : std::nullopt;
    bool ref = false;
    if (gen) {
      auto r = next();
      ref = r && r->text == "R";
    }
    if (ref) {
      if (*n < 0 || *gen < 0 || *gen > 65535) return bad();
      v.kind = kind::reference;
      v.gen = *gen;
    } else {
      pos = after;
    }
  } else if (t.text == "true" || t.text == "false" || t.text == "null") {
    v.kind = kind::other;
  } else if (realNumber(t.text)) {
    v.kind = kind::other;
  } else {
    return bad();
  }
  // The exact source text from the first token to the last, nested values included;
  // dictionaryWithout and named work from it.
  v.raw = std::string(data.substr(t.start, pos - t.start));
  return v;
}

// Compares the decoded name, so "/Type#33" matches "Type3".
bool value::named(std::string_view name) const {
  if (kind != kind::name) return false;
  auto t = nameText(raw);
  return t && *t == name;
}

// The pointer leads into this value's own entries, so it must not outlive them. Null when the key
// is absent, and also for a value that is no dictionary, as it has no entries.
const value* value::get(std::string_view key) const {
  for (const auto& e : entries) {
    if (e.key == key) return &e.value;
  }
  return nullptr;
}

// Leaves the dictionary open, so that the caller can add entries before writing ">>": "<</Length 5
// /A 1>>" without Length gives "<< /A 1".
std::string value::dictionaryWithout(const std::vector<std::string>& keys) const {
  std::string out = "<<";
  for (const auto& e : entries) {
    if (std::find(keys.begin(), keys.end(), e.key) != keys.end()) continue;
    out += " " + e.raw + " " + e.value.raw;
  }
  return out;
}

// Builds the object table from the end of the file backwards: the last startxref leads to the
// newest table, and each trailer's Prev to an older one. Tables must be in the classic "xref"
// form, and an encrypted file is refused.
base::Result<file> read(std::string_view data) {
  if (data.size() < 5 || !data.starts_with("%PDF-")) return bad();
  std::string_view trimmed = data;
  while (!trimmed.empty() && white(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
  if (!trimmed.ends_with("%%EOF")) return bad();
  const size_t sx = data.rfind("startxref");
  if (sx == std::string_view::npos) return bad();
  file f;
  f.data = data;
  // Nine is the length of "startxref"; the number after it is the newest table's offset, kept in
  // f.start for the Prev of an appended trailer.
  parser p(data, sx + 9);
  f.start = TRY(p.integer());
  {
    std::string_view rest = data.substr(p.pos);
    while (!rest.empty() && white(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    // Only white space may follow this %%EOF, so the startxref just read belongs to the very end
    // of the file.
    if (!rest.starts_with("%%EOF")) return bad();
    rest.remove_prefix(5);
    for (char c : rest) {
      if (!white(static_cast<unsigned char>(c))) return bad();
    }
  }
  std::set<int64_t> visited;
  int64_t at = f.start;
  bool newest = true;
  while (true) {
    // An offset seen before means that the Prev links form a loop, which would otherwise never
    // end.
    if (at < 0 || static_cast<size_t>(at) >= data.size() || !visited.insert(at).second) return bad();
    // Checked on the bytes themselves, as the tokenizer would skip white space or a comment and
    // accept an offset that is slightly off.
    if (!data.substr(static_cast<size_t>(at)).starts_with("xref")) return bad();
    parser q(data, static_cast<size_t>(at));
    if (TRY(q.next()).text != "xref") return bad();
    while (true) {
      const size_t here = q.pos;
      token t = TRY(q.next());
      if (t.text == "trailer") break;
      q.pos = here;
      const int64_t first = TRY(q.integer());
      const int64_t count = TRY(q.integer());
      // A table entry takes 20 bytes, so a count above size / 20 cannot be real; in a 2,000-byte
      // file the limit is 100. The last test keeps first + i from overflowing.
      if (first < 0 || count < 0 || count > static_cast<int64_t>(data.size() / 20) ||
          first > std::numeric_limits<int64_t>::max() - count) {
        return bad();
      }
      for (int64_t i = 0; i < count; i++) {
        const int64_t off = TRY(q.integer());
        const int64_t gen = TRY(q.integer());
        token kw = TRY(q.next());
        if (off < 0 || gen < 0 || gen > 65535 || (kw.text != "n" && kw.text != "f")) return bad();
        const bool used = kw.text == "n";
        if (used && static_cast<size_t>(off) >= data.size()) return bad();
        // try_emplace keeps an entry already there. Newer tables are read first, so an object
        // replaced or freed by a later update keeps that state when the older tables are reached.
        f.table.try_emplace(first + i, xref{off, gen, used});
      }
    }
    pdf::value trailer = TRY(q.value());
    if (trailer.kind != kind::dictionary) return bad();
    const pdf::value* prev = trailer.get("Prev");
    // The newest trailer is the one kept: its Size and Encrypt are checked below, and an appended
    // update copies its entries.
    if (newest) f.trailer = trailer;
    newest = false;
    if (prev == nullptr) break;
    if (prev->kind != kind::integer || prev->n < 0) return bad();
    at = prev->n;
  }
  const pdf::value* size = f.trailer.get("Size");
  if (size == nullptr || size->kind != kind::integer || size->n < 1) return bad();
  // Size must be greater than the highest object number; the table is ordered, so its last key is
  // enough.
  if (!f.table.empty() && f.table.rbegin()->first >= size->n) return bad();
  if (f.trailer.get("Encrypt") != nullptr) return bad();
  return f;
}

// Reads the object at its table offset and checks that the number and generation written there
// match. The second result is the position just after the value, where stream() expects the
// "stream" keyword.
base::Result<std::pair<value, size_t>> file::object(int64_t num, int64_t gen) const {
  auto it = table.find(num);
  if (it == table.end() || !it->second.used || it->second.offset == 0 || it->second.gen != gen) return bad();
  parser p(data, static_cast<size_t>(it->second.offset));
  if (TRY(p.integer()) != num || TRY(p.integer()) != gen) return bad();
  if (TRY(p.next()).text != "obj") return bad();
  pdf::value v = TRY(p.value());
  const size_t after = p.pos;
  token t = TRY(p.next());
  if (t.text != "endobj" && !(t.text == "stream" && v.kind == kind::dictionary)) return bad();
  return std::pair{std::move(v), after};
}

// Returns the stream's bytes, inflated whenever a Filter entry is present. It does not look at
// which filter that is, so the caller must first make sure it is FlateDecode without parameters.
base::Result<std::string> file::stream(const value& dict, size_t after) const {
  const pdf::value* len = dict.get("Length");
  if (len == nullptr) return bad();
  int64_t n = 0;
  // Length may be an object of its own, as writers often know it only after the data; it must then
  // resolve to a plain integer.
  if (len->kind == kind::reference) {
    auto [lv, _] = TRY(object(len->n, len->gen));
    if (lv.kind != kind::integer) return bad();
    n = lv.n;
  } else if (len->kind == kind::integer) {
    n = len->n;
  } else {
    return bad();
  }
  if (n < 0) return bad();
  parser p(data, after);
  if (TRY(p.next()).text != "stream") return bad();
  size_t at = p.pos;
  // The data starts right after CR LF or LF. A lone CR is refused, as it leaves unclear whether a
  // following byte is data.
  if (data.substr(at).starts_with("\r\n")) {
    at += 2;
  } else if (data.substr(at).starts_with("\n")) {
    at += 1;
  } else {
    return bad();
  }
  // at never exceeds the data size, so the subtraction cannot wrap, whereas adding n to at might
  // pass the end.
  if (static_cast<uint64_t>(n) > data.size() - at) return bad();
  std::string_view bytes = data.substr(at, static_cast<size_t>(n));
  // Checks Length against the file: the closing keywords must be the next tokens after the counted
  // bytes.
  parser end(data, at + static_cast<size_t>(n));
  if (TRY(end.next()).text != "endstream" || TRY(end.next()).text != "endobj") return bad();
  if (dict.get("Filter") == nullptr) return std::string(bytes);
  return inflate(bytes);
}

// --- The text-map repair ---

base::Result<std::vector<char32_t>> utf16(std::string_view hex) {
  if (hex.size() % 4 != 0) return bad();
  std::vector<char32_t> out;
  for (size_t i = 0; i < hex.size(); i += 4) {
    uint32_t u = 0;
    for (size_t j = 0; j < 4; j++) {
      const int d = hexVal(hex[i + j]);
      if (d < 0) return bad();
      u = u * 16 + static_cast<uint32_t>(d);
    }
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 8 > hex.size()) return bad();
      uint32_t lo = 0;
      for (size_t j = 4; j < 8; j++) {
        const int d = hexVal(hex[i + j]);
        if (d < 0) return bad();
        lo = lo * 16 + static_cast<uint32_t>(d);
      }
      if (lo < 0xDC00 || lo >= 0xE000) return bad();
      // Joins a surrogate pair: D840 DC0B gives 0x10000 + (0x40 << 10) + 0x0B = U+2000B. The extra
      // step of i passes over the low half; a half without its partner is an error.
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
      i += 4;
    } else if (u >= 0xDC00 && u < 0xE000) {
      return bad();
    } else {
      out.push_back(u);
    }
  }
  return out;
}

namespace {

// Fixed width with leading zeros, as the number of digits in a code tells how many bytes it has:
// hexOf(3, 4) gives "0003".
std::string hexOf(uint64_t v, size_t digits) {
  std::string s(digits, '0');
  for (size_t i = digits; i > 0; i--, v >>= 4) s[i - 1] = "0123456789ABCDEF"[v & 15];
  return s;
}

// The reverse of utf16(): U+2000B becomes D840DC0B again.
std::string utf16Hex(const std::vector<char32_t>& text) {
  std::string out;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      const uint32_t v = c - 0x10000;
      out += hexOf(0xD800 + (v >> 10), 4);
      out += hexOf(0xDC00 + (v & 0x3FF), 4);
    } else {
      out += hexOf(c, 4);
    }
  }
  return out;
}

// The Unicode blocks CJK Radicals Supplement and Kangxi Radicals. Their characters look like
// ideographs but have other code points, so searching or copying text does not match: U+2F08
// against U+4EBA.
bool radical(char32_t c) { return c >= 0x2E80 && c <= 0x2FDF; }

}  // namespace

// Expands the bfchar and bfrange blocks into one mapping per code and notes the span they cover,
// first to last, for rewrite() to replace. Other tokens are passed over, so the rest of the map is
// kept as text.
base::Result<cmap> readToUnicode(std::string data) {
  cmap m;
  m.data = std::move(data);
  parser p(m.data, 0);
  // The token before a block's opening word, its count; a plain value with a flag, as an
  // optional one here is taken for unset by the optimiser's warning.
  token prev;
  bool hasPrev = false;
  auto hexTok = [&]() -> base::Result<std::string> {
    token t = TRY(p.next());
    return hexDigits(t.text);
  };
  while (true) {
    auto t = p.next();
    if (!t) {
      if (t.error().Code() == "eof") break;
      return base::Err(t.error());
    }
    const bool chars = t->text == "beginbfchar", range = t->text == "beginbfrange";
    if (t->text == "endbfchar" || t->text == "endbfrange") return bad();
    if (!chars && !range) {
      prev = *t;
      hasPrev = true;
      continue;
    }
    auto count = hasPrev ? decimal(prev.text) : std::nullopt;
    if (!count || *count < 0 || *count > kMaxMappings) return bad();
    if (m.first < 0) {
      // The span starts at the count before the opening word, since the rewritten blocks bring
      // counts of their own.
      m.first = static_cast<int64_t>(prev.start);
    } else {
      // rewrite() replaces the whole span, so anything but white space between two blocks would be
      // lost; such a map is refused.
      for (size_t i = static_cast<size_t>(m.last); i < prev.start; i++) {
        if (!white(static_cast<unsigned char>(m.data[i]))) return bad();
      }
    }
    for (int64_t i = 0; i < *count; i++) {
      if (chars) {
        std::string code = TRY(hexTok());
        std::string dst = TRY(hexTok());
        if (static_cast<int64_t>(m.mappings.size()) >= kMaxMappings) return bad();
        m.mappings.push_back({code, TRY(utf16(dst))});
        continue;
      }
      std::string lo = TRY(hexTok());
      std::string hi = TRY(hexTok());
      // Eight digits at most, so a code fits in 32 bits and neither stoull nor the loops over c
      // can overflow.
      if (lo.size() != hi.size() || lo.size() > 8) return bad();
      const uint64_t l = std::stoull(lo, nullptr, 16), h = std::stoull(hi, nullptr, 16);
      // h - l + 1 codes would be added; the test refuses a reversed range and one that would pass
      // kMaxMappings in total.
      if (h < l || static_cast<int64_t>(h - l) >= kMaxMappings - static_cast<int64_t>(m.mappings.size())) return bad();
      const size_t save = p.pos;
      token d = TRY(p.next());
      if (d.text == "[") {
        // The array form names one target per code, so exactly h - l + 1 strings must come before
        // the bracket.
        for (uint64_t c = l; c <= h; c++) m.mappings.push_back({hexOf(c, lo.size()), TRY(utf16(TRY(hexTok())))});
        if (TRY(p.next()).text != "]") return bad();
        continue;
      }
      p.pos = save;
      std::string dst = TRY(hexTok());
      if (dst.size() % 2 != 0) return bad();
      const uint64_t lastByte = std::stoull(dst.substr(dst.size() - 2), nullptr, 16);
      // A range counts up in the last byte of its target alone. <0010> <0012> <2F08> gives 2F08,
      // 2F09 and 2F0A; the same range from 2FFE would need 254 + 2 = 256 and is refused rather
      // than carried over.
      if (lastByte + (h - l) >= 256) return bad();
      for (uint64_t c = l; c <= h; c++) {
        std::string d2 = dst.substr(0, dst.size() - 2) + hexOf(lastByte + (c - l), 2);
        m.mappings.push_back({hexOf(c, lo.size()), TRY(utf16(d2))});
      }
    }
    token end = TRY(p.next());
    if (end.text != (chars ? "endbfchar" : "endbfrange")) return bad();
    m.last = static_cast<int64_t>(end.end);
    // Makes the next block bring a count of its own instead of reusing this one's.
    hasPrev = false;
  }
  return m;
}

// Returns the map's text with its radicals replaced, or nothing when no character changes, so that
// the caller leaves that stream alone. A radical without an answer, or with the answer 0, stays as
// it is.
std::optional<std::string> rewrite(const cmap& m, const std::map<char32_t, char32_t>& ideographs) {
  std::vector<mapping> out = m.mappings;
  bool changed = false;
  for (auto& mp : out) {
    for (char32_t& c : mp.text) {
      if (!radical(c)) continue;
      auto it = ideographs.find(c);
      if (it == ideographs.end() || it->second == 0) continue;
      c = it->second;
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  // Safe to cut here: a change implies a mapping, and a mapping implies that a block has set first
  // and last.
  std::string s = m.data.substr(0, static_cast<size_t>(m.first));
  // A block may hold at most 100 entries, so 250 mappings become blocks of 100, 100 and 50. Ranges
  // come out as single entries, because their targets may no longer be consecutive.
  for (size_t i = 0; i < out.size(); i += 100) {
    const size_t n = std::min<size_t>(100, out.size() - i);
    s += base::Sprintf("%d beginbfchar\n", static_cast<int64_t>(n));
    for (size_t j = i; j < i + n; j++) s += "<" + out[j].code + "> <" + utf16Hex(out[j].text) + ">\n";
    s += "endbfchar\n";
  }
  s += m.data.substr(static_cast<size_t>(m.last));
  return s;
}

// Strips the tag of a subset font, six capitals and a plus sign: "ABCDEF+NotoSans" gives
// "NotoSans". The size test requires at least one character after the plus. Empty when the value
// is no name.
std::string postScriptName(const value& baseFont) {
  if (baseFont.kind != kind::name) return {};
  auto t = nameText(baseFont.raw);
  if (!t) return {};
  if (t->size() >= 8 && (*t)[6] == '+' &&
      std::all_of(t->begin(), t->begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return t->substr(7);
  }
  return *t;
}

base::Result<std::string> fixTextMaps(std::string_view pdfBytes, const radicalLookup& lookup) {
  file f = TRY(read(pdfBytes));
  // One ToUnicode stream, keyed below by its object number, as several fonts may share it. map
  // stays unset for a stream that is to be left alone.
  struct textMap {
    int64_t gen = 0;
    std::string font;
    std::optional<cmap> map;
    value dict;
  };
  std::map<int64_t, textMap> maps;
  for (const auto& [num, x] : f.table) {
    if (!x.used || x.offset == 0) continue;
    auto [v, after] = TRY(f.object(num, x.gen));
    // Objects packed in an object stream have no offset of their own in the table, so fonts in
    // there would go unseen; the whole file is refused instead.
    if (const value* type = v.get("Type"); type != nullptr && type->named("ObjStm")) return bad();
    const value* tu = v.get("ToUnicode");
    if (tu == nullptr) continue;
    if (tu->kind != kind::reference) return bad();
    const value* bf = v.get("BaseFont");
    std::string font = bf != nullptr ? postScriptName(*bf) : std::string();
    // A Type 3 font has no BaseFont; the web engine's PDF writer (Skia, in WebKitGTK) writes
    // the fonts it cannot embed (the CFF fonts of a collection, as Noto CJK) so, naming them in
    // the descriptor only.
    if (const value* st = v.get("Subtype"); bf == nullptr && st != nullptr && st->named("Type3")) {
      if (const value* fd = v.get("FontDescriptor"); fd != nullptr && fd->kind == kind::reference) {
        auto [d, end] = TRY(f.object(fd->n, fd->gen));
        if (const value* fn = d.get("FontName"); fn != nullptr) font = postScriptName(*fn);
      }
    }
    auto it = maps.find(tu->n);
    if (it != maps.end()) {
      if (it->second.gen != tu->gen) return bad();
      // Fonts with different names share this map, and one answer could be wrong for the other.
      // The empty name takes it out of the repair, and it stays empty whatever fonts follow.
      if (it->second.font != font) it->second.font.clear();
      continue;
    }
    maps[tu->n] = textMap{tu->gen, font, std::nullopt, {}};
  }
  std::map<std::string, std::vector<char32_t>> radicals;
  for (auto& [num, tm] : maps) {
    if (tm.font.empty()) continue;
    auto obj = f.object(num, tm.gen);
    if (!obj || obj->first.kind != kind::dictionary) return bad();
    const value& dict = obj->first;
    const value* filter = dict.get("Filter");
    // A one-element filter array means the same as the bare name.
    if (filter != nullptr && filter->kind == kind::array && filter->list.size() == 1) filter = &filter->list[0];
    // A stream with another filter, or with decoding parameters, is skipped without failing the
    // call.
    if (filter != nullptr && !filter->named("FlateDecode")) continue;
    if (const value* dp = dict.get("DecodeParms"); dp != nullptr && dp->raw != "null") continue;
    std::string data = TRY(f.stream(dict, obj->second));
    tm.map = TRY(readToUnicode(std::move(data)));
    // Copied because obj, which owns the dictionary, ends with this round of the loop, and the
    // update needs the entries later.
    tm.dict = dict;
    for (const auto& mp : tm.map->mappings) {
      for (char32_t c : mp.text) {
        if (radical(c)) radicals[tm.font].push_back(c);
      }
    }
  }
  std::map<std::string, std::map<char32_t, char32_t>> answers;
  for (auto& [font, list] : radicals) {
    // Maps of the same font pool their radicals; sorting and removing duplicates gives the lookup
    // each one once.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (auto a = lookup(font, list)) answers[font] = std::move(*a);
  }
  // Starts the update on a new line, as the file may end directly in %%EOF.
  std::string update = "\n";
  std::vector<std::pair<int64_t, std::pair<int64_t, int64_t>>> changed;  // object, (offset, gen)
  static const std::map<char32_t, char32_t> none;
  for (const auto& [num, tm] : maps) {
    if (!tm.map) continue;
    auto a = answers.find(tm.font);
    auto bytes = rewrite(*tm.map, a == answers.end() ? none : a->second);
    if (!bytes) continue;
    std::string z = TRY(deflate(*bytes));
    // Taken before the object is appended, so it is the object's offset in the final file: with
    // 1,000 original bytes the first one starts at 1001, after the newline.
    const auto offset = static_cast<int64_t>(pdfBytes.size() + update.size());
    if (offset > kMaxOffset) return bad();
    // Reuses the object's number and generation, so the fonts' references reach the new stream.
    // The three entries left out describe the old encoding; Length and Filter are written anew.
    update += base::Sprintf("%d %d obj\n%s /Length %d /Filter /FlateDecode >>\nstream\n", num, tm.gen,
                            tm.dict.dictionaryWithout({"Length", "Filter", "DecodeParms"}),
                            static_cast<int64_t>(z.size()));
    update += z;
    update += "\nendstream\nendobj\n";
    changed.push_back({num, {offset, tm.gen}});
  }
  if (changed.empty()) return std::string(pdfBytes);
  const auto xrefAt = static_cast<int64_t>(pdfBytes.size() + update.size());
  update += "xref\n";
  for (const auto& [num, og] : changed) {
    char line[64];
    // Each object gets a subsection of its own, so the numbers need not be consecutive. The entry
    // must be exactly 20 bytes, hence the space before the newline: object 12 at 1001 gives "12 1"
    // and "0000001001 00000 n ".
    std::snprintf(line, sizeof line, "%lld 1\n%010lld %05lld n \n", static_cast<long long>(num),
                  static_cast<long long>(og.first), static_cast<long long>(og.second));
    update += line;
  }
  // Prev points to the table that was newest until now, which still serves the untouched objects.
  // Size can stay, as no new object numbers are used.
  update += base::Sprintf("trailer\n%s /Prev %d >>\nstartxref\n%d\n%%%%EOF\n", f.trailer.dictionaryWithout({"Prev", "XRefStm"}),
                          f.start, xrefAt);
  return std::string(pdfBytes) + update;
}

}  // namespace vexa::pdf
