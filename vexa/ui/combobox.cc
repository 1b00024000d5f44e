// The combobox's opening, highlight and choice, its popup and items; the segmented control;
// the field frame.

#include "vexa/ui/combobox.h"

#include <algorithm>

#include "vexa/ui/bases.h"
#include "vexa/ui/bind.h"
#include "vexa/ui/form.h"
#include "vexa/ui/textparts.h"
#include "vexa/ui/widget_draw.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

constexpr Cursor textCursor = 2;

Point pointerOf(const engine& rt) { return Point{rt.pointerX, rt.pointerY}; }

node* fieldInput(context& c, std::string* value) { return textInputBase(c, value, false); }

}  // namespace

// Returns the slot itself by reference, so assigning through it changes the input that later
// comboboxBase calls build.
textInputFn& textInputBuilder() {
  static textInputFn fn = fieldInput;
  return fn;
}

// Leaves chosen alone, so a choice made just before closing can still be read. values and shown
// are emptied by the next popup() call that finds the box closed.
void comboboxParts::close() {
  *open = false;
  *typed = false;
  *highlight = -1;
}

// What must last between passes (open, highlight, values, pointer, typed, shown) lives in locals
// keyed on the input element; the parts object made here only points at it. first decides whether
// typing highlights the first item or none.
std::shared_ptr<comboboxParts> comboboxBase(context& c, std::string* text, bool first) {
  engine& rt = *c.rt;
  node* in = textInputBuilder()(c, text);
  in->widget.assign("Combobox");
  in->role = widgetRole::combobox;
  in->flags |= flagClickable;
  auto p = std::make_shared<comboboxParts>();
  p->Input = in;
  p->c = &c;
  p->text = text;
  p->anchor = in;
  p->open = &coreLocal<bool>(in, ElementKey("open"), [] { return false; });
  p->highlight = &coreLocal<int>(in, ElementKey("highlight"), [] { return -1; });
  p->values = &coreLocal<std::vector<std::string>>(in, ElementKey("values"), [] { return std::vector<std::string>{}; });
  p->pointer = &coreLocal<Point>(in, ElementKey("pointer"), [] { return Point{}; });
  p->typed = &coreLocal<bool>(in, ElementKey("typed"), [] { return false; });
  p->shown = &coreLocal<std::string>(in, ElementKey("shown"), [] { return std::string(); });
  in->setRare().expanded = *p->open;
  comboboxParts* s = p.get();
  // Capturing p keeps the parts alive as long as the callback is held; s is the plain pointer used
  // inside.
  afterInput(in, [p, s, in, first, &rt] {
    // A choice lasts for one run of this callback; each run starts without one.
    s->chosen.clear();
    s->isChosen = false;
    int n = static_cast<int>(s->values->size());
    bool& open = *s->open;
    int& h = *s->highlight;
    // Noting where the pointer rests lets item() tell a real move from a popup that opened beneath
    // it.
    auto remember = [&] { *s->pointer = pointerOf(rt); };
    bool focused = rt.focused == in->id;
    if (focused) {
      if (in->st->changed) {
        int want = first ? 0 : -1;
        // Typing on with the popup open and the highlight already in place changes none of this
        // state, so consumed is not raised.
        if (!(open && *s->typed && h == want)) rt.consumed = true;
        open = *s->typed = true;
        h = want;
        remember();
      } else if (!open && rt.clicked(in)) {
        rt.consumed = true;
        // Opened by a click, the box has typed false, so Filtering() reports false until the text
        // changes.
        open = true;
        *s->typed = false;
        h = -1;
        remember();
      }
    } else if (open) {
      // Losing focus closes the popup without a choice.
      rt.consumed = true;
      s->close();
      remember();
    }
    bool down = rt.shortcut(in, 0, KeyDown), up = rt.shortcut(in, 0, KeyUp);
    if (down) {
      if (!open) {
        open = true;
        h = 0;
        rt.consumed = true;
        remember();
      } else if (n > 0) {
        // From -1 (nothing highlighted) this reaches 0, and at the last item it stays put.
        h = std::min(n - 1, h + 1);
        rt.consumed = true;
      }
    } else if (up) {
      if (!open) {
        open = true;
        // -2 asks for the last item. The count is not known yet, since values is emptied while
        // closed; popup() replaces it with n - 1 once the items exist.
        h = -2;
        rt.consumed = true;
        remember();
      } else if (n > 0) {
        h = std::max(0, h - 1);
        rt.consumed = true;
      }
    }
    // Escape is taken only while the popup is open: closed, it belongs to what encloses the
    // field (a dialog, the window).
    if (open && rt.shortcut(in, 0, KeyEscape)) {
      rt.consumed = true;
      s->close();
      remember();
    }
    // The range check rejects -1 and -2, leaving the submit to whoever reads it next. A real
    // choice clears submitted, so one key press does not do both. The value is copied before
    // close(), which resets the highlight that h refers to.
    if (in->st->submitted && open && h >= 0 && h < n) {
      s->chosen = (*s->values)[static_cast<size_t>(h)];
      s->isChosen = true;
      in->st->submitted = false;
      s->close();
      rt.consumed = true;
    }
  });
  return p;
}

