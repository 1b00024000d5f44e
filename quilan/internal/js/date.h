#pragma once

// Dates as ECMAScript computes them: time values in milliseconds since the epoch, kept as
// doubles, with local time taken from a named zone rather than the machine's.

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace quilan::js {

// A time zone of the platform's database, shared read-only; zones live for the program.
class Zone {
 public:
  // The zone of an IANA name ("America/New_York"); an unknown name fails. The name only
  // selects an entry of the database and never becomes a path.
  static base::Result<const Zone*> Find(std::string_view name);
  // The machine's zone, as the platform's database reports it; UTC (null) when unknown.
  static const Zone* Local();
  // Milliseconds to add to UTC for local time at instant t.
  double OffsetAt(double t) const;

 private:
  struct Impl;  // the ICU zone
  explicit Zone(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;

 public:
  ~Zone();
};

// A date's local fields read at once: all NaN for an invalid date.
struct LocalFields {
  double year, month, date, day, hours, minutes, seconds, milliseconds;
};

// The same fields as whole numbers, for writing them out; all 0 for an invalid date.
struct WholeFields {
  int64_t year;
  int month, date, day, hours, minutes, seconds, milliseconds;
};

class Date {
 public:
  Date(double t, const Zone* loc) : T(t), Loc(loc) {}

  bool Valid() const;
  double FullYear() const;
  double Month() const;  // 0 to 11
  double GetDate() const;  // day of the month, 1 to 31 (Date() in ECMAScript)
  double Day() const;    // weekday, 0 Sunday
  double Hours() const;
  double Minutes() const;
  double Seconds() const;
  double Milliseconds() const;
  double UTCSeconds() const;
  double TimezoneOffset() const;  // minutes to add to local time to get UTC
  // The fields above but the offset, with one look-up of the zone.
  LocalFields Local() const;
  WholeFields Whole() const;

  void SetTime(double t);
  void SetDate(double dt);
  void SetMonth(double m, double dt);  // a NaN day keeps the day of the month
  void SetFullYear(double y);
  void SetHours(double h, double m, double s, double ms);

  double T;             // NaN for an invalid date
  const Zone* Loc;      // null: UTC

 private:
  double local() const;
  void setLocal(double lt);
};

Date NewDate(double t, const Zone* loc);
// The date whose local fields in loc are these (month from 0; fields carry over).
Date LocalDate(const Zone* loc, double y, double m, double d, double h, double min, double s,
               double ms);
double DateUTC(double y, double m, double d, double h, double min, double s, double ms);
double TimeClip(double t);
// Date.parse in a zone for texts without one: NaN when the text cannot be read.
Date ParseDate(std::string_view s, const Zone* loc);

// The calendar operations of ECMAScript, for the parser and tests.
double MakeTime(double h, double m, double s, double ms);
double MakeDay(double year, double month, double date);
double MakeDate(double day, double time);
double UTC(const Zone* loc, double t);  // local time to time value

}  // namespace quilan::js
