/*
 * Tests the lexer and the statement parser from source text alone. names() prints a token stream
 * as one string for the lexer table, and detailOf() runs parseGantt and returns the last line of
 * its error for the syntax table. The final test parses a chart using many statements and reads
 * the values back from the GanttDb.
 */
#include "quilan/internal/diagrams/gantt/parser.h"

#include <gtest/gtest.h>

#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::gantt {
namespace {

// Writes each name with its text in guillemets. Empty texts and newlines are left out, so EOF and
// $end stand bare.
std::string names(std::string_view src) {
  Tokens t = tokenize(src);
  std::string out;
  for (size_t i = 0; i < t.types.size(); i++) {
    if (i) out += " ";
    out += TOKEN_NAMES[t.types[i]];
    if (!t.texts[i].empty() && t.types[i] != T_NL) out += "«" + std::string(t.texts[i]) + "»";
  }
  return out;
}

// The parse error's last line (the detail), or "" when the parse succeeds.
std::string detailOf(std::string_view src, GanttDb& db) {
  auto r = types::Guard([&] { parseGantt(src, db); });
  if (r) return "";
  std::string m = r.error().As<types::OrvyError>()->Message_;
  // Without a newline rfind gives npos, and npos + 1 wraps to 0, so a one-line message comes back
  // whole.
  return m.substr(m.rfind('\n') + 1);
}

TEST(GanttParserTest, Tokens) {
  struct Case {
    const char* src;
    const char* want;
  };
  // Several rows fix edges between rules. "gantts" fails the word boundary and is task text; in "a
  // :1d;b" the ";" ends the data and starts a new text; a blank title leaves only its NL. The text
  // in braces loses its leading white space but keeps the blank before "}", which the parser trims
  // later.
  const Case cases[] = {
      {"gantt\n  dateFormat YYYY-MM-DD\n  Task A :a1, 2024-01-01, 3d",
       "gantt«gantt» NL dateFormat«dateFormat YYYY-MM-DD» NL taskTxt«Task A » taskData«:a1, 2024-01-01, 3d» EOF $end"},
      {"gantts", "taskTxt«gantts» EOF $end"},
      {"dateFormat YYYY-MM-DD # note", "dateFormat«dateFormat YYYY-MM-DD » taskTxt«# note» EOF $end"},
      {"title\t\ntitle Plan; a # b", "NL title«title Plan; a # b» EOF $end"},
      {"Section two :s2, 1d", "section«Section two :s2, 1d» EOF $end"},
      {"a :1d;b", "taskTxt«a » taskData«:1d» taskTxt«;b» EOF $end"},
      {"% x\n\n\ngantt", "gantt«gantt» EOF $end"},
      {"%% x\ngantt", "NL gantt«gantt» EOF $end"},
      {"x %%{init}%%", "taskTxt«x %%{init}%%» EOF $end"},
      {"%%{init}%%\ngantt", "open_directive«%%{» INVALID"},
      {"click a1,a2 call doIt(x) href \"u\"",
       "click«a1,a2» callbackname«doIt» callbackargs«x» href«u» EOF $end"},
      {"click a1 call doIt( )", "click«a1» callbackname«doIt» EOF $end"},
      {"accTitle : Hi\naccDescr {\n a\n  b }", "acc_title«accTitle : » acc_title_value«Hi» NL "
                                              "acc_descr_multiline_value«a\n  b » EOF $end"},
      {"weekday  Monday\nweekend friday", "weekday_monday«weekday  Monday» NL weekend_friday«weekend friday» EOF $end"},
      {"2024-01-01 x", "date«2024-01-01» taskTxt«x» EOF $end"},
      {"T :\n", "taskTxt«T » :«:» NL EOF $end"},
      {"inclusiveEndDates topAxis", "inclusiveEndDates«inclusiveEndDates» topAxis«topAxis» EOF $end"},
      {"dateFormat\nYYYY", "dateFormat«dateFormat\nYYYY» EOF $end"},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.src), c.want) << c.src;
}

