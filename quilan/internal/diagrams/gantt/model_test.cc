/*
 * Checks how GanttDb reads task data, schedules tasks and reports errors. The scheduling tests
 * fill a model through setters and addTask, then call getTasks with a "now" and a time zone and
 * compare the resulting instants, in milliseconds, with those at() builds in the same zone.
 * errorOf turns a raised error into a message and a code, and Chart collects warnings, which do
 * not stop the scheduling.
 */
#include "quilan/internal/diagrams/gantt/model.h"

#include <gtest/gtest.h>

#include "quilan/internal/diagrams/gantt/gantttest.h"

#include <cmath>
#include <sstream>

#include "base/process.h"
#include "base/testutil/need.h"

#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::gantt {
namespace {

// Months count from 1 here but from 0 in js::LocalDate, hence m - 1.
double at(const js::Zone* z, double y, double m, double d, double h = 0) {
  return js::LocalDate(z, y, m - 1, d, h, 0, 0, 0).T;
}

// The error a call raises, as message and code; empty when it raises none.
template <class F>
std::pair<std::string, std::string> errorOf(F&& fn) {
  auto r = types::Guard([&] { fn(); });
  if (r) return {};
  const auto* e = r.error().template As<types::OrvyError>();
  EXPECT_TRUE(e);
  EXPECT_EQ(e->Type, "gantt");
  return {e->Message_, e->Code_};
}

// The callback holds this, so a Chart must stay where it was built; a copy's db would still write
// to the old object's list. warnings is declared first so that it outlives db.
struct Chart {
  std::vector<std::string> warnings;
  GanttDb db{GanttDbOptions{[this](const std::string& w) { warnings.push_back(w); }}};
};

TEST(GanttModelTest, TaskFields) {
  GanttDb db;
  db.addSection("One");
  db.addTask("Write docs ", ":done, crit, d1, 2024-01-01, 3d");
  // One field after the tags is the end alone, so the task gets a generated id and remembers d1,
  // the task before it, in place of a start.
  db.addTask("Review", ":active,milestone, 2d");
  db.addTask("Line", ":vert, 2024-01-02, 0d");
  const GanttTask& a = db.tasks[0];
  EXPECT_TRUE(a.done && a.crit && !a.active);
  EXPECT_EQ(a.id, "d1");
  EXPECT_EQ(a.task, "Write docs ");
  EXPECT_EQ(*a.raw.start, "2024-01-01");
  EXPECT_EQ(a.raw.end, "3d");
  EXPECT_EQ(a.raw.data, ":done, crit, d1, 2024-01-01, 3d");
  EXPECT_EQ(a.order, 0);
  const GanttTask& b = db.tasks[1];
  EXPECT_TRUE(b.active && b.milestone);
  EXPECT_EQ(b.id, "task1");
  EXPECT_FALSE(b.raw.start);
  EXPECT_EQ(*b.prevTaskId, "d1");
  EXPECT_EQ(db.tasks[2].order, -1);
  EXPECT_EQ(db.tasks[2].id, "task2");
  EXPECT_EQ(db.lastOrder, 2);

  struct Case {
    const char* data;
    const char* message;
  };
  // Tags count only before the first other field. In the first row crit follows d1, so four fields
  // remain where three are allowed; in the second the tag leaves none.
  const Case bad[] = {
      {":d1, crit, 2024-01-01, 3d",
       "Task \"Write docs\" has too many fields. A task takes an id, a start, and an end or duration."},
      {":done", "Task \"Write docs\" needs a duration or an end date."},
  };
  for (const Case& c : bad) {
    auto [msg, code] = errorOf([&] { db.addTask(" Write docs", c.data); });
    EXPECT_EQ(msg, c.message);
    EXPECT_EQ(code, "semantic");
  }
}

TEST(GanttModelTest, Scheduling) {
  // Days must follow the local calendar, so the chart runs in a zone at offset zero, one with
  // daylight saving time and one with a half-hour offset.
  for (const char* name : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(name);
    const js::Zone* z = zoneOf(name);
    // An afternoon hour, so that a default start at local midnight can be told from now itself.
    double now = at(z, 2024, 3, 5, 15);
    Chart c;
    c.db.setDateFormat(" YYYY-MM-DD ");
    c.db.addTask("first", ":1d");
    c.db.addTask("a1", ":a1, 2024-01-01, 3d");
    c.db.addTask("a2", ":a2, 2024-01-02, 1w");
    c.db.addTask("next", ":2d");
    // The latest end counts: a1 ends on 4 January and a2, one week from the 2nd, on the 9th, so b
    // starts on the 9th.
    c.db.addTask("both", ":b, after a1 a2, 1d");
    c.db.addTask("ghost", ":g, after ghost, 1d");
    c.db.addTask("until", ":u, 2023-12-01, until a2");
    // Each waits for the other. getTasks must still return, with both left unprocessed and without
    // a start.
    c.db.addTask("cyc1", ":c1, after c2, 1d");
    c.db.addTask("cyc2", ":c2, after c1, 1d");
    c.db.addTask("span", ":2024-01-01, 2024-01-03");
    auto& t = c.db.getTasks(now, z);
    EXPECT_EQ(t[0].startTime->T, at(z, 2024, 3, 5));
    EXPECT_EQ(t[0].endTime->T, at(z, 2024, 3, 6));
    EXPECT_EQ(t[1].startTime->T, at(z, 2024, 1, 1));
    EXPECT_EQ(t[1].endTime->T, at(z, 2024, 1, 4));
    EXPECT_EQ(t[2].endTime->T, at(z, 2024, 1, 9));
    EXPECT_EQ(t[3].startTime->T, at(z, 2024, 1, 9));
    EXPECT_EQ(t[4].startTime->T, at(z, 2024, 1, 9));
    EXPECT_EQ(t[5].startTime->T, at(z, 2024, 3, 5));
    EXPECT_EQ(t[6].endTime->T, at(z, 2024, 1, 2));
    EXPECT_FALSE(t[7].processed);
    EXPECT_FALSE(t[8].processed);
    EXPECT_FALSE(t[7].startTime);
    EXPECT_TRUE(t[9].manualEndTime);
    EXPECT_EQ(t[9].endTime->T, at(z, 2024, 1, 3));
    ASSERT_FALSE(c.warnings.empty());
    EXPECT_EQ(c.warnings[0], "Gantt: \"after\" refers to task ids that do not exist: ghost.");

    // An end written as a date now covers that day, so the 3rd becomes the 4th. Calling getTasks
    // again applies the changed setting.
    c.db.enableInclusiveEndDates();
    EXPECT_EQ(c.db.getTasks(now, z)[9].endTime->T, at(z, 2024, 1, 4));
  }
}

// Without a format nothing parses strictly: starts go through Date.parse, ends get no length.
TEST(GanttModelTest, NoDateFormat) {
  const js::Zone* z = zoneOf("America/New_York");
  Chart c;
  c.db.addTask("a", ":2024-01-05, 2024-01-09");
  // A time without an offset is read in the chart's zone. 1h is a valid length even without a
  // format, so only the first task causes a warning.
  c.db.addTask("b", ":Jan 5 2024 10:00, 1h");
  auto& t = c.db.getTasks(at(z, 2024, 3, 1), z);
  EXPECT_EQ(t[0].startTime->T, js::DateUTC(2024, 0, 5, 0, 0, 0, 0));  // ISO dates alone are UTC
  EXPECT_EQ(t[0].endTime->T, t[0].startTime->T);
  EXPECT_EQ(t[1].startTime->T, at(z, 2024, 1, 5, 10));
  EXPECT_EQ(t[1].endTime->T, at(z, 2024, 1, 5, 11));
  ASSERT_EQ(c.warnings.size(), 1u);
  EXPECT_EQ(c.warnings[0],
            "Gantt: \"2024-01-09\" is neither a date in the \"\" format nor a duration such as \"3d\", so the task "
            "gets no duration.");
  GanttDb bad;
  bad.addTask("x", ":not a date, 1d");
  EXPECT_EQ(errorOf([&] { bad.getTasks(0, z); }).first, "Invalid date:not a date");
}

// Without a format, starts (commas would split the fields) are read as Node 20's Date.parse reads them under TZ.
TEST(GanttModelTest, FallbackMatchesNode) {
  NEED_PACKAGES(base::testutil::Missing("node", "nodejs"));
  const char* texts[] = {"2024-01-05", "2024-01-05T10:00", "Jan 5 2024 10:00", "January 5 2024",
                         "2024/01/05", "5 Jan 2024 10:00 GMT+0200", "Fri 05 Jan 2024 10:00:00 GMT", "2024-07-01 08:30"};
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    std::string script = "for (const t of [";
    for (const char* t : texts) script += std::string("'") + t + "',";
    script += "]) console.log(Date.parse(t));\n";
    base::ProcessSpec spec;
    spec.argv = {"node", "-e", script};
    // Node reads texts without an offset in this zone, so it must match the one given to getTasks.
    spec.env_add = {std::string("TZ=") + zone};
    spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto run = base::RunProcess(spec);
    ASSERT_TRUE(run && run->Success()) << (run ? run->stderr_data : run.error().Message());
    std::istringstream lines(run->stdout_data);
    GanttDb db;
    for (const char* t : texts) db.addTask(t, std::string(":") + t + ", 1h");
    auto& tasks = db.getTasks(0, zoneOf(zone));
    for (size_t i = 0; i < std::size(texts); i++) {
      double want;
      lines >> want;
      EXPECT_EQ(tasks[i].startTime->T, want) << texts[i];
    }
  }
}

