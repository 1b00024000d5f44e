#pragma once

// Web data of pages: asynchronous native calls, content-rule lists compiled once by the
// engine and put on any number of pages, and a page's navigation state saved to bytes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "vexa/app.h"
#include "vexa/window.h"

namespace vexa {

// Starts a backend operation on the main thread and waits for its answer: start gets the
// completion, which counts once. Callable from any thread; on the main thread the native
// loop keeps stepping meanwhile. After the application finished: "the event loop has stopped".
nativeResult nativeCall(std::function<void(std::function<void(nativeResult)>)> start);

// Compiles a content-blocking rule list (the engine's JSON form) under a caller's id of 1 to
// 64 letters, digits, ".", "-" and "_". Equal texts reuse the engine's stored compilation.
base::Result<ContentRules> CompileContentRules(const std::string& id, const std::string& rules);

// A saved page state: "vexa-session", version 1, the system's name, the address and the
// engine's own bytes, the texts ended by a zero byte.
struct savedSession {
  std::string system, address, native;
};
std::string encodeSessionState(const savedSession& s);
std::optional<savedSession> decodeSessionState(std::string_view bytes);

// Hands the compiled lists of the non-empty entries to the page (main thread); installed as
// the content-rules hook by the first compilation.
void setContentRules(Window& w, const std::vector<ContentRules>& rules);

}  // namespace vexa
