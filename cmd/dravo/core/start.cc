// Process start: the version line, finding kelvo and starting its daemon, runApp with the
// framework's listeners and the ready work, and the small start-up services.

#include "cmd/dravo/core/start.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "base/file.h"
#include "base/filepath.h"
#include "base/log.h"
#include "base/process.h"
#include "base/textutil.h"
#include "base/xdg.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/icons.h"
#include "cmd/dravo/settings/kelvoconf.h"
#include "cmd/dravo/settings/kelvotheme.h"
#include "internal/config/loader.h"
#include "internal/config/startup.h"
#include "internal/dravo/cli/cli.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/pprof/pprof.h"
#include "internal/memtrim/memtrim.h"
#include "internal/serverscope/serverscope.h"
#include "internal/session/socket.h"
#include "internal/session/tables.h"
#include "quilan/core/core.h"
#include "vexa/app.h"
#include "vexa/plugins/updater/native/window.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/launch.h"
#include "vexa/modules.h"
#include "vexa/plugins.h"
#include "vexa/paths.h"
#include "vexa/tray.h"
#include "vexa/ui/textsys.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

std::string& foundKelvo() {
  static std::string* p = new std::string;
  return *p;
}

bool absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

}  // namespace

const std::string& kelvoPath() { return foundKelvo(); }

std::string localeTag(const std::string& language) { return language == "system" ? std::string() : language; }

// --- Finding kelvo -------------------------------------------------------------------------

bool isExec(const std::string& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::vector<std::string> splitPath(std::string_view out) {
  std::string_view t = base::text::TrimSpace(out);
  if (t.empty()) return {};
  std::vector<std::string> dirs;
  for (auto part : base::text::Split(t, ':')) dirs.emplace_back(part);
  return dirs;
}

std::vector<std::string> loginPath() {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') return {};
  base::ProcessSpec spec;
  spec.argv = {shell, "-lc", "printf %s \"$PATH\""};
  spec.stdout_mode = base::ProcessOutput::kCapture;
  spec.stderr_mode = base::ProcessOutput::kDiscard;
  spec.stdout_limit = 64 << 10;
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(3));
  auto r = base::RunProcess(spec);
  if (!r || r->timed_out || !r->Success() || r->stdout_truncated) return {};
  return splitPath(r->stdout_data);
}

std::string absoluteExe(std::string_view exe, std::string_view startDir) {
  std::string e(exe);
  if (e.starts_with("./")) e.erase(0, 2);
  if (e.empty() || absolute(e)) return e;
  return base::filepath::Join({startDir, e});
}

kelvoSearch programSearch() {
  kelvoSearch in;
  // The executable as it was invoked; symbolic links are not resolved.
  if (const char* exe = reinterpret_cast<const char*>(::getauxval(AT_EXECFN)); exe != nullptr) in.exe = exe;
  static const std::string start = [] {
    std::error_code ec;
    auto wd = std::filesystem::current_path(ec);
    return ec ? std::string() : wd.string();
  }();
  in.startDir = start;
  if (const char* p = std::getenv("PATH")) in.path = p;
  in.home = base::xdg::Home();
  in.loginPath = loginPath;
  return in;
}

base::Result<std::string> findKelvo(const std::string& flag, const kelvoSearch& in) {
  if (!flag.empty()) return flag;
  // Only absolute candidates: a relative one would name a program of whatever folder the
  // app happens to run in.
  auto candidate = [](std::string_view dir) -> std::optional<std::string> {
    if (!absolute(dir)) return std::nullopt;
    std::string p = base::filepath::Join({dir, "kelvo"});
    if (isExec(p)) return p;
    return std::nullopt;
  };
  if (std::string exe = absoluteExe(in.exe, in.startDir); absolute(exe)) {
    std::string dir = base::filepath::Dir(exe);
    if (auto p = candidate(dir)) return *p;
    if (auto p = candidate(base::filepath::Join({dir, "..", "Resources"}))) return *p;
  }
  for (auto dir : base::text::Split(in.path, ':')) {
    if (auto p = candidate(dir)) return *p;
  }
  if (in.loginPath) {
    for (const auto& dir : in.loginPath()) {
      if (auto p = candidate(dir)) return *p;
    }
  }
  std::vector<std::string> fixed{"/opt/homebrew/bin", "/usr/local/bin"};
  for (const char* rel : {".local/bin", "go/bin", ".nix-profile/bin"}) {
    if (absolute(in.home)) fixed.push_back(base::filepath::Join({in.home, rel}));
  }
  for (const auto& dir : fixed) {
    if (auto p = candidate(dir)) return *p;
  }
  return base::Err(base::Error(
      "kelvo was not found. Install kelvo, or set DRAVO_KELVO to the path of the kelvo program"));
}

