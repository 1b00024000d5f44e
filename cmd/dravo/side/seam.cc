// The right side's calls from the window, the toggles and the close keys: the App's own code,
// which tests may record instead.

#include "cmd/dravo/core/app.h"

namespace dravo::app {

void Later::rightSidebar(App& a, vexa::ui::Context& c, const palette& pal, const proto::Session& s) {
  a.rightSidebar(c, pal, s);
}

void Later::toggleSide(App& a, const std::string& kind) { a.toggleSide(kind); }

void Later::toggleRight(App& a) { a.toggleRight(); }

void Later::viewerCard(App& a, vexa::ui::Context& c, const palette& pal, const proto::Session& s, const sideView& v,
                       float width) {
  a.viewerCard(c, pal, s, v, width);
}

void Later::closeView(App& a, const proto::Session* s) { a.closeSide(s); }

bool Later::closeSideView(App& a, const proto::Session& s) {
  auto it = a.side.views.find(s.ID);
  if (!a.side.focused || it == a.side.views.end() || it->second.kind.empty()) return false;
  a.closeSide(&s);
  return true;
}

}  // namespace dravo::app
