#pragma once

// A session the person chooses, by its row, its number or the palette, or makes.

#include <string>

namespace dravo::app {

class App;

// Selects the session and shows it, in place of the cockpit when that is open.
void showSession(App& a, const std::string& id);

}  // namespace dravo::app
