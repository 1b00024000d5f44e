#pragma once

// The surface's accessibility mirror as ATK objects, which GTK's bridge shows over AT-SPI: the
// drawing area's accessible holds the top-level nodes, one object per node answers from the
// mirror's element, and the mirror's notes become ATK signals. Requests of assistive
// technology come back as surface events (kind 21) through the mirror. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "vexa/internal/linux/a11ymodel.h"

namespace vexa::gtkb {

// A drawing area whose accessible is the surface's (see accessBridge).
GtkWidget* newAccessibleArea();

class accessBridge final : accessSink {
 public:
  accessBridge(accessHost& host, GtkWidget* area);
  ~accessBridge() override;
  accessBridge(const accessBridge&) = delete;
  accessBridge& operator=(const accessBridge&) = delete;

  void update(const platform::AccessTree& t) { mirror_.update(t); }
  // The surface goes: every object turns defunct and the area's accessible stands empty.
  void destroyAccess();

  accessMirror& mirror() { return mirror_; }
  GtkWidget* area() const { return area_; }
  // An element's object, borrowed; null for none. 0 is the area's accessible.
  AtkObject* object(uint64_t id);
  // The accessible of a child web view, which hangs under the node that holds it. Set by the
  // owner of the surface's web views.
  std::function<AtkObject*(platform::WebView*)> webViewAccessible;
  // The interface font and which families the system has, for text attributes.
  const fontFacts& fonts();

  // The bridge of an area made by newAccessibleArea, or null.
  static accessBridge* of(GtkWidget* area);

 private:
  void created(uint64_t id) override;
  void parented(uint64_t, uint64_t) override {}
  void claimed(platform::WebView* w, uint64_t id) override;
  void notify(const accessNote& n) override;

  accessMirror mirror_;
  GtkWidget* area_;
  std::unordered_map<uint64_t, AtkObject*> objects_;  // one reference each
  fontFacts fonts_;
  std::string fontName_;
  std::map<std::string, bool> known_;
};

}  // namespace vexa::gtkb
