#pragma once

// Descriptions of the built-in actions, used in help rows, menus and the command palette.
// The table is also the list of known action names.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::config {

struct ActionDescription {
  std::string_view Action;
  std::string_view Description;
};

// The 434 built-in actions, in table order.
const std::vector<ActionDescription>& ActionDescriptions();
// The 22 actions of the app's own gui section.
const std::vector<ActionDescription>& GUIActionDescriptions();

// The description of a built-in action, or empty.
std::string_view ActionDescriptionOf(std::string_view action);
std::string_view GUIActionDescriptionOf(std::string_view action);
// Whether a name is a known action: a built-in one, or one that begins with "command:".
bool IsKnownAction(std::string_view action);

}  // namespace kelvo::config
