// Rows, texts, spacers, dividers, buttons, links, toggles, the checkbox, the progress bar, the
// overlay layer and looping phases.

#include "vexa/ui/widgets.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vexa/ui/bind.h"
#include "vexa/ui/router.h"
#include "vexa/ui/widget_draw.h"

namespace vexa::ui {

namespace {

constexpr Cursor pointingHand = 1;

// When one loop of an element began; an element can run several loops under different keys.
struct loopStart {
  storedKey key;
  base::MonoTime at{};
};

}  // namespace

node* coreRow(context& c) {
  node* n = c.newElement(kindBox);
  n->Row();
  n->ls.grid = false;
  // Only an unset alignment is replaced.
  if (n->ls.align == alignAuto) n->ls.align = Center;
  return n;
}

node* coreText(context& c, std::string_view s) {
  node* n = c.newElement(kindText);
  n->ls.text.assign(s);
  return n;
}

node* coreSpacer(context& c) {
  node* n = c.newElement(kindBox);
  n->ls.grow = 1;
  // A zero basis makes spacers in one container share the free space equally; a basis that is
  // already set is kept.
  if (n->ls.basis.u == unitUnset) n->ls.basis = length{0, unitPercent};
  return n;
}

node* coreDivider(context& c) {
  bool row = c.parent && c.parent->ls.row;
  node* n = c.newElement(kindBox);
  n->Background(themeAt(c).Border);
  n->ls.shrink = 0;
  n->ls.self = Stretch;
  if (row) n->Width(1);
  else n->Height(1);
  return n;
}

node* coreButtonBase(context& c) {
  node* n = coreRow(c);
  n->ls.justify = Center;
  n->ls.align = Center;
  n->ls.shrink = 0;
  n->flags |= flagClickable | flagFocusable | flagHover;
  return n;
}

// Sets the resting look now and leaves hover and pressed colours to a style callback, which runs
// after the pass's input. The colours are copied into the callback, so it does not depend on the
// theme reference.
void styleButton(context& c, node* b, bool primary) {
  const Theme& t = themeAt(c);
  float s = t.Space(1);
  b->Padding(1.5f * s, 3.5f * s, 1.5f * s, 3.5f * s);
  b->GapX(1.5f * s).GapY(1.5f * s);
  b->Radius(t.Radius);
  Color base = primary ? t.Accent : t.Surface, ink = primary ? t.AccentText : t.Text;
  Color hover = primary ? t.AccentHover : t.SurfaceHover, down = primary ? t.AccentPressed : t.SurfacePressed;
  if (!primary && t.Border.A != 0) b->Border(1, t.Border);
  b->Background(base);
  b->TextColor(ink);
  setStyle(b, [base, hover, down](node* e) {
    // A background the program changed after the button was made differs from base and is left
    // alone, as is a disabled button's.
    if (!(e->bg == base) || e->IsDisabled()) return;
    engine* rt = e->c->rt;
    // Pressed is asked first, as a pressed button is usually hovered too.
    if (rt->pressedQuery(e)) e->Background(down);
    else if (rt->hovered(e)) e->Background(hover);
  });
}

node* button(context& c, std::string_view label, bool primary) {
  node* b = coreButtonBase(c);
  styleButton(c, b, primary);
  if (!label.empty()) {
    node* parent = c.parent;
    // The label is built while the button is the context's parent, which puts it inside; the
    // parent must be restored for what follows.
    c.parent = b;
    node* t = coreText(c, label);
    t->SingleLine().MaxLines(1);
    c.parent = parent;
  }
  return b;
}

Router* currentRouter(context& c) { return controlsOf(*c.rt).router; }

node* coreLink(context& c, std::string_view label, std::string url) {
  const Theme& t = themeAt(c);
  node* n = coreText(c, label);
  n->TextColor(t.Accent);
  n->SetCursor(pointingHand);
  n->flags |= flagFocusable;
  n->widget.assign("Link");
  n->role = widgetRole::link;
  Router* r = currentRouter(c);
  engine* rt = c.rt;
  // The click is tested after input, with the router that was current when the link was built. A
  // path goes to that router. Without a router, or for another kind of address, SafeToOpen decides
  // whether the system is asked. An empty URL does nothing.
  afterInput(n, [n, rt, r, url = std::move(url)] {
    if (url.empty() || !rt->clicked(n)) return;
    if (r && isPath(url)) {
      r->Push(url);
      return;
    }
    // A full address goes to the system only when it is one that may be opened.
    if (SafeToOpen(url)) rt->openURLThen(url, nullptr);
  });
  // Taken during the build, so the underline follows hover from one build to the next. Wavy and
  // dotted are cleared to give a plain line.
  if (rt->hovered(n)) {
    n->ts.underline = true;
    n->ts.wavy = n->ts.dotted = false;
    n->ts.set |= tsUnderline;
  }
  return n;
}

node* toggle(context& c, bool* on, uint8_t role, std::string_view widget) {
  node* n = c.newElement(kindBox);
  n->Row();
  n->ls.shrink = 0;
  n->flags |= flagClickable | flagFocusable | flagHover | flagToggle;
  n->widget.assign(widget);
  n->role = role;
  // The element keeps the caller's pointer rather than the value, so the input step can work on
  // the program's own variable.
  binding<bool*>(n) = on;
  registerInput(n, toggleInput);
  // 2 means on and 1 off; a null pointer shows as off.
  n->checked = on && *on ? 2 : 1;
  return n;
}

node* coreCheckboxBase(context& c, bool* checked) {
  // While a group is collecting, each checkbox built adds its pointer to it, null ones included.
  if (auto* group = controlsOf(*c.rt).checks) group->push_back(checked);
  return toggle(c, checked, widgetRole::checkbox, "Checkbox");
}

// The row takes clicks and focus, and the small box inside it draws the state. That is why the
// row's own focus ring is off and the box's callbacks ask about the row.
node* coreCheckbox(context& c, bool* checked, std::string_view label) {
  const Theme& t = themeAt(c);
  float s = t.Space(1);
  node* row = coreCheckboxBase(c, checked);
  row->GapX(2 * s).GapY(2 * s);
  row->FocusRing(false);
  bool on = checked && *checked;
  node* parent = c.parent;
  c.parent = row;
  node* box = c.newElement(kindBox);
  box->Width(4 * s).Height(4 * s);
  box->Radius(s);
  box->ls.shrink = 0;
  if (on) {
    box->Background(t.Accent);
  } else {
    box->Background(t.Background);
    box->Border(1, t.Border.Mix(t.Text, 0.25f));
  }
  Color mark = t.AccentText, accent = t.Accent;
  engine* rt = c.rt;
  // Drawn after the box's children, and so over its background. The checked state is the one from
  // the build, while focus is read at paint time.
  setDrawAfter(box, [box, row, rt, on, mark, s](canvas& cv, Rect r) {
    if (on) {
      auto pts = checkPath(r);
      cv.polyline(pts, 0.5f * s, mark);
    }
    if (rt->focused == row->id && cv.focusRings()) cv.focusRing(r, box->radius);
  });
  setStyle(box, [row, rt, on, accent](node* e) {
    // A checked box already has the accent as its fill, so hover changes the border of an
    // unchecked one alone.
    if (!on && rt->hovered(row)) e->BorderColor(accent);
  });
  if (!label.empty()) coreText(c, label);
  c.parent = parent;
  return row;
}

node* coreProgress(context& c, double value) {
  const Theme& t = themeAt(c);
  float s = t.Space(1), r = 0.75f * s;
  node* n = c.newElement(kindBox);
  n->Height(1.5f * s);
  n->Radius(r);
  n->Background(t.Border);
  // Clipping keeps the fill inside the bar.
  n->flags |= flagClipX | flagClipY;
  n->role = widgetRole::progress;
  nodeRare& nr = n->setRare();
  nr.accRange[0] = 0;
  nr.accRange[1] = 1;
  nr.accRange[2] = value;
  nr.hasRange = true;
  Color fill = t.Accent;
  setDraw(n, [n, value, r, fill](canvas& cv, Rect box) {
    // Right-to-left text and a reversed layout each flip the side the fill grows from, so both
    // together cancel out.
    bool fromLeft = !n->rtl();
    if (n->ls.reverse) fromLeft = !fromLeft;
    float x = box.X, w = box.W;
    if (value >= 0) {
      // Values above 1 fill the whole bar: at 200 wide, 0.5 fills 100 and 3 fills 200.
      float v = static_cast<float>(std::min(value, 1.0));
      float fw = w * v;
      cv.fill(Rect{fromLeft ? x : x + w - fw, box.Y, fw, box.H}, fill, r);
      return;
    }
    // A negative value, or NaN, which also fails the test above, means unknown progress: a piece
    // 0.3 of the width slides across once every 1400 ms and needs continuous repaints.
    cv.animationFrame();
    float phase = static_cast<float>(cv.unixMillis() % 1400) / 1400.0f;
    // The travel is 1.3 widths, so the piece starts and ends just outside the bar. At width 200
    // and phase 0.5, from the left, it is at x - 60 + 130 = x + 70.
    float left = fromLeft ? x - 0.3f * w + 1.3f * w * phase : x + w - 1.3f * w * phase;
    cv.clip(box, r, [&] { cv.fill(Rect{left, box.Y, 0.3f * w, box.H}, fill, r); });
  });
  return n;
}

// Builds into the overlay root instead of the current parent, then goes over the children that
// were added to give them the caller's theme and to record what had focus.
void coreOverlay(context& c, const std::function<void()>& build) {
  node* saved = c.parent;
  node* root = c.overlayRoot();
  c.parent = root;
  uint8_t dir = root->ls.dir;
  // The overlay root takes the caller's reading direction for the build. It is put back
  // afterwards, since other overlays share the root.
  root->ls.dir = static_cast<uint8_t>(saved && saved->rtl() ? dirRTL : 0);
  // Remembers where the existing children end, so the loop below touches just the new ones; with
  // none before, it starts at the first.
  node* last = root->last;
  engine& rt = *c.rt;
  // Read before the builder runs: a dialog's button that takes the focus as it appears would
  // otherwise count as its own opener, and closing the dialog would leave the focus nowhere.
  const uint64_t opener = rt.focused;
  build();
  root->ls.dir = dir;
  c.parent = saved;

  // Set only when the caller has a theme other than the window's. Text settings the builder made
  // itself are kept.
  const Theme* scoped = c.theme != c.window ? c.theme : nullptr;
  for (node* ch = last ? last->next : root->first; ch; ch = ch->next) {
    if (scoped) {
      ch->setRare().themed = scoped;
      if (!(ch->ts.set & tsColor)) ch->TextColor(scoped->Text);
      if (!(ch->ts.set & tsSize)) ch->FontSize(scoped->FontSize);
      if (!(ch->ts.set & tsFamily)) ch->Font(scoped->Font);
    }
    // Recorded in the frame an element first appears, and never over an existing opener, so later
    // builds, when focus has moved inside, do not replace it. Inert builds record nothing.
    if (!c.inert && ch->st && ch->st->born == rt.frame && !rt.openers.contains(ch->id)) rt.openers[ch->id] = opener;
  }
}

// Gives the position in a repeating period, from 0 up to but not including 1, passed through the
// easing if there is one. The first call for a key starts the loop, so it begins at phase 0.
float Loop(Element e, const ElementKey& key, base::Duration period, Easing ease) {
  node* n = e.resolve();
  // An element without state has nowhere to keep the start time, so it stays at 0.
  if (!n || !n->st || !n->c) return 0;
  engine& rt = *n->c->rt;
  auto& starts = coreLocal<std::vector<loopStart>>(n, ElementKey("vexa.loop"), [] { return std::vector<loopStart>{}; });
  base::MonoTime now = n->c->now;
  loopStart* rec = nullptr;
  for (auto& s : starts) {
    if (sameKey(s.key.view(), key)) rec = &s;
  }
  if (!rec) {
    starts.push_back(loopStart{});
    rec = &starts.back();
    rec->key.assign(key);
    rec->at = now;
  }
  // Asks for further frames, without which the phase would stand still.
  rt.animating = true;
  // The period is at least 1 ms, which also keeps a zero period out of the remainder below.
  auto p = std::max<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(period).count(), 1000000);
  int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - rec->at).count();
  // With a period of 1000 ms, 2250 ms after the start leaves 250 ms, a phase of 0.25.
  int64_t m = elapsed % p;
  // The remainder of a negative elapsed time is negative, so it is moved back into the period.
  if (m < 0) m += p;
  float phase = static_cast<float>(m) / static_cast<float>(p);
  // Rounding to float can turn a remainder just short of the period into exactly 1.
  if (phase >= 1) phase = std::nextafter(1.0f, 0.0f);
  return ease ? ease(phase) : phase;
}