// Rebuilds the item list on each call: fn adds rows through item(), then the highlight is settled
// against the final count. Returns null when closed and also when fn added no items; in that
// second case the box stays open.
node* comboboxParts::popup(const std::function<void(node* panel)>& fn) {
  engine& rt = *c->rt;
  next.clear();
  items.clear();
  if (!*open) {
    values->clear();
    shown->clear();
    return nullptr;
  }
  node* panel = nullptr;
  coreOverlay(*c, [&] {
    panel = c->newElement(kindBox);
    panel->MinWidth(anchor->st ? anchor->st->w : 0);
    panel->role = widgetRole::list;
    panel->AttachTo(anchor, AnchorBottomStart, AnchorTopStart);
    panel->flags |= flagClickable | flagKeepFocus;
    panel->setRare().choosesItems = true;
    node* saved = c->parent;
    // Elements made by fn attach to the current parent, so it is the panel for the length of the
    // call and is restored afterwards.
    c->parent = panel;
    if (fn) fn(panel);
    c->parent = saved;
  });
  // comboboxBase's key handling reads this copy for its count and for the value to choose.
  values->assign(next.begin(), next.end());
  int n = static_cast<int>(next.size());
  // A shorter list pulls the highlight back: 4 with three items left becomes 2. No highlight (-1)
  // stays as it is.
  if (n > 0 && (*highlight == -2 || *highlight >= n)) {
    *highlight = n - 1;
    rt.consumed = true;
  }
  // The marks set in item() may be stale by now: if row 0 was built highlighted and row 2 then
  // took the hover, row 0 has to be unmarked. The set size is also known only here.
  for (int i = 0; i < n; i++) {
    node* it = items[static_cast<size_t>(i)];
    it->setRare().setPos = i + 1;
    it->setRare().setSize = n;
    it->setRare().highlighted = i == *highlight;
    it->checked = it->rare().highlighted ? 2 : 1;
    if (it->rare().highlighted) {
      Input->setRare().activeDescendant = it;
      // Comparing values and not indexes queues a reveal only when the highlighted value changes,
      // so it is not repeated in every pass or when filtering merely moves the row.
      if (*shown != next[static_cast<size_t>(i)]) {
        *shown = next[static_cast<size_t>(i)];
        c->reveal.push_back(it);
      }
    }
  }
  if (n == 0) {
    // The count is known only after fn has run, so an empty panel has been built already and is
    // hidden.
    panel->Hidden(true);
    return nullptr;
  }
  return panel;
}

// Meant to be called from popup()'s fn, while the panel is the parent and next has been cleared;
// the row's index is its place in next.
node* comboboxParts::item(const std::string& v) {
  engine& rt = *c->rt;
  int k = static_cast<int>(next.size());
  next.push_back(v);
  node* row = coreRow(*c);
  row->role = widgetRole::listItem;
  row->flags |= flagClickable | flagHover | flagChoosable;
  items.push_back(row);
  // A pointer at rest does not take the highlight, so arrow keys can move it away from the row
  // under the pointer.
  if (rt.hovered(row) && !(pointerOf(rt) == *pointer)) {
    *pointer = pointerOf(rt);
    if (*highlight != k) {
      *highlight = k;
      rt.consumed = true;
    }
  }
  row->setRare().highlighted = k == *highlight;
  row->checked = row->rare().highlighted ? 2 : 1;
  comboboxParts* self = this;
  // The callback holds a plain pointer to the parts, which must outlive it. v is copied, because
  // the caller's string may be gone when it runs.
  afterInput(row, [self, row, v, &rt] {
    if (!rt.clicked(row)) return;
    self->chosen = v;
    self->isChosen = true;
    if (self->Input->st) self->Input->st->submitted = false;
    self->close();
    rt.consumed = true;
  });
  return row;
}

comboboxParts* ComboboxParts::resolve() const {
  return static_cast<comboboxParts*>(partsAt(Input, part, "ComboboxParts"));
}

Element ComboboxParts::Popup(const std::function<void(Element panel)>& fn) const {
  return partsCall(resolve(), [&](comboboxParts& p) {
    return p.popup([&](node* pn) {
      if (fn) fn(Element::of(pn));
    });
  });
}

Element ComboboxParts::Item(const std::string& value) const {
  return partsCall(resolve(), [&](comboboxParts& p) { return p.item(value); });
}

