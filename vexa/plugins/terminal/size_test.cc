// Grid sizes in both regimes, the connection's side channels, theme changes with their
// scheme reports, the render hold, clearing and zoom.

#include <gtest/gtest.h>

#include "vexa/plugins/terminal/session_test.h"

namespace vexa::terminal {
namespace {

// Walks a grid from the view to the connection. Both Resize and the view's own resize path set the
// size, and the connection hears of a grid only when it changes.
TEST_F(Session, TheViewDecidesTheGridUnlessTheFarSideDoes) {
  auto conn = pair<GridConn>();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  auto calls = [&] {
    std::lock_guard lock(conn->mu);
    return conn->calls;
  };
  // A grid of zero is raised to one in both directions, and the raised size is also what the
  // connection is told.
  t->Resize(0, 0);
  EXPECT_EQ(t->Size(), std::make_pair(1, 1));
  // Waits for the first call to arrive before resizing again, because the exact list checked below
  // needs both sizes to have been sent.
  ASSERT_TRUE(base::testutil::Eventually([&] { return calls().size() == 1; }));
  t->Resize(30, 10);
  t->Resize(30, 10);  // the same grid again changes nothing
  ASSERT_TRUE(base::testutil::Eventually([&] { return calls().back() == "resize 30x10"; }));
  {
    std::lock_guard lock(conn->mu);
    EXPECT_EQ(conn->calls, (std::vector<std::string>{"resize 1x1", "resize 30x10"}));
  }
  {
    auto lock = access::lock(*t);
    EXPECT_EQ(access::emulator(*t)->Size(), std::make_pair(30, 10));
  }
  // The view's grid, with a cell size of its own.
  access::viewResize(*t, {50, 20, 9, 18});
  EXPECT_EQ(access::size(*t), (gridSize{50, 20, 9, 18}));
  ASSERT_TRUE(t->Close());
}

TEST_F(Session, AConnectionWithBothChannelsGetsOnlyThePixelOne) {
  auto conn = pair<ChannelConn>();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  // ChannelConn can take a size with or without the cell size. The pixel form carries the grid as
  // well, so one call is enough and a plain resize beside it would fail the comparison.
  t->ResizePixels(100, 30, 10, 20);
  ASSERT_TRUE(base::testutil::Eventually([&] { return conn->seen().size() == 1; }));
  EXPECT_EQ(conn->seen(), std::vector<std::string>{"pixels 100x30 10x20"});
  ASSERT_TRUE(t->Close());
}

TEST_F(Session, WhenTheFarSideDecidesOnlyTheCellSizeIsTheViews) {
  auto conn = pair<ChannelConn>();
  Options o;
  o.Conn = conn;
  o.ResizeByConn = true;
  auto t = make(o);
  ASSERT_TRUE(t);
  // The view asks for 100x30, but the grid stays at the default 80x24 until the far side answers.
  // The 9x18 cell size is taken over at once, and the wanted grid goes out as a request.
  access::viewResize(*t, {100, 30, 9, 18});
  EXPECT_EQ(access::size(*t), (gridSize{80, 24, 9, 18}));
  ASSERT_TRUE(base::testutil::Eventually([&] { return conn->seen().size() == 1; }));
  access::viewResize(*t, {100, 30, 9, 18});  // asked once only
  access::viewResize(*t, {90, 30, 9, 18});
  ASSERT_TRUE(base::testutil::Eventually([&] { return conn->seen().back() == "pixels 90x30 9x18"; }));
  EXPECT_EQ(conn->seen(), (std::vector<std::string>{"pixels 100x30 9x18", "pixels 90x30 9x18"}));
  // The owner applies what the far side reports, and nothing goes back.
  t->Resize(90, 30);
  EXPECT_EQ(t->Size(), std::make_pair(90, 30));
  {
    auto lock = access::lock(*t);
    EXPECT_EQ(access::emulator(*t)->Size(), std::make_pair(90, 30));
  }
  EXPECT_EQ(conn->seen().size(), 2u);
  ASSERT_TRUE(t->Close());

  // Without a side channel the view decides even so.
  auto plain = pair();
  // The options still have ResizeByConn set, so only the kind of connection differs from the first
  // half.
  o.Conn = plain;
  auto u = make(o);
  ASSERT_TRUE(u);
  access::viewResize(*u, {100, 30, 9, 18});
  EXPECT_EQ(u->Size(), std::make_pair(100, 30));
  ASSERT_TRUE(u->Close());
}

// Output fed for the view's size waits for the view's first grid, and is then the same
// screen as output fed after that grid; later output goes in at once.
TEST_F(Session, OutputFedForTheViewsSizeWaitsForItsFirstGrid) {
  // At the 7 columns used below, "abcdef ghij" is 11 cells and wraps after the seventh, so with
  // "xy" it fills the three rows. In a grid of one column it would break after every letter, which
  // is why the text must not go in early.
  const std::string_view sample = "\x1b[31mabcdef\x1b[0m ghij\r\nxy";
  Options o;
  o.Conn = pair();
  o.Cols = o.Rows = 1;
  auto held = make(o);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Size(), std::make_pair(1, 1)) << "made at the grid asked for";
  held->FeedSized(sample);
  EXPECT_EQ(held->Text(), "") << "held until a view sizes the terminal";

