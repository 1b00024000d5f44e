#pragma once

// Code colours of the thread's diffs: highlight spans as rich text, changed words lit, tabs
// shown as four spaces.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/dravo/thread/thread.h"
#include "internal/diffview/highlight.h"
#include "vexa/ui/span.h"

namespace dravo::app {

// Rich-text spans covering the whole text: the highlight spans in their class colours, the
// rest (and spans that overlap, overrun or are empty) in the default colour; an empty text
// is one space.
std::vector<vexa::ui::Span> codeSpans(std::string_view text, const std::vector<kelvo::diffview::Span>* spans,
                                      const std::array<vexa::ui::Color, 15>& colors, vexa::ui::Color def);
// The spans cut where the word ranges (UTF-16 units) begin and end, the words on col.
std::vector<vexa::ui::Span> litWords(std::vector<vexa::ui::Span> spans, std::string_view text,
                                     const std::vector<transcript::Range>& ranges, vexa::ui::Color col);
std::vector<vexa::ui::Span> detab(std::vector<vexa::ui::Span> spans);
// Highlight spans kept by what was highlighted (diff hunks and code blocks share the bound):
// made by make on a miss, none kept as an empty list.
std::shared_ptr<const kelvo::diffview::LineSpans> cachedSpans(
    const std::string& id, const std::function<std::optional<kelvo::diffview::LineSpans>()>& make);

}  // namespace dravo::app
