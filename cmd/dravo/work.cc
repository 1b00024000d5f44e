// The centre column's card stack: the work card with its side view, and the empty card.

#include "cmd/dravo/app.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;

// Interim: these go through the seam until they are built here.
const proto::Session* App::workSession() { return seam().workSession(*this); }
void App::card(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown) { seam().card(*this, c, pal, bar, shown); }
void App::workCard(ui::Context&, const palette&, ui::TitleBar, float) {}
void App::emptyState(ui::Context&, const palette&) {}

}  // namespace dravo::app
