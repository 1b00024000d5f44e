// The earliest wake-up the window's timers must give.

#include "vexa/ui/engine.h"

namespace vexa::ui {

void engine::scheduleAt(base::MonoTime t) {
  std::lock_guard lock(wakeMu);
  if (wakeAt == base::MonoTime{} || wakeAt > t) wakeAt = t;
}

}  // namespace vexa::ui
