// Closing the side view from the window's close keys.

#include "cmd/dravo/core/app.h"

namespace dravo::app {

bool App::closeSideView(const proto::Session& s) {
  auto it = side.views.find(s.ID);
  if (!side.focused || it == side.views.end() || it->second.kind.empty()) return false;
  closeSide(&s);
  return true;
}

}  // namespace dravo::app
