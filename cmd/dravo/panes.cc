// The pane area of a session's workspace and its pane cards.

#include "cmd/dravo/app.h"
#include "cmd/dravo/terms.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;

// Interim: the pane area is being built.
void App::panes(ui::Context&, const palette&, const proto::Session&, bool, ui::TitleBar, float) {}
// Builds nothing, so the element handed in gains no children from this call.
void App::workspacePanes(ui::Context&, const palette&, const proto::Session&, bool, ui::Element, ui::TitleBar, float) {}
void App::divider(ui::Context&, const palette&, const proto::Session&, const proto::LayoutPtr&, const std::string&,
                  ui::Rect, float, float) {}
// Draws no card and reads none of its flags.
void App::paneCard(ui::Context&, const palette&, const proto::Session&, const proto::Pane&, bool, bool, bool, bool,
                   ui::TitleBar, float) {}
void App::followMouse(ui::Context&, const proto::Session&, const std::string&, ui::Element, bool, bool) {}
void App::dropPreview(ui::Context&, const palette&, const std::string&, dropZone) {}
// Sends no request and leaves the layout as it is, whichever zone is given.
void App::movePane(const std::string&, const std::string&, const std::string&, dropZone) {}
void App::paneTerminal(ui::Context&, const palette&, const proto::Session&, const proto::Pane&) {}
void App::linkBadge(ui::Context&, const palette&, const std::string&, const termEntry&) {}
// The answer is zoneNone for any point and size, so a caller gets no side to drop on.
dropZone zoneAt(float, float, float, float) { return zoneNone; }
// Each session gives the same empty text, so comparing two signatures shows no change.
std::string layoutSig(const proto::Session&) { return {}; }

}  // namespace dravo::app
