/*
 * Drives selects, comboboxes, segmented controls and find bars through whole window frames. A
 * fixture, or the test itself, holds the program's values and a view that builds the control; each
 * run of the view records what the control reported. Tests send clicks, moves and keys, run a
 * frame so that the input takes effect, and then read the records and the nodes. For comboboxes
 * and find bars the global text input builder is swapped for a scripted one, which has to be put
 * back before the next test.
 */
#include "vexa/ui/select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vexa/ui/access.h"
#include "vexa/ui/bind.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/combobox.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Flex;
using testing::window;

// A window with one select and the program state around it. win is declared last, so the members
// its view uses are constructed before it and destroyed after it.
template <class T>
struct selectWindow {
  T selected;
  std::vector<T> offered;
  std::vector<bool> changes;
  SelectParts<T> kept;
  bool keep = false;
  std::vector<node*> items;
  int reveals = 0;
  std::vector<T> highlightTo;  // values handed to Highlight after the popup is built
  window win;

  selectWindow(T sel, std::vector<T> values)
      : selected(sel), offered(std::move(values)), win([this](Context& ctx) {
          SelectParts<T> p = SelectBase(ctx, &selected);
          p.Trigger.Size(100, 20).Left(50).Top(10);
          // The handle is taken from one pass only, so that a later pass finds it stale.
          if (keep) kept = p;
          keep = false;
          // A closed popup does not run its callback, so an empty items list after a frame means
          // the select is closed.
          items.clear();
          p.Popup([&](Element) {
            for (const T& v : offered) items.push_back(p.Item(v).Size(100, 20).resolve());
          });
          // Highlight searches the values of the last popup build, so calling it after Popup lets
          // it see the ones just offered.
          for (const T& v : highlightTo) p.Highlight(v);
          highlightTo.clear();
          // One entry for each run of the view. Tests clear the list before the input they study
          // and then look at the first entry or count the true ones.
          changes.push_back(p.Trigger.Changed());
          reveals += static_cast<int>(ctx.runtime()->c.reveal.size());
        }) {}

  // Gives -1 both when no item is highlighted and when the popup is closed.
  int highlight() {
    for (size_t i = 0; i < items.size(); i++) {
      if (items[i]->rare().highlighted) return static_cast<int>(i);
    }
    return -1;
  }
  void key(Key k) {
    win.key(k);
    win.frame();
  }
};

TEST(UISelect, OpeningHighlightsTheSelectedItemAndKeysMoveAndChoose) {
  selectWindow<int> w(30, {10, 20, 30, 40, 50});
  w.win.frame();
  node* trigger = testing::findNode(w.win.rt.c.root, [](node* n) { return n->widget == "Select"; });
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->more().accValue, "30");
  // The trigger covers 50 to 150 across and 10 to 30 down, so this point lies inside it.
  w.win.click(60, 15);
  // Reset here so that the count below covers the opening alone.
  w.reveals = 0;
  w.win.frame();
  ASSERT_EQ(w.items.size(), 5u);
  EXPECT_EQ(w.highlight(), 2) << "the selected value starts highlighted";
  EXPECT_EQ(w.items[2]->checked, 2);
  EXPECT_EQ(w.items[0]->checked, 1);
  EXPECT_EQ(w.reveals, 1) << "and is scrolled into view, once";
  // The keys below are meant for the trigger, so it is given the focus directly by its id.
  w.win.rt.focused = trigger->id;
  w.key(KeyDown);
  EXPECT_EQ(w.highlight(), 3);
  w.key(KeyEnd);
  EXPECT_EQ(w.highlight(), 4);
  w.key(KeyDown);
  EXPECT_EQ(w.highlight(), 4) << "Down on the last item keeps it";
  w.changes.clear();
  w.key(KeyEnter);
  EXPECT_EQ(w.selected, 50);
  ASSERT_FALSE(w.changes.empty());
  EXPECT_TRUE(w.changes[0]) << "the trigger's change notice";
  EXPECT_TRUE(w.items.empty()) << "closed";

  // Up on a closed select opens it with the selected item highlighted.
  w.key(KeyUp);
  // 50 is now selected, at index 4. The Up that opens the popup does not also move the highlight,
  // which would give 3.
  EXPECT_EQ(w.highlight(), 4);
  // Choosing the selected value closes without a notice; a click on the trigger closes too.
  w.changes.clear();
  w.key(KeyEnter);
  EXPECT_TRUE(w.items.empty());
  EXPECT_EQ(std::count(w.changes.begin(), w.changes.end(), true), 0);
  // The first click opens the popup and the second closes it without choosing.
  w.win.click(60, 15);
  w.win.frame();
  EXPECT_FALSE(w.items.empty());
  w.win.click(60, 15);
  w.win.frame();
  EXPECT_TRUE(w.items.empty());
}

