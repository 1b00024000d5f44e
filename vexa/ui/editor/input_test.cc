#include <gtest/gtest.h>

#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

using Sels = std::vector<Selection>;
using ui::ModAlt, ui::ModShift, ui::ModSuper;

// An editor laid out 600 by 300, with synthetic pointer events at text positions.
struct Ed {
  State s;
  explicit Ed(std::string_view text, Sels sels = {{0, 0}}) {
    s.Buffer = NewBuffer(text);
    s.Font.Size = 20;
    s.LineHeight = 1.5f;
    s.SetSelections(sels);
    lay();
  }
  void lay() {
    s.ensure();
    s.ed.r = {0, 0, 600, 300};
    s.ed.layout(600, 300, 1);
    s.ed.view.measureWraps(0, std::chrono::seconds(1));
  }
  editor& e() { return s.ed; }
  std::string text() { return s.Buffer->String(); }
  float x(int64_t col) const { return s.ed.textX + static_cast<float>(col) * s.ed.view.charWidth + 1 - s.ed.scrollX; }
  float y(int64_t line) const { return static_cast<float>(line) * s.ed.view.lineHeight + 5 - static_cast<float>(s.ed.scrollY); }
  bool send(ui::InputEvent ev) { return s.ed.input(ev); }
  bool press(int64_t line, int64_t col, int clicks = 1, ui::Modifiers mods = 0, int button = 0) {
    ui::InputEvent ev;
    ev.Kind = ui::InputPointerDown;
    ev.X = x(col);
    ev.Y = y(line);
    ev.Clicks = clicks;
    ev.Mods = mods;
    ev.Button = button;
    return send(ev);
  }
  bool moveTo(float px, float py) {
    ui::InputEvent ev;
    ev.Kind = ui::InputPointerMove;
    ev.X = px;
    ev.Y = py;
    return send(ev);
  }
  bool release() {
    ui::InputEvent ev;
    ev.Kind = ui::InputPointerUp;
    return send(ev);
  }
  bool command(std::string name) {
    ui::InputEvent ev;
    ev.Kind = ui::InputCommand;
    ev.Text = std::move(name);
    return send(ev);
  }
};

TEST(EditorInput, ClicksAndDrags) {
  Ed e("alpha beta gamma\nlast");
  EXPECT_TRUE(e.press(0, 13, 2));  // inside "gamma"
  EXPECT_EQ(e.s.Selection(), (Selection{11, 16}));
  e.moveTo(e.x(7), e.y(0));  // onto "beta"
  EXPECT_EQ(e.s.Selection(), (Selection{16, 6}));
  EXPECT_TRUE(e.release());
  EXPECT_FALSE(e.release());
  // A triple click on the last line selects to the text length.
  EXPECT_TRUE(e.press(1, 1, 3));
  EXPECT_EQ(e.s.Selection(), (Selection{17, 21}));
  e.release();
  // Shift-click extends from the primary's anchor and drops the others.
  e.s.SetSelections({{0, 0}, {2, 2}});
  EXPECT_TRUE(e.press(0, 8, 1, ModShift));
  EXPECT_EQ(e.s.Selections(), (Sels{{2, 8}}));
  e.release();
}

TEST(EditorInput, AddingAndRemovingCarets) {
  Ed e("aaaa\nbbbb\ncccc\ndddd", {{1, 1}, {6, 6}, {11, 11}});
  EXPECT_TRUE(e.press(1, 1, 1, ModAlt));  // on the caret at 6
  EXPECT_EQ(e.s.Selections(), (Sels{{1, 1}, {11, 11}}));
  EXPECT_TRUE(e.press(3, 2, 1, ModAlt));
  e.release();
  EXPECT_EQ(e.s.Selections(), (Sels{{1, 1}, {11, 11}, {17, 17}}));
  // A column over five lines, one of them too short.
  Ed c("abcdef\nabcdef\nab\nabcdef\nabcdef");
  EXPECT_TRUE(c.press(0, 4, 1, ModAlt | ModShift));
  c.moveTo(c.x(5), c.y(4));
  c.release();
  EXPECT_EQ(c.s.Selections(), (Sels{{4, 5}, {11, 12}, {21, 22}, {28, 29}}));
}