Element Spacer(const Context& ctx) { return publicCall(ctx, coreSpacer); }
Element Divider(const Context& ctx) { return publicCall(ctx, coreDivider); }
Element ButtonBase(const Context& ctx) { return publicCall(ctx, coreButtonBase); }
Element Button(const Context& ctx, std::string_view label) {
  return publicCall(ctx, [&](context& c) { return button(c, label, false); });
}
Element PrimaryButton(const Context& ctx, std::string_view label) {
  return publicCall(ctx, [&](context& c) { return button(c, label, true); });
}
Element Link(const Context& ctx, std::string_view label, std::string_view url) {
  return publicCall(ctx, [&](context& c) { return coreLink(c, label, std::string(url)); });
}
Element Checkbox(const Context& ctx, bool* checked, std::string_view label) {
  return publicCall(ctx, [&](context& c) { return coreCheckbox(c, checked, label); });
}
Element SwitchBase(const Context& ctx, bool* on) {
  return publicCall(ctx, [&](context& c) { return toggle(c, on, widgetRole::toggleSwitch, "Switch"); });
}
Element ToggleBase(const Context& ctx, bool* on) {
  return publicCall(ctx, [&](context& c) {
    node* n = toggle(c, on, widgetRole::toggle, "Toggle");
    n->ls.justify = Center;
    n->ls.align = Center;
    return n;
  });
}
Element Progress(const Context& ctx, double value) {
  return publicCall(ctx, [&](context& c) { return coreProgress(c, value); });
}
void Overlay(const Context& ctx, const std::function<void()>& build) {
  // Without an engine behind the context the builder is not run at all.
  if (engine* rt = ctx.runtime()) coreOverlay(rt->c, build);
}

}  // namespace vexa::ui
