#pragma once

// Dates and times with CLDR Gregorian data: styles, skeletons, hour-cycle overrides, every
// supported pattern letter, week-based years, flexible day periods and localized GMT zones.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/i18n/dtpg.h"
#include "vexa/i18n/message.h"
#include "vexa/i18n/number.h"
#include "vexa/i18n/store.h"

namespace vexa::i18n {

enum class Style : uint8_t { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

struct DateOptions {
  Style Date = Style::None;
  Style Time = Style::None;
  std::string Skeleton;
  int HourCycle = 0;  // 12 or 24 force a clock; 0 lets the skeleton or locale decide
  bool operator==(const DateOptions&) const = default;
};

struct dayPeriodRules {
  std::array<int, 24> byHour{};
  bool noon = false;
};
dayPeriodRules parsePeriodRules(std::string_view text);

class DateFormatter {
 public:
  std::string Format(const i18n::Time& t) const;
  const std::string& pattern() const { return pattern_; }

 private:
  friend std::shared_ptr<const DateFormatter> NewDateFormatter(std::string_view, const DateOptions&);
  friend std::shared_ptr<const DateFormatter> patternFormatter(std::string_view, std::string_view);
  struct civil;
  void num(std::string& out, int64_t v, int count) const;
  void field(std::string& out, char ch, int n, const civil& c, const i18n::Time& t) const;
  int64_t weekYear(const civil& c) const;
  void flexiblePeriod(std::string& out, int n, const civil& c, const i18n::Time& t) const;
  void zone(std::string& out, char ch, int n, const i18n::Time& t) const;

  const localeKey* key_ = nullptr;
  localeData* data_ = nullptr;
  const numberSystem* sys_ = nullptr;
  std::string pattern_;
  std::vector<patItem> items_;
  bool hasMin_ = false, hasSec_ = false;
};

std::shared_ptr<const DateFormatter> NewDateFormatter(std::string_view locale, const DateOptions& o);
// A formatter of a given pattern for a locale (not cached).
std::shared_ptr<const DateFormatter> patternFormatter(std::string_view locale, std::string_view pattern);
std::string FormatDate(std::string_view locale, const i18n::Time& t, const DateOptions& o);
std::string datePattern(const localeKey& k, localeData* d, const DateOptions& o);
// The rules of the locale's language, or nullptr when it has none.
const dayPeriodRules* periodRules(std::string_view lang, std::string_view tag);

}  // namespace vexa::i18n
