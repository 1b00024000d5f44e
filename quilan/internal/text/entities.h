#pragma once

// HTML character references in label text, and the placeholders Mermaid's preprocessing
// leaves for its own entity codes ("ﬂ°amp¶ß" for "&amp;", "ﬂ°°9829¶ß" for "&#9829;").

#include <optional>
#include <string>
#include <string_view>

namespace quilan::text {

// The text with placeholders restored and references decoded; references that stand for no
// character (or that the table lacks) stay as written.
std::string DecodeEntities(std::string_view text);

// The text of a named reference ("amp" gives "&"); names are case-sensitive.
std::optional<std::string_view> LookupEntity(std::string_view name);

}  // namespace quilan::text
