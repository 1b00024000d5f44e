/*
 * Turns the build's path macros into constants, linkable from other sources only because this
 * header declares them extern.
 */
#include "cmd/dravo/testing/paths_test.h"

namespace dravo::app::testing {
const char* const dravoBin = DRAVO_BIN_PATH;
const char* const kelvoBin = KELVO_BIN_PATH;
const char* const ghosttyVtLib = GHOSTTY_VT_LIB_PATH;
const char* const fakeAgent = FAKEAGENT_PATH;
}  // namespace dravo::app::testing
