#pragma once

// Child web views: native web views laid into a window that shows native content, each with
// a page of its own. Inside the framework each child is an inner Window without a window of
// its own (its page, events, handlers, trust and secret as for a top-level window); the
// content places the children frame by frame.

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/surface/conn.h"
#include "vexa/window.h"

namespace vexa {

struct WebViewOptions {
  std::string URL{};  // the first address; empty loads nothing
  PageOptions Page{};
  std::string BackgroundColor{};  // a colour, or "light-dark(" light "," dark ")"; empty for none
  bool Transparent = false;       // the child draws no background of its own
  bool ScrollToContainer = false;  // wheel input over the child scrolls the content around it
};

class WebView final : public surface::WebView {
 public:
  explicit WebView(WindowPtr inner) : w(std::move(inner)) {}

  vexa::Page* Page() { return w->pg_.get(); }
  // The host window.
  vexa::Window* Window() { return w->host_; }
  void Focus();
  base::Status SetBackgroundColor(const std::string& color) { return w->SetBackgroundColor(color); }
  base::Result<std::string> CapturePage() { return w->CapturePage(); }
  void Destroy();
  bool IsDestroyed() const { return w->IsDestroyed(); }
  // The backend web view for the content of the child's host; none for another window's.
  platform::WebView* SurfaceWebView(const surface::Conn& conn) override;

  WindowPtr w;  // the inner window
};

// The top-level windows, each followed by its children, in window order (copies).
std::vector<WindowPtr> pageWindows();

}  // namespace vexa
