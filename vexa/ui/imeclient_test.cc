// The built-in fields' input-method client in UTF-16 units, and the adapter in front of
// every client.

#include <gtest/gtest.h>

#include <memory>

#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/imeclient.h"

namespace vexa::ui {
namespace {

using platform::TextRange;
using testing::fieldWindow;

// Wraps one bound field in its own window, focused and built, so a test can call the field's
// input-method client between frames and look at the editor behind it. The build callback captures
// this, so a fixture must stay where it was constructed.
struct imeField {
  std::string value;
  bool password = false;
  uint64_t id = 0;
  fieldWindow w{[this](Context& c) {
    Element e = c.TextInputBase(&value).Size(300, 30);
    if (password) e.Password();
    id = e.ID();
  }};
  explicit imeField(std::string v, bool pw = false) : value(std::move(v)), password(pw) {
    // The first build sets id, which focus needs, and the second runs with the focus already on
    // the field.
    w.frame();
    w.focus(id);
    w.frame();
  }
  editor& ed() { return w.ed(id); }
  widgetTextInput& ime() { return *ed().client; }
};

TEST(UIFieldIME, UnitsOfAnAstralCharacter) {
  // The emoji is one code point but two UTF-16 units, so this text has 2 code points and 3 units.
  imeField f("\U0001F600a");
  EXPECT_EQ(f.ime().Selection().Range, (TextRange{3, 3})) << "the caret after the letter";
  // Unit 1 lies between the two halves of the pair, so the start moves back to 0 instead of
  // cutting the character.
  auto [text, got] = f.ime().TextForRange({1, 2});
  EXPECT_EQ(text, "\U0001F600");
  EXPECT_EQ(got, (TextRange{0, 2})) << "the actual range covers the whole character";
  // The editor counts code points where the client counts units: caret 1 and anchor 2 come out as
  // units 2 and 3. The range stays ordered, and Reversed tells that the caret is at its start.
  f.ed().caret = 1;
  f.ed().anchor = 2;
  platform::TextSelection s = f.ime().Selection();
  EXPECT_EQ(s.Range, (TextRange{2, 3}));
  EXPECT_TRUE(s.Reversed);
}

TEST(UIFieldIME, MarkedTextInTheVirtualText) {
  imeField f("hello");
  // The composition sits at the caret, after the 5 units of the value. The selection passed in
  // counts from the start of the composition, so its 2 is reported as 5 + 2 = 7.
  f.ime().SetMarkedText(std::nullopt, "ab", {2, 2});
  auto [r, ok] = f.ime().MarkedRange();
  EXPECT_TRUE(ok);
  EXPECT_EQ(r, (TextRange{5, 7}));
  EXPECT_EQ(f.ime().TextForRange({0, 7}).first, "helloab");
  EXPECT_EQ(f.ime().TextForRange({4, 6}).first, "oa");
  EXPECT_EQ(f.ime().Selection().Range, (TextRange{7, 7}));
  EXPECT_EQ(f.value, "hello") << "the bound string never sees the composition";
  f.w.frame();
  EXPECT_EQ(f.value, "hello");

  // This replaces the earlier composition. The x is unit 0 and the pair takes units 1 and 2, so
  // unit 2 splits the pair and falls back to code point 1.
  f.ime().SetMarkedText(std::nullopt, "x\U0001F600", {2, 2});
  EXPECT_EQ(f.ed().composeSelected, (TextRange{1, 1})) << "an end inside a pair moves to its start";
  EXPECT_EQ(f.ed().composeCaret, 1);
}

TEST(UIFieldIME, OneUndoPerComposition) {
  imeField f("abc");
  // Selects the b, which the composition then replaces: the text goes from axc to axyc, and the
  // last insertion at unit 3 gives axy!c.
  f.ed().anchor = 1;
  f.ed().caret = 2;
  f.ime().SetMarkedText(std::nullopt, "x", {1, 1});
  f.ime().SetMarkedText(std::nullopt, "xy", {2, 2});
  f.ime().UnmarkText();
  f.ime().ReplaceText(TextRange{3, 3}, "!");  // joins the composition's step
  f.w.frame();
  EXPECT_EQ(f.value, "axy!c");
  EXPECT_EQ(f.ed().undo.size(), 1u);
  f.w.command("undo");
  f.w.frame();
  EXPECT_EQ(f.value, "abc");
  EXPECT_EQ(f.ed().anchor, 1) << "the replaced selection comes back";
  EXPECT_EQ(f.ed().caret, 2);
}

TEST(UIFieldIME, PasswordFieldsShowOnlyTheComposition) {
  imeField f("pw", true);
  // Without a composition the virtual text is empty, so a range past its end gives an empty string
  // and the caret reads 0, although the buffer holds two characters.
  EXPECT_EQ(f.ime().TextForRange({0, 10}).first, "");
  EXPECT_EQ(f.ime().Selection().Range, (TextRange{0, 0}));
  EXPECT_EQ(f.ime().IndexForPoint(5, 5), (std::pair<int, bool>{0, false}));
  // Units count from the start of the composition, not from after pw, and the end of 10 is cut to
  // its 2 units.
  f.ime().SetMarkedText(std::nullopt, "ab", {1, 1});
  auto [text, got] = f.ime().TextForRange({0, 10});
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(got, (TextRange{0, 2}));
  EXPECT_EQ(f.ime().MarkedRange().first, (TextRange{0, 2}));
  EXPECT_EQ(f.ime().Selection().Range, (TextRange{1, 1}));
  // With no range given, the text takes the place of the composition: ab disappears and c lands
  // after pw.
  f.ime().ReplaceText(std::nullopt, "c");
  f.w.frame();
  EXPECT_EQ(f.value, "pwc");
  EXPECT_TRUE(f.ed().nativeValue.empty());
}

TEST(UIFieldIME, AVisualSelectionReportsTheRangeOfTheCaret) {
  imeField f("abcdef");
  // The selection is in two pieces, which one range cannot express, so the piece at the caret is
  // reported. Caret 4 is the end of {3, 4} and still counts as held, while caret 2 touches neither
  // piece.
  f.ed().visualSelection = true;
  f.ed().selected = {{0, 1}, {3, 4}};
  f.ed().caret = 4;
  EXPECT_EQ(f.ime().Selection().Range, (TextRange{3, 4}));
  f.ed().caret = 2;
  EXPECT_EQ(f.ime().Selection().Range, (TextRange{2, 2})) << "an empty range when no range holds the caret";
}

TEST(UIFieldIME, GeometryOfTheFirstCluster) {
  // In units, a is 0, b is 1, the pair is 2 and 3, and c is 4. The range asked for spans b and the
  // emoji, but the answer covers b alone.
  imeField f("ab\U0001F600c");
  auto [r, got, visible] = f.ime().BoundsForRange({1, 4});
  EXPECT_TRUE(visible);
  EXPECT_EQ(got, (TextRange{1, 2})) << "the part inside the first cluster";
  EXPECT_FLOAT_EQ(r.X, 10);
  EXPECT_FLOAT_EQ(r.W, 10);
  // The emoji starts at x 20, where b ends. A point goes to the nearer edge of the pair, unit 2 or
  // unit 4, and not to unit 3 between its halves.
  EXPECT_EQ(f.ime().IndexForPoint(25, 5), (std::pair<int, bool>{2, true}));
  EXPECT_EQ(f.ime().IndexForPoint(29, 5), (std::pair<int, bool>{4, true})) << "past the middle of the pair";
}

// A custom client that answers fixed values and records what it is asked.
struct fixedClient final : TextInputClient {
  std::vector<std::string> calls;
  // The ends are the wrong way round on purpose, so that the adapter has something to put in
  // order.
  platform::TextSelection sel{{5, 2}, false};
  bool marked = false;
  std::tuple<Rect, TextRange, bool> BoundsForRange(TextRange r) override {
    calls.push_back("bounds");
    return {Rect{1, 2, 3, 4}, r, true};
  }
  std::pair<int, bool> IndexForPoint(float x, float y) override {
    calls.push_back("index " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    return {7, true};
  }
  // The range is returned even when nothing is marked, and its negative start gives the adapter
  // something to clamp.
  std::pair<TextRange, bool> MarkedRange() override { return {{-3, 1}, marked}; }
  void ReplaceText(std::optional<TextRange>, std::string_view t) override { calls.push_back("replace " + std::string(t)); }
  platform::TextSelection Selection() override { return sel; }
  void SetMarkedText(std::optional<TextRange>, std::string_view t, TextRange) override {
    calls.push_back("mark " + std::string(t));
    marked = true;
  }
  std::pair<std::string, TextRange> TextForRange(TextRange r) override {
    calls.push_back("text " + std::to_string(r.Start) + "-" + std::to_string(r.End));
    return {"t", r};
  }
  void UnmarkText() override {
    calls.push_back("unmark");
    marked = false;
  }
};

TEST(UITextClient, TheAdapterAnswersOnlyForTheLiveOwner) {
  fixedClient cl;
  // The build callback reads these by reference, so a change takes effect with the next frame and
  // not before.
  bool disabled = false, attach = true;
  uint64_t id = 0, other = 0;
  fieldWindow w([&](Context& c) {
    other = c.TextInputBase(static_cast<std::string*>(nullptr)).ID();  // a field to move the focus to
    Element box = Element::of(c.runtime()->c.newElement(kindBox));
    box.Absolute().Size(40, 20).Left(10).Top(20);
    box.HandleTextInput(attach ? &cl : nullptr).Disabled(disabled);
    id = box.ID();
  });
  w.frame();
  w.focus(id);
  w.frame();
  state* st = w.st(id);
  // The same adapter is kept through all the changes below, so its answers must depend on the
  // state of the element at each call.
  textInputAdapter* a = adapterOf(*w.rt, st);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Selection().Range, (TextRange{2, 5})) << "ordered";
  TextRange r;
  EXPECT_FALSE(a->MarkedRange(r));
  EXPECT_EQ(r, (TextRange{0, 1})) << "clamped at 0";
  TextRange covered;
  EXPECT_EQ(a->TextForRange({4, -2}, covered), "t");
  // The negative end is raised to 0 and the ends are put in order, so {4, -2} reaches the client
  // as 0 to 4.
  EXPECT_EQ(cl.calls.back(), "text 0-4");

