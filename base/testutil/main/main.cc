// The main of every test binary. Before any test runs, the process gets a home and a runtime
// folder of its own in a temporary folder, so that no test, nor any program a test starts,
// writes into the real home; the XDG folders follow that home unless a test sets them.
// Nothing reaches the desktop's own session bus or settings either.
// A test binary started by a test (a scenario in a fresh copy of itself) keeps the folders
// its parent gave it. A binary started by hand runs in the folder CTest runs it in, where
// its fixtures are named from.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/testutil/testutil.h"

// Set by the build for binaries whose tests run in their source folder (nuvi_test_folder).
extern "C" const char* const nuvi_test_folder __attribute__((weak));

namespace {

constexpr const char* kMarker = "NUVI_TEST_HOME";

std::unique_ptr<base::testutil::TempDir> ownHome() {
  if (std::getenv(kMarker) != nullptr) return nullptr;
  auto dir = std::make_unique<base::testutil::TempDir>("nuvi-home");
  if (dir->path().empty()) return nullptr;
  for (const std::string& e : base::testutil::HomeEnv(dir->path())) {
    size_t eq = e.find('=');
    std::string name = e.substr(0, eq);
    if (name == "HOME" || name == "XDG_RUNTIME_DIR") {
      ::setenv(name.c_str(), e.c_str() + eq + 1, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // Agent folders named by these would lead an installer test out of the temporary home.
  for (const char* name :
       {"CLAUDE_CONFIG_DIR", "CODEX_HOME", "ANTIGRAVITY_CLI_CONFIG_DIR", "COPILOT_HOME",
        "CURSOR_CONFIG_DIR", "GROK_HOME", "HERMES_HOME", "KIMI_CODE_HOME", "PI_CODING_AGENT_DIR",
        "QODER_CONFIG_DIR", "QWEN_HOME", "KELVO_AGENT", "KELVO_ENV"}) {
    ::unsetenv(name);
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir->path() + "/no-bus").c_str(), 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::setenv(kMarker, dir->path().c_str(), 1);
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  auto home = ownHome();
  if (home != nullptr && &nuvi_test_folder != nullptr && ::chdir(nuvi_test_folder) != 0) {
    std::perror(nuvi_test_folder);
    return 1;
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
