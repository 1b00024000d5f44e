// The copy-mode view on a headless window: how many rows its height shows and which, the
// cursor and selection cells, the status line, restyling for the other look, and keys and
// the mouse reaching copy mode once each.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/tools/copymode.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/input.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace surface = vexa::ui::surface;

struct copyWin {
  explicit copyWin(float h = 400) : win([this](ui::Context& c) { build(c); }, 500, h) {
    // Rows 20 points high, cells 9 wide.
    s.a->set.FontSize = 15;
    s.a->set.LineHeight = 1;
  }

  void build(ui::Context& c) {
    App& a = *s.a;
    const palette p = dark ? ownLook(true)->pal : ownLook(false)->pal;
    ui::Column(c).Fill().AlignItems(ui::Stretch).Children([&] { a.copyView(c, p); });
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  // The rows' rich texts, top first, each as its spans.
  std::vector<std::vector<ui::Span>> shownRows() {
    std::vector<std::vector<ui::Span>> out;
    walk(win.rt->c.root, out);
    return out;
  }
  static void walk(ui::node* n, std::vector<std::vector<ui::Span>>& out) {
    if (!n->spans.empty()) out.push_back(n->spans);
    for (ui::node* c = n->first; c; c = c->next) walk(c, out);
  }
  static std::string textOf(const std::vector<ui::Span>& spans) {
    std::string t;
    for (const auto& sp : spans) t += sp.Text;
    return t;
  }
  bool shows(const std::string& text, ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt->c.root;
    if (n->ls.kind == ui::kindText && n->ls.text == text) return true;
    for (ui::node* c = n->first; c; c = c->next) {
      if (shows(text, c)) return true;
    }
    return false;
  }

  testing::scene s;
  bool dark = false;
  ui::testing::fieldWindow win;
};

ui::Key letter(char c) { return static_cast<ui::Key>(ui::KeyA + (c - 'a')); }

void openOn(App& a, int n, std::pair<int, int> at) {
  auto m = std::make_unique<copyMode>();
  m->pane = "p1";
  m->rows.clear();
  m->wraps.clear();
  for (int i = 1; i <= n; ++i) {
    m->rows.push_back(base::utf8::ToRunes("line " + std::to_string(i)));
    m->wraps.push_back(false);
  }
  std::tie(m->cy, m->cx) = at;
  m->top = std::max(0, m->cy - 29);
  a.cm = std::move(m);
}

APP_TEST(CopyView, RowsCursorAndStatus) {
  copyWin w;
  App& a = *w.s.a;
  openOn(a, 40, {39, 0});
  w.frame();
  EXPECT_EQ(a.cm->shown, 30) << "no height before the first layout";
  EXPECT_EQ(a.cmScale, 1) << "the first paint tells the scale";
  w.frame();
  // (400 - 12 - 20) / 20 rows, the cursor's row still the last shown.
  EXPECT_EQ(a.cm->shown, 18);
  EXPECT_EQ(a.cm->top, 22);
  w.frame();
  auto rows = w.shownRows();
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(copyWin::textOf(rows.front()), "line 23");
  EXPECT_EQ(copyWin::textOf(rows.back()), "line 40");
  const palette pal = ownLook(false)->pal;
  ASSERT_EQ(rows.back().size(), 2u);
  EXPECT_EQ(rows.back()[0].Text, "l");
  EXPECT_EQ(rows.back()[0].Background, pal.accentFill);
  EXPECT_EQ(rows.back()[0].Color, pal.accentInk);
  EXPECT_TRUE(w.shows(loc::CopyModeWhere(40, 40, 1)));
  EXPECT_TRUE(w.shows(loc::CopyModeNormal()));

  // A block selection past the end of a shorter row: its cells up to the cursor column are
  // spaces, selected.
  a.cm->rows[38] = U"x";
  a.cm->cy = 38;
  a.cm->cx = 0;
  for (const char* k : {"ctrl+v", "j", "l", "l", "l"}) a.copyKey(k);
  w.frame();
  rows = w.shownRows();
  const auto& th = *currentLooksOf(a)->light->term;
  const ui::Color sel = th.Selection == ui::Color{} ? th.Foreground.Alpha(0.33f) : th.Selection;
  const auto& cut = rows[38 - 22];
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].Text, "x   ");
  EXPECT_EQ(cut[0].Background, sel);
  const auto& cur = rows[39 - 22];
  ASSERT_EQ(cur.size(), 3u);
  EXPECT_EQ(cur[0].Text, "lin");
  EXPECT_EQ(cur[0].Background, sel);
  EXPECT_EQ(cur[1].Text, "e");
  EXPECT_EQ(cur[1].Background, pal.accentFill) << "the cursor";
  EXPECT_EQ(cur[2].Text, " 40");
  EXPECT_EQ(cur[2].Background, ui::Color{});
  EXPECT_TRUE(w.shows(loc::CopyModeVisualBlock()));

  // A search hit.
  a.copyKey("esc");
  a.cm->query = "ine 2";
  w.frame();
  rows = w.shownRows();
  ASSERT_GE(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][1].Text, "ine 2");
  EXPECT_EQ(rows[0][1].Background, pal.attention.Alpha(0.35f));

  // An empty row under the cursor is one cell.
  a.cm->rows[39].clear();
  a.cm->cy = 39;
  a.cm->cx = 0;
  w.frame();
  rows = w.shownRows();
  ASSERT_EQ(rows.back().size(), 1u);
  EXPECT_EQ(rows.back()[0].Text, " ");
  EXPECT_EQ(rows.back()[0].Background, pal.accentFill);
}

