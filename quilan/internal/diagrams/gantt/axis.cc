/*
 * Computes tick times for a time axis and writes dates as label text. A Calendar couples a unit
 * with a step; every() builds one, and tickRange() walks it by flooring a time to a boundary, then
 * repeatedly offsetting and flooring again. autoTicks() picks the calendar from the wanted tick
 * count, while intervalTicks() reads it from text such as "2week". timeFormat() splits a spec into
 * literals and directives, and directive() calls back into it for composite ones. Dates carry
 * their zone, and an invalid time travels through as NaN, which the loops must test for to end.
 */
#include "quilan/internal/diagrams/gantt/axis.h"

#include <cmath>
#include <limits>

#include "base/utf8.h"
#include "quilan/internal/diagrams/gantt/dates.h"
#include "quilan/internal/js/number.h"

namespace quilan::diagrams::gantt {

// Indexed by TickUnit value in matchInterval(), so the order must match the enum.
const char* const tickUnitNames[8] = {"millisecond", "second", "minute", "hour", "day", "week", "month", "year"};

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kWeek = 604800000;

// The index serves as weekStart and has to agree with Day(), where Sunday is 0.
const char* const WEEK_STARTS[7] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

struct autoTick {
  TickUnit unit;
  double step, ms;
};

// Rows must stay in ascending ms, because autoTicks() stops at the first one above its target. The
// lengths are nominal, with 30 days to a month and 365 to a year; they choose a row but never
// place a tick.
constexpr autoTick AUTO[18] = {
    {Second, 1, 1000},       {Second, 5, 5000},       {Second, 15, 15000},     {Second, 30, 30000},
    {Minute, 1, 60000},      {Minute, 5, 300000},     {Minute, 15, 900000},    {Minute, 30, 1800000},
    {Hour, 1, 3600000},      {Hour, 3, 10800000},     {Hour, 6, 21600000},     {Hour, 12, 43200000},
    {Day, 1, 86400000},      {Day, 2, 172800000},     {Week, 1, 604800000},    {Month, 1, 2592000000},
    {Month, 3, 7776000000},  {Year, 1, 31536000000},
};

// fmod keeps the sign of a, so b is added and the remainder taken again. For -1 and 7 this gives
// 6, which times before 1970 need.
double mod(double a, double b) { return std::fmod(std::fmod(a, b) + b, b); }

// The local time-of-day part of d in units, modulo cycle.
double timePart(const js::Date& d, double unit, double cycle) {
  if (!d.Valid()) return kNaN;
  // Without a zone the offset is 0, so the time is read as UTC.
  double off = d.Loc ? d.Loc->OffsetAt(d.T) : 0;
  // At 01:02:03 a unit of 60000 counts 62 whole minutes, and a cycle of 60 leaves 2.
  return std::fmod(std::floor(mod(d.T + off, 86400000) / unit), cycle);
}

void setT(js::Date& d, double t) { d.T = js::TimeClip(t); }

void midnight(js::Date& d) { d.SetHours(0, 0, 0, 0); }

void weekFloor(js::Date& d, double weekStart) {
  // Goes back to the latest weekStart, staying put if the day already is one. Wednesday (3) with a
  // Monday start (1) gives mod(9, 7) = 2 days back; Sunday gives 6.
  d.SetDate(d.GetDate() - mod(d.Day() + 7 - weekStart, 7));
  midnight(d);
}

void yearFloor(js::Date& d) {
  d.SetMonth(0, 1);
  midnight(d);
}

}  // namespace

Calendar baseCalendar(TickUnit unit) {
  Calendar c;
  c.unit = unit;
  switch (unit) {
    case Millisecond: c.cycle = kInf, c.ms = 1; break;
    case Second: c.cycle = 60, c.ms = 1000; break;
    case Minute: c.cycle = 60, c.ms = 60000; break;
    case Hour: c.cycle = 24, c.ms = 3600000; break;
    case Day: c.cycle = 31, c.ms = 86400000; break;
    case Month: c.cycle = 12, c.ms = 2592000000; break;
    case Year: c.cycle = kInf, c.ms = 31536000000; break;
    // Week ends up here with ms 0, which intervalTicks() would divide by. every() therefore fills
    // in week calendars itself.
    default: c.cycle = kInf, c.ms = 0; break;
  }
  return c;
}

