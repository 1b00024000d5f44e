#pragma once

namespace kelvo::spawner {

// End-to-end tests switch off reading a pane process's working folder: true exactly when
// KELVO_E2E and KELVO_E2E_NO_PROCESS_CWD are both "1". Read from the environment once, on
// the first call; concurrent first calls agree.
bool processCwdOffForTest();

}  // namespace kelvo::spawner