TEST(UISelect, ThePointerRestingOverAnItemDoesNotTakeTheHighlight) {
  selectWindow<std::string> w("b", {"a", "b", "c"});
  w.win.frame();
  w.win.move(60, 35);  // where the first item will appear
  w.win.frame();
  node* trigger = testing::findNode(w.win.rt.c.root, [](node* n) { return n->widget == "Select"; });
  w.win.rt.focused = trigger->id;
  w.key(KeyDown);
  ASSERT_EQ(w.items.size(), 3u);
  // The pointer lies over item 0, but opening recorded that position, so the highlight goes to the
  // selected "b" at index 1.
  EXPECT_EQ(w.highlight(), 1);
  // One point of movement is enough to make the position differ from the recorded one.
  w.win.move(61, 36);
  w.win.frame();
  EXPECT_EQ(w.highlight(), 0) << "the pointer moved";
  // This lands on the second item, the value already selected: the selection stays and the popup
  // still closes.
  w.win.click(61, 56);
  w.win.frame();
  EXPECT_EQ(w.selected, "b");
  EXPECT_TRUE(w.items.empty());
}

TEST(UISelect, AFloatSelectComparesPlainlyAndAValueNotOfferedChecksNothing) {
  // 0.3 is deliberately missing from the offered values, so no item can be checked or take the
  // first highlight.
  selectWindow<float> w(0.3f, {0.1f, 0.2f, 0.25f});
  w.win.frame();
  node* trigger = testing::findNode(w.win.rt.c.root, [](node* n) { return n->widget == "Select"; });
  EXPECT_EQ(trigger->more().accValue, "0.3");
  w.win.rt.focused = trigger->id;
  w.key(KeyDown);
  ASSERT_EQ(w.items.size(), 3u);
  EXPECT_EQ(w.highlight(), -1);
  for (node* it : w.items) EXPECT_EQ(it->checked, 1);
  w.key(KeyEnter);
  EXPECT_EQ(w.items.size(), 3u) << "Enter with nothing highlighted does nothing";
  // Down counts on from -1 and so reaches the first item.
  w.key(KeyDown);
  EXPECT_EQ(w.highlight(), 0);
  // The three forms of a float: exponent -5 is below the plain range and is padded to two digits,
  // 21 is just above the range, and 5 lies within it.
  EXPECT_EQ(valueText(1e-5f), "1e-05");
  EXPECT_EQ(valueText(1.5e21f), "1.5e+21");
  EXPECT_EQ(valueText(123456.5f), "123456.5");
}

TEST(UISelect, HighlightTakesOnlyAnOfferedValue) {
  selectWindow<int> w(1, {1, 2, 3});
  w.win.frame();
  w.win.click(60, 15);
  w.win.frame();
  ASSERT_EQ(w.highlight(), 0);
  // The search finds no 9 among the offered values and leaves the highlight at 0.
  w.highlightTo = {9};
  w.win.frame();
  w.win.frame();
  EXPECT_EQ(w.highlight(), 0) << "a value not offered does nothing";
  w.highlightTo = {3};
  // Highlight runs after the items of its pass were built, so the row can show the mark only in a
  // later pass. The second frame makes sure there is one.
  w.win.frame();
  w.win.frame();
  EXPECT_EQ(w.highlight(), 2);
}

