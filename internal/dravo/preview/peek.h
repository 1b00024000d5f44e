#pragma once

// The numbers and names of the hover peek: which links get one, how large the picture is
// shown, and the flyout that holds it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace dravo::preview {

inline constexpr int64_t peekFileMax = int64_t{64} << 20;

// The link without a trailing ":line" or ":line:column".
std::string_view stripLineSuffix(std::string_view link);
// Whether the link (its line suffix removed) names a picture that gets a peek.
bool peekable(std::string_view link);
// The caption: the link's last element; trailing "/" ignored, "." when empty, "/" for slashes.
std::string peekName(std::string_view link);

// The picture's shown size: at most 360 × 260, never enlarged, at least 1 × 1.
std::pair<double, double> peekSize(int w, int h);
// The flyout's content size for a shown size: 12 wider (at least 150) and 28 higher, rounded.
std::pair<int, int> peekFlyout(double w, double h);

// The identity of a remote peek: host, NUL, working folder, NUL, link.
std::string remotePeekKey(std::string_view host, std::string_view dir, std::string_view link);

}  // namespace dravo::preview
