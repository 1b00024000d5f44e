/*
 * Changes TOML text line by line, so that comments and layout outside the edited lines survive.
 * newTOMLEdit splits the text into lines, scan finds the headers and the line span of each key,
 * and the editing methods replace or append whole lines. Scan results are line numbers, which go
 * stale with any splice, so methods scan again before relying on them. editFile makes each change
 * twice, in the parsed table and in the text, and then parses the new text to see whether the two
 * agree.
 */
#include "internal/config/tomledit.h"

#include <algorithm>
#include <sstream>

#include "base/format.h"
#include "base/textutil.h"
#include "base/utf8.h"

namespace kelvo::config {
namespace {

using base::text::TrimSpace;

constexpr size_t npos = std::string_view::npos;

bool blank(std::string_view s) { return TrimSpace(s).empty(); }

// The first target character outside single- or double-quoted strings.
size_t findOutside(std::string_view s, char target, size_t from = 0) {
  // Holds the quote that is open, or zero. It starts at zero, so from must not lie inside a
  // string. Looking for a dot in "a.b".c gives index 5, the one after the closing quote.
  char q = 0;
  for (size_t i = from; i < s.size(); ++i) {
    char c = s[i];
    if (q != 0) {
      // A backslash escapes in double quotes alone; in single quotes it is an ordinary character.
      if (q == '"' && c == '\\') {
        ++i;
      } else if (c == q) {
        q = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      q = c;
    } else if (c == target) {
      return i;
    }
  }
  return npos;
}

std::string_view trimRightBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A path counts as a prefix of itself. The size test comes first because std::equal would
// otherwise read past the end of a shorter p.
bool hasPrefix(const KeyPath& p, const KeyPath& prefix) {
  return p.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), p.begin());
}

KeyPath joined(const KeyPath& a, const KeyPath& b) {
  KeyPath out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The empty case needs its own test, as all_of is true for an empty array. An empty list is then
// written as a plain value.
bool isTableList(const toml::node& n) {
  const auto* a = n.as_array();
  if (a == nullptr || a->empty()) return false;
  return std::all_of(a->begin(), a->end(), [](const toml::node& e) { return e.is_table(); });
}

// A missing disabled key, or one that is not a boolean, counts as not disabled.
bool tombstoned(const toml::table& t) {
  const auto* d = t.get_as<bool>("disabled");
  return d != nullptr && d->get();
}

std::vector<std::string> sortedKeys(const toml::table& t) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : t) keys.emplace_back(k.str());
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Takes the key as TOML text, already quoted where needed.
std::string leafLine(std::string_view key, const toml::node& v) {
  return std::string(key) + " = " + encodeValue(v);
}

}  // namespace

// Reads one line of a value and returns the index of its comment, or -1. The open multi-line quote
// in ml and the bracket depth carry over to the next call, so lines must be fed in order. The line
// "[1, # x" returns 4 and leaves depth at 1.
int valueScan::feed(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    if (!ml.empty()) {
      const char q = ml[0];
      // In a basic string a backslash takes the next character with it (\" is no quote).
      if (q == '"' && line[i] == '\\') {
        i += 2;
        continue;
      }
      if (line.substr(i, 3) != ml) {
        ++i;
        continue;
      }
      // Up to two quotes right before the closing three belong to the content.
      size_t run = 3;
      while (run < 5 && i + run < line.size() && line[i + run] == q) ++run;
      i += run;
      ml.clear();
      continue;
    }
    char c = line[i];
    // Three quotes must be tested before one; otherwise the opening """ would pass for an empty
    // string followed by another quote.
    std::string_view three = line.substr(i, 3);
    if (three == "\"\"\"" || three == "'''") {
      ml = std::string(three);
      i += 3;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A one-line string is skipped whole, so brackets and # inside it do not count. Without a
      // closing quote the skip ends with the line.
      size_t j = i + 1;
      while (j < line.size() && line[j] != c) {
        if (c == '"' && line[j] == '\\') ++j;
        ++j;
      }
      i = j + 1;
      continue;
    }
    if (c == '#') return int(i);
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    ++i;
  }
  return -1;
}

// One final newline ends the last line and does not start another: "a\n" gives one line, "a\n\n"
// gives a and an empty one, and "\n" alone gives none.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == npos) {
      out.emplace_back(text.substr(start));
      break;
    }
    out.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// A single CRLF anywhere marks the whole text, and bytes then ends every line that way. The
