/*
 * Applies each bound focus field to the engine, in stored order.
 */
#include "vexa/ui/focus_binding.h"

namespace vexa::ui {

void engine::applyFocusBindings() {
  for (auto& f : focusFields) f.second->apply(*this);
}

}  // namespace vexa::ui
