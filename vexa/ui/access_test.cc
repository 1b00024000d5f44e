#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vexa/ui/access.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::Text;
using testing::window;

// Wraps a bare image node made directly on the runtime's context, so the table's two images differ
// only in their label.
Element image(Context& ctx) { return Element::of(ctx.runtime()->c.newElement(kindImage)); }

// "role:label" for each node, with its parent's label in brackets when it has one.
std::vector<std::string> describe(const platform::AccessTree& t) {
  std::vector<std::string> out;
  for (const platform::AccessNode& n : t.Nodes) {
    std::string s = std::to_string(n.Role) + ":" + n.Label;
    // Parent is an index into Nodes and is negative for a top-level node, so it is tested before
    // the cast to size_t.
    if (n.Parent >= 0) s += " [" + t.Nodes[static_cast<size_t>(n.Parent)].Label + "]";
    out.push_back(s);
  }
  return out;
}

// The result points into t.Nodes and lives only as long as that tree, so callers keep the tree in
// a local. Null means the element is not exposed.
const platform::AccessNode* nodeOf(const platform::AccessTree& t, uint64_t id) {
  for (const platform::AccessNode& n : t.Nodes) {
    if (n.ID == id) return &n;
  }
  return nullptr;
}

TEST(UIAccess, ExposureAndRoleInferenceTable) {
  struct Case {
    const char* what;
    std::function<void(Context&)> build;
    // Compared as a whole vector, so the order and number of nodes count too. The number is the
    // platform role, the Role value less 2: ListItem is 29 and shows as 27.
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a labelled box is a group", [](Context& ctx) { Flex(ctx).Label("panel"); }, {"0:panel"}},
      {"an unlabelled box is not exposed, its labelled children are",
       [](Context& ctx) { Flex(ctx).Children([&] { Flex(ctx).Label("inner"); }); }, {"0:inner"}},
      {"an empty text is not exposed", [](Context& ctx) { Text(ctx, ""); Text(ctx, "hi"); }, {"1:hi"}},
      {"an image needs a label", [](Context& ctx) { image(ctx); image(ctx).Label("logo"); }, {"10:logo"}},
      {"a button speaks its text and has no children",
       [](Context& ctx) {
         // No role is given: being focusable with a click handler is enough to expose the box as
         // accessButton. Its text turns into the label instead of a node of its own.
         Element b = Flex(ctx).Focusable().OnClick([] {});
         b.Children([&] { Text(ctx, "OK"); });
       },
       {"2:OK"}},
      {"a list item is named by its content and keeps its children",
       [](Context& ctx) {
         // The inner box has no label and drops out, so "second" hangs directly from the list
         // item. The item's name joins both texts with a space.
         Flex(ctx).Role(Role::ListItem).Children([&] {
           Text(ctx, "first");
           Flex(ctx).Children([&] { Text(ctx, "second"); });
         });
       },
       {"27:first second", "1:first [first second]", "1:second [first second]"}},
      {"a scroller is a scroll area", [](Context& ctx) { Flex(ctx).resolve()->flags |= flagScrollY; }, {"12:"}},
      {"role none hides, an explicit role shows",
       [](Context& ctx) {
         // The label alone would expose this box as a group, as in the first case; the explicit
         // None wins over it.
         Flex(ctx).Label("gone").Role(Role::None);
         Flex(ctx).Role(Role::Heading).Children([&] { Text(ctx, "Title"); });
       },
       {"43:Title"}},
      {"hidden and invisible subtrees are skipped",
       [](Context& ctx) {
         Flex(ctx).Hidden(true).Children([&] { Text(ctx, "a"); });
         Flex(ctx).Invisible().Children([&] { Text(ctx, "b"); });
       },
       {}},
      {"a text field", [](Context& ctx) { Flex(ctx).TextCaret(Rect{}).Label("name"); }, {"9:name"}},
      {"a text field shows the parts inside it that take the keyboard, not its other content",
       [](Context& ctx) {
         // The caret makes this a text field, so "painted" is left out. The bar stays because it
         // holds another field, and its plain text "1 of 2" stays with it. The hidden bar holds a
         // field as well, yet nothing of it appears.
         Flex(ctx).TextCaret(Rect{}).Label("code").Children([&] {
           Text(ctx, "painted");
           Flex(ctx).Label("bar").Children([&] {
             Flex(ctx).TextCaret(Rect{}).Label("query");
             Text(ctx, "1 of 2");
           });
           Flex(ctx).Label("hidden bar").Hidden(true).Children([&] { Flex(ctx).TextCaret(Rect{}).Label("gone"); });
         });
       },
       {"9:code", "0:bar [code]", "9:query [bar]", "1:1 of 2 [bar]"}},
  };
  for (const Case& c : cases) {
    // A new window for each case, so no element or state carries over from the one before.
    window win([&](Context& ctx) { c.build(ctx); });
    win.frame();
    EXPECT_EQ(describe(win.rt.accessTree()), c.want) << c.what;
  }
}

