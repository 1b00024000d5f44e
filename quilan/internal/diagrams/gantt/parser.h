#pragma once

// Gantt chart source to model: a hand-written lexer that never fails and a statement parser
// that raises every syntax error in one form. Dates are left as written until the chart is
// scheduled.

#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/diagrams/gantt/model.h"

namespace quilan::diagrams::gantt {

enum TokenType {
  T_END, T_INVALID, T_open_directive, T_acc_title, T_acc_title_value, T_acc_descr, T_acc_descr_value,
  T_acc_descr_multiline_value, T_NL, T_href, T_callbackname, T_callbackargs, T_click, T_gantt, T_dateFormat,
  T_inclusiveEndDates, T_topAxis, T_axisFormat, T_tickInterval, T_includes, T_excludes, T_todayMarker,
  T_weekday_monday, T_weekday_tuesday, T_weekday_wednesday, T_weekday_thursday, T_weekday_friday,
  T_weekday_saturday, T_weekday_sunday, T_weekend_friday, T_weekend_saturday, T_date, T_title,
  T_accDescription, T_section, T_taskTxt, T_taskData, T_colon, T_EOF,
};

extern const char* const TOKEN_NAMES[39];

struct Tokens {
  std::vector<int> types;
  std::vector<std::string_view> texts;
  std::vector<size_t> starts;
};

Tokens tokenize(std::string_view src);
// Reads every statement into db; raises the first syntax error.
void parseGantt(std::string_view src, GanttDb& db);

}  // namespace quilan::diagrams::gantt
