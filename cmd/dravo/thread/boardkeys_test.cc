// The board's keys, card actions and add-card box against the scripted daemon: the cursor
// keys, moves at once and as the person, a refused move put back by the next fetch, the give
// question, typing before the give chord, adding cards, going to a holder, the card menu, and
// a fetch asked for while one runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/sidebar_test.h"
#include "cmd/dravo/thread/boardwin_test.h"

namespace dravo::app::testing {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using json = nlohmann::json;

client::Agent agentIn(const std::string& session, const std::string& window) {
  client::Agent ag;
  ag.Session = session;
  ag.Window = window;
  ag.Name = "agent-" + window;
  ag.State = "working";
  return ag;
}

// Selects the agent in the cockpit's list.
void selectAgent(App& a, const client::Agent& ag) {
  a.ck.agents = {ag};
  a.ck.rows = a.buildCockpitRows(nullptr);
  for (const ckRow& r : a.ck.rows) {
    if (r.kind == ckAgentRow) a.ckSelect(r);
  }
  ASSERT_NE(a.ckSelectedAgent(), nullptr);
}

std::string stageOf(ckBoard& b, const std::string& id) {
  const TaskRow* t = b.card(id);
  return t != nullptr ? t->Stage : "";
}

APP_TEST(BoardKeys, CursorKeysAndMoves) {
  boardWin f;
  f.tasks(json::array({taskJSON("A", "todo"), taskJSON("B", "todo"), taskJSON("C", "plan")}));
  ckBoard& b = *f.board();
  ASSERT_TRUE(f.boardFocused) << "the board takes the keyboard as it opens";

  struct step {
    ui::Key key;
    ui::Modifiers mods;
    std::string sel;
    int col;
  };
  const std::vector<step> steps = {
      {ui::KeyDown, 0, "A", 0},  {ui::KeyDown, 0, "B", 0},  {ui::KeyDown, 0, "B", 0},   {ui::KeyHome, 0, "A", 0},
      {ui::KeyEnd, 0, "B", 0},   {ui::KeyRight, 0, "C", 1}, {ui::KeyRight, 0, "", 2}, {ui::KeyLeft, 0, "C", 1},
      {ui::KeyUp, 0, "C", 1},    {ui::KeyTab, 0, "C", 1},
  };
  for (const step& s : steps) {
    f.win.press(s.key, s.mods);
    f.frame();
    EXPECT_EQ(b.sel, s.sel) << s.key;
    EXPECT_EQ(b.cursor().first, s.col) << s.key;
  }

  // Moving right: at once, then for the daemon as the person.
  f.win.press(ui::KeyRight, ui::ModAlt | ui::ModShift);
  f.frame();
  EXPECT_EQ(stageOf(b, "C"), "doing");
  EXPECT_EQ(b.sel, "C") << "the moved card stays selected";
  ASSERT_TRUE(f.s.until([&] { return f.d.count("set-task-stage") == 1; }));
  const json sent = f.d.sent("set-task-stage").back();
  EXPECT_EQ(sent["session"], "s1");
  EXPECT_EQ(sent["id"], "C");
  EXPECT_EQ(sent["stage"], "doing");
  EXPECT_EQ(sent["human_nonce"], f.d.nonce);

  // The daemon's rows come back after the reply: it still lists C under plan.
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-tasks") >= 2 && !b.loading; }));
  f.frame();
  EXPECT_EQ(stageOf(b, "C"), "plan");

  // From the first column a left move does nothing, but the key is used.
  b.sel = "A";
  f.win.press(ui::KeyLeft, ui::ModAlt | ui::ModShift);
  f.frame();
  EXPECT_EQ(stageOf(b, "A"), "todo");
  // A move to the stage the card is in sends nothing.
  f.s.a->moveCard(b, "A", "todo");
  f.frames(2);
  EXPECT_EQ(f.d.count("set-task-stage"), 1);
  EXPECT_EQ(b.cursor().first, 0) << "the left key did not move the cursor";
}

APP_TEST(BoardKeys, ARefusedMoveIsPutBackByTheRefetch) {
  boardWin f;
  f.tasks(json::array({taskJSON("A", "review")}));
  ckBoard& b = *f.board();
  f.d.failVerb("set-task-stage", "invalid_params");
  const int fetches = f.d.count("list-tasks");
  f.s.a->moveCard(b, "A", "shipped");
  EXPECT_EQ(stageOf(b, "A"), "shipped") << "moved at once";
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-tasks") > fetches && !b.loading; }));
  EXPECT_EQ(stageOf(b, "A"), "review") << "the daemon's row puts it back";
  EXPECT_NE(f.s.a->pendingToast.last().find("set-task-stage failed"), std::string::npos) << f.s.a->pendingToast.last();
}

APP_TEST(BoardKeys, AFetchAskedForWhileOneRunsRunsAfterIt) {
  boardWin f;
  f.frames(2);
  ASSERT_TRUE(f.s.until([&] { return f.board() != nullptr && !f.board()->loading; }));
  const int before = f.d.count("list-tasks");
  // The reply of the first can only come in once the test lets posted work run.
  f.s.a->fetchBoard();
  f.s.a->fetchBoard();
  f.s.a->fetchBoard();
  EXPECT_TRUE(f.board()->loading);
  EXPECT_TRUE(f.board()->again) << "remembered once";
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-tasks") == before + 2 && !f.board()->loading; }));
  f.frames(3);
  EXPECT_EQ(f.d.count("list-tasks"), before + 2) << "one more, not two";
  EXPECT_FALSE(f.board()->again);
  EXPECT_TRUE(f.d.sent("list-tasks").back()["all_sessions"].get<bool>());
  EXPECT_FALSE(f.d.sent("list-tasks").back().contains("human_nonce"));
  // A failed fetch shows its error and keeps the cards; the next one clears it.
  f.tasks(json::array({taskJSON("A", "todo")}));
  f.d.failVerb("list-tasks", "internal");
  f.s.a->fetchBoard();
  ASSERT_TRUE(f.s.until([&] { return !f.board()->err.empty(); }));
  f.frame();
  EXPECT_EQ(f.board()->cards.size(), 1u);
  EXPECT_EQ(f.shows(loc::CockpitNoBoard()), 1);
  f.d.failNone();
  f.s.a->fetchBoard();
  ASSERT_TRUE(f.s.until([&] { return f.board()->err.empty(); }));
  f.frame();
  EXPECT_EQ(f.shows(loc::CockpitNoBoard()), 0);
}

APP_TEST(BoardKeys, TheGiveQuestion) {
  boardWin f;
  f.tasks(json::array({taskJSON("A", "todo"), taskJSON("B", "todo", "s2")}));
  App& a = *f.s.a;
  ckBoard& b = *f.board();
  selectAgent(a, agentIn("s2", "w2"));

  // A plain E types: it opens the add-card box with the letter, the give chord waits.
  b.sel = "A";
  f.win.press(ui::KeyLetter('e'));
  f.frames(2);
  EXPECT_EQ(b.adding, 0);
  EXPECT_EQ(b.draft, "e");
  EXPECT_TRUE(b.ask.empty());
  a.boardCloseBox(b);
  f.frames(2);

  // The hint line names the give chord, which has the command key.
  f.hints = true;
  a.side.rowW = 1200;
  f.frames(2);
  EXPECT_EQ(f.shows(loc::CockpitHintMoveCard()), 1);
  EXPECT_EQ(f.shows(loc::CockpitHintClaim()), 1);

  // Super+E asks, and the hint line words the question while it waits.
  f.win.press(ui::KeyLetter('e'), ui::ModCmd);
  f.frames(2);
  EXPECT_EQ(b.ask, "A");
  EXPECT_EQ(b.adding, -1) << "nothing typed";
  EXPECT_EQ(f.shows(loc::CockpitAskGive("Task A", "agent-w2")), 1);
  EXPECT_EQ(f.shows(loc::CockpitGiveWord()), 1);
  // Confirmed for an agent of another session: the toast, nothing sent.
  f.win.press(ui::KeyEnter);
  f.frame();
  EXPECT_TRUE(b.ask.empty());
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitTakeNeedsAgent());
  // Escape drops the question and stays on the board.
  b.ask = "A";
  f.win.press(ui::KeyEscape);
  f.frame();
  EXPECT_TRUE(b.ask.empty());
  EXPECT_EQ(a.ck.view, 1);
  // The card was deselected: Return drops the question and gives nothing.
  b.sel = "B";
  b.ask = "A";
  f.win.press(ui::KeyEnter);
  f.frame();
  EXPECT_TRUE(b.ask.empty());
  // A letter typed while asked cancels it and starts a card with it.
  b.ask = "B";
  f.win.press(ui::KeyLetter('x'));
  f.frames(2);
  EXPECT_TRUE(b.ask.empty());
  EXPECT_EQ(b.draft, "x");
  a.boardCloseBox(b);
  f.frames(2);
  // Confirmed for an agent of the card's session: claimed for the person.
  b.ask = "B";
  f.win.press(ui::KeyEnter);
  f.frame();
  ASSERT_TRUE(f.s.until([&] { return f.d.count("claim-task") == 1; }));
  const json claim = f.d.sent("claim-task")[0];
  EXPECT_EQ(claim["session"], "s2");
  EXPECT_EQ(claim["id"], "B");
  EXPECT_EQ(claim["window"], "w2");
  EXPECT_EQ(claim["human_nonce"], f.d.nonce);
  // Escape without a question goes back to the agent list.
  f.win.press(ui::KeyEscape);
  f.frame();
  EXPECT_EQ(a.ck.view, 0);
}

