/*
 * Drives menus through a test window whose fake host records the menus it is asked to show and can
 * report a choice back. Most tests follow one course: a first frame creates the elements, a press
 * or key asks for the menu, and the next frame builds and shows it. A reported choice then needs
 * one more frame, in which the builder runs again, while an edit command reaches the field at
 * once. The last test checks the accelerator texts and needs no window.
 */
#include "vexa/ui/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::window;

// An editor that tells the edit menu what it knows.
class factEditor final : public fieldEditor, public editorFacts {
 public:
  // Public, so that a test can set what the field reports before the menu is asked for.
  editFacts f;
  std::vector<editEvent> queued;
  bool wants(Modifiers, Key) const override { return false; }
  bool hasTextKey() const override { return false; }
  bool textKey(Modifiers, Key) override { return false; }
  // Events are kept instead of applied, so a test can see which command arrived.
  void queue(editEvent ev) override { queued.push_back(std::move(ev)); }
  bool readOnly() const override { return f.readOnly; }
  void press(Modifiers, int, int, float, float) override {}
  void endDrag() override {}
  // Not consulted by editCommandOn, because this editor implements editorFacts; the enabled items
  // in these tests follow from f.
  bool commandOn(std::string_view) const override { return false; }
  void selectAll() override {}
  editFacts facts() const override { return f; }
};

std::vector<std::string> labels(const platform::Menu& m) {
  std::vector<std::string> out;
  // A separator becomes "-", so that one list of strings shows both the labels and the grouping.
  for (const auto& it : m.Items) out.push_back(it.Type == platform::kSeparator ? "-" : it.Label);
  return out;
}

TEST(UIMenus, ItemsAreNumberedInBuildOrderAndTheChoiceIsReplayedInTheNextPass) {
  std::vector<std::string> chosen;
  // The builder reads this by reference on each run, so changing it later changes the menu between
  // showing and choosing.
  std::string firstLabel = "A";
  window win([&](Context& ctx) {
    ContextMenu(Box(ctx).Size(100, 40), [&](Menu& m) {
      if (m.Item(firstLabel).Chosen()) chosen.push_back("A");
      m.Separator();
      m.Submenu("More", [&](Menu& sub) {
        if (sub.Item("B").Chosen()) chosen.push_back("B");
      });
    });
  });
  win.frame();
  // The press only records a request; the menu reaches the host at the end of the next frame.
  win.press(10, 10, 1);
  EXPECT_EQ(win.rt.pressed, nullptr) << "the secondary press is taken by the menu";
  win.frame();
  ASSERT_EQ(win.fake.menus.size(), 1u);
  const platform::Menu& shown = win.fake.menus[0];
  ASSERT_EQ(shown.Items.size(), 3u);
  EXPECT_EQ(shown.Items[0].ID, 1);
  EXPECT_EQ(shown.Items[1].Type, platform::kSeparator);
  EXPECT_EQ(shown.Items[2].ID, 3);
  ASSERT_TRUE(shown.Items[2].Submenu);
  // The count runs on through the submenu: A is 1, the separator 2, More 3 and B 4.
  EXPECT_EQ(shown.Items[2].Submenu->Items[0].ID, 4) << "B is numbered 4";
  EXPECT_EQ(win.fake.menuPoints[0], (Point{10, 10}));

  // The collecting run must report nothing as chosen, though it calls Chosen on the items.
  EXPECT_TRUE(chosen.empty());
  win.fake.menuChosen(4);
  EXPECT_GT(win.fake.frameRequests, 0);
  win.frame();
  EXPECT_EQ(chosen, std::vector<std::string>{"B"}) << "reported in one pass only";
  // A further frame without a new choice must not deliver B again.
  win.frame();
  EXPECT_EQ(chosen, std::vector<std::string>{"B"});

  // A menu that changed between showing and choosing delivers nothing; nor does a dismissal.
  win.press(10, 10, 1);
  win.frame();
  firstLabel = "A2";
  // Number 1 still exists, but the shown label was "A" and the item is now "A2", so the replay
  // finds no match.
  win.fake.menuChosen(1);
  win.frame();
  // Zero stands for a dismissal and is turned away before anything is recorded.
  win.fake.menuChosen(0);
  win.frame();
  EXPECT_EQ(chosen, std::vector<std::string>{"B"});
}

TEST(UIMenus, AMenuWithoutItemsShowsNothing) {
  // The builder runs for the request but leaves no items, so no menu is handed to the host.
  window win([&](Context& ctx) { ContextMenu(Box(ctx).Size(100, 40), [](Menu&) {}); });
  win.frame();
  win.press(10, 10, 1);
  win.frame();
  EXPECT_TRUE(win.fake.menus.empty());
}

// Labels and enabled run in parallel, one entry per menu row, with false standing at a separator.
struct editCase {
  const char* name;
  editFacts facts;
  std::vector<std::string> labels;
  std::vector<bool> enabled;
};

