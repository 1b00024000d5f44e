/*
 * Decides whether text hides anything, one code point at a time. Both public text checks run
 * through shown, which combines Unicode general categories from ICU with the fixed ranges of Rune
 * and Blank and stops at the first offending character.
 */
#include "internal/invisible/invisible.h"

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace kelvo::invisible {
namespace {

constexpr int kMaxMarks = 4;

uint32_t category(char32_t r) { return U_GET_GC_MASK(static_cast<UChar32>(r)); }

// Other spaces belong to separator categories, so the no-break space U+00A0 fails.
bool printable(char32_t r) {
  if (r == U' ') return true;
  return (category(r) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool shown(std::string_view text, bool textMode) {
  int marks = 0;
  size_t i = 0;
  while (i < text.size()) {
    base::utf8::Decoded d = base::utf8::Decode(text.substr(i));
    if (!d.valid) return false;
    i += d.size;
    char32_t r = d.rune;
    if (textMode && (r == U'\t' || r == U'\n')) {
      marks = 0;
      continue;
    }
    // The category test alone is not enough: variation selectors count as marks and Hangul fillers
    // as letters.
    if (!printable(r) || Rune(r) || Blank(r)) return false;
    if ((category(r) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0) {
      // Four marks in a row pass and the fifth fails; a character that is no mark restarts the
      // count.
      if (++marks > kMaxMarks) return false;
    } else {
      marks = 0;
    }
  }
  return true;
}

}  // namespace

bool Rune(char32_t r) {
  // Shortcut for common text: U+00AD is the first format character.
  if (r < 0xAD) return false;
  if (r == 0x2028 || r == 0x2029) return true;
  if (r >= 0x2060 && r <= 0x206F) return true;
  if (r >= 0xFE00 && r <= 0xFE0F) return true;
  if (r >= 0xE0000 && r <= 0xE007F) return true;
  if (r >= 0xE0100 && r <= 0xE01EF) return true;
  return (category(r) & U_GC_CF_MASK) != 0;
}

bool Blank(char32_t r) {
  if (r <= 0x34E) return false;
  switch (r) {
    case 0x34F: case 0x61C: case 0x115F: case 0x1160: case 0x17B4: case 0x17B5:
    case 0x2800: case 0x3164: case 0xFFA0: case 0xFFFC:
      return true;
    default:
      break;
  }
  return (r >= 0x180B && r <= 0x180F) || (r >= 0xFFF0 && r <= 0xFFF8) ||
         (r >= 0x1BCA0 && r <= 0x1BCA3) || (r >= 0x1D173 && r <= 0x1D17A) ||
         (r >= 0xE0000 && r <= 0xE0FFF);
}

bool Printable(std::string_view text) { return shown(text, false); }

bool PrintableText(std::string_view text) { return shown(text, true); }

}  // namespace kelvo::invisible
