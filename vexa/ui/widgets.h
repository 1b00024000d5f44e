#pragma once

// The toolkit's small ready-made widgets: rows, texts, spacers and dividers, buttons and the
// headless button base, links, toggles and the checkbox, the progress bar, the overlay layer
// builder and looping phases. Each builder makes its element under the current parent of the
// build context and returns it; the public forms wrap them in one public call each.

#include <functional>
#include <string>
#include <string_view>

#include "base/format.h"
#include "vexa/ui/controls.h"
#include "vexa/ui/motion.h"

namespace vexa::ui {

class Router;

node* coreRow(context& c);
node* coreText(context& c, std::string_view s);
template <class... Args>
node* coreTextf(context& c, std::string_view format, const Args&... args) {
  return coreText(c, base::Sprintf(format, args...));
}
node* coreSpacer(context& c);
node* coreDivider(context& c);

// A row centring its children both ways, not shrinking, clickable, focusable and hover-tracked.
node* coreButtonBase(context& c);
node* button(context& c, std::string_view label, bool primary);
void styleButton(context& c, node* b, bool primary);

node* coreLink(context& c, std::string_view label, std::string url);

// A two-state control bound to *on (role and widget name as given).
node* toggle(context& c, bool* on, uint8_t role, std::string_view widget);
node* coreCheckboxBase(context& c, bool* checked);
node* coreCheckbox(context& c, bool* checked, std::string_view label);

// Determinate for values from 0 (filled to at most 1); below 0 a bar runs across the track.
node* coreProgress(context& c, double value);

// Builds children in the overlay layer, above the window content.
void coreOverlay(context& c, const std::function<void()>& build);

// The phase in [0, 1) of a loop of the given period (at least 1 ms), eased; keeps frames coming.
float Loop(Element e, const ElementKey& key, base::Duration period, Easing ease = {});

// The router whose page is being built; null outside a routed page.
Router* currentRouter(context& c);

// Public forms.
Element Spacer(const Context& ctx);
Element Divider(const Context& ctx);
Element ButtonBase(const Context& ctx);
Element Button(const Context& ctx, std::string_view label);
Element PrimaryButton(const Context& ctx, std::string_view label);
Element Link(const Context& ctx, std::string_view label, std::string_view url);
Element Checkbox(const Context& ctx, bool* checked, std::string_view label);
Element SwitchBase(const Context& ctx, bool* on);
Element ToggleBase(const Context& ctx, bool* on);
Element Progress(const Context& ctx, double value);
void Overlay(const Context& ctx, const std::function<void()>& build);

}  // namespace vexa::ui
