#pragma once

// Toasts: short notices at the bottom of a window with a title, an optional description and
// action, and a lifetime after which they close by themselves. Each window keeps its queue; the
// viewport shows the newest three in the overlay layer, its timers paused while the pointer is
// over it, while focus is inside it and while the window is not focused. A window whose view
// builds no viewport of its own gets the built-in look.
//
// Also tooltips: a small label next to an anchor after the pointer rested on it for 600 ms (at
// once within 400 ms of another tip, or when the anchor has keyboard focus), hidden by typing,
// presses, clicks and Escape.

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "vexa/ui/select.h"

namespace vexa::ui {

struct Toast {
  std::string ID;  // empty: generated
  std::string Title, Description, Type;
  base::Duration Timeout{0};  // 0: 4 seconds; negative: never expires
  std::string Action;
  std::function<void()> OnAction, OnClose;
  std::any Data;
};

struct queuedToast {
  Toast t;
  uint64_t key = 0;
  base::Duration spent{0};
  base::MonoTime at{};
};

struct toastRecord {
  std::vector<queuedToast> toasts;
  uint64_t nextToast = 0;
  std::vector<Toast> toastList;
  bool paused = false;
  uint64_t frame = 0;
  int pass = -1;
};

toastRecord& toastsOf(engine& rt);
std::string addToast(engine& rt, Toast t);
void closeToast(engine& rt, std::string_view id);
void pauseToasts(engine& rt, bool paused, base::MonoTime now);
node* toastViewport(context& c, bool keep, const std::function<void(node* viewport, const std::vector<Toast>&)>& fn);
// The built-in look.
void buildToasts(context& c);

struct toastParts : partsRecord {
  node* Root = nullptr;
  context* c = nullptr;
  std::string id;
  base::Duration age{0}, left{0};
  std::string_view kind() const override { return "ToastParts"; }
  node* actionButton();
  node* closeButton();
};
toastParts coreToastBase(context& c, const Toast& t);

class ToastParts {
 public:
  Element Root;
  Element ActionButton() const;
  Element CloseButton() const;
  base::Duration Left() const;
  uint32_t part = 0;
  toastParts* resolve() const;
};

// Free functions that take the Context first, like the component constructors beside them:
// toasts are a component of their own, which Context's header does not know (and a member
// named Toast would hide the record Toast inside Context). They also work between frames on
// the UI thread, so that a completion can show its outcome.
std::string AddToast(const Context& ctx, Toast t);
// A toast whose id and title are the message.
void ShowToast(const Context& ctx, std::string_view message);
void ToastAction(const Context& ctx, std::string_view message, std::string_view label, std::function<void()> action);
// Closes the toasts with the id, or all of them for an empty id.
void CloseToast(const Context& ctx, std::string_view id);
Element ToastViewportBase(const Context& ctx, const std::function<void(Element viewport, const std::vector<Toast>&)>& fn);
ToastParts ToastBase(const Context& ctx, const Toast& t);

// Tooltips.
struct tipRecord {
  uint64_t frame = 0;
  int pass = -1;
  uint64_t shown = 0;
  bool byFocus = false;
  uint64_t hover = 0, focus = 0;
  base::MonoTime hoverSince{}, focusSince{};
  uint64_t dismissed = 0;
  base::MonoTime lastShown{};
  bool everShown = false;
  bool typed = false;
};

tipRecord& tipsOf(engine& rt);
// Which anchor's tip shows in this pass; 0 for none.
uint64_t showTooltip(context& c);
void typingHidesTip(engine& rt, bool escape);
// The plain text tip in the theme's inverse colours; the text is also the anchor's description.
Element Tooltip(Element e, std::string_view text);
// The tip alone, or none: whether it shows by keyboard focus stays in the engine's tip record,
// where the typing rule reads it; no caller places a tip by it.
Element TooltipBase(const Context& ctx, Element anchor, const std::function<void(Element tip)>& fn);

}  // namespace vexa::ui