  Options d;
  d.Conn = pair();
  auto direct = make(d);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->Size(), std::make_pair(80, 24));
  // For the first terminal this resize also releases the held text, so both emulators have seen
  // the sample at 7x3 when they are compared.
  for (auto* t : {held.get(), direct.get()}) access::viewResize(*t, {7, 3, 9, 18});
  direct->Feed(sample);
  EXPECT_NE(held->Text(), "");
  EXPECT_EQ(held->Snapshot(), direct->Snapshot());

  held->FeedSized("z");
  direct->Feed("z");
  EXPECT_EQ(held->Snapshot(), direct->Snapshot()) << "fed at once once sized";
  ASSERT_TRUE(held->Close());
  ASSERT_TRUE(direct->Close());
}

TEST_F(Session, OnlyTheLatestThemeIsSentWhileTheSenderIsBusy) {
  auto conn = pair<ChannelConn>();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  // The first two themes have the same content but are separate objects, so the final comparison
  // can tell which of them was sent.
  auto a = std::make_shared<Theme>(DarkTheme()), b = std::make_shared<Theme>(DarkTheme()),
       c = std::make_shared<Theme>(LightTheme());
  {
    std::lock_guard lock(conn->mu);
    // With the gate shut, the sender stays inside its first call. The next two themes then arrive
    // while it is busy, and the third replaces the second before that one is ever sent.
    conn->open = false;
  }
  access::themeConn(*t, a);
  ASSERT_TRUE(base::testutil::Eventually([&] {
    std::lock_guard lock(conn->mu);
    return conn->themes.size() == 1;
  }));
  access::themeConn(*t, b);
  access::themeConn(*t, c);
  {
    std::lock_guard lock(conn->mu);
    conn->open = true;
    conn->gate.notify_all();
  }
  ASSERT_TRUE(base::testutil::Eventually([&] {
    std::lock_guard lock(conn->mu);
    return conn->themes.size() == 2;
  }));
  std::lock_guard lock(conn->mu);
  EXPECT_EQ(conn->themes, (std::vector<ThemeRef>{a, c}));
  EXPECT_TRUE(conn->calls.empty()) << "no size was wanted";
}

