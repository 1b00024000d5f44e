#pragma once

// Unified diffs, with or without git's extended header lines: read into one FilePatch per
// file, and applied to a file's whole old text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vexa::editor {

struct PatchHunk {
  // 1-based; a start of 0, or the start of an empty side, names the line after which the
  // lines go. A count left out in the header is 1.
  int64_t OldStart = 0, OldLines = 0, NewStart = 0, NewLines = 0;
  std::string Section;
  // Each begins with its marker: ' ', '-', '+' or '\' (no final line break). Carriage
  // returns at their ends are kept. They point into Text, or at literals.
  std::vector<std::string_view> Lines;
  // The stretch of the patch that holds its file's hunks, copied once and shared by them, so
  // that no line is copied on its own.
  std::shared_ptr<const std::string> Text;
  bool operator==(const PatchHunk& o) const {
    return OldStart == o.OldStart && OldLines == o.OldLines && NewStart == o.NewStart && NewLines == o.NewLines &&
           Section == o.Section && Lines == o.Lines;
  }
};

// The names are the patch's text, unquoted: they may hold "..", absolute paths, control bytes
// or NUL. Here they only choose a language and are never opened; whoever uses them as paths
// (the changes panels) must confine them to the repository and show them escaped.
struct FilePatch {
  std::string OldName, NewName;  // empty for a side that does not exist
  std::string OldMode, NewMode;
  bool Binary = false;
  std::vector<PatchHunk> Hunks;
  bool operator==(const FilePatch&) const = default;

  // Applies the hunks to the file's bytes as read: a file with CR LF line ends must be given
  // with them, since its patch's lines carry the carriage returns.
  base::Result<std::string> Apply(std::string_view old) const;
};

// On an error, the file patches read before the failing hunk come with it.
std::pair<std::vector<FilePatch>, std::optional<base::Error>> ParsePatch(std::string_view text);

// Internal parts, exposed for tests.
struct gitNamePair {
  std::string a, b;
  bool ok = false;
};
gitNamePair gitNames(std::string_view s);
std::string unquoteName(std::string_view s);
std::string patchName(std::string_view s, std::string_view prefix);
base::Result<PatchHunk> parseHunkHeader(std::string_view line);
base::Result<std::pair<int64_t, int64_t>> hunkRange(std::string_view s);

}  // namespace vexa::editor
