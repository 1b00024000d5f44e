#pragma once

// Running git and GNU patch next to the diff code in tests, on files in a temporary folder.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/process.h"
#include "vexa/ui/editor/diffmodel.h"

namespace vexa::editor::testing {

inline void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline base::ProcessResult run(const std::string& dir, std::vector<std::string> argv,
                               std::optional<std::string> input = std::nullopt) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.dir = dir;
  spec.env_add = {"GIT_CONFIG_NOSYSTEM=1", "HOME=" + dir, "GIT_CONFIG_GLOBAL=/dev/null", "LC_ALL=C",
                  "GIT_AUTHOR_NAME=t", "GIT_AUTHOR_EMAIL=t@t", "GIT_COMMITTER_NAME=t", "GIT_COMMITTER_EMAIL=t@t"};
  spec.stdin_data = std::move(input);
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : base::ProcessResult{};
}

inline base::ProcessResult git(const std::string& dir, std::vector<std::string> args) {
  std::vector<std::string> argv = {"git", "-c", "core.quotepath=on", "-c", "diff.indentHeuristic=true"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(dir, std::move(argv));
}

// The file a text stands for: its lines each end in a line feed, and an empty text is an
// empty file (a text has no lines of its own then).
inline std::string fileOf(const std::string& text) { return text.empty() ? text : text + "\n"; }

// A unified diff without context lines from hunks over the two texts' lines.
inline std::string zeroContextPatch(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                    const std::vector<Hunk>& hs) {
  std::string p = "--- a/f\n+++ b/f\n";
  for (const Hunk& h : hs) {
    const int na = h.A1 - h.A0, nb = h.B1 - h.B0;
    p += "@@ -" + std::to_string(na == 0 ? h.A0 : h.A0 + 1) + "," + std::to_string(na) + " +" +
         std::to_string(nb == 0 ? h.B0 : h.B0 + 1) + "," + std::to_string(nb) + " @@\n";
    for (int i = h.A0; i < h.A1; ++i) p += "-" + a[static_cast<size_t>(i)] + "\n";
    for (int j = h.B0; j < h.B1; ++j) p += "+" + b[static_cast<size_t>(j)] + "\n";
  }
  return p;
}

}  // namespace vexa::editor::testing
