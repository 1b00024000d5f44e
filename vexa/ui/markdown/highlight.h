#pragma once

// Incremental highlighting of code blocks: lines are tokenized from the carry state of the
// line before the first change, and spans are made per group of 32 lines when the group is
// shown, again from the group that holds a change.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/clock.h"
#include "vexa/ui/editor/syntax.h"
#include "vexa/ui/editor/theme.h"
#include "vexa/ui/markdown/parser/parser.h"
#include "vexa/ui/span.h"

namespace vexa::ui::markdown {

inline constexpr int codeChunkLines = 32;

struct codeChunk {
  std::vector<ui::Span> spans;  // lines separated by "\n" spans
  int n = 0;
  bool ok = false;  // spans made for the current lines
  // The element that showed it last frame (0: stood in for), its height, and the frame that
  // last showed it.
  uint64_t id = 0;
  float h = 0;
  uint64_t used = 0;
};

struct codeState {
  std::string lang;
  const vexa::editor::Tokenizer* tok = nullptr;
  std::vector<std::string> lines;
  std::vector<uint64_t> ends;
  std::vector<vexa::editor::Tokens> toks;
  std::vector<codeChunk> chunks;
  base::MonoTime copiedAt{};
  int64_t tokenized = 0;  // lines run through the tokenizer, over the state's life
  int64_t chunkBuilds = 0;
};

// The state of code block i, kept under its Start; made anew for another language.
codeState& codeStateOf(std::map<int, codeState>& codes, const parser::Document& d, int i);
// Brings the state up to the block's current lines; the chunks that changed are made again
// when next asked for.
void highlight(codeState& cs, const parser::Document& d, int i, const vexa::editor::Theme& colors);
// The spans of chunk k, made if they are not.
const std::vector<ui::Span>& chunkSpans(codeState& cs, size_t k, const vexa::editor::Theme& colors);
// Past a few made chunks, lets go of the spans of those not shown in the frame.
void keepChunks(codeState& cs, uint64_t frame);
// Empties the span chunks so that they are built again with new colours.
void dropChunks(codeState& cs);

}  // namespace vexa::ui::markdown