// Units up to the hour subtract the elapsed part from the instant instead of setting local fields,
// so a time in the repeated hour of a clock change stays in its own occurrence. Day and longer
// units go through the local calendar.
void Calendar::baseFloor(js::Date& d) const {
  switch (unit) {
    case Millisecond: break;
    case Second: setT(d, d.T - timePart(d, 1, 1000)); break;
    case Minute: setT(d, d.T - timePart(d, 1, 1000) - timePart(d, 1000, 60) * 1000); break;
    case Hour:
      setT(d, d.T - timePart(d, 1, 1000) - timePart(d, 1000, 60) * 1000 - timePart(d, 60000, 60) * 60000);
      break;
    case Day: midnight(d); break;
    case Week: weekFloor(d, weekStart); break;
    case Month:
      d.SetDate(1);
      midnight(d);
      break;
    case Year: yearFloor(d); break;
  }
}

// Up to the hour a step is a fixed duration. From the day upwards it moves calendar fields, so a
// 23 or 25 hour day still counts as one day.
void Calendar::baseOffset(js::Date& d, double n) const {
  switch (unit) {
    case Millisecond: setT(d, d.T + n); break;
    case Second: setT(d, d.T + 1000 * n); break;
    case Minute: setT(d, d.T + 60000 * n); break;
    case Hour: setT(d, d.T + 3600000 * n); break;
    case Day: d.SetDate(d.GetDate() + n); break;
    case Week: d.SetDate(d.GetDate() + 7 * n); break;
    case Month: d.SetMonth(d.Month() + n, kNaN); break;
    case Year: d.SetFullYear(d.FullYear() + n); break;
  }
}

// Counts from 0 inside the next larger unit, so the first of the month is 0 and passes every step.
// Units answering NaN can never pass test(), so floor() and offset() must handle them before their
// search loops.
double Calendar::field(const js::Date& d) const {
  switch (unit) {
    case Second: return d.UTCSeconds();
    case Minute: return timePart(d, 60000, 60);
    case Hour: return timePart(d, 3600000, 24);
    case Day: return d.GetDate() - 1;
    case Month: return d.Month();
    default: return kNaN;
  }
}

// Steps restart with each cycle. With 45 seconds, only 0 and 45 pass; with 90 minutes, only minute
// 0 does, which makes the ticks hourly.
bool Calendar::test(const js::Date& d) const { return std::fmod(field(d), step) == 0; }

void Calendar::floor(js::Date& d) const {
  if (step <= 1) return baseFloor(d);
  switch (unit) {
    case Millisecond: setT(d, std::floor(d.T / step) * step); return;
    case Week: {
      baseFloor(d);
      // Counts whole weeks since the epoch week and goes back by the remainder, so the ticks do
      // not depend on where the axis starts.
      baseOffset(d, -mod(span(epoch, d, kWeek), step));
      return;
    }
    case Year:
      // Rounds the year down first, so 2024 with step 5 becomes 2020, and then moves to its 1
      // January.
      d.SetFullYear(std::floor(d.FullYear() / step) * step);
      baseFloor(d);
      return;
    default:
      // Falls back one unit at a time until the field fits: with three months, 20 May floors to 1
      // May (4), then one millisecond earlier floors to 1 April (3). An invalid date would never
      // pass the test, hence the finite check.
      for (;;) {
        baseFloor(d);
        if (!std::isfinite(d.T) || test(d)) return;
        setT(d, d.T - 1);
      }
  }
}

