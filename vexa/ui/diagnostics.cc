// Diagnostics: misuse stops the program; duplicate keys are reported once per element id.

#include "vexa/ui/diagnostics.h"

#include <backtrace.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

constexpr size_t maxWarnings = 50;
constexpr int maxFrames = 32;

// The program's own debug information, read on first use; a build without it finds no site.
backtrace_state* stackState() {
  static backtrace_state* st = backtrace_create_state(nullptr, 1, [](void*, const char*, int) {}, nullptr);
  return st;
}

// Frames of the toolkit itself, of the compiler's and system's libraries (std::function's
// invoker among them) and of the test harness say nothing about who built the element. The
// toolkit's own tests build as a program would, so their files count as callers. A name may
// be relative to the build folder (a shared compiler cache writes them so).
bool outsideToolkit(std::string_view file) {
  if (file.empty() || file.starts_with("/usr/")) return false;
  if (file.find("/googletest/") != std::string_view::npos || file.find("/gtest/") != std::string_view::npos ||
      file.find("/gmock/") != std::string_view::npos || file.find("/base/testutil/") != std::string_view::npos) {
    return false;
  }
  size_t slash = file.rfind('/');
  std::string_view dir = file.substr(0, slash);
  if (!(dir.ends_with("/vexa/ui") || dir == "vexa/ui")) return true;
  return file.ends_with("_test.cc");
}

struct siteWalk {
  std::string site;
  int frames = 0;
};

}  // namespace

void fail(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

std::string engine::callSite() const {
  backtrace_state* st = stackState();
  if (!st) return std::string();
  siteWalk walk;
  // Skip this function's own frame; the toolkit frames above it are skipped by their file.
  backtrace_full(
      st, 1,
      [](void* data, uintptr_t, const char* file, int line, const char* function) -> int {
        auto* w = static_cast<siteWalk*>(data);
        if (++w->frames > maxFrames) return 1;
        if (!function || !file || !outsideToolkit(file)) return 0;
        w->site = std::string(file) + ":" + std::to_string(line);
        return 1;
      },
      [](void*, const char*, int) {}, &walk);
  return walk.site;
}

void engine::duplicateKey(uint64_t id, const ElementKey& key) {
  if (dupKeys.contains(id)) return;
  dupKeys.insert(id);
  std::string msg = "ui: two elements under one parent have the key " + key.literal() +
                    ", and share one state: give each a key of its own";
  std::string site = callSite();
  if (!site.empty()) msg += " (" + site + ")";
  base::Log(msg);
  if (warnings.size() >= maxWarnings) warnings.erase(warnings.begin());
  warnings.push_back(std::move(msg));
  insp.changed = true;
}

}  // namespace vexa::ui