// The program can ask with 996 or subscribe with mode 2031. Both are answered with 997, where 1
// stands for dark and 2 for light.
TEST_F(Session, AChangeOfSchemeIsReportedToProgramsThatAsk) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  auto light = std::make_shared<Theme>(LightTheme());
  auto dark = std::make_shared<Theme>(DarkTheme());
  auto dark2 = std::make_shared<Theme>(DarkTheme());
  t->UseTheme(light);  // the first theme changes no scheme
  t->Feed("\x1b[?996n");
  EXPECT_EQ(peerRead("\x1b[?997;2n"), "\x1b[?997;2n");
  got.clear();
  t->UseTheme(dark);  // not asked for yet
  t->Feed("\x1b[?2031h");
  t->UseTheme(light);
  t->UseTheme(light);
  t->UseTheme(dark2);
  t->UseTheme(dark);
  t->Feed("\x1b[?996n");
  // Three reports are due: 2 for the change to light, 1 for the change to dark2, and 1 for the
  // explicit question. The repeated light theme and the step from dark2 to dark keep the scheme
  // and add nothing.
  EXPECT_EQ(peerRead("\x1b[?997;1n\x1b[?997;1n"), "\x1b[?997;2n\x1b[?997;1n\x1b[?997;1n");
  EXPECT_EQ(access::current(*t), dark);
  // A null theme is ignored and does not clear the current one.
  t->UseTheme(nullptr);
  EXPECT_EQ(access::current(*t), dark);
  ASSERT_TRUE(t->Close());
}

TEST_F(Session, ClearScreenKeepsTheCursorLine) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  t->Resize(20, 6);
  // Nine lines and the prompt make ten rows, so in a grid of six rows four of them go to the
  // scrollback and the prompt stands on the last row.
  for (int i = 0; i < 9; ++i) t->Feed("line " + std::to_string(i) + "\r\n");
  t->Feed("prompt\x1b[6;3H");  // row 5, column 2 from 0
  {
    auto lock = access::lock(*t);
    ASSERT_EQ(access::emulator(*t)->Cursor(), std::make_pair(2, 5));
    ASSERT_GT(access::emulator(*t)->ScrollbackRows(), 0);
  }
  EXPECT_TRUE(t->ClearScreen());
  // The cursor's column survives the clearing as well: the X lands on column 2 and replaces the
  // "o" of "prompt".
  t->Feed("X");
  EXPECT_EQ(t->Text(), "prXmpt");
  {
    auto lock = access::lock(*t);
    EXPECT_EQ(access::emulator(*t)->ScrollbackRows(), 0);
  }
  // On the alternate screen there is nothing for ClearScreen to do, which it tells by returning
  // false.
  t->Feed("\x1b[?1049h");
  EXPECT_FALSE(t->ClearScreen());
  ASSERT_TRUE(t->Close());
}

TEST_F(Session, ScrollbackLimits) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  // A negative limit keeps no history at all, while zero selects the default.
  o.Scrollback = -1;
  auto t = make(o);
  ASSERT_TRUE(t);
  t->Resize(10, 3);
  for (int i = 0; i < 20; ++i) t->Feed("x\r\n");
  auto rows = [&] {
    auto lock = access::lock(*t);
    return access::emulator(*t)->ScrollbackRows();
  };
  EXPECT_EQ(rows(), 0);
  t->SetScrollback(0);  // the default limit
  // The cursor is already on the last row after the first loop, so each of these 20 line feeds
  // pushes out one row. From a fresh grid of three rows it would be 18.
  for (int i = 0; i < 20; ++i) t->Feed("x\r\n");
  EXPECT_EQ(rows(), 20);
  t->ClearScrollback();
  EXPECT_EQ(rows(), 0);
  ASSERT_TRUE(t->Close());
}

TEST_F(Session, SynchronizedOutputHoldsTheRenderState) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  t->Feed("\x1b[?2026h");
  EXPECT_TRUE(access::held(*t));
  t->Feed("\x1b[?2026l");
  EXPECT_FALSE(access::held(*t));
  ASSERT_TRUE(t->Close());
}