void Calendar::offset(js::Date& d, double n) const {
  if (step <= 1) return baseOffset(d, n);
  switch (unit) {
    case Millisecond: setT(d, d.T + step * n); return;
    case Week: baseOffset(d, step * n); return;
    case Year: d.SetFullYear(d.FullYear() + step * n); return;
    default:
      // Finds the next n matching boundaries one unit at a time, forwards only. Gaps can be
      // uneven: with two days, 31 January is followed by 1 February.
      for (double k = 0; k < n && std::isfinite(d.T); k++) {
        do {
          baseOffset(d, 1);
        } while (std::isfinite(d.T) && !test(d));
      }
  }
}

double span(const js::Date& start, const js::Date& end, double unit) {
  // Removes the change in zone offset, so local days count as whole. In New York, 10 to 11 March
  // 2024 lasts 23 hours, and the added hour makes it 1 day.
  return std::floor((end.T - start.T - (end.TimezoneOffset() - start.TimezoneOffset()) * 60000) / unit);
}

Calendar every(TickUnit unit, double step, double weekStart, const js::Zone* loc) {
  Calendar c;
  if (unit == Week) {
    c.unit = Week;
    c.weekStart = weekStart;
    c.cycle = kInf;
    c.ms = kWeek;
  } else {
    c = baseCalendar(unit);
  }
  if (step > 1) {
    c.step = step;
    if (unit == Week) {
      // Anchors multi-week steps to the local week that holds time 0, after weekStart is set,
      // since the floor depends on it.
      js::Date e(0, loc);
      c.baseFloor(e);
      c.epoch = e;
    }
  }
  return c;
}

bool tickRange(const Calendar& cal, double start, double stop, size_t limit, const js::Zone* loc,
               std::vector<double>& out) {
  out.clear();
  // Starting one millisecond early lets a boundary exactly at start come out as the first tick.
  js::Date d(js::TimeClip(start - 1), loc);
  cal.floor(d);
  double previous = -kInf;
  for (;;) {
    cal.offset(d, 1);
    cal.floor(d);
    double t = d.T;
    // Written as a negation so that a NaN time also ends the walk. The comparison with previous
    // stops a calendar that no longer advances.
    if (!(t <= stop && t > previous)) return true;
    // On this return, out still holds the ticks found so far.
    if (out.size() >= limit) return false;
    out.push_back(t);
    previous = t;
  }
}

// Rounds the raw step to 1, 2, 5 or 10 times a power of ten. A range of 300 with count 10 gives
// 30, whose error of 3 yields 20; a range of 400 gives 40 and yields 50.
double tickStep(double start, double stop, double count) {
  double step = (stop - start) / std::max(0.0, count);
  double power = std::floor(std::log(step) * 0.4342944819032518);
  double error = step / std::pow(10, power);
  double factor = error >= 7.0710678118654755   ? 10
                  : error >= 3.1622776601683795 ? 5
                  : error >= 1.4142135623730951 ? 2
                                                : 1;
  return factor * std::pow(10, power);
}

std::vector<double> autoTicks(double start, double stop, double count, const js::Zone* loc) {
  double target = (stop - start) / count;
  size_t i = 0;
  while (i < 18 && AUTO[i].ms <= target) i++;
  Calendar cal;
  if (i == 18) {
    cal = every(Year, std::max(1.0, tickStep(start / 31536000000, stop / 31536000000, count)), 0, loc);
  } else if (i == 0) {
    // An empty range gives a step of 0, which is raised to 1 ms, so a single tick at start
    // remains.
    cal = every(Millisecond, std::max(tickStep(start, stop, count), 1.0), 0, loc);
  } else {
    // Takes the neighbour closer by ratio. A target of 1.5 days is 1.5 times one day but only 1.33
    // below two, so two days wins.
    const autoTick& row = target / AUTO[i - 1].ms < AUTO[i].ms / target ? AUTO[i - 1] : AUTO[i];
    cal = every(row.unit, row.step, 0, loc);
  }
  std::vector<double> out;
  if (!tickRange(cal, start, stop, static_cast<size_t>(4 * count + 8), loc, out)) out.clear();
  return out;
}