// carriage return is dropped only before a newline; a lone one stays in its line.
tomlEdit newTOMLEdit(std::string_view data) {
  tomlEdit e;
  e.crlf = data.find("\r\n") != npos;
  std::string text;
  text.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    text += data[i];
  }
  e.lines = splitLines(text);
  return e;
}

// The last line gets a newline too, even if the input had none.
std::string tomlEdit::bytes() const {
  std::string out;
  const char* nl = crlf ? "\r\n" : "\n";
  for (const auto& l : lines) {
    out += l;
    out += nl;
  }
  return out;
}

std::string unquoteKey(std::string_view segment) {
  std::string_view s = TrimSpace(segment);
  // Keeps a lone quote character from being taken as both the opening and the closing quote.
  if (s.size() < 2) return std::string(s);
  if (s.front() == '\'' && s.back() == '\'') return std::string(s.substr(1, s.size() - 2));
  if (s.front() == '"' && s.back() == '"') {
    std::string_view inner = s.substr(1, s.size() - 2);
    if (auto d = base::Unquote(inner)) return *d;
    return std::string(inner);
  }
  return std::string(s);
}

// Splits at dots outside quotes and unquotes the parts: a."b.c".d gives a, b.c and d.
KeyPath splitDotted(std::string_view key) {
  KeyPath out;
  size_t start = 0;
  while (true) {
    size_t dot = findOutside(key, '.', start);
    if (dot == npos) {
      out.push_back(unquoteKey(key.substr(start)));
      break;
    }
    out.push_back(unquoteKey(key.substr(start, dot - start)));
    start = dot + 1;
  }
  return out;
}

std::optional<std::pair<KeyPath, bool>> parseHeaderLine(std::string_view text) {
  std::string_view t = TrimSpace(text);
  if (t.empty() || t[0] != '[') return std::nullopt;
  bool array = t.starts_with("[[");
  size_t open = array ? 2 : 1;
  // Skips a bracket inside a quoted name, so ["x]y"] closes at its last character.
  size_t close = findOutside(t, ']', open);
  if (close == npos) return std::nullopt;
  size_t after = close + 1;
  if (array) {
    if (after >= t.size() || t[after] != ']') return std::nullopt;
    ++after;
  }
  std::string_view rest = TrimSpace(t.substr(after));
  // Anything but a comment after the brackets means this is no header, as with the array row "[1,
  // 2],".
  if (!rest.empty() && rest[0] != '#') return std::nullopt;
  return std::make_pair(splitDotted(t.substr(open, close - open)), array);
}

std::string tomlString(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    base::utf8::Decoded d = base::utf8::Decode(s);
    std::string_view raw = s.substr(0, d.size);
    s.remove_prefix(d.size);
    char32_t r = d.rune;
    // Bytes that are not valid UTF-8 are replaced, since a TOML document must be UTF-8.
    if (!d.valid || r == 0xFFFD) {
      out += "\\uFFFD";
    } else if (r == '\t') {
      out += "\\t";
    } else if (r == '\n') {
      out += "\\n";
    } else if (r == '\r') {
      out += "\\r";
    } else if (r == '"') {
      out += "\\\"";
    } else if (r == '\\') {
      out += "\\\\";
    } else if (r < 0x20 || r == 0x7f) {
      out += base::Sprintf("\\u%04X", int(r));
    } else {
      out += raw;
    }
  }
  return out + "\"";
}

std::string dottedKey(const KeyPath& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i) out += ".";
    out += tomlKey(path[i]);
  }
  return out;
}

// Gives the value on one line. Strings, arrays and tables are built here, with table keys sorted
// so that equal tables give equal text; other scalars are left to toml++.
std::string encodeValue(const toml::node& value) {
  if (const auto* s = value.as_string()) return tomlString(s->get());
  if (const auto* a = value.as_array()) {
    std::string out = "[";
    for (size_t i = 0; i < a->size(); ++i) {
      if (i) out += ", ";
      out += encodeValue((*a)[i]);
    }
    return out + "]";
  }
  if (const auto* t = value.as_table()) {
    if (t->empty()) return "{}";
    std::string out = "{ ";
    bool first = true;
    for (const auto& k : sortedKeys(*t)) {
      if (!first) out += ", ";
      first = false;
      out += tomlKey(k) + " = " + encodeValue(*t->get(k));
    }
    return out + " }";
  }
  // The formatter is given a table, so the scalar is wrapped under the key v and the prefix cut
  // off again: 5 prints as "v = 5" and returns as 5.
  toml::table one;
  value.visit([&](const auto& v) { one.insert_or_assign("v", v); });
  std::ostringstream os;
  os << toml::toml_formatter(one);
  std::string text = os.str();
  if (text.starts_with("v = ")) return std::string(TrimSpace(std::string_view(text).substr(4)));
  std::ostringstream plain;
  value.visit([&](const auto& v) { plain << v; });
  return plain.str();
}

