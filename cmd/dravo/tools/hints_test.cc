// Screen hints: what the pattern finds on a row, the labels, typing a label, the spans of a
// labelled row, and opening hint mode on a terminal with and without anything to label.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "cmd/dravo/testing/verbs_test.h"
#include "cmd/dravo/tools/copymode.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

// Runs findHints over a row of UTF-8 text and keeps the matched texts, in the order found. The row
// number passed is 0 and positions are dropped, so the table in Matches checks what is matched and
// in which order, while columns and lengths have a check of their own.
std::vector<std::string> found(const std::string& row) {
  std::vector<std::string> out;
  for (const copyHint& h : findHints(base::utf8::ToRunes(row), 0)) out.push_back(h.text);
  return out;
}

TEST(Hints, Matches) {
  struct row {
    std::string text;
    std::vector<std::string> want;
  } rows[] = {
      {"see https://x.io/a(b) now", {"https://x.io/a"}},
      {"\"http://a.b/c\" and 'https://d.e' <https://q.r/s>", {"http://a.b/c", "https://d.e", "https://q.r/s"}},
      {"ftp://no.pe", {"/no.pe"}},
      {"~/src/app ./run.sh ../x /usr/bin", {"~/src/app", "./run.sh", "../x", "/usr/bin"}},
      {"a /b slash", {}},
      {"commit abc1234 and 0123456789abcdef0123456789abcdef01234567",
       {"abc1234", "0123456789abcdef0123456789abcdef01234567"}},
      {"ABC1234 abc123 0123456789abcdef0123456789abcdef012345678", {}},
      {"deadbeefcafe-x", {"deadbeefcafe"}},
      {"at 10.0.0.1:8080 or 192.168.1.20.", {"10.0.0.1:8080", "192.168.1.20"}},
      {"nothing here", {}},
  };
  // The table pins the edges of the pattern. Hex words match at 7 and at 40 digits, but not at 6
  // or 41 and not in capitals. "/b" is too short for a path. An address keeps its port but loses a
  // sentence's closing full stop, and a link stops before a bracket or quote.
  for (const auto& r : rows) EXPECT_EQ(found(r.text), r.want) << r.text;

  // Columns and lengths count characters, not bytes.
  auto hs = findHints(U"é → /tmp/ü", 4);
  // Stops the test here if nothing matched, because the lines below index hs[0].
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_EQ(hs[0].y, 4);
  // é, a space, → and a space stand before the slash, so the column is 4. Counted in UTF-8 bytes
  // it would be 7. The match ends before ü, which leaves the five characters of "/tmp/".
  EXPECT_EQ(hs[0].x, 4);
  EXPECT_EQ(hs[0].n, 5);
  EXPECT_EQ(hs[0].text, "/tmp/");
}

TEST(Hints, Labels) {
  EXPECT_TRUE(hintLabels(0).empty());
  // Up to 26 hints get one letter each. The positions checked here fit an alphabet that runs along
  // the keyboard rows, with q opening the second row at index 9 and m closing the third.
  auto one = hintLabels(26);
  EXPECT_EQ(one.front(), "a");
  EXPECT_EQ(one[1], "s");
  EXPECT_EQ(one[9], "q");
  EXPECT_EQ(one.back(), "m");
  // One hint more than the alphabet makes every label two letters long, so no label is the start
  // of another and a first letter can wait for its second. Index 26 is 1 * 26 + 0, which gives
  // "sa".
  auto two = hintLabels(27);
  EXPECT_EQ(two[0], "aa");
  EXPECT_EQ(two[1], "as");
  EXPECT_EQ(two[2], "ad");
  EXPECT_EQ(two[26], "sa");
  // Two letters give 26 * 26 = 676 labels, at indices 0 to 675. The 677th wraps round to the
  // first.
  auto many = hintLabels(677);
  EXPECT_EQ(many[675], "mm");
  EXPECT_EQ(many[676], "aa") << "labels repeat after 676";
}

// Hint mode over n addresses, one a row.
void hintsOver(App& a, int n) {
  // Builds the mode by hand instead of through openHints, so the key tests need no terminal with
  // text in it.
  auto m = std::make_unique<copyMode>();
  m->pane = "p1";
  m->rows.clear();
  m->wraps.clear();
  for (int i = 0; i < n; ++i) {
    m->rows.push_back(base::utf8::ToRunes("at /h" + std::to_string(i) + " x"));
    // Each row gets its own wrap flag, which keeps the two lists the same length.
    m->wraps.push_back(false);
  }
  auto labels = hintLabels(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto hs = findHints(m->rows[static_cast<size_t>(i)], i);
    // Counts on one match in each row: "at /h26 x" holds the path "/h26" and nothing else the
    // pattern takes. Hint i therefore lies on row i and carries label i, which is what ties the
    // typed letters to the expected text.
    hs[0].label = labels[static_cast<size_t>(i)];
    m->hints.push_back(hs[0]);
  }
  a.cm = std::move(m);
}

