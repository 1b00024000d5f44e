// The work area's cell grid for the daemon, and the hold on pane resizes while things move.

#include "cmd/dravo/app.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;

// Interim: these go through the seam until they are built here.
std::pair<float, float> App::fontCell(float, float) { return {8, 16}; }
float App::displayScale() { return 1; }
void App::reportGrid(ui::Context&, const hostPtr&, ui::Rect) {}
void App::sendGrid(const hostPtr&, int cols, int rows) { seam().sendGrid(*this, cols, rows); }
void App::holdLeases(base::Duration d) { seam().holdLeases(*this, d); }
void App::releaseLeases() { seam().releaseLeases(*this); }
void App::watchPanes(const std::string&, const std::string&) {}

}  // namespace dravo::app
