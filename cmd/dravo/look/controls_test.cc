// The app's controls in a headless window: where popup lists open and how tall they get, the
// searchable popup's rows, keys and closing, the field's focus glow, a one-line field's cut of
// a long paste and the slider's knob.

#include "cmd/dravo/look/controls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/node.h"
#include "vexa/ui/state.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

const palette& pal() { return ownLook(false)->pal; }

ui::Rect boxOf(const ui::node* n) {
  if (!n || !n->st) return {};
  return ui::Rect{n->st->x, n->st->y, n->st->w, n->st->h};
}
ui::node* find(ui::testing::window& w, const std::function<bool(ui::node*)>& pred) {
  return ui::testing::findNode(w.rt.c.root, pred);
}
bool scrollsY(const ui::node* n) { return (n->flags & ui::flagScrollY) != 0; }

// A popup of numbered rows with its trigger placed in the window.
struct popupWindow {
  popupWindow(int rows, int value, ui::Rect trig, float w, float h)
      : value(value), at(trig), win([this](ui::Context& c) { view(c); }, w, h) {
    for (int i = 0; i < rows; i++) options.push_back(i);
  }
  int value;
  std::vector<int> options;
  ui::Rect at;
  ui::testing::window win;

  void view(ui::Context& c) {
    ui::Element t = popup<int>(
        c, "pick", &value, [this] { return options; }, [](const int& v) { return "Row " + std::to_string(v); }, pal(),
        400);
    t.Absolute().Left(at.X).Top(at.Y).Width(at.W);
  }
  void open() {
    win.frame();
    win.click(at.X + 5, at.Y + 10);
    win.frame();
    win.frame();
  }
  ui::node* list() { return find(win, [](ui::node* n) { return scrollsY(n); }); }
};

TEST(Controls, PopupListsStayInsideTheWindow) {
  menuWidths().clear();
  // 40 rows in a window 600 tall: the panel is at most 584 tall, its list scrolls within
  // 574, and its top stays 8 below the window's top.
  popupWindow tall(40, 30, ui::Rect{50, 300, 120, 28}, 800, 600);
  tall.open();
  ui::node* list = tall.list();
  ASSERT_NE(list, nullptr);
  ui::Rect panel = boxOf(list->parent);
  EXPECT_LE(panel.H, 584.5f);
  EXPECT_NEAR(boxOf(list).H, 574, 0.5);
  EXPECT_GE(panel.Y, 7.5f);
  EXPECT_LE(panel.Y + panel.H, 600 - 7.5f);

  // A few rows: the current one sits over the trigger; a value that is not among the options
  // puts the first row there.
  for (int value : {2, 99}) {
    popupWindow few(5, value, ui::Rect{50, 300, 120, 28}, 800, 600);
    few.open();
    ASSERT_NE(few.list(), nullptr);
    ui::Rect p = boxOf(few.list()->parent);
    int at = value == 99 ? 0 : value;
    float rowMid = p.Y + menuPad + menuRowH * static_cast<float>(at) + menuRowH / 2;
    EXPECT_NEAR(rowMid, 300 + 14, 0.5) << value;
    EXPECT_NEAR(p.X, 50 - 17, 0.5);
    // The check mark shows on the current row only, and on none for a value not offered.
    std::vector<bool> checks;
    for (ui::node* row = few.list()->first; row; row = row->next) checks.push_back(!(row->first->opacitySet && row->first->opacity == 0));
    std::vector<bool> want(5, false);
    if (value != 99) want[static_cast<size_t>(value)] = true;
    EXPECT_EQ(checks, want) << value;
  }
}

TEST(Controls, APopupNearTheRightEdgeIsPulledIn) {
  // The list was 200 wide when last drawn: opened 90 from the right edge, it ends 8 before it.
  menuWidths().clear();
  menuWidths()["pick"] = 200;
  popupWindow w(5, 1, ui::Rect{700, 100, 90, 28}, 800, 600);
  w.win.frame();
  w.win.click(705, 110);
  w.win.frame();
  ASSERT_NE(w.list(), nullptr);
  EXPECT_NEAR(boxOf(w.list()->parent).X, 800 - 8 - 200, 0.5);
  // Once drawn, its own width is remembered and keeps it inside the window.
  w.win.frame();
  w.win.frame();
  float remembered = menuWidths()["pick"];
  EXPECT_GT(remembered, 0);
  ui::Rect p = boxOf(w.list()->parent);
  EXPECT_LE(p.X + std::max(remembered, 90.0f), 800 - 8 + 0.5f);
  EXPECT_NEAR(p.W, remembered, 0.5);
}

