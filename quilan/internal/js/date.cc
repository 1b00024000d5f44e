#include "quilan/internal/js/date.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quilan::js {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDay = 8.64e7;
constexpr double kYear = 3.1556952e10;
constexpr double kLimit = 8.64e15;
constexpr int kMonthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

double trunc0(double x) { return std::trunc(x) + 0.0; }  // -0 becomes +0

double dayFromYear(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
         std::floor((y - 1601) / 400);
}

bool inLeapYear(double y) {
  if (std::fabs(y) < 1e18) {
    auto i = static_cast<int64_t>(y);
    return i % 4 == 0 && (i % 100 != 0 || i % 400 == 0);
  }
  return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0);
}

double searchYear(double t) {
  double y = 1970 + std::floor(t / kYear);
  while (t < dayFromYear(y) * kDay) y -= 1;
  while (t >= dayFromYear(y + 1) * kDay) y += 1;
  return y;
}

struct Civil {
  double year, month, date;
};

struct WholeCivil {
  int64_t year;
  int month, date;  // month from 0
};

// Days either side of 1970-01-01 that civilFromDays takes: the time range and a little more.
constexpr double kCivilDays = 1.4e8;

// The calendar date of a day counted from 1970-01-01 by Neri and Schneider's affine maps:
// multiplications and shifts, no branch. Days are moved by whole eras of 400 years so that
// every one within kCivilDays counts up from zero.
WholeCivil civilFromDays(int64_t days) {
  constexpr uint32_t kEras = 1000;
  constexpr uint32_t kShift = 719468 + 146097 * kEras;
  const auto n = static_cast<uint32_t>(days + kShift);
  const uint32_t n1 = 4 * n + 3;
  const uint32_t century = n1 / 146097;
  const uint32_t n2 = (n1 % 146097) | 3;
  const uint64_t p2 = uint64_t{2939745} * n2;
  const auto yearOfCentury = static_cast<uint32_t>(p2 >> 32);
  const uint32_t dayOfYear = static_cast<uint32_t>(p2) / 2939745 / 4;  // from March 1st
  const uint32_t n3 = 2141 * dayOfYear + 197913;
  const uint32_t jan = dayOfYear >= 306 ? 1 : 0;
  return {static_cast<int64_t>(100 * century + yearOfCentury + jan) - 400 * kEras,
          static_cast<int>(n3 >> 16) - 1 - 12 * static_cast<int>(jan), static_cast<int>((n3 & 0xFFFF) / 2141) + 1};
}

// The calendar date of the day holding t. Reading one date's fields asks for the same day
// several times in a row, so the last answer is kept.
Civil civil(double t) {
  thread_local double lastDay = kNaN;
  thread_local Civil last{};
  double dayNumber = std::floor(t / kDay);
  if (dayNumber == lastDay) return last;
  if (std::fabs(dayNumber) < kCivilDays) {
    const WholeCivil c = civilFromDays(static_cast<int64_t>(dayNumber));
    last = {static_cast<double>(c.year), static_cast<double>(c.month), static_cast<double>(c.date)};
    lastDay = dayNumber;
    return last;
  }
  double y = searchYear(t);
  double day = dayNumber - dayFromYear(y);
  int leap = inLeapYear(y) ? 1 : 0;
  int m = 0;
  for (; m < 11; ++m) {
    if (kMonthStart[m + 1] + (m + 1 >= 2 ? leap : 0) > day) break;
  }
  last = {y, static_cast<double>(m), day - (kMonthStart[m] + (m >= 2 ? leap : 0)) + 1};
  lastDay = dayNumber;
  return last;
}

double yearFromTime(double t) { return civil(t).year; }

void monthDate(double t, double* month, double* date) {
  Civil c = civil(t);
  *month = c.month;
  *date = c.date;
}

double positiveMod(double a, double b) {
  // Time values are whole numbers well below 2^53, where a division and a product are exact
  // enough to correct by one step; fmod is several times slower.
  if (std::fabs(a) < 9e15 && a == std::trunc(a)) {
    double r = a - b * std::floor(a / b);
    if (r < 0) r += b;
    if (r >= b) r -= b;
    return r + 0.0;
  }
  double r = std::fmod(a, b);
  return r < 0 ? r + b : r + 0.0;
}

double timeWithinDay(double t) { return positiveMod(t, kDay); }

double offsetAt(const Zone* loc, double t) {
  if (std::isnan(t) || loc == nullptr) return 0;
  return loc->OffsetAt(std::trunc(t));
}

