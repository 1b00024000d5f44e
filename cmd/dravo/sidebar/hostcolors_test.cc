// Machine colours and the names addresses suggest.

#include "cmd/dravo/sidebar/hostcolors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/dravo/settings/settings.h"

namespace dravo::app {
namespace {

host named(const std::string& name, const std::string& chosen = "") {
  host h;
  h.name = name;
  h.cfg.Color = chosen;
  return h;
}

TEST(HostColors, DerivedFromTheNameUnlessChosen) {
  // The wanted colours depend on both the hash and the order of settings::HostColors, so
  // reordering that list breaks these rows.
  struct row {
    std::string name, chosen, want;
  } rows[] = {
      {"devbox", "", "blue"}, {"DevBox", "", "blue"}, {"mini", "", "amber"}, {"pi", "", "amber"},
      {"studio", "", "green"}, {"a", "", "teal"},     {"devbox", "pink", "pink"},
  };
  for (const auto& r : rows) EXPECT_EQ(hostColorName(named(r.name, r.chosen)), r.want) << r.name;
}

// The hash is FNV-1a as anyone computes it: Python gives the same colour for every name.
TEST(HostColors, TheHashIsFnv1aAsPythonComputesIt) {
  auto python = base::LookPath("python3");
  if (!python) {
    // Without Python the comparison is skipped on a developer's machine but fails under CI, so it
    // can't drop out there unnoticed.
    if (base::testutil::InCI()) FAIL() << "python3 is needed for this comparison";
    GTEST_SKIP() << "python3 not found";
  }
  // Two names are edge cases: the empty one hashes no bytes at all, and in "ünï" the script's
  // bytes.lower() changes ASCII letters only, as ToLowerASCII does.
  const std::vector<std::string> names = {"devbox", "Build-01", "x", "gpu-box-7", "ünï", "", "a.b.c", "Studio"};
  std::string input;
  for (const auto& n : names) input += n + "\n";
  base::ProcessSpec spec;
  // split leaves an empty piece after the last newline, which [:-1] drops, while the empty name in
  // the middle stays a line of its own. The 8 must equal the size of settings::HostColors.
  spec.argv = {*python, "-c",
               "import sys\n"
               "for line in sys.stdin.buffer.read().split(b'\\n')[:-1]:\n"
               "    h = 2166136261\n"
               "    for b in line.lower():\n"
               "        h = ((h ^ b) * 16777619) & 0xffffffff\n"
               "    print(h % 8)\n"};
  spec.stdin_data = input;
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->Success()) << run->stderr_data;
  std::vector<std::string> want;
  // Here j is the newline that ends the number starting at i. print ends each number with one, so
  // find has something to hit on each pass.
  for (size_t i = 0, j; i < run->stdout_data.size(); i = j + 1) {
    j = run->stdout_data.find('\n', i);
    want.push_back(std::string(settings::HostColors[std::stoul(run->stdout_data.substr(i, j - i))]));
  }
  // The loop below indexes want by the position in names, so the sizes must agree first.
  ASSERT_EQ(want.size(), names.size());
  for (size_t k = 0; k < names.size(); k++) EXPECT_EQ(hostColorName(named(names[k])), want[k]) << names[k];
}

TEST(HostColors, ThisMachineIsMutedAndOthersTakeTheirVariant) {
  for (bool dark : {false, true}) {
    palette pal;
    pal.dark = dark;
    pal.textMuted = vexa::ui::Hex("#777777");
    EXPECT_EQ(hostColor(pal, named("")), pal.textMuted) << "this machine, even with a colour";
    const auto& blue = hostColors().at("blue");
    EXPECT_EQ(hostColor(pal, named("devbox")), dark ? blue.second : blue.first);
    const auto& green = hostColors().at("green");
    EXPECT_EQ(linkUp(pal), dark ? green.second : green.first);
  }
}

TEST(HostColors, AnUnknownNameIsLabelledPink) {
  EXPECT_EQ(colorLabel("teal"), dravo::locales::ColorTeal());
  EXPECT_EQ(colorLabel("mauve"), dravo::locales::ColorPink());
}

TEST(HostNames, WhatAnAddressSuggests) {
  // An IP address is cut at its first dot like a domain name, the underscore is dropped, and
  // "@:/." leaves nothing, so it gets the fallback.
  struct row {
    const char* addr;
    const char* want;
  } rows[] = {
      {"me@devbox:22", "devbox"},
      {"ssh://Me@Build-01:22/x", "build-01"},
      {"wsl://Ubuntu-22.04", "ubuntu-22"},
      {"10.0.0.5", "10"},
      {"  gpu_box  ", "gpubox"},
      {"@:/.", "devbox"},
      {"", "devbox"},
  };
  for (const auto& r : rows) EXPECT_EQ(defaultHostName(r.addr), r.want) << r.addr;
}

}  // namespace
}  // namespace dravo::app
