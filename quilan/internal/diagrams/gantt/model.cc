/*
 * Turns the parsed statements of a gantt chart into tasks with start and end times. addTask stores
 * the raw fields and indexes the task by id. getTasks resets earlier results and compiles the
 * tasks in declaration order, repeating while a task still waits for the time of another.
 * Compiling finds the start, then the end, then moves the end past excluded days. The helpers
 * share the clock, zone, work counter and exclusion tables that getTasks sets, so these must be in
 * place before isInvalidDate is asked.
 */
#include "quilan/internal/diagrams/gantt/model.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>

#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/types/errors.h"
#include "quilan/internal/util/urls.h"

namespace quilan::diagrams::gantt {
namespace {

[[noreturn]] void fail(std::string message, const char* code = "semantic") {
  types::ErrorInfo info;
  info.Type = "gantt";
  types::Throw(std::move(message), code, info);
}


// Empty text gives false, as do signs and decimal points, so getStartDate passes such text on to
// its other readings.
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Formats of digits and separators only: their days need no formatting to compare tokens.
bool numericFormat(std::string_view f) {
  for (char c : f)
    if (std::string_view("YMDHhmsSZXx-/.:, T").find(c) == std::string_view::npos) return false;
  return true;
}

std::string lowerWeekday(int d) {
  std::string s = WEEKDAYS[d];
  s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// The space belongs to the set so that one run in matchRef takes a whole list of ids, as in "a b".
bool isIdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == ' ';
}

}  // namespace

// There is at least one piece: "" gives one empty piece, and "a," gives "a" and an empty one. The
// views point into the caller's text and must not outlive it.
std::vector<std::string_view> splitComma(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t c = s.find(',');
    out.push_back(s.substr(0, c));
    if (c == std::string_view::npos) return out;
    s.remove_prefix(c + 1);
  }
}

GanttDb::GanttDb(GanttDbOptions opts) : options(std::move(opts)) {}

// Lower-cases text, splits it at commas and white space and appends what list does not hold yet,
// keeping the order. {"weekends"} with "Monday, weekends" gives weekends, monday. The root locale
// keeps the result the same on machines with other language settings.
std::vector<std::string> GanttDb::mergeTokens(const std::vector<std::string>& list, std::string_view text) {
  std::vector<std::string> out = list;
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  std::string_view rest = lower;
  std::string piece;
  auto flush = [&] {
    if (!piece.empty() && std::find(out.begin(), out.end(), piece) == out.end()) out.push_back(piece);
    piece.clear();
  };
  while (!rest.empty()) {
    auto d = base::utf8::Decode(rest);
    if (rest[0] == ',' || (d.valid && js::IsSpace(d.rune)))
      flush();
    else
      piece.append(rest.substr(0, d.size));
    rest.remove_prefix(d.size);
  }
  flush();
  return out;
}

void GanttDb::addSection(std::string_view t) {
  currentSection = t;
  sections.emplace_back(t);
}

void GanttDb::addTask(std::string_view descr, std::string_view data) {
  std::string_view d = data;
  if (d.starts_with(":")) d.remove_prefix(1);
  std::vector<std::string_view> pieces = splitComma(d);
  GanttTask t;
  t.task = descr;
  t.section = currentSection;
  t.prevTaskId = lastTaskId;
  t.raw.data = data;
  size_t i = 0;
  // Flags count only at the front; the first other piece ends them. ":done, crit, a1, 2024-01-01,
  // 3d" sets two flags and leaves n = 3: id, start and end. Two fields are start and end, one is
  // the end alone.
  for (; i < pieces.size(); i++) {
    std::string_view p = js::Trim(pieces[i]);
    bool* flag = p == "active"      ? &t.active
                 : p == "done"      ? &t.done
                 : p == "crit"      ? &t.crit
                 : p == "milestone" ? &t.milestone
                 : p == "vert"      ? &t.vert
                                    : nullptr;
    if (!flag) break;
    *flag = true;
  }
  size_t n = pieces.size() - i;
  std::string name(js::Trim(descr));
  if (n == 0) fail("Task \"" + name + "\" needs a duration or an end date.");
  if (n > 3) fail("Task \"" + name + "\" has too many fields. A task takes an id, a start, and an end or duration.");
  std::vector<std::string> f;
  for (; i < pieces.size(); i++) f.emplace_back(js::Trim(pieces[i]));
  if (n == 3) {
    t.id = f[0];
  } else {
    // The counter moves only for tasks without an id of their own, so the first of these is task1
    // wherever it stands.
    t.id = "task" + std::to_string(++taskCount);
  }
  if (n >= 2) t.raw.start = f[n - 2];
  t.raw.end = f[n - 1];
  // Vertical markers keep order -1 and use up no number, so the other tasks stay numbered without
  // gaps.
  if (!t.vert) t.order = lastOrder++;
  lastTaskId = t.id;
  // The index is taken before the push, and stays right when the vector grows, as a pointer would
  // not. A repeated id leads to the latest task.
  byId[t.id] = tasks.size();
  tasks.push_back(std::move(t));
}