bool matchInterval(std::string_view text, double& step, TickUnit& unit) {
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
  // Refusing a leading zero also rules out a step of 0.
  if (i == 0 || text[0] == '0') return false;
  std::string_view rest = text.substr(i);
  // Stops at Month, so years are not accepted as a fixed interval.
  for (int u = Millisecond; u <= Month; u++) {
    if (rest == tickUnitNames[u]) {
      step = js::ParseIntPrefix(text.substr(0, i), 10);
      unit = static_cast<TickUnit>(u);
      return true;
    }
  }
  return false;
}

bool intervalTicks(std::string_view interval, std::string_view weekday, double start, double stop, size_t limit,
                   const js::Zone* loc, std::vector<double>& out) {
  double step;
  TickUnit unit;
  if (!matchInterval(interval, step, unit)) return false;
  double weekStart = 0;
  // The match is exact and in lower case; any other text leaves Sunday.
  for (int d = 0; d < 7; d++)
    if (weekday == WEEK_STARTS[d]) weekStart = d;
  Calendar cal = every(unit, step, weekStart, loc);
  // Estimates the count before walking, so a tiny interval over a long range is refused at once.
  // The step is capped at the cycle because 90 minutes really ticks every 60; tickRange() still
  // enforces the exact limit.
  if ((stop - start) / (std::min(step, cal.cycle) * cal.ms) > static_cast<double>(limit)) return false;
  return tickRange(cal, start, stop, limit, loc, out);
}

// The width counts digits only and the sign goes before the fill, so -5 with "0" and width 4
// becomes "-0005".
std::string padFill(double value, std::string_view fill, size_t width) {
  if (std::isnan(value)) return "NaN";
  std::string digits = js::Num(std::fabs(value));
  std::string sign = value < 0 ? "-" : "";
  if (digits.size() >= width || fill.empty()) return sign + digits;
  std::string out = sign;
  for (size_t k = digits.size(); k < width; k++) out += fill;
  return out + digits;
}

double weekOfYear(const js::Date& date, double weekStart) {
  js::Date y = date;
  yearFloor(y);
  // Going back one millisecond puts a 1 January that itself starts a week into week 1, and days
  // before the first weekStart into week 0.
  js::Date s(js::TimeClip(y.T - 1), date.Loc);
  weekFloor(s, weekStart);
  js::Date e = date;
  weekFloor(e, weekStart);
  return span(s, e, kWeek);
}

// Finds the Thursday of the Monday-to-Sunday week, whose year is the ISO year. Sunday and Thursday
// to Saturday look back; Monday 1 January 2024 looks ahead to 4 January.
js::Date isoThursday(const js::Date& date) {
  js::Date d = date;
  double wd = date.Day();
  if (wd == 0 || wd >= 4) {
    weekFloor(d, 4);
    return d;
  }
  d = js::Date(js::TimeClip(date.T - 1), date.Loc);
  weekFloor(d, 4);
  d.SetDate(d.GetDate() + 7);
  weekFloor(d, 4);
  return d;
}

