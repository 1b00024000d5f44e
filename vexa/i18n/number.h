/*
 * Declares a formatter that turns decimal text into a locale's written form, together with the
 * digit-string helpers it is built around. A NumberFormatter borrows one numberSystem and one
 * numberPattern and keeps its own copy of the options. Numbers travel as text, split into a sign,
 * integer digits and fraction digits, so no binary floating-point type appears in any signature.
 */
#pragma once

// Locale-aware formatting of decimal numbers from their exact decimal text.

#include <memory>
#include <string>
#include <string_view>

#include "vexa/i18n/store.h"

namespace vexa::i18n {

struct numberPattern {
  std::string prefix, suffix;        // positive affixes, symbols substituted
  std::string negPrefix, negSuffix;  // negative affixes
  int primary = 0;                   // 0: no grouping
  int secondary = 0;
  int minInt = 0;
  int minFrac = 0;
  int maxFrac = 0;
};

struct numberSystem {
  std::string digits[10];
  bool latin = false;
  std::string decimalSep, group, minus, plus, percentSign, exponential, infinity, nan;
  int minGrouping = 1;
  numberPattern decimal, percent;
};

struct NumberOptions {
  bool Percent = false;
  bool Integer = false;
  int MinFractionDigits = 0;
  int MaxFractionDigits = 0;
  int MinIntegerDigits = 0;
  bool NoGrouping = false;
  bool HalfEven = false;
  // Memberwise equality: two option sets match only when all seven fields agree.
  bool operator==(const NumberOptions&) const = default;
};

class NumberFormatter {
 public:
  // Keeps both pointers without copying or checking what they point to, so the number system and
  // the pattern must outlive the formatter. sys() dereferences its pointer and therefore needs it
  // non-null.
  NumberFormatter(const numberSystem* sys, const numberPattern* pat, NumberOptions o, int min, int max)
      : sys_(sys), pat_(pat), o_(o), min_(min), max_(max) {}
  std::string formatDecimal(std::string_view text) const;
  const numberSystem& sys() const { return *sys_; }

 private:
  const numberSystem* sys_;
  const numberPattern* pat_;
  NumberOptions o_;
  int min_, max_;
};

std::shared_ptr<const NumberFormatter> NewNumberFormatter(std::string_view locale, const NumberOptions& o);

struct splitNumber {
  // Held apart from the digits, so shiftLeft and roundDigits can work on plain digit strings
  // without handling a sign.
  bool negative = false;
  std::string intDigits;
  std::string fracDigits;
};
splitNumber splitDecimal(std::string_view text);
void shiftLeft(std::string* intDigits, std::string* fracDigits, int n);
void roundDigits(std::string* intDigits, std::string* fracDigits, int max, bool halfEven);

// The default (latn false) or Latin number system of a locale, built once.
const numberSystem& numbers(localeData* d, bool latn);

void writeDigits(const numberSystem& sys, std::string& out, std::string_view ascii);
void writeInteger(const numberSystem& sys, std::string& out, std::string_view digits,
                  const numberPattern& pat, bool group, int minInt);
numberPattern parseNumberPattern(std::string_view pattern, const numberSystem& sys);
void splitAffixes(std::string_view sub, const numberSystem& sys, std::string* prefix,
                  std::string* number, std::string* suffix);
std::string affix(std::string_view text, const numberSystem& sys);

}  // namespace vexa::i18n
