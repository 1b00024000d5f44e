// The board drawn on a headless window: all seven columns when they fit, the edge buttons and
// the cursor's column when narrow, the rail form with its turned titles, Done folded, what a
// card shows of its holder, the edge buttons' steps, and a card dragged onto an edge.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/thread/boardwin_test.h"

namespace dravo::app::testing {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using json = nlohmann::json;

int columnsShown(boardWin& f) {
  int n = 0;
  for (std::string_view st : ckStages()) n += f.find(st) != nullptr ? 1 : 0;
  return n;
}

APP_TEST(BoardView, AllSevenFitOrTheCursorsColumnShows) {
  {
    boardWin f(1000);
    f.tasks(json::array());
    f.frames(3);
    ckBoard& b = *f.board();
    EXPECT_EQ(columnsShown(f), 7);
    EXPECT_FALSE(b.rail);
    EXPECT_EQ(f.find("edge-l"), nullptr);
    EXPECT_EQ(f.find("edge-r"), nullptr);
    EXPECT_FLOAT_EQ(b.width, 1000);
    EXPECT_FLOAT_EQ(f.find("todo")->Bounds().W, b.need(0).first) << "the spare goes to no empty column";
  }
  {
    boardWin f(150);
    f.tasks(json::array({taskJSON("V", "verify")}));
    ckBoard& b = *f.board();
    b.sel = "V";
    f.frames(3);
    EXPECT_EQ(columnsShown(f), 1);
    EXPECT_NE(f.find("verify"), nullptr) << "the cursor's column";
    ASSERT_NE(f.find("edge-l"), nullptr);
    ASSERT_NE(f.find("edge-r"), nullptr);
    EXPECT_EQ(f.shows("+3"), 2) << "three hidden on each side";
  }
}

APP_TEST(BoardView, TheRailForm) {
  boardWin f(800);
  f.tasks(json::array({taskJSON("A", "todo"), taskJSON("B", "doing"), taskJSON("C", "review"), taskJSON("D", "done")}));
  ckBoard& b = *f.board();
  b.opened["done-folded"] = true;
  f.frames(3);
  EXPECT_TRUE(b.rail);
  EXPECT_EQ(columnsShown(f), 7);
  // An empty column is a rail 40 wide whose title reads downwards, turned by the painter.
  ui::node* plan = f.find("plan");
  ASSERT_NE(plan, nullptr);
  EXPECT_FLOAT_EQ(plan->Bounds().W, 40);
  ui::node* title = f.find("title", plan);
  ASSERT_NE(title, nullptr);
  ui::node* text = title->first;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->ls.text, "Plan");
  const ui::Rect box = title->Bounds(), turned = text->Bounds();
  EXPECT_NEAR(turned.W, 20, 0.5f) << "turned a quarter";
  EXPECT_NEAR(turned.H, box.H, 0.5f);
  EXPECT_NEAR(turned.X, box.X, 0.5f);
  EXPECT_NEAR(turned.Y, box.Y, 0.5f);
  // Folded Done is a rail too, its cards hidden and its count kept.
  ui::node* done = f.find("done");
  ASSERT_NE(done, nullptr);
  EXPECT_FLOAT_EQ(done->Bounds().W, 40);
  EXPECT_EQ(f.find("s1/D"), nullptr);
  EXPECT_EQ(f.shows("Done", done), 1);
  EXPECT_EQ(f.shows("1", done), 1);
  // A click on the rail acts as the header: Done unfolds and shows its card.
  f.clickOn(done);
  f.frames(3);
  EXPECT_FALSE(b.folded("done"));
  EXPECT_EQ(b.col, 6);
  EXPECT_NE(f.find("s1/D"), nullptr);
}

APP_TEST(BoardView, DoneFoldsByItsHeaderAndKeepsItsTitle) {
  boardWin f(1400);
  f.tasks(json::array({taskJSON("D1", "done"), taskJSON("D2", "done")}));
  ckBoard& b = *f.board();
  ui::node* done = f.find("done");
  ASSERT_NE(done, nullptr);
  ASSERT_NE(f.find("s1/D1", done), nullptr);
  ASSERT_NE(f.find("s1/D2", done), nullptr);
  EXPECT_LT(f.find("s1/D2")->Bounds().Y, f.find("s1/D1")->Bounds().Y) << "Done lists the newest first";
  f.clickOn(f.find("h", done));
  f.frames(3);
  EXPECT_TRUE(b.folded("done"));
  done = f.find("done");
  EXPECT_EQ(f.find("cards", done), nullptr);
  EXPECT_EQ(f.shows("Done", done), 1);
  EXPECT_EQ(f.shows("2", done), 1) << "counted while folded";
  // Keys treat it as empty.
  b.col = 5;
  b.sel.clear();
  f.win.press(ui::KeyRight);
  f.frame();
  EXPECT_EQ(b.col, 6);
  EXPECT_TRUE(b.sel.empty());
}

