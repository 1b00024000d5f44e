/*
 * Converts between UTF-8 bytes and code points, turning bad input into kReplacement instead of
 * failing. Decode holds the byte-level rules, and the scanning functions advance by the size it
 * returns, which is at least 1 on non-empty input, so their loops end. Append is the one encoder,
 * used by Encode, Sanitize and FromRunes. No state is kept between calls.
 */
#include "base/utf8.h"

namespace base::utf8 {

Decoded Decode(std::string_view s) {
  if (s.empty()) return {kReplacement, 0, false};
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c0 = b(0);
  if (c0 < 0x80) return {c0, 1, true};
  // The length is tested before the byte is read, so a sequence cut off by the end of s is
  // rejected without reading past it.
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only begin overlong forms of values below 0x80; they
  // reach the last return.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return {kReplacement, 1, false};
    // C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
    return {static_cast<char32_t>((c0 & 0x1F) << 6 | (b(1) & 0x3F)), 2, true};
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return {kReplacement, 1, false};
    unsigned char c1 = b(1);
    if (c0 == 0xE0 && c1 < 0xA0) return {kReplacement, 1, false};  // overlong
    if (c0 == 0xED && c1 > 0x9F) return {kReplacement, 1, false};  // surrogate
    return {static_cast<char32_t>((c0 & 0x0F) << 12 | (c1 & 0x3F) << 6 | (b(2) & 0x3F)), 3, true};
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return {kReplacement, 1, false};
    unsigned char c1 = b(1);
    if (c0 == 0xF0 && c1 < 0x90) return {kReplacement, 1, false};
    // F4 90 80 80 would be 0x110000, one above kMaxRune.
    if (c0 == 0xF4 && c1 > 0x8F) return {kReplacement, 1, false};
    return {static_cast<char32_t>((c0 & 0x07) << 18 | (c1 & 0x3F) << 12 | (b(2) & 0x3F) << 6 |
                                  (b(3) & 0x3F)),
            4, true};
  }
  return {kReplacement, 1, false};
}

Decoded DecodeLast(std::string_view s) {
  if (s.empty()) return {kReplacement, 0, false};
  size_t start = s.size() - 1;
  // Four bytes is the longest encoding, so the walk back covers at most three continuation bytes.
  size_t lim = s.size() >= 4 ? s.size() - 4 : 0;
  while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  Decoded d = Decode(s.substr(start));
  // The character found must end where s ends. For 61 A9 the walk stops at 61, whose size of 1
  // leaves A9 over, so the last byte is reported as invalid.
  if (start + d.size != s.size()) return {kReplacement, 1, false};
  return d;
}

bool ValidRune(char32_t r) { return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

void Append(std::string& out, char32_t r) {
  if (!ValidRune(r)) r = kReplacement;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::string Encode(char32_t r) {
  std::string s;
  Append(s, r);
  return s;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    i += Decode(s.substr(i)).size;
  }
  return n;
}

bool Valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Decoded d = Decode(s.substr(i));
    if (!d.valid) return false;
    i += d.size;
  }
  return true;
}

std::string Sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Decoded d = Decode(s.substr(i));
    if (d.valid) out.append(s.substr(i, d.size));
    else Append(out, kReplacement);
    i += d.size;
  }
  return out;
}

std::string_view TruncateBytes(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // s[end] is the first byte left out, in range because of the return above. For 61 E2 82 AC and a
  // limit of 3, end goes from 3 to 1, the lead byte, and only 61 is kept.
  size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::u32string ToRunes(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Decoded d = Decode(s.substr(i));
    out.push_back(d.rune);
    i += d.size;
  }
  return out;
}

std::string FromRunes(std::u32string_view runes) {
  std::string out;
  out.reserve(runes.size());
  for (char32_t r : runes) Append(out, r);
  return out;
}

}  // namespace base::utf8
