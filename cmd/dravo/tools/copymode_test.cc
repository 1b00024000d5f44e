// Copy mode's keys as one table: for a capture, a cursor and the keys typed, where the
// cursor ends, what is selected, searched and copied, and when copy mode is left; then
// opening on a real terminal's history and dropping the pane's terminal.

#include "cmd/dravo/tools/copymode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/keys_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "cmd/dravo/testing/verbs_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

// Drives copy mode through the app's own entry points and checks the state it leaves behind. The
// big table types keys into a copyMode built by openOn, then compares the cursor, the selection,
// the query and the verbs recorded in copyRec's log; rows that a history could give run a second
// time from coloured text. Span geometry is checked on a bare copyMode, without an app. The
// remaining cases open from a terminal's history, bound the memory held per row for large
// histories, and follow typed keys across the moment copy mode opens or closes.
struct copyRec : testing::recorder {
  // Not owned. It is null until the table's loop sets it, after the scene has taken the recorder,
  // and the log it points to is declared before the scenes so that it outlives them.
  testing::methodLog* log = nullptr;
};

// A copy keeps the text as kelvo's newest paste buffer.
nlohmann::json bufferVerb(const std::string& text) {
  // Compared as a whole object, so a field too many or too few in the sent verb fails the case.
  return {{"verb", "set-buffer"}, {"session", "s1"}, {"args", {{"data", text}}}};
}

// "line 1" to "line n".
std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

// Rows a history can give: no row goes on in the next and none ends in a blank.
bool historyCan(const std::vector<std::string>& rows, const std::vector<bool>& wraps) {
  // Only a trailing blank rules a row out: "   abc" can run from a history, "   " and "ab  "
  // cannot. An empty list of rows is refused as well.
  for (bool w : wraps) {
    if (w) return false;
  }
  for (const auto& r : rows) {
    if (!r.empty() && r.back() == ' ') return false;
  }
  return !rows.empty();
}

// Copy mode on these rows, as plain screen text or read from a coloured history.
void openOn(App& a, const std::vector<std::string>& rows, std::vector<bool> wraps, std::pair<int, int> at, int shown,
            bool fromHistory = false) {
  // The mode is filled in completely before it goes into a.cm, where it replaces a mode that was
  // open.
  auto m = std::make_unique<copyMode>();
  m->pane = "p1";
  if (fromHistory) {
    std::string h;
    // Each row gets one of the eight basic colours by its index, so row 8 is coloured like row 0,
    // and a reset before its line end. The final line end must not produce one more row, which the
    // row count below checks.
    for (size_t i = 0; i < rows.size(); ++i) h += "\x1b[3" + std::to_string(i % 8) + "m" + rows[i] + "\x1b[0m\r\n";
    // Wide enough that no table row is broken in two. The width is set before setHistory because
    // the rows are cut to it.
    m->cols = 1000;
    m->setHistory(std::move(h), *currentLooksOf(a)->light->term);
    EXPECT_EQ(m->rowCount(), static_cast<int>(rows.size()));
  } else {
    m->rows.clear();
    for (const auto& r : rows) m->rows.push_back(base::utf8::ToRunes(r));
    // Brings the flags to one per row, so a case can leave them out: {} becomes all false, and
    // {true} on two rows becomes true, false.
    wraps.resize(rows.size(), false);
    m->wraps = std::move(wraps);
  }
  // Positions are (row, column) pairs throughout, hence cy before cx. shown is set before clamp,
  // which has to fit the view around the cursor.
  std::tie(m->cy, m->cx) = at;
  m->shown = shown;
  m->clamp();
  a.cm = std::move(m);
}

// Keys are names split at blanks, so a multi-character name such as "ctrl+d" is one key and the
// space bar has to be written "space".
void typeKeys(App& a, const std::string& keys) {
  std::istringstream in(keys);
  std::string k;
  while (in >> k) a.copyKey(k);
}