APP_TEST(Hints, Keys) {
  testing::quietDaemon daemon;
  testing::methodLog log;
  struct row {
    std::string name;
    int hints;
    std::vector<std::string> keys;
    std::string copied;  // empty: nothing chosen
    bool open = true;    // copy mode still open afterwards
    std::string typed;
  } rows[] = {
      {"a single letter chooses", 10, {"d"}, "/h2", false, ""},
      {"q leaves instead of choosing the tenth", 10, {"q"}, "", false, ""},
      {"esc leaves", 3, {"esc"}, "", false, ""},
      {"two letters choose", 27, {"s", "a"}, "/h26", false, ""},
      {"a first letter waits", 27, {"a"}, "", true, "a"},
      {"backspace takes it back", 27, {"a", "backspace"}, "", true, ""},
      {"a letter that starts no label starts again", 27, {"z"}, "", true, ""},
      {"other keys do nothing", 3, {"space", "enter", "up", "backspace", "é"}, "", true, ""},
      {"normal keys are not there", 3, {"v", "j"}, "", true, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The log outlives the rows of the table, so what an earlier row sent has to go before the
    // next one counts.
    log.clear();
    appDeps d;
    d.method = log.fn();
    testing::scene s(std::move(d));
    testing::connectS1(s, daemon);
    hintsOver(*s.a, r.hints);
    // With 10 hints, "d" is label 2 and picks "/h2". With 27 the labels have two letters, so "s"
    // and "a" pick index 26, "/h26". In that set labels start with a or s, which is why "z" leaves
    // nothing typed.
    for (const auto& k : r.keys) s.a->copyKey(k);
    EXPECT_EQ(static_cast<bool>(s.a->cm), r.open);
    EXPECT_EQ(s.a->copyText, r.copied);
    if (r.copied.empty()) {
      EXPECT_TRUE(log.sent().empty());
    } else {
      // The copied text reaches the daemon some time after the key, so the test waits for the call
      // before it compares the verb.
      ASSERT_TRUE(base::testutil::Eventually([&] { return !log.sent().empty(); }));
      const nlohmann::json want = {{"verb", "set-buffer"}, {"session", "s1"}, {"args", {{"data", r.copied}}}};
      EXPECT_EQ(testing::verbsSent(log.sent()), std::vector<nlohmann::json>{want});
    }
    if (!r.open) {
      EXPECT_FALSE(s.a->koIdle()) << "the keyboard goes back to the terminal, keys kept until it has it";
    } else {
      // The mode exists only in rows that leave it open, so its fields are read in this branch
      // alone.
      EXPECT_EQ(s.a->cm->typed, r.typed);
      EXPECT_EQ(s.a->cm->visual, visualNone);
    }
  }

  // The spans of a labelled row: the label over the match's first letters, the rest of the
  // match lit, and labels the typed letters rule out shown plain.
  testing::scene s;
  // 27 hints are the fewest that give two-letter labels, which lets one typed letter rule some out
  // and keep others.
  hintsOver(*s.a, 27);
  const palette pal = ownLook(false)->pal;
  auto spans = s.a->cm->hintSpans(0, pal);
  // Row 0 is "at /h0 x" with the label "aa". The label covers "/h", so the spans are the text
  // before, the label, the "0" left of the match, and the text after.
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0].Text, "at ");
  EXPECT_EQ(spans[1].Text, "aa");
  EXPECT_EQ(spans[1].Color, pal.accentInk);
  EXPECT_EQ(spans[1].Background, pal.accentFill);
  EXPECT_EQ(spans[1].Weight, 700);
  EXPECT_EQ(spans[2].Text, "0");
  EXPECT_EQ(spans[2].Background, pal.attention.Alpha(0.3f));
  EXPECT_EQ(spans[3].Text, " x");
  EXPECT_EQ(spans[3].Background, vexa::ui::Color{});
  // "s" rules out "aa", so row 0 shows its path whole again and falls to three spans. Row 26 keeps
  // both letters of "sa", the typed one included.
  s.a->copyKey("s");
  spans = s.a->cm->hintSpans(0, pal);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[1].Text, "/h0");
  EXPECT_EQ(spans[1].Background, vexa::ui::Color{});
  EXPECT_EQ(s.a->cm->hintSpans(26, pal)[1].Text, "sa");
}

APP_TEST(Hints, Opening) {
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
  term->Resize(40, 50);

  // A row without a match: hint mode stays closed and a toast says why.
  term->Feed("nothing to see\r\n");
  a.openHints();
  EXPECT_FALSE(a.cm);
  EXPECT_EQ(a.pendingToast.last(), loc::CopyModeNoHints());
  // Cleared so that the check for an empty toast further down speaks for the second opening alone.
  a.pendingToast.clear();

  // Only the last 30 rows are labelled.
  term->Feed("old /far/away\r\n");
  // "nothing to see" is row 0 and the old path row 1, so these lines fill rows 2 to 31. The last
  // 30 rows with text begin at row 2, which leaves "/far/away" one row outside and puts "~/near"
  // on row 31.
  for (int i = 0; i < 30; ++i) term->Feed("row " + std::to_string(i) + (i == 29 ? " see ~/near" : "") + "\r\n");
  a.openHints();
  ASSERT_TRUE(a.cm);
  ASSERT_EQ(a.cm->hints.size(), 1u);
  EXPECT_EQ(a.cm->hints[0].text, "~/near");
  EXPECT_EQ(a.cm->hints[0].label, "a");
  EXPECT_EQ(a.cm->hints[0].y, 31);
  EXPECT_EQ(a.cm->top, 2);
  EXPECT_EQ(a.cm->message, loc::CopyModeHintsHint());
  EXPECT_TRUE(a.pendingToast.empty());
  // One hint has a one-letter label, so this key chooses it, closes the mode and copies the text.
  a.copyKey("a");
  EXPECT_FALSE(a.cm);
  EXPECT_EQ(a.copyText, "~/near");
}

}  // namespace
}  // namespace dravo::app