namespace {

std::string directive(std::string_view c, const js::Date& d, std::string_view pad) {
  // Covers an empty view from a trailing percent sign as well as a character of several bytes.
  if (c.size() != 1) return std::string(c);
  // Name lookups need this check, since a NaN day or month cannot be used as an index.
  bool ok = d.Valid();
  switch (c[0]) {
    case 'a': return ok ? std::string(WEEKDAYS[static_cast<int>(d.Day())]).substr(0, 3) : "";
    case 'A': return ok ? WEEKDAYS[static_cast<int>(d.Day())] : "";
    case 'b': return ok ? std::string(MONTHS[static_cast<int>(d.Month())]).substr(0, 3) : "";
    case 'B': return ok ? MONTHS[static_cast<int>(d.Month())] : "";
    case 'c': return timeFormat("%x, %X", d);
    case 'd':
    case 'e': return padFill(d.GetDate(), pad, 2);
    case 'f': return padFill(d.Milliseconds(), pad, 3) + "000";
    case 'g': return padFill(std::fmod(isoThursday(d).FullYear(), 100), pad, 2);
    case 'G': return padFill(std::fmod(isoThursday(d).FullYear(), 10000), pad, 4);
    case 'H': return padFill(d.Hours(), pad, 2);
    case 'I': {
      double h = std::fmod(d.Hours(), 12);
      return padFill(h == 0 || std::isnan(h) ? 12 : h, pad, 2);
    }
    case 'j': {
      js::Date y = d, m = d;
      yearFloor(y);
      midnight(m);
      return padFill(span(y, m, 86400000) + 1, pad, 3);
    }
    case 'L': return padFill(d.Milliseconds(), pad, 3);
    case 'm': return padFill(d.Month() + 1, pad, 2);
    case 'M': return padFill(d.Minutes(), pad, 2);
    case 'p': return d.Hours() >= 12 ? "PM" : "AM";
    case 'q': return js::Num(1 + std::floor(d.Month() / 3));
    case 'Q': return js::Num(d.T);
    case 's': return js::Num(std::floor(d.T / 1000));
    case 'S': return padFill(d.Seconds(), pad, 2);
    case 'u': {
      double w = d.Day();
      return js::Num(w == 0 || std::isnan(w) ? 7 : w);
    }
    case 'U': return padFill(weekOfYear(d, 0), pad, 2);
    case 'V': {
      js::Date t = isoThursday(d);
      js::Date y = t;
      yearFloor(y);
      js::Date f = y;
      weekFloor(f, 4);
      // Counts weeks from the Thursday on or before 1 January, adding one if that day is itself a
      // Thursday. 1 January 2021 maps to 31 December 2020, 371 days after 26 December 2019, so
      // week 53.
      return padFill(span(f, t, kWeek) + (y.Day() == 4 ? 1 : 0), pad, 2);
    }
    case 'w': return js::Num(d.Day());
    case 'W': return padFill(weekOfYear(d, 1), pad, 2);
    case 'x': return timeFormat("%-m/%-d/%Y", d);
    case 'X': return timeFormat("%-I:%M:%S %p", d);
    case 'y': return padFill(std::fmod(d.FullYear(), 100), pad, 2);
    case 'Y': return padFill(std::fmod(d.FullYear(), 10000), pad, 4);
    case 'Z': {
      double o = d.TimezoneOffset();
      double a = std::fabs(o);
      // TimezoneOffset is positive west of UTC, so the sign is flipped: -330 becomes "+0530".
      return std::string(o > 0 ? "-" : "+") + padFill(std::floor(a / 60), "0", 2) + padFill(std::fmod(a, 60), "0", 2);
    }
    default: return std::string(c);
  }
}

std::string_view charAt(std::string_view s, size_t q) {
  if (q >= s.size()) return {};
  // Takes at least one byte, so the scan in timeFormat() moves on even if decoding reports no
  // size.
  return s.substr(q, std::max<size_t>(1, base::utf8::Decode(s.substr(q)).size));
}

}  // namespace

std::string timeFormat(std::string_view spec, const js::Date& date) {
  std::string out;
  size_t i = 0;
  while (i < spec.size()) {
    size_t pct = spec.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(spec.substr(i));
      break;
    }
    out.append(spec.substr(i, pct - i));
    size_t q = pct + 1;
    std::string_view c = charAt(spec, q);
    std::string_view pad;
    if (c == "-" || c == "_" || c == "0") {
      pad = c == "-" ? "" : c == "_" ? " " : "0";
      q += 1;
      c = charAt(spec, q);
    } else {
      pad = c == "e" ? " " : "0";
    }
    out += directive(c, date, pad);
    i = q + c.size();
  }
  return out;
}

}  // namespace quilan::diagrams::gantt