base::Status ensureDaemon(const std::string& path) {
  TRY(kelvo::session::CheckSocketEnv());
  if (kelvo::session::IsDaemonRunning()) return base::Ok();
  base::ProcessSpec spec;
  spec.argv = {path, "start-server"};
  spec.stdout_mode = base::ProcessOutput::kCapture;
  spec.stderr_mode = base::ProcessOutput::kToStdout;
  spec.stdout_limit = 64 << 10;
  // A start that hangs would hold the dial for ever; a minute is far beyond a real start.
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::minutes(1));
  auto r = base::RunProcess(spec);
  base::Status ran = r ? r->ExitStatus() : base::Status(base::Err(r.error()));
  if (r && r->timed_out) ran = base::Err(base::Error("it did not finish within a minute"));
  if (ran) return base::Ok();
  // Another start may have won the race.
  if (kelvo::session::IsDaemonRunning()) return base::Ok();
  std::string out = r ? std::string(base::text::TrimSpace(r->stdout_data)) : std::string();
  return base::Err(base::Errorf("the kelvo daemon did not start: %v: %s", ran.error(), out));
}

std::optional<std::string> bundleOf(std::string_view exe) {
  constexpr std::string_view mark = ".app/Contents/MacOS/";
  size_t at = exe.find(mark);
  if (at == std::string_view::npos) return std::nullopt;
  return std::string(exe.substr(0, at + 4));
}

bool wantsReopen(int argc, bool stdinTerminal) { return argc <= 1 && stdinTerminal; }

// --- Start-up services ---------------------------------------------------------------------

void servePprof() {
  const char* addr = std::getenv("DRAVO_PPROF");
  if (addr == nullptr || *addr == '\0') return;
  pprof::Start(addr);
}

namespace {

std::atomic<bool> fontsOK{false};

// Registers the app's font files of one folder; whether one registered.
bool registerFonts(const std::string& dir) {
  std::error_code ec;
  bool any = false;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (!name.ends_with(".ttf") || name.find("NerdFontMono-") == std::string::npos) continue;
    auto data = base::ReadRegularFile(e.path().string(), 64 << 20);
    if (!data) continue;
    if (vexa::ui::RegisterFont(std::move(*data), std::string(appFont))) any = true;
  }
  return any;
}

// Removes the save temporaries that a killed save of the app (or of kelvo) left beside the
// files they save: the settings file, kelvo's configuration and the app's own state.
void sweepSaveTemps() {
  std::set<std::string> dirs = {base::filepath::Dir(settings::ConfigPath()), base::filepath::Dir(settings::Target()),
                                proto::Dir()};
  if (auto cfg = kelvo::config::GetConfigPath()) {
    dirs.insert(base::filepath::Dir(*cfg));
    std::error_code ec;
    auto real = std::filesystem::canonical(*cfg, ec);
    if (!ec) dirs.insert(base::filepath::Dir(real.string()));
  }
  for (const std::string& d : dirs) base::RemoveStaleSaveTemps(d);
}

}  // namespace

void loadFonts() {
  std::vector<std::string> dirs;
  if (auto res = vexa::Path("resources"); res) dirs.push_back(base::filepath::Join({*res, "fonts"}));
  std::error_code ec;
  if (auto wd = std::filesystem::current_path(ec); !ec) dirs.push_back((wd / "resources" / "fonts").string());
  for (const auto& d : dirs) {
    if (registerFonts(d)) {
      fontsOK = true;
      return;
    }
  }
}

bool fontsLoaded() { return fontsOK.load(); }

const std::set<std::string>& monoFamilies() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    for (const auto& f : vexa::ui::FontFamilies()) {
      if (f.Monospaced) out.insert(base::text::ToLowerASCII(f.Name));
    }
    return out;
  }();
  return names;
}

std::string usableFamily(std::string_view list) {
  for (auto part : base::text::Split(list, ',')) {
    std::string_view p = base::text::TrimSpace(part);
    if (p.empty()) continue;
    if (p == "monospace") return std::string(p);
    std::string lower = base::text::ToLowerASCII(p);
    if (lower == base::text::ToLowerASCII(appFont)) {
      if (fontsLoaded()) return std::string(appFont);
      continue;
    }
    if (monoFamilies().contains(lower)) return std::string(p);
  }
  return {};
}

// --- The command-line tool -----------------------------------------------------------------

