#include "quilan/internal/js/date.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <string>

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

// The calendar date of the day holding t. Reading one date's fields asks for the same day
// several times in a row, so the last answer is kept.
Civil civil(double t) {
  thread_local double lastDay = kNaN;
  thread_local Civil last{};
  double dayNumber = std::floor(t / kDay);
  if (dayNumber == lastDay) return last;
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
};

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
  auto* z = new Zone(std::make_unique<Impl>(Impl{std::move(tz)}));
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
