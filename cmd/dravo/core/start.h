#pragma once

// From process start to the running window: the version line, finding the kelvo executable
// and the hook that starts its daemon, the bundle re-open, runApp with the framework's
// listeners and the ready work, and the small start-up services (fonts, the command-line
// tool's link, the profiling setting).

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmd/dravo/core/app.h"

namespace dravo::app {

// The process entry: "version" as the first of the arguments the framework leaves (without its
// login flag) prints the version line; otherwise kelvo is found, the start hook installed and
// the interface started. The exit status.
int Main(int argc, char** argv);

// The tables built once before any task starts: kelvo's package tables, the session tables,
// the app's own, and the diagram library's registry of its kinds (which the app carries but
// never looks a kind up in).
void initLoadTables();

// The interface's start-up; returns the exit status once this process handed its command
// line to a running instance or the event loop ended. The backend factory must be set.
int runApp(appDeps deps = {});

// Where to look for kelvo, and what to ask of the machine while looking; the program's own
// answers by default, a test's in tests.
struct kelvoSearch {
  std::string exe;                        // the executable as invoked (AT_EXECFN)
  std::string startDir;                   // the working folder at process start
  std::string path;                       // PATH
  std::string home;                       // the home folder; empty when unknown
  std::function<std::vector<std::string>()> loginPath;
};
kelvoSearch programSearch();
// The kelvo executable: flag unchecked when set, else the first candidate isExec accepts.
base::Result<std::string> findKelvo(const std::string& flag, const kelvoSearch& in = programSearch());
// Information about p can be read (links followed), it is not a folder, and it has an
// execute bit.
bool isExec(const std::string& p);
// The search path of the user's login shell ($SHELL -lc within 3 s); empty when unknown.
std::vector<std::string> loginPath();
// The login shell's answer split at ":" after trimming; empty pieces stay.
std::vector<std::string> splitPath(std::string_view out);
// Makes sure a daemon answers, starting it with "kelvo start-server" when none does.
base::Status ensureDaemon(const std::string& path);

// The application bundle to re-open an executable (symbolic links resolved) through: the
// path up to and including ".app" when it lies in ".app/Contents/MacOS/"; none otherwise.
std::optional<std::string> bundleOf(std::string_view exe);
// Whether a start asks for the re-open: no arguments at all and standard input a terminal.
bool wantsReopen(int argc, bool stdinTerminal);
// The executable's path made absolute against the start folder, a leading "./" dropped.
std::string absoluteExe(std::string_view exe, std::string_view startDir);

// DRAVO_PPROF: this build serves no profiling endpoints; it says so once.
void servePprof();

// The app's terminal font, registered from the resources' "fonts" folders.
void loadFonts();
bool fontsLoaded();
// The first usable family of a comma-separated list, or empty.
std::string usableFamily(std::string_view list);
// The lower-cased names of the monospaced families installed.
const std::set<std::string>& monoFamilies();
inline constexpr std::string_view appFont = "JetBrainsMono Nerd Font Mono";

// The places the command-line tool may be linked, and where it is linked for display.
std::vector<std::string> cliLinks();
std::string cliInstalled();
// Links ~/.local/bin/kelvo to the executable through a temporary name and a rename;
// replaces only a link that leads to a kelvo, never a file or the executable itself. The
// folder it linked into.
base::Result<std::string> linkCLI(const std::string& kelvo, const std::string& home);

// The application language of the Language setting: empty, the system's, for "system".
std::string localeTag(const std::string& language);

// The path of kelvo found at start.
const std::string& kelvoPath();

}  // namespace dravo::app