// Zoom is kept apart from the font as a size of its own, with 0 meaning that the font's size
// applies. Without a font size the steps start from 13, so a step of 2 gives 15.
TEST_F(Session, ZoomStepsFromTheFontSize) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  t->setDraw(seen->frame());
  t->zoom(2, false);
  EXPECT_EQ(access::fontSize(*t), 15);
  t->zoom(1, false);
  EXPECT_EQ(access::fontSize(*t), 16);
  // A step that is too large stops at 1, so it can't run into 0, which would read as no zoom.
  t->zoom(-100, false);
  EXPECT_EQ(access::fontSize(*t), 1);
  t->zoom(0, true);
  EXPECT_EQ(access::fontSize(*t), 0);
  Font f;
  f.Size = 20;
  t->SetFont(f);
  t->zoom(-2, false);
  EXPECT_EQ(access::fontSize(*t), 18);
  // Setting a font drops the zoom, even when the font is the same as before.
  t->SetFont(f);
  EXPECT_EQ(access::fontSize(*t), 0);
  // Five zoom calls and two SetFont calls each asked for one frame.
  EXPECT_EQ(seen->frames, 7);
  ASSERT_TRUE(t->Close());
}

TEST_F(Session, TheEmulatorAsksTheTerminalForItsSize) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  t->ResizePixels(100, 40, 7, 15);
  // The first query asks for the grid and the second for the pixels. Both replies put height
  // before width: 40 rows of 15 make 600, and 100 columns of 7 make 700.
  t->Feed("\x1b[18t\x1b[14t");
  EXPECT_EQ(peerRead("t\x1b[4;"), "\x1b[8;40;100t\x1b[4;600;700t");
  ASSERT_TRUE(t->Close());
}

}  // namespace
}  // namespace vexa::terminal

namespace vexa::terminal {
namespace {

TEST_F(Session, TheWindowsSchemePicksTheTheme) {
  auto own = std::make_shared<Theme>(LightTheme());
  auto ownDark = std::make_shared<Theme>(DarkTheme());
  struct Case {
    ThemeRef theme, dark;
    ThemeRef inLight, inDark;
  };
  // Theme alone serves both schemes. DarkTheme alone covers only the dark one and leaves light to
  // the built-in theme.
  const Case cases[] = {
      {nullptr, nullptr, builtinTheme(false), builtinTheme(true)},
      {own, nullptr, own, own},
      {nullptr, ownDark, builtinTheme(false), ownDark},
      {own, ownDark, own, ownDark},
  };
  for (const Case& c : cases) {
    auto conn = pair();
    Options o;
    o.Conn = conn;
    o.Theme = c.theme;
    o.DarkTheme = c.dark;
    auto t = make(o);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pickTheme(false), c.inLight);
    EXPECT_EQ(t->pickTheme(true), c.inDark);
    // The last pick was for a dark window, so that theme is the current one.
    EXPECT_EQ(access::current(*t), c.inDark);
    ASSERT_TRUE(t->Close());
  }
}

TEST_F(Session, AThemeIsAppliedOncePerChange) {
  auto conn = pair<ChannelConn>();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  t->Feed("\x1b[?2031h");
  t->pickTheme(true);
  // A program's colour stays until the theme changes again.
  t->Feed("\x1b]11;rgb:01/02/03\x1b\\");
  auto background = [&](bool defaults) {
    auto lock = access::lock(*t);
    return access::emulator(*t)->Colors(defaults).Background;
  };
  // Picking the same theme again must not apply it again, as that would overwrite the background
  // the program has just set.
  t->pickTheme(true);
  EXPECT_EQ(background(false), (vt::RGB{1, 2, 3}));
  t->pickTheme(false);
  t->pickTheme(false);
  EXPECT_EQ(background(true), (vt::RGB{255, 255, 255}));
  // The connection heard of each change, the program of the change of scheme.
  ASSERT_TRUE(base::testutil::Eventually([&] {
    std::lock_guard lock(conn->mu);
    return !conn->themes.empty() && conn->themes.back() == builtinTheme(false);
  }));
  EXPECT_EQ(peerRead("\x1b[?997;2n"), "\x1b[?997;2n");
  ASSERT_TRUE(t->Close());
}

}  // namespace
}  // namespace vexa::terminal
