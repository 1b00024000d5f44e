/*
 * Builds flyout windows and keeps their size and position in step with their anchor and with the
 * size their page reports. NewFlyout checks the options, then hands createWindow the placement
 * and, on request, a fitContent record. Later anchor and size changes update flyout_ or
 * flyoutSize_ and go through placeFlyout, which passes both to the native window. fitContentSize
 * also serves ordinary fit-to-content windows, whose content bounds it sets directly.
 */
#include "vexa/flyout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/format.h"
#include "vexa/backend.h"
#include "vexa/tray.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {

[[noreturn]] void fatal(const std::string& msg) {
  std::fprintf(stderr, "%s\n", msg.c_str());
  std::fflush(stderr);
  std::abort();
}

// Page units to whole points: a size that exceeds a whole number by less than 1/128 counts
// as that number.
int fitted(double v) { return std::max(1, static_cast<int>(std::ceil(std::min(v, 65536.0) - 1.0 / 128))); }

}  // namespace

base::Result<platform::Flyout> FlyoutOptions::platformFlyout() const {
  auto p = platform::ParsePlacement(Placement);
  if (!p) return base::Err(base::Errorf("vexa: unknown flyout placement %q", Placement));
  platform::Flyout f;
  f.Anchor = {static_cast<int>(Anchor.X), static_cast<int>(Anchor.Y), static_cast<int>(Anchor.Width),
              static_cast<int>(Anchor.Height)};
  f.Side = p->first;
  f.Align = p->second;
  f.Gap = static_cast<int>(Gap);
  f.Focusable = Focusable;
  f.Popover = Popover;
  f.Radius = static_cast<int>(CornerRadius);
  return f;
}

WindowPtr NewFlyout(const FlyoutOptions& o) {
  // The two null tests are equal when both or neither were given.
  if ((o.Parent != nullptr) == (o.Tray != nullptr)) fatal("vexa: NewFlyout needs a Parent or a Tray");
  auto placement = o.platformFlyout();
  if (!placement) fatal(placement.error().Message());
  flyoutOptions fo;
  fo.placement = *placement;
  fo.tray = o.Tray;
  if (o.FitContent) {
    fo.fit = std::make_shared<fitContent>();
    fo.fit->min = {static_cast<int>(o.MinWidth), static_cast<int>(o.MinHeight)};
    fo.fit->max = {static_cast<int>(o.MaxWidth), static_cast<int>(o.MaxHeight)};
  }
  WindowOptions wo;
  wo.UseContentSize = true;
  wo.Frameless = true;
  wo.DisableResize = true;
  wo.DisableMinimize = true;
  wo.DisableMaximize = true;
  wo.DisableFullScreen = true;
  wo.SkipTaskbar = true;
  wo.Transparent = true;
  wo.URL = o.URL;
  wo.Width = o.Width != 0 ? o.Width : 200;
  wo.Height = o.Height != 0 ? o.Height : 200;
  wo.DisableShadow = !o.Shadow;
  wo.Parent = o.Parent;
  wo.Page = o.Page;
  wo.Content = o.Content;
  wo.Hidden = o.Hidden;
  wo.Vibrancy = o.Vibrancy;
  return createWindow("NewFlyout", wo, std::nullopt, fo);
}

std::optional<platform::Size> fitContent::fit(int maxHeight, const contentSize& c, double z) const {
  // Negated comparisons turn down NaN along with negative sizes.
  if (!(c.Width >= 0) || !(c.Height >= 0)) return std::nullopt;
  if (!(z > 0) || !std::isfinite(z)) z = 1;
  // The smaller positive limit wins and zero means no limit: 400 against a configured 300 gives
  // 300.
  int maxH = (maxHeight > 0 && (max.Height <= 0 || maxHeight < max.Height)) ? maxHeight : max.Height;
  double neededH = z * (c.Height + (c.HorizontalScrollbar > 0 ? c.HorizontalScrollbar : 0));
  int needed = fitted(neededH);
  // Height is settled before width because a cut height brings in the vertical scroll bar: 300 by
  // 900 with a bar of 15 under a limit of 400 becomes 315 by 400. Maximums are applied after
  // minimums, so a maximum wins over a larger minimum.
  int h = std::max(needed, min.Height);
  if (maxH > 0) h = std::min(h, maxH);
  double width = c.Width;
  if (h < needed && c.Scrollbar > 0) width += c.Scrollbar;
  int w = std::max(fitted(z * width), min.Width);
  if (max.Width > 0) w = std::min(w, max.Width);
  return platform::Size{w, h};
}