TEST(GanttParserTest, Errors) {
  struct Case {
    const char* src;
    const char* detail;
  };
  // A leading newline or "%%" comment puts an NL before gantt and fails. "got '1'" marks input
  // that ended inside a brace or parenthesis. "click here :c1, 1d" shows that click is a keyword
  // even when meant as a task name. The last five rows check the hints: what is listed after
  // 'click' depends on which parts of the statement were already read.
  const Case cases[] = {
      {"\ngantt", "Expecting 'gantt', got 'NL'"},
      {"%% c\ngantt", "Expecting 'gantt', got 'NL'"},
      {"gantt\ndateFormat YYYY-MM-DD # note", "Expecting 'taskData', got 'EOF'"},
      {"gantt\nTask\n", "Expecting 'taskData', got 'NL'"},
      {"gantt\nTask :\n", "Expecting 'taskData', got ':'"},
      {"gantt\n2024-01-01 kickoff :a, 1d", "got 'date'"},
      {"gantt\naccDescription text", "got 'accDescription'"},
      {"gantt\n%%{init}%%", "got 'open_directive'"},
      {"gantt\naccDescr {", "got '1'"},
      {"gantt\nclick a1 call doIt(", "got '1'"},
      {"gantt\nclick a1", "Expecting 'callbackname', 'href', got 'click'"},
      {"gantt\nclick a1 call doIt", "got 'callbackname'"},
      {"gantt\ngantt", "got 'gantt'"},
      {"gantt\nclick here :c1, 1d", "Expecting 'callbackname', 'href', got 'taskData'"},
      {"gantt\nclick a href \"u\" gantt", "'click', 'callbackname', got 'gantt'"},
      {"gantt\nclick a href \"u\" call f() gantt", "'click', 'callbackargs', got 'gantt'"},
      {"gantt\nclick a href \"u\" call f(x) gantt", "'click', got 'gantt'"},
      {"gantt\nclick a call f(x) gantt", "'click', 'href', got 'gantt'"},
      {"gantt\nclick a call f() gantt", "'click', 'callbackargs', 'href', got 'gantt'"},
  };
  for (const Case& c : cases) {
    // A new model for each row, since statements before the error are already stored.
    GanttDb db;
    std::string d = detailOf(c.src, db);
    // Compares the end only, so rows can leave out the long list of statement starters.
    EXPECT_TRUE(d.ends_with(c.detail)) << c.src << " gave " << d;
  }
  GanttDb db;
  auto r = types::Guard([&] { parseGantt("gantt\n  x y", db); });
  ASSERT_FALSE(r);
  const auto* e = r.error().As<types::OrvyError>();
  EXPECT_EQ(e->Code_, "syntax");
  EXPECT_EQ(e->Type, "gantt");
  EXPECT_TRUE(e->Message_.starts_with("Parse error on line 2:\n")) << e->Message_;
}

TEST(GanttParserTest, Statements) {
  GanttDb db;
  ASSERT_EQ(detailOf("gantt\n"
                     "title  Plan; two # x\n"
                     "dateFormat YYYY-MM-DD\n"
                     "axisFormat %d %b\n"
                     "tickInterval 1week\n"
                     "todayMarker stroke:red\n"
                     "excludes weekends, Monday\n"
                     "includes 2024-06-08\n"
                     "weekday tuesday\n"
                     "weekend friday\n"
                     "inclusiveEndDates topAxis\n"
                     "accTitle: T\n"
                     "accDescr: D\n"
                     "section S1\n"
                     "A :a1, 2024-01-01, 3d\n"
                     "B :b1, after a1, 1d\n"
                     "click a1 href \"https://x.test/\"\n"
                     "click b1 call cb(1)\n",
                     db),
            "");
  // Only one of the two blanks goes with the keyword. A title runs to the newline, so ";" and "#"
  // stay in it, whereas they would end a dateFormat value.
  EXPECT_EQ(db.title, " Plan; two # x");
  EXPECT_EQ(db.dateFormat, "YYYY-MM-DD");
  EXPECT_EQ(db.axisFormat, "%d %b");
  EXPECT_EQ(db.tickInterval, "1week");
  EXPECT_EQ(db.todayMarker, "stroke:red");
  // The setter splits the list and lower-cases it, so Monday is stored as monday.
  EXPECT_EQ(db.excludes, (std::vector<std::string>{"weekends", "monday"}));
  EXPECT_EQ(db.includes, (std::vector<std::string>{"2024-06-08"}));
  EXPECT_EQ(db.weekday, "tuesday");
  EXPECT_EQ(db.weekend, "friday");
  EXPECT_TRUE(db.inclusiveEndDates && db.topAxis);
  EXPECT_EQ(db.accTitle, "T");
  EXPECT_EQ(db.accDescr, "D");
  EXPECT_EQ(db.sections, (std::vector<std::string>{"S1"}));
  ASSERT_EQ(db.tasks.size(), 2u);
  // The name reaches up to the colon, so its trailing blank is kept.
  EXPECT_EQ(db.tasks[0].task, "A ");
  EXPECT_EQ(db.tasks[0].section, "S1");
  EXPECT_EQ(db.links.at("a1"), "https://x.test/");
  // The class comes from the call statement; no link was set for b1.
  EXPECT_EQ(db.tasks[1].classes, (std::vector<std::string>{"clickable"}));
}

}  // namespace
}  // namespace quilan::diagrams::gantt
