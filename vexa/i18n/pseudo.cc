/*
 * Turns source texts into the two pseudo-locales, each through its own implementation of
 * pseudoMethod. pseudoFor normalizes the tag and picks the implementation, or returns null for an
 * ordinary locale. The caller passes literal pieces through text and argument values through
 * placeholder, and hands the joined message to wrap last. This order matters for the accented
 * form, which counts characters in text and derives its padding from the count in wrap.
 */
#include "vexa/i18n/pseudo.h"

#include <unicode/uchar.h>

#include "base/utf8.h"
#include "vexa/i18n/locale.h"

namespace vexa::i18n {
namespace {

// Entry k replaces the letter 'a' + k, so the order must stay alphabetical; kUpper works the same
// way from 'A'.
constexpr char32_t kLower[26] = {0x00E5, 0x0180, 0x00E7, 0x00F0, 0x00E9, 0x0192, 0x011D, 0x0125, 0x00EE,
                                 0x0135, 0x0137, 0x013C, 0x0271, 0x00F1, 0x00F6, 0x00FE, 0x01EB, 0x0155,
                                 0x0161, 0x0163, 0x00FB, 0x1E7D, 0x0175, 0x1E8B, 0x00FD, 0x017E};
constexpr char32_t kUpper[26] = {0x00C5, 0x0181, 0x00C7, 0x00D0, 0x00C9, 0x0191, 0x011C, 0x0124, 0x00CE,
                                 0x0134, 0x0136, 0x013B, 0x1E40, 0x00D1, 0x00D6, 0x00DE, 0x01EA, 0x0154,
                                 0x0160, 0x0162, 0x00DB, 0x1E7C, 0x0174, 0x1E8A, 0x00DD, 0x017D};
constexpr std::string_view kPadWords[20] = {
    "one",    "two",    "three",    "four",     "five",    "six",       "seven",
    "eight",  "nine",   "ten",      "eleven",   "twelve",  "thirteen",  "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};

// The character at i and its length; an invalid byte reads as U+FFFD and is copied as it is.
char32_t decodeAt(std::string_view s, size_t i, size_t* n) {
  // Callers keep i below s.size(), so there is at least one byte to decode.
  base::utf8::Decoded d = base::utf8::Decode(s.substr(i));
  *n = d.size;
  return d.rune;
}

// Holds a running count, so one object serves one message; reusing it would lengthen the next
// message's padding.
class accents : public pseudoMethod {
 public:
  std::string placeholder(std::string_view s) override { return std::string(s); }
  std::string text(std::string_view s) override {
    std::string out;
    for (size_t i = 0; i < s.size();) {
      size_t n;
      char32_t r = decodeAt(s, i, &n);
      if (r >= 'a' && r <= 'z') {
        base::utf8::Append(out, kLower[r - 'a']);
      } else if (r >= 'A' && r <= 'Z') {
        base::utf8::Append(out, kUpper[r - 'A']);
      } else {
        out.append(s.substr(i, n));
      }
      // Counts decoded characters, not bytes, and includes spaces and characters that have no
      // accented form.
      ++length_;
      i += n;
    }
    return out;
  }
  std::string wrap(std::string_view s) override {
    std::string out = "[";
    out.append(s);
    // Two fifths of the length, rounded up: 4 characters give (8 + 4) / 5 = 2, and " one" with its
    // 4 characters already passes that. Length 0 gives 0, so no word is added.
    const int target = (2 * length_ + 4) / 5;
    int filler = 0;
    for (size_t w = 0; filler < target; w = (w + 1) % std::size(kPadWords)) {
      out.push_back(' ');
      out.append(kPadWords[w]);
      filler += static_cast<int>(kPadWords[w].size()) + 1;
    }
    out.push_back(']');
    return out;
  }

 private:
  int length_ = 0;
};

constexpr std::string_view kRLM = "\u200F";
constexpr std::string_view kRLO = "\u202E";
constexpr std::string_view kPDF = "\u202C";

class bidi : public pseudoMethod {
 public:
  std::string placeholder(std::string_view s) override {
    // Marks without an override, so the value keeps its own character order.
    std::string out(kRLM);
    out.append(s);
    out.append(kRLM);
    return out;
  }
  std::string text(std::string_view s) override {
    std::string out;
    // True between an override and its closing mark. Marks are written before the current
    // character, so whitespace stays outside the overrides.
    bool inRun = false;
    for (size_t i = 0; i < s.size();) {
      size_t n;
      char32_t r = decodeAt(s, i, &n);
      bool space = u_isUWhiteSpace(static_cast<UChar32>(r));
      if (space && inRun) {
        out.append(kPDF).append(kRLM);
        inRun = false;
      } else if (!space && !inRun) {
        out.append(kRLM).append(kRLO);
        inRun = true;
      }
      out.append(s.substr(i, n));
      i += n;
    }
    // A text that ends in whitespace has closed its last run already; closing twice would add a
    // stray mark.
    if (inRun) out.append(kPDF).append(kRLM);
    return out;
  }
  std::string wrap(std::string_view s) override { return std::string(s); }
};

// Both pseudo-locales have the region X?; a tag without an "x" is neither, whatever its form.
bool maybePseudo(std::string_view tag) { return tag.find_first_of("xX") != std::string_view::npos; }

// Reduces forms such as "ar_XB.UTF-8" and "en-XA-u-nu-latn" to the bare tag that the comparisons
// expect.
std::string pseudoTag(std::string_view tag) { return std::string(cutTag(Normalize(tag))); }

}  // namespace

bool IsPseudo(std::string_view tag) {
  // A cheap test that spares ordinary tags the normalization; tags such as "en-XB" pass it and
  // fail the exact comparison.
  if (!maybePseudo(tag)) return false;
  std::string t = pseudoTag(tag);
  return t == "en-XA" || t == "ar-XB";
}

std::unique_ptr<pseudoMethod> pseudoFor(std::string_view tag) {
  if (!maybePseudo(tag)) return nullptr;
  std::string t = pseudoTag(tag);
  if (t == "ar-XB") return std::make_unique<bidi>();
  if (t == "en-XA") return std::make_unique<accents>();
  return nullptr;
}

}  // namespace vexa::i18n