TEST(UISelect, ReopeningHighlightsTheChosenValueAndKeysFollowTheValuesOfferedWhileOpen) {
  selectWindow<int> w(20, {10, 20, 30});
  // Searches the current tree on each call, so the expanded flag and the value text are those of
  // the latest pass.
  auto trigger = [&] { return testing::findNode(w.win.rt.c.root, [](node* n) { return n->widget == "Select"; }); };
  w.win.frame();
  w.win.rt.focused = trigger()->id;
  w.key(KeyDown);
  ASSERT_EQ(w.items.size(), 3u);
  EXPECT_EQ(w.highlight(), 1);
  EXPECT_TRUE(trigger()->rare().expanded);

  // More values while open: the highlight keeps its place, End reaches the new last one.
  w.offered = {5, 10, 20, 30, 40};
  w.win.frame();
  ASSERT_EQ(w.items.size(), 5u);
  // The highlight is an index, so it now lies on 10 instead of 20, while the check mark follows
  // the value 20 to index 2.
  EXPECT_EQ(w.highlight(), 1);
  EXPECT_EQ(w.items[2]->checked, 2);
  w.key(KeyEnd);
  EXPECT_EQ(w.highlight(), 4);
  w.key(KeyEnter);
  EXPECT_EQ(w.selected, 40);
  EXPECT_TRUE(w.items.empty());
  EXPECT_EQ(trigger()->more().accValue, "40");
  EXPECT_FALSE(trigger()->rare().expanded);

  // Each reopening starts at the chosen value, whatever was highlighted when it closed.
  for (int round = 0; round < 2; round++) {
    // 40 is at index 4. Up moves the highlight to 3 and the second click closes without choosing,
    // so the next round passes only if opening starts over from the selected value.
    w.win.click(60, 15);
    w.win.frame();
    ASSERT_EQ(w.items.size(), 5u) << round;
    EXPECT_EQ(w.highlight(), 4) << round;
    EXPECT_EQ(w.items[4]->checked, 2) << round;
    w.key(KeyUp);
    EXPECT_EQ(w.highlight(), 3) << round;
    w.win.click(60, 15);
    w.win.frame();
    EXPECT_TRUE(w.items.empty()) << round;
  }
  EXPECT_EQ(w.selected, 40);

  // Fewer values while open: keys stay within them.
  w.win.rt.focused = trigger()->id;
  w.key(KeyDown);
  EXPECT_EQ(w.highlight(), 4);
  // The highlight of 4 now lies past the end. The frame stores the two new values, after which End
  // goes to index 1 and Enter chooses 20.
  w.offered = {10, 20};
  w.win.frame();
  w.key(KeyEnd);
  EXPECT_EQ(w.highlight(), 1);
  w.key(KeyEnter);
  EXPECT_EQ(w.selected, 20);
}

TEST(UISelect, AHandleFromAnEarlierPassResolvesToNothing) {
  selectWindow<int> w(1, {1, 2});
  w.keep = true;
  w.win.frame();
  bool ran = false;
  // The new view builds no select and only uses the handle kept from the first frame.
  w.win.view = [&](Context&) {
    EXPECT_FALSE(w.kept.Open());
    EXPECT_EQ(w.kept.Item(3), Element());
    EXPECT_EQ(w.kept.Popup(nullptr), Element());
    ran = true;
  };
  w.win.frame();
  // Without this the test would pass even if the view, and the checks inside it, had not run.
  EXPECT_TRUE(ran);
}

TEST(UISelectDeathTest, AHandleNamingPartsOfAnotherKindStops) {
  int a = 0;
  std::string t;
  window win([&](Context& ctx) {
    SelectParts<int> s = SelectBase(ctx, &a);
    // The trigger stays valid and the index exists, so the lookup gets as far as comparing the
    // kinds, and that comparison must fail.
    s.part = ComboboxBase(ctx, &t).part;
    s.Open();
  });
  EXPECT_DEATH(win.frame(), "ui: a SelectParts\\[int\\] handle names the parts of a ComboboxParts");
}

TEST(UISelect, TwoPartsHandlesInOnePassGetConsecutiveIndexes) {
  int a = 0, b = 0;
  std::vector<uint32_t> parts;
  window win([&](Context& ctx) {
    parts.push_back(SelectBase(ctx, &a).part);
    parts.push_back(SegmentedBase(ctx, &b, 2).part);
  });
  win.frame();
  // The indexes start at 0 and follow the order of the calls, whatever the kind of control.
  EXPECT_EQ(parts, (std::vector<uint32_t>{0, 1}));
}

// A text input whose typing and Enter the test scripts.
struct scriptedInput {
  std::vector<std::string> typing;
  bool enter = false;
  Modifiers enterMods = 0;
};

