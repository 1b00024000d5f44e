// The find bar: what it shows at a pane's width, opening again and on another pane with the
// query kept, closing, the count, and the actions that step through the matches.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "cmd/dravo/tools/findbar.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

TEST(FindBar, FitsTheWidthOfItsPane) {
  struct row {
    float w;
    bool narrow, arrows, icon;
  } rows[] = {
      {0, false, true, true},      // before the first layout
      {600, false, true, true},    // a = 576
      {398, false, true, true},    // a = 374
      {300, true, true, true},     // a = 276
      {218, true, true, true},     // a = 194
      {200, true, false, true},    // a = 176
      {154, true, false, true},    // a = 130
      {150, true, false, false},   // a = 126
  };
  for (const row& r : rows) {
    const findFit f = fitFind(r.w);
    EXPECT_EQ(f.narrow, r.narrow) << r.w;
    EXPECT_EQ(f.arrows, r.arrows) << r.w;
    EXPECT_EQ(f.icon, r.icon) << r.w;
  }
}

// Two panes side by side, each w wide; the bar over the one it belongs to.
struct findWin {
  explicit findWin(float w) : paneW(w), win([this](ui::Context& c) { build(c); }, 2 * w + 20, 300) {
    App& a = *s.a;
    proto::Session ses;
    ses.ID = "s1";
    for (const char* id : {"p1", "p2"}) {
      proto::Pane p;
      p.ID = id;
      ses.Panes.push_back(p);
      testing::fakeEntry(s, id);
      a.terms[id]->term->Resize(20, 5);
      a.terms[id]->term->Feed("alpha beta\r\ngamma alpha\r\n");
    }
    ses.Focus = "p1";
    a.st.Sessions = {ses};
    a.selected = "s1";
  }

  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = ownLook(false)->pal;
    ui::Row(c).Fill().Children([&] {
      for (const char* id : {"p1", "p2"}) {
        c.Key(id);
        ui::Column(c).Size(paneW, 300).Shrink(0).Bind(&a.ref(id)).Children([&] {
          if (withTerms) vexa::terminal::View(c, a.terms[id]->term).Grow(1);
          if (a.find.pane == id) a.findBar(c, pal, id, a.terms[id]->term);
        });
      }
    });
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  ui::node* find(std::string_view key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  int children(std::string_view key) {
    int n = 0;
    if (ui::node* bar = find(key)) {
      for (ui::node* c = bar->first; c; c = c->next) ++n;
    }
    return n;
  }
  bool shows(const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  }
  std::shared_ptr<vexa::terminal::Terminal> term(const std::string& id) { return s.a->terms[id]->term; }

  testing::emulator lib;
  testing::scene s;
  float paneW;
  bool withTerms = false;  // the terminals' views, which drive their searches
  ui::testing::fieldWindow win;
};

APP_TEST(FindBar, NarrowPanesDropTheArrowsThenTheIcon) {
  struct row {
    float w;
    int children;  // icon, field, count, next, previous, close
    bool spans;
  } rows[] = {{600, 6, false}, {300, 6, true}, {200, 4, true}, {150, 3, true}};
  for (const row& r : rows) {
    findWin w(r.w);
    App& a = *w.s.a;
    a.openFind();
    w.frame();
    w.frame();
    EXPECT_EQ(w.children("find"), r.children) << r.w;
    EXPECT_EQ(w.find("next") != nullptr, r.children == 6) << r.w;
    ASSERT_NE(w.find("find"), nullptr);
    const ui::node* bar = w.find("find");
    EXPECT_FLOAT_EQ(bar->st->x + bar->st->w, r.w - 12) << "12 from the right";
    EXPECT_FLOAT_EQ(bar->st->y, 8);
    EXPECT_FLOAT_EQ(bar->st->h, 36);
    if (r.spans) {
      EXPECT_FLOAT_EQ(bar->st->x, 12) << r.w << ": from edge to edge";
    }
  }
}

APP_TEST(FindBar, TheQueryOutlivesTheBarAndFollowsTheFocus) {
  findWin w(400);
  App& a = *w.s.a;
  a.find.pane = "";
  a.openFind();
  EXPECT_EQ(a.find.pane, "p1");
  EXPECT_TRUE(a.find.focus);
  w.frame();
  EXPECT_FALSE(a.find.focus);
  EXPECT_TRUE(w.win.rt->keysHeld()) << "the field holds the keyboard, which stays with it";
  EXPECT_TRUE(w.shows("")) << "no count without a query";

  a.find.query = "alpha";
  w.frame();
  EXPECT_EQ(w.term("p1")->SearchStatus().Text, "alpha") << "a query differing from the terminal's searches";

  // Again on the same pane: the search stays, the field takes the keyboard again.
  a.openFind();
  w.frame();
  EXPECT_EQ(a.find.query, "alpha");
  EXPECT_EQ(w.term("p1")->SearchStatus().Text, "alpha");
  EXPECT_TRUE(w.win.rt->keysHeld());

  // The focus moves: the first pane's search ends, the second searches the same query.
  a.focus["s1"] = "p2";
  a.openFind();
  EXPECT_EQ(a.find.pane, "p2");
  EXPECT_EQ(w.term("p1")->SearchStatus().Text, "");
  w.frame();
  EXPECT_EQ(w.term("p2")->SearchStatus().Text, "alpha");
  EXPECT_EQ(w.find("find") != nullptr, true);

  // Escape in the bar closes it after the frame; the query stays for the next opening.
  w.win.press(ui::KeyEscape);
  w.frame();
  EXPECT_EQ(a.find.pane, "");
  EXPECT_EQ(a.find.query, "alpha");
  EXPECT_EQ(w.term("p2")->SearchStatus().Text, "") << "the highlights go";
  w.frame();
  EXPECT_EQ(w.find("find"), nullptr);

  // Stepping while closed only opens.
  a.findStep(false);
  EXPECT_EQ(a.find.pane, "p2");
  EXPECT_EQ(w.term("p2")->SearchStatus().Selected, 0);
}

APP_TEST(FindBar, CountsMatchesStepsAndClearsWithTheField) {
  findWin w(400);
  w.withTerms = true;
  App& a = *w.s.a;
  auto t = w.term("p1");
  a.openFind();
  a.find.query = "nothing";
  EXPECT_TRUE(base::testutil::Eventually([&] {
    w.frame();
    return w.shows(loc::FindNoMatches());
  }));
  a.find.query = "alpha";
  ASSERT_TRUE(base::testutil::Eventually([&] {
    w.frame();
    return t->SearchStatus().Total == 2 && t->SearchStatus().Selected > 0;
  })) << "a match is picked";
  const int first = t->SearchStatus().Selected;
  const int other = 3 - first;
  w.frame();
  EXPECT_TRUE(w.shows(loc::FindCount(std::to_string(first), "2")));
  a.run("find.next");
  w.frame();
  EXPECT_EQ(t->SearchStatus().Selected, other);
  a.run("find.previous");
  w.frame();
  EXPECT_EQ(t->SearchStatus().Selected, first);

  // Emptying the field ends the search and the count.
  a.openFind();
  w.frame();
  w.frame();
  w.win.press(ui::KeyBackspace);
  w.frame();
  EXPECT_EQ(a.find.query, "");
  EXPECT_EQ(t->SearchStatus().Text, "");
  EXPECT_FALSE(w.shows(loc::FindCount(std::to_string(first), "2")));
}

// Return in the field steps as "find.next" does, Shift and Return as "find.previous": three
// matches, so that the two directions part.
APP_TEST(FindBar, ReturnStepsForwardAndShiftReturnBack) {
  findWin w(400);
  w.withTerms = true;
  App& a = *w.s.a;
  auto t = w.term("p1");
  t->Feed("alpha again\r\n");
  a.openFind();
  a.find.query = "alpha";
  ASSERT_TRUE(base::testutil::Eventually([&] {
    w.frame();
    return t->SearchStatus().Total == 3 && t->SearchStatus().Selected > 0;
  }));
  const int start = t->SearchStatus().Selected;
  a.run("find.next");
  const int next = t->SearchStatus().Selected;
  a.run("find.previous");
  a.run("find.previous");
  const int previous = t->SearchStatus().Selected;
  a.run("find.next");
  ASSERT_EQ(t->SearchStatus().Selected, start);
  ASSERT_NE(next, previous);

  w.win.press(ui::KeyEnter);
  w.frame();
  EXPECT_EQ(t->SearchStatus().Selected, next) << "Return";
  w.win.press(ui::KeyEnter, ui::ModShift);
  w.frame();
  EXPECT_EQ(t->SearchStatus().Selected, start) << "Shift and Return";
  w.win.press(ui::KeyEnter, ui::ModShift);
  w.frame();
  EXPECT_EQ(t->SearchStatus().Selected, previous) << "Shift and Return again";
  EXPECT_EQ(a.find.query, "alpha") << "submitting keeps the query";
  EXPECT_EQ(a.find.pane, "p1") << "and the bar";
}

}  // namespace
}  // namespace dravo::app
