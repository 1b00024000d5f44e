/*
 * Maps a rope and a byte offset to the offsets where carets and selections may stop, and merges
 * lists of selections. Word functions sort characters into classes with classOf and extend a run
 * until the class changes or apart or a subword test splits it. Grapheme functions gather marks,
 * joined characters and flag pairs around a base character with extends and regionalBefore. No
 * state is kept between calls. Offsets count UTF-8 bytes and should lie on a character boundary,
 * which runeStart finds for an offset inside a sequence.
 */
#include "vexa/ui/editor/selection.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/utf8.h"

#include "vexa/internal/text/engine.h"

namespace vexa::editor {
namespace {

constexpr char32_t kZWJ = 0x200D;

bool isRegional(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
// The line feed is left out because word motion gives it a stop of its own.
bool blank(char32_t c) { return c != '\n' && u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool lower(char32_t c) { return u_islower(static_cast<UChar32>(c)); }
bool upper(char32_t c) { return u_isupper(static_cast<UChar32>(c)); }

std::pair<char32_t, int> decode(std::string_view s, size_t i) {
  auto d = base::utf8::Decode(s.substr(i));
  return {d.rune, static_cast<int>(d.size)};
}

std::pair<char32_t, int> decodeBefore(std::string_view s, size_t i) {
  auto d = base::utf8::DecodeLast(s.substr(0, i));
  return {d.rune, static_cast<int>(d.size)};
}

// One line of a rope, read where it is asked.
struct lineText {
  // A reference, so a lineText must not outlive its rope. Offsets passed with it count from the
  // line's start.
  const rope::Text& t;
  int64_t start = 0, n = 0;
  size_t size() const { return static_cast<size_t>(n); }
};

std::pair<char32_t, int> decode(const lineText& s, size_t i) { return s.t.RuneAt(s.start + static_cast<int64_t>(i)); }

// The character ending at i, which never reaches back before the line's start.
std::pair<char32_t, int> decodeBefore(const lineText& s, size_t i) {
  const int64_t at = s.start + static_cast<int64_t>(i);
  auto [c, n] = s.t.RuneBefore(at);
  // A character longer than i bytes would begin before the line. Decoding again from a slice that
  // starts at the line confines the result to the line's own bytes.
  if (n > static_cast<int>(i)) return decodeBefore(std::string_view(s.t.Slice(s.start, at)), i);
  return {c, n};
}

}  // namespace

// The result refers into sels and is valid only while that list lives unchanged.
const sel& primaryOf(const std::vector<sel>& sels) {
  size_t best = 0;
  for (size_t i = 1; i < sels.size(); ++i)
    if (sels[i].id > sels[best].id) best = i;
  return sels[best];
}

std::vector<sel> mergeSels(std::vector<sel> list) {
  if (list.size() < 2) return list;
  std::stable_sort(list.begin(), list.end(), [](const sel& a, const sel& b) {
    return a.start() != b.start() ? a.start() < b.start() : a.end() < b.end();
  });
  // Merges in place: list[out] is the selection still growing, and everything before it is final.
  size_t out = 0;
  for (size_t i = 1; i < list.size(); ++i) {
    sel& l = list[out];
    const sel s = list[i];
    // A caret touching a range is absorbed: 5..5 and 2..5 become 2..5, while 2..5 and 5..8 stay
    // two.
    if (s.start() > l.end() || (s.start() == l.end() && !s.empty() && !l.empty())) {
      list[++out] = s;
      continue;
    }
    int64_t a = l.start(), b = std::max(l.end(), s.end());
    // The newer selection gives the direction. Anchor 2, head 6, id 1 merged with anchor 9, head
    // 4, id 4 gives anchor 9, head 2. This must be read before anchor, head and id are overwritten
    // below.
    bool reversed = s.id > l.id ? s.head < s.anchor : l.head < l.anchor;
    l.anchor = reversed ? b : a;
    l.head = reversed ? a : b;
    l.goal = -1;
    l.id = std::max(l.id, s.id);
  }
  list.resize(out + 1);
  return list;
}

// Characters in extra win over white space and punctuation. A line feed normally falls under
// classSpace, so callers that must stop at one test for it themselves.
charClass classOf(char32_t c, std::string_view extra) {
  if (text::IsWordRune(c)) return classWord;
  for (size_t i = 0; i < extra.size();) {
    auto [x, n] = decode(extra, i);
    if (x == c) return classWord;
    i += static_cast<size_t>(n);
  }
  if (u_isUWhiteSpace(static_cast<UChar32>(c))) return classSpace;
  return classPunct;
}

// Splits a run of word characters where either neighbour is a word by itself, so "中文字" has stops
// at 3, 6 and 9.
bool apart(charClass cls, char32_t a, char32_t b) {
  return cls == classWord && (text::StandsAlone(a) || text::StandsAlone(b));
}

bool subwordBreak(char32_t prev, char32_t c, const rope::Text& t, int64_t after) {
  if ((prev == '_') != (c == '_')) return true;
  if (lower(prev) && upper(c)) return true;
  // The last capital of a run belongs to the next subword: in "XMLParser" the break falls before
  // "P", because "a" follows it. At the end of the text there is nothing to look at, so no break.
  if (upper(prev) && upper(c) && after < t.Len()) return lower(t.RuneAt(after).first);
  return false;
}

// c stands left of next. There is no rule for a run of capitals, so going left "XMLParser" is one
// step, though going right it is two.
bool subwordBreakBack(char32_t c, char32_t next) {
  if ((c == '_') != (next == '_')) return true;
  return lower(c) && upper(next);
}

// Skips blanks, then takes one run of a single class: "foo  bar" stops at 3 and 8. A line feed is
// crossed only when the motion starts at it, so "ab\ncd" stops at 2, 3 and 5.
int64_t wordRight(const rope::Text& t, int64_t off, std::string_view extra, bool sub) {
  const int64_t len = t.Len();
  off = std::clamp<int64_t>(off, 0, len);
  if (off >= len) return len;
  auto [c, n] = t.RuneAt(off);
  if (c == '\n') return off + 1;
  while (off < len && c != '\n' && blank(c)) {
    off += n;
    if (off < len) std::tie(c, n) = t.RuneAt(off);
  }
  // At the end of the text c still holds the last blank, so the offset is tested first.
  if (off >= len || c == '\n') return off;
  const charClass cls = classOf(c, extra);
  int64_t p = off + n;
  while (p < len) {
    auto [a, m] = t.RuneAt(p);
    if (classOf(a, extra) != cls || a == '\n' || apart(cls, c, a)) break;
    if (sub && cls == classWord && subwordBreak(c, a, t, p + m)) break;
    p += m;
    c = a;
  }
  return p;
}

// Mirrors wordRight: blanks to the left go first, then one run, and a line feed is crossed only
// from directly after it.
int64_t wordLeft(const rope::Text& t, int64_t off, std::string_view extra, bool sub) {
  off = std::clamp<int64_t>(off, 0, t.Len());
  if (off <= 0) return 0;
  auto [c, n] = t.RuneBefore(off);
  if (c == '\n') return off - 1;
  while (off > 0 && c != '\n' && blank(c)) {
    off -= n;
    if (off > 0) std::tie(c, n) = t.RuneBefore(off);
  }
  if (off <= 0 || c == '\n') return off;
  const charClass cls = classOf(c, extra);
  int64_t p = off - n;
  while (p > 0) {
    auto [a, m] = t.RuneBefore(p);
    if (classOf(a, extra) != cls || a == '\n' || apart(cls, a, c)) break;
    if (sub && cls == classWord && subwordBreakBack(a, c)) break;
    p -= m;
    c = a;
  }
  return p;
}

// The line is read a character at a time from the rope, so a word costs its own length
// however long its line is.
std::pair<int64_t, int64_t> wordAt(const rope::Text& t, int64_t off, std::string_view extra) {
  off = std::clamp<int64_t>(off, 0, t.Len());
  const int64_t line = t.LineOf(off);
  const int64_t ls = t.LineStart(line);
  const lineText s{t, ls, t.LineEnd(line) - ls};
  size_t b = std::min(static_cast<size_t>(off - ls), s.size());
  charClass cls;
  if (b < s.size()) {
    cls = classOf(decode(s, b).first, extra);
    // A word ending at the offset wins over what follows it: offset 3 in "foo bar" gives 0..3, not
    // the space.
    if (cls != classWord && b > 0 && classOf(decodeBefore(s, b).first, extra) == classWord) cls = classWord;
  } else {
    // An empty line has no character on either side, so the range is empty.
    if (b == 0) return {off, off};
    cls = classOf(decodeBefore(s, b).first, extra);
  }
  size_t end = b;
  char32_t prev = 0;
  bool havePrev = false;
  if (end > 0) {
    prev = decodeBefore(s, end).first;
    havePrev = true;
  }
  while (end < s.size()) {
    auto [c, n] = decode(s, end);
    if (classOf(c, extra) != cls) break;
    // The character at the offset itself is taken without this test; otherwise offset 3 in "中文"
    // would give an empty run instead of 3..6.
    if (end > b && havePrev && apart(cls, prev, c)) break;
    prev = c;
    havePrev = true;
    end += static_cast<size_t>(n);
  }
  size_t start = b;
  while (start > 0) {
    auto [c, n] = decodeBefore(s, start);
    if (classOf(c, extra) != cls) break;
    if (start < end) {
      char32_t after = decode(s, start).first;
      if (apart(cls, c, after)) break;
    }
    start -= static_cast<size_t>(n);
  }
  return {ls + static_cast<int64_t>(start), ls + static_cast<int64_t>(end)};
}

bool extends(char32_t c) {
  int8_t t = u_charType(static_cast<UChar32>(c));
  if (t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK) return true;
  // Variation selectors, skin tones and tag characters, which the mark categories above do not all
  // cover.
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

// Callers use the parity of this count: flags pair up from the start of a run, so an even count
// means the next indicator opens a pair.
int regionalBefore(const rope::Text& t, int64_t off) {
  int n = 0;
  while (off > 0) {
    auto [c, m] = t.RuneBefore(off);
    if (!isRegional(c)) break;
    ++n;
    off -= m;
  }
  return n;
}

int64_t graphemeRight(const rope::Text& t, int64_t off) {
  const int64_t len = t.Len();
  if (off >= len) return len;
  off = std::max<int64_t>(off, 0);
  auto [c, n] = t.RuneAt(off);
  int take = n;
  if (isRegional(c) && regionalBefore(t, off) % 2 == 0 && off + n < len) {
    auto [d, m] = t.RuneAt(off + n);
    if (isRegional(d)) take += m;
  }
  off += take;
  if (c == '\n') return off;  // a line break always ends its cluster
  if (c == '\r' && off < len && t.RuneAt(off).first == '\n') return off + 1;
  while (off < len) {
    auto [d, m] = t.RuneAt(off);
    if (d == kZWJ) {
      // After the joined character the loop goes on, so its own marks and further joiners are
      // taken too.
      off += m;
      // The joined character is taken too, but never a line break.
      if (off < len) {
        auto [e, k] = t.RuneAt(off);
        if (e != '\n' && e != '\r') off += k;
      }
      continue;
    }
    if (!extends(d)) break;
    off += m;
  }
  return off;
}

int64_t graphemeLeft(const rope::Text& t, int64_t off) {
  off = std::min(off, t.Len());
  if (off <= 0) return 0;
  for (bool first = true; off > 0; first = false) {
    auto [c, n] = t.RuneBefore(off);
    // A line break is a cluster of its own (with a CR before it); it never joins what follows.
    if (c == '\n') {
      // A mark right after a line feed has no base to join, so it forms its own cluster and the
      // step ends behind the line feed.
      if (!first) return off;
      off -= n;
      if (off > 0 && t.RuneBefore(off).first == '\r') return off - 1;
      return off;
    }
    off -= n;
    if (extends(c) || c == kZWJ) continue;
    // A character after a joiner is not the start of its cluster; go on with the one before the
    // joiner.
    if (off > 0 && t.RuneBefore(off).first == kZWJ) {
      off -= t.RuneBefore(off).second;
      continue;
    }
    // An odd count before c makes it the second half of a flag, so its partner is taken as well.
    if (isRegional(c) && regionalBefore(t, off) % 2 == 1) return off - t.RuneBefore(off).second;
    return off;
  }
  // Reached when only marks or joiners lie between the offset and the start of the text.
  return 0;
}

int64_t runeStart(const rope::Text& t, int64_t off) {
  off = std::clamp<int64_t>(off, 0, t.Len());
  // Three steps are enough, as a UTF-8 sequence has at most three continuation bytes. In "aé"
  // offset 2 moves to 1.
  for (int k = 0; k < 3 && off > 0 && (t.ByteAt(off) & 0xC0) == 0x80; ++k) --off;
  return off;
}

}  // namespace vexa::editor
