#pragma once

// The page bridge's wire formats on the app side: messages a page posts (the window's
// secret, then one JSON object), the events, replies and channel messages sent back, the
// injected configuration, and the framework events pushed to pages.

#include <string>
#include <string_view>

#include "base/error.h"
#include "vexa/window.h"

namespace vexa {

// The framework version pages are told.
inline constexpr std::string_view kBridgeVersion = "0.7.4";

// The event message: {"t":"event","n":name,"p":payload}.
pageMessage eventMessage(const std::string& name, std::string payload);

// The injected script: the library text run with the configuration JSON.
std::string bridgeScriptText(std::string_view library, std::string_view configJSON);
// The configuration of a window's page (host window's id for a child web view).
std::string bridgeConfig(Window& w);
std::string titleBarScript(int height, int left, int right, double zoom);
std::string preferencesScript();
// The library's source text, and the user scripts a page starts with: the bridge, then the
// preferences.
std::string_view bridgeLibrary();
std::vector<platform::UserScript> bridgeScripts(Window& w);

// One message the page posted (main thread); whether it bore the window's secret.
bool handleMessage(Window& w, const std::string& msg);
void sendTitleBar(Window& w);
void sendLocale(Window& w);
void pagesLocaleChanged(const std::string& locale);
void sendPreferences();
void sendPreferences(Window& w, const std::string& prefsJSON, const std::string& script);
void zoomChanged(Window& w);

// Fills the page hooks of the core with the bridge (once).
void installBridgeHooks();

}  // namespace vexa
