// The last visible line of cut text: as much of the rest of the paragraph as fits with the
// ellipsis mark, cut at a grapheme boundary, white space before the mark dropped, shaped as
// one unwrapped line. The mark goes at the line's logical end.

#include <algorithm>

#include "base/utf8.h"
#include "vexa/internal/text/internal.h"

namespace vexa::text {
namespace {

// Mark widths kept per style, mark and direction.
constexpr size_t kMaxMarks = 256;

}  // namespace

shapedLine System::ellipsize(std::u32string_view text, std::span<const Span> spans, int start,
                             const Params& p, float width, bool rtl) {
  const int total = static_cast<int>(text.size());
  std::u32string_view rest = text.substr(static_cast<size_t>(start));
  const int n = static_cast<int>(rest.size());
  std::vector<Span> restSpans = rebaseSpans(spans, start, total);
  std::u32string mark = p.Ellipsis.empty() ? std::u32string(1, kEllipsis) : base::utf8::ToRunes(p.Ellipsis);

  int cut = n;
  if (width > 0) {
    markKey key{p.Style, p.Ellipsis, rtl};
    float markWidth;
    if (auto it = marks_.find(key); it != marks_.end()) {
      markWidth = it->second;
    } else {
      markWidth = 0;
      for (const shapedLine& l : eng().shape(mark, p.Style, {}, 0, rtl, false)) {
        float sum = 0;
        for (const shapedRun& r : l.runs) {
          for (const text::Glyph& g : r.glyphs) sum += g.Advance;
        }
        markWidth = std::max(markWidth, std::max(sum, 0.0f));
      }
      if (marks_.size() > kMaxMarks - 1) marks_.clear();
      marks_.emplace(std::move(key), markWidth);
    }
    advances_.assign(static_cast<size_t>(n), 0);
    for (const shapedLine& l : eng().shape(rest, p.Style, restSpans, 0, rtl, false)) {
      for (const shapedRun& r : l.runs) {
        for (const text::Glyph& g : r.glyphs) {
          if (g.Cluster >= 0 && g.Cluster < n) advances_[static_cast<size_t>(g.Cluster)] += g.Advance;
        }
      }
    }
    Boundaries b;
    b.Reset(rest);
    cut = 0;
    float run = 0;
    while (cut < n) {
      int next = b.NextGrapheme(cut);
      float w = run;
      for (int i = cut; i < next; ++i) w += advances_[static_cast<size_t>(i)];
      if (markWidth + w > width) break;
      run = w;
      cut = next;
    }
  }
  while (cut > 0 && isWhiteSpace(rest[static_cast<size_t>(cut - 1)])) --cut;

  ellipsized_.assign(rest.substr(0, static_cast<size_t>(cut)));
  ellipsized_ += mark;
  std::vector<Span> tSpans = rebaseSpans(restSpans, 0, cut);
  // A span that reaches the cut also styles the mark; otherwise the mark is in the base style.
  if (!tSpans.empty() && tSpans.back().End == cut) {
    tSpans.back().End += static_cast<int>(mark.size());
  }
  shapedLine out;
  out.start = start;
  out.end = start + cut;
  for (shapedLine& l : eng().shape(ellipsized_, p.Style, tSpans, 0, rtl, false)) {
    for (shapedRun& r : l.runs) {
      r.start = std::min(r.start, cut) + start;
      r.end = std::min(r.end, cut) + start;
      for (text::Glyph& g : r.glyphs) g.Cluster = g.Cluster < cut && g.Cluster >= 0 ? g.Cluster + start : -1;
      out.runs.push_back(std::move(r));
    }
  }
  return out;
}

}  // namespace vexa::text
