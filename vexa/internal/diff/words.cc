/*
 * Cuts two texts into tokens, numbers them so that equal text gets equal ids, and diffs the two id
 * sequences with Ints. The splitter handed to tokens sets how fine the result is. Each hunk is
 * turned back into at most one byte range per text, from the start of its first token to the end
 * of its last, and join merges that range with the one before it when only blanks lie between.
 */
#include "vexa/internal/diff/words.h"

#include <unicode/uchar.h>

#include <string>
#include <unordered_map>

#include "base/utf8.h"

namespace vexa::diff {
namespace {

bool isSpace(char32_t r) { return r != '\n' && u_isUWhiteSpace(static_cast<UChar32>(r)); }

// Only the joiner itself is absorbed, so the rune after U+200D starts a new token in charTokens.
bool joinsPrevious(char32_t r) {
  int8_t t = u_charType(static_cast<UChar32>(r));
  return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || r == 0x200D ||
         (r >= 0xFE00 && r <= 0xFE0F);
}

}  // namespace

bool isWord(char32_t r) {
  if (r == '_') return true;
  // ICU numbers the letter categories consecutively, so one range test covers them. Combining
  // marks lie outside it, and wordTokens therefore ends a word at a combining accent.
  int8_t t = u_charType(static_cast<UChar32>(r));
  return (t >= U_UPPERCASE_LETTER && t <= U_OTHER_LETTER) || t == U_DECIMAL_DIGIT_NUMBER;
}

void wordTokens(std::string_view text, std::vector<Range>& out) {
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    base::utf8::Decoded d = base::utf8::Decode(text.substr(i));
    i += d.size;
    bool (*same)(char32_t) = nullptr;
    if (d.valid && isWord(d.rune)) {
      same = isWord;
    } else if (d.valid && isSpace(d.rune)) {
      same = isSpace;
    }
    // With no class set (punctuation, a line feed, an invalid byte) the token ends after this one
    // decode.
    if (same) {
      while (i < text.size()) {
        base::utf8::Decoded e = base::utf8::Decode(text.substr(i));
        if (!e.valid || !same(e.rune)) break;
        i += e.size;
      }
    }
    out.push_back(Range{static_cast<int>(start), static_cast<int>(i)});
  }
}

void charTokens(std::string_view text, std::vector<Range>& out) {
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    i += base::utf8::Decode(text.substr(i)).size;
    while (i < text.size()) {
      base::utf8::Decoded e = base::utf8::Decode(text.substr(i));
      if (!e.valid || !joinsPrevious(e.rune)) break;
      i += e.size;
    }
    out.push_back(Range{static_cast<int>(start), static_cast<int>(i)});
  }
}

void join(std::vector<Range>& ranges, Range r, std::string_view text) {
  if (!ranges.empty() && ranges.back().End <= r.Start) {
    std::string_view gap = text.substr(static_cast<size_t>(ranges.back().End),
                                       static_cast<size_t>(r.Start - ranges.back().End));
    bool blank = true;
    for (size_t i = 0; i < gap.size() && blank;) {
      base::utf8::Decoded d = base::utf8::Decode(gap.substr(i));
      blank = d.valid && isSpace(d.rune);
      i += d.size;
    }
    if (blank) {
      ranges.back().End = r.End;
      return;
    }
  }
  ranges.push_back(r);
}

tokenDiff tokens(std::string_view a, std::string_view b, splitter split) {
  tokenDiff out;
  std::vector<Range> ta, tb;
  split(a, ta);
  split(b, tb);
  // Shared by both texts, so ids are comparable across them.
  std::unordered_map<std::string_view, int32_t> ids;
  auto number = [&](std::string_view text, const std::vector<Range>& toks) {
    std::vector<int32_t> v;
    v.reserve(toks.size());
    for (const Range& t : toks) {
      std::string_view s = text.substr(static_cast<size_t>(t.Start),
                                       static_cast<size_t>(t.End - t.Start));
      // A repeated token keeps its first id, a new one takes the map size before insertion: "a b
      // a" becomes 0 1 2 1 0.
      v.push_back(ids.emplace(s, static_cast<int32_t>(ids.size())).first->second);
    }
    return v;
  };
  std::vector<int32_t> ia = number(a, ta);
  std::vector<int32_t> ib = number(b, tb);
  int64_t changed = 0;
  for (const Hunk& h : Ints(ia, ib)) {
    // A pure insertion has no tokens in a, and h.A1 - 1 would then index outside the hunk.
    if (h.A0 < h.A1) {
      Range r{ta[static_cast<size_t>(h.A0)].Start, ta[static_cast<size_t>(h.A1 - 1)].End};
      changed += r.End - r.Start;
      join(out.a, r, a);
    }
    if (h.B0 < h.B1) {
      Range r{tb[static_cast<size_t>(h.B0)].Start, tb[static_cast<size_t>(h.B1 - 1)].End};
      changed += r.End - r.Start;
      join(out.b, r, b);
    }
  }
  size_t total = a.size() + b.size();
  out.similarity = total == 0 ? 1 : 1 - static_cast<double>(changed) / static_cast<double>(total);
  return out;
}

}  // namespace vexa::diff
