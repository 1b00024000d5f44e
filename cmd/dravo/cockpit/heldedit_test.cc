// The held edit in the card, drawn headless: fetched and checked against its digest, laid
// out in a box of at most 14 rows, counted as seen only while on screen, allowed with its
// digest only after the last row was shown, and reset by a change of width.

#include <gtest/gtest.h>

#include <string>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
namespace loc = dravo::locales;

// Fifteen changed lines give 15 old and 15 new rows, 30 in all. That is more than the box of 14
// can show, so the review cannot complete without scrolling.
kelvo::integration::EditBody thirtyRows() {
  std::string old, now;
  for (int i = 1; i <= 15; i++) {
    old += "line " + std::to_string(i) + "\n";
    now += "line " + std::to_string(i) + " changed\n";
  }
  return {"Edit", "/w/a.txt", {{old, now, false}}};
}

// Writes only the first hunk, so a body passed in needs exactly one for the digest computed from
// the reply to match its own.
json bodyJSON(const kelvo::integration::EditBody& b) {
  return json{{"tool", b.Tool}, {"path", b.Path}, {"hunks", json::array({{{"old", b.Hunks[0].Old}, {"new", b.Hunks[0].New}}})}};
}

struct editFix {
  editFix()
      : win([this](vexa::ui::Context& c) {
          const palette pal = lookFor(c)->pal;
          vexa::ui::Column(c).Fill().AlignItems(vexa::ui::Stretch).Children([&] { s.a->focusColumn(c, pal); });
        }, 900, 900) {
    // The client is in place before a frame is drawn, because drawing the card is what starts the
    // fetch.
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
    client::Agent ag;
    ag.Window = "p1";
    ag.Session = "s1";
    ag.Name = "ada";
    ag.State = "needs_input";
    ag.Cwd = "/w";
    it.ID = "e1";
    it.Kind = "approval";
    it.Session = "s1";
    it.Window = "p1";
    it.Name = "ada";
    it.Summary = "Edit: /w/a.txt";
    it.RequestID = "r1";
    it.Options = {"once", "deny"};
    it.HeldEdit = true;
    // The daemon lists the same, so that a refresh keeps the card.
    d.set(json::array({json{{"window_id", "p1"}, {"session", "s1"}, {"name", "ada"}, {"state", "needs_input"}, {"cwd", "/w"}}}),
          json::array({json{{"id", "e1"}, {"kind", "approval"}, {"session", "s1"}, {"window", "p1"}, {"name", "ada"},
                            {"summary", it.Summary}, {"request_id", "r1"}, {"options", {"once", "deny"}}, {"held_edit", true},
                            {"since", 0}, {"seq", 1}}}));
    s.a->ck.open = true;
    s.a->ck.loaded = true;
    s.a->ck.agents = {ag};
    s.a->ck.items = {it};
    s.a->ck.rows = s.a->buildCockpitRows(nullptr);
    // Selects the item through its row, whose key is "i:" and the item's id.
    for (const ckRow& r : s.a->ck.rows) {
      if (r.key == "i:e1") s.a->ckSelect(r);
    }
  }
  ~editFix() {
    // Waits for a running refresh to end before the members it uses are destroyed.
    s.until([&] { return !s.a->ck.fetching; });
  }
  // Layout reads the bounds of the frame before, so a test needs several frames before sizes and
  // seen rows settle.
  void frames(int n) {
    for (int i = 0; i < n; i++) {
      win.advance(std::chrono::milliseconds(16));
      win.frame();
    }
  }
  // Asks at the width the card was drawn with; another width would start the review again.
  CkEditView view() { return s.a->ckEditView(it, s.a->ckEditCells(s.a->ck.editBoxW)); }
  agentDaemon d;
  scene s;
  client::AttentionItem it;
  // Declared last, so it is built after the scene its draw function uses and destroyed before it.
  vexa::ui::testing::fieldWindow win;
};

