#pragma once

// The records behind a Handle: one binding per window the handle was bound in.

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/ui/api.h"

namespace vexa::ui {

struct refState {
  Context window;
  Element element;  // bound in the latest build
  uint64_t id = 0;  // that element's id, refreshed after every build
  bool requested = false;
  bool closed = false;
};

struct handleState {
  std::vector<std::shared_ptr<refState>> bindings;
  bool pending = false;  // focus asked for before any binding existed
};

// The handle's binding for the window of rt, or null; with create a new one is made.
std::shared_ptr<refState> binding(const Handle& h, engine* rt, bool create);

}  // namespace vexa::ui