TEST(UIMenus, TheEditMenuOfAField) {
  const editCase cases[] = {
      {"selection", {.selected = true, .hasText = true},
       {"Cut", "Copy", "Paste", "-", "Select All"}, {true, true, true, false, true}},
      {"no selection", {.hasText = true}, {"Cut", "Copy", "Paste", "-", "Select All"}, {false, false, true, false, true}},
      {"read-only", {.readOnly = true, .selected = true, .hasText = true}, {"Copy", "-", "Select All"}, {true, false, true}},
      {"password", {.password = true, .selected = true, .hasText = true},
       {"Cut", "Copy", "Paste", "-", "Select All"}, {false, false, true, false, true}},
      {"empty", {}, {"Cut", "Copy", "Paste", "-", "Select All"}, {false, false, true, false, false}},
  };
  for (const auto& tc : cases) {
    factEditor* ed = nullptr;
    uint64_t id = 0;
    window win([&](Context& ctx) {
      Element f = Box(ctx).Size(100, 20);
      f.resolve()->flags |= flagEditable | flagFocusable;
      id = f.ID();
    });
    // No element here has a builder, whose first use would install the menu steps, so they are
    // installed before the press.
    installMenus(win.rt);
    win.frame();
    auto owned = std::make_unique<factEditor>();
    ed = owned.get();
    ed->f = tc.facts;
    // The state exists only after the first frame, so the editor is put in now. The state owns it;
    // ed is borrowed and is valid while the window lives.
    win.st(id)->editor = std::move(owned);
    win.press(10, 10, 1);
    EXPECT_EQ(win.rt.focused, id) << tc.name << ": the press focuses the field";
    win.frame();
    ASSERT_EQ(win.fake.menus.size(), 1u) << tc.name;
    const platform::Menu& m = win.fake.menus[0];
    EXPECT_EQ(labels(m), tc.labels) << tc.name;
    std::vector<bool> enabled;
    // A separator counts as false whatever its Enabled says, to match the expected rows.
    for (const auto& it : m.Items) enabled.push_back(it.Type != platform::kSeparator && it.Enabled);
    EXPECT_EQ(enabled, tc.enabled) << tc.name;

    // The chosen command goes to the field's edit queue, not to a builder.
    int copy = 0;
    // The number of Copy depends on the case: 2 after Cut, but 1 in the read-only menu.
    for (const auto& it : m.Items) {
      if (it.Label == "Copy") copy = static_cast<int>(it.ID);
    }
    win.fake.menuChosen(copy);
    // The command is queued during the call itself, with no frame in between.
    ASSERT_EQ(ed->queued.size(), 1u) << tc.name;
    EXPECT_EQ(ed->queued[0].kind, editCommand);
    EXPECT_EQ(ed->queued[0].text, "copy");
  }
}

// The first box is 80 high, so its menu opens 32 below the top. The field lies at (50, 100) with a
// caret at (12, 2), 14 high, which puts the second menu at x 50 + 12 = 62 and y 100 + 2 + 14 =
// 116.
TEST(UIMenus, TheContextMenuKeyOpensAtTheFocusedElementOrTheCaret) {
  uint64_t plain = 0, field = 0;
  window win([&](Context& ctx) {
    plain = ContextMenu(Box(ctx).Size(100, 80).Focusable(), [](Menu& m) { m.Item("Open"); }).ID();
    Element f = Box(ctx).Size(100, 20).Top(100).Left(50);
    f.resolve()->flags |= flagEditable | flagFocusable;
    field = f.ID();
  });
  win.frame();
  win.rt.focused = plain;
  win.key(KeyContextMenu);
  win.frame();
  ASSERT_EQ(win.fake.menus.size(), 1u);
  EXPECT_EQ(win.fake.menuPoints[0], (Point{0, 32})) << "the start edge, at most 32 points down";

  // Editor and caret are set by hand after the frame that made the field's state.
  win.st(field)->editor = std::make_unique<factEditor>();
  win.st(field)->caret = Rect{12, 2, 1, 14};
  win.rt.focused = field;
  // Shift+F10 asks for the menu just as the context-menu key does.
  win.key(KeyF10, ModShift);
  win.frame();
  ASSERT_EQ(win.fake.menus.size(), 2u);
  EXPECT_EQ(win.fake.menuPoints[1], (Point{62, 116})) << "under the caret";
  // The default facts describe an editable field, hence Cut, Copy, Paste, a separator and Select
  // All.
  EXPECT_EQ(labels(win.fake.menus[1]).size(), 5u);
}

TEST(UIMenus, AMenuButtonOpensItsMenuBelowItself) {
  int opened = 0;
  window win([&](Context& ctx) {
    Element b = Box(ctx).Size(80, 24).Left(20).Top(30);
    ButtonMenu(b, [&](Menu& m) {
      opened++;
      m.Item("One");
    });
  });
  win.frame();
  win.click(30, 40);
  win.frame();
  ASSERT_EQ(win.fake.menus.size(), 1u);
  // The bottom start corner of the button: left 20, and top 30 plus height 24.
  EXPECT_EQ(win.fake.menuPoints[0], (Point{20, 54}));
}

