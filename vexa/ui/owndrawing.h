#pragma once

// A handler that takes an input event may say that only its element's drawing changed.

#include <cstdint>
#include <functional>

#include "vexa/ui/api.h"

namespace vexa::ui {

// From an input handler on the window's thread, for the event it takes: only the element's
// own drawing changed, so the frame asked for repaints the element as Services::Repaint does,
// unless anything else asks for a full one. Elsewhere the same as Services::Repaint.
void RepaintOnly(const Services& s, uint64_t element, std::function<bool()> pending = {});

// What the handler running on this thread said of the event it takes (handler.cc).
struct handlerRun {
  bool running = false;
  bool drawnOnly = false;   // it called RepaintOnly
  bool ownDrawing = false;  // the key or text being routed was taken that way
};
handlerRun& runningHandler();

}  // namespace vexa::ui
