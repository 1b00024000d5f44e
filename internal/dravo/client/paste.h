#pragma once

// Pasted data that is not text, stored as files under a private folder of the user: one new
// time-stamped folder per paste, and pastes older than a week cleared out.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/dravo/client/params.h"

namespace dravo::client {

inline constexpr int64_t kPasteMax = 33554432;  // 32 MiB
inline constexpr int64_t kPasteKeepSeconds = 604800;  // 7 days

base::Result<PasteFile> pasteFile(const PasteFileParams& p);
// The folder "paste" inside the user's private paste folder, both checked.
base::Result<std::string> pasteDir();
// The same path, neither made nor checked.
std::string pasteFolder();
// Makes dir (0700) when missing; it must be a real folder of this user, closed to others.
base::Status privateDir(const std::string& dir);
bool ownedByUser(const struct stat& info);

// The name a pasted file is stored under.
std::string pasteName(std::string_view name);

// The path as one word for a POSIX shell: unchanged when it holds only characters a shell
// leaves alone, else in single quotes.
std::string shellQuote(std::string_view path);
// s unchanged when it is ASCII letters, digits and characters of keep only (and not empty),
// else in single quotes with each quote inside written '\''.
std::string quoteWord(std::string_view s, std::string_view keep);

}  // namespace dravo::client