std::vector<std::string> cliLinks() {
  return {"/usr/local/bin/kelvo", "/opt/homebrew/bin/kelvo", base::filepath::Join({base::xdg::Home(), ".local/bin/kelvo"})};
}

std::string cliInstalled() {
  for (const auto& p : cliLinks()) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(p, ec);
    if (!ec) return p + " → " + proto::ShortDir(target.string());
  }
  return {};
}

// The link goes to ~/.local/bin, the person's own folder on the search path: this desktop
// has no osascript to ask an administrator for /usr/local/bin. A file there that is not a
// link, or a link to something other than a kelvo, is the person's own and stays.
base::Result<std::string> linkCLI(const std::string& kelvo, const std::string& home) {
  if (!absolute(home)) return base::Err(base::Error("the home folder is not known"));
  const std::string dir = base::filepath::Join({home, ".local/bin"});
  const std::string target = base::filepath::Join({dir, "kelvo"});
  // The executable found at start may be this very entry: it is installed already, and
  // replacing it would destroy it or point it at itself.
  {
    namespace fs = std::filesystem;
    std::error_code e1, e2;
    fs::path k(kelvo);
    auto kdir = fs::weakly_canonical(k.parent_path(), e1);
    auto tdir = fs::weakly_canonical(dir, e2);
    if (!e1 && !e2 && kdir == tdir && k.filename() == "kelvo") return dir;
  }
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return base::Err(base::Errorf("%s is not a link; it stays", target));
    std::error_code ec;
    auto old = std::filesystem::read_symlink(target, ec);
    if (ec || old.filename() != "kelvo") return base::Err(base::Errorf("%s leads elsewhere; it stays", target));
  }
  TRY(base::MkdirAll(dir, 0755));
  const std::string tmp = target + ".tmp-" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  int rc;
  do {
    rc = ::symlink(kelvo.c_str(), tmp.c_str());
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return base::Err(base::PathErr("symlink", tmp, errno));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return base::Err(base::LinkErr("rename", tmp, target, e));
  }
  return dir;
}

void App::installCLI() {
  std::error_code ec;
  auto abs = std::filesystem::absolute(cli::Kelvo(), ec);
  if (ec) {
    toast(ec.message());
    return;
  }
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, kelvo = abs.lexically_normal().string(), home = base::xdg::Home()] {
    auto linked = linkCLI(kelvo, home);
    if (!linked) base::Logf("dravo: install the command line tool: %v", linked.error());
    auto self = weak.lock();
    if (!self) return;
    self->update([self, linked] {
      self->toast(linked ? loc::CliInstalledIn(proto::ShortDir(*linked)) : loc::CliInstallFailed());
    });
  });
}

// --- runApp --------------------------------------------------------------------------------

namespace {

// How long the quit waits for background work that was asked to stop.
constexpr base::Duration quitTaskWait = std::chrono::seconds(5);

}  // namespace