APP_TEST(BoardKeys, AddingCards) {
  boardWin f;
  f.tasks(json::array({taskJSON("A", "plan")}));
  App& a = *f.s.a;
  ckBoard& b = *f.board();
  f.win.press(ui::KeyRight);
  f.frame();
  ASSERT_EQ(b.sel, "A");
  // Typing opens the box in the cursor's column, the letter typed, and the box owns the keys.
  f.win.press(ui::KeyLetter('f'), ui::ModShift);
  f.frames(3);
  EXPECT_EQ(b.adding, 1);
  EXPECT_EQ(b.draft, "F");
  EXPECT_TRUE(a.keysOwned());
  a.ck.open = false;
  EXPECT_FALSE(a.keysOwned()) << "only on the board the cockpit shows";
  a.ck.open = true;
  ASSERT_NE(f.find("new-card"), nullptr);
  EXPECT_TRUE(f.fieldFocused) << "the field has the caret";
  f.win.type("ix it");
  f.frame();
  EXPECT_EQ(b.draft, "Fix it");

  // Plain Return is the field's: it says which key adds the card, and the box stays.
  f.win.press(ui::KeyEnter);
  f.frames(2);
  EXPECT_EQ(b.adding, 1);
  EXPECT_TRUE(b.addNote);
  EXPECT_EQ(f.shows(loc::CockpitAddCardChord(chordName(15))), 1);
  EXPECT_EQ(f.d.count("add-task"), 0);

  // With all sessions shown and no agent selected, the add chord closes the box and adds
  // nothing.
  f.win.press(ui::KeyEnter, ui::ModCmd);
  f.frames(2);
  EXPECT_EQ(b.adding, -1);
  EXPECT_FALSE(a.keysOwned());
  EXPECT_EQ(b.draft, "Fix it") << "the draft keeps its text";

  // A blank draft stays in its open box, by Return and by Add.
  selectAgent(a, agentIn("s1", "w1"));
  b.adding = 1;
  b.draft = "   ";
  b.caretEnd = true;
  f.frames(3);
  f.win.press(ui::KeyEnter, ui::ModCmd);
  f.frames(2);
  EXPECT_EQ(b.adding, 1);
  ui::node* add = f.find("add-card");
  ASSERT_NE(add, nullptr);
  f.clickOn(add);
  f.frame();
  EXPECT_EQ(b.adding, 1);
  EXPECT_EQ(f.d.count("add-task"), 0);

  // Add sends the draft as typed to the selected agent's session.
  b.draft = " Write docs ";
  f.frame();
  f.clickOn(f.find("add-card"));
  f.frame();
  EXPECT_EQ(b.adding, -1);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("add-task") == 1; }));
  const json sent = f.d.sent("add-task")[0];
  EXPECT_EQ(sent["session"], "s1");
  EXPECT_EQ(sent["title"], " Write docs ");
  EXPECT_EQ(sent["stage"], "plan");
  EXPECT_EQ(sent["human_nonce"], f.d.nonce);

  // The column's add button opens an empty box; Escape in it closes it.
  ui::node* plus = f.find("add", f.find("review"));
  ASSERT_NE(plus, nullptr);
  f.clickOn(plus);
  f.frames(3);
  EXPECT_EQ(b.adding, 4);
  EXPECT_TRUE(b.draft.empty());
  f.win.press(ui::KeyEscape);
  f.frames(2);
  EXPECT_EQ(b.adding, -1);
  EXPECT_EQ(a.ck.view, 1) << "Escape in the field closes only the box";
}

