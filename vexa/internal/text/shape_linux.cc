// Shaping in the Linux engine: a paragraph is cut into runs at every change of bidi level,
// script, span and font (chosen per grapheme cluster with fallback), each run shaped by
// HarfBuzz; lines are filled greedily at line-break opportunities and shaped again from their
// own range; runs are then put in visual order.

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

#include "vexa/internal/text/internal.h"
#include "vexa/internal/text/linux_engine.h"

namespace vexa::text {

struct linuxEngine::item {
  int start = 0, end = 0;
  uint8_t level = 0;
  UScriptCode script = USCRIPT_COMMON;
  size_t span = 0;
  FontRef font;
  const Style* style = nullptr;
  float objectWidth = 0;  // above 0: an inline object, one glyph per rune
};

namespace {

// Scripts per rune: Common and Inherited runes take their neighbour's script, and a closing
// bracket takes the script of its opening one.
void resolveScripts(std::u32string_view text, std::vector<UScriptCode>& out) {
  const size_t n = text.size();
  out.assign(n, USCRIPT_COMMON);
  std::vector<std::pair<char32_t, UScriptCode>> open;  // expected closing bracket, script
  UScriptCode last = USCRIPT_COMMON;
  for (size_t i = 0; i < n; ++i) {
    UErrorCode err = U_ZERO_ERROR;
    UScriptCode s = uscript_getScript(static_cast<UChar32>(text[i]), &err);
    UChar32 r = static_cast<UChar32>(text[i]);
    int bracket = u_getIntPropertyValue(r, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
    if (s == USCRIPT_COMMON || s == USCRIPT_INHERITED) {
      s = last;
      if (bracket == U_BPT_OPEN) {
        open.emplace_back(static_cast<char32_t>(u_getBidiPairedBracket(r)), last);
      } else if (bracket == U_BPT_CLOSE) {
        for (size_t k = open.size(); k-- > 0;) {
          if (open[k].first == text[i]) {
            s = open[k].second;
            open.resize(k);
            break;
          }
        }
      }
    } else if (last == USCRIPT_COMMON) {
      // The first real script also names the neutral runes before it.
      for (size_t k = 0; k < i; ++k) {
        if (out[k] == USCRIPT_COMMON) out[k] = s;
      }
      for (auto& o : open) {
        if (o.second == USCRIPT_COMMON) o.second = s;
      }
    }
    out[i] = s;
    if (s != USCRIPT_COMMON) last = s;
  }
}

hb_script_t hbScript(UScriptCode s) {
  if (s == USCRIPT_COMMON || s == USCRIPT_INHERITED) return HB_SCRIPT_INVALID;
  return hb_script_from_string(uscript_getShortName(s), -1);
}

}  // namespace

void linuxEngine::itemize(std::u32string_view text, int a, int b, const std::vector<uint8_t>& levels,
                          std::vector<item>& out) {
  (void)text;
  out.clear();
  for (int i = a; i < b; ++i) {
    const size_t r = static_cast<size_t>(i);
    uint8_t level = levels[static_cast<size_t>(i - a)];
    bool object = runeObject_[r] > 0;
    const item* last = out.empty() ? nullptr : &out.back();
    if (!last || object || last->objectWidth > 0 || last->level != level ||
        last->script != runeScript_[r] || last->span != runeSpan_[r] || last->font != runeFont_[r]) {
      item it;
      it.start = i;
      it.level = level;
      it.script = runeScript_[static_cast<size_t>(i)];
      it.span = runeSpan_[static_cast<size_t>(i)];
      it.font = runeFont_[static_cast<size_t>(i)];
      it.style = &spanStyles_[it.span];
      it.objectWidth = runeObject_[static_cast<size_t>(i)];
      out.push_back(std::move(it));
    }
    out.back().end = i + 1;
  }
}

void linuxEngine::shapeItems(std::u32string_view text, const std::vector<item>& items,
                             std::vector<shapedRun>& runs) {
  runs.clear();
  for (const item& it : items) {
    shapedRun run;
    run.font = it.font;
    run.start = it.start;
    run.end = it.end;
    const bool rtl = it.level & 1;
    if (it.objectWidth > 0) {
      for (int i = it.start; i < it.end; ++i) {
        Glyph g;
        g.Font = it.font.get();
        g.ID = 0;
        g.Advance = it.objectWidth;
        g.Cluster = i;
        g.RTL = rtl;
        run.glyphs.push_back(g);
      }
      runs.push_back(std::move(run));
      continue;
    }
    const auto* font = static_cast<const linuxFont*>(it.font.get());
    if (!font) {
      runs.push_back(std::move(run));
      continue;
    }
    const Style& st = *it.style;
    hb_buffer_clear_contents(buf_);
    hb_buffer_add_utf32(buf_, reinterpret_cast<const uint32_t*>(text.data()),
                        static_cast<int>(text.size()), static_cast<unsigned>(it.start),
                        it.end - it.start);
    hb_buffer_set_direction(buf_, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (hb_script_t s = hbScript(it.script); s != HB_SCRIPT_INVALID) hb_buffer_set_script(buf_, s);
    if (!st.Lang.empty()) hb_buffer_set_language(buf_, hb_language_from_string(st.Lang.c_str(), -1));
    hb_buffer_guess_segment_properties(buf_);
    std::vector<hb_feature_t> feats;
    for (const feature& f : features(st.Features)) {
      feats.push_back(hb_feature_t{f.tag, f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    // Spaced letters are not joined into ligatures.
    if (st.LetterSpacing != 0) {
      feats.push_back(hb_feature_t{HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
      feats.push_back(hb_feature_t{HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    hb_shape(font->hb, buf_, feats.data(), static_cast<unsigned>(feats.size()));
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf_, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf_, &count);
    run.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      Glyph g;
      g.Font = font;
      g.ID = info[i].codepoint;
      g.X = static_cast<float>(pos[i].x_offset) / 64;  // the pen is added in visual order
      g.Y = -static_cast<float>(pos[i].y_offset) / 64;
      g.Advance = static_cast<float>(pos[i].x_advance) / 64;
      g.Cluster = static_cast<int>(info[i].cluster);
      g.RTL = rtl;
      if (st.LetterSpacing != 0 && (i + 1 == count || info[i + 1].cluster != info[i].cluster)) {
        g.Advance += st.LetterSpacing;
      }
      run.glyphs.push_back(g);
    }
    runs.push_back(std::move(run));
  }
}

std::vector<shapedLine> linuxEngine::shape(std::u32string_view text, const Style& style,
                                           std::span<const Span> spans, float width, bool rtl,
                                           bool wholeWords) {
  std::vector<shapedLine> out;
  if (text.empty() || !primaryFor(style).font) return out;
  const int n = static_cast<int>(text.size());

  // Per rune: its span, style, inline-object width and font.
  spanStyles_.clear();
  for (const Span& s : spans) spanStyles_.push_back(spanStyle(style, s));
  spanStyles_.push_back(style);
  runeSpan_.resize(static_cast<size_t>(n));
  runeObject_.assign(static_cast<size_t>(n), 0);
  runeFont_.assign(static_cast<size_t>(n), nullptr);
  for (int i = 0; i < n; ++i) {
    size_t k = spanIndex(spans, i);
    runeSpan_[static_cast<size_t>(i)] = k;
    if (k < spans.size() && spans[k].ObjectWidth > 0) runeObject_[static_cast<size_t>(i)] = spans[k].ObjectWidth;
  }
  int prev = 0;
  graphemes_.segments(text, [&](int end) {
    const int start = prev;
    prev = end;
    const size_t k = runeSpan_[static_cast<size_t>(start)];
    const Style& st = spanStyles_[k];
    primary& p = primaryFor(st);
    if (!p.font) return;
    FaceRef face = fallback(p, st, text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    if (!face) return;
    // Synthetic oblique for italic requests, never for colour or true italic faces.
    bool oblique = st.Italic && !face->italic && !face->color;
    FontRef f = fontOf(face, st.FontSize(), oblique);
    for (int i = start; i < end; ++i) runeFont_[static_cast<size_t>(i)] = f;
  });
  for (int i = 0; i < n; ++i) {
    if (!runeFont_[static_cast<size_t>(i)]) runeFont_[static_cast<size_t>(i)] = primaryFor(style).font;
  }
  resolveScripts(text, runeScript_);
  bidi_.run(text, rtl ? bidi::base::rtl : bidi::base::ltr);

  std::vector<item> items;
  std::vector<shapedRun> runs;
  std::vector<std::pair<int, int>> ranges;
  bidi_.lineLevels(0, n, levels_);
  itemize(text, 0, n, levels_, items);
  shapeItems(text, items, runs);
  bool reuse = true;
  if (width <= 0) {
    ranges.emplace_back(0, n);
  } else {
    // Greedy filling over cluster advances; trailing white space hangs past the width.
    std::vector<float> adv(static_cast<size_t>(n), 0);
    for (const shapedRun& r : runs) {
      for (const Glyph& g : r.glyphs) {
        if (g.Cluster >= 0 && g.Cluster < n) adv[static_cast<size_t>(g.Cluster)] += g.Advance;
      }
    }
    lineBreaks(lines_, breaks_, text);
    std::vector<bool> grapheme(static_cast<size_t>(n) + 1, false);
    graphemes_.segments(text, [&](int end) { grapheme[static_cast<size_t>(end)] = true; });
    const float limit = width + 1.0f / 1024;
    for (int a = 0; a < n;) {
      float w = 0;
      int end = n, lastOpp = -1, lastGrapheme = -1;
      for (int i = a; i < n; ++i) {
        if (i > a && breaks_[static_cast<size_t>(i)]) lastOpp = i;
        if (i > a && grapheme[static_cast<size_t>(i)]) lastGrapheme = i;
        float adv_i = adv[static_cast<size_t>(i)];
        if (i > a && !isWhiteSpace(text[static_cast<size_t>(i)]) && w + adv_i > limit) {
          if (lastOpp > a) {
            end = lastOpp;
          } else if (wholeWords) {
            end = i;
            while (end < n && !breaks_[static_cast<size_t>(end)]) ++end;
          } else if (lastGrapheme > a) {
            end = lastGrapheme;
          } else {
            end = i;
            while (end < n && !grapheme[static_cast<size_t>(end)]) ++end;
          }
          break;
        }
        w += adv_i;
      }
      ranges.emplace_back(a, end);
      a = end;
    }
    reuse = ranges.size() == 1;
  }

  for (auto [a, b] : ranges) {
    if (!reuse) {
      // A line is shaped from its own range, so ligatures and kerning stop at its edges.
      bidi_.lineLevels(a, b, levels_);
      itemize(text, a, b, levels_, items);
      shapeItems(text, items, runs);
    }
    std::vector<uint8_t> runLevels;
    for (const item& it : items) runLevels.push_back(it.level);
    bidi::reorder(runLevels, order_);
    shapedLine line;
    line.start = a;
    line.end = b;
    float pen = 0;
    for (int v : order_) {
      shapedRun& r = runs[static_cast<size_t>(v)];
      for (Glyph& g : r.glyphs) {
        g.X += pen;
        pen += g.Advance;
      }
      line.runs.push_back(std::move(r));
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace vexa::text
