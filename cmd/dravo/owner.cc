// The key owner: typed keys kept while the keyboard's place moves, replayed once it is
// ready. Until it is built the holds go to the seam and nothing is kept.

#include <utility>

#include "cmd/dravo/app.h"

namespace dravo::app {

void App::holdKeys(const std::string& why, base::Duration wait, std::function<bool()> ready) {
  seam().holdKeys(*this, why, wait, ready);
}

void App::moveKeys(const std::string& why) {
  holdKeys(why, base::Duration(0), [] { return true; });
}

void App::actStart(const std::string&) {}
void App::actDone(const std::string&) {}

bool App::sheetInput(const std::string&, vexa::ui::Element) { return false; }

vexa::ui::Key App::confirmKeys(vexa::ui::Element) { return vexa::ui::KeyUnknown; }

}  // namespace dravo::app