// Starts of digits in "X" are milliseconds, ends go through the reader as seconds.
TEST(GanttModelTest, UnixFormatQuirk) {
  const js::Zone* z = zoneOf("UTC");
  GanttDb db;
  db.setDateFormat("X");
  db.addTask("a", ":1000, 5");
  auto& t = db.getTasks(0, z);
  EXPECT_EQ(t[0].startTime->T, 1000);
  EXPECT_EQ(t[0].endTime->T, 5000);
}

TEST(GanttModelTest, Excludes) {
  const js::Zone* z = zoneOf("America/New_York");
  struct Case {
    const char* excludes;
    const char* includes;
    const char* weekend;
    const char* task;
    // Five days from Monday the 1st would end on Saturday the 6th. In the first row the 6th and
    // 7th are excluded and push the end to the 8th, while the render end stays at the 6th. With a
    // Friday weekend the 5th and 6th are made up by a working day, so both ends are the 8th.
    double endDay, renderDay;  // January 2024; 0: no render end
  };
  // 2024-01-01 is a Monday.
  const Case cases[] = {
      {"weekends", "", "", ":2024-01-01, 5d", 8, 6},
      {"weekends", "", "friday", ":2024-01-01, 5d", 8, 8},
      {"weekends", "2024-01-06", "", ":2024-01-01, 5d", 6, 6},
      {"Monday, 2024-01-03", "", "", ":2024-01-01, 2d", 4, 3},
      {"weekends", "", "", ":2024-01-01, 2024-01-08", 8, 0},
  };
  // In the other rows an included date beats excludes, an excluded start day adds nothing (2d from
  // Monday the 1st grows only by the 3rd), and an end written as a date neither moves nor gets a
  // render end.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.excludes) + " " + c.includes + " " + c.weekend + " " + c.task);
    GanttDb db;
    db.setDateFormat("YYYY-MM-DD");
    db.setExcludes(c.excludes);
    db.setIncludes(c.includes);
    if (*c.weekend) db.setWeekend(c.weekend);
    db.addTask("t", c.task);
    auto& t = db.getTasks(at(z, 2024, 3, 1), z);
    EXPECT_EQ(t[0].endTime->T, at(z, 2024, 1, c.endDay));
    if (c.renderDay)
      EXPECT_EQ(t[0].renderEndTime->T, at(z, 2024, 1, c.renderDay));
    else
      EXPECT_FALSE(t[0].renderEndTime);
  }
  EXPECT_EQ(GanttDb::mergeTokens({"monday"}, "Monday, 2024-12-25  İ"),
            (std::vector<std::string>{"monday", "2024-12-25", "i\xCC\x87"}));
}

