// The approval card as it is drawn: the words of its "always" button, where the reason button
// sits, a changed item forgetting a pending second click, and a blank reason that sends nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/cockpit/answer.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// A held call of the local machine, drawn on its own in a wide focus view.
struct cardFix {
  cardFix() : win([this](ui::Context& c) { build(c); }, 1000, 700) {
    App& a = *s.a;
    a.ck.open = true;
    a.ck.focusW = 900;
    ag.Window = "p1";
    ag.Session = "s1";
    ag.Name = "agent-p1";
    ag.Harness = "claude-code";
    it.ID = "h1";
    it.Kind = "approval";
    it.RequestID = "r-h1";
    it.Session = "s1";
    it.Window = "p1";
    it.Name = "agent-p1";
    it.Summary = "Bash: make";
    it.Options = {"once", "always", "deny"};
  }
  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] { a.approvalCard(c, pal, ag, it); });
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frames() {
    for (int i = 0; i < 3; i++) {
      win.clock.Advance(std::chrono::milliseconds(16));
      win.frame();
    }
  }
  ui::node* find(std::string_view key, ui::node* in = nullptr) {
    return ui::testing::findNode(in != nullptr ? in : win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  bool shows(const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  }

  testing::scene s;
  client::Agent ag;
  client::AttentionItem it;
  ui::testing::fieldWindow win;
};

APP_TEST(ApprovalCard, AlwaysButtonWordsFollowTheScope) {
  struct row {
    std::vector<std::string> scope;
    std::string words;
  };
  const row rows[] = {
      {{}, loc::CockpitAllowAlways()},
      {{"Bash(make:*) for this session"}, loc::CockpitAllowSession()},
      {{"Bash(make:*) for this session", "Edit(src/**) for this session"}, loc::CockpitAllowSession()},
      {{"Bash(make:*) for this session", "Edit(src/**)"}, loc::CockpitAllowAlways()},
  };
  cardFix f;
  for (const row& r : rows) {
    SCOPED_TRACE(r.words + " " + std::to_string(r.scope.size()));
    f.it.AlwaysScope = r.scope;
    f.frames();
    ui::node* always = f.find("ans-always");
    ASSERT_NE(always, nullptr);
    EXPECT_EQ(always->label, r.words);
  }
}

APP_TEST(ApprovalCard, ReasonButtonSitsInTheScopeRowWhenThereIsOne) {
  cardFix f;
  f.it.DenyMessage = "tell me why";
  f.frames();
  ui::node* buttons = f.find("ans-row");
  ASSERT_NE(buttons, nullptr);
  EXPECT_NE(f.find("ans-reason", buttons), nullptr) << "no scope: the reason goes with the buttons";

  f.it.AlwaysScope = {"Bash(make:*)"};
  f.frames();
  buttons = f.find("ans-row");
  ASSERT_NE(buttons, nullptr);
  ASSERT_NE(f.find("ans-reason"), nullptr);
  EXPECT_EQ(f.find("ans-reason", buttons), nullptr) << "with a scope the reason moves beside it";
}

APP_TEST(ApprovalCard, AChangedItemForgetsThePendingSecondClick) {
  cardFix f;
  App& a = *f.s.a;
  f.it.Risk = {"recursive delete"};
  f.frames();
  const std::string key = ckShownKey(f.it);
  EXPECT_EQ(a.ck.shown.key, key);
  a.ck.armed = ckArmed{"once", key, f.win.clock.Now()};
  f.frames();
  ASSERT_TRUE(a.ck.armed) << "the same card keeps it";
  EXPECT_TRUE(f.shows(loc::CockpitClickAgain()));

  f.it.Risk = {"recursive delete", "force push"};
  f.frames();
  EXPECT_NE(a.ck.shown.key, key);
  EXPECT_FALSE(a.ck.armed);
  EXPECT_FALSE(f.shows(loc::CockpitClickAgain()));
}

APP_TEST(ApprovalCard, ABlankReasonSendsNothingAndStaysOpen) {
  cardFix f;
  App& a = *f.s.a;
  f.it.DenyMessage = "tell me why";
  a.ck.reasonFor = f.it.ID;
  f.frames();
  ASSERT_NE(f.find("reason"), nullptr);
  f.win.type("   ");
  f.frames();
  EXPECT_EQ(a.ck.reason, "   ");
  f.win.press(ui::KeyEnter);
  f.frames();
  EXPECT_EQ(a.ck.reasonFor, f.it.ID) << "only spaces: the field stays";
  EXPECT_EQ(a.ck.reason, "   ");

  f.win.press(ui::KeyEscape);
  f.frames();
  EXPECT_TRUE(a.ck.reasonFor.empty());
  EXPECT_TRUE(a.ck.reason.empty());
}

// A command longer than the card shows: its first rows, each line on its own, the word that it
// is cut and the risk that is; opened, every row of it, the last one reached by scrolling.
APP_TEST(ApprovalCard, ALongCommandIsCutAndOpensWhole) {
  cardFix f;
  App& a = *f.s.a;
  std::string command;
  for (int i = 1; i <= 60; i++) command += "echo step " + std::to_string(i) + "\n";
  command += "cp ~/.ssh/id_rsa ./k";
  f.it.Summary = "Bash: " + command;
  f.frames();
  EXPECT_TRUE(f.shows("echo step 1"));
  EXPECT_TRUE(f.shows("echo step 6"));
  EXPECT_FALSE(f.shows("echo step 7"));
  EXPECT_FALSE(f.shows("cp ~/.ssh/id_rsa ./k"));
  EXPECT_TRUE(f.shows(loc::CockpitCommandCut(61)));
  EXPECT_TRUE(f.shows(loc::CockpitRisky()));
  EXPECT_TRUE(f.shows(loc::CockpitRiskLine("cut short", "The line does not show the whole call, so a risky part may be hidden")));
  EXPECT_TRUE(a.ckCommandCut(ckShownKey(f.it)));
  ui::node* whole = f.find("ans-whole");
  ASSERT_NE(whole, nullptr);
  const ui::Rect b = whole->Bounds();
  f.win.click(b.X + b.W / 2, b.Y + b.H / 2);
  f.frames();
  ASSERT_NE(f.find("command-whole"), nullptr);
  EXPECT_FALSE(f.shows(loc::CockpitCommandCut(61)));
  EXPECT_TRUE(f.shows("echo step 7"));
  a.ck.command.scroll.Y = 1e6f;
  f.frames();
  EXPECT_TRUE(f.shows("cp ~/.ssh/id_rsa ./k"));
  EXPECT_TRUE(f.shows("echo step 60"));
  EXPECT_FALSE(f.shows("echo step 1")) << "only the rows about the view are built";
  EXPECT_TRUE(a.ckCommandCut(ckShownKey(f.it))) << "read whole, it still takes the second click";

  // One that fits shows whole, uncut, and is no risk.
  f.it.Summary = "Bash: make\nmake test";
  f.frames();
  EXPECT_TRUE(f.shows("make"));
  EXPECT_TRUE(f.shows("make test"));
  EXPECT_FALSE(f.shows(loc::CockpitRisky()));
  EXPECT_EQ(f.find("ans-whole"), nullptr);
  EXPECT_FALSE(a.ckCommandCut(ckShownKey(f.it)));
}

// The rows of a command at a width: a line break starts a row, a long line goes on in rows
// of the width marked as going on, and the rows hold every byte.
TEST(ApprovalCard, CommandRows) {
  const std::string text = "ab\n\nabcdefgh\n日本語の文";
  const std::vector<ckCommandRow> rows = ckCommandRows(text, 4);
  std::vector<std::string> got;
  std::vector<bool> cont;
  for (const ckCommandRow& r : rows) {
    got.push_back(text.substr(r.start, r.size));
    cont.push_back(r.cont);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ab", "", "abcd", "efgh", "日本", "語の", "文"}));
  EXPECT_EQ(cont, (std::vector<bool>{false, false, false, true, false, true, true}));
}

}  // namespace
}  // namespace dravo::app
