#pragma once

// The web engine (WebKitGTK, its script library and what only they need: media, speech, the
// HTTP library) is loaded when the first page, context or data store is made, not at start:
// mapped and relocated it costs some 30 MB in every process, most of which never shows a
// page. Its headers give the types only; every engine function is called through WK(fn),
// which looks the function up in the loaded engine once per call site. The engine is never
// unloaded (its types stay registered).

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "base/error.h"

namespace vexa::gtkb {

// Loads the engine by its library name through the ordinary search, once; the error (the
// same on every later call) says why it could not be.
base::Status loadWebEngine();
// Whether the engine is mapped already; loads nothing.
bool webEngineLoaded();
// An engine function, the engine loaded first. A function that cannot be had ends the
// process with its name: callers load the engine and report its failure before any call.
void* webSymbol(const char* name);

}  // namespace vexa::gtkb

// decltype does not use the function, so no reference to the library is left for the linker.
#define WK(fn) \
  ([]() noexcept { \
    static auto* const p = reinterpret_cast<decltype(&fn)>(::vexa::gtkb::webSymbol(#fn)); \
    return p; \
  }())

// The headers' type and error macros call the library; these go through WK instead.
#define VEXA_WK_TYPE(fn) (WK(fn)())
#undef WEBKIT_TYPE_WEB_VIEW
#define WEBKIT_TYPE_WEB_VIEW VEXA_WK_TYPE(webkit_web_view_get_type)
#undef WEBKIT_TYPE_WEB_CONTEXT
#define WEBKIT_TYPE_WEB_CONTEXT VEXA_WK_TYPE(webkit_web_context_get_type)
#undef WEBKIT_TYPE_WEBSITE_DATA_MANAGER
#define WEBKIT_TYPE_WEBSITE_DATA_MANAGER VEXA_WK_TYPE(webkit_website_data_manager_get_type)
#undef WEBKIT_TYPE_COOKIE_MANAGER
#define WEBKIT_TYPE_COOKIE_MANAGER VEXA_WK_TYPE(webkit_cookie_manager_get_type)
#undef WEBKIT_TYPE_USER_CONTENT_FILTER_STORE
#define WEBKIT_TYPE_USER_CONTENT_FILTER_STORE VEXA_WK_TYPE(webkit_user_content_filter_store_get_type)
#undef WEBKIT_TYPE_URI_SCHEME_REQUEST
#define WEBKIT_TYPE_URI_SCHEME_REQUEST VEXA_WK_TYPE(webkit_uri_scheme_request_get_type)
#undef WEBKIT_TYPE_CONTEXT_MENU_ITEM
#define WEBKIT_TYPE_CONTEXT_MENU_ITEM VEXA_WK_TYPE(webkit_context_menu_item_get_type)
#undef WEBKIT_TYPE_CONTEXT_MENU_ACTION
#define WEBKIT_TYPE_CONTEXT_MENU_ACTION VEXA_WK_TYPE(webkit_context_menu_action_get_type)
#undef WEBKIT_TYPE_NAVIGATION_POLICY_DECISION
#define WEBKIT_TYPE_NAVIGATION_POLICY_DECISION VEXA_WK_TYPE(webkit_navigation_policy_decision_get_type)
#undef WEBKIT_TYPE_RESPONSE_POLICY_DECISION
#define WEBKIT_TYPE_RESPONSE_POLICY_DECISION VEXA_WK_TYPE(webkit_response_policy_decision_get_type)
#undef WEBKIT_TYPE_USER_MEDIA_PERMISSION_REQUEST
#define WEBKIT_TYPE_USER_MEDIA_PERMISSION_REQUEST VEXA_WK_TYPE(webkit_user_media_permission_request_get_type)
#undef WEBKIT_NETWORK_ERROR
#define WEBKIT_NETWORK_ERROR VEXA_WK_TYPE(webkit_network_error_quark)
#undef WEBKIT_POLICY_ERROR
#define WEBKIT_POLICY_ERROR VEXA_WK_TYPE(webkit_policy_error_quark)
#undef WEBKIT_JAVASCRIPT_ERROR
#define WEBKIT_JAVASCRIPT_ERROR VEXA_WK_TYPE(webkit_javascript_error_quark)
