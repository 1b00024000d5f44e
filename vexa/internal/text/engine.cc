/*
 * Turns the text settings of a request into forms a shaper can use, and decides where words part.
 * Family lists become plain names, feature lists become tag and value pairs, and runes become
 * UTF-16 with a map back to rune indexes. The word tests build on each other: WordBoundary asks
 * IsWordRune and StandsAlone about the two runes beside an offset.
 */
#include "vexa/internal/text/engine.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <charconv>

#include "base/textutil.h"

namespace vexa::text {

// Mixes in each field that operator== compares, so equal styles hash alike.
size_t StyleHash::operator()(const Style& s) const {
  std::hash<std::string_view> hs;
  size_t h = hs(s.Family);
  auto mix = [&](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(std::hash<float>{}(s.Size));
  mix(static_cast<size_t>(s.Weight));
  mix(s.Italic);
  mix(std::hash<float>{}(s.LineHeight));
  mix(std::hash<float>{}(s.LetterSpacing));
  mix(hs(s.Features));
  mix(hs(s.Lang));
  return h;
}

void shapeScratch::resetScratch() {
  // clear() keeps capacity, so the swap with a temporary is what frees the memory. The glyph
  // buffer alone is measured; runs and lines go with it.
  if (glyphs.capacity() > kKeep) {
    std::vector<Glyph>().swap(glyphs);
    std::vector<shapedRun>().swap(runs);
    std::vector<shapedLine>().swap(lines);
    return;
  }
  glyphs.clear();
  runs.clear();
  lines.clear();
}

std::string generic(std::string_view family) {
  std::string f = base::text::ToLowerASCII(family);
  if (f == "serif" || f == "ui-serif") return "serif";
  if (f == "sans-serif") return "sans-serif";
  if (f == "monospace" || f == "ui-monospace") return "monospace";
  if (f == "system-ui" || f.empty() || f == "-apple-system" || f == "ui-sans-serif" ||
      f == "blinkmacsystemfont") {
    return "system-ui";
  }
  return "";
}

std::vector<feature> features(std::string_view list) {
  std::vector<feature> out;
  if (list.empty()) return out;
  for (std::string_view item : base::text::Split(list, ',')) {
    item = base::text::TrimSpace(item);
    std::string_view tag = item, value;
    bool hasValue = false;
    if (size_t eq = item.find('='); eq != std::string_view::npos) {
      tag = item.substr(0, eq);
      value = base::text::TrimSpace(item.substr(eq + 1));
      hasValue = true;
    }
    tag = base::text::TrimSpace(tag);
    uint32_t v = 1;
    if (hasValue) {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      // An unsigned parse takes no minus sign and the end check refuses trailing text, so kern=-1
      // or kern=2x is dropped while later items still count.
      if (ec != std::errc() || end != value.data() + value.size() || value.empty()) continue;
    }
    if (tag.size() != 4) continue;
    bool printable = true;
    uint32_t t = 0;
    for (char c : tag) {
      auto u = static_cast<unsigned char>(c);
      printable = printable && u >= 0x20 && u <= 0x7E;
      t = t << 8 | u;
    }
    if (!printable) continue;
    out.push_back(feature{t, v});
  }
  return out;
}

std::vector<std::string> familyList(std::string_view family) {
  std::vector<std::string> out;
  for (std::string_view item : base::text::Split(family, ',')) {
    item = base::text::TrimSpace(item);
    while (!item.empty() && (item.front() == '"' || item.front() == '\'')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == '"' || item.back() == '\'')) item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
  }
  return out;
}

// U+1F600 gives v = 0xF600, hence the units D83D and DE00, both indexed to the same rune. Indexes
// restart at 0 on each call, even when text already holds units.
void appendUTF16(std::vector<uint16_t>& text, std::vector<int>& index, std::u32string_view runes) {
  int i = 0;
  for (char32_t r : runes) {
    if (r >= 0x10000 && r <= 0x10FFFF) {
      char32_t v = r - 0x10000;
      text.push_back(static_cast<uint16_t>(0xD800 + (v >> 10)));
      text.push_back(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
      index.push_back(i);
      index.push_back(i);
    } else {
      // A lone surrogate or out-of-range value becomes one U+FFFD unit, so the index still has an
      // entry for it.
      bool bad = (r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF;
      text.push_back(static_cast<uint16_t>(bad ? 0xFFFD : r));
      index.push_back(i);
    }
    ++i;
  }
  index.push_back(i);
}

bool IsWordRune(char32_t r) {
  if (r == '_') return true;
  int8_t t = u_charType(static_cast<UChar32>(r));
  // The range test relies on ICU numbering its five letter categories consecutively.
  return (t >= U_UPPERCASE_LETTER && t <= U_OTHER_LETTER) || t == U_DECIMAL_DIGIT_NUMBER;
}

bool StandsAlone(char32_t r) {
  if (r < 0x2E80) return false;
  // Unicode gives both sound marks the Common script, so the script test below would miss them.
  if (r == 0x30FC || r == 0xFF70) return true;
  if (!IsWordRune(r)) return false;
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(static_cast<UChar32>(r), &err);
  return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA;
}

bool WordBoundary(char32_t a, char32_t b) {
  return IsWordRune(a) != IsWordRune(b) || StandsAlone(a) || StandsAlone(b);
}

}  // namespace vexa::text
