#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "base/base64.h"
#include "vexa/plugins/terminal/view_test.h"
#include "vexa/plugins/terminal/window_paint.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/harness_test.h"

namespace vexa::terminal {
namespace {

using namespace std::chrono_literals;

using ViewSync = ViewTest;
using ViewElement = ViewTest;

// The view's clipboard holds the text "clip".
void holdClip(view& tv) {
  tv.io.formats = [] { return std::vector<transfer::Format>{std::string(transfer::kText)}; };
  tv.io.read = [](const std::vector<transfer::Format>&) { return transfer::TextData("clip"); };
  tv.io.text = [] { return std::string("clip"); };
}

TEST_F(ViewSync, FocusReportsOnlyOnAChangeWhileTheProgramAsks) {
  open();
  fit(10, 3);
  view::frameInput in;
  in.now = clock.Now();
  in.focused = true;
  v->sync(in);  // a change, but mode 1004 is off
  t->Feed("\x1b[?1004h");
  v->sync(in);  // no change
  in.focused = false;
  v->sync(in);
  v->sync(in);
  in.focused = true;
  v->sync(in);
  EXPECT_EQ(flush(), "\x1b[O\x1b[I");
}

TEST_F(ViewSync, LosingFocusDropsTheCompositionAndTheWaitingKey) {
  open();
  fit(10, 3);
  view::frameInput in;
  in.now = clock.Now();
  in.focused = true;
  v->sync(in);
  v->preedit = "ka";
  v->pending = pendingKey{20, 'a', 0, false, false};
  in.focused = false;
  in.now += 5s;
  v->sync(in);
  EXPECT_EQ(v->preedit, "");
  EXPECT_FALSE(v->pending);
  EXPECT_EQ(v->blinkStart, in.now);
}

TEST_F(ViewSync, PointerShapeFollowsTrackingAndTheProgram) {
  open();
  fit(10, 3);
  view::frameInput in;
  in.now = clock.Now();
  auto shape = [&](ui::Modifiers m = 0) {
    in.mods = m;
    v->sync(in);
    return v->pointerAt;
  };
  EXPECT_EQ(shape(), 2);  // the I-beam over text
  t->Feed("\x1b]22;pointer\x1b\\");
  EXPECT_EQ(shape(), 1);  // the pointing hand
  t->Feed("\x1b[?1000h");
  EXPECT_EQ(shape(), 0);  // tracking turned on: "default" until the program asks again
  EXPECT_EQ(shape(ui::ModShift), 2);  // Shift selects text
  t->Feed("\x1b]22;crosshair\x1b\\");
  EXPECT_EQ(shape(), 9);
  t->Feed("\x1b]22;nwse-resize\x1b\\");
  EXPECT_EQ(shape(), 6);
  t->Feed("\x1b[?1000l");
  EXPECT_EQ(shape(), 2);  // off again: "text"
  v->barHeld = true;
  EXPECT_EQ(shape(), 0);
}

TEST_F(ViewSync, ProgramClipboardWritesAndAClosedTerminal) {
  Options o;
  std::vector<std::pair<std::string, CopySource>> copies;
  o.OnCopy = [&](const std::string& s, CopySource src) { copies.emplace_back(s, src); };
  open(o);
  fit(10, 3);
  t->Feed("\x1b]52;c;aGVsbG8=\x1b\\");
  view::frameInput in;
  in.now = clock.Now();
  v->sync(in);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].first, "hello");
  EXPECT_EQ(copies[0].second, CopyProgram);
  v->sync(in);
  EXPECT_EQ(copies.size(), 1u);
  // Keys make the encoder; a closed terminal frees it at the next frame.
  ui::InputEvent ev;
  ev.Key = ui::KeyEnter;
  v->keyDown(ev);
  EXPECT_TRUE(v->keys);
  ASSERT_TRUE(t->Close());
  v->sync(in);
  EXPECT_FALSE(v->keys);
  EXPECT_FALSE(v->keyDown(ev) && v->keys);
}