void GanttDb::setClickEvent(std::string_view ids, std::string_view, std::optional<std::string_view>) {
  setClass(ids, "clickable");
}

// Unknown ids are skipped without an error, so a task has to be added before its link.
void GanttDb::setLink(std::string_view ids, std::string_view url) {
  std::string safe = util::SafeUrl(url);
  for (std::string_view id : splitComma(ids))
    if (byId.contains(id)) links[std::string(id)] = safe;
  setClass(ids, "clickable");
}

void GanttDb::setClass(std::string_view ids, std::string_view name) {
  for (std::string_view id : splitComma(ids)) {
    auto it = byId.find(id);
    if (it != byId.end()) tasks[it->second].classes.emplace_back(name);
  }
}

// The pointer reaches into tasks, and a later addTask may invalidate it. Unknown ids give null.
const GanttTask* GanttDb::task(std::string_view id) const {
  auto it = byId.find(id);
  return it == byId.end() ? nullptr : &tasks[it->second];
}

// The sum runs over a whole scheduling run and is reset only by getTasks, so later calls of
// isInvalidDate draw on the same budget.
void GanttDb::spend(double units) {
  work += units;
  if (work > kWorkBudget) fail("The gantt chart takes too much work to schedule.", "limit");
}

// The message is a callback so that its text is built only when a receiver is set.
void GanttDb::warn(const std::function<std::string()>& message) const {
  if (options.warn) options.warn(message());
}

Date GanttDb::today() const {
  Date d(js::TimeClip(now), loc);
  d.SetHours(0, 0, 0, 0);
  return d;
}

// The charge grows with both lengths: a 10-character format against a 10-character text costs 11 *
// 11 = 121. The current time goes along because a format with only a time takes its day from it.
std::optional<Date> GanttDb::parse(std::string_view text, std::string_view format) {
  spend(static_cast<double>(js::Len(format) + 1) * static_cast<double>(js::Len(text) + 1));
  return parseStrict(text, format, Date(js::TimeClip(now), loc), cache);
}

std::vector<GanttTask>& GanttDb::getTasks(double nowMs, const js::Zone* zone) {
  now = nowMs;
  loc = zone;
  work = 0;
  includeSet = {includes.begin(), includes.end()};
  excludeSet = {excludes.begin(), excludes.end()};
  int weekendStart = weekend == "friday" ? 5 : weekend == "saturday" ? 6 : 0;
  bool weekends = excludeSet.contains("weekends");
  for (int d = 0; d < 7; d++) {
    // Sunday counts as 7 here so that a weekend is two numbers in a row: 6 and 7 from Saturday, 5
    // and 6 from Friday.
    int n = d == 0 ? 7 : d;
    if (weekends && (n == weekendStart || n == weekendStart + 1))
      excludedDays[d] = true;
    else
      excludedDays[d] = excludeSet.contains(lowerWeekday(d));
  }
  // While this stays false, isInvalidDate decides by weekday alone and formats no dates. Includes,
  // or an exclude that is neither "weekends" nor a weekday name, turn it on.
  datedTokens = !includes.empty() || !numericFormat(js::Trim(dateFormat));
  for (const std::string& e : excludes) {
    bool known = e == "weekends";
    for (int d = 0; d < 7; d++) known = known || e == lowerWeekday(d);
    if (!known) datedTokens = true;
  }
  for (GanttTask& t : tasks) {
    t.startTime.reset();
    t.endTime.reset();
    t.renderEndTime.reset();
    t.manualEndTime = false;
    t.processed = false;
  }
  // A task that refers to one declared further down may need another pass. After the first pass at
  // most ten follow; tasks that wait on each other in a circle are returned with processed false.
  bool all = compileTasks();
  for (int pass = 0; !all && pass < 10; pass++) all = compileTasks();
  return tasks;
}