// Returns a builder that can stand in for the real text input. It keeps the pointer, so the script
// must outlive the builder's use.
textInputFn scripted(scriptedInput* s) {
  return [s](context& c, std::string* value) {
    node* n = c.newElement(kindInput);
    n->flags |= flagFocusable | flagClickable | flagEditable;
    // The action plays back at most one piece of typing and one Enter each time it runs, raising
    // the same change and submit notices that the controls listen for.
    registerInput(n, [s, value](node* e) {
      if (!s->typing.empty()) {
        *value += s->typing.front();
        s->typing.erase(s->typing.begin());
        raiseChange(e->st);
      }
      if (s->enter) {
        s->enter = false;
        // The modifiers are stored before the submit is raised, so whoever handles it can read
        // them. enterMods itself is not cleared and applies to later Enters too.
        e->st->submitMods = s->enterMods;
        raiseSubmit(e->st);
      }
    });
    return n;
  };
}

// A window with one combobox over a fixed list: typing does not filter the items, since the view
// offers them all. saved is initialised before the constructor body installs the scripted builder,
// and the destructor puts it back.
struct comboWindow {
  scriptedInput script;
  std::string text;
  std::vector<std::string> offered = {"alpha", "beta", "gamma"};
  std::vector<std::pair<std::string, bool>> chosen;
  std::vector<bool> submitted;
  std::vector<node*> items;
  bool popupShown = false;
  uint64_t input = 0;
  ComboboxParts kept;
  textInputFn saved = textInputBuilder();
  window win;

  comboWindow()
      : win([this](Context& ctx) {
          ComboboxParts p = ComboboxBase(ctx, &text);
          p.Input.Size(100, 20).Left(50).Top(10);
          input = p.Input.ID();
          kept = p;
          items.clear();
          Element panel = p.Popup([&](Element) {
            for (const auto& v : offered) items.push_back(p.Item(v).Size(100, 20).resolve());
          });
          // Popup returns an invalid element when no popup is shown.
          popupShown = panel.Valid();
          chosen.push_back(p.Chosen());
          submitted.push_back(p.Input.Submitted());
        }) {
    textInputBuilder() = scripted(&script);
  }
  ~comboWindow() { textInputBuilder() = saved; }

  int highlight() {
    for (size_t i = 0; i < items.size(); i++) {
      if (items[i]->rare().highlighted) return static_cast<int>(i);
    }
    return -1;
  }
  // Clears the records first, so that index 0 is the first pass that sees the new input.
  void step() {
    chosen.clear();
    submitted.clear();
    win.frame();
  }
};

TEST(UICombobox, TypingOpensThePopupWithTheFirstItemHighlighted) {
  comboWindow w;
  w.win.frame();
  w.win.rt.focused = w.input;
  w.script.typing = {"a"};
  w.step();
  EXPECT_TRUE(w.popupShown);
  EXPECT_EQ(w.highlight(), 0);
  // Enter comes from the scripted field as a submit, which the open popup turns into a choice.
  w.script.enter = true;
  w.step();
  ASSERT_FALSE(w.chosen.empty());
  EXPECT_EQ(w.chosen[0], (std::pair<std::string, bool>{"alpha", true}));
  EXPECT_FALSE(w.submitted[0]) << "Enter chose an item: the field does not also submit";
  EXPECT_FALSE(w.popupShown);

  // Enter with the popup closed submits the field.
  w.script.enter = true;
  w.step();
  EXPECT_FALSE(w.chosen[0].second);
  EXPECT_TRUE(w.submitted[0]);
}

