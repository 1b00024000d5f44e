#pragma once

// Reference scripts run by Node, with npm packages installed on first use into the build tree
// (never into the sources), each package in a folder of its own so installs do not undo each
// other. In CI (CI set) a test fails when Node or the package cannot be
// had; elsewhere it skips with the reason.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/testutil/testutil.h"
#include "base/process.h"

namespace vexa::ui::testing {

class nodeReference {
 public:
  // Empty when the package (name@version) is installed and Node runs; else why not.
  std::string ready(const std::string& package, const std::string& version) {
    auto node = base::LookPath("node");
    if (!node) return "node is not installed (nodejs)";
    node_ = *node;
    std::filesystem::path dir = std::filesystem::path(VEXA_UI_NODE_DIR) / package;
    dir_ = dir.string();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // One installer at a time: tests of this binary may run in parallel.
    int lock = ::open((dir.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return "cannot lock " + dir.string();
    std::string why;
    if (!std::filesystem::exists(dir / "node_modules" / package / "package.json")) {
      auto npm = base::LookPath("npm");
      if (!npm) {
        why = "npm is not installed (npm, or a Node build that brings it)";
      } else {
        base::ProcessSpec spec;
        spec.argv = {*npm, "install", "--prefix", dir.string(), "--no-audit", "--no-fund", "--no-save",
                     package + "@" + version};
        spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        auto r = base::RunProcess(spec);
        if (!r || !r->Success()) {
          why = "npm install " + package + " failed: " + (r ? r->stderr_data : r.error().Message());
        }
      }
    }
    ::close(lock);
    return why;
  }

  // Runs a script of the test data with the package's folder as its argument; its standard
  // output, or a failure of the test.
  std::string run(const std::string& script, const std::string& input) {
    base::ProcessSpec spec;
    spec.argv = {node_, std::string(VEXA_UI_TESTDATA) + "/" + script, dir_};
    spec.stdin_data = input;
    spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto r = base::RunProcess(spec);
    if (!r || !r->Success()) {
      ADD_FAILURE() << "the reference failed: " << (r ? r->stderr_data : r.error().Message());
      return "";
    }
    return r->stdout_data;
  }

 private:
  std::string node_, dir_;
};

}  // namespace vexa::ui::testing

// Skips, or in CI fails, when the reference cannot be had.
#define NEED_NODE_REFERENCE(ref, package, version)                  \
  do {                                                              \
    std::string why = (ref).ready(package, version);                \
    if (!why.empty()) {                                             \
      if (base::testutil::InCI()) FAIL() << package << ": " << why;      \
      GTEST_SKIP() << package << " not available: " << why;         \
    }                                                               \
  } while (0)
