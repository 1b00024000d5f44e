// The selected element in CSS words: own declarations, inherited text rules, the edge forms,
// the fingerprint, computed values and property sections.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "vexa/ui/effects.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/inspector.h"

namespace vexa::ui {
namespace {

using testing::window;

// Builds small element trees in a test window, runs a frame, and compares the resulting
// declarations with exact names, order and text. Each test assigns a build function that stores
// node pointers in local variables, calls frame(), and then passes those nodes to ownStyles or
// describe. Because the descriptions are computed on request, some tests change a node after the
// frame and describe it again without another one. The edge and fingerprint tests need no window
// and work on plain values.
std::vector<std::string> names(const std::vector<inspDecl>& ds) {
  std::vector<std::string> out;
  for (const auto& d : ds) out.push_back(d.name);
  return out;
}

// Returns the first match, or null if there is none; a repeated name such as "box-shadow" needs an
// index instead. The pointer refers into ds, so the vector must outlive it.
const inspDecl* find(const std::vector<inspDecl>& ds, std::string_view name) {
  for (const auto& d : ds) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// A window whose view makes the elements the test asks for, inside the root.
struct fixture {
  // Read anew on each view run, so a test can assign it after the window exists and change what it
  // builds between frames. It is declared before win, so it is already constructed when win is
  // created.
  std::function<void(context&)> build;
  // The view captures this, so a fixture must stay where it was created; a copy or move would
  // leave the window calling into the old object.
  window win{[this](Context& ctx) {
    if (build) build(ctx.runtime()->c);
  }};
  void frame() {
    win.rt.insp.enabled = true;
    // The toggle is guarded because tests call frame() more than once, and a second toggle would
    // close the panel again.
    if (!win.rt.insp.open) win.rt.toggleInspector();
    win.frame();
  }
};

TEST(UIInspectorCSS, OwnDeclarationsFollowTheElement) {
  fixture s;
  node *col = nullptr, *anchored = nullptr, *shadows = nullptr, *grid = nullptr, *text = nullptr, *gaps = nullptr;
  s.build = [&](context& c) {
    col = c.newElement(kindBox);
    anchored = c.newElement(kindBox);
    anchored->attach = static_cast<uint8_t>(0 + 6 * 15 + 1);  // own top left on the target's bottom left
    shadows = c.newElement(kindBox);
    shadows->shadows.push_back(shadow{1, 2, 3, 0, Color{0, 0, 0, 255}, false});
    shadows->shadows.push_back(shadow{0, 1, 0, 2, Color{255, 255, 255, 128}, true});
    grid = c.newElement(kindBox);
    grid->ls.grid = true;
    // The track lists live in the optional part of the node, so it is reached through setMore()
    // before being written.
    grid->setMore().cols.resize(3);
    grid->hidden = true;
    text = c.newElement(kindText);
    text->ls.text = "long";
    text->ls.ellipsis = "…";
    gaps = c.newElement(kindBox);
    gaps->ls.row = true;
    gaps->ls.gapX = 8;
  };
  s.frame();
  engine& rt = s.win.rt;

  // Column direction, zero gaps and a shrink of 1 are defaults, so nothing is listed.
  EXPECT_TRUE(ownStyles(rt, col).empty()) << "a plain column";

  auto a = ownStyles(rt, anchored);
  ASSERT_EQ(names(a), (std::vector<std::string>{"position", "attach"}));
  EXPECT_EQ(a[0].value, "absolute");
  // The target's anchor comes before the element's own, the reverse of how the comment on the
  // assignment reads.
  EXPECT_EQ(a[1].value, "bottom left / top left");

  auto sh = ownStyles(rt, shadows);
  ASSERT_EQ(names(sh), (std::vector<std::string>{"box-shadow", "box-shadow"}));
  // The spread of 0 has no unit, and an opaque colour is written without alpha digits. In the next
  // value, alpha 128 appears as the hex digits 80.
  EXPECT_EQ(sh[0].value, "1px 2px 3px 0 #000000");
  EXPECT_EQ(sh[1].value, "inset 0 1px 0 2px #ffffff80");

  auto g = ownStyles(rt, grid);
  // Only the first two and the last declaration are pinned down, so others may appear in between.
  ASSERT_GE(g.size(), 3u);
  EXPECT_EQ(g[0].name, "display");
  EXPECT_EQ(g[0].value, "grid");
  EXPECT_EQ(g[1].name, "grid-template-columns");
  EXPECT_EQ(g[1].value, "3 tracks");
  // The display name occurs twice for a hidden grid. The last entry is "none", since no text
  // styles follow it here.
  EXPECT_EQ(g.back().name, "display");
  EXPECT_EQ(g.back().value, "none");

  auto tx = ownStyles(rt, text);
  const inspDecl* ov = find(tx, "text-overflow");
  ASSERT_NE(ov, nullptr);
  // The quotes are part of the expected value, because application text is quoted before it is
  // shown.
  EXPECT_EQ(ov->value, "\"…\"");

  auto gp = ownStyles(rt, gaps);
  ASSERT_EQ(names(gp), (std::vector<std::string>{"flex-direction", "row-gap", "column-gap"}));
  // A zero gap is still listed here because the two gaps differ; the folded form applies only to
  // equal ones.
  EXPECT_EQ(gp[1].value, "0");
  EXPECT_EQ(gp[2].value, "8px");
}

// A material painting nothing, with or without a name of its own.
struct namedMaterial : Material {
  std::string name;
  explicit namedMaterial(std::string n) : name(std::move(n)) {}
  void PaintMaterial(Painter&, Rect, std::array<float, 4>) const override {}
  std::string String() const override { return name; }
};

TEST(UIInspectorCSS, AMaterialBackgroundShowsTheMaterialsOwnName) {
  fixture s;
  node *named = nullptr, *plain = nullptr;
  s.build = [&](context& c) {
    named = c.newElement(kindBox);
    named->Material(std::make_shared<namedMaterial>("scroll-edge hard bottom"));
    plain = c.newElement(kindBox);
    // An empty name checks the fallback: the row must say "material" and not end up blank.
    plain->Material(std::make_shared<namedMaterial>(""));
  };
  s.frame();
  struct {
    node** e;
    const char* want;
  } cases[] = {{&named, "scroll-edge hard bottom"}, {&plain, "material"}};
  for (const auto& c : cases) {
    auto ds = ownStyles(s.win.rt, *c.e);
    const inspDecl* bg = find(ds, "background");
    ASSERT_NE(bg, nullptr) << c.want;
    EXPECT_EQ(bg->value, c.want);
    // A material has no single colour, so no sample may be announced.
    EXPECT_FALSE(bg->sample);
  }
}

// Covers each form edgesCSS can return, including infinity for "auto", a fraction, and four zeros,
// which must come back empty and not present.
TEST(UIInspectorCSS, EdgesUseTheShortestForm) {
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    float v[4];
    std::string want;
    bool present;
  } cases[] = {
      {{4, 8, 4, 8}, "4px 8px", true},       {{4, 8, 6, 8}, "4px 8px 6px 8px", true},
      {{5, 5, 5, 5}, "5px", true},           {{0, inf, 0, inf}, "0 auto", true},
      {{0, 0, 0, 0}, "", false},             {{0.5f, 0.5f, 0.5f, 0.5f}, "0.5px", true},
  };
  for (const auto& c : cases) {
    auto [text, present] = edgesCSS(c.v);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(present, c.present) << c.want;
  }
}

// Nests a text in two boxes that both set the size, while only the outer one sets a colour. The
// nearer box must supply the size and the outer one just the colour.
TEST(UIInspectorCSS, InheritedRulesGiveOnlyWhatIsNotTakenYet) {
  fixture s;
  node* t = nullptr;
  // The build function captures this by reference, so switching it before the second frame gives
  // the text its own colour without a new fixture.
  bool ownColor = false;
  s.build = [&](context& c) {
    node* far = c.newElement(kindBox);
    far->ts.set |= tsSize | tsColor;
    far->ts.size = 20;
    far->ts.color = Color{1, 2, 3, 255};
    far->Children([&] {
      node* near = c.newElement(kindBox);
      near->ts.set |= tsSize;
      near->ts.size = 14;
      near->Children([&] {
        t = c.newElement(kindText);
        if (ownColor) {
          t->ts.set |= tsColor;
          t->ts.color = Color{9, 9, 9, 255};
        }
      });
    });
  };
  s.frame();
  inspDetails d = describe(s.win.rt, t);
  // The rules are the text itself, the inner box and the outer box, in that order. More may follow
  // from further up, and the loop below checks that they do not repeat size or colour.
  ASSERT_GE(d.rules.size(), 3u);
  EXPECT_EQ(d.rules[0].selector, "Text");
  EXPECT_FALSE(d.rules[0].inherited);
  EXPECT_TRUE(d.rules[1].inherited);
  EXPECT_EQ(names(d.rules[1].decls), (std::vector<std::string>{"font-size"}));
  EXPECT_EQ(d.rules[1].decls[0].value, "14px");
  EXPECT_EQ(names(d.rules[2].decls), (std::vector<std::string>{"color"}));
  EXPECT_EQ(d.rules[2].decls[0].value, "#010203");
  EXPECT_TRUE(d.rules[2].decls[0].sample);
  for (size_t i = 3; i < d.rules.size(); i++) {
    EXPECT_EQ(find(d.rules[i].decls, "font-size"), nullptr) << "size was taken";
    EXPECT_EQ(find(d.rules[i].decls, "color"), nullptr) << "colour was taken";
  }

  // With colour set on the text and size on the inner box, the outer box has nothing left to give.
  // It must vanish from the list instead of leaving a rule without declarations.
  ownColor = true;
  s.frame();
  d = describe(s.win.rt, t);
  ASSERT_GE(d.rules.size(), 2u);
  EXPECT_EQ(names(d.rules[0].decls), (std::vector<std::string>{"color"}));
  EXPECT_EQ(names(d.rules[1].decls), (std::vector<std::string>{"font-size"}));
  for (size_t i = 2; i < d.rules.size(); i++) EXPECT_NE(d.rules[i].decls.size(), 0u) << "no empty rules";
  for (size_t i = 2; i < d.rules.size(); i++) EXPECT_EQ(find(d.rules[i].decls, "color"), nullptr);
}

// The box between the root and the plain element sets no text style, so it must be skipped: two
// rules remain, the element's own empty one and the root's.
TEST(UIInspectorCSS, ThePlainElementInheritsTheWindowTextFromTheRoot) {
  fixture s;
  node* plain = nullptr;
  s.build = [&](context& c) { c.newElement(kindBox)->Children([&] { plain = c.newElement(kindBox); }); };
  s.frame();
  inspDetails d = describe(s.win.rt, plain);
  ASSERT_EQ(d.rules.size(), 2u);
  EXPECT_TRUE(d.rules[0].decls.empty());
  EXPECT_EQ(d.rules[1].selector, "Root");
  EXPECT_TRUE(d.rules[1].inherited);
  // The test window has a language ("en"), which the root sets too.
  EXPECT_EQ(names(d.rules[1].decls), (std::vector<std::string>{"font-family", "font-size", "color", "lang"}));
}

// Works on hand-made records, so each field can be changed on its own.
TEST(UIInspectorCSS, TheFingerprintFollowsValuesOnly) {
  inspDetails none;
  EXPECT_EQ(none.hash(), 0u);

  inspDetails d;
  // The name has to be filled in, because an empty one makes the hash 0 whatever else is set.
  d.name = "Column";
  d.rules.push_back(inspRule{"Column", false, {inspDecl{"color", "#000000", Color{0, 0, 0, 255}, true}}});
  d.props.push_back(inspSection{"Element", {inspDecl{"type", "Column", {}, false}}});
  uint64_t h = d.hash();
  EXPECT_NE(h, 0u);

  inspDetails same = d;
  // None of these five fields enters the hash directly. In a record made by describe the id still
  // counts, since it is also the value of the "id" row.
  same.rules[0].decls[0].sample = false;
  same.rules[0].decls[0].color = Color{1, 1, 1, 1};
  same.props[0].title = "Other";
  same.id = 99;
  same.rules[0].inherited = true;
  EXPECT_EQ(same.hash(), h);

  inspDetails changed = d;
  // One digit of one value is enough to change the fingerprint.
  changed.rules[0].decls[0].value = "#000001";
  EXPECT_NE(changed.hash(), h);
}

TEST(UIInspectorCSS, ComputedValuesAreSortedByName) {
  fixture s;
  node *box = nullptr, *scroll = nullptr, *text = nullptr;
  s.build = [&](context& c) {
    box = c.newElement(kindBox);
    scroll = c.newElement(kindBox);
    scroll->flags |= flagScrollY;
    text = c.newElement(kindText);
    text->ls.text = "hello";
  };
  s.frame();
  engine& rt = s.win.rt;
  // The list is compared in full, so a new computed row for boxes must be added here in its
  // alphabetical place.
  EXPECT_EQ(names(describe(rt, box).computed),
            (std::vector<std::string>{"color", "direction", "display", "flex-direction", "font-family", "font-size",
                                      "font-weight", "height", "left", "opacity", "top", "width"}));
  auto sc = describe(rt, scroll).computed;
  // The 12 rows of a plain box plus the four scroll rows, although only the vertical axis scrolls.
  // Ten names sort before "scroll-height", hence index 10.
  EXPECT_EQ(sc.size(), 16u);
  EXPECT_EQ(names(sc)[10], "scroll-height");
  auto tx = describe(rt, text).computed;
  // One row fewer than a box, because a text has no flex-direction.
  EXPECT_EQ(tx.size(), 11u);
  EXPECT_EQ(find(tx, "display")->value, "text");
  EXPECT_EQ(find(tx, "opacity")->value, "1");
}

TEST(UIInspectorCSS, PropertySectionsDescribeTheElement) {
  fixture s;
  node *box = nullptr, *text = nullptr;
  s.build = [&](context& c) {
    box = c.newElement(kindBox);
    text = c.newElement(kindText);
    text->ls.text = "hello";
  };
  s.frame();
  engine& rt = s.win.rt;
  inspDetails b = describe(rt, box);
  ASSERT_EQ(b.props.size(), 3u);
  EXPECT_EQ(b.props[0].title, "Element");
  // The rows for key, source and text depend on data this box does not have, which leaves two.
  EXPECT_EQ(names(b.props[0].rows), (std::vector<std::string>{"type", "id"}));
  EXPECT_EQ(b.props[1].rows.size(), 5u);
  EXPECT_EQ(find(b.props[2].rows, "name")->value, "\"\"");

  // Written straight into the node, with no new frame, to check the padding to 16 hex digits: 255
  // must end in "ff" after 14 zeros.
  box->id = 255;
  auto ids = describe(rt, box).props[0].rows;
  EXPECT_EQ(find(ids, "id")->value, "00000000000000ff");
  inspDetails t = describe(rt, text);
  // The text has no label, so its accessible name falls back to its own content. The box above has
  // neither and shows an empty quoted name.
  EXPECT_EQ(find(t.props[2].rows, "name")->value, "\"hello\"");
  EXPECT_EQ(find(t.props[0].rows, "text")->value, "\"hello\"");

  box->leaving = 1;
  auto state = describe(rt, box).props[1].rows;
  // The five fixed state rows plus "leaving", which is added last and only while it is true.
  ASSERT_EQ(state.size(), 6u);
  EXPECT_EQ(state.back().name, "leaving");
  EXPECT_EQ(state.back().value, "true");

  box->hidden = true;
  box->role = 6;
  inspDetails h = describe(rt, box);
  EXPECT_EQ(find(h.computed, "display")->value, "none");
  // The hidden flag alone is enough for this, since the check for hidden ancestors begins at the
  // element itself.
  EXPECT_EQ(find(h.props[2].rows, "ignored")->value, "true");
}

}  // namespace
}  // namespace vexa::ui