TEST(UIAccess, InnerTextTable) {
  struct Case {
    std::function<void(Context&)> build;
    std::string want;
  };
  // Covers three rules: pieces are joined by one space, a label replaces the text beneath it, and
  // hidden or empty texts add nothing, not even a space.
  const Case cases[] = {
      {[](Context& ctx) { Text(ctx, "a"); Text(ctx, "b"); }, "a b"},
      {[](Context& ctx) { Flex(ctx).Label("named").Children([&] { Text(ctx, "ignored"); }); Text(ctx, "c"); }, "named c"},
      {[](Context& ctx) { Text(ctx, "shown"); Text(ctx, "hidden").Hidden(true); Text(ctx, ""); }, "shown"},
  };
  for (const Case& c : cases) {
    node* box = nullptr;
    // The case's elements go inside a box of their own, whose node is kept from the latest build
    // and read right after the frame.
    window win([&](Context& ctx) { box = Flex(ctx).Children([&] { c.build(ctx); }).resolve(); });
    win.frame();
    EXPECT_EQ(innerText(box), c.want);
  }
}

TEST(UIAccess, AModalShowsOnlyItsLayerAndTheLayersAfterIt) {
  window win([&](Context& ctx) {
    Flex(ctx).Label("content");
    context& b = ctx.runtime()->c;
    // The three layers are siblings under the overlay root, and their order there decides the
    // result: "before" and the window's content drop out, while "after" follows the modal and
    // stays.
    b.children(b.overlayRoot(), [&] {
      Box(ctx).Size(10, 10).Label("before");
      Box(ctx).Size(100, 100).Modal().Label("dialog").Children([&] { Flex(ctx).Size(10, 10).Label("field"); });
      Box(ctx).Size(10, 10).Label("after");
    });
  });
  win.frame();
  // Stops here if the frame registered no modal, since the comparison below would then test
  // something else.
  ASSERT_NE(win.rt.modal, 0u);
  EXPECT_EQ(describe(win.rt.accessTree()), (std::vector<std::string>{"0:dialog", "0:field [dialog]", "0:after"}));
}

// A field editor that tells assistive technology what it holds.
class accessEditor final : public fieldEditor {
 public:
  // Set by the test and handed out unchanged by access().
  accessView view;
  bool ro = false;
  // Edits are recorded in order and never applied, so view.text stays the same after a value is
  // set.
  std::vector<editEvent> queued;
  // The -1 pair means setSelection was not called; a selection clamped to the text cannot be
  // negative.
  std::pair<int, int> selected{-1, -1};
  bool wants(Modifiers, Key) const override { return false; }
  bool hasTextKey() const override { return false; }
  bool textKey(Modifiers, Key) override { return false; }
  void queue(editEvent ev) override { queued.push_back(std::move(ev)); }
  bool readOnly() const override { return ro; }
  void press(Modifiers, int, int, float, float) override {}
  void endDrag() override {}
  bool commandOn(std::string_view) const override { return false; }
  void selectAll() override {}
  accessView access() const override { return view; }
  void setSelection(int anchor, int caret) override { selected = {anchor, caret}; }
};