// A searchable popup of font names on a page whose scroll offset the test sets.
struct searchWindow {
  explicit searchWindow(bool withCustom) : custom(withCustom) {}
  testing::scene s;
  bool custom;
  float scrolled = 0;
  std::string value = "Menlo";
  std::vector<std::string> chosen;
  std::vector<std::string> options{"Menlo", "Monaco", "JetBrains Mono", "SF Mono"};
  ui::testing::fieldWindow win{[this](ui::Context& c) { view(c); }, 800, 600};

  void view(ui::Context& c) {
    ui::Column(c).Size(800, 600).Children([&] {
      ui::Box(c).Height(100 - scrolled).Shrink(0);
      std::function<std::string(const std::string&)> offer;
      if (custom) offer = [](const std::string& t) { return "Use “" + t + "”"; };
      s.a->searchPopup(c, "font", value, options, 200, offer, pal(),
                       [&](const std::string& o) { chosen.push_back(o); });
    });
  }
  searchMenu& m() { return s.a->searchMenuOf("font"); }
  void frames() {
    for (int i = 0; i < 4; i++) win.frame();
  }
  void open() {
    frames();
    win.click(20, 110);
    frames();
  }
  void type(const std::string& t) {
    win.type(t);
    frames();
  }
  void key(ui::Key k) {
    win.key(k);
    frames();
  }
  ui::node* find(const std::function<bool(ui::node*)>& pred) { return ui::testing::findNode(win.rt->c.root, pred); }
  // The labels of the rows drawn, in order.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    ui::node* list = find([](ui::node* n) { return scrollsY(n) && n->first && !n->first->label.empty(); });
    for (ui::node* n = list ? list->first : nullptr; n; n = n->next) out.push_back(n->label);
    return out;
  }
};

TEST(Controls, SearchablePopupOffersTheTypedTextLast) {
  searchWindow w(true);
  w.open();
  ASSERT_TRUE(w.m().open);
  EXPECT_EQ(w.m().hi, 0) << "the current value's row";
  w.type("mono");
  EXPECT_EQ(w.m().query, "mono");
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"JetBrains Mono", "SF Mono", "Use “mono”"}));
  // A listed name typed exactly, in any case, offers no extra row.
  w.m().query = "  sf MONO ";
  w.frames();
  EXPECT_EQ(w.rows(), std::vector<std::string>{"SF Mono"});
  // A family that is not listed: the last row takes it as typed.
  w.m().query = "Fira Code ";
  w.frames();
  EXPECT_EQ(w.rows(), std::vector<std::string>{"Use “Fira Code”"});
  w.key(ui::KeyEnter);
  EXPECT_EQ(w.chosen, std::vector<std::string>{"Fira Code"});
  EXPECT_FALSE(w.m().open);
}

TEST(Controls, SearchablePopupKeysStayInsideTheRows) {
  searchWindow w(false);
  w.open();
  w.key(ui::KeyUp);
  EXPECT_EQ(w.m().hi, 0) << "Up at the first row";
  for (int i = 0; i < 6; i++) w.key(ui::KeyDown);
  EXPECT_EQ(w.m().hi, 3) << "Down at the last row";
  w.key(ui::KeyEnter);
  EXPECT_EQ(w.chosen, std::vector<std::string>{"SF Mono"});

  // Typing starts again at the first row.
  w.open();
  w.key(ui::KeyDown);
  w.key(ui::KeyDown);
  EXPECT_EQ(w.m().hi, 2);
  w.type("o");
  EXPECT_EQ(w.m().hi, 0);
  w.key(ui::KeyEscape);

  // No rows: the text says so, and Enter does nothing.
  w.open();
  ASSERT_TRUE(w.m().open);
  w.type("zzz");
  EXPECT_TRUE(w.rows().empty());
  EXPECT_NE(w.find([](ui::node* n) { return n->ls.text == "No results"; }), nullptr);
  w.key(ui::KeyEnter);
  EXPECT_EQ(w.chosen, std::vector<std::string>{"SF Mono"});
  EXPECT_TRUE(w.m().open);
}

TEST(Controls, SearchablePopupClosesWhenThePageScrolls) {
  searchWindow w(true);
  w.open();
  ASSERT_TRUE(w.m().open);
  w.scrolled = 40;
  w.frames();
  EXPECT_FALSE(w.m().open);
  EXPECT_TRUE(w.rows().empty());
  EXPECT_TRUE(w.chosen.empty());
}

