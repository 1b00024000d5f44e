// Form alignment: one label width per form, baseline rows, help and error texts, and the
// border colour of field boxes.

#include "vexa/ui/form.h"

#include <algorithm>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

bool hiddenOrInvisible(const node* e) { return e->hidden || (e->flags & flagInvisible); }

// Looks at the ancestors too, since a label can be hidden by a box around it while its own flag is
// clear.
bool hiddenUp(const node* e) {
  for (const node* n = e; n; n = n->parent) {
    if (n->hidden) return true;
  }
  return false;
}

// A help or error text: joined to the target's description, first or last.
node& addFieldText(node& e, std::string_view s, bool error) {
  // An empty text adds nothing, so Error with an empty message does not mark the field invalid.
  if (s.empty()) return e;
  const Theme& t = themeOf(*e.c->rt, &e);
  node& target = e.fieldText(s, error ? t.Danger : t.TextMuted);
  std::string& d = target.description;
  if (error) {
    target.setRare().invalid = true;
    // An error goes in front of what is there: "Too short" over "Use 8 characters" gives "Too
    // short\nUse 8 characters". A help text is appended instead.
    d = d.empty() ? std::string(s) : std::string(s) + "\n" + d;
  } else {
    if (!d.empty()) d += "\n";
    d += s;
  }
  return e;
}

}  // namespace

node& node::Description(std::string_view s) { return addFieldText(*this, s, false); }

node& node::Error(std::string_view msg) { return addFieldText(*this, msg, true); }

node& node::fieldText(std::string_view s, Color color) {
  if (!rare().field) return *this;
  if (node* content = rare().field->content) {
    context& b = *c;
    // newElement attaches to the context's current parent, so that is switched to the content box
    // for one call and then restored. Without the restore, the elements built next would land in
    // the content box too.
    node* saved = b.parent;
    b.parent = content;
    node* t = b.newElement(kindText);
    b.parent = saved;
    t->ls.text.assign(s);
    t->ts.color = color;
    t->ts.size = themeOf(*c->rt, this).FontSize - 1;
    t->ts.set |= tsColor | tsSize;
  }
  // Returns the node that carries the description: the field's control if it has one, else this
  // node.
  return rare().field->control ? *rare().field->control : *this;
}

void inputBorder(const Theme& t, node* box, node* in) {
  engine& rt = *box->c->rt;
  // An error wins over focus, and focus over hover. If none applies, the border keeps the colour
  // it had.
  if (in->rare().invalid) box->borderC = t.Danger;
  else if (rt.focusedQuery(in)) box->borderC = t.Accent;
  else if (rt.hovered(box)) box->borderC = t.Border.Mix(t.Text, 0.25f);
}

void formBuild::alignLabels() {
  if (aligned) return;
  // Measuring a label asks its form again; the guard is set first.
  aligned = true;
  float w = 0;
  for (node* l : labels) {
    // A hidden label does not widen the column, but it still gets the common width below.
    if (!hiddenUp(l)) w = std::max(w, intrinsic(l, true));
  }
  for (node* l : labels) {
    l->ls.width = length{w, unitPoints};
    // Widths measured above the labels no longer hold; what else was measured stays.
    for (node* a = l->parent; a && a->measured.intrOK; a = a->parent) {
      // Clears the cached width upwards until an ancestor has none cached. For a layout owner the
      // cleared copy is also written to its state, so the old width is not left there.
      a->measured.intrOK = 0;
      if ((a->lay & layOwner) && a->st) {
        a->st->lay.measured = a->measured;
        a->st->lay.measuredOK = true;
      }
    }
  }
}

std::pair<bool, float> firstBaseline(const node* e) {
  if (hiddenOrInvisible(e)) return {false, 0};
  if (e->ls.kind == kindText) {
    if (!e->tl || e->tl->Lines.empty()) return {false, 0};
    // The baseline counts from the element's top: border 1, padding 4 and a line baseline of 12
    // give 17.
    return {true, e->ls.border[sideTop] + e->ls.pad[sideTop] + e->tl->Lines[0].Baseline};
  }
  if (e->ls.kind == kindInput) {
    const engine& rt = *e->c->rt;
    if (!rt.seams.inputBaseline) return {false, 0};
    auto [y, ok] = rt.seams.inputBaseline(e);
    return {ok, y};
  }
  if (e->list) readListRows(e);
  for (const node* c = e->first; c; c = c->next) {
    if ((c->flags & (flagInvisible | flagAbsolute))) continue;
    auto [ok, y] = firstBaseline(c);
    // The result is relative to the child, so its y is added at each level on the way up.
    if (ok) return {true, c->y + y};
  }
  return {false, 0};
}