  w.rt->setZoom(2);
  platform::RectF b;
  EXPECT_TRUE(a->BoundsForRange({1, 1}, b, covered));
  // The client's rectangle starts at (1, 2) in an element at (10, 20), which makes (11, 22). Zoom
  // 2 doubles that to (22, 44), and the size 3 by 4 to 6 by 8.
  EXPECT_DOUBLE_EQ(b.X, 22);
  EXPECT_DOUBLE_EQ(b.Y, 44);
  EXPECT_DOUBLE_EQ(b.W, 6);
  EXPECT_DOUBLE_EQ(b.H, 8);
  int index = 0;
  // The way back: 50 / 2 - 10 = 15 and 60 / 2 - 20 = 10.
  EXPECT_TRUE(a->IndexForPoint(50, 60, index));
  EXPECT_EQ(cl.calls.back(), "index 15,10") << "the window point halved, then made local";
  w.rt->setZoom(1);

  a->SetMarkedText(nullptr, "m", {0, 0});
  ASSERT_GE(cl.calls.size(), 2u);
  EXPECT_EQ(cl.calls[cl.calls.size() - 2], "mark m");
  EXPECT_EQ(cl.calls.back(), "bounds") << "then the platform is told the new caret";
  w.frame();
  w.focus(other);
  w.frame();
  EXPECT_EQ(cl.calls.back(), "unmark") << "leaving a client commits its composition";
  // Counted after the unmark, so an equal count later proves that no recorded call reached the
  // client. The empty selection comes from the adapter, as the client itself would still say {5,
  // 2}.
  size_t asked = cl.calls.size();
  EXPECT_EQ(a->Selection().Range, (TextRange{0, 0}));
  a->ReplaceText(nullptr, "lost");
  EXPECT_EQ(cl.calls.size(), asked) << "a client that lost the focus is not asked";

