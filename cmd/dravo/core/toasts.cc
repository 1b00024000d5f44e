// The app's toasts: dated notices, their look and motion, the stack's place and the cockpit
// card toasts that go with their card.

#include "cmd/dravo/core/toasts.h"

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "vexa/ui/components.h"
#include "vexa/ui/toasts.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// Turns notices into toolkit toasts stamped with the frame's time, and closes them by that stamp.
// Text said between frames waits in pendingNotices: show moves it into toasts while slots are
// free, toastsAt draws the toolkit's list and reports the slots still held by new toasts, and seen
// takes that report and asks for the frame that goes on with the queue. The stamp travels in a
// toast's Data, so a toast without it is drawn but not timed here.
void showToast(ui::Context& c, std::string_view message) {
  ui::Toast t;
  t.ID = std::string(message);
  t.Title = t.ID;
  t.Data = toastShown{c.Now()};
  ui::AddToast(c, std::move(t));
}

void pendingNotices::add(std::string text) {
  if (text.empty()) return;
  // Removing the earlier copy first keeps texts unique: adding "a" to {a, b} leaves {b, a}.
  std::erase(kept_, text);
  kept_.push_back(std::move(text));
  while (kept_.size() > noticesKept) kept_.pop_front();
}

void pendingNotices::show(ui::Context& c) {
  const base::MonoTime now = c.Now();
  std::erase_if(freshUntil_, [&](base::MonoTime t) { return t <= now; });
  while (!kept_.empty() && freshUntil_.size() < static_cast<size_t>(toastsShown)) {
    showToast(c, kept_.front());
    kept_.pop_front();
    // Holds the slot at once, so of three notices kept with both slots free, two show and the
    // third waits.
    freshUntil_.push_back(now + toastReadTime);
  }
}

void pendingNotices::seen(ui::Context& c, const toastSlots& slots) {
  // What was really drawn replaces show's own count, so a toast gone from the list no longer holds
  // a slot.
  freshUntil_ = slots.freshUntil;
  if (kept_.empty()) return;
  if (freshUntil_.size() < static_cast<size_t>(toastsShown)) {
    c.AnimationFrame();
    return;
  }
  // Both slots are held here, so the list is not empty and min_element may be dereferenced. With
  // times 11.0 s and 11.4 s at 10.5 s, the frame comes 0.5 s later.
  c.After(*std::min_element(freshUntil_.begin(), freshUntil_.end()) - c.Now());
}

const std::string& pendingNotices::last() const {
  // Static because a reference is returned; a local string would be gone by then.
  static const std::string none;
  return kept_.empty() ? none : kept_.back();
}

void showNotice(ui::Context& c, std::string title, std::string description) {
  ui::Toast t;
  t.ID = title;
  t.Title = std::move(title);
  t.Description = std::move(description);
  t.Action = loc::CommonClose();
  t.Timeout = -std::chrono::seconds(1);  // the toolkit's own time never runs out either
  t.Data = toastShown{c.Now(), true};
  ui::AddToast(c, std::move(t));
}

toastTime toastDue(base::MonoTime at, base::MonoTime now, bool action, bool hovered) {
  // Hovering outranks an action. Life counts from the showing, not from the pointer's arrival: a
  // plain toast hovered at 6 s has 6 s left, and is 2 s overdue once the pointer leaves.
  base::Duration life = hovered ? toastHoverLife : action ? toastActionLife : toastLife;
  base::Duration left = life - (now - at);
  return {left <= base::Duration{0}, left};
}

namespace {

// One toast: the title over an optional description, then the action button.
void drawToast(ui::Context& c, const ui::Toast& t, ui::Element root, const palette& pal) {
  root.Children([&] {
    ui::Column(c).Shrink(1).MinWidth(0).Gap(2).Children([&] {
      ui::Element title = ui::Text(c, t.Title).FontSize(13).LineHeight(1.4f).MaxLines(3);
      if (!t.Description.empty()) {
        title.FontWeight(500);
        // A notice that stays says more, and is read whole.
        const auto* shown = std::any_cast<toastShown>(&t.Data);
        const int lines = shown != nullptr && shown->stays ? 8 : 3;
        ui::Text(c, t.Description).FontSize(12).TextColor(pal.textMuted).LineHeight(1.4f).MaxLines(lines);
      }
    });
  });
}

}  // namespace

