// The peer of the app's start-up benchmark: the smallest framework program with a window of
// one text, on the desktop backend, run until it is ended.

#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/ui/components.h"
#include "vexa/ui/window_host.h"
#include "vexa/window.h"

int main() {
  if (!vexa::gtkb::OpenDisplay()) return 1;
  vexa::SetBackendFactory(vexa::gtkb::NewBackend);
  vexa::App().WhenReady([] {
    vexa::WindowOptions o;
    o.Title = "peer";
    o.Width = 1180;
    o.Height = 760;
    o.Content = vexa::ui::View([](vexa::ui::Context& ctx) { vexa::ui::Text(ctx, "This computer · Connected"); });
    vexa::NewWindow(o);
  });
  return vexa::App().Run() ? 0 : 1;
}
