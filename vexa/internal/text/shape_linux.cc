// Shaping in the Linux engine: a paragraph is cut into runs at every change of bidi level,
// script, span and font (chosen per grapheme cluster with fallback), each run shaped by
// HarfBuzz; lines are filled greedily at line-break opportunities and shaped again from their
// own range; runs are then put in visual order.

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
    UChar32 r = static_cast<UChar32>(text[i]);
    UScriptCode s;
    int bracket;
    if (r < 0x80) {
      // ASCII: letters are Latin, the rest Common; brackets by hand.
      s = (r | 0x20) >= 'a' && (r | 0x20) <= 'z' ? USCRIPT_LATIN : USCRIPT_COMMON;
      bracket = r == '(' || r == '[' || r == '{' ? U_BPT_OPEN : r == ')' || r == ']' || r == '}' ? U_BPT_CLOSE : U_BPT_NONE;
    } else {
      UErrorCode err = U_ZERO_ERROR;
      s = uscript_getScript(r, &err);
      bracket = u_getIntPropertyValue(r, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
    }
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
  // ICU looks the short name up by property name: every script is looked up once.
  static const std::vector<hb_script_t> scripts = [] {
    std::vector<hb_script_t> v(USCRIPT_CODE_LIMIT, HB_SCRIPT_INVALID);
    for (int c = 0; c < USCRIPT_CODE_LIMIT; ++c) {
      if (const char* name = uscript_getShortName(static_cast<UScriptCode>(c))) v[static_cast<size_t>(c)] = hb_script_from_string(name, -1);
    }
    return v;
  }();
  if (s < 0 || s >= USCRIPT_CODE_LIMIT) return hb_script_from_string(uscript_getShortName(s), -1);
  return scripts[static_cast<size_t>(s)];
}

// HarfBuzz's output as glyphs, marking in unsafe the clusters where a line may not start.
// Filled in place: a glyph built on the stack and copied stalls on the partial stores. Kept out
// of line so that the pen stays in a register; pen (null: not placed) is the x of the first.
[[gnu::noinline]] void fillGlyphs(Glyph* out, const hb_glyph_info_t* info, const hb_glyph_position_t* pos,
                                  unsigned count, const Font* font, bool rtl, float spacing, float* pen,
                                  std::vector<uint8_t>& unsafe) {
  float x = pen ? *pen : 0;
  const bool spaced = spacing != 0;
  for (unsigned i = 0; i < count; ++i) {
    if (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) {
      if (info[i].cluster < unsafe.size()) unsafe[info[i].cluster] = 1;
    }
    float advance = static_cast<float>(pos[i].x_advance) / 64;
    if (spaced && (i + 1 == count || info[i + 1].cluster != info[i].cluster)) advance += spacing;
    float gx = static_cast<float>(pos[i].x_offset) / 64;  // the pen is added in visual order
    if (pen) {
      gx += x;
      x += advance;
    }
    Glyph& g = out[i];
    g.Font = font;
    g.ID = info[i].codepoint;
    g.X = gx;
    g.Y = -static_cast<float>(pos[i].y_offset) / 64;
    g.Advance = advance;
    g.Cluster = static_cast<int>(info[i].cluster);
    g.RTL = rtl;
  }
  if (pen) *pen = x;
}

}  // namespace

void linuxEngine::itemize(std::u32string_view text, int a, int b, const std::vector<uint8_t>& levels,
                          std::vector<item>& out) {
  (void)text;
  out.clear();
  if (uniform_ && a < b) {
    item it;
    it.start = a;
    it.end = b;
    it.level = levels[0];
    it.script = runeScript_[static_cast<size_t>(a)];
    it.font = fontsInUse_.front();
    it.style = &spanStyles_.back();
    out.push_back(std::move(it));
    return;
  }
  for (int i = a; i < b; ++i) {
    const size_t r = static_cast<size_t>(i);
    uint8_t level = levels[static_cast<size_t>(i - a)];
    bool object = runeObject_[r] > 0;
    const item* last = out.empty() ? nullptr : &out.back();
    if (!last || object || last->objectWidth > 0 || last->level != level ||
        last->script != runeScript_[r] || last->span != runeSpan_[r] || last->font.get() != runeFont_[r]) {
      item it;
      it.start = i;
      it.level = level;
      it.script = runeScript_[static_cast<size_t>(i)];
      it.span = runeSpan_[static_cast<size_t>(i)];
      for (const FontRef& f : fontsInUse_) {
        if (f.get() == runeFont_[r]) it.font = f;
      }
      it.style = &spanStyles_[it.span];
      it.objectWidth = runeObject_[static_cast<size_t>(i)];
      out.push_back(std::move(it));
    }
    out.back().end = i + 1;
  }
}

