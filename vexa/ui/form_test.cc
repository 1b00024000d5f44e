/*
 * Builds small trees in a harness window, runs frames and reads the resolved nodes back to check
 * help and error texts, state colours of borders, the label column of forms and baseline alignment
 * of rows. The views store node pointers or ids in locals of the test, so those hold nothing until
 * a frame has run. Theme values are set between creating the window and its first frame, because
 * the view reads them as it builds. Tests of focus and hover need a second frame, since the ids
 * they set come from the first. The baseline tests share one helper that owns both the row and its
 * window.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "vexa/ui/combobox.h"
#include "vexa/ui/components.h"
#include "vexa/ui/form.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/paint_test.h"

namespace vexa::ui {
namespace {

using testing::Flex;
using testing::Text;
using testing::window;

// These elements have no field parts, so the setters write to the element's own node. Texts are
// joined by a newline with the error in front: Description("help") and then Error("bad") read
// "bad\nhelp", although the error was set last.
TEST(UIForm, HelpAndErrorTextsJoinTheDescription) {
  struct Case {
    const char* what;
    std::function<void(Element)> calls;
    std::string description;
    bool invalid;
  };
  const Case cases[] = {
      {"two help texts, the first line first", [](Element e) { e.Description("one").Description("two"); }, "one\ntwo", false},
      {"an error goes before the help", [](Element e) { e.Description("help").Error("bad"); }, "bad\nhelp", true},
      {"an empty error changes nothing", [](Element e) { e.Description("help").Error(""); }, "help", false},
      {"an empty help text changes nothing", [](Element e) { e.Description(""); }, "", false},
  };
  for (const Case& c : cases) {
    // Filled in by the view while frame() runs, so it may be read only after that call.
    node* n = nullptr;
    window win([&](Context& ctx) {
      Element e = Flex(ctx);
      c.calls(e);
      n = e.resolve();
    });
    win.frame();
    EXPECT_EQ(n->description, c.description) << c.what;
    EXPECT_EQ(n->rare().invalid, c.invalid) << c.what;
    EXPECT_EQ(n->first, nullptr) << c.what << ": without field parts nothing is built";
  }
}

// The field is put together by hand from three nested nodes, so that it is plain which node
// receives what: the control gets the description and the invalid mark, the content box gets the
// visible texts, and the field node itself keeps an empty description.
TEST(UIForm, FieldTextsGoUnderTheContentAndDescribeTheControl) {
  node *field = nullptr, *content = nullptr, *control = nullptr;
  window win([&](Context& ctx) {
    field = Flex(ctx).resolve();
    field->setRare().field = ctx.runtime()->c.newField();
    field->Children([&] {
      content = Flex(ctx).resolve();
      content->Children([&] { control = Flex(ctx).resolve(); });
    });
    // Both nodes exist only once the nested Children calls have returned. They are linked here,
    // ahead of the texts, which would otherwise stay on the field node as in the test above.
    field->rare().field->content = content;
    field->rare().field->control = control;
    field->Description("help").Error("wrong");
  });
  win.rt.defaultTheme();
  // Set after defaultTheme so that these values are the ones in force. The two colours differ,
  // which lets the checks tell the help text from the error.
  win.rt.theme.TextMuted = Hex("#777777");
  win.rt.theme.Danger = Hex("#cc0000");
  win.rt.theme.FontSize = 13;
  win.frame();
  EXPECT_EQ(control->description, "wrong\nhelp");
  EXPECT_TRUE(control->rare().invalid);
  EXPECT_TRUE(field->description.empty());
  // The control, then the help, then the error. On screen the help stands before the error, while
  // the description reads the error first.
  ASSERT_EQ(content->nchild, 3);
  node* help = control->next;
  node* error = help->next;
  EXPECT_EQ(help->ls.text, "help");
  EXPECT_EQ(help->ts.color, Hex("#777777"));
  EXPECT_EQ(help->ts.size, 12) << "a point below the theme's size";
  EXPECT_EQ(error->ls.text, "wrong");
  EXPECT_EQ(error->ts.color, Hex("#cc0000"));
}

// Field borders in colours easy to tell apart: danger red, accent blue, border black, text
// white.
void borderColours(window& win) {
  win.rt.defaultTheme();
  win.rt.theme.Danger = Hex("#ff0000");
  win.rt.theme.Accent = Hex("#0000ff");
  // Black and white make the hover colour easy to work out: a quarter of the way from 0 to 255 is
  // 63.75, which rounds to 64 or 0x40, hence the #404040 the tests expect.
  win.rt.theme.Border = Hex("#000000");
  win.rt.theme.Text = Hex("#ffffff");
}

// Calls inputBorder directly on a box and its input. Focus belongs to the input and hover to the
// box around it, and the cases go down in priority: invalid, focus, hover, then nothing to show.
TEST(UIForm, FieldBorderFollowsTheInput) {
  struct Case {
    const char* what;
    bool invalid, focused, hovered;
    const char* want;
  };
  const Case cases[] = {
      {"invalid wins over focus", true, true, true, "#ff0000"},
      {"focus", false, true, true, "#0000ff"},
      {"hover mixes a quarter toward the text", false, false, true, "#404040"},
      {"otherwise the builder's colour stays", false, false, false, "#123456"},
  };
  for (const Case& c : cases) {
    Color got;
    uint64_t boxID = 0, inputID = 0;
    window win([&](Context& ctx) {
      Element box = Flex(ctx).Size(100, 20).BorderColor(Hex("#123456"));
      boxID = box.ID();
      node* in = nullptr;
      box.Children([&] { in = Flex(ctx).Size(50, 20).Focusable().resolve(); });
      inputID = in->id;
      in->setRare().invalid = c.invalid;
      const Theme& t = ctx.runtime()->passTheme;
      inputBorder(t, box.resolve(), in);
      // Read within the build, right after the call, so the value is what inputBorder left there
      // and not something painting did later.
      got = box.resolve()->borderC;
    });
    borderColours(win);
    // The first frame is there to learn the ids. Focus and hover are then set by id, and the
    // second frame builds again and overwrites the colour with the one to check.
    win.frame();
    if (c.focused) win.rt.focused = inputID;
    if (c.hovered) win.rt.hover = {boxID};
    win.frame();
    EXPECT_EQ(got, Hex(c.want)) << c.what;
  }
}

// The styled text field recolours its own border when it is painted, after the setters that
// follow its builder in the build.
TEST(UIForm, AStyledFieldShowsItsStateInItsBorder) {
  struct Case {
    const char* what;
    const char* error;
    bool focused, hovered;
    const char* want;
  };
  const Case cases[] = {
      {"marked invalid, and focused", "Not a number", true, false, "#ff0000"},
      {"marked invalid", "Not a number", false, false, "#ff0000"},
      {"focused", "", true, true, "#0000ff"},
      {"hovered", "", false, true, "#404040"},
      {"at rest", "", false, false, "#000000"},
  };
  for (const Case& c : cases) {
    // Declared before the window because the text input holds its address and the view uses it in
    // both frames.
    std::string text = "12a";
    node* field = nullptr;
    // A window that paints is needed here, since the colour is settled at painting and not in the
    // build.
    testing::paintWindow win([&](Context& ctx) {
      Element in = ctx.TextInput(&text).Error(c.error);
      field = in.resolve();
    });
    borderColours(win);
    win.frame();
    if (c.focused) win.rt.focused = field->id;
    if (c.hovered) win.rt.hover = {field->id};
    win.frame();
    EXPECT_EQ(field->borderC, Hex(c.want)) << c.what;
    // Painted again without a build: the look the state asks for, not the last one.
    win.rt.focused = 0;
    win.rt.hover = {};
    win.paint();
    // The invalid mark comes from the build, which has not run again, so a field with an error
    // stays red. Focus and hover are looked up at painting, so the other cases fall back to the
    // black border.
    EXPECT_EQ(field->borderC, Hex(c.error[0] ? "#ff0000" : "#000000")) << c.what << ", repainted at rest";
  }
}

// The field box around a find bar's input colours its border as any field does: the focus
// shows only while the window has the keyboard.
TEST(UIForm, AFieldBoxShowsTheFocusOfItsInputInTheKeyWindowOnly) {
  struct Case {
    const char* what;
    bool keyWindow, hovered;
    const char* want;
  };
  const Case cases[] = {
      {"focused in the key window", true, false, "#0000ff"},
      {"focused in another window", false, false, "#000000"},
      {"focused in another window, hovered", false, true, "#404040"},
  };
  for (const Case& c : cases) {
    node *box = nullptr, *in = nullptr;
    testing::paintWindow win([&](Context& ctx) {
      // The function returns the box together with the input its callback built, and the tie
      // stores both for the checks after the frame.
      std::tie(box, in) = field(ctx.runtime()->c, [&] { return Flex(ctx).Size(50, 20).Focusable().resolve(); });
    });
    borderColours(win);
    win.frame();
    win.rt.focused = in->id;
    // The input stays the focused element even when the window is not the key window; just the
    // display of the focus changes. Hover does not depend on the key window, so the third case
    // still shows the hover mix.
    win.rt.windowFocused = c.keyWindow;
    if (c.hovered) win.rt.hover = {box->id};
    win.frame();
    EXPECT_EQ(box->borderC, Hex(c.want)) << c.what;
  }
}

// The form is wired by hand: the form node, its rows and its labels point to one shared record,
// and the labels are also listed in it, which is how the widest one can be found. Hidden labels do
// not count, so with all of them hidden the column is 0 wide.
TEST(UIForm, LabelsOfAFormShareTheWidestWidth) {
  for (bool allHidden : {false, true}) {
    std::vector<node*> labels, fields;
    window win([&](Context& ctx) {
      // The view can run more than once, and nodes left from an earlier build must not mix with
      // the new ones.
      labels.clear();
      fields.clear();
      formBuild* form = ctx.runtime()->c.newForm();
      Element f = Flex(ctx).Column();
      f.resolve()->setRare().form = form;
      f.Children([&] {
        for (const char* text : {"Name", "Street address", "Zip"}) {
          Element row = Flex(ctx).Row();
          row.resolve()->setRare().form = form;
          row.Children([&] {
            node* l = Text(ctx, text).Hidden(allHidden).resolve();
            l->setRare().form = form;
            form->labels.push_back(l);
            labels.push_back(l);
            fields.push_back(Flex(ctx).Size(50, 10).resolve());
          });
        }
      });
    });
    win.rt.defaultTheme();
    win.rt.theme.FontSize = 14;
    win.frame();
    float want = allHidden ? 0 : 14 * 7.0f;  // "Street address": 14 runes of 7 points
    for (node* l : labels) EXPECT_EQ(l->ls.width, (length{want, unitPoints})) << "all hidden: " << allHidden;
    if (!allHidden) {
      // These rows have no gap or padding, so a field starts exactly where its label's column
      // ends.
      for (node* f : fields) EXPECT_EQ(f->x, want) << "the fields start on one line";
    }
  }
}

// The label column follows the widest label from frame to frame: rows whose own parts did not
// change are not restored with the width of the frame before.
TEST(UIForm, TheLabelColumnFollowsALabelThatGrows) {
  // The view captures this string by reference, so changing it between frames changes the middle
  // row's label and leaves the other two rows as they were.
  std::string middle = "Street";
  std::vector<node*> fields;
  window win([&](Context& ctx) {
    fields.clear();
    formBuild* form = ctx.runtime()->c.newForm();
    Element f = Flex(ctx).Column();
    f.resolve()->setRare().form = form;
    f.Children([&] {
      for (const std::string& text : {std::string("Name"), middle, std::string("Zip")}) {
        Element row = Flex(ctx).Row();
        row.resolve()->setRare().form = form;
        row.Children([&] {
          node* l = Text(ctx, text).resolve();
          l->setRare().form = form;
          form->labels.push_back(l);
          fields.push_back(Flex(ctx).Size(50, 10).resolve());
        });
      }
    });
  });
  win.rt.defaultTheme();
  win.rt.theme.FontSize = 14;
  win.frame();
  // "Street" is the widest with 6 runes, so the column is 6 × 7 = 42 points wide.
  for (node* f : fields) EXPECT_EQ(f->x, 6 * 7.0f);
  middle = "Street address";
  win.frame();
  // The column grows to 14 × 7 = 98 points. The rows of "Name" and "Zip" have the same content as
  // before, yet their fields must move too.
  for (node* f : fields) EXPECT_EQ(f->x, 14 * 7.0f) << "every row's field moves with the widest label";
  // Going back to 42 shows that the width is measured anew and is not just the largest seen so
  // far.
  middle = "Street";
  win.frame();
  for (node* f : fields) EXPECT_EQ(f->x, 6 * 7.0f) << "and back";
}

// Forms from their builders: the labels take the widest one's width, each label stands on the
// baseline of its control, and the help and error texts go under the control and describe it.
TEST(UIForm, FormsAndFieldsFromTheirBuilders) {
  std::vector<node*> labels, controls;
  node *alone = nullptr, *aloneLabel = nullptr, *street = nullptr;
  window win([&](Context& ctx) {
    labels.clear();
    controls.clear();
    Form(ctx).Children([&] {
      for (const char* name : {"Name", "Street address"}) {
        // The control is a text larger than the label's 14 points, so it has a baseline of its own
        // that differs from the label's before alignment.
        Element f = Field(ctx, name, [&] { controls.push_back(Text(ctx, "value").FontSize(20).resolve()); });
        labels.push_back(f.resolve()->first);
        // Compared as a string_view because comparing the two char pointers would compare
        // addresses, not characters.
        if (std::string_view(name) == "Street address") {
          f.Description("As on your letters").Error("Not found");
          street = f.resolve();
        }
      }
    });
    Element f = Field(ctx, "Alone", [&] { alone = Flex(ctx).Size(50, 10).Focusable().resolve(); });
    aloneLabel = f.resolve()->first;
  });
  win.rt.defaultTheme();
  win.rt.theme.FontSize = 14;
  win.rt.theme.Danger = Hex("#cc0000");
  win.frame();
  const float want = 14 * 7.0f;  // "Street address": 14 runes of 7 points
  for (node* l : labels) EXPECT_EQ(l->ls.width, (length{want, unitPoints})) << l->ls.text;
  EXPECT_EQ(controls[0]->x, controls[1]->x) << "the controls start on one line";
  // Strictly greater: the builders leave some room between label and control, unlike the bare rows
  // of the tests above.
  EXPECT_GT(controls[0]->x, want);
  for (size_t i = 0; i < labels.size(); ++i) {
    node *l = labels[i], *c = controls[i];
    // A line's baseline is measured from the top of its node, so the node's y has to be added
    // before two nodes can be compared.
    EXPECT_FLOAT_EQ(l->y + l->tl->Lines[0].Baseline, c->y + c->tl->Lines[0].Baseline) << l->ls.text;
    EXPECT_GT(l->y, c->y) << "the smaller label moves down to the control's baseline";
  }
  EXPECT_EQ(controls[1]->description, "Not found\nAs on your letters");
  EXPECT_TRUE(controls[1]->rare().invalid);
  node* content = street->rare().field->content;
  ASSERT_EQ(content->nchild, 3);
  EXPECT_EQ(content->first->next->ls.text, "As on your letters");
  EXPECT_EQ(content->last->ls.text, "Not found");
  EXPECT_EQ(content->last->ts.color, Hex("#cc0000"));
  // A field outside a form keeps its label's own width; its label names its control.
  EXPECT_EQ(aloneLabel->ls.width, length{});
  bool named = false;
  // Looks for the control by its id, not for the label's node: the label's text must have reached
  // the control's own entry.
  for (const platform::AccessNode& n : win.rt.accessTree().Nodes) named = named || (n.ID == alone->id && n.Label == "Alone");
  EXPECT_TRUE(named);
}

// A row whose baselines are aligned after layout, holding what fill builds.
struct baselineRow {
  // Must be set before the first frame, because the view calls it and calling an empty
  // std::function throws.
  std::function<void(Context&, std::vector<node*>&)> fill;
  std::vector<node*> kids;
  node* row = nullptr;
  // Declared last, so the members its view uses are built before it and destroyed after it. The
  // view holds this, so a baselineRow must stay where it was made and not be copied or moved.
  window win{[this](Context& ctx) {
    kids.clear();
    // Start alignment puts the children at the top of the row, so a shift in y comes from the
    // baseline step.
    row = Flex(ctx).Row().AlignItems(Start).Baselines().resolve();
    row->Children([&] { fill(ctx, kids); });
  }};
};

TEST(UIForm, BaselineRowsLineUpFirstBaselines) {
  baselineRow t;
  t.fill = [](Context& ctx, std::vector<node*>& kids) {
    kids.push_back(Text(ctx, "Big").FontSize(20).resolve());
    kids.push_back(Text(ctx, "small").FontSize(12).resolve());
    kids.push_back(Flex(ctx).Size(10, 10).Absolute().Top(3).resolve());
  };
  t.win.frame();
  node *big = t.kids[0], *small = t.kids[1], *abs = t.kids[2];
  auto base = [](node* n) { return n->y + n->tl->Lines[0].Baseline; };
  EXPECT_FLOAT_EQ(base(big), base(small));
  EXPECT_GT(small->y, big->y) << "the smaller text moves down";
  EXPECT_EQ(abs->y, t.row->y + 3) << "an absolute child is not moved";

  baselineRow boxes;
  boxes.fill = [](Context& ctx, std::vector<node*>& kids) {
    kids.push_back(Flex(ctx).Size(10, 30).resolve());
    kids.push_back(Flex(ctx).Size(10, 10).resolve());
  };
  boxes.win.frame();
  // Boxes 30 and 10 points tall keep the same top, as neither has a line of text to align by.
  EXPECT_EQ(boxes.kids[0]->y, boxes.kids[1]->y) << "without text nothing is aligned";
}

TEST(UIForm, ButtonsAnchorByTheirOwnBaselineOrTheCentredLine) {
  baselineRow t;
  t.fill = [](Context& ctx, std::vector<node*>& kids) {
    kids.push_back(Text(ctx, "Label").FontSize(16).resolve());
    // A clickable button with a padded text label.
    Element button = Flex(ctx).Padding(6).OnClick([] {});
    // The padding places the text 6 points below the button's top, so the search has to go into
    // the button to find the baseline.
    button.Children([&] { Text(ctx, "OK").FontSize(16); });
    kids.push_back(button.resolve());
    // A clickable box without text, 40 tall: lined up by a reference line centred in it.
    kids.push_back(Flex(ctx).Size(20, 40).OnClick([] {}).resolve());
  };
  t.win.frame();
  node *label = t.kids[0], *button = t.kids[1], *icon = t.kids[2];
  EXPECT_GT(button->y, 0) << "the box's centred line is deepest";
  float labelBase = label->y + label->tl->Lines[0].Baseline;
  node* ok = button->first;
  EXPECT_FLOAT_EQ(ok->y + ok->tl->Lines[0].Baseline, labelBase) << "through the button's text";
  const textLine& ref = label->tl->Lines[0];
  // Half of the 40 points is the box's centre, and a line centred there has its baseline (ascent -
  // descent) / 2 further down. With an ascent of 12 and a descent of 4, that is 20 + 4 = 24 points
  // below the top.
  EXPECT_FLOAT_EQ(icon->y + 20 + (ref.Ascent - ref.Descent) / 2, labelBase);
}

TEST(UIForm, AnchorSearchInRowsPrefersExactAnchors) {
  baselineRow t;
  node* inner = nullptr;
  t.fill = [&](Context& ctx, std::vector<node*>& kids) {
    kids.push_back(Text(ctx, "Ref").FontSize(14).resolve());
    // A plain row: a button first (centred line, not exact), then a text (exact).
    Element group = Flex(ctx).Row().AlignItems(Start);
    group.Children([&] {
      // At 60 points tall its centred line lies far from the text's baseline, so choosing it as
      // the anchor would visibly misplace the group.
      Flex(ctx).Size(20, 60).OnClick([] {});
      inner = Text(ctx, "exact").FontSize(14).resolve();
    });
    kids.push_back(group.resolve());
  };
  t.win.frame();
  node* ref = t.kids[0];
  // The text wins although the button comes first in the group: order does not decide when one
  // anchor is exact and the other is not.
  EXPECT_FLOAT_EQ(inner->y + inner->tl->Lines[0].Baseline, ref->y + ref->tl->Lines[0].Baseline);
}

}  // namespace
}  // namespace vexa::ui
