/*
 * Combines two environment variables into one flag: the lambda reads them, and the LazyBool keeps
 * its answer for processCwdOffForTest.
 */
#include "internal/spawner/testflags.h"

#include <cstdlib>
#include <string_view>

#include "base/once.h"

namespace kelvo::spawner {

namespace {

bool IsOne(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && std::string_view(v) == "1";
}

// constinit demands constant initialisation, so the object is ready before other static
// constructors run.
constinit const base::LazyBool processCwdOff(+[] {
  return IsOne("KELVO_E2E") && IsOne("KELVO_E2E_NO_PROCESS_CWD");
});

}  // namespace

bool processCwdOffForTest() { return processCwdOff.Get(); }

}  // namespace kelvo::spawner