bool Window::IsFlyout() {
  return onMainValue<bool>([&] { return flyout_.has_value(); });
}

void Window::SetAnchor(Rectangle r) {
  onMain([&] {
    if (!flyout_ || !native_) return;
    flyout_->Anchor = {static_cast<int>(r.X), static_cast<int>(r.Y), static_cast<int>(r.Width),
                       static_cast<int>(r.Height)};
    placeFlyout(*this);
  });
}

void placeFlyout(Window& w) {
  if (!w.flyout_ || !w.native_) return;
  w.native_->PlaceFlyout(*w.flyout_, w.flyoutSize_);
}

void placeFlyouts(Window& parent) {
  for (const auto& w : Windows()) {
    if (w->parent_.get() == &parent && w->flyout_ && w->native_) placeFlyout(*w);
  }
}

bool setFlyoutSize(Window& w, int64_t width, int64_t height) {
  if (!w.flyout_) return false;
  // The size is kept even without a native window, when placeFlyout does nothing.
  w.flyoutSize_ = {static_cast<int>(std::max<int64_t>(width, 1)), static_cast<int>(std::max<int64_t>(height, 1))};
  placeFlyout(w);
  return true;
}

void escape(Window& w) {
  if (!w.flyout_ && !w.panel_) return;
  // The close is posted, so the task holds only a weak reference and does nothing if the window
  // has been freed by then.
  std::weak_ptr<Window> weak = w.weak_from_this();
  postMain([weak] {
    if (auto p = weak.lock()) (void)p->close();
  });
}

void fitContentSize(Window& w, const contentSize& c) {
  auto& f = w.fit_;
  if (!f || !w.native_) return;
  auto& n = *w.native_;
  if (w.flyout_) {
    auto size = f->fit(0, c, n.Zoom());
    if (!size) return;
    f->content = c;
    f->told = true;
    if (*size == f->size) return;
    f->size = *size;
    if (*size != w.flyoutSize_) setFlyoutSize(w, size->Width, size->Height);
    return;
  }
  auto frame = n.Bounds();
  auto inner = n.ContentBounds();
  auto work = platform::WorkAreaFor(frame, backend().Screen().Displays());
  int maxW = 0, maxH = 0;
  if (work.Width > 0 && work.Height > 0) {
    // The work area less what the frame adds around the content: frame 420, content 400 and work
    // area 1440 allow 1420.
    maxW = std::max(1, inner.Width + work.Width - frame.Width);
    maxH = std::max(1, inner.Height + work.Height - frame.Height);
  }
  auto size = f->fit(maxH, c, n.Zoom());
  if (!size) return;
  f->content = c;
  f->told = true;
  if (maxW > 0) size->Width = std::min(size->Width, maxW);
  if (*size == f->size) return;
  // Leaving before f->size is stored lets the same report take effect once the window is no longer
  // maximised or full screen.
  if (n.IsMaximized() || n.IsFullScreen()) return;
  platform::Size old = f->size;
  f->size = *size;
  // A dimension equal to the last fitted one keeps its current value: after a fit to 500 by 200
  // and a manual widening to 700, a report of 500 by 260 gives 700 by 260.
  int cw = size->Width != old.Width ? size->Width : inner.Width;
  int ch = size->Height != old.Height ? size->Height : inner.Height;
  if (cw != inner.Width || ch != inner.Height) n.SetContentBounds(inner.X, inner.Y, cw, ch);
}

}  // namespace vexa