TEST(Controls, FieldGlowFollowsFocus) {
  std::string text;
  ui::Handle h;
  uint64_t id = 0;
  ui::testing::window win([&](ui::Context& c) { id = textField(c, "name", &text, "Name", pal(), 200).Bind(&h).ID(); });
  win.frame();
  // The outer ring's spread: 3.5 times the glow.
  auto glow = [&] {
    ui::node* in = find(win, [&](ui::node* n) { return n->st && n->st->id == id; });
    float spread = 0;
    if (in && in->parent) {
      for (const auto& s : in->parent->shadows) {
        if (!s.inset) spread = s.spread;
      }
    }
    return spread;
  };
  EXPECT_EQ(glow(), 0);
  h.Focus(win.rt.publicCtx);
  win.frame();
  win.clock.Advance(60ms);
  win.frame();
  EXPECT_GT(glow(), 0);
  EXPECT_LT(glow(), 3.5f);
  win.clock.Advance(100ms);
  win.frame();
  EXPECT_NEAR(glow(), 3.5f, 0.01);
}

// A paste into a one-line field of each kind: cut at the kind's most on a character's edge
// with the kind's notice, or taken whole and nothing said.
TEST(Controls, AOneLineFieldCutsAPasteAtItsKindsMost) {
  struct kindCase {
    lineKind kind;
    size_t mostKB;
    std::string notice;
  };
  const std::vector<kindCase> cases = {
      {lineKind::address, 8, "An address holds at most 8 KB: the pasted text was cut there"},
      {lineKind::search, 8, "A search holds at most 8 KB: the pasted text was cut there"},
      {lineKind::name, 1, "A name holds at most 1 KB: the pasted text was cut there"},
      {lineKind::note, 1, "A note holds at most 1 KB: the pasted text was cut there"},
      {lineKind::setting, 8, "A setting holds at most 8 KB: the pasted text was cut there"},
      {lineKind::replacement, 8, "A replacement holds at most 8 KB: the pasted text was cut there"},
      {lineKind::title, 1, "A title holds at most 1 KB: the pasted text was cut there"},
  };
  for (const kindCase& k : cases) {
    SCOPED_TRACE(k.notice);
    EXPECT_EQ(pasteMostKB(k.kind), k.mostKB);
    std::string text;
    std::vector<std::string> said;
    uint64_t id = 0;
    ui::testing::fieldWindow win([&](ui::Context& c) {
      id = capPaste(textField(c, "f", &text, "", pal(), 300), k.kind, [&](std::string n) { said.push_back(n); }).ID();
    });
    win.frame();
    win.focus(id);
    win.frame();
    auto paste = [&](std::string t) {
      win.h.clip = std::move(t);
      win.command("paste");
      win.frame();
      win.frame();
    };
    // Three-byte characters, so that the most falls inside one.
    std::string euros;
    while (euros.size() < (k.mostKB << 10) * 4) euros += "€";
    paste(euros);
    EXPECT_EQ(text, euros.substr(0, (k.mostKB << 10) / 3 * 3));
    EXPECT_EQ(said, std::vector<std::string>{k.notice});

    win.press(ui::KeyLetter('a'), ui::ModCmd);
    win.press(ui::KeyBackspace);
    ASSERT_TRUE(text.empty());
    said.clear();
    const std::string fits = euros.substr(0, (k.mostKB << 10) / 3 * 3);
    paste(fits);
    EXPECT_EQ(text, fits);
    EXPECT_TRUE(said.empty());
  }
}

TEST(Controls, SliderKnob) {
  struct tc {
    double value, lo, hi;
    float held;
    float centre, w, h;
  };
  const ui::Rect r{100, 10, 220, 24};  // the track runs from 110 to 310
  const tc cases[] = {
      {5, 5, 5, 0, 110, 20, 16},  // lo equal to hi: the left end
      {0.5, 0, 1, 0, 210, 20, 16}, {2, 0, 1, 0, 310, 20, 16}, {-1, 0, 1, 1, 110, 27, 21.6f},
  };
  for (const auto& c : cases) {
    knob k = knobAt(r, sliderShare(c.value, c.lo, c.hi), c.held);
    EXPECT_NEAR(k.x, c.centre, 0.01) << c.value;
    EXPECT_NEAR(k.r.W, c.w, 0.01) << c.value;
    EXPECT_NEAR(k.r.H, c.h, 0.01) << c.value;
    EXPECT_NEAR(k.r.Y + k.r.H / 2, 22, 0.01);
  }
}

}  // namespace
}  // namespace dravo::app