std::optional<textLine> firstLine(const node* e) {
  if (hiddenOrInvisible(e)) return std::nullopt;
  if (e->ls.kind == kindText) {
    if (!e->tl || e->tl->Lines.empty()) return std::nullopt;
    return e->tl->Lines[0];
  }
  if (e->ls.kind == kindInput) {
    const engine& rt = *e->c->rt;
    if (!rt.seams.inputFirstLine) return std::nullopt;
    auto [line, ok] = rt.seams.inputFirstLine(e);
    if (!ok) return std::nullopt;
    return line;
  }
  for (const node* c = e->first; c; c = c->next) {
    if (c->flags & flagAbsolute) continue;
    if (auto l = firstLine(c)) return l;
  }
  return std::nullopt;
}

// Finds the point of an element that should sit on the baseline. Exact means a real text baseline;
// found without exact means a point computed from the height.
anchorAt anchor(const node* e, float ascent, float descent) {
  if (hiddenOrInvisible(e)) return {};
  if (e->list) readListRows(e);
  auto own = [e] {
    auto [ok, y] = firstBaseline(e);
    return anchorAt{ok, ok, y};
  };
  if (e->ls.kind == kindText || e->ls.kind == kindInput) return own();
  // An element that takes clicks, focus or edits is treated as one unit, by its own first baseline
  // or its middle, and not through its children's anchors.
  bool acts = e->flags & (flagClickable | flagFocusable | flagEditable);
  if (!acts && e->first) {
    anchorAt kept;
    for (const node* c = e->first; c; c = c->next) {
      if (c->flags & (flagInvisible | flagAbsolute)) continue;
      anchorAt a = anchor(c, ascent, descent);
      if (!a.found) continue;
      a.y += c->y;
      // A column settles for its first child with an anchor. A row goes on looking for an exact
      // one and falls back to the first approximate one.
      if (a.exact || !e->ls.row) return a;
      if (!kept.found) kept = a;
    }
    kept.exact = false;
    return kept;
  }
  anchorAt a = own();
  if (a.found) return a;
  // Centres the box on the reference line: with height 20, ascent 12 and descent 4 the baseline is
  // 10 + 4 = 14, so the line spans 2 to 18 around the middle at 10.
  if (e->h > 0) return anchorAt{false, true, e->h / 2 + (ascent - descent) / 2};
  return {};
}

void alignBaselines(node* e) {
  float ascent = 0, descent = 0;
  for (const node* c = e->first; c && ascent == 0; c = c->next) {
    if (c->flags & flagAbsolute) continue;
    if (auto l = firstLine(c)) {
      ascent = l->Ascent;
      descent = l->Descent;
    }
  }
  // Without a text line there is no reference, and the children stay where they are.
  if (ascent == 0) return;
  float d = 0;
  bool any = false;
  for (const node* c = e->first; c; c = c->next) {
    if (c->flags & flagAbsolute) continue;
    anchorAt a = anchor(c, ascent, descent);
    if (!a.found) continue;
    // Takes the lowest baseline. Children at y 0 with baselines 12 and 18 give d = 18, so the
    // first moves down to 6 and the second stays; no child moves up.
    d = any ? std::max(d, a.y + c->y) : a.y + c->y;
    any = true;
  }
  for (node* c = e->first; c; c = c->next) {
    if (c->flags & flagAbsolute) continue;
    anchorAt a = anchor(c, ascent, descent);
    if (a.found) c->y = d - a.y;
  }
}

}  // namespace vexa::ui

namespace vexa::ui {

formBuild* context::newForm() {
  // Forms are reused in order and a new one is made only when the pool runs out. Each is held by
  // its own pointer, so handed-out addresses stay valid when the vector grows.
  if (formsUsed == forms.size()) forms.push_back(std::make_unique<formBuild>());
  formBuild* f = forms[formsUsed++].get();
  f->labels.clear();
  f->aligned = false;
  return f;
}

fieldParts* context::newField() {
  if (fieldsUsed == fields.size()) fields.push_back(std::make_unique<fieldParts>());
  fieldParts* f = fields[fieldsUsed++].get();
  // A reused entry still points at the nodes of its last use, so the pointers and error texts are
  // reset before it is handed out.
  f->label = f->content = f->control = nullptr;
  f->errors.clear();
  return f;
}

}  // namespace vexa::ui
