#pragma once

// Self-update of an installed application: whether this build and installation can update
// themselves, the check against the signed manifest, and the installation of a newer version,
// which builds the new application folder beside the installed one and leaves a small helper
// to swap the folders once this process has ended.
//
// The installation layout on this platform: an application folder that holds the executable
// and, beside it, a file named "app-version" with the version of that folder's program (one
// line). A full package is a gzip-compressed tar of exactly one such folder.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "base/http/client.h"
#include "vexa/internal/update/update.h"

namespace vexa {

// "vexa: updates are not enabled for this build"
const base::Error& ErrUpdatesDisabled();

// Where manifests and packages come from.
class UpdateSource {
 public:
  virtual ~UpdateSource() = default;
  virtual base::Result<std::unique_ptr<update::Reader>> Manifest(std::stop_token ctx, bool pre) = 0;
  virtual base::Result<std::unique_ptr<update::Reader>> Open(std::stop_token ctx, const std::string& url) = 0;
};

class Update {
 public:
  std::string Version;
  std::string Notes;
  std::chrono::system_clock::time_point Date;  // zero when absent or unreadable

  // Downloads (a delta first, else the full package), verifies and stages the new version.
  base::Status Install(std::stop_token ctx, const std::function<void(int64_t done, int64_t total)>& progress = nullptr);

  update::Manifest manifest;
  std::string key;
  std::shared_ptr<UpdateSource> source;
  std::string current;
};

class UpdaterModule {
 public:
  bool Enabled();
  // None when the running version is current.
  base::Result<std::optional<Update>> Check(std::stop_token ctx);
};
extern UpdaterModule Updater;

// --- the engine, for the application's quit sequence and for tests -------------------------

// Replaces the feed when set (tests); none by default.
extern std::atomic<std::shared_ptr<UpdateSource>> updateSource;
extern std::atomic<bool> prereleases;

// The name of the file that gives an application folder's version.
inline constexpr const char* appVersionFile = "app-version";

// The installed application folder, or why there is none.
base::Result<std::string> installTarget();
// The executable's path relative to its application folder (its file name).
std::string executableName();

base::Result<std::optional<Update>> checkUpdate(std::stop_token ctx, UpdateSource& source, const std::string& key,
                                                const std::string& current, bool pre);
base::Status installUpdate(std::stop_token ctx, const update::Getter& fetch, const update::Manifest& m,
                           const std::string& key, const std::string& current, const std::string& target,
                           const std::function<void(int64_t, int64_t)>& progress);
// Moves the one new application folder into place once the process with this id has ended.
base::Status stageBundle(const std::string& work, const std::string& build, const std::string& target,
                         const std::string& want);
// The helper's script; its arguments: pid, pid's start time, target, new folder, work folder,
// executable name, then the application's arguments.
const char* updateHelperScript();
// Whether an update is staged; the helper's process id.
std::optional<int> pendingHelper();
// Kills the staged helper and removes its work folder (tests, and a second staging).
void dropPending();
bool relaunchUpdated();
void relaunchNow();
// The fetch of the update path: HTTPS, or HTTP to this machine.
base::Result<std::unique_ptr<update::Reader>> httpGet(std::stop_token ctx, const std::string& url);
// The client options of httpGet (tests add their certificate).
base::http::Options& updateClient();
// "localhost" exactly, or a loopback IP literal.
bool isLoopback(std::string_view host);

}  // namespace vexa
