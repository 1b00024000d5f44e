// The app's looks: conversions between the colour roles and the toolkit, a look from a
// terminal theme, the two built-in looks, the current pair and the window backdrop.

#include "cmd/dravo/look/looks.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/settings/kelvotheme.h"
#include "vexa/ui/api.h"
#include "vexa/ui/theme.h"

namespace dravo::app {

namespace ui = vexa::ui;

namespace {

// Replaced whole, never changed: a reader always holds a complete pair.
std::atomic<looksPtr> currentLooks;

// Both stops carry the same colour, so the gradient paints as a plain fill and its angle makes no
// visible difference.
ui::LinearGradient flat(float angle, ui::Color c, float at0, float at1) {
  ui::LinearGradient g;
  g.Angle = angle;
  g.Oklab = true;
  g.Stops = {ui::GradientStop{c, at0}, ui::GradientStop{c, at1}};
  return g;
}

// The ground becomes the base with whatever alpha it came with, while the glow keeps only its red,
// green and blue because its alpha is set to 0. The result is handed out as a pointer to const, so
// one look can be shared between frames and threads.
lookPtr makeLook(vexa::terminal::ThemeRef term, const roles::Palette& p, roles::Color ground, roles::Color glow) {
  auto l = std::make_shared<look>();
  l->term = std::move(term);
  l->pal = fromRoles(p);
  l->base = flat(180, toUI(ground), 0, 1);
  l->glow = flat(225, toUI(glow).Alpha(0), 0, 0.5f);
  return l;
}

// The ground is passed for the glow too, so a built-in look's glow is its own ground at alpha 0
// and no accent is involved.
lookPtr makeOwn(bool dark) {
  auto [terms, p, ground] = roles::Roduz(dark);
  return makeLook(std::make_shared<const vexa::terminal::Theme>(toTerm(terms)), p, ground, ground);
}

}  // namespace

// --- Conversions ---------------------------------------------------------------------------

ui::Color toUI(roles::Color c) { return ui::Color{c.R, c.G, c.B, c.A}; }

roles::Color fromUI(ui::Color c) { return roles::Color{c.R, c.G, c.B, c.A}; }

// A role left out here would still compile and keep the default colour, so a new palette field
// needs its line in this list. The dark and controlShadow flags are plain booleans and skip toUI.
palette fromRoles(const roles::Palette& p) {
  palette o;
  o.dark = p.Dark;
  o.sidebar = toUI(p.Sidebar);
  o.text = toUI(p.Text);
  o.textMuted = toUI(p.TextMuted);
  o.textFaint = toUI(p.TextFaint);
  o.rowHover = toUI(p.RowHover);
  o.rowSelected = toUI(p.RowSelected);
  o.rowSelBorder = toUI(p.RowSelBorder);
  o.rowShadow = toUI(p.RowShadow);
  o.card = toUI(p.Card);
  o.cardBorder = toUI(p.CardBorder);
  o.cardShadow = toUI(p.CardShadow);
  o.cardShadow2 = toUI(p.CardShadow2);
  o.floatShadow = toUI(p.FloatShadow);
  o.cardDim = toUI(p.CardDim);
  o.edge = toUI(p.Edge);
  o.edgeHigh = toUI(p.EdgeHigh);
  o.veil = toUI(p.Veil);
  o.buttonBg = toUI(p.ButtonBg);
  o.control = toUI(p.Control);
  o.controlHover = toUI(p.ControlHover);
  o.controlShadow = p.ControlShadow;
  o.controlLight = toUI(p.ControlLight);
  o.divider = toUI(p.Divider);
  o.chip = toUI(p.Chip);
  o.attention = toUI(p.Attention);
  o.attnSoft = toUI(p.AttnSoft);
  o.focusLine = toUI(p.FocusLine);
  o.attnText = toUI(p.AttnText);
  o.attnChip = toUI(p.AttnChip);
  o.done = toUI(p.Done);
  o.onDone = toUI(p.OnDone);
  o.danger = toUI(p.Danger);
  o.dangerText = toUI(p.DangerText);
  o.dangerFill = toUI(p.DangerFill);
  o.accent = toUI(p.Accent);
  o.accentText = toUI(p.AccentText);
  o.accentFill = toUI(p.AccentFill);
  o.accentInk = toUI(p.AccentInk);
  o.attnFill = toUI(p.AttnFill);
  o.attnInk = toUI(p.AttnInk);
  o.work = toUI(p.Work);
  o.overlay = toUI(p.Overlay);
  o.popover = toUI(p.Popover);
  o.kbd = toUI(p.Kbd);
  o.kbdBorder = toUI(p.KbdBorder);
  return o;
}

// Theme fields with no counterpart in the roles, such as the search colours, keep their defaults.
// Converting a Term to a theme and back therefore gives the same Term, but a theme taken through a
// Term can lose values.
vexa::terminal::Theme toTerm(const roles::Term& t) {
  vexa::terminal::Theme th;
  th.Foreground = toUI(t.Foreground);
  th.Background = toUI(t.Background);
  th.Cursor = toUI(t.Cursor);
  th.CursorText = toUI(t.CursorText);
  th.Selection = toUI(t.Selection);
  th.SelectionText = toUI(t.SelectionText);
  // The bound is the source's size, so the theme's palette must hold at least as many entries.
  for (size_t i = 0; i < t.Palette.size(); ++i) th.Palette[i] = toUI(t.Palette[i]);
  return th;
}

roles::Term fromTerm(const vexa::terminal::Theme& th) {
  roles::Term t;
  t.Foreground = fromUI(th.Foreground);
  t.Background = fromUI(th.Background);
  t.Cursor = fromUI(th.Cursor);
  t.CursorText = fromUI(th.CursorText);
  t.Selection = fromUI(th.Selection);
  t.SelectionText = fromUI(th.SelectionText);
  for (size_t i = 0; i < t.Palette.size(); ++i) t.Palette[i] = fromUI(th.Palette[i]);
  return t;
}

double contrast(ui::Color a, ui::Color b) { return roles::Contrast(fromUI(a), fromUI(b)); }

ui::Color awayFrom(ui::Color fill, ui::Color ink, float f) {
  return toUI(roles::AwayFrom(fromUI(fill), fromUI(ink), f));
}

// --- Looks ---------------------------------------------------------------------------------

lookPtr ghosttyLook(const vexa::terminal::ThemeRef& th) {
  if (!th) return nullptr;
  auto [p, accent, ground] = roles::Look(fromTerm(*th));
  // Look returns the accent before the ground, while makeLook takes the ground before the glow.
  // Both are the same type, so swapping them would compile and paint the window in the accent.
  return makeLook(th, p, ground, accent);
}

const lookPtr& ownLook(bool dark) {
  // The first call builds both looks, whichever mode it asks for. Initialising a local static is
  // thread-safe, and the pointers stay the same afterwards, so callers may compare them.
  static const lookPtr light = makeOwn(false);
  static const lookPtr darkLook = makeOwn(true);
  return dark ? darkLook : light;
}

lookPtr lookNamed(const std::string& name, bool dark) {
  if (lookPtr l = kelvoLook(themeID(name, dark))) return l;
  return ownLook(dark);
}

looksPtr currentLooksOf(App& a) {
  std::string key = themeKey(a);
  looksPtr cur = currentLooks.load();
  // Load, compare and store are separate steps, so it is the single calling thread that guarantees
  // one object per key.
  if (cur && cur->key == key) return cur;
  auto next = std::make_shared<looks>();
  next->light = lookNamed(a.set.LightTheme, false);
  next->dark = lookNamed(a.set.DarkTheme, true);
  next->key = std::move(key);
  // Stored only once both looks and the key are filled in, since other threads may read the pair
  // from this moment.
  currentLooks.store(next);
  return next;
}

looksPtr loadedLooks() { return currentLooks.load(); }

lookPtr lookFor(ui::Context& c) {
  const ui::Theme* t = c.Theme();
  // A context without a theme counts as light.
  const bool dark = t != nullptr && t->Dark;
  looksPtr cur = currentLooks.load();
  if (!cur) return ownLook(dark);
  return dark ? cur->dark : cur->light;
}

void backdrop(ui::Context& c, const ui::Element& row) {
  lookPtr l = lookFor(c);
  // A copy, because the look is shared by other windows and must keep its full alpha.
  ui::LinearGradient g = l->base;
  if (c.Vibrancy()) {
    // A translucent window lets a little of the desktop through the ground.
    for (auto& s : g.Stops) {
      // Scales the alpha the ground already has: 255 gives 242.25 and so 242, and 128 gives 122.
      float a = std::round(float(s.Color.A) / 255.0f * 0.95f * 255.0f);
      s.Color.A = static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f));
    }
  }
  c.Root().LinearGradient(g);
  row.LinearGradient(l->glow);
}

}  // namespace dravo::app
