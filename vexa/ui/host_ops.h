#pragma once

// The rest of what the engine asks of its window: timers, frame pacing, presenting, the
// clipboard, menus, drags, web views, accessibility and the title bar. Each answer has a
// neutral default (nothing happens, empty or zero answers), which is what a window without
// that ability gives; the window host overrides all of them.

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "vexa/internal/platform/contract.h"
#include "vexa/internal/platform/surface.h"
#include "vexa/transfer/transfer.h"
#include "vexa/ui/context.h"
#include "vexa/ui/values.h"

namespace vexa::surface {
class WebView;
}

namespace vexa::scene {
struct Scene;
}

namespace vexa::ui {

// A child web view where the engine wants it, in window units.
struct placedWebView {
  vexa::surface::WebView* view = nullptr;
  platform::RectF frame, clip;
  std::vector<platform::RectF> covers;
};

// Content size in points and device pixels per point (above 0).
struct hostSize {
  float w = 0, h = 0, scale = 1;
};

class hostOps {
 public:
  virtual ~hostOps() = default;
  // Arm (or, for the zero time, stop) the one timer that asks for a full frame at that time.
  virtual void afterTimer(base::MonoTime) {}
  virtual void cancelDataDrag() {}
  virtual std::vector<transfer::Format> clipboardFormats() { return {}; }
  // The surface can show a frame at once when asked.
  virtual bool framesAtOnce() { return false; }
  // Shown but fully hidden: frames may be held.
  virtual bool occluded() { return false; }
  // Position native web views over the content.
  virtual void placeWebViews(const std::vector<placedWebView>&) {}
  virtual platform::WebView* platformWebView(vexa::surface::WebView*) { return nullptr; }
  // A native context menu; chosen gets the chosen item's ID.
  virtual void popupMenu(const platform::Menu&, float, float, std::function<void(int64_t)>) {}
  // Run fn on the main thread later.
  virtual void post(std::function<void()>) {}
  // Show the scene (outside a frame callback: ask for a frame instead).
  virtual void present(scene::Scene&) {}
  virtual std::string readClipboard() { return {}; }
  virtual transfer::Data readClipboardData(const std::vector<transfer::Format>&) { return {}; }
  // Hz; 0 or less when the surface gives none.
  virtual float refreshRate() { return 0; }
  virtual platform::Region region() { return {}; }
  // Arm (or, for the zero time, stop) the one timer that calls the engine's repaintNow.
  virtual void repaintTimer(base::MonoTime) {}
  virtual void setDropFormats(const std::vector<transfer::Format>&) {}
  // 0: the display's own rate.
  virtual void setFrameRate(float) {}
  virtual void setMaximizeButton(Rect) {}
  // Where the application menu's button is (zero: none), and opening that menu under it.
  virtual void setAppMenuButton(Rect) {}
  virtual void openAppMenu(bool /*byKey*/) {}
  virtual hostSize size() { return {}; }
  virtual base::Status startDataDrag(transfer::Data, std::any, transfer::DragOptions, float, float) {
    return base::Err("ui: the window cannot start drags");
  }
  virtual void tabIntoWebView(vexa::surface::WebView*, bool) {}
  // A drawn element was given the focus: a child web view holding the keyboard gives it up.
  virtual void takeKeyboard() {}
  virtual TitleBar titleBar() { return {}; }
  virtual void updateAccessibility(const platform::AccessTree&) {}
  // The window shows a system material behind the content.
  virtual bool vibrancy() { return false; }
  virtual void writeClipboard(const std::string&) {}
  virtual void writeClipboardData(const transfer::Data&) {}
};

}  // namespace vexa::ui
