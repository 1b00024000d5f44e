/*
 * Answers engine calls with simple, predictable results and records the main ones for tests to
 * inspect. shape first logs its arguments and then either hands out the next scripted answer or
 * works in three passes: text into units, units into line ranges, ranges into runs with glyph
 * positions. Fonts come from one cache, so equal styles give the same pointer, and shape relies on
 * that to decide where a run ends.
 */
#include "vexa/internal/text/testengine.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

#include "vexa/internal/text/internal.h"

namespace vexa::text {

testEngine::testEngine() {
  advance = [](char32_t, const Style&) { return 10.0f; };
}

// Digits, spaces and common punctuation have no script of their own, so they give false here.
bool testEngine::rightToLeft(char32_t r) {
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(static_cast<UChar32>(r), &err);
  return s == USCRIPT_HEBREW || s == USCRIPT_ARABIC;
}

float testEngine::baseline(float y) { return std::round(y); }

FontRef testEngine::font(const Style& style) {
  fontCalls.push_back(style);
  return fontFor(style);
}

// Unlike font, this does not log the call, so the lookups made by shape stay out of fontCalls. The
// weight is normalized before it becomes part of the key: 0 and 400 share one font, as do 999 and
// 1200.
FontRef testEngine::fontFor(const Style& style) {
  float size = style.FontSize();
  int weight = style.Weight <= 0 ? 400 : std::min(style.Weight, 999);
  FontRef& f = fonts_[{style.Family, size, weight, style.Italic}];
  if (!f) {
    auto made = std::make_shared<Font>();
    made->Size = size;
    made->Ascent = 0.8f * size;
    made->Descent = 0.2f * size;
    f = made;
  }
  return f;
}

bitmap testEngine::glyph(const Font& f, uint32_t id, float scale, float dx, Shade shade,
                         bool subpixel) {
  // Logged before image runs, so replaced images are recorded too. The font is kept as a bare
  // pointer, which does not keep it alive.
  glyphCalls.push_back(glyphCall{&f, id, scale, dx, shade, subpixel});
  if (image) return image(f, id, scale, dx, shade, subpixel);
  bitmap b;
  // Id 0x0A05 gives a box 5 wide and 10 high; 'A' (0x41) gives 65 by 1.
  b.w = std::max<int>(static_cast<int>(id & 0xFF), 1);
  b.h = std::max<int>(static_cast<int>((id >> 8) & 0xFF), 1);
  b.top = -b.h;
  b.color = f.native == 1;
  b.pix.assign(static_cast<size_t>(b.w) * b.h * (b.color ? 4 : 1), 255);
  return b;
}

base::Status testEngine::registerFont(std::span<const uint8_t> data, std::string_view family) {
  if (data.empty()) return base::Err("vexa: no font data");
  registered.emplace_back(std::string(data.begin(), data.end()), std::string(family));
  app.push_back(FontFamily{std::string(family), false, false});
  return base::Ok();
}

std::function<std::vector<FontFamily>()> testEngine::systemFamilies() {
  // The returned function owns a copy, so later changes to system don't reach it and it does not
  // depend on the engine's lifetime.
  std::vector<FontFamily> list = system;
  return [list] { return list; };
}

void testEngine::forgetFonts() {
  fonts_.clear();
  ++forgets;
}

namespace {

// The smallest piece a line can be broken into: a rune, a ligature or an inline object.
struct unit {
  int start = 0, runes = 1;
  Glyph glyph;
  FontRef font;
  bool rtl = false;
  bool space = false;  // hangs at a line end and allows a break after it
  bool breakAfter = false;
};

// Letters only. Whatever is neither such a letter nor right-to-left takes the paragraph's
// direction in shape.
bool strongLTR(char32_t r) {
  int8_t t = u_charType(static_cast<UChar32>(r));
  return t >= U_UPPERCASE_LETTER && t <= U_OTHER_LETTER && !testEngine::rightToLeft(r);
}

}  // namespace

std::vector<shapedLine> testEngine::shape(std::u32string_view text, const Style& style,
                                          std::span<const Span> spans, float width, bool rtl,
                                          bool wholeWords) {
  shapes.push_back(shapeCall{std::u32string(text), style, {spans.begin(), spans.end()}, width, rtl, wholeWords});
  // Checked before the empty-text case, so even a call with empty text uses up an answer.
  if (!script.empty()) {
    std::vector<shapedLine> out = std::move(script.front());
    script.pop_front();
    return out;
  }
  if (text.empty()) return {};
  const int n = static_cast<int>(text.size());
  std::vector<unit> units;
  units.reserve(text.size());
  size_t spanAtUnit = SIZE_MAX;
  Style st;
  FontRef spanFont;
  for (int i = 0; i < n;) {
    size_t k = spanIndex(spans, i);
    const Span* sp = k < spans.size() ? &spans[k] : nullptr;
    if (k != spanAtUnit) {
      spanAtUnit = k;
      st = sp ? spanStyle(style, *sp) : style;
      spanFont = fontFor(st);
    }
    unit u;
    u.font = spanFont;
    u.start = i;
    char32_t r = text[static_cast<size_t>(i)];
    u.glyph.Font = u.font.get();
    u.glyph.ID = r;
    u.glyph.Cluster = i;
    // An object takes its width alone, without advance or letter spacing, and never starts a
    // ligature.
    if (sp && sp->ObjectWidth > 0) {
      u.glyph.ID = 0;
      u.glyph.Advance = sp->ObjectWidth;
    } else {
      int len = 1;
      for (const std::u32string& lig : ligatures) {
        // The first match in list order wins, so "ffi" must be listed before "ff". An empty entry
        // would match everywhere with length 0, and the loop over the text would stop advancing.
        if (!lig.empty() && text.substr(static_cast<size_t>(i)).starts_with(lig)) {
          len = static_cast<int>(lig.size());
          break;
        }
      }
      // Spacing counts per rune, not per glyph: "fi" with advance 10 and spacing 1 is 22 wide.
      for (int j = 0; j < len; ++j) u.glyph.Advance += advance(text[static_cast<size_t>(i + j)], st) + st.LetterSpacing;
      u.runes = len;
    }
    u.space = r == ' ' || r == 0x3000;
    u.breakAfter = u.space || r == kSoftHyphen;
    u.rtl = rightToLeft(r) || (!strongLTR(r) && rtl);
    i += u.runes;
    if (r == kSoftHyphen && !softHyphenGlyph) {
      // No glyph, but the rune still ends the previous unit's line-break chance.
      if (!units.empty()) units.back().breakAfter = true;
      // The unit stays in the list so that line and run ranges still cover its rune.
      unit none = u;
      none.glyph.Advance = -1;  // marks "no glyph"
      units.push_back(none);
      continue;
    }
    units.push_back(u);
  }

  // Greedy filling: a unit that does not fit moves to the next line at the last break chance.
  std::vector<std::pair<size_t, size_t>> ranges;
  size_t a = 0;
  while (a < units.size()) {
    size_t b = a;
    float w = 0;
    size_t lastBreak = 0;  // unit index after which the line may end (0: none)
    while (b < units.size()) {
      const unit& u = units[b];
      float adv = std::max(u.glyph.Advance, 0.0f);
      // With width 50 and advance 10, "abc def" reaches 50 at the d, which still fits, and fails
      // at the e, so the lines are "abc " and "def". Requiring b > a puts at least one unit on a
      // line, so filling always moves on; the small allowance absorbs rounding in the sum.
      if (width > 0 && !u.space && b > a && w + adv > width + 1.0f / 1024) {
        if (lastBreak > a) {
          b = lastBreak;
          break;
        }
        if (!wholeWords) break;
        // A word wider than the line runs on to the next break chance.
        while (b < units.size() && !units[b].breakAfter) ++b;
        // Takes in the unit that allows the break; the spaces after it follow, so the next line
        // does not start with one.
        if (b < units.size()) ++b;
        while (b < units.size() && units[b].space) ++b;
        break;
      }
      w += adv;
      if (u.breakAfter) lastBreak = b + 1;
      ++b;
    }
    ranges.emplace_back(a, b);
    a = b;
  }

  std::vector<shapedLine> out;
  for (auto [from, to] : ranges) {
    shapedLine line;
    line.start = units[from].start;
    // A line ends where the next one starts, so hanging spaces and glyphless soft hyphens belong
    // to the line before.
    line.end = to < units.size() ? units[to].start : n;
    // Runs of one font and direction, in logical order.
    for (size_t i = from; i < to; ++i) {
      const unit& u = units[i];
      // Direction is compared with the last glyph, so a run that has none yet accepts either
      // direction.
      bool fresh = line.runs.empty() || line.runs.back().font != u.font ||
                   (!line.runs.back().glyphs.empty() && line.runs.back().glyphs.back().RTL != u.rtl);
      if (fresh) {
        shapedRun r;
        r.font = u.font;
        r.start = u.start;
        line.runs.push_back(std::move(r));
      }
      shapedRun& r = line.runs.back();
      r.end = u.start + u.runes;
      if (u.glyph.Advance >= 0) {
        Glyph g = u.glyph;
        g.RTL = u.rtl;
        r.glyphs.push_back(g);
      }
    }
    // Visual order: right-to-left runs reversed inside, and the run order reversed in a
    // right-to-left paragraph.
    for (shapedRun& r : line.runs) {
      // A run has one direction, so its first glyph speaks for all. Two Latin letters and two
      // Hebrew ones in a left-to-right paragraph end up as clusters 0, 1, 3, 2.
      if (!r.glyphs.empty() && r.glyphs.front().RTL) std::reverse(r.glyphs.begin(), r.glyphs.end());
    }
    if (rtl) std::reverse(line.runs.begin(), line.runs.end());
    // Positions are given only after reordering, so X grows from left to right whatever the
    // direction.
    float pen = 0;
    for (shapedRun& r : line.runs) {
      for (Glyph& g : r.glyphs) {
        g.X = pen;
        pen += g.Advance;
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace vexa::text
