/*
 * Checks the key table, the switch that turns keys on, the routing and the step arithmetic through
 * the functions in keys.h. The tests are table-driven: each case holds an input and the whole
 * expected answer, and a loop compares them. The small builders at the top assemble expected
 * lookDo values without using the builders in keys.cc, so an error there can't hide in both sides
 * of a comparison.
 */
#include "internal/dravo/preview/keys.h"

#include <gtest/gtest.h>

namespace dravo::preview {
namespace {

using T = lookTarget;
using H = lookHow;

// Fields not set here keep the defaults of lookDo, which is how the expected values say that a
// route must leave them alone.
lookDo d(T t, H h, int dir = 0) {
  lookDo x;
  x.target = t;
  x.how = h;
  x.dir = dir;
  return x;
}
lookDo seek(int64_t ms) {
  lookDo x = d(T::Film, H::Seek);
  x.ms = ms;
  return x;
}
lookDo scroll(T t, H h, double dx, double dy) {
  lookDo x = d(t, h);
  x.dx = dx;
  x.dy = dy;
  return x;
}
// The ms argument matters only for films, whose edge carries a position; for other targets it must
// stay 0.
lookDo edge(T t, bool end, int64_t ms = 0) {
  lookDo x = d(t, H::Edge);
  x.end = end;
  x.ms = ms;
  return x;
}
lookDo zoom(T t, double k) {
  lookDo x = d(t, H::Zoom);
  x.k = k;
  return x;
}

// The braces fill key, shift, ctrl and cmd in that order, so {"d", false, true} is ctrl+d and
// {"0", false, false, true} is cmd+0. The nullopt cases show that a modifier must match exactly: a
// semicolon without shift and j with ctrl belong to no row.
TEST(Keys, ChordsToRows) {
  struct Case {
    lookChord chord;
    std::optional<lookKey> key;
  } cases[] = {
      {{"v"}, lookKey::NextView},         {{"v", true}, lookKey::PrevView},
      {{"f"}, lookKey::Full},             {{"j", true}, lookKey::SeekOn},
      {{"Down", true}, lookKey::SeekOn},  {{"k", true}, lookKey::SeekBack},
      {{"d", false, true}, lookKey::HalfOn}, {{"PageDown"}, lookKey::HalfOn},
      {{"d"}, lookKey::HalfOn},           {{"u"}, lookKey::HalfBack},
      {{"PageUp"}, lookKey::HalfBack},    {{"g"}, lookKey::Start},
      {{"Home"}, lookKey::Start},         {{"g", true}, lookKey::End},
      {{"End"}, lookKey::End},            {{"="}, lookKey::ZoomIn},
      {{"=", true}, lookKey::ZoomIn},     {{"=", false, false, true}, lookKey::ZoomIn},
      {{"-"}, lookKey::ZoomOut},          {{"0", false, false, true}, lookKey::ZoomFit},
      {{"z"}, lookKey::FitPage},          {{"t"}, lookKey::Strip},
      {{"j"}, lookKey::LineOn},           {{"Up"}, lookKey::LineBack},
      {{"h"}, lookKey::ColumnLeft},       {{"Right"}, lookKey::ColumnRight},
      {{"Space"}, lookKey::Space},        {{";", true}, lookKey::GoTo},
      {{"/"}, lookKey::Find},             {{"f", false, false, true}, lookKey::Find},
      {{"n"}, lookKey::FindNext},         {{"n", true}, lookKey::FindPrev},
      {{"w"}, lookKey::Wrap},             {{";"}, std::nullopt},
      {{"j", false, true}, std::nullopt}, {{"x"}, std::nullopt},
  };
  // The key and its shift flag are printed on failure, since j and shift+j would otherwise look
  // alike.
  for (const Case& c : cases) EXPECT_EQ(lookKeyFor(c.chord), c.key) << c.chord.key << c.chord.shift;
  // Every row has a chord and no chord is in two rows.
  std::vector<lookChord> seen;
  for (const lookKeyRow& row : lookKeyTable()) {
    EXPECT_FALSE(row.chords.empty());
    for (const lookChord& c : row.chords) {
      // A chord is looked up before it is added, so a repeat is caught both within a row and
      // across rows. It matters because lookKeyFor stops at the first row that matches.
      EXPECT_EQ(std::find(seen.begin(), seen.end(), c), seen.end()) << c.key;
      seen.push_back(c);
    }
  }
}

TEST(Keys, WhenTheyAct) {
  EXPECT_FALSE(lookKeysOn(false, 10, LookView::Preview));
  EXPECT_TRUE(lookKeysOn(true, 10, LookView::Preview));
  // The two Source sizes, 1 MiB and 20 MiB, must lie on either side of editorMax; moving that
  // limit past one of them breaks this test.
  EXPECT_FALSE(lookKeysOn(true, int64_t{1} << 20, LookView::Source));
  EXPECT_TRUE(lookKeysOn(true, int64_t{20} << 20, LookView::Source));
}

// Each snapshot sets just the flags its case needs, so a route that tests the wrong flag returns
// an empty action and fails.
TEST(Keys, Routes) {
  lookScreens pdf;
  pdf.pdf = true;
  lookScreens gif;
  gif.picture = true;
  // Stepping frames needs more than one frame and playing needs the player flag, so the animation
  // sets both; the still picture has neither.
  gif.frames = 12;
  gif.player = true;
  lookScreens still;
  still.picture = true;
  lookScreens zoomed = still;
  zoomed.zoomed = true;
  lookScreens film;
  film.film = true;
  film.filmFacts = true;
  // Chosen so that a twentieth is a round 5000 ms, the offset expected from the seek and
  // half-screen keys.
  film.durationMs = 100000;
  // A film record without facts: seeking must do nothing, but the strip key must still work.
  lookScreens loadingFilm;
  loadingFilm.film = true;
  lookScreens md;
  md.markdown = true;
  lookScreens table;
  table.table = true;
  lookScreens json;
  json.json = true;
  lookScreens archive;
  archive.archive = true;
  lookScreens font;
  font.font = true;
  lookScreens big;
  big.big = true;
  big.view = LookView::Source;
  lookScreens bigSearched = big;
  bigSearched.search = true;
  lookScreens hex;
  hex.hex = true;
  hex.view = LookView::Hex;
  lookScreens pdfSource = pdf;
  // The view is Details despite the variable's name. The half-screen key still reaches the PDF
  // there, while line, page and fit steps don't.
  pdfSource.view = LookView::Details;
  // The previous-match key is expected as FindNext with back set, which the builder d can't
  // express.
  lookDo fb = d(T::Big, H::FindNext);
  fb.back = true;
  struct Case {
    const char* name;
    lookScreens s;
    lookKey key;
    lookDo want;
  } cases[] = {
      {"v", md, lookKey::NextView, d(T::Look, H::View, 1)},
      {"V", md, lookKey::PrevView, d(T::Look, H::View, -1)},
      {"f", md, lookKey::Full, d(T::Look, H::Full)},
      {"J pdf", pdf, lookKey::SeekOn, d(T::PDF, H::Page, 1)},
      {"J gif", gif, lookKey::SeekOn, d(T::Picture, H::Frame, 1)},
      {"J film", film, lookKey::SeekOn, seek(5000)},
      {"K film", film, lookKey::SeekBack, seek(-5000)},
      {"J markdown", md, lookKey::SeekOn, d(T::Markdown, H::Half, 1)},
      {"J loading film", loadingFilm, lookKey::SeekOn, {}},
      {"J pdf details", pdfSource, lookKey::SeekOn, d(T::PDF, H::Half, 1)},
      {"d hex", hex, lookKey::HalfOn, d(T::Hex, H::Half, 1)},
      {"u big", big, lookKey::HalfBack, d(T::Big, H::Half, -1)},
      {"d table", table, lookKey::HalfOn, d(T::Table, H::Half, 1)},
      {"d json", json, lookKey::HalfOn, d(T::JSON, H::Half, 1)},
      {"d archive", archive, lookKey::HalfOn, d(T::Archive, H::Half, 1)},
      {"d font", font, lookKey::HalfOn, d(T::Font, H::Half, 1)},
      {"d film", film, lookKey::HalfOn, seek(5000)},
      {"d still", still, lookKey::HalfOn, {}},
      {"j hex", hex, lookKey::LineOn, d(T::Hex, H::Row, 1)},
      {"k big", big, lookKey::LineBack, d(T::Big, H::Row, -1)},
      {"j zoomed", zoomed, lookKey::LineOn, scroll(T::Picture, H::Pan, 0, 60)},
      {"j pdf", pdf, lookKey::LineOn, scroll(T::PDF, H::Scroll, 0, 60)},
      {"j film", film, lookKey::LineOn, seek(1000)},
      {"j table", table, lookKey::LineOn, d(T::Table, H::Row, 1)},
      {"k markdown", md, lookKey::LineBack, scroll(T::Markdown, H::Scroll, 0, -60)},
      {"j font", font, lookKey::LineOn, scroll(T::Font, H::Scroll, 0, 60)},
      {"j gif", gif, lookKey::LineOn, d(T::Picture, H::Frame, 1)},
      {"j json", json, lookKey::LineOn, {}},
      {"j archive", archive, lookKey::LineOn, {}},
      {"j pdf details", pdfSource, lookKey::LineOn, {}},
      {"h zoomed", zoomed, lookKey::ColumnLeft, scroll(T::Picture, H::Pan, -60, 0)},
      {"l film", film, lookKey::ColumnRight, seek(1000)},
      {"l pdf", pdf, lookKey::ColumnRight, scroll(T::PDF, H::Scroll, 60, 0)},
      {"l big", big, lookKey::ColumnRight, {}},
      {"g hex", hex, lookKey::Start, edge(T::Hex, false)},
      {"G big", big, lookKey::End, edge(T::Big, true)},
      {"G pdf", pdf, lookKey::End, edge(T::PDF, true)},
      {"G film", film, lookKey::End, edge(T::Film, true, 100000)},
      {"g film", film, lookKey::Start, edge(T::Film, false, 0)},
      {"G table", table, lookKey::End, edge(T::Table, true)},
      {"g markdown", md, lookKey::Start, edge(T::Markdown, false)},
      {"G json", json, lookKey::End, edge(T::JSON, true)},
      {"G archive", archive, lookKey::End, edge(T::Archive, true)},
      {"G gif", gif, lookKey::End, d(T::Picture, H::Frame, 0)},
      {"G font", font, lookKey::End, {}},
      {"+ pdf", pdf, lookKey::ZoomIn, zoom(T::PDF, 1.25)},
      {"- picture", still, lookKey::ZoomOut, zoom(T::Picture, 0.8)},
      {"0 font", font, lookKey::ZoomFit, zoom(T::Font, 0)},
      {"+ big", big, lookKey::ZoomIn, {}},
      {"z pdf", pdf, lookKey::FitPage, d(T::PDF, H::Fit)},
      {"z pdf details", pdfSource, lookKey::FitPage, {}},
      {"t film", loadingFilm, lookKey::Strip, d(T::Film, H::Strip)},
      {"t pdf", pdf, lookKey::Strip, {}},
      {"space gif", gif, lookKey::Space, d(T::Picture, H::Play)},
      {"space still", still, lookKey::Space, {}},
      {": pdf", pdf, lookKey::GoTo, d(T::PDF, H::GoTo)},
      {": big", big, lookKey::GoTo, d(T::Big, H::GoTo)},
      {": md", md, lookKey::GoTo, {}},
      {"/ big", big, lookKey::Find, d(T::Big, H::Find)},
      {"/ pdf", pdf, lookKey::Find, {}},
      {"n big", big, lookKey::FindNext, {}},
      {"n searched", bigSearched, lookKey::FindNext, d(T::Big, H::FindNext)},
      {"N searched", bigSearched, lookKey::FindPrev, fb},
      {"w big", big, lookKey::Wrap, d(T::Big, H::Wrap)},
      {"w md", md, lookKey::Wrap, {}},
  };
  // The comparison covers every field of lookDo, so a stray dir, ms or scroll offset fails a case
  // even when target and how are right. An expected {} means the key must do nothing.
  for (const Case& c : cases) EXPECT_EQ(lookRoute(c.s, c.key), c.want) << c.name;
}

TEST(Keys, Steps) {
  EXPECT_EQ(lookHalfRow(100, 140, 1), 120);
  EXPECT_EQ(lookHalfRow(100, 140, -1), 80);
  // An empty list, whose last row is -1: the step must be 0 rather than negative.
  EXPECT_EQ(lookHalfRow(0, -1, 1), 0);
  // Half of 35 rows back from row 5 would be row -12, so the result is held at 0.
  EXPECT_EQ(lookHalfRow(5, 40, -1), 0);
  EXPECT_EQ(lookTableHalfRow(0, 30, -1), 0);  // PageUp at the top stays at row 0
  EXPECT_EQ(lookTableHalfRow(10, 30, 1), 20);
  EXPECT_DOUBLE_EQ(lookFontSize(0, 0.8), 0.8);
  // Starting from automatic, the sizes run 0.8, 0.64, 0.512 and then 0.5, because 0.4096 is below
  // the lower bound. The fifth step stays at 0.5.
  double s = 0;
  for (int i = 0; i < 5; ++i) s = lookFontSize(s, 0.8);
  EXPECT_DOUBLE_EQ(s, 0.5);
  // 3.5 times 1.25 is 4.375, cut to the upper bound of 4.
  EXPECT_DOUBLE_EQ(lookFontSize(3.5, 1.25), 4);
  // A factor of 0 returns to automatic whatever the size was.
  EXPECT_DOUBLE_EQ(lookFontSize(2, 0), 0);
}

}  // namespace
}  // namespace dravo::preview