TEST(UIMenus, TheAppMenuButtonAsksThePlatformForTheApplicationMenu) {
  uint64_t id = 0;
  window win([&](Context& ctx) { id = Box(ctx).Size(28, 26).Left(300).Top(10).Label("Main Menu").AppMenuButton().ID(); });
  win.frame();
  // openMenuButton passes this button to the host and returns before a toolkit menu is asked for,
  // so the fake's menu list stays empty.
  win.press(310, 20);
  EXPECT_EQ(win.rt.pressed, nullptr) << "the platform's menu takes the release";
  win.release(310, 20);
  win.frame();
  EXPECT_TRUE(win.fake.menus.empty()) << "no menu of the toolkit's own";
  // The recorded flag tells whether the menu was opened by key; a pointer press gives false.
  EXPECT_EQ(win.fake.appMenuOpens, std::vector<bool>{false});

  win.rt.focused = id;
  win.key(KeyEnter);
  win.frame();
  platform::SurfaceEvent press;
  press.Kind = surface::AccessAction;
  press.ID = id;
  press.Action = doPress;
  win.send(press);
  win.frame();
  EXPECT_EQ(win.fake.appMenuOpens, (std::vector<bool>{false, true, true}))
      << "by key, and by assistive technology, which works it by keys, it opens with an item highlighted";
  EXPECT_TRUE(win.fake.menus.empty());
}

// As a menu bar does, the button leaves the keyboard with the element that has it, so that the
// menu's editing items act there, though the platform's menu holds the keyboard while open.
TEST(UIMenus, TheAppMenuButtonLeavesTheKeyboardWhereItWasForTheEditItems) {
  uint64_t field = 0;
  std::vector<std::string> commands;
  window win([&](Context& ctx) {
    Element f = Box(ctx).Size(100, 100).Focusable();
    f.HandleInput([&](const InputEvent& ev) {
      // Turning down the other kinds leaves just the commands in the list.
      if (ev.Kind != InputCommand) return false;
      commands.push_back(ev.Text);
      return true;
    });
    field = f.ID();
    Box(ctx).Size(28, 26).Absolute().Left(300).Top(10).Label("Main Menu").AppMenuButton();
  });
  win.frame();
  // Gives the field the focus that the press on the menu button must leave in place.
  win.click(50, 50);
  win.frame();
  ASSERT_EQ(win.rt.focused, field);
  win.press(310, 20);
  win.release(310, 20);
  win.frame();
  EXPECT_EQ(win.fake.appMenuOpens, std::vector<bool>{false});
  EXPECT_EQ(win.rt.focused, field) << "the press moved no focus";
  // The open menu's grab: the window is no longer the key one.
  win.windowKey(false);
  ASSERT_FALSE(win.rt.windowFocused);
  // The command must still find the field through the focus kept in the window, though the window
  // itself is not focused.
  EXPECT_TRUE(win.commandEnabled("selectAll"));
  win.command("selectAll");
  EXPECT_EQ(commands, std::vector<std::string>{"selectAll"});
}

TEST(UIMenus, AcceleratorsAndKeyNames) {
  // The output order is Super, Ctrl, Alt, Shift, however the flags are combined. Keys without a
  // name give an empty text, with a modifier too.
  struct {
    Modifiers mods;
    Key key;
    const char* text;
  } cases[] = {
      {ModCtrl | ModAlt, KeyF(5), "Ctrl+Alt+F5"},
      {ModSuper | ModShift, KeyLetter('z'), "Super+Shift+z"},
      {ModShift | ModAlt | ModCtrl | ModSuper, KeyPageDown, "Super+Ctrl+Alt+Shift+PageDown"},
      {0, KeyEnter, "Enter"},
      {ModCtrl, KeyBackquote, "Ctrl+`"},
      {ModCtrl, KeyBackslash, "Ctrl+\\"},
      {0, KeyDigit(7), "7"},
      {ModCtrl, KeyMinus, "Ctrl+-"},
      {ModCtrl, KeyContextMenu, ""},
      {ModShift, KeyBack, ""},
      {0, KeyUnknown, ""},
  };
  for (const auto& tc : cases) EXPECT_EQ(accelerator(tc.mods, tc.key), tc.text);
  EXPECT_EQ(keyName(KeyF12), "F12");
  EXPECT_EQ(keyName(KeyDown), "Down");

  // The symbols come in their own order, so "Super+Shift+z" turns into ⇧⌘Z. F5 has no symbol and
  // keeps its name.
  struct {
    const char *accel, *symbols;
  } symbols[] = {
      {"Super+Shift+z", "⇧⌘Z"},
      {"Ctrl+Enter", "⌃↩"},
      {"Super+Ctrl+Alt+Shift+Left", "⌃⌥⇧⌘←"},
      {"Alt+Backspace", "⌥⌫"},
      {"Escape", "⎋"},
      {"Super+F5", "⌘F5"},
      {"", ""},
  };
  for (const auto& tc : symbols) EXPECT_EQ(shortcutText(tc.accel), tc.symbols) << tc.accel;
}

}  // namespace
}  // namespace vexa::ui
