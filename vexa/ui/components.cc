// The component constructors that need no widget of their own.

#include "vexa/ui/components.h"

namespace vexa::ui {

namespace {

node* plainBox(context& c) { return c.newElement(kindBox); }

}  // namespace

Element Box(const Context& ctx) { return construct(ctx, plainBox); }

Element Column(const Context& ctx) { return construct(ctx, plainBox); }

Element Row(const Context& ctx) {
  return construct(ctx, [](context& c) { return &c.newElement(kindBox)->Row(); });
}

Element Text(const Context& ctx, std::string_view s) {
  return construct(ctx, [s](context& c) {
    node* n = c.newElement(kindText);
    n->ls.text.assign(s);
    return n;
  });
}

Element Scroll(const Context& ctx) {
  return construct(ctx, [](context& c) {
    node* n = c.newElement(kindBox);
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
    n->setRare().webView = v;
    n->ls.self = Stretch;
    n->Focusable().FocusRing(false);
    return n;
  });
}

}  // namespace vexa::ui
