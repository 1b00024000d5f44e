#pragma once

// Finding the emulation library's file for this system and processor: the path named by the
// environment, then the application's resources, the executable's folder and the per-user
// cache, and otherwise (outside a packaged application) a verified download into that cache.
// A library found this way runs native code: it is trusted by where it lies.

#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/json.h"
#include "base/timer.h"

namespace vexa::terminal::library {

inline constexpr std::string_view kLibrary = "libghostty-vt";
inline constexpr const char* kPathVariable = "VEXA_GHOSTTY_VT";
// A download ends after this, finished or not.
inline constexpr base::Duration kDownloadLimit = std::chrono::seconds(120);

struct File {
  std::string Name;
  std::string URL;
  std::string SHA256;  // 64 lower-case hexadecimal digits
};
BASE_JSON_FIELDS(File, (Name, "name"), (URL, "url"), (SHA256, "sha256"))

struct Library {
  std::string Name;
  std::map<std::string, File> Files;  // by system and processor, "linux-amd64"
  std::string Source;                 // the upstream revision; not read
};
BASE_JSON_FIELDS(Library, (Name, "name"), (Files, "files"), (Source, "source"))

struct Manifest {
  std::vector<Library> Libraries;
};
BASE_JSON_FIELDS(Manifest, (Libraries, "libraries"))

// The cached verified download: fetches url into path unless path already has the digest,
// within the stop token.
using Fetch = std::function<base::Status(std::stop_token, const std::string& url, const std::string& sha256,
                                         const std::string& path)>;

// What the lookup needs of the program around it.
struct Places {
  std::function<base::Result<std::string>()> Resources;   // the application's resources folder
  std::function<base::Result<std::string>()> Executable;  // the running executable's path
  std::function<std::string()> CacheHome;                 // the user's cache folder
  std::function<bool()> Packaged;                         // runs as a packaged application
  Fetch Download;
  std::string System, Arch;  // as the manifest names them: "linux", "amd64"
  base::Clock* clock = nullptr;          // for the download's time limit; null: the real ones
  base::Scheduler* scheduler = nullptr;
};

// This build's system and processor.
std::string ThisSystem();
std::string ThisArch();

// The path of the library, downloading it when that is the way to get it.
base::Result<std::string> Find(std::string_view manifest, const Places& places);

// <cache>/vexa/natives/<digest>/<name>: each version in a folder of its own.
base::Result<std::string> cachePath(const File& file, const Places& places);
base::Status download(const File& file, const std::string& path, const Places& places);

}  // namespace vexa::terminal::library
