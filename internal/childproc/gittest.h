#pragma once

// Test helpers for packages that run git: a sandbox that keeps the user's own git
// configuration out of the test, and a shell runner for setting repositories up.
// Only test binaries include this header (it needs base/testutil).

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"

namespace kelvo::childproc::gittest {

// Runs a bash script in dir; the test fails when it does not exit 0. Returns standard output.
inline std::string Sh(const std::string& dir, const std::string& script) {
  base::ProcessSpec spec;
  spec.argv = {"bash", "-euc", script};
  spec.dir = dir;
  auto r = base::RunProcess(spec);
  if (!r) {
    ADD_FAILURE() << "bash: " << r.error().Message();
    return {};
  }
  if (!r->Success()) {
    ADD_FAILURE() << "script failed (" << r->exit_code << "): " << script << "\n" << r->stderr_data;
  }
  return r->stdout_data;
}

// A temporary folder with HOME, the global git file and identity pointed into it.
class Sandbox {
 public:
  Sandbox()
      : env_({"HOME", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_NOSYSTEM", "GIT_AUTHOR_NAME",
              "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "GIT_DIR",
              "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_CONFIG_COUNT", "PATH"}) {
    // Every test of a sandbox runs git: without it each would fail further on, less clearly.
    if (std::string why = base::testutil::Missing("git", "git"); !why.empty()) ADD_FAILURE() << why;
    home_ = dir_.path() + "/home";
    (void)base::MkdirAll(home_, 0700);
    global_ = home_ + "/.gitconfig";
    (void)base::WriteFile(global_, "[init]\n\tdefaultBranch = main\n");
    env_.Set("HOME", home_);
    env_.Set("GIT_CONFIG_GLOBAL", global_);
    env_.Set("GIT_CONFIG_NOSYSTEM", "1");
    env_.Set("GIT_AUTHOR_NAME", "T");
    env_.Set("GIT_AUTHOR_EMAIL", "t@example.com");
    env_.Set("GIT_COMMITTER_NAME", "T");
    env_.Set("GIT_COMMITTER_EMAIL", "t@example.com");
    env_.Unset("GIT_DIR");
    env_.Unset("GIT_WORK_TREE");
    env_.Unset("GIT_INDEX_FILE");
    env_.Unset("GIT_CONFIG_COUNT");
  }

  const std::string& path() const { return dir_.path(); }
  const std::string& global() const { return global_; }
  base::testutil::ScopedEnv& env() { return env_; }

  // Makes folder name under the sandbox with a git repository holding one commit.
  std::string Repo(const std::string& name) {
    std::string p = dir_.path() + "/" + name;
    Sh(dir_.path(), "mkdir -p '" + p + "' && cd '" + p +
                        "' && git init -q && echo one > a.txt && git add a.txt && "
                        "git commit -qm first");
    return p;
  }

 private:
  base::testutil::TempDir dir_;
  base::testutil::ScopedEnv env_;
  std::string home_;
  std::string global_;
};

}  // namespace kelvo::childproc::gittest
