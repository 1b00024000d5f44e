// Building a layout: the text split into paragraphs at line feeds, each given a base direction,
// shaped and broken into lines, cut to a line limit with an ellipsis, turned into Lines with
// metrics, inline objects and baseline shifts, then indented, aligned and justified.

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/utf8.h"
#include "vexa/internal/text/internal.h"

namespace vexa::text {

bool isWhiteSpace(char32_t r) {
  if (r < 0x80) return r == ' ' || (r >= '\t' && r <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(r));
}

std::vector<Span> rebaseSpans(std::span<const Span> spans, int start, int limit) {
  std::vector<Span> out;
  int prev = 0;
  for (const Span& s : spans) {
    int end = std::max(s.End, prev);
    if (end > start) {
      if (prev >= limit) break;
      Span r = s;
      r.End = std::min(end, limit) - start;
      out.push_back(std::move(r));
    }
    prev = end;
  }
  return out;
}

size_t spanIndex(std::span<const Span> spans, int i) {
  auto it = std::upper_bound(spans.begin(), spans.end(), i,
                             [](int v, const Span& s) { return v < s.End; });
  return static_cast<size_t>(it - spans.begin());
}

const Span* spanAt(std::span<const Span> spans, int i) {
  size_t k = spanIndex(spans, i);
  if (k >= spans.size()) return nullptr;
  const Span& s = spans[k];
  return s.ObjectWidth > 0 || s.BaselineShift != 0 ? &s : nullptr;
}

Style spanStyle(const Style& base, const Span& s) {
  Style st = base;
  if (!s.Family.empty()) st.Family = s.Family;
  if (s.Size > 0) st.Size = s.Size;
  if (s.Weight > 0) st.Weight = s.Weight;
  if (s.Italic) st.Italic = true;
  if (s.LetterSpacing != 0) st.LetterSpacing = s.LetterSpacing;
  if (!s.Features.empty()) st.Features = s.Features;
  if (!s.Lang.empty()) st.Lang = s.Lang;
  return st;
}

bool isRTL(std::u32string_view para, bool neutral) {
  for (char32_t r : para) {
    if (r < 0x80) {
      // ASCII has no right-to-left script; its letters are the strong ones.
      if ((r | 0x20) >= 'a' && (r | 0x20) <= 'z') return false;
      continue;
    }
    UErrorCode err = U_ZERO_ERROR;
    switch (uscript_getScript(static_cast<UChar32>(r), &err)) {
      case USCRIPT_HEBREW:
      case USCRIPT_ARABIC:
      case USCRIPT_SYRIAC:
      case USCRIPT_THAANA:
      case USCRIPT_NKO:
      case USCRIPT_SAMARITAN:
      case USCRIPT_MANDAIC:
      case USCRIPT_ADLAM:
        return true;
      default:
        break;
    }
    int8_t t = u_charType(static_cast<UChar32>(r));
    if (t >= U_UPPERCASE_LETTER && t <= U_OTHER_LETTER) return false;
  }
  return neutral;
}

void rebaseLine(shapedLine& l, int delta) {
  l.start += delta;
  l.end += delta;
  for (shapedRun& r : l.runs) {
    r.start += delta;
    r.end += delta;
    for (text::Glyph& g : r.glyphs) {
      if (g.Cluster >= 0) g.Cluster += delta;
    }
  }
}

namespace {

void keepFont(std::vector<FontRef>& fonts, const FontRef& f) {
  if (f && std::find(fonts.begin(), fonts.end(), f) == fonts.end()) fonts.push_back(f);
}

struct placed {
  size_t n = 0;
  float width = 0, left = FLT_MAX, ascent = 0, descent = 0;
};

// How a run finds the cluster after each glyph's: its glyphs' clusters never decrease and lie
// in the run (the next larger cluster follows in glyph order), they lie in the run (a table
// per rune), or neither (a sorted list).
enum class clusterOrder { ascending, inside, sorted };

// Writes the kept glyphs of one run to room: trailing white space dropped, rune counts,
// inline objects and baseline shifts applied. room may be the run's own glyphs: a glyph is
// read whole before its slot, never later than its own, is written. Kept out of line so that
// its sums stay in registers (inlined into the caller they went through the stack on every
// glyph).
[[gnu::noinline]] placed placeRun(const shapedRun& run, clusterOrder order, const std::vector<int>& next,
                                  int trim, int lineEnd, int layoutEnd, int offset, float runSize,
                                  std::span<const Span> spans, text::Glyph* room) {
  placed out;
  float width = 0, left = FLT_MAX, ascent = 0, descent = 0;
  size_t n = 0;
  const text::Glyph* in = run.glyphs.data();
  const size_t count = run.glyphs.size();
  size_t later = 0;  // ascending: the first glyph of a larger cluster
  for (size_t i = 0; i < count; ++i) {
    const int c = in[i].Cluster;
    if (c >= trim && c < lineEnd) continue;  // trailing white space
    const float x = in[i].X;
    float y = in[i].Y, advance = in[i].Advance;
    uint32_t id = in[i].ID;
    int runes = in[i].Runes, cluster = layoutEnd;
    bool object = in[i].Object;
    if (c >= 0) {
      int following;
      if (order == clusterOrder::ascending) {
        later = std::max(later, i + 1);
        while (later < count && in[later].Cluster <= c) ++later;
        following = later < count ? in[later].Cluster : run.end;
      } else if (order == clusterOrder::inside) {
        following = next[static_cast<size_t>(c - run.start)];
      } else {
        auto it = std::upper_bound(next.begin(), next.end(), c);
        following = it == next.end() ? run.end : *it;
      }
      runes = std::max(following - c, 1);
      if (const Span* sp = spans.empty() ? nullptr : spanAt(spans, c)) {
        float shift = sp->BaselineShift;
        if (sp->ObjectWidth > 0) {
          object = true;
          id = 0;
          advance = sp->ObjectWidth;
          ascent = std::max(ascent, sp->ObjectHeight + shift);
          descent = std::max(descent, sp->ObjectDescent - shift);
        } else if (shift != 0 && in[i].Font) {
          ascent = std::max(ascent, shift + in[i].Font->Ascent);
          descent = std::max(descent, in[i].Font->Descent - shift);
        }
        y -= shift;
      }
      cluster = c + offset;
    }
    // Written in its place, and never read back: loading a field of a glyph just copied over
    // it stalls on the overlapping wide stores.
    text::Glyph& g = room[n];
    if (&g != &in[i]) g = in[i];
    g.ID = id;
    g.Y = y;
    g.Advance = advance;
    g.Cluster = cluster;
    g.Runes = runes;
    g.Object = object;
    g.Size = runSize;
    width += advance;
    if (x < left) left = x;
    ++n;
  }
  out.n = n;
  out.width = width;
  out.left = left;
  out.ascent = ascent;
  out.descent = descent;
  return out;
}

// A line of one run whose glyphs are its own, in cluster order, with no spans and its
// trailing white space at the end: placed in one pass that also moves the glyphs onto the
// line's left edge and baseline. False, with nothing changed, when it is not such a line.
[[gnu::noinline]] bool placeOwnRun(Line& L, shapedRun& run, int trim, int lineEnd, int offset, float runSize,
                                   const lineMetrics& m, float& y) {
  text::Glyph* g = run.glyphs.data();
  const size_t count = run.glyphs.size();
  // Without early exits, so the loop runs wide. Adding nothing for a dropped glyph leaves the
  // sum as skipping it would, as the sum starts at +0.
  bool fits = true, dropped = false;
  int prev = std::max(run.start, 0);
  float left = FLT_MAX, width = 0;
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    const int c = g[i].Cluster;
    const bool keep = !((c >= trim) & (c < lineEnd));
    fits &= (c >= prev) & (c < run.end) & !(dropped & keep);
    dropped |= !keep;
    prev = c;
    const float x = keep ? g[i].X : FLT_MAX;
    left = x < left ? x : left;
    width += keep ? g[i].Advance : 0.0f;
    kept += keep;
  }
  if (!fits) return false;
  if (kept == 0) left = 0;
  float ascent = L.Ascent, descent = L.Descent;
  if (run.font) {
    ascent = std::max(ascent, run.font->Ascent);
    descent = std::max(descent, run.font->Descent);
  }
  L.Ascent = std::max(ascent, 0.0f);
  L.Descent = std::max(descent, 0.0f);
  L.Height = std::max(m.lineHeight, L.Ascent + L.Descent);
  L.Y = y;
  L.Baseline = y + (L.Height - L.Ascent - L.Descent) / 2 + L.Ascent;
  const float baseline = L.Baseline;
  // From the end: the cluster after each glyph's is its follower's, or what followed that.
  int following = run.end, next = run.end;
  for (size_t i = count; i-- > 0;) {
    const int c = g[i].Cluster;
    if (next > c) following = next;
    next = c;
    if (i >= kept) continue;
    text::Glyph& out = g[i];
    out.X -= left;
    out.Y += baseline;
    out.Cluster = c + offset;
    out.Runes = std::max(following - c, 1);
    out.Size = runSize;
  }
  L.Glyphs = std::span<text::Glyph>(g, kept);
  L.Width = std::max(width, 0.0f);
  y += L.Height;
  return true;
}

// One Line from an engine line of the paragraph `text`, whose first rune is `offset` in the
// whole text; its glyphs go into `room`, which has room for them or is the glyphs of its only
// run.
Line makeLine(const Params& p, std::u32string_view text, shapedLine& sl, int offset, bool rtl,
              const lineMetrics& m, float& y, text::Glyph* room, std::vector<int>& buf,
              std::span<const Span> spans) {
  Line L;
  L.Start = offset + sl.start;
  L.End = offset + sl.end;
  L.RTL = rtl;
  L.Ascent = m.ascent;
  L.Descent = m.descent;
  int trim = sl.end;
  if (!p.KeepSpaces) {
    while (trim > sl.start && isWhiteSpace(text[static_cast<size_t>(trim - 1)])) --trim;
  }
  const float size = p.Style.FontSize();
  if (sl.runs.size() == 1 && room == sl.runs[0].glyphs.data() && spans.empty()) {
    const Font* f = sl.runs[0].font.get();
    if (placeOwnRun(L, sl.runs[0], trim, sl.end, offset, f && f->Size > 0 ? f->Size : size, m, y)) return L;
  }
  // Kept in locals: accumulating in the Line would go through memory on every glyph.
  float left = FLT_MAX, width = 0, ascent = L.Ascent, descent = L.Descent;
  size_t n = 0;
  for (shapedRun& run : sl.runs) {
    float runSize = size;
    if (run.font) {
      ascent = std::max(ascent, run.font->Ascent);
      descent = std::max(descent, run.font->Descent);
      if (run.font->Size > 0) runSize = run.font->Size;
    }
    // The start of the next cluster after each rune of the run: in glyph order when the
    // clusters ascend, else a mark per cluster start and one sweep from the end. Clusters
    // outside the run's range take the sorted list. The checks use no early exits, so
    // their loop runs wide.
    const int len = std::max(run.end - run.start, 0);
    bool inside = true, ascending = true;
    int prev = run.start;
    for (const text::Glyph& g : run.glyphs) {
      const int c = g.Cluster;
      const bool in = (c >= run.start) & (c < run.end);
      inside &= (c < 0) | in;
      ascending &= in & (c >= prev);
      prev = c;
    }
    std::vector<int> sorted;
    if (ascending) {
    } else if (inside) {
      buf.assign(static_cast<size_t>(len), 0);
      for (const text::Glyph& g : run.glyphs) {
        if (g.Cluster >= 0) buf[static_cast<size_t>(g.Cluster - run.start)] = 1;
      }
      for (int i = len - 1, next = run.end; i >= 0; --i) {
        bool mark = buf[static_cast<size_t>(i)] != 0;
        buf[static_cast<size_t>(i)] = next;
        if (mark) next = run.start + i;
      }
    } else {
      for (const text::Glyph& g : run.glyphs) {
        if (g.Cluster >= 0) sorted.push_back(g.Cluster);
      }
      std::sort(sorted.begin(), sorted.end());
    }
    const std::vector<int>* next = inside ? &buf : &sorted;
    const clusterOrder order = ascending ? clusterOrder::ascending : inside ? clusterOrder::inside : clusterOrder::sorted;
    placed got = placeRun(run, order, *next, trim, sl.end, L.End, offset, runSize, spans, room + n);
    n += got.n;
    width += got.width;
    left = std::min(left, got.left);
    ascent = std::max(ascent, got.ascent);
    descent = std::max(descent, got.descent);
  }
  if (n == 0) left = 0;
  L.Ascent = ascent;
  L.Descent = descent;
  L.Glyphs = std::span<text::Glyph>(room, n);
  L.Width = std::max(width, 0.0f);
  L.Height = std::max(m.lineHeight, L.Ascent + L.Descent);
  L.Y = y;
  L.Baseline = y + (L.Height - L.Ascent - L.Descent) / 2 + L.Ascent;
  for (text::Glyph& g : L.Glyphs) {
    g.X -= left;
    g.Y += L.Baseline;
  }
  y += L.Height;
  return L;
}

}  // namespace

