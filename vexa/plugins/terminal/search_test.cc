#include <gtest/gtest.h>

#include <cstdio>

#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

class Searching : public ViewTest {
 protected:
  // Frames until the search completes.
  SearchStatus settle() {
    for (int i = 0; i < 1000 && t->SearchStatus().Searching; ++i) v->sync(in());
    return t->SearchStatus();
  }
  view::frameInput in() {
    view::frameInput f;
    f.now = clock.Now();
    return f;
  }
  uint64_t offset() {
    auto lock = access::lock(*t);
    return access::emulator(*t)->Scrollbar().Offset;
  }
};

TEST_F(Searching, NoMatchAndTheFirstMatchSelectedOnce) {
  Options o;
  std::vector<SearchStatus> told;
  o.OnSearch = [&](const SearchStatus& s) { told.push_back(s); };
  open(o);
  ui::Rect r = fit(20, 4);
  t->Feed("needle early\r\n");
  for (int i = 0; i < 30; ++i) t->Feed("filler " + std::to_string(i) + "\r\n");
  t->Feed("needle late\r\n");
  paint(r);
  uint64_t bottom = offset();
  t->Search("absent");
  SearchStatus s = settle();
  EXPECT_EQ(s, (SearchStatus{"absent", 0, 0, false}));
  EXPECT_EQ(offset(), bottom);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), s);
  // A match is picked once without SearchNext; a visible one does not move the view.
  t->Search("needle");
  s = settle();
  EXPECT_EQ(s.Total, 2);
  EXPECT_GT(s.Selected, 0);
  int first = s.Selected;
  uint64_t at = offset();
  t->SearchNext();
  EXPECT_NE(t->SearchStatus().Selected, first);
  settle();
  v->sync(in());
  EXPECT_NE(t->SearchStatus().Selected, first);  // stepping is not undone by new frames
  EXPECT_TRUE(offset() != at || at == bottom);
  // The same text again keeps the selected match; EndSearch forgets it.
  int now = t->SearchStatus().Selected;
  t->Search("needle");
  EXPECT_EQ(t->SearchStatus().Selected, now);
  t->EndSearch();
  EXPECT_EQ(t->SearchStatus(), SearchStatus{});
  paint(r);
  EXPECT_TRUE(v->matches.empty());
}

// A new text starts over: nothing selected until its own first match is picked and shown.
TEST_F(Searching, ANewTextResetsTheSelectionAndPicksAgain) {
  open();
  ui::Rect r = fit(20, 4);
  t->Feed("alpha here\r\n");
  for (int i = 0; i < 40; ++i) t->Feed("filler " + std::to_string(i) + "\r\n");
  t->Feed("omega here\r\n");
  paint(r);
  const uint64_t bottom = offset();
  t->Search("omega");
  ASSERT_EQ(settle(), (SearchStatus{"omega", 1, 1, false}));
  EXPECT_EQ(offset(), bottom) << "a visible match does not move the view";
  t->Search("alpha");
  EXPECT_EQ(t->SearchStatus(), (SearchStatus{"alpha", 0, 0, true}));
  EXPECT_EQ(settle(), (SearchStatus{"alpha", 1, 1, false}));
  EXPECT_LT(offset(), bottom) << "the new text's match far up is brought into view";
}

// Each match picked, far up in the history or back at the bottom, is scrolled into view.
TEST_F(Searching, ThePickedMatchsRowIsInView) {
  open();
  ui::Rect r = fit(20, 4);
  t->Feed("needle one\r\n");
  for (int i = 0; i < 60; ++i) t->Feed("filler " + std::to_string(i) + "\r\n");
  t->Feed("needle two\r\n");
  for (int i = 0; i < 60; ++i) t->Feed("more " + std::to_string(i) + "\r\n");
  paint(r);
  const uint64_t bottom = offset();
  auto selectedInView = [&] {
    paint(r);
    for (const matchSpan& m : v->matches) {
      if (m.selected) return m.y >= 0 && m.y < 4;
    }
    return false;
  };
  t->Search("needle");
  SearchStatus s = settle();
  ASSERT_EQ(s.Total, 2);
  EXPECT_TRUE(selectedInView()) << "the first pick";
  EXPECT_LT(offset(), bottom) << "the view left the bottom for it";
  std::vector<uint64_t> at{offset()};
  for (int step = 0; step < 2; ++step) {
    t->SearchNext();
    settle();
    EXPECT_TRUE(selectedInView()) << "after step " << step;
    at.push_back(offset());
  }
  EXPECT_NE(at[0], at[1]) << "the other match lies a screen away: the view moved";
  EXPECT_EQ(at[0], at[2]) << "and back";
}

TEST_F(Searching, AMatchWrappingBelowTheViewportPaintsToTheRowsEnd) {
  open();
  ui::Rect r = fit(10, 3);
  // "wrapword" starts at column 6 of the last visible row and wraps into the row below.
  t->Feed("one\r\ntwo\r\nthree wrapword");
  t->Search("wrapword");
  settle();  // the picked match is brought into view
  {
    auto lock = access::lock(*t);
    access::emulator(*t)->ScrollToTop();
  }
  paint(r);
  ASSERT_EQ(v->matches.size(), 1u) << v->matches.size();
  EXPECT_EQ(v->matches[0].y, 2);
  EXPECT_EQ(v->matches[0].x1, 9);
}

TEST_F(Searching, TotalAgreesWithGrepOnThePlainDump) {
  open();
  fit(40, 10);
  std::string seed;
  for (int i = 0; i < 200; ++i) seed += (i % 7 == 0 ? "cat dog cat " : "bird ") + std::to_string(i) + "\r\n";
  t->Feed(seed);
  t->Search("cat");
  SearchStatus s = settle();
  base::testutil::TempDir dir;
  std::string file = dir.path() + "/dump.txt";
  ASSERT_TRUE(base::WriteFile(file, t->Text()));
  FILE* p = ::popen(("grep -o cat " + file + " | wc -l").c_str(), "r");
  ASSERT_NE(p, nullptr);
  int n = -1;
  ASSERT_EQ(std::fscanf(p, "%d", &n), 1);
  ::pclose(p);
  EXPECT_EQ(s.Total, n);
  EXPECT_GT(n, 50);
}

}  // namespace
}  // namespace vexa::terminal
