/*
 * Resolves one manifest entry to a file path for the platform named in Places. Find returns the
 * first candidate that exists, and cachePath gives both the last folder searched and the target
 * that download writes to, so a file downloaded once is found by the next lookup. Places supplies
 * everything that depends on the running program, apart from the environment variable.
 */
#include "vexa/plugins/terminal/internal/library/natives.h"

#include <cstdlib>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/log.h"
#include "base/task.h"

namespace vexa::terminal::library {

std::string ThisSystem() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

std::string ThisArch() {
#if defined(__aarch64__)
  return "arm64";
#else
  return "amd64";
#endif
}

base::Result<std::string> cachePath(const File& file, const Places& places) {
  std::string home = places.CacheHome ? places.CacheHome() : std::string();
  // A relative folder is refused as well, so the cache never depends on the working directory.
  if (home.empty() || home[0] != '/') {
    return base::Err(base::Error("terminal: the user's cache folder is unknown: neither $XDG_CACHE_HOME nor $HOME is set"));
  }
  return base::filepath::Join({home, "vexa", "natives", file.SHA256, file.Name});
}

base::Status download(const File& file, const std::string& path, const Places& places) {
  if (file.URL.empty() || file.SHA256.empty()) {
    return base::Err(base::Errorf("terminal: no download of %s for %s/%s", file.Name, places.System, places.Arch));
  }
  base::Logf("terminal: downloading %s into %s", file.URL, base::filepath::Dir(path));
  // The empty stop token can never be stopped, so only the time limit ends the fetch early.
  base::Deadline limit(std::stop_token{}, kDownloadLimit, places.clock ? *places.clock : base::SystemClock(),
                       places.scheduler ? *places.scheduler : base::SystemScheduler());
  base::Status st = places.Download
                        ? places.Download(limit.get_token(), file.URL, file.SHA256, path)
                        : base::Status(base::Err(base::Error("this build has no downloader")));
  if (!st) return base::Err(base::Errorf("terminal: downloading %s: %w", file.Name, st.error()));
  return base::Ok();
}

base::Result<std::string> Find(std::string_view text, const Places& places) {
  // This returns before the manifest is parsed, so the variable works even with a manifest that
  // does not parse. A variable set to nothing counts as unset.
  if (const char* v = std::getenv(kPathVariable); v != nullptr && *v != '\0') return std::string(v);

  Manifest m;
  TRY(base::json::Unmarshal(text, m));
  const std::string platform = places.System + "-" + places.Arch;
  // Points into m, which lives until Find returns.
  const File* file = nullptr;
  for (const Library& l : m.Libraries) {
    // A matching library without this platform does not end the search: a later entry of the same
    // name may still have it.
    if (l.Name != kLibrary) continue;
    if (auto it = l.Files.find(platform); it != l.Files.end()) {
      file = &it->second;
      break;
    }
  }
  if (file == nullptr) return base::Err(base::Errorf("terminal: %s has no build for %s", kLibrary, platform));

  std::vector<std::string> folders;
  if (places.Resources) {
    // A place that fails or is empty is skipped, not reported.
    if (auto r = places.Resources(); r && !r->empty()) folders.push_back(*r);
  }
  if (places.Executable) {
    if (auto e = places.Executable(); e && !e->empty()) folders.push_back(base::filepath::Dir(*e));
  }
  auto cached = cachePath(*file, places);
  if (cached) folders.push_back(base::filepath::Dir(*cached));

  for (const std::string& dir : folders) {
    std::string candidate = base::filepath::Join({dir, file->Name});
    if (base::Lstat(candidate)) return candidate;
  }
  if (places.Packaged && places.Packaged()) {
    return base::Err(base::Errorf("terminal: %s is missing from the app: build it with vexa build", file->Name));
  }
  // An unknown cache folder becomes an error only here, once the file is needed from a download.
  if (!cached) return base::Err(cached.error());
  TRY(download(*file, *cached, places));
  return *cached;
}

}  // namespace vexa::terminal::library