APP_TEST(BoardKeys, GoingToTheHolder) {
  boardWin f;
  json held = taskJSON("H", "doing");
  held["holder"] = {{"window", "w1"}, {"held_at", 1}};
  json gone = taskJSON("G", "doing");
  gone["holder"] = {{"window", "w9"}, {"held_at", 1}};
  f.tasks(json::array({held, gone, taskJSON("F", "doing")}));
  App& a = *f.s.a;
  ckBoard& b = *f.board();
  proto::Session s1;
  s1.ID = "s1";
  s1.Name = "s1";
  proto::Pane p;
  p.ID = "w1";
  s1.Panes = {p};
  a.st.Sessions = {s1};
  a.ck.agents = {agentIn("s1", "w1")};

  b.sel = "F";
  f.win.press(ui::KeyEnter);
  f.frame();
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitCardFree());
  b.sel = "G";
  f.win.press(ui::KeyEnter);
  f.frame();
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNoPane());
  a.pendingToast.clear();
  // A double click on the card goes there too.
  ui::node* card = f.find("s1/H");
  ASSERT_NE(card, nullptr);
  f.clickOn(card);
  f.clickOn(card, 2);
  f.frame();
  EXPECT_EQ(a.selected, "s1");
  EXPECT_EQ(a.focus["s1"], "w1");
  EXPECT_TRUE(a.pendingToast.empty()) << a.pendingToast.last();
}

