#pragma once

// Where the build put the programs and files the tests run. They are defined in one source
// only: paths of the build tree on every compile line would make each checkout's objects
// differ, and the compiler cache would hold none of them for the next one.
namespace dravo::app::testing {
extern const char* const dravoBin;
extern const char* const kelvoBin;
extern const char* const ghosttyVtLib;
extern const char* const fakeAgent;
}  // namespace dravo::app::testing

#define DRAVO_BIN (::dravo::app::testing::dravoBin)
#define KELVO_BIN (::dravo::app::testing::kelvoBin)
#define GHOSTTY_VT_LIB (::dravo::app::testing::ghosttyVtLib)
#define FAKEAGENT (::dravo::app::testing::fakeAgent)