// The view function captures this, so the object must stay where it was built. It reads disabled
// on each build, so a test may change the flag after construction and see it at the next frame.
struct fieldWindow {
  bool disabled = false;
  uint64_t field = 0, other = 0;
  accessEditor* ed = nullptr;
  window win{[this](Context& ctx) {
    Element f = Flex(ctx).Size(100, 20).Focusable().Disabled(disabled);
    // Marks a plain box as editable, which lets the test attach its own editor instead of using
    // the toolkit's field.
    f.resolve()->flags |= flagEditable;
    field = f.ID();
    other = Flex(ctx).Size(10, 10).Focusable().ID();
  }};
  fieldWindow() {
    // This first frame sets field and creates the state that the editor is attached to below.
    win.frame();
    auto e = std::make_unique<accessEditor>();
    // The element's state takes ownership of the editor; ed is only a borrowed pointer for the
    // tests.
    ed = e.get();
    ed->view.text = "hello world";
    ed->view.placeholder = "type";
    // The anchor lies after the caret, as in a selection made backwards, so the node has to report
    // 2 to 8 and not 8 to 2.
    ed->view.anchor = 8;
    ed->view.caret = 2;
    win.st(field)->editor = std::move(e);
  }
  platform::AccessNode get() {
    win.frame();
    platform::AccessTree t = win.rt.accessTree();
    const platform::AccessNode* n = nodeOf(t, field);
    // Copied out because the tree is a local. A missing field gives a default node, which fails
    // the role check in the test.
    return n ? *n : platform::AccessNode{};
  }
};

TEST(UIAccess, TextFieldDetails) {
  fieldWindow t;
  platform::AccessNode n = t.get();
  EXPECT_EQ(n.Role, accessTextField);
  EXPECT_EQ(n.Value, "hello world");
  EXPECT_EQ(n.Placeholder, "type");
  EXPECT_EQ(n.SelStart, 2) << "the two ends ordered";
  EXPECT_EQ(n.SelEnd, 8);
  EXPECT_EQ(n.Actions, actFocus | actSetValue);
  EXPECT_EQ(n.States, accessFocusable);

  // With ranges present the anchor and caret no longer count: the node spans from 1, the first
  // start, to 11, the last end.
  t.ed->view.ranges = {{1, 3}, {5, 7}, {9, 11}};
  n = t.get();
  EXPECT_EQ(n.SelStart, 1) << "several ranges: first start to last end";
  EXPECT_EQ(n.SelEnd, 11);

  // A password empties the value but keeps the node, and read-only takes away actSetValue while
  // focus remains.
  t.ed->view.password = true;
  t.ed->view.multiLine = true;
  t.ed->ro = true;
  n = t.get();
  EXPECT_EQ(n.Value, "");
  EXPECT_EQ(n.States, accessFocusable | accessPassword | accessMultiLine | accessReadOnly);
  EXPECT_EQ(n.Actions, actFocus);

  fieldWindow off;
  // The constructor already ran a frame with the field enabled; get() runs another, which builds
  // it disabled. Even the focusable state goes.
  off.disabled = true;
  n = off.get();
  EXPECT_EQ(n.States, accessDisabled);
  EXPECT_EQ(n.Value, "") << "a disabled field has no value";
  EXPECT_EQ(n.SelEnd, 0);
  EXPECT_EQ(n.Actions, 0);
}

// The toolkit's own field, not a stand-in editor: its text is what a screen reader reads, a
// password's never.
TEST(UIAccess, AFieldShowsItsOwnText) {
  // The fields receive pointers to these strings, which are declared before the window and so
  // outlive it.
  std::string text = "hello world", secret = "hunter2";
  uint64_t plain = 0, hidden = 0;
  window win([&](Context& ctx) {
    plain = ctx.TextInputBase(&text).Size(200, 20).Placeholder("type").ID();
    hidden = ctx.TextInputBase(&secret).Size(200, 20).Password().ID();
  });
  win.frame();
  win.frame();
  platform::AccessTree t = win.rt.accessTree();
  const platform::AccessNode* a = nodeOf(t, plain);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Role, accessTextField);
  EXPECT_EQ(a->Value, "hello world");
  EXPECT_EQ(a->Placeholder, "type");
  const platform::AccessNode* b = nodeOf(t, hidden);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Value, "");
  EXPECT_TRUE(b->States & accessPassword);
}