TEST(UICombobox, ArrowsOpenThePopupAtEitherEnd) {
  comboWindow w;
  w.win.frame();
  w.win.rt.focused = w.input;
  w.win.frame();
  w.win.key(KeyDown);
  w.step();
  EXPECT_EQ(w.highlight(), 0);
  w.win.key(KeyEscape);
  w.step();
  EXPECT_FALSE(w.popupShown);
  w.win.key(KeyUp);
  w.step();
  // The last of three items has index 2.
  EXPECT_EQ(w.highlight(), 2) << "Up opens with the last item highlighted";
  w.win.key(KeyUp);
  w.step();
  EXPECT_EQ(w.highlight(), 1);

  // A click on an item chooses it for that pass and closes the popup.
  node* beta = w.items[1];
  // The item's state holds its place in the window, and 5 points in from the corner is inside its
  // 100 by 20 box.
  w.win.click(beta->st->x + 5, beta->st->y + 5);
  w.step();
  EXPECT_EQ(w.chosen[0], (std::pair<std::string, bool>{"beta", true}));
  EXPECT_FALSE(w.popupShown);

  // Moving the focus away closes it; a popup with no items is hidden.
  w.win.key(KeyDown);
  w.step();
  EXPECT_TRUE(w.popupShown);
  w.win.rt.focused = 0;
  w.step();
  EXPECT_FALSE(w.popupShown);
  // The field is focused again and Down is pressed, which opened the popup before, so the empty
  // list is what keeps it hidden.
  w.offered.clear();
  w.win.rt.focused = w.input;
  w.win.key(KeyDown);
  w.step();
  EXPECT_FALSE(w.popupShown) << "no items: no popup";
}

// Escape belongs to the combobox only while its popup is open: closed, it goes on to what
// encloses the field, an element's own Escape or else the window's.
TEST(UICombobox, EscapeClosesAnOpenPopupAndOtherwiseGoesOn) {
  for (bool enclosed : {true, false}) {
    comboWindow w;
    int outer = 0;
    // A copy of the fixture's view, because win.view is about to be replaced by a wrapper that
    // calls it.
    auto inner = w.win.view;
    w.win.view = [&](Context& ctx) {
      Element around = testing::Box(ctx);
      // Counts only the Escapes that reach the enclosing element. In the second round it does not
      // ask for the key, which leaves it to the window.
      if (enclosed && around.Shortcut(0, KeyEscape)) outer++;
      around.Children([&] { inner(ctx); });
    };
    w.win.frame();
    w.win.rt.focused = w.input;
    w.win.frame();
    w.win.key(KeyDown);
    w.step();
    ASSERT_TRUE(w.popupShown);
    w.win.key(KeyEscape);
    w.win.settle();
    EXPECT_FALSE(w.popupShown);
    EXPECT_EQ(outer, 0) << "the open popup took it";
    EXPECT_EQ(w.win.fake.escapes, 0);

    w.win.key(KeyEscape);
    w.win.settle();
    EXPECT_FALSE(w.popupShown);
    EXPECT_EQ(outer, enclosed ? 1 : 0) << "closed, the enclosing element gets it";
    EXPECT_EQ(w.win.fake.escapes, enclosed ? 0 : 1) << "and without one, the window";
  }
}

// The popup's items are list rows to assistive technology: selectable options, and focusing
// one (how a screen reader picks an option) chooses it.
TEST(UICombobox, AssistiveTechnologySeesItemsAsOptionsAndChoosesByFocus) {
  comboWindow w;
  w.win.frame();
  w.win.rt.focused = w.input;
  w.win.frame();
  w.win.key(KeyDown);
  w.step();
  ASSERT_TRUE(w.popupShown);
  platform::AccessTree t = w.win.rt.accessTree();
  uint64_t gamma = w.items[2]->id;
  const platform::AccessNode* item = nullptr;
  for (const auto& a : t.Nodes) {
    // Nodes of the access tree carry the ids of the elements, which is how the third item is
    // found.
    if (a.ID == gamma) item = &a;
  }
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->States & accessSelectable);
  // Sends the focus request as a surface event, without pointer or keyboard, and expects the same
  // result as a click on the item.
  platform::SurfaceEvent ev;
  ev.Kind = surface::AccessAction;
  ev.ID = gamma;
  ev.Action = doFocus;
  w.win.send(ev);
  w.step();
  EXPECT_EQ(w.chosen[0], (std::pair<std::string, bool>{"gamma", true}));
  EXPECT_FALSE(w.popupShown);
}

