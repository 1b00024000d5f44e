/*
 * Keeps the lines, tokens and spans of code blocks between frames, so that a growing block costs
 * only its new lines. codeStateOf finds a block's state, highlight replaces everything from the
 * first changed line on and marks the chunks there as stale, and chunkSpans turns a stale chunk
 * into spans when asked. highlight has to come first, because chunkSpans indexes the chunks
 * without a check. Colours enter only when spans are built, so new colours need dropChunks and
 * then highlight, which tokenizes nothing again if the text is the same.
 */
#include "vexa/ui/markdown/highlight.h"

#include <algorithm>

#include "vexa/ui/editor/languages.h"

namespace vexa::ui::markdown {

// Start stays the same while a block grows at its end, so its state is found again. An empty or
// unknown language leaves tok null, and the block is shown as plain text.
codeState& codeStateOf(std::map<int, codeState>& codes, const parser::Document& d, int i) {
  const parser::Block& b = d.Block(i);
  std::string lang(b.Language());
  auto it = codes.find(b.Start);
  if (it != codes.end() && it->second.lang == lang) return it->second;
  codeState cs;
  cs.lang = lang;
  if (!lang.empty()) {
    if (const vexa::editor::Language* l = vexa::editor::LanguageNamed(lang)) cs.tok = l->Tokenizer;
  }
  codeState& out = codes[b.Start];
  out = std::move(cs);
  return out;
}

void dropChunks(codeState& cs) { cs.chunks.clear(); }

namespace {

ui::Span textSpan(std::string text, ui::Color color = {}) {
  ui::Span sp;
  sp.Text = std::move(text);
  sp.Color = color;
  return sp;
}

void buildChunk(codeState& cs, size_t k, size_t n, const vexa::editor::Theme& colors) {
  codeChunk& ch = cs.chunks[k];
  ch.spans.clear();
  size_t from = k * codeChunkLines, to = std::min(n, from + codeChunkLines);
  for (size_t l = from; l < to; l++) {
    if (l > from) ch.spans.push_back(textSpan("\n"));
    const std::string& line = cs.lines[l];
    size_t at = 0;
    for (const vexa::editor::Token& t : cs.toks[l]) {
      // Tokens carry only an end; each starts where the last one stopped. Clamping keeps a
      // negative or overlong end inside the line.
      size_t end = std::min(static_cast<size_t>(std::max(t.End, 0)), line.size());
      if (end > at) {
        ui::Span sp;
        sp.Text = line.substr(at, end - at);
        if (t.Kind < vexa::editor::tokenKinds) {
          const vexa::editor::TokenStyle& st = colors.Tokens[t.Kind];
          // A colour with zero alpha counts as unset.
          sp.Color = st.Color.A != 0 ? st.Color : colors.Text;
          if (st.Bold) sp.Weight = 600;
          else if (st.Italic) sp.Italic = true;
        } else {
          sp.Color = colors.Text;
        }
        ch.spans.push_back(std::move(sp));
        at = end;
      }
    }
    if (at < line.size()) ch.spans.push_back(textSpan(line.substr(at), colors.Text));
  }
  // Reached for a block without lines or a chunk of one empty line.
  if (ch.spans.empty()) ch.spans.push_back(textSpan(" "));
  ch.n = static_cast<int>(to - from);
  ch.ok = true;
  cs.chunkBuilds++;
}

// Whether content line k of block i reads as text, compared in place.
bool lineIs(const parser::Document& d, int i, size_t k, const std::string& text) {
  // A line is pad spaces followed by a slice of the source: pad 2 and slice "x" match "  x".
  const parser::seg& sg = d.segs[d.Block(i).segA + static_cast<uint32_t>(k)];
  size_t pad = static_cast<size_t>(std::max<int>(sg.pad, 0));
  size_t len = static_cast<size_t>(sg.end - sg.start);
  if (text.size() != pad + len) return false;
  for (size_t p = 0; p < pad; p++) {
    if (text[p] != ' ') return false;
  }
  return std::string_view(text).substr(pad) == std::string_view(d.Source()).substr(static_cast<size_t>(sg.start), len);
}

}  // namespace

void highlight(codeState& cs, const parser::Document& d, int i, const vexa::editor::Theme& colors) {
  size_t n = static_cast<size_t>(d.LineCount(i));
  size_t j = 0;
  while (j < n && j < cs.lines.size() && lineIs(d, i, j, cs.lines[j])) j++;
  size_t want = n == 0 ? 0 : (n + codeChunkLines - 1) / codeChunkLines;
  // The chunk count matters too, since dropChunks leaves the lines in place.
  if (j == n && n == cs.lines.size() && cs.chunks.size() == want) return;
  cs.lines.resize(j);
  cs.ends.resize(j);
  cs.toks.resize(j);
  uint64_t carry = j == 0 ? 0 : cs.ends[j - 1];
  for (size_t l = j; l < n; l++) {
    std::string line = d.Line(i, static_cast<int>(l)).first;
    vexa::editor::Tokens toks;
    if (cs.tok != nullptr) {
      carry = cs.tok->Tokenize(line, carry, toks);
      cs.tokenized++;
    }
    cs.lines.push_back(std::move(line));
    cs.ends.push_back(carry);
    cs.toks.push_back(std::move(toks));
  }
  size_t count = n == 0 ? 1 : want;
  cs.chunks.resize(count);
  // Chunks before the one holding line j keep their spans: j = 40 starts at chunk 1.
  for (size_t k = j / codeChunkLines; k < count; k++) {
    codeChunk& ch = cs.chunks[k];
    ch.ok = false;
    ch.spans = {};
    ch.n = static_cast<int>(std::min(n, (k + 1) * codeChunkLines) - std::min(n, k * codeChunkLines));
  }
  (void)colors;
}

const std::vector<ui::Span>& chunkSpans(codeState& cs, size_t k, const vexa::editor::Theme& colors) {
  if (!cs.chunks[k].ok) buildChunk(cs, k, cs.lines.size(), colors);
  return cs.chunks[k].spans;
}

// Whatever was shown must have used set to this frame before the call, or it is dropped too. n, id
// and h survive.
void keepChunks(codeState& cs, uint64_t frame) {
  constexpr size_t kept = 64;
  size_t made = 0;
  for (const codeChunk& ch : cs.chunks) made += ch.ok ? 1 : 0;
  if (made <= kept) return;
  for (codeChunk& ch : cs.chunks) {
    if (ch.ok && ch.used != frame) {
      ch.ok = false;
      ch.spans = {};
    }
  }
}

}  // namespace vexa::ui::markdown