// Text carries the new value or replacement; from and to are the ends of a selection and matter
// only for doSetSelection.
platform::SurfaceEvent action(uint64_t id, platform::AccessActionKind kind, std::string text = "", int from = 0, int to = 0) {
  platform::SurfaceEvent ev;
  ev.Kind = surface::AccessAction;
  ev.ID = id;
  ev.Action = kind;
  ev.Text = std::move(text);
  ev.From = from;
  ev.To = to;
  return ev;
}

TEST(UIAccess, SetValueAndSelectionOnFields) {
  fieldWindow t;
  t.win.frame();
  // Focus is placed on the other element first, so the test can tell a request that moves it from
  // one that is refused.
  t.win.rt.focused = t.other;
  t.ed->ro = true;
  t.win.send(action(t.field, doSetValue, "new"));
  EXPECT_TRUE(t.ed->queued.empty()) << "a read-only field takes no value";
  EXPECT_EQ(t.win.rt.focused, t.other) << "and focus stays";

  t.ed->ro = false;
  int frames = t.win.fake.frameRequests;
  t.win.send(action(t.field, doSetValue, "new"));
  EXPECT_EQ(t.win.rt.focused, t.field);
  EXPECT_TRUE(t.win.rt.focusVisible);
  // Setting a value is two edits, in this order: select everything, then insert the text, so the
  // new text replaces the old.
  ASSERT_EQ(t.ed->queued.size(), 2u);
  EXPECT_EQ(t.ed->queued[0].kind, editCommand);
  EXPECT_EQ(t.ed->queued[0].text, "selectAll");
  EXPECT_EQ(t.ed->queued[1].kind, editText);
  EXPECT_EQ(t.ed->queued[1].text, "new");
  EXPECT_GT(t.win.fake.frameRequests, frames);

  t.win.send(action(t.field, doSetSelection, "", -4, 99));
  EXPECT_EQ(t.ed->selected, (std::pair<int, int>{0, 11})) << "clamped to the text";
  t.win.send(action(t.field, doReplaceSelection, "x"));
  EXPECT_EQ(t.ed->queued.back().text, "x");
}

TEST(UIAccess, IncrementSendsArrowKeysByDirection) {
  struct Case {
    Role role;
    bool rtl;
    Key inc, dec;
  };
  // A right-to-left slider gets up and down in place of the horizontal arrows; a stepper gets them
  // in either case shown.
  const Case cases[] = {
      {Role::Slider, false, KeyRight, KeyLeft},
      {Role::Slider, true, KeyUp, KeyDown},
      {Role::Stepper, false, KeyUp, KeyDown},
  };
  for (const Case& c : cases) {
    uint64_t id = 0;
    window win([&](Context& ctx) {
      Element s = Flex(ctx).Size(100, 20).Focusable().Role(c.role);
      if (c.rtl) s.Direction(RightToLeft);
      id = s.ID();
    });
    win.frame();
    platform::AccessTree t = win.rt.accessTree();
    EXPECT_EQ(nodeOf(t, id)->Actions & (actIncrement | actDecrement), actIncrement | actDecrement);
    win.send(action(id, doIncrement));
    // No frame runs between the sends, so the keys pile up: the increment is at index 0 and the
    // decrement at index 1.
    ASSERT_EQ(win.rt.keys.size(), 1u);
    EXPECT_EQ(win.rt.keys[0].ev.key, c.inc);
    EXPECT_EQ(win.rt.keys[0].ev.mods, 0);
    // The test never focuses the element itself, so the request has to do that before the key is
    // recorded.
    EXPECT_EQ(win.rt.keys[0].focus, id) << "for the focused element";
    win.send(action(id, doDecrement));
    EXPECT_EQ(win.rt.keys[1].ev.key, c.dec);
  }
}

