#pragma once

// Dates of a gantt chart: token templates ("YYYY-MM-DD", "Do MMM"), strict reading of texts
// in such a template, calendar arithmetic and durations such as "3d". Every field is the
// date's local field in its zone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/js/date.h"

namespace quilan::diagrams::gantt {

using js::Date;

// A field of Fields that a reading step fills.
enum class Field { Afternoon, AfternoonLower, Quarter, Ms100, Ms10, Ms, Seconds, Minutes, Hours, Day,
                   Ordinal, Week, Month, MonthShort, MonthLong, Year, Year2, Offset };

struct Fields;

struct Step {
  std::string literal;
  const char* re = nullptr;  // null for a literal step
  Field read = Field::Day;
  int64_t units = 0;  // the literal's length in UTF-16 units
};

// The compiled template last used; one per model, so a chart compiles its format once.
struct formatCache {
  std::string compiledFormat;
  bool compiled = false;
  std::vector<Step> compiledSteps;

  const std::vector<Step>& compile(std::string_view tmpl);
};

extern const char* const MONTHS[12];
extern const char* const WEEKDAYS[7];

std::string_view sliceFrom(std::string_view text, int64_t count);
std::optional<std::string> format(const Date& date, std::string_view tmpl);
std::string formatToken(const Date& date, std::string_view token);
std::string isoDate(const Date& date);
std::optional<Date> parseStrict(std::string_view text, std::string_view tmpl, const Date& now,
                                formatCache& cache);
std::optional<Date> loose(std::string_view text, std::string_view tmpl, const Date& now, formatCache& cache);

Date addDays(const Date& date, double n);
Date add(const Date& date, double amount, std::string_view unit);
Date setCalendar(const Date& date, bool month, double value);
double daysInMonth(const Date& date);
Date weekThursday(const Date& date);
double isoWeek(const Date& date);
double utcOffset(const Date& date);
std::string zone(const Date& date);
std::string pad(double value, size_t length);
std::string ordinal(double n);

struct Duration {
  std::string number;
  std::string unit;
};
std::optional<Duration> matchDuration(std::string_view text);
// NaN and "ms" when the text is no duration.
std::pair<double, std::string> parseDuration(std::string_view text);

}  // namespace quilan::diagrams::gantt