TEST(EditorInput, DefinitionSecondaryAndGutter) {
  Ed e("foo bar");
  std::vector<int64_t> defs;
  e.e().o.onDefinition = [&](int64_t at) { defs.push_back(at); };
  EXPECT_TRUE(e.press(0, 5, 1, ModSuper));
  EXPECT_EQ(defs, (std::vector<int64_t>{5}));
  EXPECT_EQ(e.s.Selection(), (Selection{5, 5}));
  EXPECT_FALSE(e.e().gesture.active);
  e.e().o.onDefinition = nullptr;
  EXPECT_TRUE(e.press(0, 2, 1, ModSuper));
  e.release();
  EXPECT_EQ(e.s.Selection(), (Selection{2, 2}));
  // The secondary button keeps a selection it lands in and moves the caret otherwise.
  e.s.Select(0, 3);
  EXPECT_FALSE(e.press(0, 2, 1, 0, 1));
  EXPECT_EQ(e.s.Selection(), (Selection{0, 3}));
  EXPECT_FALSE(e.press(0, 6, 1, 0, 1));
  EXPECT_EQ(e.s.Selection(), (Selection{6, 6}));
  // A gutter press calls OnGutterClick when set, else selects the line.
  Ed g("one\ntwo\nthree");
  std::vector<int64_t> clicked;
  ui::InputEvent ev;
  ev.Kind = ui::InputPointerDown;
  ev.X = 2;
  ev.Y = g.y(1);
  EXPECT_TRUE(g.send(ev));
  g.release();
  EXPECT_EQ(g.s.Selection(), (Selection{4, 8}));
  g.e().o.onGutterClick = [&](int64_t line) { clicked.push_back(line); };
  EXPECT_TRUE(g.send(ev));
  EXPECT_EQ(clicked, (std::vector<int64_t>{1}));
}

TEST(EditorInput, ScrollbarsAndWheel) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  Ed e(text);
  ASSERT_TRUE(e.e().scrollbars().first);
  const ui::Scrollbar b = e.e().bar(false);
  auto [start, len] = b.Thumb();
  ui::InputEvent ev;
  ev.Kind = ui::InputPointerDown;
  ev.X = 595;
  ev.Y = start + 2;  // on the thumb: the view stays
  EXPECT_TRUE(e.send(ev));
  EXPECT_EQ(e.e().scrollY, 0);
  e.release();
  ev.Y = 250;  // beside it: the thumb's centre comes under the pointer
  EXPECT_TRUE(e.send(ev));
  auto [start2, len2] = e.e().bar(false).Thumb();
  EXPECT_NEAR(start2 + len2 / 2, 250, 1);
  e.release();
  // The wheel; during a drag the selection follows the text under the pointer.
  e.e().setScroll(0);
  e.press(1, 0);
  ui::InputEvent w;
  w.Kind = ui::InputScroll;
  w.DY = 60;
  EXPECT_TRUE(e.send(w));
  EXPECT_EQ(e.s.Selection().Head, e.s.Buffer->Offset({3, 0}));
  e.release();
  // Only DX in a wrapping editor: left to others.
  e.e().toggledWrap = true;
  e.lay();
  w.DY = 0;
  w.DX = 30;
  EXPECT_FALSE(e.send(w));
}

TEST(EditorInput, AutoscrollWhileDraggingBelow) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  Ed e(text);
  e.press(0, 0);
  e.moveTo(e.x(2), 300 + 40);
  const double before = e.e().scrollY;
  EXPECT_TRUE(e.e().autoscroll());
  EXPECT_DOUBLE_EQ(e.e().scrollY - before, 10);
  e.moveTo(e.x(2), 300 + 500);
  const double mid = e.e().scrollY;
  EXPECT_TRUE(e.e().autoscroll());
  EXPECT_DOUBLE_EQ(e.e().scrollY - mid, 75);
  e.release();
  EXPECT_FALSE(e.e().autoscroll());
}

TEST(EditorInput, KeysTextAndCommands) {
  Ed e("abc", {{3, 3}});
  ui::InputEvent t;
  t.Kind = ui::InputText;
  t.Text = "d";
  EXPECT_TRUE(e.send(t));
  EXPECT_EQ(e.text(), "abcd");
  EXPECT_TRUE(e.command("delete"));
  EXPECT_EQ(e.text(), "abc");
  EXPECT_FALSE(e.command("frobnicate"));
  EXPECT_TRUE(e.command("selectAll"));
  EXPECT_EQ(e.s.Selection(), (Selection{0, 3}));
  EXPECT_TRUE(e.command("pasteAndMatchStyle"));  // no window: an empty clipboard pastes nothing
  e.e().o.readOnly = true;
  EXPECT_FALSE(e.send(t));
  // OnInput sees events first, except the second key of a chord.
  e.e().o.readOnly = false;
  int seen = 0;
  e.e().o.onInput = [&](const ui::InputEvent&) {
    ++seen;
    return false;
  };
  ui::InputEvent k;
  k.Kind = ui::InputKeyDown;
  k.Mods = ModSuper;
  k.Key = ui::KeyLetter('k');
  e.send(k);
  k.Key = ui::KeyDigit(1);
  e.send(k);
  EXPECT_EQ(seen, 1);
}

