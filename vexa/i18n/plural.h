#pragma once

// CLDR plural categories of numbers, for plural and selectordinal message arguments.

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace vexa::i18n {

// Plural operands of a number's absolute value.
struct Operands {
  uint64_t I = 0;  // integer digits
  int64_t V = 0;   // visible fraction digits
  int64_t W = 0;   // fraction digits without trailing zeros
  uint64_t F = 0;  // visible fraction digits as an integer
  uint64_t T = 0;  // fraction digits without trailing zeros as an integer
  int64_t C = 0;   // compact or scientific exponent
  bool operator==(const Operands&) const = default;
};

enum class Plural : uint8_t { Zero = 0, One = 1, Two = 2, Few = 3, Many = 4, Other = 5 };

inline constexpr std::string_view pluralNames[6] = {"zero", "one", "two", "few", "many", "other"};

// Operands of a plain decimal text ("-1.50", "1.2c6", "1e3").
base::Result<Operands> parseOperands(std::string_view text);

// The value of a digit string; longer than 18 digits it is the last 18 digits plus 10^18.
uint64_t digitsValue(std::string_view digits);

Plural PluralCategory(std::string_view tag, const Operands& o);
Plural OrdinalCategory(std::string_view tag, const Operands& o);

struct LangRule {
  std::string_view lang;
  uint8_t rule;
};
int pluralRuleOf(std::string_view tag, const LangRule* table, size_t n);
int cardinalRuleOf(std::string_view tag);
int ordinalRuleOf(std::string_view tag);

Plural cardinalRule(int rule, const Operands& o);
Plural ordinalRule(int rule, const Operands& o);

}  // namespace vexa::i18n