// Rows name only the fields they need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
APP_TEST(CopyMode, Keys) {
  testing::quietDaemon daemon;
  // One log serves all the runs, which is why the loop clears it before each.
  testing::methodLog log;
  // The order of the fields matters: a case gives them by position and leaves off the tail, so one
  // that only needs a smaller view passes nullptr and {} to reach shown.
  struct row {
    std::string name;
    std::vector<std::string> rows;
    std::pair<int, int> at;
    std::string keys;
    // A negative row skips both the position and the check that copy mode is still open, which is
    // what the cases that leave it need.
    std::pair<int, int> want{-1, -1};  // the cursor afterwards; unchecked when left
    // Runs after the cursor check and before the invariants are checked, so it may type more keys
    // of its own, as the backspace case does.
    std::function<void(App&, copyRec&)> check;
    // True at y means row y goes on in y + 1. A character copy then joins the two without a
    // newline: "abcd" and "efgh" give "abcdefgh", while a block copy keeps them apart.
    std::vector<bool> wraps;
    int shown = 30;
  };
  auto left = [](App& a, copyRec&) {
    EXPECT_FALSE(a.cm);
    // Keys typed from now on wait for the terminal to take the keyboard back.
    EXPECT_FALSE(a.koIdle());
    EXPECT_TRUE(a.ko.has.empty()) << "the view's focus does not count as the terminal's";
  };
  // The returned function captures v by value, since it runs long after this call has ended. The
  // factories below capture their arguments the same way.
  auto visual = [](copyVisual v) { return [v](App& a, copyRec&) { EXPECT_EQ(a.cm->visual, v); }; };
  // A pending count is also the message shown, and the next key that is not part of it clears
  // both.
  auto count = [](int n, std::string msg) {
    return [n, msg](App& a, copyRec&) {
      EXPECT_EQ(a.cm->count, n);
      EXPECT_EQ(a.cm->message, msg);
    };
  };
  auto copied = [](std::string text) {
    return [text](App& a, copyRec& r) {
      EXPECT_EQ(a.copyText, text);
      // The verb may reach the log after copyKey has returned, so this waits for it; copyText is
      // already set by then and is checked without waiting.
      ASSERT_TRUE(base::testutil::Eventually([&] { return !r.log->sent().empty(); }));
      EXPECT_EQ(testing::verbsSent(r.log->sent()), std::vector<nlohmann::json>{bufferVerb(text)});
      EXPECT_EQ(a.cm->visual, visualNone);
      // The message counts characters, line breaks included: "bc\nde" is five.
      EXPECT_EQ(a.cm->message, loc::CopyModeYanked(std::to_string(base::utf8::RuneCount(text))));
    };
  };
  auto nothingCopied = [](App& a, copyRec& r) {
    EXPECT_TRUE(a.copyText.empty());
    EXPECT_TRUE(r.log->sent().empty());
  };
  const auto forty = numbered(40);
  const std::vector<std::string> para = {"a", "b", "", "c", "d"};
  // A search for "foo" in any case has three hits, at (0, 0), (1, 0) and (2, 4). From the first,
  // "/" goes to the second, one n to the third and another n wraps to the first again.
  const std::vector<std::string> cases = {"Foo", "foo", "bar foo"};

  // Cursors count from zero, typed row numbers from one. With 10 rows shown, ctrl+d moves 10 / 2 =
  // 5 rows; "5 ctrl+f" would move 50 from row 0, so the cursor stops at 39 and the view at 40 - 10
  // = 30. In "abcabc" from column 5, "F a" lands on the a at 3 and "T a" one short of it, at 4. In
  // "a.b.c.d", "t ." from 0 ignores the dot at 1 and stops before the one at 3, and ";" goes on to
  // 4.
  const row rows[] = {
      // Moving.
      {"h l j k and arrows stop at the edges", {"abc", "de"}, {0, 1}, "l l l j h h h k", {0, 0}},
      {"a count moves that far", {"abcdef"}, {0, 0}, "3 l", {0, 3}},
      {"enter and down go down", forty, {0, 0}, "enter down", {2, 0}},
      {"the column clamps onto a shorter row", {"abcdef", "ab"}, {0, 5}, "j", {1, 1}},
      {"^ $ 0", {"   abc"}, {0, 1}, "^", {0, 3}},
      {"$ and end", {"   abc"}, {0, 0}, "$", {0, 5}},
      {"0 without a count is the first column", {"abcdef"}, {0, 4}, "0", {0, 0}},
      {"^ on a blank row", {"   "}, {0, 2}, "^", {0, 0}},
      // Counts.
      {"1 2 j moves twelve rows", forty, {0, 0}, "1 2 j", {12, 0}},
      {"1 0 is a count of ten", forty, {0, 0}, "1 0", {0, 0}, count(10, "10")},
      {"the count stops at 99999", forty, {0, 0}, "1 2 3 4 5 6", {0, 0}, count(99999, "99999")},
      {"a key clears the count and the message", forty, {0, 0}, "5 l", {0, 5}, count(0, "")},
      // Jumps.
      {"5 G goes to row 5", forty, {30, 0}, "5 G", {4, 0}},
      {"G goes to the last row", forty, {0, 3}, "G", {39, 0}},
      {"1 G counts as none", forty, {0, 0}, "1 G", {39, 0}},
      {"a count past the end stops at the last row", forty, {0, 0}, "9 9 G", {39, 0}},
      {"3 g g goes to row 3", forty, {20, 2}, "3 g g", {2, 0}},
      {"g g goes to row 1", forty, {20, 2}, "g g", {0, 0}},
      {"1 g g goes to row 1", forty, {20, 2}, "1 g g", {0, 0}},
      {"g and another key does nothing", forty, {20, 2}, "g j", {20, 2}, count(0, "")},
      {"L: the last shown row", forty, {5, 0}, "L", {9, 0}, nullptr, {}, 10},
      {"H: the first", forty, {5, 3}, "H", {0, 3}, nullptr, {}, 10},
      {"M: the middle", forty, {9, 0}, "M", {5, 0}, nullptr, {}, 10},
      {"ctrl+d moves and scrolls half a view",
       forty,
       {0, 0},
       "ctrl+d",
       {5, 0},
       [](App& a, copyRec&) { EXPECT_EQ(a.cm->top, 5); },
       {},
       10},
      {"ctrl+u back", forty, {5, 0}, "ctrl+d ctrl+u", {5, 0}, [](App& a, copyRec&) { EXPECT_EQ(a.cm->top, 0); }, {}, 10},
      {"pgdown a page", forty, {0, 0}, "pgdown", {10, 0}, [](App& a, copyRec&) { EXPECT_EQ(a.cm->top, 10); }, {}, 10},
      {"5 ctrl+f: the view stops at the end",
       forty,
       {0, 0},
       "5 ctrl+f",
       {39, 0},
       [](App& a, copyRec&) { EXPECT_EQ(a.cm->top, 30); },
       {},
       10},
      {"pgup and ctrl+b", forty, {25, 0}, "ctrl+b pgup", {5, 0}, nullptr, {}, 10},
      // Character finds.
      {"f finds right of the cursor", {"abcabc"}, {0, 0}, "f c", {0, 2}},
      {"2 f finds the second", {"abcabc"}, {0, 0}, "2 f c", {0, 5}},
      {", finds back", {"abcabc"}, {0, 0}, "2 f c ,", {0, 2}},
      {"F and T", {"abcabc"}, {0, 5}, "T a", {0, 4}},
      {"F", {"abcabc"}, {0, 5}, "F a", {0, 3}},
      {"t passes over the character right of the cursor", {"a.b.c.d"}, {0, 0}, "t .", {0, 2}},
      {"; repeats t", {"a.b.c.d"}, {0, 0}, "t . ;", {0, 4}},
      {"f with space", {"a b c"}, {0, 0}, "f space", {0, 1}},
      {"no find: nothing", {"abc"}, {0, 1}, "f z ; ,", {0, 1}},
      {"; without a find", {"abc"}, {0, 1}, ";", {0, 1}},
      // Words.
      {"w to the next word", {"foo bar"}, {0, 0}, "w", {0, 4}},
      {"w stops at punctuation", {"foo.bar"}, {0, 0}, "w", {0, 3}},
      {"W skips punctuation", {"foo.bar baz"}, {0, 0}, "W", {0, 8}},
      {"w goes on to the next row", {"foo", "bar"}, {0, 0}, "w", {1, 0}},
      {"w stops on an empty row", {"foo", "", "bar"}, {0, 0}, "w", {1, 0}},
      {"w on the last word does not move", {"foo bar"}, {0, 4}, "w", {0, 4}},
      {"e to the end of the word", {"foo bar"}, {0, 0}, "e e", {0, 6}},
      {"e on the last character does not move", {"foo"}, {0, 2}, "e", {0, 2}},
      {"b back to word starts", {"foo bar"}, {0, 5}, "b b", {0, 0}},
      {"b at the start stays", {"foo"}, {0, 0}, "b", {0, 0}},
      {"b over a row boundary", {"foo", "  bar"}, {1, 2}, "b", {0, 0}},
      {"a word does not go on across a soft wrap", {"abc", "def"}, {0, 0}, "e", {0, 2}, nullptr, {true}},
      {"3 w", {"a b c d"}, {0, 0}, "3 w", {0, 6}},
      // Paragraphs and brackets.
      {"} stops on the next empty row", para, {0, 0}, "}", {2, 0}},
      {"} on the last row stays", para, {4, 0}, "}", {4, 0}},
      {"{ back", para, {4, 1}, "{", {2, 0}},
      {"{ to the first row", para, {1, 0}, "{", {0, 0}},
      {"% to the matching bracket", {"f(a[b]c)"}, {0, 0}, "%", {0, 7}},
      {"% back", {"f(a[b]c)"}, {0, 7}, "%", {0, 1}},
      {"% across rows", {"{ x", "y }"}, {0, 0}, "%", {1, 2}},
      {"% without a partner stays", {"(ab"}, {0, 0}, "%", {0, 0}},
      // Search.
      {"lower case matches any case, down and wrapping", cases, {0, 0}, "/ f o o enter n n", {0, 0}},
      {"n after a search", cases, {0, 0}, "/ f o o enter n", {2, 4}},
      {"upper case matches only that case", cases, {1, 0}, "/ F o o enter", {0, 0}},
      {"? searches up and n keeps going up", cases, {2, 4}, "? f o o enter n", {0, 0}},
      {"N turns around", cases, {0, 0}, "/ f o o enter N", {0, 0}},
      {"a miss keeps the cursor and says so",
       cases,
       {1, 1},
       "/ z z enter",
       {1, 1},
       [](App& a, copyRec&) {
         EXPECT_EQ(a.cm->message, loc::CopyModeNotFound("zz"));
         // The query that missed is kept, not dropped, so it is what a later n or N would look
         // for.
         EXPECT_EQ(a.cm->query, "zz");
         EXPECT_FALSE(a.cm->searching);
       }},
      {"n without a query does nothing", cases, {1, 1}, "n N", {1, 1}},
      {"esc keeps the old query and the new direction",
       cases,
       {0, 0},
       "/ f o o enter ? b a esc n",
       {0, 0},
       [](App& a, copyRec&) { EXPECT_EQ(a.cm->query, "foo"); }},
      {"backspace edits, then closes the empty prompt",
       cases,
       {0, 0},
       "/ b x backspace",
       {0, 0},
       [](App& a, copyRec&) {
         // One backspace has turned "bx" into "b". The next one empties the prompt, and the one
         // after that has to close it.
         EXPECT_EQ(a.cm->editing, "b");
         a.copyKey("backspace");
         a.copyKey("backspace");
         EXPECT_FALSE(a.cm->searching);
       }},
      {"space and other keys in the prompt",
       cases,
       {0, 0},
       "/ r space f up enter",
       {2, 2},
       [](App& a, copyRec&) { EXPECT_EQ(a.cm->query, "r f"); }},
      {"ctrl+l clears the highlights", cases, {0, 0}, "/ f o o enter ctrl+l n", {1, 0},
       [](App& a, copyRec&) { EXPECT_EQ(a.cm->query, ""); }},
      // Selections and copying.
      {"v selects characters", {"abc"}, {0, 0}, "v l", {0, 1}, visual(visualChars)},
      {"the same key again ends it", {"abc"}, {0, 0}, "v v", {0, 0}, visual(visualNone)},
      {"another kind switches, the anchor stays",
       {"abc", "def"},
       {0, 1},
       "v j V",
       {1, 1},
       [](App& a, copyRec&) {
         EXPECT_EQ(a.cm->visual, visualLines);
         // V selects whole rows, yet the anchor's column is kept, so changing to a kind that uses
         // columns still finds it.
         EXPECT_EQ(std::make_pair(a.cm->ay, a.cm->ax), std::make_pair(0, 1));
       }},
      {"o swaps cursor and anchor", {"abcdef"}, {0, 1}, "v l l o", {0, 1},
       [](App& a, copyRec&) { EXPECT_EQ(a.cm->ax, 3); }},
      {"y copies characters across rows", {"abc", "def"}, {0, 1}, "v j y", {1, 1}, copied("bc\nde")},
      {"c copies too", {"abc"}, {0, 0}, "v $ c", {0, 2}, copied("abc")},
      {"a soft-wrapped line comes out whole", {"abcd", "efgh"}, {0, 0}, "v j $ y", {1, 3}, copied("abcdefgh"), {true}},
      {"a block gives its rows", {"abcd", "efgh"}, {0, 0}, "ctrl+v j $ y", {1, 3}, copied("abcd\nefgh"), {true}},
      {"a block of columns", {"abcd", "efgh"}, {0, 1}, "ctrl+v j l y", {1, 2}, copied("bc\nfg")},
      {"lines drop trailing spaces and empty rows at the end",
       {"ab  ", "", "cd", ""},
       {0, 0},
       "V 3 j y",
       {3, 0},
       copied("ab\n\ncd")},
      {"y without a selection copies nothing", {"abc"}, {0, 0}, "y c", {0, 0}, nothingCopied},
      // Leaving.
      {"esc ends the selection only", {"abc"}, {0, 0}, "v esc", {0, 0},
       [](App& a, copyRec&) {
         EXPECT_EQ(a.cm->visual, visualNone);
         EXPECT_TRUE(a.later.empty());
       }},
      {"a second esc leaves", {"abc"}, {0, 0}, "v esc esc", {-1, -1}, left},
      {"q leaves during a selection", {"abc"}, {0, 0}, "v q", {-1, -1}, left},
      {"i leaves", {"abc"}, {0, 0}, "i", {-1, -1}, left},
  };
  // Each case on plain rows, and again on the same rows read from a history where one can
  // give them.
  for (const auto& [r, fromHistory] : [&] {
         // The pairs refer to the table's entries instead of copying them. That holds because rows
         // outlives the loop, and the returned vector itself lives until the loop ends.
         std::vector<std::pair<const row&, bool>> runs;
         for (const row& r : rows) {
           runs.emplace_back(r, false);
           if (historyCan(r.rows, r.wraps)) runs.emplace_back(r, true);
         }
         return runs;
       }()) {
    SCOPED_TRACE(r.name + ": " + r.keys + (fromHistory ? " (from a history)" : ""));
    // Without this a verb from an earlier copy would make nothingCopied fail, or satisfy the wait
    // in copied too early.
    log.clear();
    appDeps d;
    d.method = log.fn();
    // A new scene for each run, so that copied text, queued keys or a query cannot carry over from
    // the case before.
    testing::scene s(std::move(d), std::make_unique<copyRec>());
    // The cast holds because the scene was given a copyRec just above; the scene keeps it, and rec
    // only borrows it.
    auto& rec = static_cast<copyRec&>(*s.rec);
    rec.log = &log;
    testing::connectS1(s, daemon);
    openOn(*s.a, r.rows, r.wraps, r.at, r.shown, fromHistory);
    typeKeys(*s.a, r.keys);
    if (r.want.first >= 0) {
      ASSERT_TRUE(s.a->cm);
      EXPECT_EQ(std::make_pair(s.a->cm->cy, s.a->cm->cx), r.want);
    }
    if (r.check) r.check(*s.a, rec);
    if (s.a->cm) {
      // The invariants hold after every command.
      const copyMode& m = *s.a->cm;
      // The cursor's row lies in [top, top + shown), and the view does not start past the last
      // full page: for 40 rows with 10 shown top is at most 30, and with fewer rows than fit it is
      // 0.
      EXPECT_LE(m.top, m.cy);
      EXPECT_LT(m.cy, m.top + m.shown);
      EXPECT_LE(m.top, std::max(0, m.rowCount() - m.shown));
    }
  }
}
#pragma GCC diagnostic pop

