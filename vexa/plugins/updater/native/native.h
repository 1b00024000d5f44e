#pragma once

// Rules of the native update prompt that do not depend on a frame: the window's colours over
// the toolkit's theme, the content size its measured parts ask for, and how release notes are
// laid out (their direction, heading sizes, list markers and the gaps between blocks).

#include <string>
#include <utility>
#include <vector>

#include "vexa/plugins/updater/internal/markdown/markdown.h"
#include "vexa/ui/color.h"
#include "vexa/ui/theme.h"

namespace vexa::updater::native {

// The window's theme: the base (light or dark, as the system appearance chose) with the
// prompt's own colours.
ui::Theme theme(const ui::Theme& base);
// The background of the release-notes panel.
ui::Color panel(const ui::Theme& t);

// The content size asked for, from the measured body column and button groups (widths and
// heights in points), rounded up.
std::pair<int, int> fitSize(float bodyHeight, float asideWidth, float asideHeight, float mainWidth, float mainHeight,
                            bool icon);

// The notes read right to left when their first letter is of a right-to-left script.
bool rightToLeft(const std::vector<markdown::Block>& blocks);

// The font size of a heading of this level at the theme's font size fs.
float headingSize(float fs, int level);
// The gap above block i of a sequence.
float blockGap(const std::vector<markdown::Block>& blocks, size_t i, bool tight);
// The marker of list item i (from 0) at this depth.
std::string marker(bool ordered, size_t i, int depth);

}  // namespace vexa::updater::native
