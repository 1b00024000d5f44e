#pragma once

// The compiled CLDR data: two raw DEFLATE blobs inflated once on first use, the per-locale
// table of 276 string slots with parent inheritance, the lookup key a locale text resolves
// to, and the week, hour-cycle and autonym lookups built on them.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/once.h"

namespace vexa::i18n {

inline constexpr int kSlots = 276;
inline constexpr int kLocaleCount = 430;  // root and 429 tags

// Slot numbers of the locale table.
namespace slot {
inline constexpr int MonthsFormat = 0;        // abbr., narrow, wide: 12 each
inline constexpr int MonthsStandAlone = 36;   // abbr., narrow, wide
inline constexpr int DaysFormat = 72;         // abbr., narrow, short, wide: 7 each, Sunday first
inline constexpr int DaysStandAlone = 100;
inline constexpr int DayPeriods = 128;        // abbr., narrow, wide: 12 each
inline constexpr int Eras = 164;              // abbr., narrow, wide: 2 each
inline constexpr int DatePatterns = 170;      // full, long, medium, short
inline constexpr int TimePatterns = 174;
inline constexpr int DateTimePatterns = 178;
inline constexpr int DateTimeAtPatterns = 182;
inline constexpr int GMTFormat = 186;
inline constexpr int GMTZeroFormat = 187;
inline constexpr int HourFormat = 188;
inline constexpr int UTCLong = 189;
inline constexpr int UTCShort = 190;
inline constexpr int NumberDefault = 191;     // eleven values, see below
inline constexpr int NumberLatn = 202;
inline constexpr int MinimumGrouping = 213;
inline constexpr int Skeletons = 214;         // 62 available formats
// Offsets within a number system's eleven values.
enum NumberField { Digits, Decimal, Group, Minus, Plus, Percent, Exponential, Infinity, NaN,
                   DecimalPattern, PercentPattern };
}  // namespace slot

// A string pool of one blob.
struct pool {
  std::string_view entries;
  std::string_view strings;
  std::vector<uint32_t> starts;
  std::string_view at(uint32_t k) const { return strings.substr(starts[k], starts[k + 1] - starts[k]); }
};

struct numberSystem;
class patternGenerator;

struct localeData {
  int index = 0;
  std::string_view tag;  // empty for root
  std::array<std::string_view, kSlots> v{};
  base::Once numOnce;
  const numberSystem* num[2] = {nullptr, nullptr};  // default and Latin number systems
  base::Once datesOnce;
  base::Once dtpgOnce;
  const patternGenerator* dtpg = nullptr;
};

struct localeKey {
  int data = -1;         // index in the locale list
  char hourCycle = 0;    // 0, or 'K', 'h', 'H', 'k' from -u-hc-
  int firstDay = -1;     // -1, or 0 Sunday .. 6 Saturday from -u-fw-
  bool latn = false;     // -u-nu-latn
  std::string region;    // explicit or inferred; may be empty
  std::string lang;
};

// Inflates a raw DEFLATE blob and cuts it into parts of the given lengths; the bytes live
// for the rest of the program. A blob that does not inflate stops the program.
std::vector<std::string_view> unpack(std::string_view blob, std::span<const size_t> lengths);

void loadTables();
void loadDates();

// The locale list (root first), the index of a tag in it or -1, and a locale's parent.
std::span<const std::string_view> localeTags();
int localeIndex(std::string_view tag);
int parentIndex(int index);

localeData* dataAt(int index);
localeData* withDates(localeData* d);
localeData* dates(const localeKey& k);
void fill(localeData* d, const pool& p, std::span<const uint16_t> starts);

const localeKey& keyOf(std::string_view locale);
localeKey makeKey(std::string_view locale);
void readUnicodeExtension(localeKey* k, std::string_view ext);

// First day of the week (0 Sunday) and minimal days of the first week of a region.
std::pair<int, int> weekData(std::string_view region);
char preferredHour(std::string_view lang, std::string_view region);
char defaultHour(const localeKey& k);
std::span<const std::string_view> skeletonList();
// Tags that have an autonym, in byte order.
std::span<const std::string_view> autonymTagList();

int FirstWeekday(std::string_view locale);
int HourCycle(std::string_view locale);
std::string Autonym(std::string_view tag);

}  // namespace vexa::i18n