int runApp(appDeps deps) {
  servePprof();
  kelvo::memtrim::SetMinExcess(4 << 20);
  if (const char* pane = std::getenv("KELVO_PANE_ID"); pane != nullptr && *pane != '\0') {
    ::unsetenv("KELVO_SESSION");
    ::unsetenv("KELVO_PANE_ID");
    ::unsetenv("KELVO_WINDOW");
  }
  if (!vexa::App().RequestSingleInstanceLock()) return 0;
  if (!deps.later) deps.later = std::make_unique<Later>();
  // The updater with its native prompt: once per process (tests start the app again).
  static std::once_flag updater;
  std::call_once(updater, [] { vexa::Use({vexa::updater::native::Plugin()}); });
  std::function<void(App&)> ready = std::move(deps.ready);
  std::shared_ptr<App> a = newApp(std::move(deps));
  // The built-in looks, before any window exists.
  ownLook(false);
  ownLook(true);
  loadFonts();
  vexa::Theme().SetSource(a->set.Appearance);
  vexa::App().SetLocale(localeTag(a->set.Language));
  vexa::App().SetMenu(a->menu());
  // Without an application bundle, the framework knows the app's version from the app.
  if (vexa::App().Version().empty()) vexa::App().SetVersion(client::Version());

  auto& fw = vexa::App();
  fw.OnLocaleChanged([a](const std::string&) { a->update([a] { a->rebuildMenus(); }); });
  fw.OnSecondInstance([a](const std::vector<std::string>&, const std::string&) { a->showWindow(); });
  fw.OnDidBecomeActive([a] {
    vexa::ClearNotifications();
    a->update([a] {
      a->active = true;
      a->reportView();
    });
  });
  fw.OnDidResignActive([a] {
    a->update([a] {
      a->active = false;
      a->reportView();
    });
  });
  fw.OnActivate([a](bool visible) {
    if (!visible) a->showWindow();
  });
  fw.OnWindowAllClosed([a] { a->lastWindowClosed(); });
  fw.OnBeforeQuit([a](vexa::QuitEvent&) {
    a->quitting = true;
    // Closing the terminals wakes their readers, attached or still waiting for their stream.
    for (const auto& id : a->termPanes()) a->dropTerm(id);
    a->savePrefs();
    a->flushSettings();
    a->backupQuit();
  });
  fw.OnWillQuit([a](vexa::QuitEvent&) {
    if (a->tray) {
      a->tray->Destroy();
      a->tray = nullptr;
    }
  });
  fw.SetActivationPolicy(a->set.AppIcon == "menubar" ? "accessory" : "regular");
  fw.WhenReady([a, ready = std::move(ready)] {
    // Nor its icon, which its windows and its about panel show.
    if (!vexa::packageInfo()) {
      if (auto st = vexa::App().Dock.SetIcon(appIcon()); !st) base::Logf("dravo: app icon: %v", st.error());
    }
    a->openWindow();
    a->applyTray();
    a->applyGlobalShortcuts();
    a->loadKeys();
    a->connectHost(a->local());
    a->syncHosts();
    a->go([a, stop = a->taskStop()] { a->watchConfig(stop); });
    a->go(sweepSaveTemps);
    followKelvoTheme(*a);
    if (ready) vexa::postMain([a, ready] { ready(*a); });
  });
  auto st = fw.Run();
  // Tasks that read or write kelvo's configuration stop before the process ends.
  closeKelvoConfig();
  // The app's tasks are asked to end and waited for: one still running while the process
  // ends would post into an app being torn down.
  if (!a->endTasks(quitTaskWait)) {
    // Those still running hold the app, so it stays for them while the process ends.
    base::Logf("dravo: background work did not end within %v; quitting without it", quitTaskWait);
  }
  if (!st) {
    base::Logf("dravo: %v", st.error());
    return 1;
  }
  return 0;
}

void initLoadTables() {
  kelvo::config::InitPackageTables();
  kelvo::session::InitSessionTables();
  initTables();
  quilan::core::Start();
}

int Main(int, char**) {
  // Line by line, so that piped output keeps its order with standard error.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (auto scoped = kelvo::serverscope::ApplyEnv(); !scoped) {
    std::fprintf(stderr, "dravo: %s.\n", scoped.error().Message().c_str());
    return 1;
  }
  // Every text the app shows comes from the catalog.
  loc::Init();
  // The arguments as the framework leaves them: without the flag of a launch at login.
  const std::vector<std::string> args = vexa::programArgs();
  if (args.size() > 1) {
    std::string_view first = args[1];
    if (first == "version" || first == "--version") {
      std::printf("dravo %s\n", client::Version().c_str());
      return 0;
    }
  }
  // The load-time tables are built before any task starts.
  initLoadTables();
  // The theme kelvo's configuration names, before the first window draws with it.
  fillKelvoFile();
  const char* flag = std::getenv("DRAVO_KELVO");
  auto found = findKelvo(flag != nullptr ? flag : "");
  if (!found) {
    std::fprintf(stderr, "dravo: %s\n", found.error().Message().c_str());
    return 1;
  }
  foundKelvo() = *found;
  cli::Kelvo() = *found;
  client::StartDaemon() = [path = *found] { return ensureDaemon(path); };
  // The bundle re-open belongs to macOS application bundles; this build has none.
  if (!vexa::gtkb::OpenDisplay()) {
    const char* d = std::getenv("DISPLAY");
    std::fprintf(stderr, "dravo: cannot open the X display%s%s%s\n", d && *d ? " \"" : "", d && *d ? d : "",
                 d && *d ? "\"" : " (DISPLAY is not set)");
    return 1;
  }
  vexa::SetBackendFactory(vexa::gtkb::NewBackend);
  // The shared configuration, written from its template on the first run; one that cannot be
  // read is reported, and the built-in one serves meanwhile. The start does not wait for it,
  // the end of the process does.
  std::jthread config([] {
    if (auto cfg = kelvo::config::LoadUserConfig(); !cfg) {
      base::Logf("dravo: configuration: %v", cfg.error());
    } else {
      for (const auto& w : cfg->LoadWarnings) base::Logf("dravo: configuration: %s", w);
    }
  });
  return runApp();
}

}  // namespace dravo::app