TEST(GanttModelTest, Limits) {
  const js::Zone* z = zoneOf("UTC");
  GanttDb all;
  all.setDateFormat("YYYY-MM-DD");
  // No weekday is left to end on, so the search must give up with an error instead of looping for
  // ever.
  all.setExcludes("monday tuesday wednesday thursday friday saturday sunday");
  all.addTask("t", ":2024-01-01, 2d");
  EXPECT_EQ(errorOf([&] { all.getTasks(0, z); }),
            (std::pair<std::string, std::string>{
                "Failed to find a valid date that was not excluded by `excludes` after 10,000 iterations.",
                "semantic"}));
  GanttDb work;
  work.setDateFormat("YYYY-MM-DD");
  work.setExcludes("2030-01-01");
  work.addTask("t", ":2024-01-01, 5000y");
  EXPECT_EQ(errorOf([&] { work.getTasks(0, z); }),
            (std::pair<std::string, std::string>{"The gantt chart takes too much work to schedule.", "limit"}));
}

TEST(GanttModelTest, LinksAndClasses) {
  GanttDb db;
  // No task has this id yet, so nothing is stored: a link must come after its task.
  db.setLink("early", "https://example.com");
  db.addTask("a", ":a, 2024-01-01, 1d");
  db.addTask("b", ":b, 2024-01-01, 1d");
  db.setLink("a,b,ghost", "javascript:alert(1)");
  db.setClickEvent("a", "cb", std::nullopt);
  db.setClass("b", "x");
  EXPECT_EQ(db.links.count("early"), 0u);
  EXPECT_EQ(db.links.at("a"), "about:blank");
  // The link and the click event each add "clickable" without a check for duplicates.
  EXPECT_EQ(db.tasks[0].classes, (std::vector<std::string>{"clickable", "clickable"}));
  EXPECT_EQ(db.tasks[1].classes, (std::vector<std::string>{"clickable", "x"}));
}

TEST(GanttModelTest, MatchRef) {
  EXPECT_EQ(*matchRef("after a1 a2", "after"), "a1 a2");
  EXPECT_EQ(*matchRef("after\t x!", "after"), "x");
  EXPECT_FALSE(matchRef("aftera1", "after"));
  EXPECT_FALSE(matchRef("After a1", "after"));
  // The ids may contain blanks but need at least one character. Two blanks serve as separator and
  // id text; a single one is used up as separator, so the next line finds no match.
  EXPECT_EQ(*matchRef("after  !", "after"), " ");
  EXPECT_FALSE(matchRef("after !", "after"));
}

}  // namespace
}  // namespace quilan::diagrams::gantt