APP_TEST(CockpitHeldEdit, ScrollingThroughAllowsWithTheDigest) {
  editFix f;
  App& a = *f.s.a;
  const kelvo::integration::EditBody body = thirtyRows();
  // The answers are set before the first frame, since that frame may already send the request.
  f.d.replyVerb("get-approval", json{{"edit", bodyJSON(body)}, {"edit_sha", body.Digest()}});
  f.d.replyVerb("reply-approval", json{{"applied", true}, {"decision", "once"}});
  f.frames(2);
  ASSERT_TRUE(f.s.until([&] { return a.ck.edit && !a.ck.edit->loading; }));
  EXPECT_EQ(f.d.sent("get-approval")[0]["request_id"], "r1");
  f.frames(4);
  CkEditView v = f.view();
  ASSERT_TRUE(v.Err.empty()) << v.Err;
  ASSERT_EQ(v.Lines.size(), 30u);
  // Of the 30 rows the box shows 14, which leaves 16.
  EXPECT_EQ(v.Left, 16) << "14 rows shown ";
  EXPECT_EQ(a.ckOptions(f.it, nullptr), (std::vector<std::string>{"deny"}));
  a.ck.shown.key = ckShownKey(f.it);
  // Goes around the options, which offer only "deny" at this point, to show that sending refuses
  // an early allow as well.
  a.ckSend(f.it, a.ck.agents[0], "once", "");
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitAnswerInPane()) << "no allow before the last row was shown";

  // Scrolled to the bottom, the review completes.
  a.ck.editScroll.ScrollTo(0, a.ck.editScroll.MaxY, vexa::ui::Animation{});
  f.frames(60);
  v = f.view();
  EXPECT_TRUE(v.Complete);
  EXPECT_EQ(a.ckOptions(f.it, nullptr), (std::vector<std::string>{"once", "deny"}));

  // Another width lays the edit out afresh: the person scrolls through again.
  a.ck.editScroll.ScrollTo(0, 0, vexa::ui::Animation{});
  // Back at the top before the resize, so that only the first 14 rows are seen at the new width
  // and 16 are left again.
  f.frames(60);
  // The narrower window changes the number of cells, and the finished review is replaced by an
  // empty one.
  f.win.h.sz = {700, 900, 1};
  f.frames(4);
  EXPECT_FALSE(f.view().Complete);
  EXPECT_EQ(f.view().Left, 16);
  a.ck.editScroll.ScrollTo(0, a.ck.editScroll.MaxY, vexa::ui::Animation{});
  f.frames(60);
  EXPECT_TRUE(f.view().Complete);

  a.pendingToast.clear();
  EXPECT_TRUE(a.ckAnswer("once"));
  ASSERT_TRUE(f.s.until([&] { return f.d.count("reply-approval") == 1; }));
  // The answer carries the digest of the body that was reviewed.
  EXPECT_EQ(f.d.sent("reply-approval")[0]["edit_sha"], body.Digest());
}

APP_TEST(CockpitHeldEdit, ADigestMismatchNeverAllows) {
  editFix f;
  App& a = *f.s.a;
  const kelvo::integration::EditBody body = thirtyRows();
  // A digest that does not belong to the body, though the reply is otherwise well formed.
  f.d.replyVerb("get-approval", json{{"edit", bodyJSON(body)}, {"edit_sha", std::string(64, 'a')}});
  f.frames(2);
  ASSERT_TRUE(f.s.until([&] { return a.ck.edit && !a.ck.edit->loading; }));
  f.frames(2);
  EXPECT_EQ(f.view().Err, "The edit changed. Open the pane to answer it.");
  // The body was not stored after the mismatch, so there is no digest to allow with, however much
  // is scrolled.
  EXPECT_FALSE(a.ckEditAllowSHA(f.it));
  EXPECT_EQ(a.ckOptions(f.it, nullptr), (std::vector<std::string>{"deny"}));
}

APP_TEST(CockpitHeldEdit, AKeptEditShowsItsFirstRowsAfterTheHold) {
  editFix f;
  App& a = *f.s.a;
  const kelvo::integration::EditBody body = thirtyRows();
  f.d.replyVerb("get-approval", json{{"edit", bodyJSON(body)}, {"edit_sha", body.Digest()}});
  f.frames(2);
  ASSERT_TRUE(f.s.until([&] { return a.ck.edit && !a.ck.edit->loading; }));
  // These frames draw the loaded edit, and drawing is what puts its body among the kept ones.
  f.frames(2);
  // The hold ends: the same prompt without its request id.
  client::AttentionItem ended = f.it;
  // While an approval has a request id, ckKeptEdit returns null, so clearing the id is what makes
  // the kept body available.
  ended.RequestID.clear();
  ended.HeldEdit = false;
  // The daemon now lists the ended prompt too, so a refresh does not bring the held one back.
  f.d.setItems(json::array({json{{"id", "e1"}, {"kind", "approval"}, {"session", "s1"}, {"window", "p1"},
                                  {"name", "ada"}, {"summary", ended.Summary}, {"since", 0}, {"seq", 2}}}));
  a.ck.items = {ended};
  a.ck.rows = a.buildCockpitRows(nullptr);
  ASSERT_NE(a.ckKeptEdit(ended), nullptr);
  f.frames(2);
  const ckEditTitleParts t = a.ckEditTitle(ended, "Edit", "/w/a.txt", "/w");
  EXPECT_EQ(t.title, loc::CockpitEditFile("a.txt"));
  // The size is still known after the hold, because the title falls back to the kept body.
  EXPECT_EQ(t.size, "+15 \u221215");
  auto* more = vexa::ui::testing::findNode(f.win.rt->c.root, [](vexa::ui::node* n) {
    // Four of the 30 rows are drawn, so the line below the box counts 26 more.
    return n->ls.kind == vexa::ui::kindText && n->ls.text == loc::CockpitMore(26);
  });
  EXPECT_NE(more, nullptr) << "4 rows and the rest counted";
}

}  // namespace
}  // namespace dravo::app::testing