TEST_F(ViewSync, TheCaretFollowsTheCursorAndRestartsTheBlink) {
  open();
  fit(10, 3, 2);
  view::frameInput in;
  in.now = clock.Now();
  v->sync(in);
  t->Feed("abc");
  in.now += 3s;
  v->sync(in);
  EXPECT_EQ(v->caretCell, (std::pair<int, int>{3, 0}));
  EXPECT_EQ(v->blinkStart, in.now);
  ui::Rect c = v->caretRect();
  float w = static_cast<float>(v->cellW) / 2;
  EXPECT_FLOAT_EQ(c.X, static_cast<float>(v->ox) / 2 + 3 * w);
  EXPECT_FLOAT_EQ(c.W, w);
  in.now += 1s;
  v->sync(in);
  EXPECT_EQ(v->blinkStart, in.now - 1s);
}

TEST_F(ViewSync, ScrollingActionsAndZoom) {
  Options o;
  std::vector<Zoom> zooms;
  o.OnZoom = [&](Zoom z) {
    zooms.push_back(z);
    return z.Steps < 0;
  };
  open(o);
  fit(10, 4);
  for (int i = 0; i < 20; ++i) t->Feed("x\r\n");
  EXPECT_TRUE(v->perform(ActionScrollTop, true));
  {
    auto lock = access::lock(*t);
    EXPECT_EQ(access::emulator(*t)->Scrollbar().Offset, 0u);
  }
  EXPECT_TRUE(v->perform(ActionPageDown, true));
  {
    auto lock = access::lock(*t);
    EXPECT_EQ(access::emulator(*t)->Scrollbar().Offset, 3u);
  }
  EXPECT_TRUE(v->perform(ActionScrollBottom, true));
  {
    auto lock = access::lock(*t);
    EXPECT_TRUE(access::emulator(*t)->AtBottom());
  }
  EXPECT_TRUE(v->perform(ActionIgnore, true));
  EXPECT_FALSE(v->perform(ActionNone, true));
  EXPECT_FALSE(v->perform(ActionPaste, false));
  EXPECT_TRUE(v->perform(ActionZoomOut, false));  // the owner zooms
  EXPECT_FLOAT_EQ(access::fontSize(*t), 0);
  EXPECT_TRUE(v->perform(ActionZoomIn, false));  // the owner declines: the terminal zooms
  EXPECT_FLOAT_EQ(access::fontSize(*t), 11);
  EXPECT_TRUE(v->perform(ActionZoomReset, false));
  EXPECT_FLOAT_EQ(access::fontSize(*t), 0);
  ASSERT_EQ(zooms.size(), 3u);
  EXPECT_TRUE(zooms[2].Reset);
  t->Feed("\x1b[?1049h");
  EXPECT_FALSE(v->perform(ActionPageUp, true));
}

// The element in a window of the toolkit: built every frame, focused, taking keys and text.
TEST_F(ViewElement, TakesKeysAndTextFromTheWindow) {
  open();
  ui::testing::window w([&](ui::Context& c) {
    ui::testing::Box(c).Children([&] { View(c, t).AutoFocus().Width(300).Height(200); });
  });
  w.frame();
  w.frame();
  view* tv = view::of(*t);
  ASSERT_NE(tv, nullptr);
  EXPECT_TRUE(tv->focused);
  w.key(ui::KeyLetter('l'));
  w.text(ui::surface::TextInserted, "l");
  w.key(ui::KeyLetter('s'));
  w.text(ui::surface::TextInserted, "s");
  w.key(ui::KeyEnter);
  w.frame();
  EXPECT_EQ(flush(), "ls\r");
  // Program output asks the window for a frame.
  int before = w.fake.frameRequests + w.fake.invalidations;
  t->Feed("out");
  w.frame();
  EXPECT_GT(w.fake.frameRequests + w.fake.invalidations, before);
}