TEST(UIAccess, ActionsTable) {
  // Each element adds its own weight, 1, 10 or 100, so the sum tells which were clicked: 11 is the
  // button and the option without the disabled one.
  int clicks = 0;
  uint64_t button = 0, option = 0, folder = 0, off = 0, plain = 0;
  window win([&](Context& ctx) {
    Element b = Flex(ctx).Size(10, 10).Focusable();
    if (b.Clicked()) clicks++;
    button = b.ID();
    Element o = Flex(ctx).Size(10, 10);
    // This flag is what turns a focus request into a click here; the option is not made focusable.
    o.resolve()->flags |= flagChoosable;
    if (o.Clicked()) clicks += 10;
    option = o.ID();
    folder = Flex(ctx).Size(10, 10).Label("folder").ID();
    Element d = Flex(ctx).Size(10, 10).Disabled(true);
    if (d.Clicked()) clicks += 100;
    off = d.ID();
    plain = Flex(ctx).Size(10, 10).Focusable().ID();
  });
  win.frame();
  win.send(action(button, doPress));
  win.send(action(option, doFocus));
  win.send(action(off, doPress));
  win.send(action(12345, doPress));
  // Clicked() is asked during the build, so the presses are counted only once this frame runs.
  win.frame();
  EXPECT_EQ(clicks, 11) << "a press clicks, focus on an option clicks, a disabled element and a lost id do nothing";
  win.send(action(plain, doPress));
  EXPECT_EQ(win.rt.focused, plain) << "a press on an element that does not click focuses it";
  win.send(action(folder, doExpand));
  EXPECT_EQ(win.st(folder)->expandRequest, 1);
  win.send(action(folder, doCollapse));
  EXPECT_EQ(win.st(folder)->expandRequest, -1);
  win.send(action(folder, doScrollIntoView));
  ASSERT_FALSE(win.rt.revealIDs.empty());
  EXPECT_EQ(win.rt.revealIDs.back(), folder);
  int frames = win.fake.frameRequests;
  // One past doReplaceSelection, the highest action kind at 9.
  win.send(action(folder, 10));
  EXPECT_EQ(win.fake.frameRequests, frames) << "unknown actions do nothing";
}

TEST(UIAccess, NamesFromOtherElements) {
  struct Case {
    std::string label;
    bool join;
    std::string want;
  };
  // The other element's text is used when there is no label, is ignored when there is one, and
  // comes before it when joined.
  const Case cases[] = {{"", false, "First"}, {"Name", false, "Name"}, {"Name", true, "First Name"}};
  for (const Case& c : cases) {
    uint64_t id = 0;
    window win([&](Context& ctx) {
      node* from = Text(ctx, "First").resolve();
      node* n = Flex(ctx).Focusable().Label(c.label).resolve();
      n->setRare().nameFrom = from;
      n->setRare().nameJoin = c.join;
      id = n->id;
    });
    win.frame();
    platform::AccessTree t = win.rt.accessTree();
    EXPECT_EQ(nodeOf(t, id)->Label, c.want) << c.label << " join " << c.join;
  }
}

TEST(UIAccess, FocusFollowsTheActiveDescendant) {
  uint64_t list = 0, item = 0;
  window win([&](Context& ctx) {
    Element l = Flex(ctx).Focusable().Role(Role::List);
    list = l.ID();
    Element i;
    l.Children([&] { i = Flex(ctx).Role(Role::ListItem).Label("two"); });
    // Has to follow Children, which is where i is assigned.
    l.ActiveDescendant(i);
    item = i.ID();
  });
  win.frame();
  // The list keeps the real focus; only the tree reports the item in its place.
  win.rt.focused = list;
  win.frame();
  EXPECT_EQ(win.rt.accessTree().Focus, item);
  win.rt.windowFocused = false;
  EXPECT_EQ(win.rt.accessTree().Focus, 0u) << "an unfocused window reports no focus";
}

// A field that keeps the keys while a prompt inside it shows what they type: the prompt is a
// node, and the focus is on it.
TEST(UIAccess, AFieldsActiveDescendantInsideItIsShownAndFocused) {
  uint64_t field = 0, prompt = 0;
  window win([&](Context& ctx) {
    Element f = Flex(ctx).Focusable().TextCaret(Rect{}).Label("view");
    field = f.ID();
    Element p;
    f.Children([&] {
      Text(ctx, "rows");
      // The unlabelled box between field and prompt is not exposed, so the prompt's parent is the
      // field itself. "rows" is dropped like other plain content of a field.
      Flex(ctx).Children([&] { p = Text(ctx, "/word").Role(Role::TextField).Label("Search").Value("word"); });
    });
    f.ActiveDescendant(p);
    prompt = p.ID();
  });
  win.frame();
  win.rt.focused = field;
  win.frame();
  const platform::AccessTree t = win.rt.accessTree();
  EXPECT_EQ(describe(t), (std::vector<std::string>{"9:view", "9:Search [view]"}));
  const platform::AccessNode* n = nodeOf(t, prompt);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Value, "word");
  EXPECT_EQ(t.Focus, prompt);
}