APP_TEST(BoardKeys, TheCardMenu) {
  boardWin f;
  json held = taskJSON("H", "doing");
  held["holder"] = {{"window", "w1"}, {"held_at", 1}};
  f.tasks(json::array({taskJSON("F", "doing"), held}));
  App& a = *f.s.a;
  ckBoard& b = *f.board();
  const TaskRow freeCard = *b.card("F");
  const TaskRow heldCard = *b.card("H");
  auto labels = [&](const TaskRow& t) {
    std::vector<std::string> out;
    for (const auto& e : collectMenu([&](ui::Menu& m) { a.boardCardMenu(m, t); })) out.push_back(e.label);
    return out;
  };
  const std::vector<std::string> moves = {loc::CockpitMoveTo("To do"),  loc::CockpitMoveTo("Plan"),
                                          loc::CockpitMoveTo("Verify"), loc::CockpitMoveTo("Review"),
                                          loc::CockpitMoveTo("Shipped"), loc::CockpitMoveTo("Done")};
  std::vector<std::string> all = moves;
  all.insert(all.end(), {"", loc::CockpitStartOnCard(), loc::CockpitTakeCard()});
  EXPECT_EQ(labels(freeCard), all);
  EXPECT_EQ(labels(heldCard), moves) << "a held card is not given again";

  // Given from the menu at once, without the question.
  selectAgent(a, agentIn("s1", "w3"));
  ASSERT_TRUE(chooseMenu([&](ui::Menu& m) { a.boardCardMenu(m, freeCard); }, loc::CockpitTakeCard()));
  f.frame();
  ASSERT_TRUE(f.s.until([&] { return f.d.count("claim-task") == 1; }));
  EXPECT_EQ(f.d.sent("claim-task")[0]["window"], "w3");
  EXPECT_TRUE(b.ask.empty());
  // Moved from the menu.
  ASSERT_TRUE(chooseMenu([&](ui::Menu& m) { a.boardCardMenu(m, freeCard); }, loc::CockpitMoveTo("Verify")));
  f.frame();
  ASSERT_TRUE(f.s.until([&] { return f.d.count("set-task-stage") == 1; }));
  EXPECT_EQ(f.d.sent("set-task-stage")[0]["stage"], "verify");
  // The move's refetch puts the card back where the script keeps it; it must be in before the
  // card is measured, or the click can land where the card was.
  ASSERT_TRUE(f.s.until([&] { return stageOf(b, "F") == "doing" && !b.loading && f.d.count("list-tasks") >= 3; }));
  f.frames(3);
  // Right-clicking the card builds the menu natively.
  ui::node* card = f.find("s1/F");
  ASSERT_NE(card, nullptr);
  const ui::Rect r = card->Bounds();
  vexa::platform::SurfaceEvent ev;
  ev.Kind = ui::surface::PointerDown;
  ev.X = r.X + 5;
  ev.Y = r.Y + 5;
  ev.Button = 1;
  ev.Clicks = 1;
  f.win.send(ev);
  f.frames(2);
  ASSERT_FALSE(f.win.h.menus.empty());
  EXPECT_EQ(f.win.h.menus.back().Items.front().Label, loc::CockpitMoveTo("To do"));
}

}  // namespace
}  // namespace dravo::app::testing