// A key and its text typed into the view at the bottom, without a selection, change only the
// view's drawing: they ask to repaint the view alone. One the owner's hook takes, one that ends
// a selection and one typed while scrolled back ask for a full frame.
TEST_F(ViewElement, AKeyThatChangesOnlyTheViewRepaintsItAlone) {
  Options o;
  bool hookTakes = false;
  o.OnKeyEvent = [&](const ui::InputEvent&) { return hookTakes; };
  open(o, 20, 5);
  ui::testing::window w([&](ui::Context& c) {
    ui::testing::Box(c).Children([&] { View(c, t).AutoFocus().Width(300).Height(200); });
  });
  w.frame();
  w.frame();
  view* tv = view::of(*t);
  ASSERT_NE(tv, nullptr);
  for (int i = 0; i < 20; i++) t->Feed("line\r\n");
  w.frame();
  struct step {
    const char* name;
    std::function<void()> before;
    bool whole;
  };
  const std::vector<step> table{
      {"at the bottom", [] {}, false},
      {"the owner's hook takes it", [&] { hookTakes = true; }, true},
      {"a selection", [&] { tv->selectAll(); }, true},
      {"scrolled back", [&] { ASSERT_TRUE(tv->perform(ActionPageUp, true)); }, true},
  };
  for (const step& s : table) {
    hookTakes = false;
    s.before();
    w.frame();
    w.rt.wholeAsked = false;
    {
      std::lock_guard lock(w.rt.wakeMu);
      w.rt.partsAsked.clear();
    }
    w.key(ui::KeyLetter('a'));
    w.text(ui::surface::TextInserted, "a");
    EXPECT_EQ(w.rt.wholeAsked.load(), s.whole) << s.name;
    if (!s.whole) {
      std::lock_guard lock(w.rt.wakeMu);
      EXPECT_EQ(w.rt.partsAsked.size(), 1u) << s.name;
    }
  }
  w.frame();
  EXPECT_EQ(flush(), "aaa");
}

// Files dropped on the element are typed as quoted paths.
TEST_F(ViewElement, DroppedFilesAreTypedQuoted) {
  open();
  ui::testing::window w([&](ui::Context& c) {
    ui::testing::Box(c).Children([&] { View(c, t).Width(300).Height(200); });
  });
  w.frame();
  platform::SurfaceEvent over;
  over.Kind = ui::surface::FileDragOver;
  over.X = over.Y = 50;
  EXPECT_TRUE(w.send(over)) << "the element is a drop target";
  platform::SurfaceEvent drop;
  drop.Kind = ui::surface::FileDrop;
  drop.X = drop.Y = 50;
  drop.Files = {"/tmp/my file.txt", "/tmp/b"};
  EXPECT_TRUE(w.send(drop));
  w.frame();
  EXPECT_EQ(flush(), "/tmp/my\\ file.txt /tmp/b");
  w.frame();
  EXPECT_EQ(flush(), "") << "delivered once";
}

