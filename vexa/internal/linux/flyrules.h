#pragma once

// Flyout rules without the toolkit: where a flyout goes, which flyout an anchor press hits,
// the press filter that swallows the rest of a press that closed a flyout, and which
// flyouts an outside press or a focus change closes.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

// The frame of a flyout of the given size: beside its tray icon (centred in the primary
// work area when the icon has no size on screen), or beside its anchor, which is in the
// parent's content coordinates when the parent is open (`parentContent` is its content
// origin) and in screen coordinates otherwise.
platform::Rect placeFlyout(const platform::Flyout& f, platform::Size size, std::optional<platform::Rect> tray,
                           std::optional<platform::Point> parentContent, const std::vector<platform::Display>& displays);

// One window as the dismissal rules see it.
struct flyoutView {
  uintptr_t win = 0;
  uintptr_t parent = 0;
  bool flyout = false, focusable = false, open = false, visible = false;
  bool trayPressed = false;  // its tray icon is being pressed
  platform::Rect anchor;     // in the parent's content, top-left origin
};

// Whether a window can be dismissed by outside presses and focus loss. A popover is a plain
// flyout here, so these presses are what closes a transient one.
bool dismissable(const flyoutView& f);

// The first dismissable flyout of `parent` whose anchor contains the point (content
// coordinates; left and top edges included).
std::optional<uintptr_t> flyoutAnchoredAt(const std::vector<flyoutView>& windows, uintptr_t parent, double x, double y);

// After a flyout lost the focus (or a press landed elsewhere): it stays when the new key
// window is the flyout itself or a window whose chain of parents reaches it.
bool flyoutStays(uintptr_t flyout, uintptr_t newKey, const std::function<uintptr_t(uintptr_t)>& parentOf);

// The presses of one pointer after a press on an anchor closed its flyout: that press's
// release and the drags before it never reach the content.
class anchorPresses {
 public:
  // A button press; anchored: it hit a flyout's anchor. True: swallow it.
  bool down(int button, bool anchored);
  bool up(int button);
  bool motion() const { return eating_ != 0; }

 private:
  int eating_ = 0;  // the button whose release is still to swallow, + 1
};

}  // namespace vexa::gtkb
