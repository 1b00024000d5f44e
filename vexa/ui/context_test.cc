/*
 * Drives the build context through whole frames of a test window and then looks into the engine's
 * own records. A view lambda builds a small tree, frame() runs the passes, and the test compares
 * ids, states and arena slots before and after. Many cases change a captured variable between two
 * frames, since what matters is what survives from one to the next: ids and states do while an
 * element is built again, per-pass data does not. Misuse that ends the process is checked with
 * death tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <any>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::TextElement;
using testing::window;

TEST(UIContext, PositionalIDsAreStableAndDependOnIndexAndKind) {
  std::vector<uint64_t> ids;
  // Swaps the kind at index 0 while index 1 stays a box, which separates the effect of the kind
  // from that of the index.
  bool textFirst = false;
  window win([&](Context& ctx) {
    ids.clear();
    if (textFirst) ids.push_back(TextElement(ctx).ID());
    else ids.push_back(Box(ctx).ID());
    ids.push_back(Box(ctx).ID());
  });
  win.frame();
  // A copy, because the view clears ids at the start of each build.
  std::vector<uint64_t> first = ids;
  win.frame();
  EXPECT_EQ(ids, first) << "the same tree gets the same ids in the next frame";
  EXPECT_NE(first[0], first[1]);
  // The root has id 1, so its first child is number 0 under parent 1.
  EXPECT_EQ(first[0], positionalID(1, 0, kindBox));

  // A text where a box stood gets another id, and so a fresh state.
  state* boxState = win.st(first[0]);
  boxState->clicks = 0;
  // A mark on the box's state: if the text took that state over, the 7 would show up in it below.
  boxState->scrollY = 7;
  textFirst = true;
  win.frame();
  EXPECT_NE(ids[0], first[0]);
  // The second box keeps its id although its sibling changed kind: an id takes in the parent, the
  // element's own index and its own kind, not the siblings.
  EXPECT_EQ(ids[1], first[1]);
  EXPECT_EQ(win.st(ids[0])->scrollY, 0);
  EXPECT_EQ(win.st(first[0]), nullptr) << "the box's state is pruned";
}

TEST(UIContext, KeyedIDsFollowTheKeyNotThePosition) {
  std::vector<std::string> order = {"a", "b"};
  std::map<std::string, uint64_t> ids;
  window win([&](Context& ctx) {
    // Box first gets the id of its position; Key then moves it to the id of its key through rekey.
    for (const auto& k : order) ids[k] = Box(ctx).Key(k).ID();
  });
  win.frame();
  auto before = ids;
  win.st(before["b"])->scrollY = 5;
  // "a" goes from index 0 to 2 while "b" stays at 1, and a new sibling comes first.
  order = {"new", "b", "a"};
  win.frame();
  EXPECT_EQ(ids["a"], before["a"]);
  EXPECT_EQ(ids["b"], before["b"]);
  EXPECT_EQ(win.st(ids["b"])->scrollY, 5) << "state survives siblings inserted before it";
  EXPECT_EQ(ids["a"], keyedID(1, "a"));
}

TEST(UIContext, APendingKeyGoesToTheNextElementOnly) {
  // Keys given through the context, with an unkeyed element between: "" for none.
  const std::vector<std::string> keys = {"a key longer than the short-string buffer", "", "b", "", ""};
  std::vector<uint64_t> ids;
  window win([&](Context& ctx) {
    ids.clear();
    for (const std::string& k : keys) {
      if (!k.empty()) ctx.Key(k);
      ids.push_back(Box(ctx).ID());
    }
  });
  // The second pass builds in the arena slots the first one used, so a key must also arrive
  // correctly where an earlier one was stored.
  for (int pass = 0; pass < 2; pass++) {
    win.frame();
    std::vector<std::string> stored;
    for (const node* n = win.rt.c.root->first; n; n = n->next) stored.emplace_back(n->key.view().text());
    EXPECT_EQ(stored, keys) << "pass " << pass;
    for (size_t i = 0; i < keys.size(); i++) {
      // The index counts keyed siblings too: the element after "b" is number 3 under the root, not
      // the second unkeyed one.
      const uint64_t want = keys[i].empty() ? positionalID(1, static_cast<int>(i), kindBox) : keyedID(1, keys[i]);
      EXPECT_EQ(ids[i], want) << "element " << i << ", pass " << pass;
    }
  }
}

// A key's type is part of its identity: changing a key from int to int64_t gives the element
// another id, and with it another state. The two text types, in contrast, hash alike.
TEST(UIContext, ThreeIntegerKindsAndTextsGiveDistinctIDs) {
  EXPECT_NE(keyedID(1, 5), keyedID(1, int64_t{5}));
  EXPECT_NE(keyedID(1, int64_t{5}), keyedID(1, uint64_t{5}));
  EXPECT_NE(keyedID(1, 5), keyedID(1, uint64_t{5}));
  EXPECT_NE(keyedID(1, "5"), keyedID(1, 5));
  EXPECT_EQ(keyedID(1, std::string("5")), keyedID(1, "5"));
  EXPECT_NE(keyedID(1, 5), keyedID(2, 5)) << "the parent enters the id";
  // The kind is the small addend, 1, 2 or 3, and the value is multiplied by goldenGamma, so 5
  // gives three hashes that differ by one.
  EXPECT_EQ(ElementKey(5).hash(), 1 + 5 * goldenGamma);
  EXPECT_EQ(ElementKey(int64_t{5}).hash(), 2 + 5 * goldenGamma);
  EXPECT_EQ(ElementKey(uint64_t{5}).hash(), 3 + 5 * goldenGamma);
}

TEST(UIContext, TextKeysDifferInEveryByteAndInLength) {
  // Single-byte changes at every place, and zero bytes at the end, around the word boundaries.
  std::set<std::string> texts;
  // Comparing the sizes of the two sets finds a collision without comparing pairs. The texts need
  // a set as well, as some are made twice: "kk" with a zero byte added is also "kkk" with its last
  // byte zeroed.
  std::set<uint64_t> hashes;
  auto add = [&](const std::string& s) {
    texts.insert(s);
    hashes.insert(seededHash(s));
  };
  for (size_t n = 0; n <= 24; n++) {
    const std::string base(n, 'k');
    add(base);
    // Built by count, because a literal "\0" would be read as a C string and add nothing.
    add(base + std::string(1, '\0'));
    add(base + std::string(2, '\0'));
    for (size_t i = 0; i < n; i++) {
      for (char c : {'j', '\0', '\xff'}) {
        std::string s = base;
        s[i] = c;
        add(s);
      }
    }
  }
  EXPECT_EQ(hashes.size(), texts.size());
  // Two separate strings of the same bytes: the hash must follow the content, not the address.
  EXPECT_EQ(seededHash(std::string(17, 'x')), seededHash(std::string(17, 'x')));
}

TEST(UIContext, KeysThatCannotBeHashedStillGiveIDs) {
  // NaN does not compare equal to itself, so equality cannot find such a key again. Its printed
  // form can, which also means that all NaN keys under one parent get the same id.
  double nan = std::nan("");
  ElementKey k(nan);
  EXPECT_EQ(k.kind(), ElementKey::kOther);
  EXPECT_EQ(k.hash(), seededHash("float64:NaN")) << "a NaN key is hashed through its printed form";
  EXPECT_EQ(ElementKey(nan).hash(), k.hash());
  std::vector<int> list = {1, 2};
  // A list is hashed by its content: another vector with equal elements in the same order gives
  // the same id.
  EXPECT_EQ(ElementKey(list).hash(), ElementKey(std::vector<int>{1, 2}).hash());
  EXPECT_NE(ElementKey(list).hash(), ElementKey(std::vector<int>{2, 1}).hash());
  EXPECT_NE(ElementKey(2.5).hash(), ElementKey(2.25).hash());
  EXPECT_EQ(ElementKey(2.5).hash(), ElementKey(2.5).hash());

  int built = 0;
  window win([&](Context& ctx) {
    // Covers both routes a key can take: here it is set on the finished element, below it is
    // pending in the context before the element is made.
    Box(ctx).Key(list);
    ctx.Key(nan);
    Box(ctx);
    built++;
  });
  win.frame();
  EXPECT_EQ(built, 1);
}

TEST(UIContext, ContextKeyAppliesToTheNextElementOnly) {
  uint64_t a = 0, b = 0;
  window win([&](Context& ctx) {
    ctx.Key("k");
    a = Box(ctx).ID();
    b = Box(ctx).ID();
  });
  win.frame();
  EXPECT_EQ(a, keyedID(1, "k"));
  // The unkeyed box is number 1, not 0, as the keyed one before it counts as a child.
  EXPECT_EQ(b, positionalID(1, 1, kindBox));
}

TEST(UIContext, DuplicateKeyReportedOnceAndBothShareOneState) {
  std::vector<std::string> lines;
  // The sink refers to the local vector, so it is taken off again right after the frames and
  // before an ASSERT can leave the test.
  base::SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  state* s1 = nullptr;
  state* s2 = nullptr;
  window win([&](Context& ctx) {
    Box(ctx).Children([&] {
      // One key is given after construction and the other before it. Both ways look the state up
      // by id and report a duplicate when this pass has already built it.
      s1 = Box(ctx).Key("dup").resolve()->st;
      ctx.Key("dup");
      s2 = Box(ctx).resolve()->st;
    });
  });
  win.frame();
  // A second frame repeats the duplicate, which must not log it again.
  win.frame();
  base::SetLogSink(nullptr);
  ASSERT_EQ(lines.size(), 1u) << "reported once for the engine's life";
  EXPECT_NE(lines[0].find("ui: two elements under one parent have the key \"dup\", and share one state: give "
                          "each a key of its own (" __FILE__ ":"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(s1, s2);
  ASSERT_EQ(win.rt.warnings.size(), 1u);
  EXPECT_EQ(win.rt.warnings[0].find("ui: two elements"), 0u);
}

TEST(UIContext, WarningsKeepTheLastFifty) {
  window win([&](Context& ctx) {
    // Sixty different keys, each used twice, give sixty warnings. With fifty kept, 0 to 9 drop out
    // and 10 to 59 remain, oldest first.
    for (int i = 0; i < 60; i++) {
      ctx.Key(i);
      Box(ctx);
      ctx.Key(i);
      Box(ctx);
    }
  });
  base::SetLogSink([](std::string_view) {});
  win.frame();
  base::SetLogSink(nullptr);
  ASSERT_EQ(win.rt.warnings.size(), 50u);
  EXPECT_NE(win.rt.warnings.front().find("key 10,"), std::string::npos) << win.rt.warnings.front();
  EXPECT_NE(win.rt.warnings.back().find("key 59,"), std::string::npos);
}

TEST(UIContext, RekeyGivesBackAStateMadeInThisPass) {
  uint64_t id = 0;
  window win([&](Context& ctx) { id = Box(ctx).Key(3).ID(); });
  win.frame();
  // The id the box had between its construction and the call of Key. Its state was new in this
  // pass, so rekey removes it; a state from before would get its earlier marks back instead.
  uint64_t positional = positionalID(1, 0, kindBox);
  EXPECT_EQ(id, keyedID(1, 3));
  EXPECT_EQ(win.st(positional), nullptr) << "the state made for the positional id is freed at once";
  EXPECT_NE(win.st(id), nullptr);
}

TEST(UIContextDeathTest, StaleHandleStops) {
  Element kept;
  int frames = 0;
  window win([&](Context& ctx) {
    Element e = Box(ctx);
    if (frames++ == 0) kept = e;
    else kept.Width(3);
  });
  win.frame();
  // The statement of a death test runs in a child process, so the window here stays at pass 1.
  EXPECT_DEATH(win.frame(), "ui: element from pass 1 used in pass 2; keep a ui.Handle instead");
}

TEST(UIContextDeathTest, HandleUsedAfterTheFrameStops) {
  Element kept;
  window win([&](Context& ctx) { kept = Box(ctx); });
  win.frame();
  // The pass number still matches, unlike in the test above; the handle is refused because the
  // frame it belongs to has ended.
  EXPECT_DEATH(kept.Width(1), "ui: element from pass 1 used in pass 1; keep a ui.Handle instead");
}

TEST(UIContext, ZeroAndClosedHandlesDoNothing) {
  Element zero;
  EXPECT_FALSE(zero.Valid());
  // On an empty handle a setter returns an empty handle and a query returns its blank value, so
  // chains need no check.
  EXPECT_EQ(zero.Width(4), Element());
  EXPECT_FALSE(zero.Clicked());
  EXPECT_EQ(zero.Bounds(), Rect{});
  EXPECT_EQ(zero.ID(), 0u);
  Element kept;
  Context ctxKept;
  {
    window win([&](Context& ctx) {
      kept = Box(ctx);
      ctxKept = ctx;
      EXPECT_TRUE(ctx.Valid());
    });
    win.frame();
    EXPECT_FALSE(ctxKept.Valid()) << "outside a frame";
    // Invalidate works outside a frame, where Valid is already false: it is how other code asks a
    // live window for a new frame.
    ctxKept.Invalidate();
    EXPECT_EQ(win.fake.invalidations, 1);
  }
  EXPECT_FALSE(kept.Valid());
  // With the window alive this same call would end the process, as in the test before; once the
  // window is gone it does nothing.
  EXPECT_EQ(kept.Width(1), Element()) << "the window is gone: nothing happens";
  EXPECT_FALSE(ctxKept.Valid());
  ctxKept.Invalidate();
  EXPECT_EQ(ctxKept.Size(), (std::pair<float, float>{}));
}

TEST(UIContext, ChainedSettersReturnTheConstructorsHandle) {
  window win([&](Context& ctx) {
    Element e = Box(ctx);
    // Setters change the node in place and pass the same handle on, so the result of a chain can
    // be stored like the constructor's.
    EXPECT_EQ(e.Width(3).Height(4).Padding(1, 2).Row(), e);
  });
  win.frame();
}

TEST(UIContextDeathTest, MisuseOfTheTreeStops) {
  window win([](Context&) {});
  win.frame();
  // finish sets parent to null at the end of the frame, and newElement checks that before it takes
  // a slot from the arena.
  EXPECT_DEATH(win.rt.c.newElement(kindBox), "ui: element created outside of a view function");
  window text([&](Context& ctx) { TextElement(ctx).Children([&] { Box(ctx); }); });
  // The expected message is a regular expression, so its literal parentheses are escaped.
  EXPECT_DEATH(text.frame(), "ui: only text elements \\(Text, Link, RichText\\) go inside a text");
  window widget([&](Context& ctx) {
    Element e = Box(ctx);
    // Set by hand to make the box look like a built widget. Its state already hangs on the current
    // id, and a later key would move the element away from it.
    e.resolve()->widget = "TextInput";
    e.Key(1);
  });
  EXPECT_DEATH(widget.frame(), "ui: Key on a TextInput, whose state was initialized: use Context.Key before construction");
}

TEST(UIContext, TextInsideTextIsAllowed) {
  window win([&](Context& ctx) { TextElement(ctx).Children([&] { TextElement(ctx); }); });
  win.frame();
  // The root, the outer text and the inner one.
  EXPECT_EQ(win.rt.c.used, 3);
}

TEST(UIContext, ArenaChunksAndTrimming) {
  int n = 100;
  window win([&](Context& ctx) {
    // Starts at 1 because the root takes the first slot: n counts all nodes of the pass.
    for (int i = 1; i < n; i++) Box(ctx);
  });
  win.frame();
  EXPECT_EQ(win.rt.c.chunks.size(), 4u) << "100 nodes fill 4 chunks";
  // Slot 40 is in the second chunk, which survives the trimming below as the spare one. The check
  // makes sure that it held data to begin with.
  node* stale = win.rt.c.at(40);
  EXPECT_NE(stale->id, 0u);
  n = 10;
  win.frame();
  EXPECT_EQ(win.rt.c.chunks.size(), 2u) << "one chunk for 10 nodes, and one spare";
  // Of the 100 slots used before, 10 to 63 lie in the two chunks kept and are cleared one by one;
  // the rest go away with their chunks.
  for (int i = 10; i < 64; i++) EXPECT_EQ(win.rt.c.at(i)->id, 0u) << "slot " << i << " is zeroed";
  n = 33;
  win.frame();
  EXPECT_EQ(win.rt.c.used, 33);
  // Trimming would allow a third chunk as a spare, but it only drops chunks and does not add them:
  // (33 + 31) / 32 = 2 are in use.
  EXPECT_EQ(win.rt.c.chunks.size(), 2u) << "33 nodes use two chunks";
}

// The rare parts of an element and the drag declarations of its state live in records made on
// first use: a pass that does not set them again finds them blank, and what they held let go.
TEST(UIContext, RarePartsOfOnePassAreGoneInTheNextThatSetsNone) {
  // The use count tells whether a copy of the draw callback is still stored somewhere.
  auto held = std::make_shared<int>(0);
  bool rare = true;
  node* n = nullptr;
  window win([&](Context& ctx) {
    // The box is the first node after the root in each frame, so n points to the same arena slot
    // throughout and shows what became of its content.
    n = Box(ctx).resolve();
    if (!rare) return;
    n->Draw([held](Painter&, Rect) {}).Translate(3, 4).Value("7").Drag(std::any(1));
  });
  win.frame();
  ASSERT_TRUE(n->more().paintFn);
  EXPECT_FALSE(n->more().transform.identity());
  EXPECT_EQ(n->more().accValue, "7");
  EXPECT_TRUE(n->st->dropsOf().dragValue.has_value());
  rare = false;
  win.frame();
  EXPECT_FALSE(n->more().paintFn);
  EXPECT_TRUE(n->more().transform.identity());
  EXPECT_EQ(n->more().accValue, "");
  // The box keeps its id and so its state; the value is gone because the new pass did not declare
  // it, not because the state is another one.
  EXPECT_FALSE(n->st->dropsOf().dragValue.has_value()) << "a drag source is declared anew by every pass";
  EXPECT_EQ(held.use_count(), 1) << "the element let go of its draw callback";
}

// The rare scalars are kept by the slot from pass to pass: the first one a pass writes finds
// the others blank again, not as an earlier pass left them.
TEST(UIContext, RareScalarsOfOnePassDoNotLeakIntoTheNext) {
  int pass = 0;
  node* n = nullptr;
  window win([&](Context& ctx) {
    n = Box(ctx).resolve();
    if (pass == 0) n->Range(0, 10, 4).Expanded(true).Level(3).Columns(3);
    // Writes one scalar only. The slot still holds the range and the expanded mark of pass 0, and
    // this first write has to blank them.
    if (pass == 1) n->Level(2).Value("x");
  });
  win.frame();
  ASSERT_TRUE(n->rare().hasRange);
  EXPECT_EQ(n->rare().accRange[2], 4);
  EXPECT_TRUE(n->rare().expanded);
  EXPECT_EQ(n->more().cols.size(), 3u);
  pass = 1;
  win.frame();
  EXPECT_EQ(n->rare().level, 2);
  EXPECT_FALSE(n->rare().hasRange);
  EXPECT_EQ(n->rare().accRange[2], 0);
  EXPECT_FALSE(n->rare().expanded);
  EXPECT_TRUE(n->more().cols.empty()) << "grid tracks are declared anew by every pass";
  pass = 2;
  win.frame();
  // Nothing rare was written in this pass, so the level of 2 from the pass before must not be read
  // back.
  EXPECT_FALSE(n->rareSet);
  EXPECT_EQ(n->rare().level, 0);
}

TEST(UIContext, PrunedStatesAreReusedFromTheFreeList) {
  int n = 300;
  window win([&](Context& ctx) {
    for (int i = 0; i < n; i++) Box(ctx).Key(i);
  });
  win.frame();
  // 300 boxes and the root. The states of the positional ids, taken before Key was applied, are
  // not among them.
  EXPECT_EQ(win.rt.states.size(), 301u);
  n = 0;
  win.frame();
  EXPECT_EQ(win.rt.states.size(), 1u);
  // 300 states are pruned, and the 44 beyond the limit are not kept.
  EXPECT_EQ(win.rt.freeStates.size(), 256u) << "at most 256 records are kept";
  state* reused = win.rt.freeStates.back();
  n = 1;
  win.frame();
  // The box takes a state for its position, gives it back in Key and takes one for its key. It
  // ends up with the last record of the list, which is therefore used last in, first out.
  EXPECT_EQ(win.st(keyedID(1, 0)), reused);
  // A reused record counts as born in the current frame, like a new one.
  EXPECT_EQ(reused->born, win.rt.frame);
}

TEST(UIContext, StateNotBuiltInTheLastPassIsPruned) {
  uint64_t id = 0;
  window win([&](Context& ctx) {
    engine* rt = ctx.runtime();
    // pass counts the passes within a frame, from 0. The last one decides what lives on, so being
    // built earlier in the same frame does not keep a state.
    if (rt->pass == 0) {
      id = Box(ctx).Key("gone").ID();
      rt->consumed = true;  // ask for a second pass, which does not build it
    }
  });
  win.frame();
  EXPECT_EQ(win.passes, 2);
  EXPECT_EQ(win.st(id), nullptr) << "built in pass 0 only: removed at the frame's end";
}

TEST(UIContext, RootCarriesThemeLanguageAndDirection) {
  window win([&](Context& ctx) {
    node* r = ctx.runtime()->c.root;
    EXPECT_EQ(r->id, 1u);
    EXPECT_EQ(r->ts.lang, "de-CH");
    // The language bit is set only when the host's locale is not empty.
    EXPECT_EQ(r->ts.set, tsFamily | tsSize | tsColor | tsLang);
    EXPECT_EQ(r->bg, Hex("#123456"));
    EXPECT_EQ(r->ts.size, 13);
    EXPECT_EQ(r->ls.width, (length{400, unitPoints}));
    EXPECT_EQ(r->ls.dir, dirRTL);
    EXPECT_EQ(ctx.Direction(), RightToLeft);
  });
  // Theme, locale and direction are set before the frame, since reset copies them into the root
  // before the view runs.
  win.rt.theme = LightTheme();
  win.rt.theme.Background = Hex("#123456");
  win.rt.darkKnown = win.rt.prefsKnown = win.rt.themeOK = true;
  win.fake.localeTag = "de-CH";
  win.fake.rtl = true;
  win.frame();
}

TEST(UIContext, OverlayRootIsFixedAndLinkedLast) {
  window win([&](Context& ctx) {
    engine* rt = ctx.runtime();
    // Made before the box on purpose: overlayRoot does not link the node, and the frame loop adds
    // it after the view's own elements, so it still ends up last.
    node* o = rt->c.overlayRoot();
    EXPECT_EQ(rt->c.overlayRoot(), o);
    EXPECT_EQ(o->id, overlayID);
    EXPECT_EQ(o->flags, flagAbsolute | flagPassThrough);
    EXPECT_EQ(o->depth, 1);
    Box(ctx);
  });
  win.frame();
  EXPECT_EQ(win.rt.c.root->last->id, overlayID);
  EXPECT_NE(win.st(overlayID), nullptr);
}

TEST(UIContext, ChildrenRestoresParentAndTheme) {
  // Declared before the window because the context keeps a pointer to the theme, not a copy.
  Theme own;
  own.FontSize = 20;
  window win([&](Context& ctx) {
    engine* rt = ctx.runtime();
    Element outer = Box(ctx);
    outer.resolve()->setRare().themed = &own;
    outer.Children([&] {
      EXPECT_EQ(rt->c.theme, &own);
      EXPECT_EQ(rt->c.parent, outer.resolve());
      Box(ctx);
    });
    // After the subtree the window's theme is read afresh, not taken from a saved pointer, so a
    // SetTheme made inside takes effect here.
    EXPECT_EQ(rt->c.theme, rt->c.window);
    EXPECT_EQ(rt->c.parent, rt->c.root);
    EXPECT_EQ(outer.resolve()->nchild, 1);
    // The root has depth 0 and outer 1.
    EXPECT_EQ(outer.resolve()->first->depth, 2);
  });
  win.frame();
}

TEST(UIContext, TheInspectorLearnsWhereItsElementWasBuilt) {
  window win([&](Context& ctx) {
    Box(ctx).Key("picked");
    ctx.Key(7);
    Box(ctx);
  });
  // Open and selected have to be set before the frame: the call site is noted while the element is
  // built, and only for the selected id.
  win.rt.insp.open = true;
  win.rt.insp.selected = keyedID(1, "picked");
  win.frame();
  // The box built later under key 7 does not overwrite the source, as its id is not the selected
  // one.
  EXPECT_EQ(win.rt.insp.source.find(__FILE__ ":"), 0u) << win.rt.insp.source;
  ASSERT_NE(win.rt.insp.keys.find(keyedID(1, "picked")), nullptr);
  EXPECT_EQ(win.rt.insp.keys.find(keyedID(1, "picked"))->view().literal(), "\"picked\"");
}

// An element without a key is found where it was built, not at the last key given in the pass.
TEST(UIContext, TheInspectorFindsAnUnkeyedElementsLine) {
  uint64_t id = 0;
  int line = 0;
  window win([&](Context& ctx) {
    Box(ctx).Key("first");
    line = __LINE__ + 1;
    Element plain = Box(ctx);
    id = plain.ID();
  });
  // The first frame only yields the id. A positional id is the same in the next frame, so it can
  // be selected before the second build.
  win.frame();
  ASSERT_NE(id, 0u);
  win.rt.insp.open = true;
  win.rt.insp.selected = id;
  win.frame();
  // An optimised build may place the call on the line beside it; the keyed one is two above.
  const std::string at = std::string(__FILE__) + ":";
  ASSERT_EQ(win.rt.insp.source.find(at), 0u) << win.rt.insp.source;
  // atoi reads the digits after the file name and stops at the first other character.
  const int got = std::atoi(win.rt.insp.source.substr(at.size()).c_str());
  EXPECT_LE(std::abs(got - line), 1) << win.rt.insp.source << ", built at line " << line;
}

}  // namespace
}  // namespace vexa::ui
