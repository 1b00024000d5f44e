// The component constructors that need no widget of their own.

#include "vexa/ui/components.h"

#include "vexa/ui/controls.h"
#include "vexa/ui/form.h"

namespace vexa::ui {

namespace {

node* plainBox(context& c) { return c.newElement(kindBox); }

}  // namespace

Element Box(const Context& ctx) { return construct(ctx, plainBox); }

Element Column(const Context& ctx) { return construct(ctx, plainBox); }

Element Form(const Context& ctx) {
  return construct(ctx, [](context& c) {
    node* n = c.newElement(kindBox);
    // Fields built inside find this record by walking up their parents.
    n->setRare().form = c.newForm();
    n->Gap(themeAt(c).Space(2));
    return n;
  });
}

Element Field(const Context& ctx, std::string_view label, const std::function<void()>& control) {
  return construct(ctx, [&](context& c) {
    formBuild* form = nullptr;
    // The nearest form wins; outside a form this stays null and the field is built without shared
    // labels.
    for (node* a = c.parent; a && !form; a = a->parent) form = a->rare().form;
    fieldParts* parts = c.newField();
    node* row = c.newElement(kindBox);
    row->Row().AlignItems(Align::Start).Baselines().Gap(themeAt(c).Space(3));
    row->setRare().field = parts;
    node* saved = c.parent;
    // The row was created under the old parent; the label and content must go under the row, so
    // the build parent is switched here and restored below.
    c.parent = row;
    node* l = c.newElement(kindText);
    l->ls.text.assign(label);
    l->ls.shrink = 0;
    node* content = c.newElement(kindBox);
    content->ls.grow = 1;
    // A zero basis with grow 1 gives the column the width the label leaves, whatever its content
    // measures; the zero minimum lets it get narrower than that content.
    content->ls.basis = length{0, unitPercent};
    content->MinWidth(0);
    c.parent = content;
    if (control) control();
    c.parent = saved;
    parts->label = l;
    parts->content = content;
    // Null when control is empty or builds nothing. A control with a label of its own keeps it
    // instead of taking this one.
    parts->control = content->first;
    if (parts->control && parts->control->label.empty()) parts->control->setRare().nameFrom = l;
    if (form) {
      form->labels.push_back(l);
      row->setRare().form = form;
      l->setRare().form = form;
    }
    return row;
  });
}

Element Row(const Context& ctx) {
  return construct(ctx, [](context& c) { return &c.newElement(kindBox)->Row(); });
}

Element Text(const Context& ctx, std::string_view s) {
  // The view is copied into the node before construct returns, so the caller's string may be a
  // temporary.
  return construct(ctx, [s](context& c) {
    node* n = c.newElement(kindText);
    n->ls.text.assign(s);
    return n;
  });
}

Element Scroll(const Context& ctx) {
  return construct(ctx, [](context& c) {
    node* n = c.newElement(kindBox);
    // Scrolling on one axis still clips both, so no clip flag is needed.
    n->flags |= flagScrollY | flagHover;
    return n;
  });
}

Element ScrollHorizontal(const Context& ctx) {
  return construct(ctx, [](context& c) {
    node* n = &c.newElement(kindBox)->Row();
    n->flags |= flagScrollX | flagHover;
    return n;
  });
}

Element ScrollBoth(const Context& ctx) {
  return construct(ctx, [](context& c) {
    node* n = c.newElement(kindBox);
    n->flags |= flagScrollX | flagScrollY | flagHover;
    return n;
  });
}

Element WebView(const Context& ctx, vexa::surface::WebView* v) {
  return construct(ctx, [v](context& c) {
    node* n = c.newElement(kindBox);
    // Only the pointer is stored; commit uses it to place the view.
    n->setRare().webView = v;
    n->ls.self = Stretch;
    n->Focusable().FocusRing(false);
    return n;
  });
}

}  // namespace vexa::ui
