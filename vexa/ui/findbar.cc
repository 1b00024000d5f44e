// The find bar: a search field bound to the caller's query, the match counter, previous and
// next buttons, Done, and the keys that step through the matches or close the bar.

#include <algorithm>

#include "vexa/internal/l10n/messages.h"
#include "vexa/ui/bind.h"
#include "vexa/ui/combobox.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/widget_draw.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

// Builds the find bar anew on each pass from the caller's open flag, query, match count and
// current index. The caller does the searching; the bar only moves the index, wrapping at both
// ends, and clears the flag to close. Shortcuts, submits in the field and the two chevron buttons
// all go through one step function, run from afterInput callbacks. Child elements are added under
// c.parent, which is switched while building and put back before returning.
const char* const magnifierSVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
    R"(stroke-width="2" stroke-linecap="round"><circle cx="10" cy="10" r="6"/><path d="M14.5 14.5 20 20"/></svg>)";

node* magnifier(context& c) {
  const Theme& t = themeAt(c);
  float side = t.Space(3.75f);
  // Parsed once: every find bar draws the same document.
  static const SVG icon = MustParseSVG(magnifierSVG);
  node* n = c.newElement(kindIcon);
  n->svg = icon;
  auto [w, h] = icon.Size();
  n->mediaW = w;
  n->mediaH = h;
  n->Width(side).Height(side);
  // Keeps the icon at full size when the bar gets too narrow for its content.
  n->ls.shrink = 0;
  n->TextColor(t.TextMuted);
  return n;
}

namespace {

// A chevron pointing up (previous) or down (next) in a square of 3 spacing units.
node* chevron(context& c, bool up) {
  const Theme& t = themeAt(c);
  float side = t.Space(3);
  node* n = c.newElement(kindBox);
  n->Width(side).Height(side);
  n->ls.shrink = 0;
  Color ink = t.Text;
  setDraw(n, [up, ink](canvas& cv, Rect r) {
    // With y growing downwards, d = 1 puts the tip above the ends and -1 below. In a square 12
    // wide the ends lie 3 to each side and 1.5 off the centre line.
    float w = r.W, cx = r.X + r.W / 2, cy = r.Y + r.H / 2, d = up ? 1 : -1;
    Point pts[3] = {{cx - 0.25f * w, cy + d * 0.125f * w}, {cx, cy - d * 0.125f * w}, {cx + 0.25f * w, cy + d * 0.125f * w}};
    cv.polyline(pts, 1.5f, ink);
  });
  return n;
}

}  // namespace

// Always returns a node: when open is null or false, an invisible box placed absolutely stands in
// for the bar, and current is left untouched.
node* coreFindBar(context& c, bool* open, std::string* query, int matches, int* current) {
  engine& rt = *c.rt;
  if (!open || !*open) {
    node* p = c.newElement(kindBox);
    p->Absolute().Invisible();
    return p;
  }
  const Theme& t = themeAt(c);
  float s = t.Space(1);
  l10n::Messages msg{rt.lang};
  c.nextKey.assign(ElementKey("find bar"));
  c.keySet = true;
  node* bar = c.newElement(kindBox);
  bar->Row();
  bar->Gap(2 * s);
  bar->Padding(1.5f * s, 3 * s, 1.5f * s, 3 * s);
  bar->ls.align = Center;
  bar->Background(t.Surface);
  bar->fill = fillColor;
  bar->BorderWidth(0, 0, 1, 0);
  bar->BorderColor(t.Border);
  bar->ls.shrink = 0;
  bar->role = widgetRole::toolbar;
  std::string findText = msg.Find();
  bar->label = findText;
  bar->widget.assign("FindBar");
  // The count may have dropped since the last pass: index 7 with 5 matches becomes 4, and with no
  // matches it becomes 0.
  if (current) *current = matches > 0 ? std::clamp(*current, 0, matches - 1) : 0;

  // Moves the current match by d and wraps. The remainder of a negative number is negative in C++,
  // so matches is added before the second one: from 0 back by 1 of 5 gives -1, then 4.
  auto step = [bar, matches, current, &rt](int d) {
    if (matches <= 0 || !current) return;
    *current = ((*current + d) % matches + matches) % matches;
    raiseChange(bar->st);
    rt.consumed = true;
  };
  afterInput(bar, [step, &rt] {
    bool next = rt.windowShortcut(ModCmd, KeyLetter('g'));
    bool back = rt.windowShortcut(ModCmd | ModShift, KeyLetter('g'));
    if (next) step(1);
    else if (back) step(-1);
  });

  // Starts true and is cleared once the input has been focused, so later passes neither take the
  // focus back nor select the query again while the user types.
  bool& opening = coreLocal<bool>(bar, ElementKey("opening"), [] { return true; });
  node* saved = c.parent;
  c.parent = bar;
  std::pair<node*, node*> framed = field(c, [&] {
    magnifier(c);
    node* input = textInputBuilder()(c, query);
    input->ls.grow = 1;
    // A zero basis, set only if none was chosen, makes the width come from growing rather than
    // from the text's length.
    if (input->ls.basis.u == unitUnset) input->ls.basis = length{0, unitPercent};
    input->MinWidth(25 * s);
    input->setRare().search = true;
    Element::of(input).Placeholder(findText);
    return input;
  });
  node* f = framed.first;
  node* in = framed.second;
  f->label = findText;
  f->ls.grow = 1;
  if (f->ls.basis.u == unitUnset) f->ls.basis = length{0, unitPercent};
  f->MaxWidth(90 * s);
  if (opening && in) {
    opening = false;
    rt.focusNode(in);
    if (in->st && in->st->editor) in->st->editor->selectAll();
  }
  if (in) {
    afterInput(in, [in, open, step, &rt] {
      // Escape is queried on every run, but a submit in the same pass wins and the bar stays open.
      bool escape = rt.shortcut(in, 0, KeyEscape);
      if (in->st->submitted && (in->st->submitMods & ModShift)) {
        step(-1);
      } else if (in->st->submitted) {
        step(1);
      } else if (escape) {
        *open = false;
        rt.consumed = true;
      }
    });
  }

  std::string count;
  // The index counts from 0 and the message from 1. An empty query shows no count, yet the counter
  // element stays and its minimum width holds the place.
  if (query && !query->empty()) count = matches <= 0 ? msg.NoMatches() : msg.Matches((current ? *current : 0) + 1, matches);
  node* counter = coreText(c, count);
  counter->TextColor(t.TextMuted);
  // Figures of equal width keep the counter from shifting as its digits change.
  counter->FontFeatures("tnum");
  counter->MinWidth(18 * s);
  counter->role = widgetRole::status;

  for (bool up : {true, false}) {
    node* b = button(c, "", false);
    b->Padding(1.5f * s, 2 * s, 1.5f * s, 2 * s);
    b->label = up ? msg.Previous() : msg.Next();
    b->Disabled(matches == 0);
    // The button is made the parent just for the chevron, so that the next button lands in the bar
    // again.
    node* inner = c.parent;
    c.parent = b;
    chevron(c, up);
    c.parent = inner;
    afterInput(b, [b, up, step, &rt] {
      if (rt.clicked(b)) step(up ? -1 : 1);
    });
  }
  node* done = button(c, msg.Done(), false);
  // Clearing the caller's flag is all that closing takes; the next pass then builds the invisible
  // box.
  afterInput(done, [done, open, &rt] {
    if (!rt.clicked(done)) return;
    *open = false;
    rt.consumed = true;
  });
  c.parent = saved;
  return bar;
}

}  // namespace vexa::ui