bool GanttDb::compileTasks() {
  bool all = true;
  for (GanttTask& t : tasks) {
    compileTask(t);
    all = all && t.processed;
  }
  return all;
}

// Without a start field the task begins where the previous one ends, or today if it is the first.
// A missing start or end leaves processed false, which asks for another pass.
void GanttDb::compileTask(GanttTask& t) {
  if (t.raw.start) {
    if (auto s = getStartDate(*t.raw.start)) t.startTime = s;
  } else if (t.prevTaskId && byId.contains(*t.prevTaskId)) {
    t.startTime = tasks[byId.find(*t.prevTaskId)->second].endTime;
  } else {
    t.startTime = today();
  }
  if (!t.startTime) return;
  t.endTime = getEndDate(*t.startTime, t.raw.end);
  if (!t.endTime) return;
  t.processed = true;
  // Tested against this one layout whatever dateFormat is, and before checkTaskDates, which leaves
  // such ends where they are.
  t.manualEndTime = parse(t.raw.end, "YYYY-MM-DD").has_value();
  checkTaskDates(t);
}

// "after a b" gives "a b", while "afternoon" gives none for want of white space. If no id
// character follows but a later blank was skipped, as in "after  ,", the result is " ": a
// reference that names no task.
std::optional<std::string> matchRef(std::string_view text, std::string_view keyword) {
  if (!text.starts_with(keyword)) return std::nullopt;
  std::string_view rest = text.substr(keyword.size());
  int spaces = 0;
  bool blankAfterFirst = false;
  while (!rest.empty()) {
    auto d = base::utf8::Decode(rest);
    if (!d.valid || !js::IsSpace(d.rune)) break;
    if (spaces > 0 && d.rune == ' ') blankAfterFirst = true;
    spaces++;
    rest.remove_prefix(d.size);
  }
  if (spaces == 0) return std::nullopt;
  size_t n = 0;
  while (n < rest.size() && isIdChar(rest[n])) n++;
  if (n > 0) return std::string(rest.substr(0, n));
  if (blankAfterFirst) return std::string(" ");
  return std::nullopt;
}

// Tasks come back in the listed order, and doubled spaces are passed over. Unknown ids share one
// warning, which comes again on each pass that compiles the task.
std::vector<GanttTask*> GanttDb::references(std::string_view keyword, std::string_view list) {
  std::vector<GanttTask*> found;
  std::vector<std::string_view> missing;
  while (!list.empty()) {
    size_t sp = list.find(' ');
    std::string_view id = list.substr(0, sp);
    list = sp == std::string_view::npos ? std::string_view() : list.substr(sp + 1);
    if (id.empty()) continue;
    auto it = byId.find(id);
    if (it != byId.end())
      found.push_back(&tasks[it->second]);
    else
      missing.push_back(id);
  }
  if (!missing.empty()) {
    warn([&] {
      std::string m = "Gantt: \"" + std::string(keyword) + "\" refers to task ids that do not exist: ";
      for (size_t i = 0; i < missing.size(); i++) m += (i ? ", " : "") + std::string(missing[i]);
      return m + ".";
    });
  }
  return found;
}

std::optional<Date> GanttDb::getStartDate(std::string_view raw) {
  std::string_view text = js::Trim(raw);
  std::string_view fmt = js::Trim(dateFormat);
  auto invalid = [&]() -> std::optional<Date> { fail("Invalid date:" + std::string(text)); };
  if ((fmt == "x" || fmt == "X") && allDigits(text)) {
    Date d(js::TimeClip(js::Number(text)), loc);
    if (!d.Valid()) invalid();
    return d;
  }
  if (auto list = matchRef(text, "after")) {
    auto refs = references("after", *list);
    if (refs.empty()) return today();
    // The latest end wins: ends on 5 and 8 January give the 8th. If the first task listed has no
    // end yet, the result stays unset and the caller waits.
    GanttTask* pick = refs[0];
    for (size_t i = 1; i < refs.size(); i++)
      if (pick->endTime && refs[i]->endTime && pick->endTime->T < refs[i]->endTime->T) pick = refs[i];
    return pick->endTime;
  }
  if (auto d = parse(text, fmt)) return d;
  // The last resort is the general JavaScript date reading, held to years -10000 to 10000;
  // anything else raises the error.
  Date d = js::ParseDate(text, loc);
  if (!d.Valid() || d.FullYear() < -10000 || d.FullYear() > 10000) invalid();
  return d;
}