// span depends on nothing but the mode's own rows, kind, cursor and anchor, so no app is needed
// and one copyMode is set anew for each case.
TEST(CopyMode, Spans) {
  copyMode m;
  m.rows = {U"abcd", U"", U"efgh"};
  m.wraps = {false, false, false};
  struct row {
    copyVisual kind;
    std::pair<int, int> cursor, anchor;
    // One (from, to, selected) per row, with to exclusive. Characters from (0, 1) to (2, 2) give 1
    // to 4, then 0 to 3 on the last row, as the end character belongs to the selection. The empty
    // row between gives 0 to 1, one cell to paint. A block over columns 1 and 3 gives 1 to 4 on
    // each row, even the empty one.
    std::vector<std::tuple<int, int, bool>> want;
  } rows[] = {
      {visualNone, {0, 1}, {2, 2}, {{0, 0, false}, {0, 0, false}, {0, 0, false}}},
      {visualChars, {2, 2}, {0, 1}, {{1, 4, true}, {0, 1, true}, {0, 3, true}}},
      {visualChars, {0, 2}, {0, 1}, {{1, 3, true}, {0, 0, false}, {0, 0, false}}},
      {visualLines, {0, 2}, {1, 0}, {{0, 4, true}, {0, 1, true}, {0, 0, false}}},
      {visualBlock, {0, 3}, {2, 1}, {{1, 4, true}, {1, 4, true}, {1, 4, true}}},
  };
  for (const auto& r : rows) {
    m.visual = r.kind;
    std::tie(m.cy, m.cx) = r.cursor;
    // The cases place the anchor both before and after the cursor; the spans must come out in
    // reading order either way.
    std::tie(m.ay, m.ax) = r.anchor;
    for (int y = 0; y < 3; ++y) EXPECT_EQ(m.span(y), r.want[static_cast<size_t>(y)]) << r.kind << " row " << y;
  }
}

