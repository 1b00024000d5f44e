// The window's keys that reach the side view: closing it and its find.

#include "cmd/dravo/core/app.h"

namespace dravo::app {

// Both keys act only while the side has the focus, and return false with nothing changed when the
// session has no view to close or no loaded text to search.
bool App::closeSideView(const proto::Session& s) {
  auto it = side.views.find(s.ID);
  if (!side.focused || it == side.views.end() || it->second.kind.empty()) return false;
  closeSide(&s);
  return true;
}

bool App::sideFind(const proto::Session& s) {
  auto it = side.views.find(s.ID);
  if (!side.focused || it == side.views.end()) return false;
  const sideView& v = it->second;
  if (v.kind == "files") {
    if (!v.file || !v.file->st) return false;
    v.file->st->Find("");
    return true;
  }
  if (v.kind != "changes") return false;
  // Looked up with find, so a focus key whose file is no longer in the map gives false instead of
  // adding a null entry.
  auto f = side.changes.files.find(side.changes.focus);
  if (f == side.changes.files.end() || !f->second || !f->second->diff) return false;
  f->second->diff->Find("");
  return true;
}

}  // namespace dravo::app
