#pragma once

// A toolkit window on the desktop backend for the scenarios that run on a test display: a
// surface window whose events go to the toolkit's host through a connection of its own.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/surface/conn.h"

namespace vexa::ui::testing {

// A window handler that hands every surface event to the toolkit's host.
class hostedWindow final : public gtkb::testing::recordingWindow {
 public:
  std::shared_ptr<vexa::surface::Conn> conn;
  bool SurfaceEvent(platform::SurfaceEvent& ev) override { return conn && conn->Event ? conn->Event(ev) : false; }
};

struct hostedSurface {
  std::shared_ptr<gtkb::window> w;
  std::shared_ptr<hostedWindow> h;
};

// A surface window of the given title and content size at (x, y), not shown yet, with the
// connection a host attaches to (h->conn): frames, the clipboard and posted work on the loop.
inline hostedSurface openHosted(gtkb::testing::desk& d, const std::string& title, int x, int y, int width,
                                int height) {
  platform::WindowOptions o;
  o.Title = title;
  o.X = x;
  o.Y = y;
  o.Width = width;
  o.Height = height;
  o.UseContentSize = true;
  o.Surface = true;
  hostedSurface out;
  out.h = std::make_shared<hostedWindow>();
  auto made = d.b->NewWindow(o, out.h);
  EXPECT_TRUE(made.has_value());
  if (!made) return out;
  out.w = std::dynamic_pointer_cast<gtkb::window>(*made);
  platform::Surface* s = out.w->Surface();
  out.h->surface = s;
  out.h->conn = std::make_shared<vexa::surface::Conn>();
  out.h->conn->Surface = s;
  out.h->conn->Clipboard = &d.b->Clipboard();
  out.h->conn->Invalidate = [s] { s->RequestFrame(); };
  out.h->conn->Post = [](std::function<void()> fn) {
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* f = static_cast<std::function<void()>*>(p);
          (*f)();
          delete f;
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)));
  };
  return out;
}

}  // namespace vexa::ui::testing