// The two refusals come first and in this order, since each step adds just one of the things
// opening needs: a selected session, then a terminal for its focused pane.
APP_TEST(CopyMode, OpensOnTheFocusedPane) {
  testing::emulator lib;
  testing::scene s;
  App& a = *s.a;
  proto::Session ses;
  ses.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  ses.Panes = {p};
  ses.Focus = "p1";
  a.st.Sessions = {ses};

  a.openCopyMode();
  EXPECT_FALSE(a.cm) << "no session selected";
  a.selected = "s1";
  a.openCopyMode();
  EXPECT_FALSE(a.cm) << "no terminal";

  testing::fakeEntry(s, "p1");
  auto term = a.terms["p1"]->term;
  // Ten columns make the 13-character line below wrap into 10 and 3.
  term->Resize(10, 6);
  term->Feed("\x1b[31mred\x1b[0m text\r\n0123456789abc\r\n\r\n");
  a.openCopyMode();
  ASSERT_TRUE(a.cm);
  const copyMode& m = *a.cm;
  EXPECT_EQ(m.pane, "p1");
  EXPECT_EQ(m.cols, 10);
  EXPECT_FALSE(m.hist.empty());
  // The fed text ends in an empty line and the screen has six rows, but the blank rows at the end
  // are not counted: "red text" and the two halves of the long line remain.
  ASSERT_EQ(m.rowCount(), 3);
  EXPECT_EQ(m.row(0), U"red text");
  EXPECT_EQ(m.row(1), U"0123456789");
  EXPECT_EQ(m.row(2), U"abc");
  EXPECT_EQ(m.wraps, (std::vector<bool>{false, true, false}));
  ASSERT_EQ(m.anchors.size(), 3u);
  // Three styles cover the word "red". Colour code 31 is entry 1 of the palette, so the style read
  // back through the row's anchor must have that colour.
  EXPECT_EQ(stylesAt(m.hist, m.anchors[0], 3, *currentLooksOf(a)->light->term).at(0).fg,
            currentLooksOf(a)->light->term->Palette[1]);
  EXPECT_FALSE(m.dark);
  // After the last character of the last row that has one, until the first key.
  EXPECT_EQ(std::make_pair(m.cy, m.cx), std::make_pair(2, 3));
  // Three rows fit in the view, so it starts at the top. The 30 below is the size a mode has until
  // copyView measures its element.
  EXPECT_EQ(m.top, 0);
  EXPECT_EQ(m.shown, 30);
  EXPECT_EQ(m.message, loc::CopyModeHint());
  // The first key brings the column back onto the text: 3, just past "abc", becomes 2, on the c.
  a.copyKey("x");
  EXPECT_EQ(a.cm->cx, 2);

  // On the alternate screen the plain screen text stands in.
  term->Feed("\x1b[?1049h\x1b[Hfull screen   ");
  // Opening again replaces the mode. The 11 visible characters break at column 10 into "full
  // scree" and "n", and the blanks fed after them are dropped, so the cursor starts on row 1.
  a.openCopyMode();
  ASSERT_TRUE(a.cm);
  // With no history there are no anchors, and the view then draws these rows in default styles.
  EXPECT_TRUE(a.cm->hist.empty());
  EXPECT_TRUE(a.cm->anchors.empty());
  EXPECT_EQ(a.cm->rows[0], U"full scree");
  EXPECT_EQ(a.cm->rows[1], U"n");
  EXPECT_EQ(a.cm->cy, 1);

  // Dropping the pane's terminal ends copy mode on it.
  a.dropTerm("p1");
  EXPECT_FALSE(a.cm);
}

