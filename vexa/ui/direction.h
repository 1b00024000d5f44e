#pragma once

#include <cstdint>

namespace vexa::ui {

// VEXA_DIRECTION, read once at start: exactly "ltr" gives 1, exactly "rtl" gives 2, anything
// else 0 (the window decides).
uint8_t parseEnvDirection(const char* value);
extern uint8_t envDirection;

}  // namespace vexa::ui