APP_TEST(CopyView, RestylesForTheOtherLook) {
  copyWin w;
  App& a = *w.s.a;
  auto m = std::make_unique<copyMode>();
  m->pane = "p1";
  m->cols = 80;
  m->setHistory("\x1b[31mred\x1b[0m\r\n", *currentLooksOf(a)->light->term);
  m->cy = 0;
  m->cx = 2;
  a.cm = std::move(m);
  w.frame();
  EXPECT_FALSE(a.cm->dark);
  EXPECT_EQ(w.shownRows()[0][0].Color, currentLooksOf(a)->light->term->Palette[1]);
  w.dark = true;
  w.frame();
  EXPECT_TRUE(a.cm->dark);
  EXPECT_EQ(stylesAt(a.cm->hist, a.cm->anchors[0], 3, *currentLooksOf(a)->dark->term).at(0).fg,
            currentLooksOf(a)->dark->term->Palette[1]);
  EXPECT_EQ(w.shownRows()[0][0].Color, currentLooksOf(a)->dark->term->Palette[1]);
}

APP_TEST(CopyView, KeysAndMouse) {
  copyWin w;
  App& a = *w.s.a;
  openOn(a, 5, {4, 0});
  w.frame();
  w.frame();
  // One press types one key: the character comes from its text event.
  w.win.key(letter('k'));
  w.win.type("k");
  EXPECT_EQ(a.cm->cy, 3);
  w.win.key(letter('v'), ui::ModShift);
  w.win.type("V");
  EXPECT_EQ(a.cm->visual, visualLines);
  w.win.key(letter('v'), ui::ModCtrl);
  EXPECT_EQ(a.cm->visual, visualBlock);
  w.win.press(ui::KeyEscape);
  EXPECT_EQ(a.cm->visual, visualNone);
  w.win.type("/");
  w.win.key(ui::KeySpace);
  w.win.type(" ");
  w.frame();
  EXPECT_EQ(a.cm->editing, " ");
  w.win.press(ui::KeyEscape);
  EXPECT_FALSE(a.cm->searching);
  w.frame();

  // Pressing on a cell moves the cursor there; dragging selects without v; a click alone
  // ends the selection.
  const float row1 = 6 + 20 * 1 + 5, col2 = 10 + 9 * 2 + 4, col4 = 10 + 9 * 4 + 4;
  // Moving without a button is not copy mode's.
  w.win.pointer(surface::PointerMove, col2, row1);
  EXPECT_EQ(a.cm->visual, visualNone);
  w.win.pointer(surface::PointerDown, col2, row1);
  EXPECT_EQ(std::make_pair(a.cm->cy, a.cm->cx), std::make_pair(1, 2));
  EXPECT_EQ(a.cm->visual, visualNone);
  w.win.pointer(surface::PointerMove, col4, row1);
  w.win.pointer(surface::PointerUp, col4, row1);
  EXPECT_EQ(std::make_pair(a.cm->cy, a.cm->cx), std::make_pair(1, 4));
  EXPECT_EQ(a.cm->visual, visualChars);
  EXPECT_EQ(a.cm->selected(), "ne") << "the trailing space is dropped";
  w.frame();
  w.win.click(col2, row1);
  EXPECT_EQ(a.cm->visual, visualNone);

  // q leaves; the keyboard goes back to the terminal after the frame.
  w.win.type("q");
  EXPECT_FALSE(a.cm);
  w.frame();
  EXPECT_TRUE(w.shownRows().empty());
}

}  // namespace
}  // namespace dravo::app
