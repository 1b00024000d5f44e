#pragma once

// An HTML page as a markdown document: what reads as a document (headings, paragraphs, lists,
// quotes, code, tables, links, images, emphasis) is kept, what only works in a browser
// (scripts, styles, forms, embedded objects) is dropped.

#include <string>
#include <string_view>

namespace dravo::preview {

// At most this many nodes of the page are visited; the output stops there, well formed.
inline constexpr int htmlNodeLimit = 200000;

// The markdown of a page, trimmed and ended by one line break; the source unchanged when the
// page cannot be parsed.
std::string HTMLToMarkdown(std::string_view src);

}  // namespace dravo::preview
