// The line diff next to git's histogram diff on generated file pairs: equal hunks wherever
// our histogram did not fall back to Myers, and git's own patch applier rebuilding the second
// file from our hunks in every case.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/diff/diff.h"
#include "vexa/internal/diff/differ.h"
#include "vexa/internal/diff/print_test.h"

namespace vexa::diff {
namespace {

using Strings = std::vector<std::string>;

std::string join(const Strings& lines) {
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

base::ProcessResult git(const std::string& dir, std::vector<std::string> args) {
  base::ProcessSpec spec;
  spec.argv = {"git", "-c", "core.quotepath=off", "-c", "diff.indentHeuristic=true"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.dir = dir;
  spec.env_add = {"GIT_CONFIG_NOSYSTEM=1", "HOME=" + dir, "GIT_CONFIG_GLOBAL=/dev/null"};
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : base::ProcessResult{};
}

std::vector<Hunk> gitHunks(const std::string& dir) {
  base::ProcessResult r = git(dir, {"diff", "--no-index", "--histogram", "--no-color",
                                    "--no-ext-diff", "-U0", "a", "b"});
  EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.stderr_data;
  static const std::regex header(R"(^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@)");
  std::vector<Hunk> out;
  std::istringstream in(r.stdout_data);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, header)) continue;
    auto range = [&](int at, int count) {
      int s = std::stoi(m[at].str());
      int c = m[count].matched ? std::stoi(m[count].str()) : 1;
      int from = c == 0 ? s : s - 1;
      return std::pair<int, int>{from, from + c};
    };
    auto [a0, a1] = range(1, 2);
    auto [b0, b1] = range(3, 4);
    out.push_back(Hunk{a0, a1, b0, b1});
  }
  return out;
}

// A unified patch with no context lines from our hunks.
std::string patchOf(const Strings& a, const Strings& b, const std::vector<Hunk>& hs) {
  std::string p = "--- a/f\n+++ b/f\n";
  for (const Hunk& h : hs) {
    int na = h.A1 - h.A0, nb = h.B1 - h.B0;
    p += "@@ -" + std::to_string(na == 0 ? h.A0 : h.A0 + 1) + "," + std::to_string(na) + " +" +
         std::to_string(nb == 0 ? h.B0 : h.B0 + 1) + "," + std::to_string(nb) + " @@\n";
    for (int i = h.A0; i < h.A1; ++i) p += "-" + a[i];
    for (int j = h.B0; j < h.B1; ++j) p += "+" + b[j];
  }
  return p;
}

// Code-like text: functions with nested blocks, blank lines, repeated braces and statements.
class generator {
 public:
  explicit generator(uint32_t seed) : rng_(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  Strings function(int depth = 0) {
    Strings out;
    std::string ind(static_cast<size_t>(depth) * 4, ' ');
    out.push_back(ind + "func f" + std::to_string(pick(40)) + "() {\n");
    for (int n = 1 + pick(6); n > 0; --n) {
      if (depth < 2 && pick(5) == 0) {
        Strings inner = function(depth + 1);
        inner[0] = ind + "    if (c" + std::to_string(pick(9)) + ") {\n";
        out.insert(out.end(), inner.begin(), inner.end());
      } else if (pick(8) == 0) {
        out.push_back("\n");
      } else {
        static const char* const stmts[] = {"x = 1;", "y = x + 2;", "return x;", "call();",
                                            "// note", "i++;"};
        out.push_back(ind + "    " + stmts[pick(6)] + "\n");
      }
    }
    out.push_back(ind + "}\n");
    return out;
  }

  Strings file() {
    Strings out;
    for (int n = 3 + pick(15); n > 0; --n) {
      Strings f = function();
      out.insert(out.end(), f.begin(), f.end());
      out.push_back("\n");
    }
    return out;
  }

  Strings repetitive() {
    static const char* const kinds[] = {"}\n", "\n", "{\n", "    x = 1;\n"};
    Strings out;
    for (int n = 400 + pick(400); n > 0; --n) out.push_back(kinds[pick(4)]);
    return out;
  }

  Strings edit(Strings s) {
    for (int n = 1 + pick(6); n > 0; --n) {
      int at = pick(static_cast<int>(s.size()) + 1);
      switch (pick(5)) {
        case 0: {  // insert a whole function with its blank line
          Strings f = function();
          f.push_back("\n");
          s.insert(s.begin() + at, f.begin(), f.end());
          break;
        }
        case 1:
          if (!s.empty()) {
            int len = std::min(1 + pick(5), static_cast<int>(s.size()) - std::min(at, static_cast<int>(s.size()) - 1));
            at = std::min(at, static_cast<int>(s.size()) - 1);
            s.erase(s.begin() + at, s.begin() + at + len);
          }
          break;
        case 2:
          if (at < static_cast<int>(s.size())) s[at] = "    changed" + std::to_string(pick(1000)) + "\n";
          break;
        case 3:
          s.insert(s.begin() + at, "    x = 1;\n");
          break;
        default:
          if (!s.empty()) {  // copy a few lines elsewhere
            int from = pick(static_cast<int>(s.size()));
            int len = std::min(1 + pick(4), static_cast<int>(s.size()) - from);
            Strings chunk(s.begin() + from, s.begin() + from + len);
            s.insert(s.begin() + at, chunk.begin(), chunk.end());
          }
      }
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

TEST(GitDiffTest, HistogramMatchesGitAndPatchesApply) {
  base::testutil::TempDir dir("vexa-diff");
  int same = 0, fellBack = 0, endsStripped = 0;
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    generator gen(seed);
    // From seed 61 on, files of a few lines repeated hundreds of times.
    Strings a = seed > 60 ? gen.repetitive() : gen.file();
    Strings b = gen.edit(a);
    writeFile(dir.path() + "/a", join(a));
    writeFile(dir.path() + "/b", join(b));
    std::vector<std::string_view> va(a.begin(), a.end()), vb(b.begin(), b.end());
    int fallbacks = 0;
    std::vector<Hunk> ours = lines(va, vb, &fallbacks);
    std::vector<Hunk> theirs = gitHunks(dir.path());
    if (fallbacks > 0) {
      ++fellBack;
    } else {
      // Stripping the common ends before each step can anchor a run on another copy of a
      // repeated line than git does; without the stripping the hunks are git's.
      std::vector<Hunk> outer = lines(va, vb, nullptr, false);
      EXPECT_EQ(::testing::PrintToString(outer), ::testing::PrintToString(theirs)) << "seed " << seed;
      same += ours == theirs;
      endsStripped += ours != theirs;
    }
    writeFile(dir.path() + "/f", join(a));
    writeFile(dir.path() + "/p", patchOf(a, b, ours));
    base::ProcessResult r = git(dir.path(), {"apply", "--unidiff-zero", "p"});
    ASSERT_EQ(r.exit_code, 0) << "seed " << seed << ": " << r.stderr_data;
    ASSERT_EQ(readFile(dir.path() + "/f"), join(b)) << "seed " << seed;
  }
  // Most pairs take the histogram path; the comparison above must not be vacuous.
  EXPECT_GT(same, 40) << "fell back: " << fellBack << ", inner strip: " << endsStripped;
  EXPECT_LT(endsStripped, 5);
  // The repetitive pairs reach Myers; for them only the patch is checked.
  EXPECT_GE(fellBack, 5);
}

// Myers on whole pairs, with and without the lines that have no match taken out first: as
// many changed lines both ways (the search is exact at these sizes), the same hunks when
// nothing was taken out, and git rebuilding the second file from the full diff's hunks.
TEST(GitDiffTest, MyersWithoutUnmatchedLinesStaysMinimalAndApplies) {
  base::testutil::TempDir dir("vexa-diff");
  int withDiscards = 0, without = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    generator gen(seed);
    Strings a, b;
    switch (seed % 3) {
      case 0: a = gen.repetitive(), b = gen.edit(a); break;          // few unmatched lines
      case 1: a = gen.file(), b = generator(seed + 1000).file(); break;  // unrelated
      default: a = gen.file(), b = gen.edit(gen.edit(a)); break;     // scattered edits
    }
    std::vector<std::string_view> va(a.begin(), a.end()), vb(b.begin(), b.end());
    auto [ia, ib] = Intern(va, vb);
    auto changes = [](const differ& d) {
      int n = 0;
      for (uint8_t f : d.da) n += f;
      for (uint8_t f : d.db) n += f;
      return n;
    };
    differ on(ia, ib), off(ia, ib);
    off.discard = false;
    on.myers(0, static_cast<int>(ia.size()), 0, static_cast<int>(ib.size()));
    off.myers(0, static_cast<int>(ia.size()), 0, static_cast<int>(ib.size()));
    EXPECT_EQ(changes(on), changes(off)) << "seed " << seed;
    if (on.discarded == 0) {
      ++without;
      EXPECT_EQ(::testing::PrintToString(on.hunks()), ::testing::PrintToString(off.hunks())) << "seed " << seed;
    } else {
      ++withDiscards;
    }
    std::vector<Hunk> ours = Lines(va, vb);
    writeFile(dir.path() + "/f", join(a));
    writeFile(dir.path() + "/p", patchOf(a, b, ours));
    base::ProcessResult r = git(dir.path(), {"apply", "--unidiff-zero", "p"});
    ASSERT_EQ(r.exit_code, 0) << "seed " << seed << ": " << r.stderr_data;
    ASSERT_EQ(readFile(dir.path() + "/f"), join(b)) << "seed " << seed;
  }
  EXPECT_GT(withDiscards, 20);
  EXPECT_GT(without, 3);
}

}  // namespace
}  // namespace vexa::diff
