#pragma once

// The cockpit's own markdown: agents' replies, plans and mail drawn from the multiplexer's
// block tree, with inline code kept apart by invisible spacers that copying strips.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/markdown/markdown.h"
#include "vexa/ui/span.h"

namespace dravo::app {

struct palette;

// A parsed text, shared between the cache that keeps it and the items that show it.
using ckBlocks = std::shared_ptr<const std::vector<kelvo::markdown::Block>>;

// The blocks of a source with the reader's default options.
ckBlocks ckParse(std::string_view src);

// The inline runs of a text, cached process-wide by the text, within a bound of bytes.
std::vector<kelvo::markdown::Run> inlineRuns(std::string_view text);
// The bytes of texts and runs the cache holds.
size_t inlineRunsHeld();
// Rich-text spans of inline markdown at a size.
std::vector<vexa::ui::Span> mdRuns(const palette& pal, std::string_view text, const std::string& mono, float size);
// What a list item shows before its text at a depth.
std::string mdMarker(const kelvo::markdown::Block& b, int depth);

}  // namespace dravo::app
