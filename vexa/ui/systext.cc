/*
 * Keeps one process-wide atomic pointer that, while non-null, replaces the shared text system for
 * fields.
 */
#include "vexa/ui/systext.h"

#include <atomic>

namespace vexa::ui {

namespace {

std::atomic<text::System*> installed{nullptr};

}  // namespace

text::System& fieldSystem() {
  text::System* s = installed.load();
  return s ? *s : text::shared();
}

void useFieldSystem(text::System* s) { installed.store(s); }

}  // namespace vexa::ui
