// The window operations of the build: theme, animation requests, wake-ups, announcements and
// URLs, on the internal build context and on the application's Context.

#include "vexa/ui/api.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

void context::SetTheme(const ui::Theme& t) {
  // Inside an element's own theme only the window's changes; it shows once that subtree ends.
  bool own = theme != window;
  window = &t;
  if (!own) theme = &t;
  if (root) {
    root->bg = t.Background;
    root->ts.color = t.Text;
    root->ts.size = t.FontSize;
    root->ts.family.assign(t.Font);
  }
}

void context::AnimationFrame() { rt->animating = true; }

void context::After(base::Duration d) { rt->scheduleAt(now + d); }

void context::Announce(std::string_view text) {
  if (text.empty() || inert) return;
  rt->announcements.emplace_back(text);
}

const ui::Theme* Context::Theme() const {
  engine* rt = runtime();
  return rt ? &rt->c.Theme() : nullptr;
}

void Context::SetTheme(const ui::Theme& t) const {
  if (engine* rt = runtime()) rt->c.SetTheme(t);
}

ui::TitleBar Context::TitleBar() const {
  engine* rt = runtime();
  return rt ? rt->c.titleBar : ui::TitleBar{};
}

bool Context::Vibrancy() const {
  engine* rt = runtime();
  return rt && rt->c.vibrancy;
}

void Context::AnimationFrame() const {
  if (engine* rt = runtime()) rt->c.AnimationFrame();
}

void Context::After(base::Duration d) const {
  if (engine* rt = runtime()) rt->c.After(d);
}

void Context::Announce(std::string_view text) const {
  if (engine* rt = runtime()) rt->c.Announce(text);
}

void Context::OpenURL(std::string_view url) const {
  if (engine* rt = runtime()) rt->openURLThen(url, nullptr);
}

// Scrolling operations of an element.

Element Element::TrackScroll(ScrollState* s) const {
  Element e = apply([&](node& n) { n.setRare().track = s; });
  node* n = e.resolve();
  if (!n || !s) return e;
  Bind(s);
  // The caller's offsets count at once; children built on the old ones need another pass.
  if (n->st && adoptScroll(n) && n->first) n->c->rt->consumed = true;
  return e;
}

Element Element::ScrollIntoView() const {
  return apply([](node& n) {
    if (n.st && !n.c->rt->closed) n.c->reveal.push_back(&n);
  });
}

Element Element::ScrollWith(Element scroller) const {
  node* n = resolve();
  if (!n) return Element();
  n->setRare().followX = scroller.owner_ == owner_ && scroller.Valid() ? scroller.resolve() : nullptr;
  return *this;
}

Element Element::RowWidth(float w) const {
  return apply([&](node& n) {
    n.setRare().rowMinW = std::max(w, 0.0f);
    if (w > 0) n.flags |= flagScrollX;
    else n.flags &= ~flagScrollX;
  });
}

}  // namespace vexa::ui