// A long history costs copy mode an anchor a row, never a style a character: the memory it
// holds besides the history's text is its rows' text and a record per row.
APP_TEST(CopyMode, AHistoryOfMegabytesKeepsNoStylePerCharacter) {
  testing::emulator lib;
  testing::scene s;
  App& a = *s.a;
  proto::Session ses;
  ses.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  ses.Panes = {p};
  ses.Focus = "p1";
  a.st.Sessions = {ses};
  a.selected = "s1";
  testing::fakeEntry(s, "p1");
  auto term = a.terms["p1"]->term;
  // One column wider than the 199-character lines, so each line stays one row and the character
  // count below is easy to predict.
  term->Resize(200, 40);
  term->SetScrollback(64 << 20);
  // Coloured lines of 199 characters: a style record each would be tens of megabytes.
  std::string line = "\x1b[32m" + std::string(99, 'g') + "\x1b[0m" + std::string(100, 'p') + "\r\n";
  std::string chunk;
  // 1000 lines of 210 bytes, fed 20 times: 20,000 lines or about 4.2 MB, of which 199 bytes a line
  // are visible text.
  for (int i = 0; i < 1000; i++) chunk += line;
  for (int i = 0; i < 20; i++) term->Feed(chunk);
  a.openCopyMode();
  ASSERT_TRUE(a.cm);
  const copyMode& m = *a.cm;
  // Well under the 20,000 lines fed, so the check does not depend on exactly how many the terminal
  // kept.
  ASSERT_GT(m.rowCount(), 10000) << "the history was kept";
  EXPECT_EQ(m.anchors.size(), static_cast<size_t>(m.rowCount()));
  size_t chars = 0;
  for (int y = 0; y <= m.last(); ++y) chars += static_cast<size_t>(m.len(y));
  // A row has 199 characters, so dividing by 50 allows an anchor just under four times the size of
  // one style.
  EXPECT_LT(m.anchors.size() * sizeof(styleAnchor), chars * sizeof(cellStyle) / 50)
      << "a record a row is far below one a character";
  // A row's styles come from its anchor when it is drawn.
  const vexa::terminal::Theme& th = *currentLooksOf(a)->light->term;
  // A row from the middle shows that an anchor is enough to start reading deep in the history, not
  // only at its beginning.
  const int y = m.rowCount() / 2;
  const styleRow st = stylesAt(m.hist, m.anchors[static_cast<size_t>(y)], m.row(y).size(), th);
  ASSERT_EQ(st.size(), m.row(y).size());
  EXPECT_EQ(st.front().fg, th.Palette[2]);
  // The row's last character comes after the reset, so it has no colour of its own, which an empty
  // Color stands for.
  EXPECT_EQ(st.back().fg, vexa::ui::Color{});
}

