#pragma once

// The two-way connection between a framework window and the native content it shows: the
// window fills its half (surface, clipboard, theme and locale questions, frame requests,
// posting, menus, drags) before the content sees the record; the content fills its half
// (events, frame building, capture, detach) while it attaches. Every callback runs on the
// main thread, except Invalidate and Post, which may be called from any thread.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"
#include "vexa/internal/platform/surface.h"
#include "vexa/internal/platform/window.h"
#include "vexa/transfer/transfer.h"

namespace vexa::surface {

// A frame drawn for a capture: tightly packed premultiplied RGBA rows, 4 bytes a pixel.
struct Capture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

struct Conn {
  // Filled by the window.
  platform::Surface* Surface = nullptr;  // never empty
  std::any Window;                       // the framework window (vexa::Window*)
  platform::Clipboard* Clipboard = nullptr;
  std::function<void()> StartDrag;
  std::function<void()> TitleBarDoubleClicked;
  std::function<void()> Escape;
  std::function<base::Status(transfer::Data data, std::any local, transfer::DragOptions opts, double x, double y)>
      StartDataDrag;
  std::function<void()> CancelDataDrag;
  std::function<bool()> IsDark;
  std::function<platform::Preferences()> Preferences;
  std::function<std::string()> Locale;
  std::function<platform::Region()> Region;
  std::function<bool()> RightToLeft;
  std::function<std::string()> UIFont;
  std::function<platform::FontRendering()> FontRendering;
  std::function<platform::TitleBar()> TitleBar;
  std::function<void(const std::string& url, std::function<void(std::optional<base::Error>)> done)> OpenURL;
  bool DevTools = false;
  // Asks for a frame; at most one request waits. Any thread.
  std::function<void()> Invalidate;
  // Runs fn on the main thread later, only while the window is open. Any thread.
  std::function<void(std::function<void()> fn)> Post;
  // The content's first frame is on screen.
  std::function<void()> Ready;
  // Shows a menu the content built; chosen gets the chosen item's ID.
  std::function<void(const platform::Menu& menu, double x, double y, std::function<void(int64_t id)> chosen)>
      PopupMenu;
  std::function<void(const std::vector<platform::WebViewPlacement>& placements)> PlaceWebViews;

  // Filled by the content.
  std::function<void()> Changed;  // build a new frame
  // One input or surface event; true when the content handled it.
  std::function<bool(platform::SurfaceEvent& ev)> Event;
  std::function<void()> ThemeChanged;
  std::function<void()> TitleBarChanged;
  std::function<void()> MenuChosen;
  std::function<void()> LocaleChanged;
  // The current frame (one is built first when none exists); zero size when there is nothing.
  std::function<surface::Capture()> Capture;
  std::function<void()> ToggleDevTools;
  // The window is closing: release everything bound to the surface.
  std::function<void()> Detach;
};

// Native content of a window.
class Content {
 public:
  virtual ~Content() = default;
  // Called once, on the main thread, when the window attaches the content.
  virtual void AttachContent(std::shared_ptr<Conn> conn) = 0;
};

// A child web view as the content sees it: the platform web view it has inside the window
// of this connection, or none when it belongs to another window.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual platform::WebView* SurfaceWebView(const Conn& conn) = 0;
};

// An automation view of content: its accessibility tree with a table from node id to
// element, and whether a frame is due.
class Automated {
 public:
  virtual ~Automated() = default;
  virtual std::pair<platform::AccessTree, std::map<uint64_t, std::any>> AutomationTree() = 0;
  virtual bool FramePending() = 0;
};

// When set, content calls it once while attaching, with its connection and automation view.
// Nothing in the framework sets it.
inline std::function<void(Conn& conn, Automated& view)> Automate;

}  // namespace vexa::surface
