// The machines section of the sidebar, the texts that describe a machine, and its menu.

#include "cmd/dravo/machines.h"

namespace dravo::app {

// Answers the sidebar's calls about machines with fixed or passed-through values, keeping no state
// and adding no elements or menu entries. The reason helpers treat no text as raw and hand back
// the caller's word, and smallButton reports no click.
bool rawReason(std::string_view) { return false; }
std::string plainReason(std::string_view, const std::string& word) { return word; }
bool smallButton(vexa::ui::Context&, const palette&, const std::string&, const std::string&, bool) { return false; }

// The int pointer is not written, so the caller's value stands.
void App::machinesSection(vexa::ui::Context&, const palette&, int, int*) {}
void App::machineRow(vexa::ui::Context&, const palette&, const hostPtr&) {}
void App::loadMeter(vexa::ui::Context&, const palette&, const client::HostReport&) {}
void App::hostTag(vexa::ui::Context&, const palette&, const hostPtr&) {}
void App::hostState(vexa::ui::Context&, const palette&, const hostPtr&) {}
void App::hostFixes(vexa::ui::Context&, const palette&, const hostPtr&) {}
// The same faint colour for each machine, whatever its state.
vexa::ui::Color App::hostDotColor(const palette& pal, const host&) const { return pal.textFaint; }
std::string App::hostStatusWord(const host&) const { return {}; }
std::string App::hostSummary(const host&) const { return {}; }
std::string App::hostTip(const host&) const { return {}; }
// Unlike the empty texts around it, this passes on the host's own error.
std::string App::hostProblem(const host& h) const { return h.err; }
std::string App::hostVersionDetail(const host&) const { return {}; }
std::string App::hostStatus(const host&) const { return {}; }
void App::hostMenu(vexa::ui::Menu&, const hostPtr&) {}
void App::colorMenu(vexa::ui::Menu&, const hostPtr&) {}

}  // namespace dravo::app
