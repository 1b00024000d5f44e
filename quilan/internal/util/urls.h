#pragma once

// URLs from diagram source made safe (decoded until no disguise is left, script schemes
// refused, http and https normalised), and the host's link policy applied.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quilan/internal/types/types.h"

namespace quilan::util {

// The safe form of u, or "about:blank".
std::string SanitizeUrl(std::string_view u);
// SanitizeUrl of u with its character references decoded.
std::string SafeUrl(std::string_view u);
// u and true when the policy allows it as a link (ImageUrl: as an image); else "" and false.
// Relative URLs pass: a host that shows the SVG under a privileged origin must rebase or
// refuse them.
std::pair<std::string, bool> LinkUrl(std::string_view u, const types::RenderOptions& options);
std::pair<std::string, bool> ImageUrl(std::string_view u, const types::RenderOptions& options);
bool InternalLink(std::string_view name, const types::RenderOptions& options);
// body inside a link to u when the policy allows it, the link recorded in links.
std::string Linked(std::string_view body, std::string_view u, std::string_view id, std::vector<types::LinkInfo>& links,
                   const types::RenderOptions& options, std::string_view attrs);
std::string RelAttr(const types::RenderOptions& options);

std::pair<std::string, bool> decodeURIComponent(std::string_view s);

}  // namespace quilan::util
