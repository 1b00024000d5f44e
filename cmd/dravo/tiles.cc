// Tiled placement of a session's panes and their motion.

#include "cmd/dravo/app.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;

// Interim: the tiles are being built.
void App::tiled(ui::Context&, const palette&, ui::TitleBar, float, const proto::Session&, bool) {}
void App::guessSplit(const proto::Session&, const client::CreateParams&) {}
void layoutFracs(const proto::LayoutPtr&, const frac&, const std::string&, const std::function<bool(const std::string&)>&,
                 std::map<std::string, frac>&, std::map<std::string, frac>&, std::vector<fracSplit>&) {}
double tileAnim::step(base::MonoTime, bool, double, double) { return 0; }
double tileAnim::progress() const { return 1; }

}  // namespace dravo::app
