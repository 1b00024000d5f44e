#pragma once

// XDG base directories, read from the environment with the usual defaults under the home
// folder. The state folder can be replaced for the whole process (the server scope does).

#include <string>
#include <string_view>
#include <vector>

namespace base::xdg {

std::string Home();               // $HOME, else the password database's entry
std::string ConfigHome();         // $XDG_CONFIG_HOME or ~/.config
std::vector<std::string> ConfigDirs();  // $XDG_CONFIG_DIRS or /etc/xdg
// ConfigHome, then ConfigDirs: the order configuration files are looked for in.
std::vector<std::string> ConfigSearchDirs();
std::string DataHome();           // $XDG_DATA_HOME or ~/.local/share
std::string CacheHome();          // $XDG_CACHE_HOME or ~/.cache
std::string StateHome();          // the process-wide value, else $XDG_STATE_HOME or ~/.local/state
std::string RuntimeDir();         // $XDG_RUNTIME_DIR, else empty

// The user's folder of a kind ("DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC", "PICTURES",
// "VIDEOS") as the text of a user-dirs file names it, with $HOME expanded to home; empty when
// the text names none, or not in the file's own form (a quoted absolute path or $HOME/...).
std::string UserDirOf(std::string_view userDirs, std::string_view home, std::string_view kind);
// The same from the user's own user-dirs file, read with a size limit; empty without one.
std::string UserDir(std::string_view kind, std::string_view home);

// Replaces what StateHome reports for the rest of the process; an empty text restores the
// environment's value. Set at start-up, before other threads read it.
void SetStateHome(std::string dir);

}  // namespace base::xdg
