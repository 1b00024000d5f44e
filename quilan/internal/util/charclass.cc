/*
 * Classifies characters for the lexers and turns tildes in type names into angle brackets. CodeAt
 * reads a code at a byte offset, the Is functions judge that code, and SizeAt tells how many bytes
 * to move on; the two readers decode separately, so a change to one must be matched in the other.
 * The letter test searches a table that is unpacked on first use and then kept. ParseGenericTypes
 * uses none of this and looks at commas and tildes alone.
 */
#include "quilan/internal/util/charclass.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/once.h"
#include "base/utf8.h"
#include "quilan/internal/js/number.h"

namespace quilan::util {

namespace {

constexpr std::string_view kPackedLetters =
#include "quilan/internal/util/letters_data.inc"
    ;

// Flat start, end pairs.
std::vector<uint16_t> buildLetters() {
  std::vector<uint16_t> table;
  std::string_view rest = kPackedLetters;
  int end = 0;
  bool gap = true;
  int start = 0;
  // The numbers are in base 36 and alternate between the gap since the last range's end and the
  // distance from start to end. "2 1 3 0" gives 2 to 3, then 3 + 3 = 6 to 6. Both ends belong to
  // the range.
  while (!rest.empty()) {
    size_t sp = rest.find(' ');
    std::string_view num = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    int v = 0;
    std::from_chars(num.data(), num.data() + num.size(), v, 36);
    if (gap) {
      start = end + v;
    } else {
      end = start + v;
      table.push_back(static_cast<uint16_t>(start));
      table.push_back(static_cast<uint16_t>(end));
    }
    gap = !gap;
  }
  return table;
}

const base::Lazy<std::vector<uint16_t>> kLetters(buildLetters);

size_t countTildes(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '~')); }

std::string pairTildes(std::string_view text) {
  std::string out(text);
  std::vector<size_t> at;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '~') at.push_back(i);
  }
  if (at.size() < 2) return out;
  // Pairs are made from the outside in, the first tilde with the last. With an odd count and no
  // leading tilde the middle one stays: "A~B~C~" becomes "A<B~C>".
  size_t first = at.size() % 2 == 1 && out[0] == '~' ? 1 : 0;  // a lone leading tilde stays
  size_t n = at.size() - first;
  for (size_t i = 0; i < n / 2; ++i) {
    out[at[first + i]] = '<';
    out[at[first + n - 1 - i]] = '>';
  }
  return out;
}

}  // namespace

// The sign is tested before the cast, which would turn -1 into a huge code.
bool IsSpace(int32_t c) { return c >= 0 && js::IsSpace(static_cast<char32_t>(c)); }
bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
bool IsWord(int32_t c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsLineEnd(int32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

bool IsUnicodeLetter(int32_t code) {
  if (code < 170 || code > 65500) return false;
  const auto& t = *kLetters;
  // lo and hi count ranges, not table entries. The search relies on ranges that ascend and do not
  // overlap.
  int lo = 0, hi = static_cast<int>(t.size() / 2) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (code < t[2 * mid]) {
      hi = mid - 1;
    } else if (code <= t[2 * mid + 1]) {
      return true;
    } else {
      lo = mid + 1;
    }
  }
  return false;
}

std::string ParseGenericTypes(std::string_view input) {
  if (input.find('~') == std::string_view::npos) return std::string(input);
  // Pieces and commas alternate, so the commas sit at the odd indexes even when a piece is empty.
  std::vector<std::string_view> entries;
  for (size_t from = 0;;) {
    size_t comma = input.find(',', from);
    entries.push_back(input.substr(from, comma - from));
    if (comma == std::string_view::npos) break;
    entries.push_back(",");
    from = comma + 1;
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    // A comma inside one generic ("Map~K, V~") joins its two halves again.
    if (i % 2 == 1 && i + 1 < entries.size() && countTildes(entries[i - 1]) == 1 &&
        countTildes(entries[i + 1]) == 1) {
      out.pop_back();
      out.push_back(pairTildes(std::string(entries[i - 1]) + "," + std::string(entries[i + 1])));
      ++i;
      continue;
    }
    out.push_back(pairTildes(entries[i]));
  }
  std::string result;
  for (const auto& s : out) result += s;
  return result;
}

int32_t CodeAt(std::string_view s, int q) {
  if (q < 0 || q >= static_cast<int>(s.size())) return -1;
  auto b = static_cast<unsigned char>(s[q]);
  if (b < 128) return b;
  auto d = base::utf8::Decode(s.substr(q));
  if (!d.valid || d.rune == 0xFFFD) return 0xFFFE;
  // This value cannot be confused with a decoded character, as valid UTF-8 has no surrogates.
  if (d.rune > 0xFFFF) return 0xD800;
  return static_cast<int32_t>(d.rune);
}

int SizeAt(std::string_view s, int q) {
  if (q < 0 || q >= static_cast<int>(s.size())) return 1;
  if (static_cast<unsigned char>(s[q]) < 128) return 1;
  auto d = base::utf8::Decode(s.substr(q));
  return d.valid ? static_cast<int>(d.size) : 1;
}

}  // namespace quilan::util
