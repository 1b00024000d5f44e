/*
 * Resolves a folder name to a path. Path first looks for an override set on the app, then asks
 * defaultPath, which works from the XDG folders, the environment or the executable's location and
 * says whether the folder should be created. Only Path creates anything, and only for defaults
 * marked that way.
 */
#include "vexa/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/textutil.h"
#include "base/xdg.h"

namespace vexa {

namespace {

const std::string& startDir() {
  static const std::string d = [] {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
  }();
  return d;
}
// Forces the working folder to be recorded during start-up; otherwise the first exePath call would
// record whatever folder was current by then.
[[maybe_unused]] const std::string& startDirAtInit = startDir();

base::Result<std::string> exePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return base::Err("cannot find executable path");
  std::string s = p.string();
  if (s.starts_with("./")) s = s.substr(2);
  // A relative link target is taken from the start folder, not the current one, which may have
  // changed since.
  if (!s.starts_with("/")) s = base::filepath::Join({startDir(), s});
  return s;
}

}  // namespace

std::string userDir(const std::string& home, const PathName& name) {
  // The folders the person's desktop names in its user-dirs file, else the usual English names.
  std::string kind = name == "downloads" ? "DOWNLOAD" : base::text::ToUpperASCII(name);
  if (std::string dir = base::xdg::UserDir(kind, home); !dir.empty()) return dir;
  std::string n = name;
  if (!n.empty()) n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
  return base::filepath::Join({home, n});
}

std::string resourcesDir(const std::string& exe, const std::string& wd) {
  std::error_code ec;
  auto resolved = std::filesystem::canonical(exe, ec);
  // Resolving links finds the real program behind a symlink; if that fails, as for a path that
  // doesn't exist, the path is used as given.
  std::filesystem::path dir = (ec ? std::filesystem::path(exe) : resolved).parent_path();
  if (dir.filename() == "MacOS" && dir.parent_path().filename() == "Contents") {
    return (dir.parent_path() / "Resources").string();
  }
  auto d = dir;
  // Three levels reach the build folder from the executable's own: in "/tmp/go-build1234/b001/exe"
  // the steps see "exe", "b001" and "go-build1234". The bare name "go-build" has 8 characters and
  // doesn't match.
  for (int i = 0; i < 3 && !d.empty(); i++) {
    std::string n = d.filename().string();
    if (n.starts_with("go-build") && n.size() > 8) return base::filepath::Join({wd, "resources"});
    // The root is its own parent, so climbing further would go nowhere.
    if (d == d.parent_path()) break;
    d = d.parent_path();
  }
  return dir.string();
}

base::Result<defaultPathResult> defaultPath(const PathName& name) {
  std::string home = base::xdg::Home();
  std::string app = App().Name();
  if (name == "home") return defaultPathResult{home, false};
  if (name == "exe") {
    auto exe = TRY(exePath());
    return defaultPathResult{exe, false};
  }
  if (name == "appData" || name == "userData" || name == "cache") {
    std::string root = name == "cache" ? base::xdg::CacheHome() : base::xdg::ConfigHome();
    if (root.empty() || root[0] != '/') return base::Err("vexa: the user's configuration and cache folders are unknown: $HOME is not set");
    // This root is shared with other programs, so it is not marked for creation; the app's own
    // folder inside it is.
    if (name == "appData") return defaultPathResult{root, false};
    return defaultPathResult{base::filepath::Join({root, app}), true};
  }
  // On Linux logs are state, kept beside the other per-user state of the program.
  if (name == "logs") return defaultPathResult{base::filepath::Join({base::xdg::StateHome(), app, "logs"}), true};
  if (name == "temp") {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return defaultPathResult{(t != nullptr && *t != '\0') ? std::string(t) : std::string("/tmp"), false};
  }
  if (name == "resources") {
    auto exe = TRY(exePath());
    std::error_code ec;
    auto wd = std::filesystem::current_path(ec);
    return defaultPathResult{resourcesDir(exe, ec ? std::string() : wd.string()), false};
  }
  if (name == "desktop" || name == "documents" || name == "downloads" || name == "music" || name == "pictures" ||
      name == "videos") {
    return defaultPathResult{userDir(home, name), false};
  }
  return base::Err(base::Errorf("vexa: unknown path %q", name));
}

base::Result<std::string> Path(const PathName& name) {
  // An override is returned as it stands and never created; an empty one counts as none.
  if (auto o = App().pathOverride(name); o && !o->empty()) return *o;
  auto d = TRY(defaultPath(name));
  // The application's own folders hold private state: made for the person only.
  if (d.create) TRY(base::MkdirAllPrivate(d.dir));
  return d.dir;
}

}  // namespace vexa
