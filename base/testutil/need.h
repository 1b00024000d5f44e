#pragma once

// What a test needs from Debian's packages: a program, a file or a python3 module. A test
// checks for it first; in CI, whose machine has every package of deps/debian-packages.txt,
// a missing one fails the test naming its package, elsewhere the test skips with that reason.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "base/clock.h"
#include "base/process.h"
#include "base/testutil/testutil.h"

namespace base::testutil {

// Debian's interpreter, which has the python3-* packages of the list: the python3 first on
// PATH may be another (pyenv's, a virtual environment's) without them.
inline constexpr const char* kDebianPython = "/usr/bin/python3";

// Why a test that needs `what` cannot run here, naming the package that brings it; empty when
// it can. `what` is a program looked up on PATH, or an absolute path of a program, a file or a
// folder.
inline std::string Missing(const std::string& what, std::string_view package) {
  std::error_code ec;
  const bool found = what.starts_with('/') ? std::filesystem::exists(what, ec) : base::LookPath(what).has_value();
  if (found) return "";
  return what + " is missing: install " + std::string(package) + " (./dev setup)";
}

// Each of the (what, package) pairs that is missing, joined; empty when none is.
inline std::string Missing(std::initializer_list<std::pair<std::string, std::string_view>> needs) {
  std::string out;
  for (const auto& [what, package] : needs) {
    if (std::string why = Missing(what, package); !why.empty()) out += (out.empty() ? "" : "; ") + why;
  }
  return out;
}

// The same for a module of Debian's python3.
inline std::string MissingPythonModule(const std::string& module, std::string_view package) {
  if (std::string why = Missing(kDebianPython, "python3"); !why.empty()) return why;
  base::ProcessSpec spec;
  spec.argv = {kDebianPython, "-c", "import " + module};
  spec.stdout_mode = base::ProcessOutput::kDiscard;
  spec.stderr_mode = base::ProcessOutput::kDiscard;
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(60));
  auto r = base::RunProcess(spec);
  if (r && !r->timed_out && r->exit_code == 0) return "";
  return "python3 module " + module + " is missing: install " + std::string(package) + " (./dev setup)";
}

// The zone's file of the time-zone database, which glibc and Python's zoneinfo read.
inline std::string MissingZone(const std::string& zone) { return Missing("/usr/share/zoneinfo/" + zone, "tzdata"); }

}  // namespace base::testutil

// Ends the test when why (a Missing... answer) is not empty: in CI it fails with it, elsewhere
// it skips with it. For a test body or a fixture's SetUp.
#define NEED_PACKAGES(why)                                        \
  do {                                                            \
    const std::string need_packages_why_ = (why);                 \
    if (!need_packages_why_.empty()) {                            \
      if (::base::testutil::InCI()) FAIL() << need_packages_why_; \
      GTEST_SKIP() << need_packages_why_;                         \
    }                                                             \
  } while (0)
