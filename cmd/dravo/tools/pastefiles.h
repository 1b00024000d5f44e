#pragma once

// Pasting files and images into a pane: the paths of copied files, an image saved in a
// private folder of pasted images, or uploads to the daemon of another machine, quoted for
// the pane's shell.

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vexa::transfer {
class Data;
}  // namespace vexa::transfer

namespace dravo::app {

struct host;

// The folder of pasted images: TMPDIR (else /tmp) and "dravo-paste"; replaceable for tests.
extern std::function<std::string()> pasteDir;

// "image/png" when the data offers it, else the first image format it offers.
std::optional<std::string> imageToPaste(const vexa::transfer::Data& d);
// The path as one word for the shell of a machine of that system.
std::string quotePath(std::string_view goos, std::string_view shell, std::string_view path);
// Saves an image in the pasted images' folder, which must be a private folder of this user;
// images older than a week go first. The new file's path.
base::Result<std::string> savePastedImage(std::string_view bytes, std::string_view ext);
// Removes the pasted images of this user in dir changed before the time.
void prunePasted(const std::string& dir, std::time_t before);
// The toast for a failed save into dir.
std::string pasteImageError(const base::Error& err, const std::string& dir);
// A path on another machine as a word for its shell, and the POSIX escaping it uses.
std::string pastedPath(const host& h, std::string_view path);
std::string shellEscape(std::string_view path);

// The most a paste to another machine carries: per file, and in all.
inline constexpr int64_t pasteFileMax = 33554432, pasteTotalMax = 67108864;
// A larger paste says it is being copied.
inline constexpr int64_t pasteNoteAbove = 1048576;

}  // namespace dravo::app
