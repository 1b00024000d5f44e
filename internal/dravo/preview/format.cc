/*
 * Turns sizes, counts, durations, permission bits and times into short display strings. sizeText
 * picks the unit and leaves the digits to oneDecimal; the other functions work alone. They keep no
 * state, but modifiedText depends on the process's time zone.
 */
#include "internal/dravo/preview/format.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace dravo::preview {

std::string oneDecimal(double f) {
  if (f >= 100) return fmt::format("{}", static_cast<int64_t>(f + 0.5));
  // Rounding is done in tenths, so that it carries into the whole part: 99.96 gives t = 1000 and
  // prints "100", 1.25 gives 13 and prints "1.3".
  auto t = static_cast<int64_t>(10 * f + 0.5);
  if (t % 10 == 0) return fmt::format("{}", t / 10);
  return fmt::format("{}.{}", t / 10, t % 10);
}

int64_t wholeWithin(double v, int64_t lo, int64_t hi) {
  if (std::isnan(v)) return 0;
  // The bounds as doubles may round up past them: compare first, cast only what is inside.
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return std::clamp(static_cast<int64_t>(v), lo, hi);
}

std::string sizeText(int64_t n) {
  if (n < 1024) return fmt::format("{} B", n);
  constexpr std::array<const char*, 3> units = {" KB", " MB", " GB"};
  size_t u = n < (int64_t{1} << 20) ? 0 : n < (int64_t{1} << 30) ? 1 : 2;
  // u = 0, 1, 2 divides by 2^10, 2^20, 2^30. GB is the last unit, so 5 TiB reads "5120 GB".
  for (;; ++u) {
    double v = static_cast<double>(n) / static_cast<double>(int64_t{1} << (10 * (u + 1)));
    std::string text = oneDecimal(v);
    // 1,048,575 bytes would read "1024 KB".
    if (text == "1024" && u + 1 < units.size()) continue;
    return text + units[u];
  }
}

std::string groupDigits(int64_t n) {
  std::string digits = fmt::format("{}", n);
  size_t start = digits.starts_with('-') ? 1 : 0;
  if (digits.size() - start < 4) return digits;
  std::string out = digits.substr(0, start);
  size_t len = digits.size() - start;
  for (size_t i = 0; i < len; ++i) {
    // A comma goes where the digits left are a multiple of three: with 1234567, before i = 1 and i
    // = 4.
    if (i > 0 && (len - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[start + i]);
  }
  return out;
}

std::string filmClock(int64_t ms) {
  if (ms < 0) ms = 0;
  int64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60;
  if (h > 0) return fmt::format("{}:{:02}:{:02}", h, m, s);
  return fmt::format("{}:{:02}", m, s);
}

std::string trimFloat(double f) {
  // 22.05 becomes 2205, split into 22 and 5; the two-digit format below keeps the zero of "05".
  auto n = static_cast<int64_t>(100 * f + 0.5);
  int64_t whole = n / 100, hund = n % 100;
  if (hund == 0) return fmt::format("{}", whole);
  if (hund % 10 == 0) return fmt::format("{}.{}", whole, hund / 10);
  return fmt::format("{}.{:02}", whole, hund);
}

std::string permText(mode_t mode) {
  std::string out = "-";
  const char* letters = "rwx";
  // Bit 8 is the owner's read bit. Higher bits, such as the file type or setuid, are not shown.
  for (int i = 8; i >= 0; --i) out.push_back((mode & (mode_t{1} << i)) != 0 ? letters[(8 - i) % 3] : '-');
  return out;
}

std::string modifiedText(std::time_t t) {
  static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return fmt::format("{} {} {}, {:02}:{:02}", tm.tm_mday, months[static_cast<size_t>(tm.tm_mon)],
                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
}

}  // namespace dravo::preview