std::vector<std::string> renderEntryBody(const toml::table& table) {
  std::vector<std::string> keys = sortedKeys(table);
  // The keys are already sorted and the sort is stable, so action, key, name becomes name, key,
  // action, with the rest still alphabetical. Nested tables become inline values here, so an entry
  // needs no further headers.
  auto rank = [](const std::string& k) { return k == "name" ? 0 : k == "key" ? 1 : 2; };
  std::stable_sort(keys.begin(), keys.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  std::vector<std::string> out;
  for (const auto& k : keys) out.push_back(leafLine(tomlKey(k), *table.get(k)));
  return out;
}

// Writes the plain keys, then the sub-tables, then the lists of tables. Plain keys have to precede
// the other headers or they would belong to the wrong table.
std::vector<std::string> renderTable(const KeyPath& path, const toml::table& table) {
  std::vector<std::string> out = {"[" + dottedKey(path) + "]"};
  std::vector<std::string> keys = sortedKeys(table);
  for (const auto& k : keys) {
    const toml::node& v = *table.get(k);
    if (!v.is_table() && !isTableList(v)) out.push_back(leafLine(tomlKey(k), v));
  }
  for (const auto& k : keys) {
    if (const auto* sub = table.get(k)->as_table()) {
      out.emplace_back();
      for (auto& l : renderTable(joined(path, {k}), *sub)) out.push_back(std::move(l));
    }
  }
  for (const auto& k : keys) {
    const toml::node& v = *table.get(k);
    if (!isTableList(v)) continue;
    for (const auto& e : *v.as_array()) {
      out.emplace_back();
      out.push_back("[[" + dottedKey(joined(path, {k})) + "]]");
      for (auto& l : renderEntryBody(*e.as_table())) out.push_back(std::move(l));
    }
  }
  return out;
}

// Builds the entry that marks a selector as disabled, carrying whichever of name and key the
// selector holds, so that entryMatchesSelector finds it by the same selector.
toml::table tombstoneFor(std::string_view selector) {
  ElemRef ref = elemOf(selector);
  toml::table t;
  t.insert_or_assign("disabled", true);
  if (!ref.name.empty()) t.insert_or_assign("name", ref.name);
  if (!ref.key.empty()) t.insert_or_assign("key", ref.key);
  return t;
}

std::vector<std::string> tombstoneBlock(const KeyPath& arr, std::string_view selector) {
  std::vector<std::string> out = {"[[" + dottedKey(arr) + "]]"};
  for (auto& l : renderEntryBody(tombstoneFor(selector))) out.push_back(std::move(l));
  return out;
}

bool entryMatchesSelector(const toml::table& entry, std::string_view selector) {
  ElemRef ref = elemOf(selector);
  if (!ref.selector) return false;
  // Names decide when both have one, as when layers merge: an entry of another name is never
  // taken for this one because its key agrees.
  const auto* name = entry.get_as<std::string>("name");
  if (!ref.name.empty() && name != nullptr && !name->get().empty()) return name->get() == ref.name;
  // The key decides when either side lacks a name.
  const auto* key = entry.get_as<std::string>("key");
  return !ref.key.empty() && key != nullptr && key->get() == ref.key;
}

docScan tomlEdit::scan() const {
  docScan s;
  KeyPath cur;
  // Index of the header the following keys belong to; -1 stands for the top level before any
  // header.
  int hdr = -1;
  bool arr = false;
  size_t i = 0;
  while (i < lines.size()) {
    std::string_view line = lines[i];
    std::string_view t = TrimSpace(line);
    if (t.empty() || t[0] == '#') {
      ++i;
      continue;
    }
    if (auto h = parseHeaderLine(t)) {
      s.headers.push_back({i, h->first, h->second});
      cur = h->first;
      hdr = int(s.headers.size()) - 1;
      arr = h->second;
      ++i;
      continue;
    }
    size_t eq = findOutside(line, '=');
    if (eq == npos) {
      ++i;
      continue;
    }
    valueScan vs;
    std::string_view rest = line.substr(eq + 1);
    int c = vs.feed(rest);
    // Must be read before the loop below feeds more lines. It tells whether the value ended on its
    // first line, the one case in which the trailing comment is kept.
    bool ownLine = vs.done();
    size_t end = i + 1;
    while (!vs.done() && end < lines.size()) vs.feed(lines[end++]);
    docKey k;
    k.start = i;
    k.end = end;
    k.path = joined(cur, splitDotted(line.substr(0, eq)));
    k.header = hdr;
    k.inArray = arr;
    // Keeps the key's own spelling and indentation, so that setLeaf can rewrite the value without
    // touching them.
    k.keyText = std::string(trimRightBlanks(line.substr(0, eq)));
    if (ownLine && c >= 0) k.comment = std::string(TrimSpace(rest.substr(size_t(c))));
    s.keys.push_back(std::move(k));
    // Jumps over continuation lines; a row such as [1] inside an array would otherwise be read as
    // a header.
    i = end;
  }
  return s;
}

size_t tomlEdit::blockEnd(const docScan& s, size_t h) const {
  const docHeader& head = s.headers[h];
  for (size_t j = h + 1; j < s.headers.size(); ++j) {
    const docHeader& next = s.headers[j];
    // An entry owns what is written below its path: its sub-tables and its nested entries.
    bool below = head.array && next.path.size() > head.path.size() &&
                 hasPrefix(next.path, head.path);
    if (!below) return next.line;
  }
  return lines.size();
}

// Replaces the lines from from up to but not including to; equal bounds insert. Out-of-range
// bounds are clamped to the text.
void tomlEdit::splice(size_t from, size_t to, const std::vector<std::string>& repl) {
  from = std::min(from, lines.size());
  to = std::clamp(to, from, lines.size());
  lines.erase(lines.begin() + long(from), lines.begin() + long(to));
  lines.insert(lines.begin() + long(from), repl.begin(), repl.end());
}

void tomlEdit::cut(size_t from, size_t to) {
  splice(from, to, {});
  // Removing a block between two blank lines would leave both, so one is dropped, as is a blank
  // line left at the very top.
  if (from < lines.size() && blank(lines[from]) && (from == 0 || blank(lines[from - 1]))) {
    lines.erase(lines.begin() + long(from));
  }
}

size_t tomlEdit::lastContent(size_t from, size_t to) const {
  for (size_t i = std::min(to, lines.size()); i > from; --i) {
    if (!blank(lines[i - 1])) return i;
  }
  return from;
}

// Returns the index after the last line that is neither blank nor a comment, or from if there is
// none. Comments at the end of a block often introduce the next header, so cuts that stop here
// leave them in place.
size_t tomlEdit::lastCode(size_t from, size_t to) const {
  for (size_t i = std::min(to, lines.size()); i > from; --i) {
    std::string_view t = TrimSpace(lines[i - 1]);
    if (!t.empty() && t[0] != '#') return i;
  }
  return from;
}

void tomlEdit::appendBlock(const std::vector<std::string>& block) {
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  // Trailing blank lines are gone by now, so exactly one separates the block from what precedes
  // it, and none in an empty text.
  if (!lines.empty()) lines.emplace_back();
  lines.insert(lines.end(), block.begin(), block.end());
}

void tomlEdit::setLeaf(const KeyPath& path, const toml::node& value) {
  if (path.empty()) return;
  docScan s = scan();
  // An existing key is rewritten where it stands, and a value spread over several lines shrinks to
  // one. Keys in array entries are passed over because their path does not tell which entry they
  // belong to.
  for (const auto& k : s.keys) {
    if (k.inArray || k.path != path) continue;
    std::string line = k.keyText + " = " + encodeValue(value);
    if (!k.comment.empty()) line += " " + k.comment;
    splice(k.start, k.end, {line});
    return;
  }
  std::string line = leafLine(tomlKey(path.back()), value);
  if (path.size() == 1) {
    // A new top-level key must stand above the first header. It goes after the last top-level key,
    // else before the first header, else after whatever comments the text holds.
    const docKey* last = nullptr;
    for (const auto& k : s.keys) {
      if (k.header == -1) last = &k;
    }
    if (last != nullptr) {
      splice(last->end, last->end, {line});
    } else if (!s.headers.empty()) {
      splice(s.headers[0].line, s.headers[0].line, {line, ""});
    } else {
      size_t at = lastContent(0, lines.size());
      splice(at, at, {line});
    }
    return;
  }
  KeyPath parent(path.begin(), path.end() - 1);
  for (size_t h = 0; h < s.headers.size(); ++h) {
    if (s.headers[h].array || s.headers[h].path != parent) continue;
    // Right after the header if the table has no keys, otherwise after its last one.
    size_t at = s.headers[h].line + 1;
    for (const auto& k : s.keys) {
      if (k.header == int(h)) at = k.end;
    }
    splice(at, at, {line});
    return;
  }
  appendBlock({"[" + dottedKey(parent) + "]", line});
}

void tomlEdit::remove(const KeyPath& path) {
  // Takes out one block or key per round and scans again, since each cut moves the lines below.
  // Every round removes at least one line, so the loop ends.
  while (true) {
    docScan s = scan();
    bool found = false;
    for (size_t h = s.headers.size(); h-- > 0;) {
      if (!hasPrefix(s.headers[h].path, path)) continue;
      size_t line = s.headers[h].line;
      cut(line, lastCode(line + 1, blockEnd(s, h)));
      found = true;
      break;
    }
    if (found) continue;
    // Reached once no header lies at or below the path. This handles keys written as a.b = 1,
    // which also go when a is removed.
    for (size_t i = s.keys.size(); i-- > 0;) {
      const docKey& k = s.keys[i];
      if (k.inArray || !hasPrefix(k.path, path)) continue;
      cut(k.start, k.end);
      found = true;
      break;
    }
    if (!found) return;
  }
}

// The table is written anew at the end of the text, so its old position and the comments between
// its keys are lost.
void tomlEdit::setTable(const KeyPath& path, const toml::table& table) {
  remove(path);
  appendBlock(renderTable(path, table));
}

// Returns the header index of the first matching entry whose disabled state equals tomb, or -1.
int tomlEdit::entryAt(const docScan& s, const KeyPath& arr, std::string_view selector,
                      bool tomb) const {
  for (size_t h = 0; h < s.headers.size(); ++h) {
    if (!s.headers[h].array || s.headers[h].path != arr) continue;
    std::string body;
    // The body is parsed without its [[...]] line, which makes name, key and disabled top-level
    // keys that can be looked up directly.
    for (size_t i = s.headers[h].line + 1; i < blockEnd(s, h); ++i) body += lines[i] + "\n";
    auto entry = parseLayer(body);
    if (!entry) continue;
    if (entryMatchesSelector(*entry, selector) && tombstoned(*entry) == tomb) return int(h);
  }
  return -1;
}

void tomlEdit::setEntry(const KeyPath& arr, std::string_view selector, const toml::table& entry,
                        bool shadow) {
  docScan s = scan();
  int h = entryAt(s, arr, selector, false);
  if (shadow) {
    int t = entryAt(s, arr, selector, true);
    // A tombstone has to stand before the live entry. If there is none, or the live entry comes
    // first, a new one goes directly above the live entry, or at the end when there is no live
    // entry.
    if (t == -1 || (h != -1 && h < t)) {
      std::vector<std::string> tomb = tombstoneBlock(arr, selector);
      if (h == -1) {
        appendBlock(tomb);
      } else {
        tomb.emplace_back();
        size_t at = s.headers[size_t(h)].line;
        splice(at, at, tomb);
      }
      // The insertion moved lines and header indexes, so the live entry has to be found again.
      s = scan();
      h = entryAt(s, arr, selector, false);
    }
  }
  if (h != -1) {
    size_t line = s.headers[size_t(h)].line;
    // Keeps the header and replaces the rest, including sub-tables of the entry, up to its last
    // line of code.
    splice(line + 1, lastCode(line + 1, blockEnd(s, size_t(h))), renderEntryBody(entry));
    return;
  }
  std::vector<std::string> block = {"[[" + dottedKey(arr) + "]]"};
  for (auto& l : renderEntryBody(entry)) block.push_back(std::move(l));
  appendBlock(block);
}

// Removes the first live match; tombstones are not touched, and no match is no error.
void tomlEdit::removeEntry(const KeyPath& arr, std::string_view selector) {
  docScan s = scan();
  int h = entryAt(s, arr, selector, false);
  if (h == -1) return;
  size_t line = s.headers[size_t(h)].line;
  cut(line, lastCode(line + 1, blockEnd(s, size_t(h))));
}

void tomlEdit::apply(const configChange& change) {
  const KeyPath& path = change.path;
  if (path.empty()) return;
  const toml::node* v = change.Value();
  // A path ending in a selector addresses one entry of an array of tables, with the array's path
  // in front of it.
  if (elemOf(path.back()).selector) {
    KeyPath arr(path.begin(), path.end() - 1);
    if (change.deleted) {
      removeEntry(arr, path.back());
    } else {
      toml::table e;
      if (v != nullptr && v->is_table()) e = *v->as_table();
      setEntry(arr, path.back(), e, change.shadow);
    }
    return;
  }
  if (change.deleted || v == nullptr) {
    remove(path);
  } else if (const auto* t = v->as_table()) {
    setTable(path, *t);
  } else if (isTableList(*v)) {
    // A list of tables is replaced as a whole: the old entries go, and the new ones are appended
    // in order, one header each.
    remove(path);
    std::vector<std::string> block;
    const auto& a = *v->as_array();
    for (size_t i = 0; i < a.size(); ++i) {
      if (i) block.emplace_back();
      block.push_back("[[" + dottedKey(path) + "]]");
      for (auto& l : renderEntryBody(*a[i].as_table())) block.push_back(std::move(l));
    }
    appendBlock(block);
  } else {
    setLeaf(path, *v);
  }
}

// Makes in the parsed table the change that setEntry makes in the text for a shadowing entry. Both
// must place the tombstone alike, or the comparison in editFile fails.
void shadowEntry(toml::table& table, const KeyPath& path) {
  if (path.empty()) return;
  KeyPath parent(path.begin(), path.end() - 1);
  const std::string& selector = path.back();
  toml::array arr;
  if (const toml::node* n = lookupPathOf(table, parent, true); n != nullptr && n->is_array()) {
    arr = *n->as_array();
  }
  for (size_t i = 0; i < arr.size(); ++i) {
    const auto* t = arr[i].as_table();
    if (t == nullptr || !entryMatchesSelector(*t, selector)) continue;
    // The first match is already a tombstone, so it precedes any live entry and nothing is added.
    if (tombstoned(*t)) return;
    arr.insert(arr.begin() + long(i), tombstoneFor(selector));
    setPath(table, parent, arr);
    return;
  }
  arr.push_back(tombstoneFor(selector));
  setPath(table, parent, arr);
}

namespace {

// After a deletion, the tables it left empty that the text held only by way of their keys or
// sub-tables (no header of their own): TOML text cannot keep such a table once it is empty, so
// the edit that drops it is the intended one.
void dropEmptiedImplicit(toml::table& table, KeyPath p, const docScan& before) {
  // Climbs from the deleted path to its parents. If a.b.c = 1 was the whole text, deleting it
  // empties a.b, whose removal empties a, and both go.
  while (p.size() > 1) {
    p.pop_back();
    if (std::any_of(p.begin(), p.end(), [](const std::string& seg) { return elemOf(seg).selector; }))
      return;
    const toml::node* n = lookupPathOf(table, p, true);
    if (n == nullptr) continue;  // gone with what was deleted
    if (!n->is_table() || !n->as_table()->empty()) return;
    // A header of its own keeps the table alive in the text even when empty, so it must stay here
    // as well.
    for (const auto& h : before.headers) {
      if (h.path == p) return;
    }
    deletePath(table, p);
  }
}

}  // namespace

// Fails if the input does not parse. Otherwise out holds the new text, want the table it should
// mean, and ok whether it does; callers have to look at ok before using out.
base::Result<editResult> editFile(std::string_view data, const std::vector<configChange>& changes) {
  toml::table table = TRY(parseLayer(data));
  tomlEdit ed = newTOMLEdit(data);
  for (const auto& c : changes) {
    const toml::node* v = c.Value();
    if (c.deleted || v == nullptr) {
      deletePath(table, c.path);
      // Scans the text before ed.apply below changes it, because the headers as they were decide
      // which emptied tables stay.
      dropEmptiedImplicit(table, c.path, ed.scan());
    } else {
      // The tombstone goes in before the value, the same order as in setEntry.
      if (c.shadow) shadowEntry(table, c.path);
      setPath(table, c.path, *v);
    }
    ed.apply(c);
  }
  editResult r;
  r.out = ed.bytes();
  auto back = parseLayer(r.out);
  // Compares before table is moved into want on the next line.
  r.ok = back.has_value() && deepEqual(*back, table);
  r.want = std::move(table);
  return r;
}

}  // namespace kelvo::config