  disabled = true;
  w.focus(id);
  w.frame();
  a->ReplaceText(nullptr, "lost");
  EXPECT_EQ(cl.calls.size(), asked) << "nor one of a disabled element";

  // The element is enabled again, so the missing client is the only reason left for an empty
  // answer.
  disabled = false;
  attach = false;
  w.frame();
  EXPECT_EQ(w.st(id)->textClient(), nullptr);
  EXPECT_EQ(w.st(id)->cursor, 0);
}

// The owner of a client may drop it between frames, in the middle of a composition: nothing
// that outlives it (the element's record, the platform's adapter, the next prune) calls it.
TEST(UITextClient, AClientDroppedBetweenFramesIsNeverCalled) {
  // Held by pointer so that the test can destroy the client while the element's record still
  // refers to it.
  auto cl = std::make_unique<fixedClient>();
  bool shown = true;
  uint64_t id = 0;
  fieldWindow w([&](Context& c) {
    if (!shown) return;
    Element box = Element::of(c.runtime()->c.newElement(kindBox));
    box.Absolute().Size(40, 20).Left(10).Top(20);
    box.HandleTextInput(cl.get());
    id = box.ID();
  });
  w.frame();
  w.focus(id);
  w.frame();
  textInputAdapter* a = adapterOf(*w.rt, w.st(id));
  ASSERT_NE(a, nullptr);
  // Shares ownership of the adapter, as the platform does, so the calls made after the element is
  // gone still land on a live object.
  std::shared_ptr<platform::TextInputClient> held = w.st(id)->textAdapter;
  a->SetMarkedText(nullptr, "m", {0, 0});
  ASSERT_TRUE(cl->marked) << "a composition that leaving would commit";

  // No frame runs between this and the next check: the record must notice the end of the client at
  // once, not at the next build.
  cl.reset();
  EXPECT_EQ(w.st(id)->textClient(), nullptr);
  TextRange r;
  EXPECT_FALSE(held->MarkedRange(r));
  held->ReplaceText(nullptr, "late");
  w.type("x");
  w.marked("y", 1);
  shown = false;
  w.frame();  // the element is gone: its record is pruned and its adapter let go
  EXPECT_EQ(w.st(id), nullptr);
  EXPECT_FALSE(held->MarkedRange(r));
}

// A client made where a destroyed one was is a client of its own.
TEST(UITextClient, ACopiedClientHasItsOwnLifetime) {
  auto first = std::make_unique<fixedClient>();
  auto second = std::make_unique<fixedClient>(*first);
  // If the copy shared the lifetime of its source, this pointer would stay valid after the first
  // client is destroyed, and a check against it would let a call through to a dead object.
  std::weak_ptr<const void> life = first->Lifetime();
  first.reset();
  EXPECT_TRUE(life.expired());
  EXPECT_FALSE(second->Lifetime().expired());
}

// An element that swaps its client while composing: the old one's composition is ended, and
// the platform is handed a new adapter for the new client.
TEST(UITextClient, ASwappedClientEndsTheOldComposition) {
  fixedClient first, second;
  fixedClient* shown = &first;
  uint64_t id = 0;
  fieldWindow w([&](Context& c) {
    Element box = Element::of(c.runtime()->c.newElement(kindBox));
    box.Size(40, 20).HandleTextInput(shown);
    id = box.ID();
  });
  w.frame();
  w.focus(id);
  w.frame();
  textInputAdapter* a = adapterOf(*w.rt, w.st(id));
  ASSERT_NE(a, nullptr);
  a->SetMarkedText(nullptr, "m", {0, 0});
  ASSERT_TRUE(first.marked);
  // The count before the swap shows that the last entry read below was sent after it.
  const auto sent = w.h.inputs.size();
  shown = &second;
  w.frame();
  EXPECT_FALSE(first.marked) << "the composition of the old client ends";
  EXPECT_EQ(first.calls.back(), "unmark");
  ASSERT_GT(w.h.inputs.size(), sent);
  EXPECT_EQ(w.h.inputs.back().Client, &second);
  EXPECT_NE(w.h.inputs.back().Adapter.get(), a) << "a new adapter stands for the new client";
}

}  // namespace
}  // namespace vexa::ui