double fullYear(double y) {
  if (!std::isnan(y)) {
    double yi = std::isinf(y) ? y : std::trunc(y);
    if (yi >= 0 && yi <= 99) return 1900 + yi;
  }
  return y;
}

double timePart(double lt, double unit, double cycle) {
  if (std::isnan(lt)) return kNaN;
  return positiveMod(std::floor(timeWithinDay(lt) / unit), cycle);
}

}  // namespace

struct Zone::Impl {
  std::unique_ptr<icu::TimeZone> tz;
  // The zone's transitions up to kTableEnd, read once: the offset in effect from starts[i]
  // on is offsets[i]. Instants outside [starts.front(), kTableEnd) ask ICU. Each ICU lookup
  // works out calendar fields and costs more than all the rest of formatting a date.
  std::vector<double> starts, offsets;
  // For instants a bucket of 2^shift ms past starts.front(), the last transition at or
  // before the bucket's start: a look-up steps from there rather than searching.
  std::vector<uint32_t> buckets;
  int shift = 0;
  std::once_flag read;  // the table is read on the first look-up
  std::atomic<bool> ready{false};

  void readTransitions();
  void indexBuckets();
  size_t transitionAt(double t) const;
};

namespace {
constexpr double kTableEnd = 7258118400000;  // 2200-01-01
}  // namespace

void Zone::Impl::readTransitions() {
  Impl& z = *this;
  auto* basic = dynamic_cast<icu::BasicTimeZone*>(z.tz.get());
  if (basic == nullptr) return;
  icu::TimeZoneTransition tr;
  UDate at = -kLimit;
  if (!basic->getNextTransition(at, false, tr)) {
    // No transition at all: one offset for every instant.
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    z.tz->getOffset(0, false, raw, dst, status);
    if (U_FAILURE(status)) return;
    z.starts = {-std::numeric_limits<double>::infinity()};
    z.offsets = {static_cast<double>(raw) + dst};
    return;
  }
  do {
    at = tr.getTime();
    if (at >= kTableEnd) break;
    const icu::TimeZoneRule* to = tr.getTo();
    if (to == nullptr) break;
    z.starts.push_back(at);
    z.offsets.push_back(static_cast<double>(to->getRawOffset()) + to->getDSTSavings());
  } while (basic->getNextTransition(at, false, tr));
  indexBuckets();
}

void Zone::Impl::indexBuckets() {
  if (starts.size() < 2 || !std::isfinite(starts.front())) return;
  const double span = kTableEnd - starts.front();
  // Buckets of about 25 days, wider for a table reaching far back.
  shift = 31;
  while (span / std::ldexp(1.0, shift) > 16384) shift++;
  const auto n = static_cast<size_t>(span / std::ldexp(1.0, shift)) + 1;
  buckets.resize(n);
  size_t i = 0;
  for (size_t b = 0; b < n; b++) {
    const double from = starts.front() + std::ldexp(static_cast<double>(b), shift);
    while (i + 1 < starts.size() && starts[i + 1] <= from) i++;
    buckets[b] = static_cast<uint32_t>(i);
  }
}

// The last transition at or before t, for t in [starts.front(), kTableEnd).
size_t Zone::Impl::transitionAt(double t) const {
  if (buckets.empty())
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), t) - starts.begin() - 1);
  const auto b = static_cast<uint64_t>(t - starts.front()) >> shift;
  size_t i = buckets[std::min<size_t>(b, buckets.size() - 1)];
  while (i > 0 && starts[i] > t) i--;
  while (i + 1 < starts.size() && starts[i + 1] <= t) i++;
  return i;
}

Zone::Zone(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Zone::~Zone() = default;

base::Result<const Zone*> Zone::Find(std::string_view name) {
  static std::mutex mu;
  static auto* zones = new std::map<std::string, std::unique_ptr<Zone>, std::less<>>;
  std::lock_guard lock(mu);
  if (auto it = zones->find(name); it != zones->end()) return it->second.get();
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))));
  icu::UnicodeString id;
  tz->getID(id);
  if (*tz == icu::TimeZone::getUnknown() || id == icu::UnicodeString(u"Etc/Unknown")) {
    return base::Err("unknown time zone " + std::string(name));
  }
  auto impl = std::make_unique<Impl>();
  impl->tz = std::move(tz);
  auto* z = new Zone(std::move(impl));
  zones->emplace(std::string(name), std::unique_ptr<Zone>(z));
  return z;
}

