#pragma once

// Tests that check against a reference run under Node install its npm packages into a folder
// of the build tree on first use (never into the sources), one installer at a time, and skip
// without them, except in CI (env CI set), where a missing reference fails the test.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/process.h"

namespace base::testutil {

struct NodeReference {
  std::string node;  // the node binary, once ready
  std::string prefix;

  // Empty when node and every package (name@version) are there; else why not. A folder holds
  // the packages of one reference: npm prunes what one install does not list.
  std::string Ready(const std::vector<std::string>& packages) {
    auto found = base::LookPath("node");
    if (!found) return "node is not installed";
    node = *found;
    std::filesystem::path dir = prefix;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int lock = ::open((dir.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
      if (lock >= 0) ::close(lock);
      return "cannot lock " + dir.string();
    }
    bool missing = false;
    for (const std::string& p : packages) {
      size_t at = p.rfind('@');  // a version after the name, not a scope before it
      std::string name = at != std::string::npos && at > 0 ? p.substr(0, at) : p;
      missing = missing || !std::filesystem::exists(dir / "node_modules" / name / "package.json");
    }
    std::string why;
    if (missing) {
      auto npm = base::LookPath("npm");
      if (!npm) {
        why = "npm is not installed";
      } else {
        base::ProcessSpec spec;
        spec.argv = {*npm, "install", "--prefix", dir.string(), "--no-audit", "--no-fund", "--no-save"};
        spec.argv.insert(spec.argv.end(), packages.begin(), packages.end());
        spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        auto r = base::RunProcess(spec);
        if (!r || !r->Success()) why = "npm install failed: " + (r ? r->stderr_data : r.error().Message());
      }
    }
    ::close(lock);
    return why;
  }
};

}  // namespace base::testutil

// Skips, or in CI fails, when the reference cannot be had.
#define NUVI_NEED_NODE(ref, packages, what)                        \
  do {                                                             \
    std::string why_ = (ref).Ready(packages);                      \
    if (!why_.empty()) {                                           \
      if (std::getenv("CI")) FAIL() << what << ": " << why_;      \
      GTEST_SKIP() << what << " not available: " << why_;          \
    }                                                              \
  } while (0)