TEST(UICombobox, WithoutTheFirstHighlightTypingHighlightsNothingAndEnterSubmits) {
  scriptedInput script;
  textInputFn saved = textInputBuilder();
  textInputBuilder() = scripted(&script);
  std::string text;
  bool open = false, submitted = false, chose = false;
  // Starts at 0 so that the -1 expected below has to come from the view.
  int highlight = 0;
  uint64_t input = 0;
  window win([&](Context& ctx) {
    engine& rt = *ctx.runtime();
    // comboboxBase is called directly in order to pass false as its last argument, so the count of
    // open building calls is raised here and handed to endCall, as partsCall does.
    rt.building++;
    auto p = comboboxBase(rt.c, &text, false);
    endCall(rt);
    input = p->Input->id;
    p->Input->Size(100, 20);
    node* panel = p->popup([&](node*) {
      for (const char* v : {"alpha", "beta"}) p->item(v)->Size(100, 20);
    });
    open = panel != nullptr;
    // Gathered with an or over all passes, since a choice or a submit is reported in a single pass
    // and a later one would overwrite it.
    chose |= p->isChosen;
    highlight = *p->highlight;
    submitted |= Element::of(p->Input).Submitted();
  });
  win.frame();
  win.rt.focused = input;
  script.typing = {"b"};
  win.frame();
  EXPECT_TRUE(open);
  EXPECT_EQ(highlight, -1);
  script.enter = true;
  win.frame();
  EXPECT_FALSE(chose);
  EXPECT_TRUE(submitted) << "no highlight: Enter submits the field";
  // There is no fixture here to restore the builder, so the test does it itself.
  textInputBuilder() = saved;
}

TEST(UICombobox, AKeptHandleChoosesNothing) {
  comboWindow w;
  w.win.frame();
  ComboboxParts old = w.kept;
  w.win.view = [&](Context&) {
    // A stale handle reports an empty value and no choice, and builds no item.
    EXPECT_EQ(old.Chosen(), (std::pair<std::string, bool>{"", false}));
    EXPECT_EQ(old.Item("x"), Element());
  };
  w.win.frame();
}

TEST(UISegmented, TheIndexIsClampedAndArrowsSelectWithWraparound) {
  int selected = 7;
  std::vector<node*> segs;
  std::vector<bool> changed;
  window win([&](Context& ctx) {
    SegmentedParts p = SegmentedBase(ctx, &selected, 3);
    segs.clear();
    p.Track.Children([&] {
      for (int i = 0; i < 3; i++) segs.push_back(p.Segment(i).Size(40, 20).resolve());
    });
    changed.push_back(p.Track.Changed());
  });
  win.frame();
  // 7 is past the end of three segments and is pulled back to the last index, 2.
  EXPECT_EQ(selected, 2);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[2]->checked, 2);
  EXPECT_EQ(segs[0]->checked, 1);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), true), 0) << "clamping raises no notice";
  platform::AccessTree tree = win.rt.accessTree();
  for (node* s : segs) {
    auto it = std::find_if(tree.Nodes.begin(), tree.Nodes.end(), [&](const auto& a) { return a.ID == s->id; });
    ASSERT_NE(it, tree.Nodes.end());
    EXPECT_TRUE(it->States & accessSegment) << "assistive technology is told each radio is a segment";
  }
  // The focus goes to the selected segment itself, not to the track.
  win.rt.focused = segs[2]->id;
  win.frame();
  changed.clear();
  win.key(KeyRight);
  win.frame();
  EXPECT_EQ(selected, 0) << "from the last to the first";
  EXPECT_TRUE(changed.front()) << "the track reports the change";
  // Left from index 0 wraps the other way, back to 2.
  win.key(KeyLeft);
  win.frame();
  EXPECT_EQ(selected, 2);
}

// A window with a find bar that is open from the start. current counts from zero, so 4 of 5
// matches is the last one. saved stands before win and the constructor body, so it holds the real
// builder.
struct findWindow {
  scriptedInput script;
  bool open = true;
  std::string query;
  int matches = 5, current = 4;
  std::vector<bool> changed;
  node* bar = nullptr;
  textInputFn saved = textInputBuilder();
  window win{[this](Context& ctx) {
    bar = coreFindBar(ctx.runtime()->c, &open, &query, matches, &current);
    changed.push_back(Element::of(bar).Changed());
  }, 600, 100};

  findWindow() { textInputBuilder() = scripted(&script); }
  ~findWindow() { textInputBuilder() = saved; }

