#pragma once

// Shell, screen and login rules without the toolkit: the error texts of the shell services,
// which texts are URLs, which files need the person's word before they are opened, file
// replacement, the display list (primary first, coordinates from the primary's top left),
// the accent colour's rounding, and the XDG autostart entry that opens the application at
// login.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

base::Error errInvalidURL(std::string_view url);      // "vexa: invalid URL %q"
base::Error errNoApplication(std::string_view url);   // "vexa: no application can open %q"
base::Error errCannotOpen(std::string_view path);     // "vexa: cannot open %q"
base::Error errNoIcon(std::string_view path);         // "vexa: no icon for %q"
const base::Error& errCannotTrash();                  // "vexa: cannot move to trash"
const base::Error& errInvalidImage();                 // "vexa: invalid image data"

// A scheme (a letter, then letters, digits, "+", "-" or "."), a colon and more, without
// white space or control characters: what the opener gets as one argument.
bool isURL(std::string_view text);
// The path of a "file:" URL, or none for other URLs and file URLs of other hosts.
std::optional<std::string> filePathOfURL(std::string_view url);

// Whether a file is a program some desktops run when it is opened: an executable regular
// file or a desktop entry (symbolic links followed).
bool isProgram(const std::string& path);
// Whether a file came from outside: it was downloaded (a browser marked where it came from,
// or it lies in the downloads folder) or it lies in the work tree of a repository.
bool fromOutside(const std::string& path);
// Opening such a file needs the person's confirmation first.
inline bool needsConfirmation(const std::string& path) { return isProgram(path) && fromOutside(path); }
// The downloads folder of the user-dirs file's text, with $HOME expanded; empty when it
// names none.
std::string downloadsFolderOf(std::string_view userDirs, std::string_view home);

// Replaces target by replacement with one rename. A missing target is a plain rename and
// fails like one; any other failure is "replace <replacement> <target>: <cause>".
base::Status replaceFile(const std::string& target, const std::string& replacement);

// One monitor as the toolkit reports it, in root-window coordinates.
struct monitorInfo {
  platform::Rect geometry, workarea;
  double scale = 1;
  bool primary = false;
  std::string model, connector;
};
// The displays in the framework's order and coordinates: the primary monitor first (the
// first one when none is marked), then the others in the toolkit's order, each moved so that
// the primary's top left is the origin. IDs are the toolkit's numbers from 1.
std::vector<platform::Display> displaysOf(const std::vector<monitorInfo>& monitors);
// Whether an output connector names a built-in panel.
bool internalConnector(std::string_view connector);

// An accent colour from components in 0..1: each clamped, times 255, plus a half, cut; opaque.
platform::Color accentOf(double r, double g, double b);

// The autostart entry of an application: its path under the configuration folder, and its
// text. The executable path is quoted in the entry's command line and "%" doubled; texts
// with control characters and IDs that could leave the folder are refused.
base::Result<std::string> autostartPath(std::string_view configHome, std::string_view appID);
base::Result<std::string> autostartEntry(std::string_view name, std::string_view executable, std::string_view loginArg);
// Whether an application ID can name a desktop entry file: letters, digits, ".", "-" and "_",
// not starting with ".".
bool entryID(std::string_view id);
// Whether a text has a control character (an entry line would break).
bool hasControl(std::string_view s);
// One argument of an entry's command line: quoted, with the quoting and string escapes.
std::string execArgument(std::string_view arg);

}  // namespace vexa::gtkb
