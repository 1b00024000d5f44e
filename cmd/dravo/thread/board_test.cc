// The board's record on its own: the stages and their titles, a column's cards and Done's
// fold, the cursor, how many columns fit and how wide each is, and the edge steps.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/thread/board.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

TaskRow task(std::string id, std::string stage, std::string session = "s1") {
  TaskRow t;
  t.ID = std::move(id);
  t.Stage = std::move(stage);
  t.Session = std::move(session);
  t.Title = "Task " + t.ID;
  return t;
}

std::vector<std::string> ids(const std::vector<TaskRow>& rows) {
  std::vector<std::string> out;
  for (const TaskRow& t : rows) out.push_back(t.ID);
  return out;
}

TEST(Board, StagesTitlesAndColumns) {
  EXPECT_EQ(ckStageTitle("todo"), "To do");
  EXPECT_EQ(ckStageTitle("shipped"), "Shipped");
  EXPECT_EQ(ckStageTitle("done"), "Done");
  EXPECT_EQ(ckStageTitle("archived"), "Done") << "any other text is titled Done";
  EXPECT_EQ(ckStageIndex("verify"), 3);
  EXPECT_EQ(ckStageIndex("archived"), -1);

  ckBoard b;
  b.cards = {task("A", "done"), task("B", "done"), task("X", "archived"), task("C", "done"), task("P", "plan"),
             task("Q", "plan")};
  EXPECT_EQ(ids(b.column("done")), (std::vector<std::string>{"C", "B", "A"})) << "Done lists the newest first";
  EXPECT_EQ(ids(b.column("plan")), (std::vector<std::string>{"P", "Q"}));
  for (std::string_view st : ckStages()) {
    for (const TaskRow& t : b.column(st)) EXPECT_NE(t.ID, "X") << "an unknown stage is in no column: " << st;
  }
  ASSERT_NE(b.card("Q"), nullptr);
  EXPECT_EQ(b.card("Q")->Stage, "plan");
  EXPECT_EQ(b.card("nope"), nullptr);

  // Only Done folds; folded, it keeps its cards but shows none.
  b.opened["plan-folded"] = true;
  b.opened["done-folded"] = true;
  EXPECT_FALSE(b.folded("plan"));
  EXPECT_TRUE(b.folded("done"));
  EXPECT_EQ(b.column("done").size(), 3u);
  EXPECT_TRUE(b.bare(6));
  EXPECT_FALSE(b.bare(1));
  EXPECT_TRUE(b.bare(0));
  EXPECT_EQ(b.need(6), (std::pair{boardPlain, false})) << "a folded column counts as empty";
}

TEST(Board, Cursor) {
  ckBoard b;
  b.col = 4;
  b.cards = {task("A", "done"), task("B", "done"), task("N", "plan", ""), task("C", "done")};
  EXPECT_EQ(b.cursor(), (std::pair{4, -1})) << "nothing selected";
  b.sel = "A";
  EXPECT_EQ(b.cursor(), (std::pair{6, 2})) << "A is last in the reversed Done";
  b.sel = "N";
  EXPECT_EQ(b.cursor(), (std::pair{4, -1})) << "a card without a session is never the cursor";
  b.sel = "gone";
  EXPECT_EQ(b.cursor(), (std::pair{4, -1}));
}

TEST(Board, HolderNamesAndIcons) {
  TaskHolder h;
  h.Window = "w-1234567890";
  EXPECT_EQ(boardHolderName(h), "w-123456") << "the first 8 bytes of the window id";
  h.Window = "w1";
  EXPECT_EQ(boardHolderName(h), "w1");
  h.Name = "claude";
  EXPECT_EQ(boardHolderName(h), "claude");
  const std::vector<std::tuple<std::string, std::string, bool>> icons = {
      {"done", "idle", true},         {"needs_input", "waiting", true}, {"errored", "error", true},
      {"working", "working", false},  {"idle", "idle", false},          {"", "idle", false},
  };
  for (const auto& [state, st, unread] : icons) EXPECT_EQ(boardHolderIcon(state), (std::pair{st, unread})) << state;
}

// The width a run spends: the row's padding, the columns, the gaps and the edges.
float spent(const boardRun& r) {
  float w = boardRowPad + boardGap * static_cast<float>(r.last - r.first);
  for (float x : r.widths) w += x;
  if (r.first > 0) w += boardEdgeRoom;
  if (r.last < boardStages - 1) w += boardEdgeRoom;
  return w;
}

// As the view lays out: the plain form, and the rail form when not all seven fit.
boardRun layout(ckBoard& b, float w) {
  b.rail = false;
  const int first = b.first;
  const boardRun plain = b.run(w);
  b.rail = plain.first > 0 || plain.last < boardStages - 1;
  b.first = first;
  return b.run(w);
}