  // A bar without a status element gives a marker text, which keeps that case apart from a counter
  // that is there but empty.
  std::string counter() {
    node* n = testing::findNode(bar, [](node* e) { return e->role == widgetRole::status; });
    return n ? n->ls.text : "<none>";
  }
  node* buttonLabelled(std::string_view label) {
    return testing::findNode(bar, [&](node* e) { return e->label == label; });
  }
  void step() {
    changed.clear();
    win.frame();
  }
};

TEST(UIFindBar, StepsWrapAtBothEnds) {
  findWindow w;
  w.query = "x";
  w.step();
  EXPECT_EQ(w.counter(), "5 of 5");
  node* input = testing::findNode(w.bar, [](node* e) { return e->rare().search; });
  ASSERT_NE(input, nullptr);
  uint64_t inputID = input->id;
  EXPECT_EQ(w.win.rt.focused, inputID) << "opening focuses the field";
  w.win.key(KeyLetter('g'), ModCmd);
  w.step();
  EXPECT_EQ(w.current, 0) << "next from the last wraps to the first";
  // The notice may fall in any pass of the frame, so the whole list is searched.
  EXPECT_TRUE(std::find(w.changed.begin(), w.changed.end(), true) != w.changed.end());
  EXPECT_EQ(w.counter(), "1 of 5");
  w.win.key(KeyLetter('g'), ModCmd | ModShift);
  w.step();
  EXPECT_EQ(w.current, 4) << "previous from the first wraps to the last";
  state* prev = w.buttonLabelled("Previous")->st;
  w.win.click(prev->x + 2, prev->y + 2);
  w.step();
  EXPECT_EQ(w.current, 3);
  state* next = w.buttonLabelled("Next")->st;
  // Two clicks lead from 3 to 4 and then around to 0.
  w.win.click(next->x + 2, next->y + 2);
  w.step();
  w.win.click(next->x + 2, next->y + 2);
  w.step();
  EXPECT_EQ(w.current, 0);
  w.script.enter = true;
  w.step();
  EXPECT_EQ(w.current, 1) << "Return steps forward";
  w.script.enter = true;
  // The modifier stays set in the script, so both Enters below step back: from 1 to 0, then around
  // to 4.
  w.script.enterMods = ModShift;
  w.step();
  w.script.enter = true;
  w.step();
  EXPECT_EQ(w.current, 4) << "Shift-Return steps back";

  // The buttons were clicked in between, so the field is focused again before its Escape is tried.
  w.win.rt.setFocused(inputID, true);
  w.win.key(KeyEscape);
  w.step();
  EXPECT_FALSE(w.open) << "Escape in the field closes the bar";
}

TEST(UIFindBar, TheQueryFieldShowsTheSearchIcon) {
  findWindow w;
  w.step();
  node* icon = testing::findNode(w.bar, [](node* e) { return e->ls.kind == kindIcon; });
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(static_cast<bool>(icon->svg)) << "an icon without a document draws nothing";
  // The document's own size is 24 by 24, while the element is laid out at 15 by 15.
  EXPECT_EQ(icon->svg.Size(), (std::pair<float, float>{24, 24}));
  EXPECT_EQ(icon->st->w, 15) << "3.75 spacing units square";
  EXPECT_EQ(icon->st->h, 15);
  EXPECT_EQ(icon->ts.color, w.win.rt.defaultTheme().TextMuted);
}

TEST(UIFindBar, TheCounterAndTheButtonsWithoutMatches) {
  findWindow w;
  w.matches = 0;
  w.current = 0;
  w.step();
  EXPECT_EQ(w.counter(), "") << "an empty query shows no count";
  w.query = "zz";
  w.step();
  EXPECT_EQ(w.counter(), "No matches");
  EXPECT_TRUE(w.buttonLabelled("Next")->flags & flagDisabled);
  // The shortcut is tried as well as the button, because the disabled flag on Next says nothing
  // about the keys.
  w.win.key(KeyLetter('g'), ModCmd);
  w.step();
  EXPECT_EQ(w.current, 0) << "no matches: the shortcuts do nothing";
  // This button is found by the text it shows, the others by their labels.
  node* done = testing::findNode(w.bar, [](node* e) { return e->ls.text == "Done"; });
  ASSERT_NE(done, nullptr);
  w.win.click(done->st->x + 2, done->st->y + 2);
  w.step();
  EXPECT_FALSE(w.open);
}

}  // namespace
}  // namespace vexa::ui
