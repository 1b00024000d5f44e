#pragma once

// The app's looks: the interface colours, terminal colours and window backdrop made from a
// terminal theme, the current light and dark pair, and the app's own two built-in looks.
// Looks are built once and never changed, so a frame holding an old one stays consistent.

#include <memory>
#include <string>

#include "internal/dravo/roles/roles.h"
#include "vexa/plugins/terminal/theme.h"
#include "vexa/ui/color.h"
#include "vexa/ui/node.h"

namespace vexa::ui {
class Context;
class Element;
}  // namespace vexa::ui

namespace dravo::app {

class App;

// The interface colours of one look: the colour roles' palette, copied field by field.
struct palette {
  bool dark = false;
  vexa::ui::Color sidebar, text, textMuted, textFaint, rowHover, rowSelected, rowSelBorder, rowShadow,
      card, cardBorder, cardShadow, cardShadow2, floatShadow, cardDim, edge, edgeHigh, veil, buttonBg,
      control, controlHover;
  bool controlShadow = false;
  vexa::ui::Color controlLight, divider, chip, attention, attnSoft, focusLine, attnText, attnChip, done,
      onDone, danger, dangerText, dangerFill, accent, accentText, accentFill, accentInk, attnFill, attnInk,
      work, overlay, popover, kbd, kbdBorder;
  bool operator==(const palette&) const = default;
};

struct look {
  vexa::terminal::ThemeRef term;  // handed to terminals as it is
  palette pal;
  vexa::ui::LinearGradient base;  // the window backdrop: the ground colour, flat
  vexa::ui::LinearGradient glow;  // the accent at alpha 0: draws nothing
};
using lookPtr = std::shared_ptr<const look>;

struct looks {
  std::string key;  // the theme key it was built for
  lookPtr light, dark;
};
using looksPtr = std::shared_ptr<const looks>;

// Colour conversions between the colour roles and the toolkit.
vexa::ui::Color toUI(roles::Color c);
roles::Color fromUI(vexa::ui::Color c);
palette fromRoles(const roles::Palette& p);
vexa::terminal::Theme toTerm(const roles::Term& t);
roles::Term fromTerm(const vexa::terminal::Theme& th);
double contrast(vexa::ui::Color a, vexa::ui::Color b);
vexa::ui::Color awayFrom(vexa::ui::Color fill, vexa::ui::Color ink, float f);

// The look for a terminal theme; null for none.
lookPtr ghosttyLook(const vexa::terminal::ThemeRef& th);
// The built-in looks, light and dark; built on first use (start-up asks early), then shared.
const lookPtr& ownLook(bool dark);
// The look for a theme setting: the multiplexer's look for its theme id, else the built-in one.
lookPtr lookNamed(const std::string& name, bool dark);

// The current pair for the app's theme settings and the multiplexer's theme; the same object
// while the theme key stays the same. UI thread.
looksPtr currentLooksOf(App& a);
// What the last currentLooksOf stored; null before the first call. Any thread.
looksPtr loadedLooks();
// The look of the window the context builds: dark or light by its UI theme; the built-in
// look of that mode before the first currentLooksOf.
lookPtr lookFor(vexa::ui::Context& c);
// Paints the window backdrop: the root element's ground (at 95 % in a translucent window),
// the glow over the window's root row.
void backdrop(vexa::ui::Context& c, const vexa::ui::Element& row);

}  // namespace dravo::app
