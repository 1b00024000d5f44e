#pragma once

// Small fixtures shared by the test binaries: environment variables put back after a test,
// a scratch folder removed after it, and a fresh run of the test binary itself for code that
// reads its settings once per process.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/process.h"

extern char** environ;

namespace base::testutil {

// Sets (or, without a value, removes) one environment variable without freeing the list that
// another thread's getenv may be walking: setenv moves the list when it grows and frees the
// old one, and a test's window starts threads that read the environment (fontconfig loading
// its settings). Each change publishes a new list; the old lists and the strings stay alive
// for the rest of the process (a test changes few variables).
inline void SwapEnv(const std::string& name, const std::optional<std::string>& value) {
  // Never destroyed: code run at exit still reads the environment.
  static std::mutex& mu = *new std::mutex;
  static auto& lists = *new std::vector<std::unique_ptr<char*[]>>;
  static auto& strings = *new std::vector<std::unique_ptr<char[]>>;
  std::lock_guard lock(mu);
  std::vector<char*> next;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=') continue;
    next.push_back(*e);
  }
  if (value) {
    std::string entry = name + "=" + *value;
    auto text = std::make_unique<char[]>(entry.size() + 1);
    std::memcpy(text.get(), entry.c_str(), entry.size() + 1);
    next.push_back(text.get());
    strings.push_back(std::move(text));
  }
  next.push_back(nullptr);
  auto list = std::make_unique<char*[]>(next.size());
  std::copy(next.begin(), next.end(), list.get());
  environ = list.get();
  lists.push_back(std::move(list));
}

// Puts the named environment variables back as they were when they were first recorded.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(std::initializer_list<const char*> names) {
    for (const char* n : names) Save(n);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) SwapEnv(name, value);
  }

  // Records the variable's present value, unless it is recorded already.
  void Save(const std::string& name) {
    if (saved_.contains(name)) return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    SwapEnv(name, value);
  }
  void Unset(const std::string& name) {
    Save(name);
    SwapEnv(name, std::nullopt);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh private folder under $TMPDIR (or /tmp), removed with its contents at the end.
// When the folder cannot be made the test fails and stops there: with an empty path its
// files would land in the working folder.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "nuvi-test") {
    const char* root = std::getenv("TMPDIR");
    std::string tmpl = (root != nullptr && *root != '\0') ? root : "/tmp";
    if (tmpl.size() > 1 && tmpl.back() == '/') tmpl.pop_back();
    tmpl += "/";
    tmpl += prefix;
    tmpl += ".XXXXXX";
    if (::mkdtemp(tmpl.data()) != nullptr) {
      path_ = std::move(tmpl);
    } else {
      const std::string why = "mkdtemp " + tmpl + ": " + std::strerror(errno);
      ADD_FAILURE() << why;
      throw std::runtime_error(why);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  const std::string& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const {
    return std::filesystem::path(path_) / rel;
  }

 private:
  std::string path_;
};

// A home and XDG folders of their own below root, made now (the runtime folder private to
// the user): the "NAME=value" entries that point a program at them.
inline std::vector<std::string> HomeEnv(const std::string& root) {
  static constexpr std::pair<const char*, const char*> kDirs[] = {
      {"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
      {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "run"}};
  std::vector<std::string> out;
  for (const auto& [name, sub] : kDirs) {
    std::string dir = root + "/" + sub;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) ADD_FAILURE() << "mkdir " << dir << ": " << ec.message();
    out.push_back(std::string(name) + "=" + dir);
  }
  std::error_code ec;
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all, ec);
  return out;
}

// What RunSelf answers for a child that ended with 0 before its tests reported.
inline constexpr int kEndedUnreported = -2;

// Runs the tests matching `filter`, disabled ones included, in a fresh copy of this test
// binary, without a shell. The child's environment is this one with the variables named in
// `env_unset` removed, then the "NAME=value" entries of `env_add` set. Returns the child's
// exit code, or -1 when it could not start, was killed or took longer than `limit`, or
// kEndedUnreported; its output is printed when it does not end with 0.
inline int RunSelf(std::string_view filter, const std::vector<std::string>& env_add,
                   const std::vector<std::string>& env_unset = {},
                   std::chrono::seconds limit = std::chrono::minutes(2)) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry = *e;
    std::string_view name = entry.substr(0, entry.find('='));
    // A sharded parent must not shard the child away from its one test.
    bool drop = name == "GTEST_SHARD_INDEX" || name == "GTEST_TOTAL_SHARDS" ||
                name == "GTEST_SHARD_STATUS_FILE";
    for (const std::string& u : env_unset) drop = drop || name == u;
    if (!drop) env.emplace_back(entry);
  }

  base::ProcessSpec spec;
  spec.argv = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
               "--gtest_filter=" + std::string(filter)};
  spec.env = std::move(env);
  spec.env_add = env_add;
  spec.stdout_mode = base::ProcessOutput::kCapture;
  spec.stderr_mode = base::ProcessOutput::kToStdout;
  spec.stdout_limit = 1 << 20;
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), limit);

  auto r = base::RunProcess(spec);
  if (!r) {
    std::fprintf(stderr, "RunSelf %s: %s\n", std::string(filter).c_str(),
                 r.error().Message().c_str());
    return -1;
  }
  const int code = r->timed_out ? -1 : r->exit_code;
  // A child that ends with 0 before the test framework's summary (a forced exit, say) would
  // pass whatever its tests had found.
  if (code == 0 && !r->stdout_truncated && r->stdout_data.find("[  PASSED  ]") == std::string::npos) {
    std::fprintf(stderr, "RunSelf %s: exit status 0 before the tests reported\n%s\n", std::string(filter).c_str(),
                 r->stdout_data.c_str());
    return kEndedUnreported;
  }
  if (code != 0) {
    base::Status st = r->ExitStatus();
    const std::string why = r->timed_out ? "timed out" : st ? "exit status 0" : st.error().Message();
    std::fprintf(stderr, "RunSelf %s: %s\n%s\n", std::string(filter).c_str(), why.c_str(),
                 r->stdout_data.c_str());
  }
  return code;
}

// Whether the tests run in CI (CI set and not empty): there a test that needs a tool or a
// display it cannot get fails instead of skipping.
inline bool InCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

// Polls ok every 5 ms until it holds or wait has passed; its last answer is the result.
inline bool Eventually(const std::function<bool()>& ok,
                       std::chrono::milliseconds wait = std::chrono::seconds(10)) {
  for (auto until = std::chrono::steady_clock::now() + wait;
       std::chrono::steady_clock::now() < until;) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ok();
}

// A figure of /proc/self/status in bytes ("VmRSS" resident now, "VmHWM" its peak); -1 when
// missing.
inline int64_t StatusBytes(std::string_view key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t kib = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    std::string_view l(line);
    if (l.starts_with(key) && l.size() > key.size() && l[key.size()] == ':') {
      kib = std::strtoll(line + key.size() + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kib < 0 ? -1 : kib * 1024;
}

// The peak resident memory of this process starts again from what is resident now.
inline void ResetPeakResident() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Whether this build runs under AddressSanitizer, whose allocator keeps freed blocks resident
// for a while (up to 256 MiB) and pads every block.
inline constexpr bool AddressSanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// One heap allocation the optimiser cannot leave out, for the probe that shows an allocation
// counter counts: a new-expression whose pointer goes nowhere may be elided even where
// operator new is replaced; a direct call whose result is kept in a volatile is not.
inline void OpaqueAllocation() {
  static void* volatile kept;
  kept = ::operator new(1);
  ::operator delete(kept);
}

}  // namespace base::testutil