toastSlots toastsAt(ui::Context& c, std::optional<ui::Rect> area) {
  const lookPtr look = lookFor(c);  // held: the current looks may change while the frame is built
  const palette& pal = look->pal;
  ui::Color fill = pal.dark ? pal.popover.Mix(pal.text, 0.06f) : pal.popover;
  const auto size = c.Size();
  const float W = size.first, H = size.second;
  // Dropped before the width is worked out, so a narrow area limits neither place nor width.
  if (area && area->W < toastMinArea) area.reset();
  float maxW = std::min(toastMaxWidth, W - 32);
  if (area) maxW = std::min(maxW, area->W - 24);

  // Ids are copied here and closed after the build, so the list isn't changed while it is walked.
  std::vector<std::string> closing;
  std::optional<base::Duration> wake;
  toastSlots slots;
  ui::ToastViewportBase(c, [&](ui::Element vp, const std::vector<ui::Toast>& list) {
    if (area) {
      // Right and Bottom count from the window's far edges: in an 800 by 600 window, area {100,
      // 50, 400, 450} gives right 300 and bottom 112.
      vp.Left(area->X).Right(W - (area->X + area->W)).Bottom(H - (area->Y + area->H) + 12);
    } else {
      vp.Bottom(48);
    }
    vp.AlignItems(ui::Center).Gap(8);
    base::MonoTime now = c.Now();
    // The oldest come first, so of three toasts index 0 is closed undrawn. The size check keeps
    // the unsigned subtraction from wrapping.
    size_t from = list.size() > toastsShown ? list.size() - toastsShown : 0;
    for (size_t i = 0; i < from; i++) closing.push_back(list[i].ID);
    for (size_t i = from; i < list.size(); i++) {
      const ui::Toast& t = list[i];
      ui::ToastParts p = ui::ToastBase(c, t);
      ui::Element root = p.Root;
      if (const auto* shown = std::any_cast<toastShown>(&t.Data); shown != nullptr && !shown->stays) {
        toastTime d = toastDue(shown->at, now, !t.Action.empty(), root.Hovered());
        if (now - shown->at < toastReadTime && !d.due) slots.freshUntil.push_back(shown->at + toastReadTime);
        if (d.due) closing.push_back(t.ID);
        else if (!wake || d.left < *wake) wake = d.left;
      }
      root.Row()
          .AlignItems(ui::Center)
          .Gap(12)
          .Padding(10, 16)
          .Radius(14)
          .MaxWidth(maxW)
          .Background(fill)
          .TextColor(pal.text)
          .Border(1, pal.kbdBorder)
          .Shadow(0, 2, 4, 0, ui::Color{0, 0, 0, 31})
          .Shadow(0, 8, 24, 0, ui::Color{0, 0, 0, 56});
      ui::ElementTransition tr;
      tr.Animation = motionBase().anim();
      tr.Position = true;
      tr.Enter = ui::Motion{.Y = 14, .Opacity = 0, .Scale = 0.98f};
      tr.Exit = ui::Motion{.Y = 8, .Opacity = 0, .Scale = 0.98f};
      root.Transition(tr);
      drawToast(c, t, root, pal);
      if (!t.Action.empty()) {
        root.Children([&] {
          ui::Element b = p.ActionButton();
          b.Height(24)
              .Padding(0, 10)
              .Radius(8)
              .Shrink(0)
              .AlignItems(ui::Center)
              .TextColor(pal.accent)
              .FontSize(13)
              .FontWeight(500);
          if (b.Hovered()) b.Background(pal.rowHover);
          b.Children([&] { ui::Text(c, t.Action).SingleLine(); });
        });
      }
    }
  });
  for (const std::string& id : closing) ui::CloseToast(c, id);
  // Asks for a frame when the first timed toast runs out, since without input none might come to
  // close it.
  if (wake) c.After(*wake);
  return slots;
}

std::function<void(std::string)> App::toaster() {
  // The weak pointer lets the function outlive the app; calls then do nothing.
  return [weak = weak_from_this()](std::string text) {
    if (auto self = weak.lock()) self->toast(std::move(text));
  };
}

void App::dropStalePromptToasts(ui::Context& c) {
  for (auto it = promptToasts.begin(); it != promptToasts.end();) {
    if (it->second == cardKey) {
      ++it;
      continue;
    }
    // Closed before the erase, which destroys the id it->first refers to.
    ui::CloseToast(c, it->first);
    it = promptToasts.erase(it);
  }
}

}  // namespace dravo::app