std::pair<std::string, bool> ComboboxParts::Chosen() const {
  comboboxParts* p = resolve();
  if (!p) return {"", false};
  engine& rt = *p->c->rt;
  // afterInput callbacks write the choice, so the hook, when set, runs before the fields are read.
  // The bool tells a chosen empty string from no choice.
  if (rt.seams.finalizeInputs) rt.seams.finalizeInputs(false);
  return {p->chosen, p->isChosen};
}

bool ComboboxParts::Open() const {
  comboboxParts* p = resolve();
  return p && *p->open;
}

void ComboboxParts::SetOpen(bool o) const {
  comboboxParts* p = resolve();
  // Asking for the state it already has changes nothing, so a caller may repeat SetOpen(true) in
  // each pass without losing the highlight.
  if (!p || *p->open == o) return;
  *p->open = o;
  *p->typed = false;
  *p->highlight = -1;
  p->c->rt->consumed = true;
}

bool ComboboxParts::Filtering() const {
  comboboxParts* p = resolve();
  return p && *p->typed;
}

ComboboxParts ComboboxBase(const Context& ctx, std::string* text) {
  engine* rt = ctx.runtime();
  if (!rt || !text) return {};
  rt->building++;
  // Passing true makes typing highlight the first item.
  auto p = comboboxBase(rt->c, text, true);
  endCall(*rt);
  ComboboxParts h;
  h.Input = Element::of(p->Input);
  h.part = publishParts(*rt, p);
  return h;
}

std::shared_ptr<segmentedParts> coreSegmentedBase(context& c, int* selected, int n) {
  node* track = coreRow(c);
  track->ls.shrink = 0;
  track->widget.assign("Segmented");
  track->role = widgetRole::radioGroup;
  track->setRare().focusGroup = BothAxes;
  track->setRare().groupSelects = true;
  // An index out of range is written back to the caller: 5 of 3 segments becomes 2. With n = 0 the
  // clamp would have its upper bound below its lower one, which std::clamp does not allow.
  if (n > 0 && selected) *selected = std::clamp(*selected, 0, n - 1);
  auto p = std::make_shared<segmentedParts>();
  p->Track = track;
  p->c = &c;
  p->selected = selected;
  p->n = n;
  return p;
}

node* segmentedParts::segment(int i) {
  node* r = coreRadioBase(*c, selected, i);
  r->ls.justify = Center;
  r->ls.align = Center;
  r->setRare().segment = true;
  node* track = Track;
  // A segment's change is raised on the track as well, so the control as a whole reports it.
  afterInput(r, [r, track] {
    if (r->st && r->st->changed && track->st) raiseChange(track->st);
  });
  return r;
}

segmentedParts* SegmentedParts::resolve() const {
  return static_cast<segmentedParts*>(partsAt(Track, part, "SegmentedParts"));
}

Element SegmentedParts::Segment(int i) const {
  return partsCall(resolve(), [&](segmentedParts& p) { return p.segment(i); });
}

SegmentedParts SegmentedBase(const Context& ctx, int* selected, int n) {
  engine* rt = ctx.runtime();
  if (!rt) return {};
  rt->building++;
  auto p = coreSegmentedBase(rt->c, selected, n);
  endCall(*rt);
  SegmentedParts h;
  h.Track = Element::of(p->Track);
  h.part = publishParts(*rt, p);
  return h;
}

// Returns the frame and the input that fn built inside it. If fn is empty or returns null, the
// second is null and the frame gets no focus, name or border wiring.
std::pair<node*, node*> field(context& c, const std::function<node*()>& fn) {
  const Theme& t = themeAt(c);
  float s = t.Space(1);
  engine& rt = *c.rt;
  node* f = coreRow(c);
  f->GapX(1.5f * s).GapY(1.5f * s);
  f->Padding(1.5f * s, 2.5f * s, 1.5f * s, 2.5f * s);
  f->Radius(t.Radius);
  f->Background(t.Surface);
  f->Border(1, t.Border);
  f->SetCursor(textCursor);
  f->flags |= flagClickable | flagHover;
  node* saved = c.parent;
  c.parent = f;
  node* in = fn ? fn() : nullptr;
  c.parent = saved;
  if (!in) return {f, nullptr};
  in->setRare().nameFrom = f;
  f->setRare().focusTo = in;
  // t is captured by value, so the style does not depend on the theme reference of this call.
  setStyle(f, [in, t](node* e) { inputBorder(t, e, in); });
  // A click on the frame's own area, such as its padding, moves focus to the input.
  afterInput(f, [f, in, &rt] {
    if (rt.clicked(f)) rt.focusNode(in);
  });
  return {f, in};
}

}  // namespace vexa::ui