std::optional<Date> GanttDb::getEndDate(const Date& start, std::string_view raw) {
  std::string_view text = js::Trim(raw);
  std::string_view fmt = js::Trim(dateFormat);
  if (auto list = matchRef(text, "until")) {
    auto refs = references("until", *list);
    if (refs.empty()) return today();
    // The mirror of "after": the earliest start wins.
    GanttTask* pick = refs[0];
    for (size_t i = 1; i < refs.size(); i++)
      if (pick->startTime && refs[i]->startTime && refs[i]->startTime->T < pick->startTime->T) pick = refs[i];
    return pick->startTime;
  }
  // Only a date written in the chart's format is moved by inclusive ends, so 2024-01-05 ends at
  // midnight on the 6th. Durations and "until" are not.
  if (auto d = parse(text, fmt)) return inclusiveEndDates ? addDays(*d, 1) : *d;
  auto [amount, unit] = parseDuration(text);
  if (!std::isnan(amount)) {
    Date end = add(start, amount, unit);
    if (end.Valid()) return end;
  } else {
    warn([&] {
      return "Gantt: \"" + std::string(text) + "\" is neither a date in the \"" + std::string(fmt) +
             "\" format nor a duration such as \"3d\", so the task gets no duration.";
    });
  }
  // Unreadable text, or a duration that leaves the range of dates, gives a task of no length.
  return start;
}

// Each excluded day after the start day moves the end one day on. With weekends excluded,
// Wednesday 3 January 2024 plus 3d ends on Saturday 6; Saturday and Sunday push that to Monday 8,
// while renderEndTime stays at the 6th. The start day itself is not tested.
void GanttDb::checkTaskDates(GanttTask& t) {
  if (excludes.empty() || t.manualEndTime) return;
  Date cursor = addDays(*t.startTime, 1);
  Date end = *t.endTime;
  double limit = addDays(end, 10000).T;
  std::optional<double> renderEnd;
  bool lastExcluded = false;
  while (cursor.T <= end.T) {
    spend(400);
    if (!lastExcluded) renderEnd = end.T;
    lastExcluded = isInvalidDate(cursor);
    if (lastExcluded) {
      end = addDays(end, 1);
      // Written as a negation so that an end that is not a number fails too.
      if (!(end.T <= limit))
        fail("Failed to find a valid date that was not excluded by `excludes` after 10,000 iterations.");
    }
    cursor = addDays(cursor, 1);
  }
  t.endTime = end;
  if (renderEnd)
    t.renderEndTime = Date(*renderEnd, loc);
  else
    t.renderEndTime.reset();
}

bool GanttDb::isInvalidDate(const Date& date) {
  // Validity is checked first because an invalid date has no weekday to index with.
  bool excluded = date.Valid() && excludedDays[static_cast<int>(date.Day())];
  if (!datedTokens) return excluded;
  std::string key = isoDate(date);
  spend(200);
  std::string_view fmt = js::Trim(dateFormat);
  std::optional<std::string> formatted;
  if (fmt == "YYYY-MM-DD") {
    formatted = key;
  } else {
    spend(8 * static_cast<double>(js::Len(fmt)) + 400);
    formatted = format(date, fmt);
  }
  // Includes are asked before excludes, so an included date counts as a working day even on an
  // excluded weekday.
  if (includeSet.contains(key) || (formatted && includeSet.contains(*formatted))) return false;
  if (excluded) return true;
  return excludeSet.contains(key) || (formatted && excludeSet.contains(*formatted));
}

double clock(std::chrono::system_clock::time_point t) {
  if (t == std::chrono::system_clock::time_point{}) t = std::chrono::system_clock::now();
  // Flooring rounds down before 1970 as well: half a millisecond before the epoch gives -1, not 0.
  return static_cast<double>(
      std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

}  // namespace quilan::diagrams::gantt
