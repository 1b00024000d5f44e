/*
 * Drives a harness window through frames, keys and clicks, and checks where the engine puts the
 * focus, what the focus queries report and who gets the keys. A test gives the window a view
 * function that builds its elements and copies ids and query results into locals. Those locals
 * show the last build, so a change needs another frame before they are read, while expectations on
 * win.rt read the engine directly. Several tests write win.rt.focused themselves to set a starting
 * point without a key or click. Misuse of a binding or handle is checked with death tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/ui/focus_binding.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/list.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::fakeEditor;
using testing::roleRadio;
using testing::window;

// A column of focusable rows; some may sit in a modal and some in a group.
struct focusWindow {
  int plain = 3;
  bool modalOpen = false;
  std::vector<uint64_t> ids, modalIds;
  // The view runs again for each build, so both lists are emptied first; otherwise they would grow
  // with the entries of earlier builds.
  window win{[this](Context& ctx) {
    ids.clear();
    modalIds.clear();
    // With plain at 3 the rows sit at y 0, 20 and 40, and Tab visits them from ids[0] to ids[2].
    for (int i = 0; i < plain; i++) ids.push_back(Box(ctx).Top(20.0f * i).Size(50, 20).Focusable().ID());
    if (modalOpen) {
      Box(ctx).Left(100).Size(100, 100).Modal().Children([&] {
        for (int i = 0; i < 2; i++) modalIds.push_back(Box(ctx).Top(20.0f * i).Size(50, 20).Focusable().ID());
      });
    }
  }};
  // A frame first, so the key is not held behind the one before.
  void tab(bool back = false) {
    win.frame();
    win.key(KeyTab, back ? ModShift : 0);
  }
};

TEST(UIFocus, TabCyclesAndWraps) {
  focusWindow t;
  t.win.frame();
  t.tab();
  EXPECT_EQ(t.win.rt.focused, t.ids[0]) << "with nothing focused Tab takes the first";
  EXPECT_TRUE(t.win.rt.focusVisible);
  // Two steps from ids[0] reach ids[2], the last of the three rows, so the Tab after them has to
  // wrap.
  t.tab();
  t.tab();
  EXPECT_EQ(t.win.rt.focused, t.ids[2]);
  t.tab();
  EXPECT_EQ(t.win.rt.focused, t.ids[0]) << "from the last it wraps to the first";
  t.tab(true);
  EXPECT_EQ(t.win.rt.focused, t.ids[2]);
  // Written directly to put the focus back on nothing; going backwards then enters from the far
  // end of the order, where going forwards entered at ids[0].
  t.win.rt.focused = 0;
  t.tab(true);
  EXPECT_EQ(t.win.rt.focused, t.ids[2]) << "with nothing focused Shift+Tab takes the last";
  EXPECT_FALSE(t.win.rt.revealIDs.empty()) << "keyboard focus scrolls the element into view";
}

TEST(UIFocus, TabStaysInsideAnActiveModal) {
  focusWindow t;
  // The three plain rows are still built beside the modal, so a Tab that left it could land on one
  // of them and fail the checks below.
  t.modalOpen = true;
  t.win.frame();
  EXPECT_EQ(t.win.rt.focused, t.modalIds[0]) << "an open modal takes the focus";
  t.tab();
  EXPECT_EQ(t.win.rt.focused, t.modalIds[1]);
  t.tab();
  EXPECT_EQ(t.win.rt.focused, t.modalIds[0]) << "it cycles within the modal";
  t.tab(true);
  EXPECT_EQ(t.win.rt.focused, t.modalIds[1]);
}

TEST(UIFocus, AFocusGroupIsOneTabStop) {
  std::vector<uint64_t> radios;
  uint64_t before = 0, after = 0;
  int checked = -1;
  Orientation orient = Vertical;
  bool rtl = false;
  window win([&](Context& ctx) {
    radios.clear();
    before = Box(ctx).Size(50, 20).Focusable().ID();
    Element g = Box(ctx).Top(30).Size(200, 100).FocusGroup(orient);
    if (rtl) g.Direction(RightToLeft);
    g.Children([&] {
      for (int i = 0; i < 3; i++) {
        Element r = Box(ctx).Top(20.0f * i).Size(50, 20).Focusable();
        r.resolve()->role = roleRadio;
        // The chosen radio gets 2 and the others 1. While the local is -1 no index matches it, so
        // the group has no checked member.
        r.resolve()->checked = i == checked ? 2 : 1;
        radios.push_back(r.ID());
      }
    });
    after = Box(ctx).Top(200).Size(50, 20).Focusable().ID();
  });
  auto key = [&](Key k, Modifiers m = 0) {
    win.frame();
    win.key(k, m);
  };
  win.frame();
  win.rt.focused = before;
  key(KeyTab);
  EXPECT_EQ(win.rt.focused, radios[0]) << "no member focused or checked yet: the first";
  key(KeyTab);
  EXPECT_EQ(win.rt.focused, after) << "the other members are no stops";
  key(KeyTab, ModShift);
  EXPECT_EQ(win.rt.focused, radios[0]);

  // Arrows move inside and wrap; Home and End go to the ends.
  key(KeyUp);
  EXPECT_EQ(win.rt.focused, radios[2]);
  key(KeyDown);
  EXPECT_EQ(win.rt.focused, radios[0]);
  key(KeyEnd);
  EXPECT_EQ(win.rt.focused, radios[2]);
  key(KeyHome);
  EXPECT_EQ(win.rt.focused, radios[0]);
  // Down moves to radios[1]. For Right, groupKey finds no horizontal bit in the orientation and
  // returns false, so the focus stays there.
  key(KeyDown);
  key(KeyRight);
  EXPECT_EQ(win.rt.focused, radios[1]) << "a vertical group ignores Left and Right";
  win.frame();
  // groupKey stored radios[1] as the group's last member. That entry outlives the focus moving to
  // the box after the group, so Shift+Tab comes back to it and not to the first radio.
  win.rt.focused = after;
  key(KeyTab, ModShift);
  EXPECT_EQ(win.rt.focused, radios[1]) << "the member focused last is the stop";

  checked = 2;
  // The focus leaves the group before the next frame, because noteGroups would record a focused
  // radio in groupLast again and the checked member would not be chosen.
  win.rt.focused = before;
  win.rt.groupLast.clear();
  win.frame();
  key(KeyTab);
  EXPECT_EQ(win.rt.focused, radios[2]) << "else the checked member";

  // The focus is on index 2. With rtl set, Left counts as next, so (2 + 1) % 3 = 0, and Right then
  // steps back from 0 to 2.
  orient = Horizontal;
  rtl = true;
  win.frame();
  key(KeyLeft);
  EXPECT_EQ(win.rt.focused, radios[0]) << "right to left: Left moves to the next member (wrapping)";
  key(KeyRight);
  EXPECT_EQ(win.rt.focused, radios[2]);
}

// When a group selects, groupKey raises the click count of the member it moves to, and the view
// picks that up through Clicks() in a later build. The test therefore settles the window before it
// looks.
TEST(UIFocus, AGroupThatSelectsClicksTheMemberArrowsReach) {
  std::vector<uint64_t> segs;
  std::vector<int> clicks(3);
  window win([&](Context& ctx) {
    segs.clear();
    Element g = Box(ctx).Size(300, 30).FocusGroup(Horizontal);
    g.resolve()->setRare().groupSelects = true;
    g.Children([&] {
      for (int i = 0; i < 3; i++) {
        Element s = Box(ctx).Left(100.0f * i).Size(100, 30).Focusable();
        // Summed over the builds, so a click delivered twice would show as 2. The first segment
        // stays at 0 because writing focused directly clicks nothing.
        clicks[static_cast<size_t>(i)] += s.Clicks();
        segs.push_back(s.ID());
      }
    });
  });
  win.frame();
  win.rt.focused = segs[0];
  win.frame();
  win.key(KeyRight);
  win.settle();
  EXPECT_EQ(win.rt.focused, segs[1]);
  EXPECT_EQ(clicks, (std::vector<int>{0, 1, 0}));
  // groupKey acts only on keys without modifiers and sets clickMods to 0, so the member sees a
  // plain click.
  EXPECT_EQ(win.st(segs[1])->clickMods, 0);
}

TEST(UIFocus, TabbingIntoATextFieldSelectsItsText) {
  auto owned = std::make_unique<fakeEditor>();
  // Ownership of the editor moves into the element's state below, so a plain pointer is kept to
  // read the call count afterwards.
  fakeEditor* ed = owned.get();
  uint64_t field = 0;
  window win([&](Context& ctx) {
    Element f = Box(ctx).Size(100, 20).Focusable();
    f.resolve()->flags |= flagEditable;
    field = f.ID();
  });
  win.frame();
  // The local field is 0 until a frame has built the element, so the editor is attached after the
  // first frame, and before the Tab that should select its text.
  win.st(field)->editor = std::move(owned);
  win.key(KeyTab);
  EXPECT_EQ(win.rt.focused, field);
  EXPECT_EQ(ed->selectAlls, 1);
}

TEST(UIFocus, QueriesFollowTheWindowsKeyStatus) {
  bool focused = false, within = false, visible = false;
  uint64_t inner = 0;
  window win([&](Context& ctx) {
    Element outer = Box(ctx).Size(100, 100);
    outer.Children([&] {
      Element i = Box(ctx).Size(10, 10).Focusable();
      inner = i.ID();
      focused = i.Focused();
      visible = i.FocusVisible();
    });
    within = outer.FocusWithin();
  });
  win.frame();
  // The point lies inside the inner 10 by 10 box. A frame follows because the three locals change
  // only when the view runs.
  win.click(5, 5);
  win.frame();
  EXPECT_EQ(win.rt.focused, inner);
  EXPECT_TRUE(focused);
  EXPECT_FALSE(visible) << "focus from a press shows no ring";
  EXPECT_TRUE(within);
  int before = win.fake.frameRequests;
  // Losing the key status changes what Focused() reports but not which element the engine holds as
  // focused, as the last check shows.
  win.windowKey(false);
  EXPECT_GT(win.fake.frameRequests, before) << "the view read focus, so key changes redraw";
  win.frame();
  EXPECT_FALSE(focused) << "no focus shows while the window is not key";
  EXPECT_TRUE(within) << "FocusWithin ignores the key status";
  EXPECT_EQ(win.rt.focused, inner);
}

TEST(UIFocus, AutoFocusOnlyInTheFrameTheStateWasMade) {
  bool show = false;
  uint64_t id = 0, other = 0;
  window win([&](Context& ctx) {
    other = Box(ctx).Size(10, 10).Focusable().ID();
    if (show) id = Box(ctx).Top(20).Size(10, 10).AutoFocus().ID();
  });
  win.frame();
  show = true;
  win.frame();
  EXPECT_EQ(win.rt.focused, id);
  // The second box still calls AutoFocus in the next frame, but its state is no longer new, so it
  // must not take the focus back.
  win.rt.focused = other;
  win.frame();
  EXPECT_EQ(win.rt.focused, other);
}

TEST(UIFocus, AnElementThatReadsItsFocusBeforeAutoFocusIsBuiltFocusedInTheNextFrame) {
  bool focused = false, other = false;
  int builds = 0;
  window win([&](Context& ctx) {
    builds++;
    Element e = Box(ctx).Size(10, 10);
    focused = e.Focused();
    e.AutoFocus();
    // A second box that reads its focus without ever getting it, so the follow-up frame must
    // report the focus for the first box alone.
    other = Box(ctx).Top(20).Size(10, 10).Focusable().Focused();
  });
  win.frame();
  EXPECT_NE(win.rt.focused, 0u);
  EXPECT_FALSE(focused) << "built before it took the focus";
  EXPECT_EQ(builds, 1) << "one pass: the frame is not built again for it";
  EXPECT_TRUE(win.rt.animating) << "another frame follows at once";
  win.frame();
  EXPECT_TRUE(focused);
  EXPECT_FALSE(other);
  EXPECT_FALSE(win.rt.animating) << "and then no more";
}

TEST(UIFocus, BindingFocusesTheElementOfTheValue) {
  // Starts with a non-zero value, so FocusBind creates its record with pending set, and apply
  // leaves the field alone until a matching element can take the focus.
  std::string field = "b";
  bool showB = false, disableB = false;
  // Sized up front because ids[1] is written only while showB is set.
  std::vector<uint64_t> ids(2);
  window win([&](Context& ctx) {
    ids[0] = Box(ctx).Size(50, 20).FocusBind(&field, std::string("a")).ID();
    if (showB) ids[1] = Box(ctx).Top(30).Size(50, 20).Disabled(disableB).FocusBind(&field, std::string("b")).ID();
  });
  win.frame();
  EXPECT_EQ(win.rt.focused, 0u) << "the element of the value is not built yet";
  EXPECT_EQ(field, "b");
  showB = true;
  disableB = true;
  win.frame();
  EXPECT_EQ(win.rt.focused, 0u) << "disabled: still waiting";
  // Once the box is enabled, apply moves the focus, clears pending and sets consumed, in line with
  // the two passes expected of this frame.
  disableB = false;
  win.frame();
  EXPECT_EQ(win.rt.focused, ids[1]) << "focused in the first pass that builds it enabled";
  EXPECT_EQ(win.passes, 2);

  // The press lands in the first box, so apply finds that member as the holder, compares its "a"
  // with the last value "b" and writes the field.
  win.click(10, 10);
  win.frame();
  EXPECT_EQ(field, "a") << "focus moved by the user writes the field";
  // No bound box covers this point, so no member holds the focus. The element of the wanted value
  // "a" is still built, so apply writes the zero value; had that element not been built, the field
  // would keep "a" and the binding would wait for it.
  win.click(300, 250);
  win.frame();
  EXPECT_EQ(field, "") << "clicking away from every bound element sets the zero value";
  field = "a";
  win.frame();
  EXPECT_EQ(win.rt.focused, ids[0]) << "the application's change moves focus";
  // A zero value is never left pending: apply looks for the holder among the committed members and
  // clears the focus at once.
  field = "";
  win.frame();
  EXPECT_EQ(win.rt.focused, 0u) << "and its zero value clears it";
}

TEST(UIFocusDeathTest, BindingMisuseStops) {
  // EXPECT_DEATH runs its statement in a child process, so a failed build ends that child and the
  // later windows are still tried here.
  int value = 0;
  window twice([&](Context& ctx) {
    // Both calls bind 1 to the same field in one pass, and the second finds the first among the
    // members. A later pass may bind 1 again, since beginPass empties that list.
    Box(ctx).FocusBind(&value, 1);
    Box(ctx).FocusBind(&value, 1);
  });
  EXPECT_DEATH(twice.frame(), "ui: FocusBind value bound twice in one window");
  window null([&](Context& ctx) { Box(ctx).FocusBind(static_cast<int*>(nullptr), 1); });
  EXPECT_DEATH(null.frame(), "ui: FocusBind needs a non-nil pointer to a comparable value");
  window typed([&](Context& ctx) {
    Box(ctx).FocusBind(&value, 1);
    // The cast gives the same address under another type. Records are looked up by address, so the
    // type check has to stop this before FocusBind casts the record to the wrong focusFieldOf.
    Box(ctx).FocusBind(reinterpret_cast<unsigned*>(&value), 2u);
  });
  EXPECT_DEATH(typed.frame(), "ui: FocusBind value must match the field type");
}

TEST(UIFocus, HandleFocusWaitsForItsControl) {
  Handle h;
  bool show = false, disabled = false;
  uint64_t id = 0;
  window win([&](Context& ctx) {
    Box(ctx).Size(10, 10).Focusable();
    if (show) id = Box(ctx).Top(20).Size(10, 10).Disabled(disabled).Bind(&h).ID();
  });
  win.frame();
  h.Focus();  // bound nowhere yet
  show = true;
  disabled = true;
  win.frame();
  EXPECT_EQ(win.rt.focused, 0u) << "a request for a disabled control stays";
  disabled = false;
  // Two frames, since the request is judged by the last commit: the first frame commits the
  // control as enabled, and then the focus can be given.
  win.frame();
  win.frame();
  EXPECT_EQ(win.rt.focused, id) << "applied once the last commit saw it enabled";
  EXPECT_TRUE(h.Focused(win.rt.publicCtx) == false) << "outside a frame the context is not usable";
  bool seen = false;
  // A new view queries the handle during the build, where the context is usable. The expected
  // bounds are the box's own Top and Size, that is y 20 and 10 by 10.
  win.view = [&](Context& ctx) {
    Box(ctx).Size(10, 10).Focusable();
    Box(ctx).Top(20).Size(10, 10).Bind(&h);
    seen = ctx.Focused(h) && ctx.Resolve(h).Valid() && h.Bounds(ctx) == Rect{0, 20, 10, 10};
  };
  win.frame();
  EXPECT_TRUE(seen);
  win.rt.focused = 0;
  h.Focus(win.rt.publicCtx);
  // Counted after the first request, so the second is shown to ask for a frame too, although one
  // request is already waiting.
  int before = win.fake.frameRequests;
  h.Focus(win.rt.publicCtx);
  EXPECT_GT(win.fake.frameRequests, before) << "asking for focus outside a frame asks for one";
  h.CancelFocus();
  win.frame();
  EXPECT_EQ(win.rt.focused, 0u) << "withdrawn";
}

TEST(UIFocusDeathTest, AHandleBindsOneControlPerBuild) {
  Handle h;
  window win([&](Context& ctx) {
    Box(ctx).Bind(&h);
    Box(ctx).Bind(&h);
  });
  EXPECT_DEATH(win.frame(), "ui: Handle bound to two controls in one build");
}

// Whatever takes keys holds the keyboard while it has the focus, wherever it is; a box that
// takes none does not, once placed, nor does the focus on nothing or on an element gone.
TEST(UIFocus, TheKeyboardIsHeldByWhatTakesKeys) {
  // The row functions refer to text and list, and list points at chosen, so the three are declared
  // here to outlive the windows made in the loop.
  std::string text;
  ListState list;
  int chosen = 0;
  list.Selected = &chosen;
  struct row {
    const char* what;
    std::function<Element(Context&)> make;
    bool held;
  };
  const row rows[] = {
      {"a bare box", [](Context& c) { return Box(c).Size(10, 10).Focusable(); }, false},
      {"a text field", [&](Context& c) { return c.TextInputBase(&text); }, true},
      {"an input handler",
       [](Context& c) { return Box(c).Size(10, 10).Focusable().HandleInput([](const InputEvent&) { return false; }); },
       true},
      {"a button", [](Context& c) { return ButtonBase(c).Size(10, 10); }, true},
      {"a list", [&](Context& c) { return List(c, &list, 3, [&](int) { Flex(c).Height(10); }).Height(40); }, true},
      {"a shortcut of its own",
       [](Context& c) {
         // Shortcut returns whether it fired and not the element, so the box is kept in e and
         // returned separately.
         Element e = Box(c).Size(10, 10).Focusable();
         e.Shortcut(0, KeyEscape);
         return e;
       },
       true},
      {"a shortcut of the panel around it",
       [](Context& c) {
         // The box is made inside the panel's Children callback and handed out through e, so the
         // focus goes to the box while the shortcut belongs to the panel.
         Element panel = Box(c), e;
         panel.Children([&] { e = Box(c).Size(10, 10).Focusable(); });
         panel.Shortcut(ModCmd, KeyLetter('f'));
         return e;
       },
       true},
      {"a bare box in a modal",
       [](Context& c) {
         Element e;
         Box(c).Modal().Children([&] { e = Box(c).Size(10, 10).Focusable(); });
         return e;
       },
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets its own flags and window, so no focus carries over from the row before.
    bool shown = true, focus = true, held = false;
    window win([&](Context& c) {
      if (shown) {
        Element e = r.make(c);
        // The exchange lets Focus() run in the first build alone; later builds have to keep the
        // focus without asking again.
        if (std::exchange(focus, false)) e.Focus();
      }
      held = c.KeysHeld();
    });
    win.frame();
    EXPECT_TRUE(held) << "focused as it is made, before its frame places it";
    win.frame();
    win.frame();
    EXPECT_EQ(held, r.held);
    shown = false;
    win.frame();
    win.frame();
    EXPECT_FALSE(held) << "gone";
  }
  window none([&](Context& c) { EXPECT_FALSE(c.KeysHeld()) << "the focus on no element"; });
  none.frame();
}

// A view whose handle asks for the focus holds the keyboard in that pass already, before the
// request is applied as the pass ends: a click on a tab that focuses its view, after the press
// left the focus on nothing, does not give the keyboard away in between.
TEST(UIFocus, AFocusAskedForInThePassHoldsTheKeyboard) {
  Handle view, off, unbuilt;
  bool ask = false, askOff = false, shown = true;
  bool held = false, heldAsking = false, focused = false;
  window win([&](Context& c) {
    bool asking = false;
    if (shown) {
      Box(c).Size(10, 10).Focusable().Bind(&view);
      asking = std::exchange(ask, false);
      if (asking) view.Focus();
    }
    Box(c).Top(20).Size(10, 10).Focusable().Disabled(true).Bind(&off);
    if (std::exchange(askOff, false)) {
      off.Focus();
      asking = true;
    }
    held = c.KeysHeld();
    // Records the answer of the asking pass alone, because a later pass of the same frame would
    // overwrite held after the request has been applied.
    if (asking) heldAsking = held;
    focused = c.Focused(view);
  });
  win.frame();
  win.frame();
  EXPECT_FALSE(held) << "nothing focused";
  ask = true;
  win.frame();
  EXPECT_TRUE(heldAsking) << "asked in this pass";
  EXPECT_TRUE(focused) << "and given as it ended";
  shown = false;
  win.frame();
  win.frame();
  EXPECT_FALSE(held) << "gone";
  // A request kept for a control that is off, or for a view not built, holds nothing.
  askOff = true;
  // heldAsking is still true from the first request, so a false value after this frame was written
  // by the pass that asked for the disabled control.
  win.frame();
  EXPECT_FALSE(heldAsking) << "a disabled control's kept request";
  win.frame();
  EXPECT_FALSE(held);
  unbuilt.Focus();
  win.frame();
  EXPECT_FALSE(held) << "a request for a view not built";
}

// An element's own keys reach its handler before the shortcuts that claim them around it and
// in the window, and the platform's menu asks before taking one; its other keys do not.
TEST(UIFocus, AnElementsOwnKeysComeBeforeTheShortcuts) {
  std::vector<std::string> got;
  int windowFired = 0, panelFired = 0;
  window win([&](Context& c) {
    Element panel = Box(c);
    panel.Children([&] {
      Element e = Box(c).Size(10, 10).Focusable().AutoFocus();
      e.HandleInput([&](const InputEvent& ev) {
        // Events other than key downs are refused and stay out of got; a key down is accepted
        // whatever its key.
        if (ev.Kind != InputKeyDown) return false;
        got.push_back(std::to_string(ev.Mods) + "+" + std::to_string(ev.Key));
        return true;
      });
      // Names Cmd+D alone. The handler would accept Cmd+T as well, yet that key goes to the
      // window's shortcut because it is not named here.
      e.KeysFirst([](Modifiers m, Key k) { return m == ModCmd && k == KeyLetter('d'); });
    });
    if (panel.Shortcut(ModCmd, KeyLetter('e'))) panelFired++;
    if (c.Shortcut(ModCmd, KeyLetter('d'))) windowFired++;
    if (c.Shortcut(ModCmd, KeyLetter('t'))) windowFired++;
  });
  win.frame();
  // The first frame gives the focus through AutoFocus, and the second is built with the focus in
  // place.
  win.frame();
  // Sends a query and presses nothing: Cmd+D is asked about and later pressed, yet got ends with
  // one entry.
  auto asked = [&](Modifiers m, Key k) {
    platform::SurfaceEvent q;
    q.Kind = surface::KeyQuery;
    q.Mods = m;
    q.Key = k;
    return win.send(q);
  };
  EXPECT_TRUE(asked(ModCmd, KeyLetter('d'))) << "its own key";
  EXPECT_TRUE(asked(ModCmd, KeyLetter('e'))) << "a shortcut of the panel around it";
  EXPECT_FALSE(asked(ModCmd, KeyLetter('t'))) << "the window's alone";
  win.key(KeyLetter('d'), ModCmd);
  win.settle();
  EXPECT_EQ(got, std::vector<std::string>{std::to_string(ModCmd) + "+" + std::to_string(KeyLetter('d'))});
  EXPECT_EQ(windowFired, 0) << "the window's Cmd+D waits behind it";
  win.key(KeyLetter('t'), ModCmd);
  win.settle();
  EXPECT_EQ(windowFired, 1) << "a key it does not name is the window's";
  EXPECT_EQ(got.size(), 1u);
}

}  // namespace
}  // namespace vexa::ui