TEST(EditorInput, PointerRestsForHover) {
  Ed e("hello world");
  int asked = 0;
  e.e().o.onHover = [&](const HoverRequest&) { ++asked; };
  EXPECT_TRUE(e.moveTo(e.x(2), e.y(0)));
  EXPECT_TRUE(e.e().hover.pending);
  EXPECT_EQ(e.e().hover.restOff, 2);
  EXPECT_FALSE(e.moveTo(e.x(2) + 1, e.y(0)));  // the same offset: no new rest
  e.e().requestHover(e.e().hover.restOff);
  e.e().requestHover(e.e().hover.restOff);
  EXPECT_EQ(asked, 1);  // the same offset is not asked twice
  // Past the end of the line: no rest.
  e.moveTo(e.x(30), e.y(0));
  EXPECT_FALSE(e.e().hover.pending);
}

TEST(EditorInputMethod, CompositionAtThreeCaretsIsOneStep) {
  Ed e("a\nb\nc", {{1, 1}, {3, 3}, {5, 5}});
  e.e().SetMarkedText(std::nullopt, "k", {1, 1});
  EXPECT_EQ(e.text(), "ak\nbk\nck");
  e.e().SetMarkedText(std::nullopt, "ka", {2, 2});
  EXPECT_EQ(e.text(), "aka\nbka\ncka");
  auto [mr, ok] = e.e().MarkedRange();
  ASSERT_TRUE(ok);
  EXPECT_EQ(mr, (platform::TextRange{9, 11}));  // the primary caret is the last given
  e.e().ReplaceText(std::nullopt, "か");
  EXPECT_EQ(e.text(), "aか\nbか\ncか");
  EXPECT_FALSE(e.e().markedActive);
  EXPECT_TRUE(e.s.Run(Undo));
  EXPECT_EQ(e.text(), "a\nb\nc");
  EXPECT_EQ(e.s.Selections(), (Sels{{1, 1}, {3, 3}, {5, 5}}));

  // The selected part of a composition; an empty one ends it.
  Ed s("", {{0, 0}});
  s.e().SetMarkedText(std::nullopt, "xy", {1, 1});
  EXPECT_EQ(s.s.Selection(), (Selection{1, 1}));
  s.e().SetMarkedText(std::nullopt, "", {0, 0});
  EXPECT_EQ(s.text(), "");
  EXPECT_FALSE(s.e().markedActive);

  // A range that names one place edits only it.
  Ed r("ae ae", {{2, 2}, {5, 5}});
  r.e().ReplaceText(platform::TextRange{0, 1}, "é");
  EXPECT_EQ(r.text(), "ée ae");
}

TEST(EditorInputMethod, UTF16Positions) {
  Ed e("a😀b", {{5, 5}});  // the emoji is 4 bytes and 2 UTF-16 units
  auto sel = e.e().Selection();
  EXPECT_EQ(sel.Range, (platform::TextRange{3, 3}));
  auto [text, actual] = e.e().TextForRange({2, 4});  // starts inside the emoji
  EXPECT_EQ(text, "😀b");
  EXPECT_EQ(actual, (platform::TextRange{1, 4}));
  auto [rect, rr, ok] = e.e().BoundsForRange({1, 3});
  EXPECT_TRUE(ok);
  EXPECT_GT(rect.W, 1);
  auto [idx, iok] = e.e().IndexForPoint(e.x(0), e.y(0));
  EXPECT_TRUE(iok);
  EXPECT_EQ(idx, 0);
  e.e().o.readOnly = true;
  e.e().SetMarkedText(std::nullopt, "z", {1, 1});
  e.e().ReplaceText(std::nullopt, "z");
  EXPECT_EQ(e.text(), "a😀b");
}

}  // namespace
}  // namespace vexa::editor