int System::paragraph(text::Layout& out, const Params& p, std::span<const Span> spans, int start,
                      int end, int maxLines, bool continues, const lineMetrics& m, float& y,
                      bool& truncated) {
  truncated = false;
  std::u32string_view text = std::u32string_view(out.Runes).substr(
      static_cast<size_t>(start), static_cast<size_t>(end - start));
  if (!text.empty() && text.back() == U'\r') text.remove_suffix(1);
  const int n = static_cast<int>(text.size());
  const bool rtl = isRTL(text, p.RTL);
  std::vector<Span> paraSpans = rebaseSpans(spans, start, start + n);
  std::optional<hyphens> hy;
  uint32_t soft = 0;  // no early exit, so the loop runs wide
  for (char32_t r : text) soft |= r == kSoftHyphen;
  if (soft) hy.emplace(eng(), p.Style, paraSpans);
  float indent = start == 0 && p.Indent > 0 ? p.Indent : 0;

  std::vector<shapedLine> lines;
  if (!text.empty()) {
    float width = p.NoWrap || p.Width <= 0 ? 0 : p.Width;
    lines = breakLines(eng(), text, p.Style, paraSpans, width, indent, rtl, p.NoBreakWords,
                       hy ? &*hy : nullptr);
  }
  if (lines.empty()) {
    lines.resize(1);
    lines[0].start = 0;
    lines[0].end = n;
  }

  int ellipsized = -1;
  if (maxLines > 0 && (static_cast<int>(lines.size()) > maxLines ||
                       (static_cast<int>(lines.size()) == maxLines && continues))) {
    int last = maxLines - 1;
    float w = p.Width;
    if (lines[static_cast<size_t>(last)].start == 0 && w > 0) w = std::max(w - indent, 1.0f);
    lines[static_cast<size_t>(last)] =
        ellipsize(text, paraSpans, lines[static_cast<size_t>(last)].start, p, w, rtl);
    lines.resize(static_cast<size_t>(maxLines));
    ellipsized = last;
    truncated = true;
  }

  if (hy) {
    for (size_t i = 0; i < lines.size(); ++i) {
      shapedLine& l = lines[i];
      bool broken = static_cast<int>(i) != ellipsized && l.start < l.end && l.end < n &&
                    text[static_cast<size_t>(l.end - 1)] == kSoftHyphen;
      hy->place(l, text, broken, rtl);
    }
    for (const FontRef& f : hy->fonts()) keepFont(out.fonts_, f);
  }

  // A line of one run keeps the engine's glyphs, rewritten in place, unless their vector has
  // much spare room; the other lines share one block.
  auto ownGlyphs = [](const shapedLine& l) {
    if (l.runs.size() != 1) return false;
    const std::vector<text::Glyph>& g = l.runs[0].glyphs;
    return g.capacity() <= g.size() + g.size() / 4 + 8;
  };
  size_t shared = 0;
  for (const shapedLine& l : lines) {
    for (const shapedRun& r : l.runs) {
      if (!ownGlyphs(l)) shared += r.glyphs.size();
      keepFont(out.fonts_, r.font);
    }
  }
  text::Glyph* room = shared > 0 ? out.glyphs_.emplace_back(shared).data() : nullptr;
  size_t first = out.Lines.size();
  for (shapedLine& l : lines) {
    if (ownGlyphs(l)) {
      std::vector<text::Glyph>& own = l.runs[0].glyphs;
      out.Lines.push_back(makeLine(p, text, l, start, rtl, m, y, own.data(), starts_, paraSpans));
      out.glyphs_.push_back(std::move(own));  // the buffer, and the line's view of it, stay
      continue;
    }
    Line L = makeLine(p, text, l, start, rtl, m, y, room, starts_, paraSpans);
    for (const shapedRun& r : l.runs) room += r.glyphs.size();
    out.Lines.push_back(L);
  }
  for (size_t i = first; i + 1 < out.Lines.size(); ++i) {
    if (out.Lines[i].End < out.Lines[i + 1].Start) out.Lines[i].End = out.Lines[i + 1].Start;
  }
  if (!truncated) out.Lines.back().End = end;
  return static_cast<int>(out.Lines.size() - first);
}