// The context menu: its items, their keys and states, and what each does when chosen.
TEST_F(ViewElement, TheContextMenuCopiesPastesSelectsAndClears) {
  Options o;
  std::vector<std::pair<std::string, CopySource>> copies;
  o.OnCopy = [&](const std::string& text, CopySource s) { copies.emplace_back(text, s); };
  int clears = 0;
  o.OnClear = [&](int) {
    ++clears;
    return true;
  };
  open(o, 20, 5);
  ui::testing::window w([&](ui::Context& c) {
    ui::testing::Box(c).Children([&] { View(c, t).Width(300).Height(200); });
  });
  w.frame();
  auto shown = [&] {
    std::vector<std::string> out;
    for (const auto& it : w.fake.menus.back().Items) {
      out.push_back(it.Type == platform::kSeparator ? "-" : it.Label + (it.Enabled ? "" : " (off)") + "|" + it.Accelerator);
    }
    return out;
  };
  const std::string copyKeys = ui::accelerator(ui::ModSuper, ui::KeyLetter('c'));
  const std::string pasteKeys = ui::accelerator(ui::ModSuper, ui::KeyLetter('v'));
  const std::string allKeys = ui::accelerator(ui::ModSuper, ui::KeyLetter('a'));
  const std::string clearKeys = ui::accelerator(ui::ModSuper, ui::KeyLetter('k'));
  t->Feed("hello");
  w.frame();
  w.press(50, 50, 1);
  w.frame();
  ASSERT_EQ(w.fake.menus.size(), 1u) << "a secondary press opens the menu";
  EXPECT_EQ(shown(), (std::vector<std::string>{"Copy (off)|" + copyKeys, "Paste|" + pasteKeys,
                                               "Select All|" + allKeys, "-", "Clear Terminal|" + clearKeys}));
  // Select All, then Copy gives the selection's text and keeps the selection.
  w.fake.menuChosen(3);
  w.frame();
  copies.clear();
  w.press(50, 50, 1);
  w.frame();
  ASSERT_EQ(w.fake.menus.size(), 2u);
  EXPECT_EQ(shown()[0], "Copy|" + copyKeys);
  w.fake.menuChosen(1);
  w.frame();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].first.substr(0, 5), "hello");
  EXPECT_EQ(copies[0].second, CopyCommand);
  EXPECT_TRUE(view::of(*t)->copy(false)) << "the selection stays";
  // Clear goes to the owner; on the alternate screen it is off.
  w.press(50, 50, 1);
  w.frame();
  w.fake.menuChosen(5);
  w.frame();
  EXPECT_EQ(clears, 1);
  t->Feed("\x1b[?1049h");
  w.frame();
  w.press(50, 50, 1);
  w.frame();
  EXPECT_EQ(shown()[4], "Clear Terminal (off)|" + clearKeys);
}

// The clipboard-read prompt is the toolkit's alert: reachable by keys, in the accessibility
// tree, and denying on Enter, Space or Escape unless Allow is chosen. A refusal writes
// nothing (the asking program may be gone by then), and the terminal has the keyboard again.
TEST_F(ViewElement, TheClipboardPromptDeniesByDefault) {
  Options o;
  o.ClipboardRead = ClipboardAsk;
  open(o);
  ui::testing::window w([&](ui::Context& c) {
    ui::testing::Box(c).Children([&] { View(c, t).AutoFocus().Width(300).Height(200); });
  });
  w.frame();
  w.frame();
  view* tv = view::of(*t);
  ASSERT_NE(tv, nullptr);
  holdClip(*tv);
  const uint64_t term = w.rt.focused;
  ASSERT_NE(term, 0u);
  const std::string denied;
  const std::string allowed = "\x1b]52;c;" + base::base64::Encode("clip") + "\x1b\\";
  struct Case {
    const char* what;
    std::vector<ui::Key> keys;
    std::string want;
  };
  const Case cases[] = {
      {"Enter", {ui::KeyEnter}, denied},
      {"Space", {ui::KeySpace}, denied},
      {"Escape", {ui::KeyEscape}, denied},
      {"Tab to Allow, Enter", {ui::KeyTab, ui::KeyEnter}, allowed},
  };
  const auto dialogRole = static_cast<platform::AccessRole>(static_cast<int>(ui::Role::AlertDialog) - 2);
  for (const Case& c : cases) {
    t->Feed("\x1b]52;c;?\x1b\\");
    w.frame();
    w.frame();
    ASSERT_NE(tv->prompt, nullptr) << c.what;
    platform::AccessTree tree = w.rt.accessTree();
    auto dialog = std::find_if(tree.Nodes.begin(), tree.Nodes.end(),
                               [&](const platform::AccessNode& n) { return n.Role == dialogRole; });
    ASSERT_NE(dialog, tree.Nodes.end()) << c.what << ": the prompt is in the accessibility tree";
    EXPECT_EQ(dialog->Label, "A program wants to read the clipboard");
    EXPECT_EQ(dialog->Description, "clip");
    ui::node* deny = ui::testing::findNode(w.rt.c.root, [](ui::node* n) { return n->first && n->first->ls.text == "Deny"; });
    ASSERT_NE(deny, nullptr);
    EXPECT_EQ(w.rt.focused, deny->id) << c.what << ": Deny has the focus";
    for (ui::Key k : c.keys) {
      w.key(k);
      w.frame();
    }
    w.frame();
    EXPECT_EQ(tv->prompt, nullptr) << c.what;
    EXPECT_EQ(flush(), c.want) << c.what;
    EXPECT_EQ(w.rt.focused, term) << c.what << ": the keyboard is back with the terminal";
  }
}

