#pragma once

// Recent documents: a list kept in "recent-documents.json" in the userData folder, shown as
// the submenu of every "openRecent" item; choosing one reopens the document.

#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/menu.h"

namespace vexa {

// The submenu of "openRecent": one item per existing recent path, a separator when there is
// one, and the clear item (disabled when the list is empty).
std::vector<MenuItemPtr> recentMenuItems();
// Rebuilds every "openRecent" submenu of the installed menus (main thread).
void updateRecentMenus();
void openRecentDocument(const std::string& path);
// Visits every item of a menu and its submenus, each before its submenu.
void walkMenu(const MenuPtr& m, const std::function<void(const MenuItemPtr&)>& visit);

// For tests: the stored list (missing paths included) and its replacement.
std::vector<std::string> storedRecentDocuments();
base::Status setRecentDocumentsForTest(std::vector<std::string> paths);

}  // namespace vexa