APP_TEST(BoardView, WhatACardShows) {
  boardWin f(1400);
  json unnamed = taskJSON("H", "doing");
  unnamed["holder"] = {{"window", "w-1234567890"}, {"state", "needs_input"}, {"held_at", 1}};
  json named = taskJSON("N", "doing");
  named["holder"] = {{"window", "w2"}, {"name", "claude"}, {"held_at", 1}};
  json blocked = taskJSON("B", "doing");
  blocked["blocked"] = {{"reason", "waits"}};
  blocked["holder"] = {{"window", "w3"}, {"name", "codex"}, {"held_at", 1}};
  f.tasks(json::array({unnamed, named, blocked, taskJSON("F", "doing")}));
  EXPECT_EQ(f.shows("w-123456", f.find("s1/H")), 1) << "the first 8 bytes of the window id";
  EXPECT_EQ(f.shows("claude", f.find("s1/N")), 1);
  EXPECT_EQ(f.shows(loc::CockpitBlocked(), f.find("s1/B")), 1);
  EXPECT_EQ(f.shows("codex", f.find("s1/B")), 0) << "blocked says only that";
  EXPECT_EQ(f.shows(loc::CockpitFree(), f.find("s1/F")), 1);
  EXPECT_EQ(f.shows("F", f.find("s1/F")), 1) << "the card's id";
  EXPECT_EQ(f.shows("Task F", f.find("s1/F")), 1);
  // A click selects the card.
  f.clickOn(f.find("s1/N"));
  EXPECT_EQ(f.board()->sel, "N");
}

APP_TEST(BoardView, TheEdgesStepAndTakeCards) {
  // 450 wide, in the rail form: the first five columns, and two hidden on the right.
  boardWin f(450);
  f.tasks(json::array({taskJSON("A", "todo"), taskJSON("S", "shipped")}));
  ckBoard& b = *f.board();
  b.sel = "A";
  f.frames(3);
  EXPECT_TRUE(b.rail);
  ASSERT_NE(f.find("edge-r"), nullptr);
  ASSERT_EQ(f.find("edge-l"), nullptr);
  ASSERT_EQ(f.find("shipped"), nullptr);
  ASSERT_EQ(f.find("done"), nullptr);
  ASSERT_NE(f.find("review"), nullptr);
  EXPECT_EQ(f.shows("+2"), 1);

  // The selected card dragged onto the right edge goes to the first of the two.
  ui::node* card = f.find("s1/A");
  ASSERT_NE(card, nullptr);
  const ui::Rect from = card->Bounds(), edge = f.find("edge-r")->Bounds();
  f.win.pointer(ui::surface::PointerMove, from.X + 20, from.Y + 10);
  f.win.pointer(ui::surface::PointerDown, from.X + 20, from.Y + 10);
  f.frame();
  f.win.pointer(ui::surface::PointerMove, from.X + 40, from.Y + 20);
  f.frame();
  f.win.pointer(ui::surface::PointerMove, edge.X + edge.W / 2, edge.Y + edge.H / 2);
  f.frames(2);
  f.win.pointer(ui::surface::PointerUp, edge.X + edge.W / 2, edge.Y + edge.H / 2);
  f.frames(2);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("set-task-stage") == 1; }));
  EXPECT_EQ(f.d.sent("set-task-stage")[0]["stage"], "shipped");
  EXPECT_EQ(f.d.sent("set-task-stage")[0]["id"], "A");
  ASSERT_TRUE(f.s.until([&] { return !b.loading && b.card("A")->Stage == "todo"; })) << "the daemon's row again";

  // The right edge's click puts the cursor on the first hidden column, selects its first
  // card, and the next frame scrolls it into view.
  b.first = 0;
  f.frames(3);
  ASSERT_NE(f.find("edge-r"), nullptr);
  f.clickOn(f.find("edge-r"));
  f.frames(3);
  EXPECT_EQ(b.col, 5);
  EXPECT_EQ(b.sel, "S");
  EXPECT_NE(f.find("shipped"), nullptr) << "scrolled into view";
  // The left edge's click puts the cursor on the column left of the first shown.
  ASSERT_NE(f.find("edge-l"), nullptr);
  const int first = b.first;
  f.clickOn(f.find("edge-l"));
  f.frames(3);
  EXPECT_EQ(b.col, first - 1);
  EXPECT_TRUE(b.sel.empty()) << "an empty column";
  EXPECT_NE(f.find(ckStages()[static_cast<size_t>(first - 1)]), nullptr);
}

APP_TEST(BoardView, AFailedFetchShowsItsError) {
  boardWin f(1000);
  f.d.failVerb("list-tasks", "unknown_verb");
  f.frames(2);
  ASSERT_TRUE(f.s.until([&] { return f.board() != nullptr && !f.board()->err.empty(); }));
  f.frames(2);
  EXPECT_EQ(f.shows(loc::CockpitNoBoard()), 1);
  EXPECT_EQ(f.shows(f.board()->err), 1);
  EXPECT_EQ(f.find("board"), nullptr);
}

}  // namespace
}  // namespace dravo::app::testing