// A 200 MiB history: copy mode keeps the history's text and a small record a row, never the
// rows' characters, and still reads, moves, finds and copies anywhere in it.
APP_TEST(CopyMode, A200MiBHistoryKeepsNoRowText) {
  testing::scene s;
  App& a = *s.a;
  const size_t want = size_t{200} << 20;
  std::string h;
  // The spare room takes the overshoot of the loop, less than one 191-byte line, and the last line
  // added afterwards, so the big string does not have to grow and be copied.
  h.reserve(want + 4096);
  std::string line = "\x1b[32mgreen\x1b[0m " + std::string(156, 'x') + " \x1b[1;31m{tail}\x1b[0m\r\n";
  while (h.size() < want) h += line;
  // Exact, because h holds nothing but whole lines here; it has to be counted before the needle is
  // added.
  const size_t lines = h.size() / line.size();
  h += "the needle (last line)\r\n";
  auto m = std::make_unique<copyMode>();
  m->pane = "p1";
  m->cols = 80;
  m->setHistory(std::move(h), *currentLooksOf(a)->light->term);
  // 169 characters a line: rows of 80, 80 and 9.
  ASSERT_EQ(m->rowCount(), static_cast<int>(lines * 3 + 1));
  EXPECT_TRUE(m->rows.empty()) << "no row's text is kept";
  // Capacities, not sizes, so memory reserved but unused counts too. The wrap flags are packed
  // bits, hence the division by 8.
  const size_t perRow = (m->anchors.capacity() * sizeof(styleAnchor) + m->lens.capacity() * sizeof(uint32_t) +
                         m->wraps.capacity() / 8) /
                        static_cast<size_t>(m->rowCount());
  EXPECT_LE(perRow, 64u) << "a row of 80 characters would take 320 bytes as text";
  // Row 0 takes "green " and 74 of the 156 x, row 1 the next 80, and the last 2 start row 2.
  EXPECT_EQ(m->row(1), std::u32string(80, U'x'));
  EXPECT_EQ(m->row(2), U"xx {tail}");
  EXPECT_EQ(m->row(m->last()), U"the needle (last line)");
  EXPECT_EQ(m->wraps[0], true);
  // The third row ends at the line's own line break, so it does not go on in the next, unlike the
  // first.
  EXPECT_EQ(m->wraps[2], false);
  m->cy = m->last();
  m->cx = 0;
  a.cm = std::move(m);
  // Up to the row before, a bracket's partner, a search back and a copy.
  typeKeys(a, "k $ %");
  // "k" goes to the row above the needle, "xx {tail}"; "$" puts the cursor on the closing bracket
  // at column 8 and "%" on its partner at 3.
  EXPECT_EQ(std::make_pair(a.cm->cy, a.cm->cx), std::make_pair(a.cm->last() - 1, 3));
  typeKeys(a, "0 v $ y");
  EXPECT_EQ(a.copyText, "xx {tail}");
  a.cm->query = "green";
  ASSERT_TRUE(a.cm->search(true));
  // The search goes up from the third row of the last coloured line, and "green" starts that
  // line's first row, two further up.
  EXPECT_EQ(std::make_pair(a.cm->cy, a.cm->cx), std::make_pair(a.cm->last() - 3, 0));
  const styleRow st = stylesAt(a.cm->hist, a.cm->anchors[static_cast<size_t>(a.cm->cy)], 5,
                               *currentLooksOf(a)->light->term);
  EXPECT_EQ(st.at(0).fg, currentLooksOf(a)->light->term->Palette[2]);
  // The first row, a whole history away.
  typeKeys(a, "g g");
  EXPECT_EQ(a.cm->cy, 0);
  EXPECT_EQ(a.cm->row(0).substr(0, 6), U"green ");
}

