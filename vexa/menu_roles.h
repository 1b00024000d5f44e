#pragma once

// Menu roles: a standard role gives an item a localised default label, a default
// accelerator, for some roles a ready-made submenu, and a built-in action. Also the default
// application menu, the relabelling of role items after a locale change, and the words of the
// backend's own dialogs.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/internal/platform/types.h"
#include "vexa/menu.h"

namespace vexa {

class Window;

// Page zoom factors the zoom roles step through.
inline constexpr std::array<double, 17> zoomSteps = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0,  1.1,
                                                     1.25, 1.5,  1.75, 2.0, 2.5,  3.0, 4.0, 5.0};
double nextZoom(double current);
double previousZoom(double current);

// Label (formatted for the shown locale) and accelerator of a role.
std::pair<std::string, std::string> roleDefaults(const std::string& role);
// A fresh standard submenu of a role, or none.
std::optional<std::vector<MenuItemPtr>> roleSubmenu(const std::string& role);
// The role's action for the target window (main thread).
void performRole(const std::string& role, Window* w);
// The menu used when the application sets none.
MenuPtr defaultMenu();
// Gives role items that still carry their role's label the label of the shown locale.
void relabelMenus();
// The words of the backend's own dialogs and panels for a locale.
platform::Texts platformTexts(const std::string& locale);

// The document system's hooks into menus; nothing registers kinds in this program.
struct DocumentKind {
  std::string Name;
  std::vector<std::string> Extensions;
};
struct DocumentSystem {
  std::vector<DocumentKind> kinds;
  std::function<void(const std::string& role, Window* w)> role;
  std::function<void(const std::string& path)> open;
};
void setDocumentSystem(DocumentSystem d);
// The role handler and open function when at least one kind is registered.
std::optional<DocumentSystem> linkedDocuments();

}  // namespace vexa