void linuxEngine::shapeItems(std::u32string_view text, const std::vector<item>& items,
                             std::vector<shapedRun>& runs, bool pen) {
  float x = 0;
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
    auto fill = [&] {
      hb_buffer_clear_contents(buf_);
      hb_buffer_add_utf32(buf_, reinterpret_cast<const uint32_t*>(text.data()),
                          static_cast<int>(text.size()), static_cast<unsigned>(it.start),
                          it.end - it.start);
    };
    // The run's properties, as HarfBuzz would guess those not given; only a run of no
    // known script needs its text in the buffer for that.
    hb_segment_properties_t props;
    bool filled = false;
    if (hb_script_t s = hbScript(it.script); s != HB_SCRIPT_INVALID) {
      props = HB_SEGMENT_PROPERTIES_DEFAULT;
      props.direction = rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
      props.script = s;
      props.language = st.Lang.empty() ? hb_language_get_default() : hb_language_from_string(st.Lang.c_str(), -1);
    } else {
      fill();
      filled = true;
      hb_buffer_set_direction(buf_, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      if (!st.Lang.empty()) hb_buffer_set_language(buf_, hb_language_from_string(st.Lang.c_str(), -1));
      hb_buffer_guess_segment_properties(buf_);
      hb_buffer_get_segment_properties(buf_, &props);
    }
    std::vector<hb_feature_t> feats;
    for (const feature& f : features(st.Features)) {
      feats.push_back(hb_feature_t{f.tag, f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    // Spaced letters are not joined into ligatures.
    if (st.LetterSpacing != 0) {
      feats.push_back(hb_feature_t{HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
      feats.push_back(hb_feature_t{HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    // The key of what the features depend on.
    std::string key = st.Features;
    key.append(reinterpret_cast<const char*>(&st.LetterSpacing), sizeof st.LetterSpacing);
    unsigned count = 0;
    const hb_glyph_info_t* info = nullptr;
    const hb_glyph_position_t* pos = nullptr;
    bool touched = false, concat = true;
    if (reshape(text, it.start, it.end, it.font, props, feats, key, touched)) {
      info = spliced_.data();
      pos = splicedPos_.data();
      count = static_cast<unsigned>(spliced_.size());
    } else {
      concat = keepsFit();
      if (touched || !filled) {
        fill();
        hb_buffer_set_segment_properties(buf_, &props);
      }
      hb_buffer_set_flags(buf_, concat ? HB_BUFFER_FLAG_PRODUCE_UNSAFE_TO_CONCAT : HB_BUFFER_FLAG_DEFAULT);
      hb_shape(font->hb, buf_, feats.data(), static_cast<unsigned>(feats.size()));
      info = hb_buffer_get_glyph_infos(buf_, &count);
      pos = hb_buffer_get_glyph_positions(buf_, &count);
    }
    keepShaped(text, it.start, it.end, it.font, props, key, concat, info, pos, count);
    run.glyphs.resize(count);
    fillGlyphs(run.glyphs.data(), info, pos, count, font, rtl, st.LetterSpacing, pen ? &x : nullptr, unsafe_);
    runs.push_back(std::move(run));
  }
}

std::vector<shapedLine> linuxEngine::shape(std::u32string_view text, const Style& style,
                                           std::span<const Span> spans, float width, bool rtl,
                                           bool wholeWords) {
  std::vector<shapedLine> out;
  if (text.empty()) return out;
  primary& requestedPrimary = primaryFor(style);
  if (!requestedPrimary.font) return out;
  const int n = static_cast<int>(text.size());

  // Per rune: its span, style, inline-object width and font. The request of each span is
  // resolved once; a font is looked up again only when the face changes.
  // Assigned over the last paragraph's, so that their strings keep their buffers.
  spanStyles_.resize(spans.size() + 1);
  for (size_t k = 0; k < spans.size(); ++k) spanStyles_[k] = spanStyle(style, spans[k]);
  spanStyles_.back() = style;
  std::vector<primary*>& spanPrimary = spanPrimary_;
  spanPrimary.assign(spanStyles_.size(), nullptr);
  // In a loop without early exits or unsigned comparisons, so that it runs wide.
  uint32_t bits = 0, late = 0;
  for (char32_t r : text) {
    bits |= r;
    // Right-to-left letters and the explicit direction marks start at U+0590.
    late |= static_cast<int32_t>(r) >= 0x590;
  }
  const bool ascii = bits < 0x80, needsBidi = rtl || late != 0;
  // The per-rune tables are needed unless the paragraph turns out to be one item.
  auto fillTables = [&] {
    runeSpan_.assign(static_cast<size_t>(n), 0);
    runeObject_.assign(static_cast<size_t>(n), 0);
    runeFont_.assign(static_cast<size_t>(n), nullptr);
    for (int i = 0; i < n && !spans.empty(); ++i) {
      size_t k = spanIndex(spans, i);
      runeSpan_[static_cast<size_t>(i)] = k;
      if (k < spans.size() && spans[k].ObjectWidth > 0) runeObject_[static_cast<size_t>(i)] = spans[k].ObjectWidth;
    }
  };
  fontsInUse_.clear();
  const faceEntry* lastFace = nullptr;
  size_t lastSpan = SIZE_MAX;
  const Font* lastFont = nullptr;
  auto place = [&](int start, int end) {
    const size_t k = runeSpan_[static_cast<size_t>(start)];
    const Style& st = spanStyles_[k];
    primary*& p = spanPrimary[k];
    if (!p) p = &primaryFor(st);
    if (!p->font) return;
    const auto* base = static_cast<const linuxFont*>(p->font.get());
    std::u32string_view cluster = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    // Most clusters are one rune the request's own face maps.
    FaceRef face = end - start == 1 && cluster[0] < 0x80 && asciiCovered(base->face, cluster[0])
                       ? base->face
                       : fallback(*p, st, cluster);
    if (!face) return;
    if (face.get() != lastFace || k != lastSpan) {
      // Synthetic oblique for italic requests, never for colour or true italic faces.
      bool oblique = st.Italic && !face->italic && !face->color;
      FontRef f = fontOf(face, st.FontSize(), oblique);
      if (std::find(fontsInUse_.begin(), fontsInUse_.end(), f) == fontsInUse_.end()) fontsInUse_.push_back(f);
      lastFace = face.get();
      lastSpan = k;
      lastFont = f.get();
    }
    for (int i = start; i < end; ++i) runeFont_[static_cast<size_t>(i)] = lastFont;
  };
  // One style of ASCII text that the request's face maps whole: one font, one item.
  uniform_ = false;
  if (ascii && spans.empty() && !needsBidi) {
    primary& p = requestedPrimary;  // nothing looked fonts up since
    const auto* base = static_cast<const linuxFont*>(p.font.get());
    // Runes the face mapped before are answered in a pass without branches (1 & 1 stays 1,
    // anything else clears it); a paragraph with another looks its runes up one by one.
    const uint8_t* known = base->face->ascii;
    uint8_t mapped = 1;
    for (char32_t r : text) mapped &= known[r];
    bool all = mapped == 1;
    if (!all) {
      all = true;
      for (int i = 0; i < n && all; ++i) all = asciiCovered(base->face, text[static_cast<size_t>(i)]);
    }
    if (all) {
      bool oblique = style.Italic && !base->face->italic && !base->face->color;
      fontsInUse_.push_back(fontOf(base->face, style.FontSize(), oblique));
      uniform_ = true;
    }
  }
  if (!uniform_) fillTables();
  if (uniform_) {
  } else if (ascii) {
    // Every ASCII rune is a grapheme of its own but a carriage return before a line feed.
    for (int i = 0; i < n; ++i) {
      int end = i + 1;
      if (text[static_cast<size_t>(i)] == '\r' && end < n && text[static_cast<size_t>(end)] == '\n') ++end;
      place(i, end);
      i = end - 1;
    }
  } else {
    int prev = 0;
    graphemes_.segments(text, [&](int end) {
      place(prev, end);
      prev = end;
    });
  }
  // Looked up again when fallbacks may have emptied the cache of requests.
  const FontRef& requested = uniform_ ? requestedPrimary.font : primaryFor(style).font;
  const Font* fallbackFont = requested.get();
  if (std::find(fontsInUse_.begin(), fontsInUse_.end(), requested) == fontsInUse_.end()) {
    fontsInUse_.push_back(requested);
  }
  for (int i = 0; i < n && !uniform_; ++i) {
    if (!runeFont_[static_cast<size_t>(i)]) runeFont_[static_cast<size_t>(i)] = fallbackFont;
  }
  if (ascii) {
    // One script: Latin when a letter is present, every other ASCII rune taking it.
    UScriptCode sc = USCRIPT_COMMON;
    for (char32_t r : text) {
      if ((r | 0x20) >= 'a' && (r | 0x20) <= 'z') {
        sc = USCRIPT_LATIN;
        break;
      }
    }
    runeScript_.assign(static_cast<size_t>(n), sc);
  } else {
    resolveScripts(text, runeScript_);
  }
  if (needsBidi) {
    bidi_.run(text, rtl ? bidi::base::rtl : bidi::base::ltr);
  }
  auto levelsOf = [&](int a, int b) {
    if (needsBidi) {
      bidi_.lineLevels(a, b, levels_);
    } else {
      levels_.assign(static_cast<size_t>(b - a), 0);
    }
  };

  std::vector<item> items;
  std::vector<shapedRun>& runs = runs_;
  std::vector<std::pair<int, int>>& ranges = ranges_;
  ranges.clear();
  levelsOf(0, n);
  unsafe_.assign(width > 0 ? static_cast<size_t>(n) + 1 : 0, 0);  // only lines that wrap start inside
  itemize(text, 0, n, levels_, items);
  // An unwrapped paragraph of one run is its line: the pen is added while its glyphs are made.
  const bool penPlaced = width <= 0 && items.size() == 1 && items[0].objectWidth <= 0;
  shapeItems(text, items, runs, penPlaced);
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
    // Break opportunities and clusters are found only when a line overflows: most
    // paragraphs of a text area fit on one line.
    bool segmented = false;
    std::vector<bool> grapheme;
    auto segment = [&] {
      segmented = true;
      lineBreaks(lines_, breaks_, text);
      grapheme.assign(static_cast<size_t>(n) + 1, ascii);
      if (ascii) {
        for (int i = 1; i < n; ++i) {
          if (text[static_cast<size_t>(i - 1)] == '\r' && text[static_cast<size_t>(i)] == '\n') grapheme[static_cast<size_t>(i)] = false;
        }
      } else {
        graphemes_.segments(text, [&](int end) { grapheme[static_cast<size_t>(end)] = true; });
      }
    };
    const float limit = width + 1.0f / 1024;
    for (int a = 0; a < n;) {
      float w = 0;
      int end = n;
      for (int i = a; i < n; ++i) {
        float adv_i = adv[static_cast<size_t>(i)];
        if (i > a && w + adv_i > limit && !isWhiteSpace(text[static_cast<size_t>(i)])) {
          if (!segmented) segment();
          // The last opportunity and cluster start in (a, i].
          int lastOpp = -1, lastGrapheme = -1;
          for (int j = i; j > a && (lastOpp < 0 || lastGrapheme < 0); --j) {
            if (lastOpp < 0 && breaks_[static_cast<size_t>(j)]) lastOpp = j;
            if (lastGrapheme < 0 && grapheme[static_cast<size_t>(j)]) lastGrapheme = j;
          }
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

  // Lines of one direction whose edges HarfBuzz marks safe to break take their glyphs from
  // the paragraph's shaping; shaping their ranges again would give the same glyphs.
  bool slice = !reuse && !needsBidi;
  for (size_t k = 1; slice && k < ranges.size(); ++k) slice = !unsafe_[static_cast<size_t>(ranges[k].first)];
  std::vector<shapedRun> whole;
  if (slice) whole = std::move(runs);
  // The lines take their runs and glyphs in order: runs and the glyphs in each follow the
  // text left to right in one direction, so each line finds its own by search, and a word of
  // a hundred thousand letters broken over many lines costs its glyphs once, not per line.
  size_t firstRun = 0;
  const auto byCluster = [](const Glyph& g, int at) { return g.Cluster < at; };
  for (auto [a, b] : ranges) {
    if (slice) {
      runs.clear();
      items.clear();
      while (firstRun < whole.size() && whole[firstRun].end <= a) ++firstRun;
      for (size_t k = firstRun; k < whole.size() && whole[k].start < b; ++k) {
        const shapedRun& r = whole[k];
        if (r.end <= a) continue;
        shapedRun part;
        part.font = r.font;
        part.start = std::max(r.start, a);
        part.end = std::min(r.end, b);
        auto from = std::lower_bound(r.glyphs.begin(), r.glyphs.end(), a, byCluster);
        auto to = std::lower_bound(from, r.glyphs.end(), b, byCluster);
        part.glyphs.assign(from, to);
        runs.push_back(std::move(part));
        items.emplace_back();
      }
    } else if (!reuse) {
      // A line is shaped from its own range, so ligatures and kerning stop at its edges.
      levelsOf(a, b);
      itemize(text, a, b, levels_, items);
      shapeItems(text, items, runs);
    }
    runLevels_.clear();
    for (const item& it : items) runLevels_.push_back(it.level);
    bidi::reorder(runLevels_, order_);
    shapedLine line;
    line.start = a;
    line.end = b;
    float pen = 0;
    for (int v : order_) {
      shapedRun& r = runs[static_cast<size_t>(v)];
      for (Glyph& g : penPlaced ? std::span<Glyph>() : std::span<Glyph>(r.glyphs)) {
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