// Keys kept while the leader's action opened copy mode land in copy mode, which also stands
// in for the pane as the place the key owner gives focus to.
APP_TEST(CopyMode, KeptKeysLandInCopyMode) {
  testing::scene s;
  App& a = *s.a;
  proto::Session ses;
  ses.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  ses.Panes = {p};
  ses.Focus = "p1";
  a.st.Sessions = {ses};
  a.selected = "s1";
  // Asked before and after opening, as the same target has to resolve to the pane's element first
  // and to copy mode's own afterwards.
  EXPECT_EQ(a.targetRef(a.keyTarget()), &a.ref("p1"));
  openOn(a, numbered(5), {}, {4, 0}, 30);
  EXPECT_EQ(a.targetRef(a.keyTarget()), &a.cm->ref);
  // Letter key codes follow each other, so v is KeyA plus 21. Its text is empty because a ctrl
  // chord comes as a key, while k and l come as text.
  const auto ctrlV = keptKey(vexa::ui::ModCtrl, static_cast<vexa::ui::Key>(vexa::ui::KeyA + ('v' - 'a')), "", 2);
  a.replayPane("p1", {keptKey(0, vexa::ui::KeyUnknown, "k", 1), ctrlV, keptKey(0, vexa::ui::KeyUnknown, "l", 3)});
  ASSERT_TRUE(a.cm);
  // "k" takes the cursor from row 4 to 3 and "l" from column 0 to 1, with ctrl+v starting the
  // block in between, so the kept keys ran in their order.
  EXPECT_EQ(std::make_pair(a.cm->cy, a.cm->cx), std::make_pair(3, 1));
  EXPECT_EQ(a.cm->visual, visualBlock);
  // esc ends the block, q leaves, and the key after it is the pane's again.
  a.replayPane("p1", {keptKey(0, vexa::ui::KeyEscape, "", 4), keptKey(0, vexa::ui::KeyUnknown, "q", 5),
                      keptKey(0, vexa::ui::KeyUnknown, "j", 6)});
  EXPECT_FALSE(a.cm);
  EXPECT_EQ(a.early["p1"], "j") << "kept for the pane, which has no terminal yet";
}

