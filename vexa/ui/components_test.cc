/*
 * Checks what element constructors, chained handles, parts handles and the context leave behind
 * after a frame. Nearly every test wraps a view lambda in a window; the lambda runs when frame()
 * is called, and it stores resolved nodes or answers in captured locals that the expectations read
 * afterwards. Some handles and contexts are deliberately kept beyond their frame or pass, because
 * they must then answer with zero values. Counters, flags and queues are read straight from the
 * window's runtime.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {
namespace {

using std::chrono::milliseconds;
using testing::window;

TEST(UIComponents, BoxColumnAndRow) {
  node *box = nullptr, *column = nullptr, *row = nullptr;
  window win([&](Context& ctx) {
    box = Box(ctx).resolve();
    column = Column(ctx).resolve();
    row = Row(ctx).resolve();
  });
  win.frame();
  // The casts cut each layout down to its layoutFields part, so whatever else ls holds stays out
  // of the comparison.
  EXPECT_EQ(static_cast<layoutFields&>(box->ls), static_cast<layoutFields&>(column->ls));
  EXPECT_EQ(box->flags, column->flags);
  // The expected row is the box's own layout with two fields changed, so any further field that
  // Row touched would show up as a difference.
  layoutFields asRow = box->ls;
  asRow.row = true;
  asRow.align = Align::Center;
  EXPECT_EQ(static_cast<layoutFields&>(row->ls), asRow) << "a row differs only by its direction";
}

TEST(UIComponents, ConstructorsTable) {
  struct Case {
    const char* what;
    std::function<Element(Context&)> make;
    std::function<void(const node*)> check;
  };
  int marker = 0;
  // Only the address matters here: the check compares it with the pointer stored in the node, and
  // the test itself never reads through it.
  auto* view = reinterpret_cast<vexa::surface::WebView*>(&marker);
  const Case cases[] = {
      {"text", [](Context& ctx) { return Text(ctx, "hello"); },
       [](const node* n) {
         EXPECT_EQ(n->ls.kind, kindText);
         EXPECT_EQ(n->ls.text, "hello");
       }},
      {"formatted text", [](Context& ctx) { return Textf(ctx, "%d items in %s", 3, "box"); },
       [](const node* n) { EXPECT_EQ(n->ls.text, "3 items in box"); }},
      {"scroll", [](Context& ctx) { return Scroll(ctx); },
       [](const node* n) { EXPECT_EQ(n->flags & (flagScrollX | flagScrollY | flagHover), flagScrollY | flagHover); }},
      {"horizontal scroll", [](Context& ctx) { return ScrollHorizontal(ctx); },
       [](const node* n) {
         // Masking with both scroll flags also proves that the vertical one is off, which testing
         // flagScrollX alone would not.
         EXPECT_EQ(n->flags & (flagScrollX | flagScrollY | flagHover), flagScrollX | flagHover);
         EXPECT_TRUE(n->ls.row);
       }},
      {"both ways", [](Context& ctx) { return ScrollBoth(ctx); },
       [](const node* n) { EXPECT_EQ(n->flags & (flagScrollX | flagScrollY), flagScrollX | flagScrollY); }},
      {"web view", [view](Context& ctx) { return WebView(ctx, view); },
       [view](const node* n) {
         EXPECT_EQ(n->rare().webView, view);
         EXPECT_EQ(n->ls.self, Stretch);
         EXPECT_EQ(n->flags & (flagFocusable | flagOwnRing), flagFocusable | flagOwnRing);
       }},
  };
  // Each case gets its own window, which stays in scope until the check has read the node.
  for (const Case& c : cases) {
    node* n = nullptr;
    window win([&](Context& ctx) { n = c.make(ctx).resolve(); });
    win.frame();
    // A null node must end the test here, since the check functions dereference it.
    ASSERT_NE(n, nullptr) << c.what;
    c.check(n);
  }
}

TEST(UIComponents, ConstructorsCountOpenBuilds) {
  std::vector<int32_t> seen;
  Context kept;
  window win([&](Context& ctx) {
    // The copy outlives the frame and is used at the end to call constructors when no frame is
    // running.
    kept = ctx;
    // A composite control whose builder builds a control of its own.
    construct(ctx, [&](context& c) {
      Text(ctx, "inside");
      return c.newElement(kindBox);
    });
  });
  // The seam samples the count of open constructor calls at each call with all false. The inner
  // Text finishes while construct is still open and records 1; the outer element finishes after
  // its own call has closed and records 0.
  win.rt.seams.finalizeInputs = [&](bool all) {
    if (!all) seen.push_back(win.rt.building);
  };
  win.frame();
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 0})) << "inputs built inside an open call wait for it to close";
  EXPECT_EQ(win.rt.building, 0);
  EXPECT_FALSE(Box(kept).Valid()) << "outside a frame a constructor builds nothing";
  EXPECT_EQ(Textf(kept, "%d", 1), Element());
}

// Setters on a zero element must hand back a zero element, so that a chain of any length stays
// harmless, and queries must answer with their empty value: false, 0, an empty rectangle or no
// data.
TEST(UIElementFacade, TheZeroElementDoesNothing) {
  Element z;
  EXPECT_FALSE(z.Valid());
  EXPECT_EQ(z.Width(10), Element());
  EXPECT_EQ(z.Row().Gap(3).Label("x"), Element());
  EXPECT_EQ(z.Grid().Columns(2).ColumnSpan(2), Element());
  EXPECT_EQ(z.Role(Role::Button).Checked(true).Range(0, 1, 0.5), Element());
  EXPECT_EQ(z.Drag(1).Draggable(nullptr), Element());
  EXPECT_EQ(z.Description("d").Error("e"), Element());
  EXPECT_EQ(z.TrackScroll(nullptr).ScrollIntoView().RowWidth(5), Element());
  EXPECT_FALSE(z.Clicked());
  EXPECT_EQ(z.Clicks(), 0);
  EXPECT_EQ(z.ID(), 0u);
  EXPECT_EQ(z.Bounds(), Rect{});
  EXPECT_FALSE(z.Dragging());
  EXPECT_EQ(z.DragOffset(), Point{});
  EXPECT_TRUE(z.DroppedFiles().empty());
  EXPECT_FALSE(z.FileDragOver());
  EXPECT_FALSE(z.DroppedData({}).has_value());
  EXPECT_FALSE(z.Focused());
}

TEST(UIElementFacade, ChainsReturnTheConstructorsHandle) {
  window win([&](Context& ctx) {
    Element b = Box(ctx);
    EXPECT_TRUE(b.Valid());
    // Equality with b shows that the setters pass on the same handle, so a chain can be stored or
    // dropped freely.
    EXPECT_EQ(b.Width(10).Padding(2).Grid().Role(Role::Button).Label("l"), b);
  });
  win.frame();
}

TEST(UIElementFacade, ElementsOfAnotherWindowCountAsNone) {
  Element foreign;
  window other([&](Context& ctx) { foreign = Box(ctx); });
  node* n = nullptr;
  window win([&](Context& ctx) {
    other.rt.inFrame = true;  // the other window's element is valid, but not this window's
    n = Box(ctx).ActiveDescendant(foreign).ScrollWith(foreign).AttachTo(foreign, AnchorTop, AnchorTop).resolve();
    // Put back at once, because the other window's frame has long ended and the flag was raised
    // only for these calls.
    other.rt.inFrame = false;
  });
  // This frame has to come first: it fills in foreign, which the second window's view reads.
  other.frame();
  win.frame();
  EXPECT_EQ(n->rare().activeDescendant, nullptr);
  EXPECT_EQ(n->rare().followX, nullptr);
  EXPECT_EQ(n->rare().popover, nullptr);
}

TEST(UIElementFacade, DroppedFilesWithNothingDroppedKeepsOnePass) {
  // Starts with an entry so that an empty result proves the view really assigned the answer.
  std::vector<std::string> files{"x"};
  window win([&](Context& ctx) { files = Box(ctx).DroppedFiles(); });
  win.frame();
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(win.passes, 1);
}

// A parts record of a test control: its build context and key node, and one builder.
struct testParts {
  context* c = nullptr;
  node* key = nullptr;
  int items = 0;
};
// Has the same first two fields as testParts but is a distinct type, which is what the kind check
// has to notice.
struct otherParts {
  context* c = nullptr;
  node* key = nullptr;
};

TEST(UIParts, IndexesLiveForOnePass) {
  std::vector<uint32_t> indexes;
  partsHandle<testParts> kept;
  int pass = 0;
  window win([&](Context& ctx) {
    for (int i = 0; i < 2; i++) {
      auto r = std::make_shared<testParts>();
      r->c = &ctx.runtime()->c;
      r->key = Box(ctx).resolve();
      // Wrapping registers the record with the runtime and numbers it within the pass, giving 0
      // and 1 for the two loop rounds.
      auto h = partsHandle<testParts>::wrap(r);
      indexes.push_back(h.part);
      Element item = h.build([&](testParts& p) {
        p.items++;
        return p.c->newElement(kindText);
      });
      EXPECT_TRUE(item.Valid());
      EXPECT_EQ(h.resolve()->items, 1);
      // Keeps the handle with index 0 from the first pass, to be tried again after the second.
      if (pass == 0 && i == 0) kept = h;
    }
    pass++;
  });
  win.frame();
  EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(win.rt.parts.size(), 2u);
  win.rt.handleChecks = false;
  win.frame();
  EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 0, 1})) << "the next pass starts again at 0";
  // The second pass has a part 0 of its own, so the index alone would find a record; the handle
  // must still be recognised as belonging to the earlier pass.
  EXPECT_EQ(kept.resolve(), nullptr) << "a handle of an earlier pass resolves to nothing";
  EXPECT_EQ(kept.build([](testParts& p) { return p.key; }), Element());
}

TEST(UIPartsDeathTest, AnIndexOfAnotherKindStops) {
  window win([&](Context& ctx) {
    auto r = std::make_shared<otherParts>();
    r->c = &ctx.runtime()->c;
    r->key = Box(ctx).resolve();
    auto h = partsHandle<otherParts>::wrap(r);
    // Key and index come from a valid handle, so the record's type is the only thing that does not
    // match.
    partsHandle<testParts> wrong{h.key, h.part};
    wrong.resolve();
  });
  // The mismatch happens inside the view, so the whole frame runs within the death assertion.
  EXPECT_DEATH(win.frame(), "ui: a parts handle names parts of another kind");
}

TEST(UIContext, AnUnusableContextAnswersZero) {
  Context null;
  EXPECT_FALSE(null.Valid());
  EXPECT_EQ(null.Theme(), nullptr);
  EXPECT_FALSE(null.Instant());
  // These two calls have no result to compare; the test passes if they return.
  null.Announce("x");
  null.After(milliseconds(5));
  Context kept;
  window win([&](Context& ctx) { kept = ctx; });
  win.frame();
  EXPECT_FALSE(kept.Valid());
  EXPECT_EQ(kept.Theme(), nullptr);
  EXPECT_EQ(kept.Root(), Element());
  kept.Announce("late");
  EXPECT_TRUE(win.rt.announcements.empty());
  // Counted after the frame, so that invalidations made by the frame itself do not matter.
  int before = win.fake.invalidations;
  kept.Invalidate();
  EXPECT_EQ(win.fake.invalidations, before + 1) << "Invalidate works outside frames";
}

TEST(UIContext, AfterKeepsTheEarliestWakeUp) {
  // Trying both orders rules out that simply the first or the last call wins: 1 s and 100 ms must
  // give 100 ms either way.
  for (bool longFirst : {true, false}) {
    window win([&](Context& ctx) {
      ctx.After(longFirst ? std::chrono::seconds(1) : milliseconds(100));
      ctx.After(longFirst ? milliseconds(100) : std::chrono::seconds(1));
    });
    base::MonoTime start = win.clock.Now();
    win.frame();
    EXPECT_EQ(win.rt.wakeAt - start, milliseconds(100)) << "long first " << longFirst;
  }
}

TEST(UIContext, AnnouncementsAnimationAndInstantFrames) {
  // Starts true, so the first EXPECT_FALSE can only pass if the view stored an answer.
  bool instant = true;
  bool disable = false;
  window win([&](Context& ctx) {
    ctx.Announce("");
    ctx.Announce("saved");
    ctx.AnimationFrame();
    if (disable) ctx.DisableAnimations();
    instant = ctx.Instant();
  });
  win.frame();
  EXPECT_EQ(win.rt.announcements, std::vector<std::string>{"saved"}) << "empty text is ignored";
  EXPECT_TRUE(win.rt.animating);
  EXPECT_FALSE(instant);
  disable = true;
  win.frame();
  EXPECT_TRUE(instant);
  disable = false;
  win.frame();
  EXPECT_FALSE(instant) << "only the frame that asked";

  window leaving([&](Context& ctx) {
    // Marks the build context inert before announcing, which is the state in which announcements
    // are dropped.
    ctx.runtime()->c.inert = true;
    ctx.Announce("gone");
  });
  leaving.frame();
  EXPECT_TRUE(leaving.rt.announcements.empty()) << "a leaving page announces nothing";
}

TEST(UIContext, SetThemeInsideAnElementsOwnTheme) {
  Theme own, next;
  // The two sizes differ so that the root's text size at the end tells which theme it took.
  own.FontSize = 11;
  next.FontSize = 20;
  next.Background = Hex("#102030");
  const Theme *inside = nullptr, *after = nullptr, *window_ = nullptr;
  node* root = nullptr;
  window win([&](Context& ctx) {
    Element outer = Box(ctx);
    // Set before Children runs, so the element's own theme is already in place when the nested
    // builder changes the window's.
    outer.resolve()->setRare().themed = &own;
    outer.Children([&] {
      ctx.SetTheme(next);
      inside = ctx.Theme();
    });
    after = ctx.Theme();
    window_ = ctx.runtime()->c.window;
    root = ctx.runtime()->c.root;
  });
  win.frame();
  EXPECT_EQ(inside, &own) << "the element's own theme stays in effect inside it";
  // The window holds the address of the theme it was given, so next has to outlive the frame.
  EXPECT_EQ(window_, &next);
  EXPECT_EQ(after, &next) << "after its children the new window theme is in effect";
  EXPECT_EQ(root->bg, Hex("#102030"));
  EXPECT_EQ(root->ts.size, 20);
}

}  // namespace
}  // namespace vexa::ui
