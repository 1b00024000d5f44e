#pragma once

// Optional outside programs: found also where a desktop application's search path does not
// reach, and run with a time limit and a cap on their output.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "base/once.h"
#include "internal/childproc/childproc.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {

// Where programs are looked for. Only absolute folders are searched: "." or an empty entry
// would run a program planted in the working folder.
struct toolPlaces {
  std::string path;   // the process's search path
  std::string home;   // for ~/.nix-profile/bin
  std::string shell;  // the login shell asked for its search path
  std::vector<std::string> fixed = {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin",
                                    "", "/run/current-system/sw/bin"};  // "" is home's nix bin
};

// The places of this process's environment.
toolPlaces processPlaces();

// A cache of program lookups. A miss is cached too: a program installed later is found
// only by a new cache (the app restarts).
class toolCache {
 public:
  // places is called on each search, so the process environment is read when needed.
  explicit toolCache(std::function<toolPlaces()> places = processPlaces) : places_(std::move(places)) {}

  std::string Tool(const std::string& name);
  // How many searches ran (hits of the cache do not search).
  int searches() const;

 private:
  std::vector<std::string> loginDirs(const toolPlaces& p);

  std::function<toolPlaces()> places_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> paths_;
  int searches_ = 0;
  base::Once loginOnce_;
  std::vector<std::string> login_;
};

// The process-wide cache.
toolCache& tools();

// The full path of an outside program, "" when none is found.
std::string Tool(const std::string& name);

// Whether path names a non-folder with any execute bit.
bool isExec(const std::string& path);

// The folders of a search path text, absolute ones only.
std::vector<std::string> searchDirs(std::string_view list);

// What a run gave: output (possibly partial) and the error, if any.
struct ToolOutput {
  std::string out;
  std::optional<base::Error> err;
  std::string errText;  // the start of its standard error, when it ran
};

inline constexpr int64_t toolStderrLimit = 4096;

// Runs a program found by Tool under a 20-second limit within ctx, keeping at most limit
// bytes of its output. Never call it on the UI thread.
ToolOutput run(const kelvo::childproc::Context& ctx, int64_t limit, const std::string& name,
               const std::vector<std::string>& args);
// The same with a chosen cache and time limit.
ToolOutput runWith(toolCache& cache, const kelvo::childproc::Context& ctx, int64_t limit,
                   const std::string& name, const std::vector<std::string>& args,
                   base::Duration timeout);


}  // namespace dravo::preview
