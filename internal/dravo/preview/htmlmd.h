#pragma once

// An HTML page as a markdown document: what reads as a document (headings, paragraphs, lists,
// quotes, code, tables, links, images, emphasis) is kept, what only works in a browser
// (scripts, styles, forms, embedded objects) is dropped.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace dravo::preview {

// At most this many nodes of the page are visited; the output stops there, well formed.
inline constexpr int htmlNodeLimit = 200000;
// The output stops likewise past this many bytes for each byte of the page, and a few more.
inline constexpr size_t htmlOutPerByte = 4;
inline constexpr size_t htmlOutBase = size_t{64} << 10;
// Elements nest at most this deep: the page is cut where its tags would go deeper, since the
// parser's work for each tag grows with the depth.
inline constexpr int htmlDepthMax = 256;
// A nested list is indented at most this far, and quotes nest at most this deep.
inline constexpr int htmlIndentMax = 32;
inline constexpr int htmlQuotesMax = 16;
// The parser's memory (a few times the page, at most 256 MiB) and time; a page past either is
// too large to show.
inline constexpr size_t htmlParseMemPerByte = 32;
inline constexpr size_t htmlParseMemBase = size_t{16} << 20;
inline constexpr size_t htmlParseMemMax = size_t{256} << 20;
inline constexpr std::chrono::seconds htmlParseTime{5};

// The markdown of a page, trimmed and ended by one line break; the source unchanged when the
// page cannot be parsed; ErrTooLarge when parsing it passes the parser's memory or time.
base::Result<std::string> PageMarkdown(std::string_view src);
// The same, with the source unchanged also for a page too large to parse.
std::string HTMLToMarkdown(std::string_view src);
// Where the tags of src would first nest deeper than htmlDepthMax, or its length.
size_t htmlDepthCut(std::string_view src);

}  // namespace dravo::preview
