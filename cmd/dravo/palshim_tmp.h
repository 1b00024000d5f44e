#pragma once
// TEMP-SHIM: remove once the palette texts are in the catalog.
#include <string>
namespace dravo::locales {
inline std::string PaletteSessions() { return "Sessions"; }
inline std::string PalettePanes() { return "Panes"; }
inline std::string PaletteConversations() { return "Recent conversations"; }
inline std::string PaletteCommands() { return "Commands"; }
inline std::string PaletteWorkspace(std::string_view n) { return "Workspace " + std::string(n); }
}
