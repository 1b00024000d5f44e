#pragma once

namespace kelvo::debugswitch {

// Whether internal debugging is on: KELVO_DEBUG_INTERNAL was exactly "1" when the program
// started. Read once at load; safe from any thread.
bool On();

}  // namespace kelvo::debugswitch
