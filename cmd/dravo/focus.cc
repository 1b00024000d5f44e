// Focus, split, close and zoom of a session's panes.

#include "cmd/dravo/app.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;

// Interim: these go through the seam until they are built here.
std::string App::focusOf(const proto::Session& s) const { return const_cast<App*>(this)->seam().focusOf(*const_cast<App*>(this), s); }
// The seam is handed a mutable App, so this const query casts its own constness away. Writing
// through that reference is defined only as long as the App object itself was not created const.
std::vector<std::string> App::shownPanes(const proto::Session& s) const {
  return const_cast<App*>(this)->seam().shownPanes(*const_cast<App*>(this), s);
}
std::vector<std::string> App::paneOrder(const proto::Session& s) const {
  return const_cast<App*>(this)->seam().paneOrder(*const_cast<App*>(this), s);
}
void App::setFocus(const proto::Session& s, const std::string& pane) { seam().setFocus(*this, s, pane); }
void App::focusDirection(const std::string& d) { seam().focusDirection(*this, d); }
void App::cyclePane(int step) { seam().cyclePane(*this, step); }
void App::splitPane(const proto::Session& s, const std::string& pane, const std::string& d) {
  seam().splitPane(*this, s, pane, d);
}
// Just the session's ID and three fields of p go on to the seam; anything else a caller sets in p
// has no effect on the split.
void App::split(const proto::Session& s, client::CreateParams p) { seam().split(*this, s.ID, p.Split, p.Direction, p.Host); }
void App::replaceSession(const hostPtr&, const proto::Session&) {}
void App::closePane(const proto::Session&, const std::string&, bool) {}
// The call names no pane, so the choice is made behind the seam, and closePane above is not on
// this path.
void App::closeFocused() { seam().closeFocused(*this); }
void App::zoomPane(const proto::Session& s, const std::string& pane) { seam().zoomPane(*this, s, pane); }
void App::emptyWorkspace(ui::Context&, const palette&, const proto::Session&, ui::TitleBar, float) {}
std::pair<bool, bool> host::autoSplitDown(const std::string&, const std::string&) const { return {false, false}; }
// The size passes through whatever the flag and rectangle say: 120 by 40 gives {120, 40}.
std::pair<int64_t, int64_t> splitGrid(int64_t cols, int64_t rows, bool, const ui::Rect&) { return {cols, rows}; }
// Covers the whole int64_t range, with a leading minus below zero: -7 gives "-7".
std::string itoa(int64_t n) { return std::to_string(n); }

}  // namespace dravo::app