const Zone* Zone::Local() {
  static const Zone* local = [] {
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    host->getID(id);
    std::string name;
    id.toUTF8String(name);
    auto z = Find(name);
    return z ? *z : nullptr;
  }();
  return local;
}

double Zone::OffsetAt(double t) const {
  if (!impl_->ready.load(std::memory_order_acquire)) {
    std::call_once(impl_->read, [this] {
      impl_->readTransitions();
      impl_->ready.store(true, std::memory_order_release);
    });
  }
  const auto& starts = impl_->starts;
  if (!starts.empty() && t >= starts.front() && t < kTableEnd) {
    // Converting local time asks for instants a day apart, mostly in one stretch.
    thread_local const Zone* spanZone = nullptr;
    thread_local double spanFrom = 0, spanTo = 0, spanOffset = 0;
    if (spanZone == this && t >= spanFrom && t < spanTo) return spanOffset;
    const size_t i = impl_->transitionAt(t);
    spanZone = this;
    spanFrom = starts[i];
    spanTo = i + 1 < starts.size() ? starts[i + 1] : kTableEnd;
    spanOffset = impl_->offsets[i];
    return spanOffset;
  }
  // Reading one date's fields asks for the same instant several times in a row.
  thread_local const Zone* lastZone = nullptr;
  thread_local double lastT = 0, lastOffset = 0;
  if (lastZone == this && lastT == t) return lastOffset;
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  impl_->tz->getOffset(t, false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  lastZone = this;
  lastT = t;
  lastOffset = static_cast<double>(raw) + dst;
  return lastOffset;
}

double TimeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > kLimit) return kNaN;
  return trunc0(t);
}

double MakeTime(double h, double m, double s, double ms) {
  if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms)) return kNaN;
  return ((std::trunc(h) * 3600000 + std::trunc(m) * 60000) + std::trunc(s) * 1000) + std::trunc(ms);
}

double MakeDay(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return kNaN;
  double y = std::trunc(year), mo = std::trunc(month);
  if (y < -1e6 || y > 1e6 || mo < -1e7 || mo > 1e7) return kNaN;
  if (std::fabs(date) < 1e15) {
    // The same sums in whole numbers, exact in this range, without the floors of doubles.
    auto floorDiv = [](int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); };
    const auto yi = static_cast<int64_t>(y), mi = static_cast<int64_t>(mo);
    const int64_t ym = yi + floorDiv(mi, 12), mn = mi - floorDiv(mi, 12) * 12;
    const int64_t first = 365 * (ym - 1970) + floorDiv(ym - 1969, 4) - floorDiv(ym - 1901, 100) + floorDiv(ym - 1601, 400);
    const bool leap = ym % 4 == 0 && (ym % 100 != 0 || ym % 400 == 0);
    return static_cast<double>(first + kMonthStart[mn] + (mn >= 2 && leap ? 1 : 0)) + std::trunc(date) - 1;
  }
  double mn = positiveMod(mo, 12);
  double ym = y + std::floor(mo / 12);
  int i = static_cast<int>(mn);
  return dayFromYear(ym) + kMonthStart[i] + (i >= 2 && inLeapYear(ym) ? 1 : 0) + std::trunc(date) - 1;
}

double MakeDate(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return kNaN;
  return day * kDay + time;
}

double UTC(const Zone* loc, double t) {
  if (!std::isfinite(t) || loc == nullptr) return t;
  double a = offsetAt(loc, t - kDay);
  if (offsetAt(loc, t - a) == a) return t - a;
  double b = offsetAt(loc, t + kDay);
  if (offsetAt(loc, t - b) == b) return t - b;
  return t - a;
}

Date NewDate(double t, const Zone* loc) { return Date(t, loc); }

Date LocalDate(const Zone* loc, double y, double m, double d, double h, double min, double s,
               double ms) {
  double lt = MakeDate(MakeDay(fullYear(y), m, d), MakeTime(h, min, s, ms));
  return Date(TimeClip(UTC(loc, lt)), loc);
}

double DateUTC(double y, double m, double d, double h, double min, double s, double ms) {
  return TimeClip(MakeDate(MakeDay(fullYear(y), m, d), MakeTime(h, min, s, ms)));
}

double Date::local() const { return T + offsetAt(Loc, T); }
void Date::setLocal(double lt) { T = TimeClip(UTC(Loc, lt)); }

bool Date::Valid() const { return !std::isnan(T); }

