#pragma once

// The gantt time axis: calendar intervals that floor a time to a boundary and step between
// boundaries, the automatic and the fixed tick interval, and the axis label format.

#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/js/date.h"

namespace quilan::diagrams::gantt {

enum TickUnit { Millisecond, Second, Minute, Hour, Day, Week, Month, Year };

extern const char* const tickUnitNames[8];

struct Calendar {
  TickUnit unit = Millisecond;
  double step = 1;
  double weekStart = 0;
  js::Date epoch{0, nullptr};
  double cycle = 0;
  double ms = 0;

  void baseFloor(js::Date& d) const;
  void baseOffset(js::Date& d, double n) const;
  double field(const js::Date& d) const;
  bool test(const js::Date& d) const;
  void floor(js::Date& d) const;
  void offset(js::Date& d, double n) const;
};

Calendar baseCalendar(TickUnit unit);
Calendar every(TickUnit unit, double step, double weekStart, const js::Zone* loc);
double span(const js::Date& start, const js::Date& end, double unit);
// The ticks in [start, stop]; false when there would be more than limit.
bool tickRange(const Calendar& cal, double start, double stop, size_t limit, const js::Zone* loc,
               std::vector<double>& out);
double tickStep(double start, double stop, double count);
std::vector<double> autoTicks(double start, double stop, double count, const js::Zone* loc);
bool matchInterval(std::string_view text, double& step, TickUnit& unit);
bool intervalTicks(std::string_view interval, std::string_view weekday, double start, double stop, size_t limit,
                   const js::Zone* loc, std::vector<double>& out);

std::string timeFormat(std::string_view spec, const js::Date& date);
std::string padFill(double value, std::string_view fill, size_t width);
double weekOfYear(const js::Date& date, double weekStart);
js::Date isoThursday(const js::Date& date);

}  // namespace quilan::diagrams::gantt
