// Line breaking around the engine's own line filling: a narrower first line (indent), soft
// hyphens that show as "-" where a line breaks at them and vanish elsewhere, and full
// justification.

#include <unicode/uscript.h>

#include <algorithm>
#include <cfloat>

#include "vexa/internal/text/internal.h"

namespace vexa::text {

// The break table is built from the text of the first call and then kept, so each later call on
// the same object must pass the same text. An index outside the table is no opportunity.
bool hyphens::opportunity(std::u32string_view text, int i) {
  if (!opps_) {
    segmenter seg(segmenter::kind::line);
    opps_.emplace();
    lineBreaks(seg, *opps_, text);
  }
  return i >= 0 && i < static_cast<int>(opps_->size()) && (*opps_)[static_cast<size_t>(i)];
}

// Shapes "-" once for each span that needs it, in that span's style, and keeps the glyphs under
// the span's index. An index past the last span stands for the base style. Fonts used are gathered
// without duplicates.
const std::vector<text::Glyph>& hyphens::at(int i) {
  size_t k = spanIndex(spans_, i);
  auto it = glyphs_.find(k);
  if (it != glyphs_.end()) return it->second;
  Style st = k < spans_.size() ? spanStyle(style_, spans_[k]) : style_;
  std::vector<text::Glyph> gs;
  for (shapedLine& l : e_.shape(U"-", st, {}, 0, false, false)) {
    for (shapedRun& r : l.runs) {
      if (r.font && std::find(fonts_.begin(), fonts_.end(), r.font) == fonts_.end()) {
        fonts_.push_back(r.font);
      }
      gs.insert(gs.end(), r.glyphs.begin(), r.glyphs.end());
    }
  }
  return glyphs_.emplace(k, std::move(gs)).first->second;
}

namespace {

float advances(const std::vector<text::Glyph>& gs) {
  float w = 0;
  for (const text::Glyph& g : gs) w += g.Advance;
  return w;
}

bool softAt(std::u32string_view text, int c) {
  return c >= 0 && c < static_cast<int>(text.size()) && text[static_cast<size_t>(c)] == kSoftHyphen;
}

}  // namespace

// The width the line would have if broken at c: the hyphen's advances plus those of all glyphs
// except soft hyphens. Letters of 40 and 50 with a hyphen of 6 give 96, whatever advance the soft
// hyphen itself was shaped with.
float hyphens::lineWidth(const shapedLine& l, std::u32string_view text, int c) {
  float w = advances(at(c));
  for (const shapedRun& r : l.runs) {
    for (const text::Glyph& g : r.glyphs) {
      if (!softAt(text, g.Cluster)) w += g.Advance;
    }
  }
  return w;
}

std::vector<text::Glyph> hyphens::glyphsAt(int i, float x, bool rtl) {
  std::vector<text::Glyph> out = at(i);
  for (text::Glyph& g : out) {
    g.X += x;
    // The cached glyphs were shaped from a text of one rune, so their clusters are moved to the
    // soft hyphen's index in the full text.
    g.Cluster = i;
    g.RTL = rtl;
  }
  return out;
}

// Replaces each soft hyphen's glyphs by a visible hyphen at a broken line end, or by an empty
// glyph that keeps its cluster present, and closes or opens the space this changes. Positions run
// across the whole line, so glyphs of every run may shift.
void hyphens::place(shapedLine& l, std::u32string_view text, bool broken, bool rtl) {
  bool placed = false;
  for (size_t ri = 0; ri < l.runs.size(); ++ri) {
    for (size_t i = 0; i < l.runs[ri].glyphs.size();) {
      std::vector<text::Glyph>& gs = l.runs[ri].glyphs;
      int c = gs[i].Cluster;
      if (!softAt(text, c)) {
        ++i;
        continue;
      }
      size_t j = i;
      float x0 = FLT_MAX, was = 0;
      bool glyphRTL = gs[i].RTL;
      while (j < gs.size() && gs[j].Cluster == c) {
        x0 = std::min(x0, gs[j].X);
        was += gs[j].Advance;
        ++j;
      }
      std::vector<text::Glyph> repl;
      float now = 0;
      if (broken && c == l.end - 1) {
        repl = glyphsAt(c, x0, glyphRTL);
        now = advances(repl);
        placed = true;
      } else {
        text::Glyph empty;
        empty.X = x0;
        empty.Cluster = c;
        empty.RTL = glyphRTL;
        repl.push_back(empty);
      }
      float d = now - was;
      if (d != 0) {
        for (size_t rk = 0; rk < l.runs.size(); ++rk) {
          std::vector<text::Glyph>& other = l.runs[rk].glyphs;
          for (size_t k = 0; k < other.size(); ++k) {
            if (rk == ri && k >= i && k < j) continue;
            // Half the old width as threshold absorbs rounding in the neighbour's position. With
            // x0 20, an old width of 4 and a hyphen of 6, glyphs from 22 on move right by 2.
            if (other[k].X >= x0 + was / 2) other[k].X += d;
          }
        }
      }
      gs.erase(gs.begin() + static_cast<long>(i), gs.begin() + static_cast<long>(j));
      gs.insert(gs.begin() + static_cast<long>(i), repl.begin(), repl.end());
      // The replacements still carry the soft hyphen's cluster; without this step they would be
      // replaced again endlessly.
      i += repl.size();
    }
  }
  if (!broken || placed || l.runs.empty()) return;
  // The engine dropped the soft hyphen: the hyphen goes after the line's last glyph, or before
  // its first in a right-to-left paragraph.
  float minX = FLT_MAX, maxRight = -FLT_MAX;
  bool any = false;
  for (const shapedRun& r : l.runs) {
    for (const text::Glyph& g : r.glyphs) {
      any = true;
      minX = std::min(minX, g.X);
      maxRight = std::max(maxRight, g.X + g.Advance);
    }
  }
  int c = l.end - 1;
  float x = !any ? 0 : rtl ? minX - advances(at(c)) : maxRight;
  shapedRun* target = &l.runs.back();
  for (shapedRun& r : l.runs) {
    // The hyphen joins the run that covers its rune, or the last run when none does.
    if (r.start <= c && c < r.end) target = &r;
  }
  std::vector<text::Glyph> gs = glyphsAt(c, x, rtl);
  target->glyphs.insert(target->glyphs.end(), gs.begin(), gs.end());
}

// Fills lines in passes: each shapes the text from pos to the end, keeps the lines that stand, and
// starts again where the last kept line ends. One call to the engine is enough when there is
// neither indent nor hyphens.
std::vector<shapedLine> breakLines(engine& e, std::u32string_view text, const Style& style,
                                   std::span<const Span> spans, float width, float indent,
                                   bool rtl, bool wholeWords, hyphens* hy) {
  if (width <= 0) return e.shape(text, style, spans, 0, rtl, wholeWords);
  if (indent <= 0 && !hy) return e.shape(text, style, spans, width, rtl, wholeWords);
  const int n = static_cast<int>(text.size());
  std::vector<shapedLine> out;
  for (int pos = 0; pos < n;) {
    bool first = out.empty() && indent > 0;
    // An indent wider than the line still leaves a positive limit: width 100 and indent 120 give
    // 1, not -20.
    float limit = first ? std::max(width - indent, 1.0f) : width;
    std::vector<Span> sp = rebaseSpans(spans, pos, n);
    std::vector<shapedLine> lines =
        e.shape(text.substr(static_cast<size_t>(pos)), style, sp, limit, rtl, wholeWords);
    if (lines.empty()) break;
    // Only the first line is narrower, so the others of this pass are dropped and shaped again at
    // full width.
    if (first) lines.resize(1);
    if (pos > 0) {
      for (shapedLine& l : lines) rebaseLine(l, pos);
    }
    for (shapedLine& l : lines) {
      // The visible hyphen may not fit although the line did. With limit 100, letters of 97 and a
      // hyphen of 6, the line is shaped again at 94.
      if (hy && l.start < l.end && l.end < n && text[static_cast<size_t>(l.end - 1)] == kSoftHyphen &&
          limit + 0.001f < hy->lineWidth(l, text, l.end - 1)) {
        float hw = advances(hy->at(l.end - 1));
        std::vector<Span> sub = rebaseSpans(spans, l.start, l.end);
        std::vector<shapedLine> refit =
            e.shape(text.substr(static_cast<size_t>(l.start), static_cast<size_t>(l.end - l.start)),
                    style, sub, std::max(limit - hw, 1.0f), rtl, wholeWords);
        // An earlier end counts only at a real line break opportunity, not inside a word;
        // otherwise the line stays as it was, with its hyphen beyond the limit.
        if (!refit.empty() && refit[0].end + l.start != l.end &&
            hy->opportunity(text, refit[0].end + l.start)) {
          shapedLine r = std::move(refit[0]);
          rebaseLine(r, l.start);
          out.push_back(std::move(r));
          break;  // the rest of this pass is shaped again from the earlier break
        }
      }
      out.push_back(std::move(l));
    }
    int next = out.back().end;
    // A pass that gains no runes ends the loop instead of repeating forever.
    if (next <= pos) break;
    pos = next;
  }
  return out;
}

bool stretches(char32_t r) {
  if (r == 0x20 || r == 0xA0 || r == 0x1361 || (r >= 0x3000 && r <= 0x303F) ||
      (r >= 0xFF01 && r <= 0xFF60)) {
    return true;
  }
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(static_cast<UChar32>(r), &err);
  return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA ||
         s == USCRIPT_BOPOMOFO;
}

// Widens a line to width by sharing the missing space among its stretchable clusters, and returns
// the content's left edge and whether anything changed. Trailing white space is left out of the
// content. With width 100, content 90 and two spaces, each space grows by 5; glyphs right of the
// first move 5, those right of both move 10.
std::pair<float, bool> justifyLine(Line& line, std::u32string_view runes, float width) {
  int end = line.End;
  while (end > line.Start && isWhiteSpace(runes[static_cast<size_t>(end - 1)])) --end;
  const int n = end - line.Start;
  struct cluster {
    float x0 = 0, x1 = 0;
    size_t wide = 0;
    bool seen = false;
  };
  std::vector<cluster> cl(static_cast<size_t>(std::max(n, 0)));
  float content = 0, left = 1e30f;
  int last = -1;
  for (size_t gi = 0; gi < line.Glyphs.size(); ++gi) {
    const text::Glyph& g = line.Glyphs[gi];
    int k = g.Cluster - line.Start;
    if (k < 0 || k >= n) continue;
    content += g.Advance;
    left = std::min(left, g.X);
    last = std::max(last, k);
    cluster& c = cl[static_cast<size_t>(k)];
    if (!c.seen) {
      c = cluster{g.X, g.X + g.Advance, gi, true};
    } else {
      c.x0 = std::min(c.x0, g.X);
      if (g.X + g.Advance >= c.x1) {
        c.x1 = g.X + g.Advance;
        c.wide = gi;
      }
    }
  }
  float extra = width - content;
  if (extra <= 0.001f) return {0, false};
  std::vector<float> mids;
  std::vector<int> points;
  for (int k = 0; k < n; ++k) {
    const cluster& c = cl[static_cast<size_t>(k)];
    // The logically last cluster gets no space, as nothing of the content follows it.
    if (c.seen && k != last && stretches(runes[static_cast<size_t>(line.Start + k)])) {
      mids.push_back((c.x0 + c.x1) / 2);
      points.push_back(k);
    }
  }
  if (mids.empty()) return {0, false};
  const float each = extra / static_cast<float>(mids.size());
  for (text::Glyph& g : line.Glyphs) {
    int k = g.Cluster - line.Start;
    float mid = k >= 0 && k < n && cl[static_cast<size_t>(k)].seen
                    ? (cl[static_cast<size_t>(k)].x0 + cl[static_cast<size_t>(k)].x1) / 2
                    : g.X + g.Advance / 2;
    int before = 0;
    // Counting by position rather than rune order suits mixed directions too. The middles date
    // from before the move, and the strict comparison keeps a stretched cluster from shifting
    // itself.
    for (float m : mids) before += m < mid;
    g.X += each * static_cast<float>(before);
  }
  for (int k : points) line.Glyphs[cl[static_cast<size_t>(k)].wide].Advance += each;
  line.Width += extra;
  return {left, true};
}

void System::UseJustify() {
  std::lock_guard lock(mu_);
  justify_ = justifyLine;
}

}  // namespace vexa::text
