#pragma once

// The gantt chart's model. The parser fills it; getTasks schedules every task against a
// given time and zone, from the raw fields each time, so one model renders at any "now".

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/diagrams/gantt/dates.h"

namespace quilan::diagrams::gantt {

// Work units one scheduling run may spend before it gives up.
inline constexpr double kWorkBudget = 400'000'000;

struct rawTask {
  std::string data;
  std::optional<std::string> start;
  std::string end;
};

struct GanttTask {
  std::string id;
  std::string task;
  std::string section;
  std::optional<Date> startTime;
  std::optional<Date> endTime;
  std::optional<Date> renderEndTime;
  bool manualEndTime = false;
  bool processed = false;
  bool active = false, done = false, crit = false, milestone = false, vert = false;
  int order = -1;
  std::vector<std::string> classes;
  std::optional<std::string> prevTaskId;
  rawTask raw;
};

struct GanttDbOptions {
  std::function<void(const std::string&)> warn;
};

class GanttDb {
 public:
  explicit GanttDb(GanttDbOptions options = {});

  void setDiagramTitle(std::string_view t) { title = t; }
  void setAccTitle(std::string_view t) { accTitle = t; }
  void setAccDescription(std::string_view t) { accDescr = t; }
  void setDateFormat(std::string_view t) { dateFormat = t; }
  void setAxisFormat(std::string_view t) { axisFormat = t; }
  void setTickInterval(std::string_view t) { tickInterval = t; }
  void setTodayMarker(std::string_view t) { todayMarker = t; }
  void setWeekday(std::string_view t) { weekday = t; }
  void setWeekend(std::string_view t) { weekend = t; }
  void enableInclusiveEndDates() { inclusiveEndDates = true; }
  void TopAxis() { topAxis = true; }
  void setIncludes(std::string_view t) { includes = mergeTokens(includes, t); }
  void setExcludes(std::string_view t) { excludes = mergeTokens(excludes, t); }
  void addSection(std::string_view t);
  void addTask(std::string_view descr, std::string_view data);
  void setClickEvent(std::string_view ids, std::string_view callback, std::optional<std::string_view> args);
  void setLink(std::string_view ids, std::string_view url);
  void setClass(std::string_view ids, std::string_view name);

  // Schedules every task at now (milliseconds) in loc; raises the scheduling errors.
  std::vector<GanttTask>& getTasks(double now, const js::Zone* loc);
  bool isInvalidDate(const Date& date);
  const GanttTask* task(std::string_view id) const;

  static std::vector<std::string> mergeTokens(const std::vector<std::string>& list, std::string_view text);

  std::string title, accTitle, accDescr, dateFormat, axisFormat, tickInterval, todayMarker;
  std::vector<std::string> includes, excludes;
  bool inclusiveEndDates = false;
  bool topAxis = false;
  std::string displayMode;
  std::string weekday;
  std::string weekend = "saturday";
  std::vector<std::string> sections;
  std::map<std::string, std::string> links;
  std::vector<GanttTask> tasks;
  std::map<std::string, size_t, std::less<>> byId;  // index into tasks
  std::string currentSection;
  int taskCount = 0;
  int lastOrder = 0;
  std::optional<std::string> lastTaskId;
  GanttDbOptions options;
  double now = 0;
  const js::Zone* loc = nullptr;
  double work = 0;
  std::set<std::string, std::less<>> includeSet, excludeSet;
  std::array<bool, 7> excludedDays{};
  bool datedTokens = false;
  formatCache cache;

 private:
  bool compileTasks();
  void compileTask(GanttTask& t);
  std::optional<Date> getStartDate(std::string_view text);
  std::optional<Date> getEndDate(const Date& start, std::string_view text);
  std::vector<GanttTask*> references(std::string_view keyword, std::string_view list);
  void checkTaskDates(GanttTask& t);
  Date today() const;
  std::optional<Date> parse(std::string_view text, std::string_view format);
  void spend(double units);
  void warn(const std::function<std::string()>& message) const;
};

// The pieces of s between commas, untrimmed.
std::vector<std::string_view> splitComma(std::string_view s);
// The drawing's "now": whole milliseconds of t, or of the current time when t is zero.
double clock(std::chrono::system_clock::time_point t);
// The id list after keyword ("after", "until") and white space; none when text is no reference.
std::optional<std::string> matchRef(std::string_view text, std::string_view keyword);

}  // namespace quilan::diagrams::gantt