double Date::FullYear() const {
  if (std::isnan(T)) return kNaN;
  return yearFromTime(local());
}

double Date::Month() const {
  if (std::isnan(T)) return kNaN;
  double m, d;
  monthDate(local(), &m, &d);
  return m;
}

double Date::GetDate() const {
  if (std::isnan(T)) return kNaN;
  double m, d;
  monthDate(local(), &m, &d);
  return d;
}

double Date::Day() const {
  if (std::isnan(T)) return kNaN;
  return positiveMod(4 + std::floor(local() / kDay), 7);
}

double Date::Hours() const { return timePart(local(), 3600000, 24); }
double Date::Minutes() const { return timePart(local(), 60000, 60); }
double Date::Seconds() const { return timePart(local(), 1000, 60); }
double Date::Milliseconds() const { return timePart(local(), 1, 1000); }
double Date::UTCSeconds() const { return timePart(T, 1000, 60); }

double Date::TimezoneOffset() const {
  if (std::isnan(T)) return kNaN;
  return trunc0((T - local()) / 60000);
}

namespace {

// The fields of a local time in whole milliseconds.
WholeFields wholeFields(int64_t lt) {
  int64_t days = lt / 86400000, ms = lt % 86400000;
  if (ms < 0) ms += 86400000, days -= 1;
  const WholeCivil c = civilFromDays(days);
  int64_t weekday = (days + 4) % 7;
  if (weekday < 0) weekday += 7;
  const auto t = static_cast<int>(ms);
  return {c.year, c.month, c.date, static_cast<int>(weekday), t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000};
}

// The local time as whole milliseconds, when it is one.
bool wholeTime(double lt, int64_t& out) {
  if (!(std::fabs(lt) < 9e15)) return false;
  out = static_cast<int64_t>(lt);
  return static_cast<double>(out) == lt;
}

}  // namespace

LocalFields Date::Local() const {
  if (std::isnan(T)) return {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  const double lt = local();
  if (int64_t whole; wholeTime(lt, whole)) {
    const WholeFields w = wholeFields(whole);
    return {static_cast<double>(w.year), static_cast<double>(w.month),   static_cast<double>(w.date),
            static_cast<double>(w.day),  static_cast<double>(w.hours),   static_cast<double>(w.minutes),
            static_cast<double>(w.seconds), static_cast<double>(w.milliseconds)};
  }
  const Civil c = civil(lt);
  return {c.year,
          c.month,
          c.date,
          positiveMod(4 + std::floor(lt / kDay), 7),
          timePart(lt, 3600000, 24),
          timePart(lt, 60000, 60),
          timePart(lt, 1000, 60),
          timePart(lt, 1, 1000)};
}

WholeFields Date::Whole() const {
  if (std::isnan(T)) return {};
  if (int64_t whole; wholeTime(local(), whole)) return wholeFields(whole);
  // A time between milliseconds: its fields are still whole numbers.
  const LocalFields f = Local();
  return {static_cast<int64_t>(f.year),       static_cast<int>(f.month),   static_cast<int>(f.date),
          static_cast<int>(f.day),            static_cast<int>(f.hours),   static_cast<int>(f.minutes),
          static_cast<int>(f.seconds),        static_cast<int>(f.milliseconds)};
}

void Date::SetTime(double t) { T = TimeClip(t); }

void Date::SetDate(double dt) {
  if (std::isnan(T)) return;
  double lt = local();
  double m, d;
  monthDate(lt, &m, &d);
  setLocal(MakeDate(MakeDay(yearFromTime(lt), m, dt), timeWithinDay(lt)));
}

void Date::SetMonth(double mo, double dt) {
  if (std::isnan(T)) return;
  double lt = local();
  double m, d;
  monthDate(lt, &m, &d);
  if (std::isnan(dt)) dt = d;
  setLocal(MakeDate(MakeDay(yearFromTime(lt), mo, dt), timeWithinDay(lt)));
}

void Date::SetFullYear(double y) {
  double lt = std::isnan(T) ? 0.0 : local();
  double m, d;
  monthDate(lt, &m, &d);
  setLocal(MakeDate(MakeDay(y, m, d), timeWithinDay(lt)));
}

void Date::SetHours(double h, double mi, double s, double ms) {
  if (std::isnan(T)) return;
  setLocal(MakeDate(std::floor(local() / kDay), MakeTime(h, mi, s, ms)));
}

}  // namespace quilan::js
