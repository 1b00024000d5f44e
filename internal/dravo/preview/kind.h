#pragma once

// What kind of file a preview shows, from its name and its first bytes.

#include <optional>
#include <string>
#include <string_view>

namespace dravo::preview {

enum class Kind : int {
  File = 0,
  Text = 1,
  Markdown = 2,
  HTML = 3,
  Image = 4,
  Animation = 5,
  SVG = 6,
  PDF = 7,
  Video = 8,
  Audio = 9,
  Table = 10,
  JSON = 11,
  Archive = 12,
  Font = 13,
  Binary = 14,
};

// The English name; anything outside the known kinds reads "File".
std::string_view String(Kind k);

// The bytes detection looks at.
inline constexpr size_t headSize = 8192;

// The extension of a name's last element, dot included and as written; empty without one.
std::string_view extOf(std::string_view name);

Kind ByName(std::string_view name);
Kind Sniff(std::string_view b);
Kind Detect(std::string_view name, std::string_view head);
bool IsText(std::string_view b);
// Whether b begins with a UTF-16 byte-order mark and reads on as UTF-16 text (a unit cut by
// the end of b still counts); what Sniff calls text then.
bool IsUTF16(std::string_view b);
// The text of UTF-16 bytes with a byte-order mark, in UTF-8 and without the mark; none when
// b is no such text throughout.
std::optional<std::string> FromUTF16(std::string_view b);
bool IsTSV(std::string_view name);

// Extensions that in-process decoding handles well.
bool inProcessRead(std::string_view ext);
// Decoder format names whose files can be handed over undecoded.
bool directFormat(std::string_view format);

}  // namespace dravo::preview
