/*
 * Picks the emulation library for this program and loads it at most once. Load() reads the
 * embedded manifest, lets library::Find() choose a path using programPlaces(), and hands that path
 * to vt::Load(); the first error among these steps is kept for later callers. The download
 * function is shared state behind a mutex, and Load() copies it during its single run, so
 * setDownloader() must come before that to have an effect on loading.
 */
#include "vexa/plugins/terminal/load.h"

#include <mutex>
#include <optional>

#include "base/embed.h"
#include "base/xdg.h"
#include "vexa/app.h"
#include "vexa/internal/download/download.h"
#include "vexa/paths.h"
#include "vexa/plugins/terminal/internal/vt/lib.h"

namespace vexa::terminal {

const base::embed::FS& embeddedFiles();

namespace {

std::mutex& fetchMu() {
  static std::mutex mu;
  return mu;
}
// The framework's cached verified download, unless a test or the program set another.
library::Fetch& fetcher() {
  static library::Fetch f = [](std::stop_token stop, const std::string& url, const std::string& sha256,
                               const std::string& path) {
    download::File file;
    file.URL = url;
    file.SHA256 = sha256;
    return download::Cached(stop, file, path);
  };
  return f;
}

}  // namespace

void setDownloader(library::Fetch fetch) {
  std::lock_guard lock(fetchMu());
  fetcher() = std::move(fetch);
}

library::Places programPlaces() {
  library::Places p;
  p.Resources = [] { return vexa::Path("resources"); };
  p.Executable = [] { return vexa::Path("exe"); };
  p.CacheHome = [] { return base::xdg::CacheHome(); };
  p.Packaged = [] { return vexa::packageInfo().has_value(); };
  {
    std::lock_guard lock(fetchMu());
    // A copy is taken, so a download runs without the lock and a later setDownloader() leaves
    // these places as they are.
    p.Download = fetcher();
  }
  p.System = library::ThisSystem();
  p.Arch = library::ThisArch();
  return p;
}

base::Status Load() {
  static std::once_flag once;
  static std::optional<base::Error> err;
  // Concurrent first callers wait here until the attempt ends, which is why err can be read below
  // without a lock.
  std::call_once(once, [] {
    auto manifest = embeddedFiles().Read("natives.json");
    base::Result<std::string> path = manifest ? library::Find(*manifest, programPlaces())
                                              : base::Result<std::string>(base::Err(manifest.error()));
    base::Status st = path ? vt::Load(*path) : base::Status(base::Err(path.error()));
    if (!st) err = st.error();
  });
  if (err) return base::Err(*err);
  return base::Ok();
}

}  // namespace vexa::terminal
