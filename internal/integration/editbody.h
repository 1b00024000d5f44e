#pragma once

// An agent's proposed file edit as the daemon holds it: its canonical bytes and digest, its
// size and line count, and whether a drawn interface may show it for review.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kelvo::integration {

// The tools whose edits can be shown, in this order.
inline constexpr std::array<std::string_view, 3> EditTools = {"Edit", "MultiEdit", "Write"};

// The longest edit shown for review, path included.
inline constexpr int64_t kMaxEditBytes = 32768;
inline constexpr size_t kMaxEditHunks = 256;

struct EditHunk {
  std::string Old;  // empty for a whole-file write
  std::string New;
  bool ReplaceAll = false;
};

struct EditBody {
  std::string Tool;
  std::string Path;
  std::vector<EditHunk> Hunks;

  // "kelvo-edit-v1\n", then each field as its decimal length, ":", the bytes and ",".
  std::string Canonical() const;
  // SHA-256 of Canonical, as 64 lower-case hexadecimal digits.
  std::string Digest() const;
  // Bytes of the path and of every hunk's texts (the tool not counted).
  int64_t Size() const;
  int64_t Lines() const;
  bool Showable() const;
};

// Lines of a text: one final line feed is dropped; empty counts 0.
int64_t textLines(std::string_view text);
// Printable text without U+FFFD.
bool editTextShown(std::string_view text);

BASE_JSON_FIELDS(EditHunk, (Old, "old"), (New, "new"), (ReplaceAll, "replace_all", omitempty))
BASE_JSON_FIELDS(EditBody, (Tool, "tool"), (Path, "path"), (Hunks, "hunks"))

// Reading keeps the texts' bytes as sent (invalid UTF-8 is not replaced), so that the
// digest covers what the daemon holds and Showable sees what is really there.
base::Status ReadJSON(base::json::Decoder& d, EditBody& v);

}  // namespace kelvo::integration