TEST(Board, RunFitsTheColumnsAroundTheCursor) {
  {
    // Seven empty columns in 1,000: 932 needed, all show, the spare goes nowhere.
    ckBoard b;
    b.heads.assign(boardStages, 100);
    const boardRun r = layout(b, 1000);
    EXPECT_FALSE(b.rail);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 6);
    EXPECT_FLOAT_EQ(spent(r), 932);
    for (float x : r.widths) EXPECT_FLOAT_EQ(x, 120);
  }
  {
    // Three busy columns in 800: the plain form needs 1,172, the rail 672, and the 128 spare
    // widen the busy three.
    ckBoard b;
    b.heads.assign(boardStages, 100);
    b.cards = {task("A", "todo"), task("B", "doing"), task("C", "review")};
    b.rail = false;
    EXPECT_EQ(b.run(1172).last, 6);
    EXPECT_EQ(b.run(1171.5f).last, 5);
    EXPECT_LT(b.run(800).last, 6);
    b.first = 0;
    const boardRun r = layout(b, 800);
    EXPECT_TRUE(b.rail);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 6);
    for (int i : {0, 2, 4}) EXPECT_NEAR(r.widths[static_cast<size_t>(i)], 140 + 128.0f / 3, 0.01f) << i;
    for (int i : {1, 3, 5, 6}) EXPECT_FLOAT_EQ(r.widths[static_cast<size_t>(i)], 40) << "the header does not count";
    EXPECT_NEAR(spent(r), 800, 0.01f);
  }
  {
    // Narrower than one column: the cursor's column still shows, with edges both sides.
    ckBoard b;
    b.col = 3;
    const boardRun r = layout(b, 150);
    EXPECT_EQ(r.first, 3);
    EXPECT_EQ(r.last, 3);
    EXPECT_EQ(b.first, 3) << "run stores its first column";
  }
  {
    // Two wide columns grow to the cap of 300 first; only what is left after makes them wider.
    ckBoard b;
    b.cards = {task("A", "todo"), task("B", "plan")};
    boardRun r = b.run(1200);  // 1,092 needed, 108 spare: 54 each
    EXPECT_FLOAT_EQ(r.widths[0], 254);
    EXPECT_FLOAT_EQ(r.widths[1], 254);
    r = b.run(1400);  // 308 spare: 100 each to the cap, then 54 each
    EXPECT_FLOAT_EQ(r.widths[0], 354);
    EXPECT_FLOAT_EQ(r.widths[1], 354);
    EXPECT_FLOAT_EQ(r.widths[2], 120);
    // A header wider than the cap keeps its width; the spare goes to the other.
    b.heads = {350, 0, 0, 0, 0, 0, 0};
    r = b.run(1400);  // 1,242 needed, 158 spare
    EXPECT_FLOAT_EQ(r.widths[0], 350 + 39.5f);
    EXPECT_FLOAT_EQ(r.widths[1], 279 + 39.5f);
  }
  {
    // Without a width yet the row counts as 600 wide.
    ckBoard b;
    const boardRun r = b.run(-1);
    EXPECT_LE(spent(r), 600);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 3);
  }
}

TEST(Board, EdgeSteps) {
  // Verify is wide: 32 + 360 + 200 + 30 + 44 passes 600, so three columns show.
  ckBoard b;
  b.width = 600;
  b.cards = {task("V1", "verify"), task("V2", "verify"), task("S1", "shipped")};
  boardRun r = b.run(b.width);
  ASSERT_EQ(r.first, 0);
  ASSERT_EQ(r.last, 2);
  b.step(1);
  EXPECT_EQ(b.col, 3);
  EXPECT_EQ(b.sel, "V1") << "the first hidden column's first card";
  r = b.run(b.width);
  EXPECT_EQ(r.first, 1);
  EXPECT_EQ(r.last, 3) << "the next run scrolls the cursor's column into view";

  // Empty columns of 120: four fit in 600 beside one edge (586), three between two (500).
  ckBoard e;
  e.width = 600;
  e.col = 6;
  r = e.run(e.width);
  ASSERT_EQ(r.first, 3);
  ASSERT_EQ(r.last, 6);
  e.step(-1);
  EXPECT_EQ(e.col, 2);
  EXPECT_TRUE(e.sel.empty()) << "an empty column selects nothing";
  r = e.run(e.width);
  EXPECT_EQ(r.first, 2) << "the column left of the first shown is now the first";
  EXPECT_EQ(r.last, 4);

  // Folded Done: stepping onto it selects nothing; nothing moves past the ends.
  ckBoard d;
  d.width = 300;
  d.col = 5;
  d.cards = {task("D1", "done")};
  d.opened["done-folded"] = true;
  d.step(1);
  EXPECT_EQ(d.col, 6);
  EXPECT_TRUE(d.sel.empty());
  d.step(1);
  EXPECT_EQ(d.col, 6);
  ckBoard z;
  z.step(-1);
  EXPECT_EQ(z.col, 0);
}

TEST(Board, ReadsTheDaemonsRows) {
  taskList got;
  const std::string reply = R"({"tasks":[{"id":"T-1","session":"s1","title":"Fix","stage":"doing","stage_at":5,
      "holder":{"window":"w9","held_at":3},"blocked":{"reason":"waits"},"fan":{"group":"g"},"extra":1}]})";
  ASSERT_TRUE(base::json::Unmarshal(reply, got));
  ASSERT_EQ(got.tasks.size(), 1u);
  const TaskRow& t = got.tasks[0];
  EXPECT_EQ(t.Stage, "doing");
  EXPECT_EQ(t.StageAt, 5);
  ASSERT_TRUE(t.Holder.has_value());
  EXPECT_EQ(t.Holder->Window, "w9");
  EXPECT_TRUE(t.Blocked.has_value());
  EXPECT_FALSE(t.Fan.IsNull());
}

}  // namespace
}  // namespace dravo::app