// "q" closes copy mode, but its view keeps the keyboard until the next frame and the pane's
// terminal takes it only after that: what is typed in between is kept, and reaches the pane
// once the terminal has the keyboard, before anything typed later.
APP_TEST(CopyMode, KeysTypedAsItClosesReachThePane) {
  testing::keyScene f;
  App& a = f.a;
  openOn(a, {"abc"}, {}, {0, 0}, 3);
  // openOn names the pane "p1", but the pane in this scene is "p", and keys kept at closing go to
  // the pane by name.
  a.cm->pane = "p";
  // Draws the view only while copy mode is open, so the first frame after "q" no longer has it.
  f.body = [&](vexa::ui::Context& c) {
    if (a.cm) a.copyView(c, ownLook(false)->pal);
  };
  f.frame();
  // Focus comes after a first frame because copyView binds the ref while drawing. The frames that
  // follow let the key owner settle, which koIdle confirms before anything is typed.
  a.cm->ref.Focus();
  f.frame();
  f.frame();
  ASSERT_TRUE(a.koIdle());

  f.win.text(vexa::ui::surface::TextInserted, "q");
  ASSERT_FALSE(a.cm);
  // No frame has run since "q", so the old view's handler still gets this event; it finds cm null
  // and passes the event to keepInput.
  f.win.text(vexa::ui::surface::TextInserted, "x");
  EXPECT_EQ(f.queued(), std::vector<std::string>{"x"}) << "kept, not lost with the closed view";
  f.paneShown = true;
  // The change of focus takes several frames; the limit of four makes a stuck one fail below
  // instead of looping forever.
  for (int i = 0; i < 4 && !a.koIdle(); ++i) f.frame();
  EXPECT_TRUE(a.koIdle());
  EXPECT_TRUE(f.queued().empty());
  EXPECT_EQ(a.early["p"], "x") << "landed in the pane";
  EXPECT_EQ(a.paneTarget().pane, "p");
}

}  // namespace
}  // namespace dravo::app