// Closing the terminal while its clipboard prompt shows takes the prompt away: nothing is
// left to answer.
TEST_F(ViewElement, TheClipboardPromptGoesWithItsTerminal) {
  Options o;
  o.ClipboardRead = ClipboardAsk;
  open(o);
  ui::testing::window w([&](ui::Context& c) {
    ui::testing::Box(c).Children([&] { View(c, t).AutoFocus().Width(300).Height(200); });
  });
  w.frame();
  view* tv = view::of(*t);
  ASSERT_NE(tv, nullptr);
  holdClip(*tv);
  const auto dialogRole = static_cast<platform::AccessRole>(static_cast<int>(ui::Role::AlertDialog) - 2);
  auto prompts = [&] {
    platform::AccessTree tree = w.rt.accessTree();
    return std::count_if(tree.Nodes.begin(), tree.Nodes.end(),
                         [&](const platform::AccessNode& n) { return n.Role == dialogRole; });
  };
  t->Feed("\x1b]52;c;?\x1b\\");
  w.frame();
  w.frame();
  ASSERT_EQ(prompts(), 1);
  ASSERT_TRUE(t->Close());
  w.frame();
  w.frame();
  EXPECT_EQ(prompts(), 0);
  EXPECT_EQ(tv->prompt, nullptr);
}

}  // namespace
}  // namespace vexa::terminal

namespace vexa::terminal {
namespace {

// Which cells of a grid row hold ink: pixels that differ from the row's background.
std::vector<bool> inkedCells(const raster::Image& img, int ox, int oy, int cw, int ch, int row, int cols) {
  const uint8_t* bg = img.Row(oy + row * ch) + 4 * (ox + cols * cw - 1);
  std::vector<bool> out(static_cast<size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    for (int y = oy + row * ch; y < oy + (row + 1) * ch; ++y) {
      for (int x = ox + c * cw; x < ox + (c + 1) * cw; ++x) {
        const uint8_t* p = img.Row(y) + 4 * x;
        if (p[0] != bg[0] || p[1] != bg[1] || p[2] != bg[2]) out[static_cast<size_t>(c)] = true;
      }
    }
  }
  return out;
}

TEST_F(ViewElement, AWindowWithoutAPainterShowsItsTerminals) {
  open();
  ui::testing::window w([&](ui::Context& c) {
    c.Root().Background(ui::Hex("#336699"));
    ui::testing::Box(c).Children([&] {
      View(c, t).Absolute().Left(20).Top(10).Width(200).Height(100);
    });
  });
  view* v = nullptr;
  w.frame();
  v = view::of(*t);
  ASSERT_NE(v, nullptr);
  v->sys = &fixtureText();
  useWindowPaint(w.rt, fixtureText());
  t->Feed("hi\r\n");
  w.frame();
  w.rt.paintTree(w.w, w.h, 2);
  scene::Scene& s = w.rt.scene;
  EXPECT_EQ(s.Width, 800);
  auto img = raster::NewImage(s.Width, s.Height);
  raster::Render(*img, s);
  // Outside the element the root's background; inside the grid, ink in "hi"'s two cells only.
  const uint8_t* corner = img->Row(2) + 4 * 2;
  EXPECT_EQ(corner[2], 0x33);
  EXPECT_EQ(corner[0], 0x99);
  std::vector<bool> ink = inkedCells(*img, 40 + v->ox, 20 + v->oy, v->cellW, v->cellH, 0, v->cols);
  ASSERT_GE(ink.size(), 4u);
  EXPECT_TRUE(ink[0]);
  EXPECT_TRUE(ink[1]);
  EXPECT_EQ(std::count(ink.begin(), ink.end(), true), 2);
}

}  // namespace
}  // namespace vexa::terminal