LayoutRef System::layout(const Params& p) {
  ++made_;
  eng().resetScratch();
  FontRef base = font(p.Style);
  lineMetrics m = metricsOf(base.get(), p.Style);
  auto out = std::make_shared<text::Layout>();
  out->Params = p;
  // Plain ASCII widens byte by byte; anything else is decoded (a bad byte is U+FFFD).
  bool ascii = true;
  unsigned char bits = 0;  // no early exit, so the loop runs wide
  for (char c : p.Text) bits |= static_cast<unsigned char>(c);
  ascii = bits < 0x80;
  if (ascii) {
    out->Runes.assign(p.Text.begin(), p.Text.end());
  } else {
    out->Runes = base::utf8::ToRunes(p.Text);
  }
  keepFont(out->fonts_, base);
  std::vector<Span> spans = DecodeSpans(p.Spans);
  // The paragraphs read the style with the System's language filled in; the copy is made
  // only when that changes it.
  Params filled;
  if (p.Style.Lang.empty() && !lang_.empty()) {
    filled = p;
    filled.Style.Lang = lang_;
  }
  const Params& work = p.Style.Lang.empty() && !lang_.empty() ? filled : p;

  const int runes = static_cast<int>(out->Runes.size());
  float y = 0;
  for (int start = 0; start <= runes;) {
    int end = start;
    if (ascii) {
      // Runes and bytes line up.
      const void* nl = std::memchr(p.Text.data() + start, '\n', static_cast<size_t>(runes - start));
      end = nl ? static_cast<int>(static_cast<const char*>(nl) - p.Text.data()) : runes;
    } else {
      while (end < runes && out->Runes[static_cast<size_t>(end)] != U'\n') ++end;
    }
    int allowed = 0;
    if (p.MaxLines > 0) allowed = p.MaxLines - static_cast<int>(out->Lines.size());
    bool truncated = false;
    paragraph(*out, work, spans, start, end, allowed, end < runes, m, y, truncated);
    if (truncated) {
      out->Truncated = true;
      break;
    }
    start = end + 1;
  }

  const float indent = p.Indent > 0 ? p.Indent : 0;
  for (size_t i = 0; i < out->Lines.size(); ++i) {
    out->Width = std::max(out->Width, out->Lines[i].Width + (i == 0 ? indent : 0));
  }
  out->Height = y;
  const float box = p.Width > 0 ? p.Width : out->Width;
  const bool justify = p.Justify && p.Width > 0 && !p.NoWrap && justify_;
  bool justified = false;
  for (size_t i = 0; i < out->Lines.size(); ++i) {
    Line& L = out->Lines[i];
    float dx = 0, available = box;
    if (i == 0) {
      if (L.RTL) {
        available = box - indent;
      } else {
        dx = indent;
      }
    }
    Align align = p.Align;
    if (L.RTL && align == AlignStart) {
      align = AlignEnd;
    } else if (L.RTL && align == AlignEnd) {
      align = AlignStart;
    }
    bool paragraphEnd = L.End == runes || out->Runes[static_cast<size_t>(L.End)] == U'\n' ||
                        (out->Truncated && i + 1 == out->Lines.size());
    if (justify && !paragraphEnd) {
      auto [leftEdge, ok] = justify_(L, out->Runes, available - dx);
      if (ok) {
        dx -= leftEdge;
        align = AlignLeft;
        justified = true;
      }
    }
    if (align == AlignCenter) {
      dx += (available - dx - L.Width) / 2;
    } else if (align == AlignEnd || align == AlignRight) {
      dx = available - L.Width;
    }
    if (dx != 0) {
      L.X += dx;
      for (text::Glyph& g : L.Glyphs) g.X += dx;
    }
  }
  if (justified) {
    for (size_t i = 0; i < out->Lines.size(); ++i) {
      out->Width = std::max(out->Width, out->Lines[i].Width + (i == 0 ? indent : 0));
    }
  }
  out->caches_ = std::make_unique<text::Layout::lineCache[]>(out->Lines.size());
  return out;
}

}  // namespace vexa::text
