#pragma once

// The date pattern generator: skeletons such as "yMMMd" or "jmm" to the locale's best pattern,
// and pattern compilation into items.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/i18n/store.h"

namespace vexa::i18n {

struct patItem {
  char ch = 0;  // field letter, 0 for literal text
  int n = 0;
  std::string text;
  std::string raw;
};

std::vector<patItem> parsePattern(std::string_view pattern);

inline constexpr int kFields = 16;
namespace field {
enum : int { Era, Year, Quarter, Month, WeekOfYear, WeekOfMonth, Weekday, DayOfYear, DayOfWeekInMonth, Day,
             DayPeriod, Hour, Minute, Second, Fraction, Zone };
}

struct skeleton {
  std::array<int, kFields> typ{};
  std::array<std::string, kFields> original;
  std::array<std::string, kFields> base;
  bool addedDayPeriod = false;
  std::string baseString() const;
  std::string runString() const;
};

skeleton newSkeleton(std::string_view text);
// (distance, missing-field mask) of a request against another skeleton over the masked fields.
std::pair<int, int> distance(const skeleton& req, const skeleton& other, int mask);
std::string patternSkeleton(std::string_view pattern);

struct dtpEntry {
  std::string pattern;
  skeleton skel;
  std::string base;
  bool specified = false;
};

class patternGenerator {
 public:
  void add(std::string_view pattern, std::string_view skel, bool override);
  std::string bestPattern(std::string_view skel) const;
  std::string mapHourMetacharacters(std::string_view skel) const;

  char defaultHour = 0;
  std::array<std::string, 4> dateTime;

 private:
  struct raw {
    const dtpEntry* entry = nullptr;
    int dist = 0;
    int missing = 0;
  };
  raw bestRawDist(const skeleton& req, int mask) const;
  std::string bestAppending(const skeleton& req, int mask) const;
  std::string adjustFieldTypes(const std::string& pattern, const dtpEntry& e, const skeleton& req) const;

  // Shared read-only by copies of a locale's generator.
  std::shared_ptr<std::array<std::vector<dtpEntry>, 52>> buckets_ =
      std::make_shared<std::array<std::vector<dtpEntry>, 52>>();
};

// The locale's generator, built once with its date slots.
const patternGenerator& generator(localeData* d);

}  // namespace vexa::i18n