TEST(UIAccess, WebViewsZoomAndTurningOn) {
  // Only its address is used: the two view pointers are distinct values to compare and are never
  // dereferenced.
  int marker = 0;
  auto* view = reinterpret_cast<vexa::surface::WebView*>(&marker);
  auto* platformView = reinterpret_cast<platform::WebView*>(&marker + 1);
  uint64_t host = 0;
  window win([&](Context& ctx) {
    Element h = Box(ctx).Size(100, 50).Left(10).Top(20).Focusable().Padding(5);
    h.resolve()->setRare().webView = view;
    host = h.ID();
  });
  win.rt.abilities.platformWebView = [&](vexa::surface::WebView* v) { return v == view ? platformView : nullptr; };
  std::vector<platform::AccessTree> sent;
  win.rt.abilities.updateAccessibility = [&](const platform::AccessTree& t) { sent.push_back(t); };

  platform::SurfaceEvent on;
  on.Kind = surface::AccessOn;
  win.send(on);
  EXPECT_TRUE(win.rt.access);
  EXPECT_EQ(win.fake.frameRequests, 1) << "nothing was built yet: a frame is asked for";
  ASSERT_EQ(sent.size(), 1u);
  // Turning access on sends a tree at once, even an empty one before the first build.
  EXPECT_TRUE(sent[0].Nodes.empty());

  win.frame();
  for (float zoom : {0.0f, 1.0f, 2.0f}) {
    win.rt.contentZoom = zoom;
    // Sending the event again publishes a tree at the new zoom without another frame.
    win.send(on);
    const platform::AccessTree& t = sent.back();
    ASSERT_EQ(t.Nodes.size(), 2u);
    // Zoom 0 counts as 1. At zoom 2 the host's left edge is 20 and its width 200.
    float z = zoom == 0 ? 1 : zoom;
    EXPECT_EQ(t.Nodes[0].ID, host);
    EXPECT_EQ(t.Nodes[0].Bounds.X, 10 * z) << "zoom " << zoom;
    EXPECT_EQ(t.Nodes[0].Bounds.W, 100 * z) << "zoom " << zoom;
    // The same xor applied again gives back the host's id.
    EXPECT_EQ(t.Nodes[1].ID, host ^ webViewNodeMix);
    EXPECT_EQ(t.Nodes[1].Parent, 0) << "under the element's own node";
    EXPECT_EQ(t.Nodes[1].WebView, platformView);
    // Padding of 5 moves the left edge from 10 to 15 and cuts the height from 50 to 40; at zoom 2
    // these are 30 and 80.
    EXPECT_EQ(t.Nodes[1].Bounds.X, 15 * z) << "the content box";
    EXPECT_EQ(t.Nodes[1].Bounds.H, 40 * z);
  }
}

TEST(UIAccess, AutomationTreeMapsIdsToKeys) {
  window win([&](Context& ctx) {
    ctx.Key("row");
    Flex(ctx).Label("a");
    ctx.Key(7);
    Flex(ctx).Label("b");
    Flex(ctx).Label("c");
  });
  win.frame();
  auto [tree, keys] = win.rt.automationTree();
  EXPECT_EQ(tree.Nodes.size(), 3u);
  // A key goes to the next element built, so "c" has none and is missing from the map though it is
  // in the tree.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(std::any_cast<std::string>(keys[tree.Nodes[0].ID]), "row");
  // The integer key is stored as int64_t, and any_cast needs that exact type or it throws.
  EXPECT_EQ(std::any_cast<int64_t>(keys[tree.Nodes[1].ID]), 7);
}

}  // namespace
}  // namespace vexa::ui
