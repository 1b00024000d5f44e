/*
 * Resolves bidirectional levels and visual order through ICU, which counts UTF-16 units while
 * callers count runes. A run over the paragraph builds tables between the two and leaves ICU's
 * paragraph object in place; the line queries cut their lines from that object, so they need a
 * successful run first. Reordering whole runs uses none of this state.
 */
#include "vexa/internal/text/bidi.h"

#include <unicode/ubidi.h>

#include "vexa/internal/text/engine.h"

namespace vexa::text {

struct bidi::impl {
  UBiDi* para = nullptr;
  UBiDi* line = nullptr;
  // ICU keeps a pointer to this text after ubidi_setPara, so it must stay unchanged until the next
  // run.
  std::vector<uint16_t> u16;
  std::vector<int> index;    // unit → rune
  std::vector<int> at;       // rune → first unit
  std::vector<int32_t> map;  // visual → logical unit
  ~impl() {
    // The line object refers to its paragraph, so it is closed first.
    if (line) ubidi_close(line);
    if (para) ubidi_close(para);
  }
};

bidi::bidi() : impl_(std::make_unique<impl>()) {
  impl_->para = ubidi_open();
  impl_->line = ubidi_open();
}

bidi::~bidi() = default;

bool bidi::run(std::u32string_view runes, base dir) {
  impl& m = *impl_;
  m.u16.clear();
  m.index.clear();
  appendUTF16(m.u16, m.index, runes);
  m.at.assign(runes.size() + 1, 0);
  // Walking backward leaves the first unit of a surrogate pair: for a rune at units 1 and 2, at
  // holds 2, then 1.
  for (size_t u = m.u16.size(); u-- > 0;) m.at[static_cast<size_t>(m.index[u])] = static_cast<int>(u);
  // One extra entry lets an exclusive end equal to the rune count map to the unit count.
  m.at[runes.size()] = static_cast<int>(m.u16.size());
  UBiDiLevel level = dir == base::ltr ? 0 : dir == base::rtl ? 1 : UBIDI_DEFAULT_LTR;
  UErrorCode err = U_ZERO_ERROR;
  ubidi_setPara(m.para, reinterpret_cast<const UChar*>(m.u16.data()),
                static_cast<int32_t>(m.u16.size()), level, nullptr, &err);
  if (U_FAILURE(err)) return false;
  para_ = ubidi_getParaLevel(m.para);
  levels_.assign(runes.size(), static_cast<uint8_t>(para_));
  if (runes.empty()) return true;
  const UBiDiLevel* lv = ubidi_getLevels(m.para, &err);
  if (U_FAILURE(err)) return false;
  for (size_t r = 0; r < runes.size(); ++r) levels_[r] = lv[m.at[r]];
  return true;
}

bool bidi::visualOrder(int start, int end, std::vector<int>& out) {
  impl& m = *impl_;
  out.clear();
  if (start >= end) return true;
  UErrorCode err = U_ZERO_ERROR;
  int32_t u0 = m.at[static_cast<size_t>(start)], u1 = m.at[static_cast<size_t>(end)];
  ubidi_setLine(m.para, u0, u1, m.line, &err);
  if (U_FAILURE(err)) return false;
  m.map.resize(static_cast<size_t>(u1 - u0));
  ubidi_getVisualMap(m.line, m.map.data(), &err);
  if (U_FAILURE(err)) return false;
  for (int32_t logical : m.map) {
    if (logical < 0) continue;
    int r = m.index[static_cast<size_t>(u0 + logical)];
    // The two units of a surrogate pair stand for one rune.
    if (!out.empty() && out.back() == r) continue;
    out.push_back(r);
  }
  return true;
}

bool bidi::lineLevels(int start, int end, std::vector<uint8_t>& out) {
  impl& m = *impl_;
  out.clear();
  if (start >= end) return true;
  UErrorCode err = U_ZERO_ERROR;
  int32_t u0 = m.at[static_cast<size_t>(start)], u1 = m.at[static_cast<size_t>(end)];
  ubidi_setLine(m.para, u0, u1, m.line, &err);
  if (U_FAILURE(err)) return false;
  const UBiDiLevel* lv = ubidi_getLevels(m.line, &err);
  if (U_FAILURE(err)) return false;
  out.resize(static_cast<size_t>(end - start));
  // Line levels count from the line's first unit, hence the subtraction of u0.
  for (int r = start; r < end; ++r) out[static_cast<size_t>(r - start)] = lv[m.at[static_cast<size_t>(r)] - u0];
  return true;
}

// order[v] is the logical index of the run shown at place v: levels 0, 1, 1, 0 give 0, 2, 1, 3.
void bidi::reorder(const std::vector<uint8_t>& runLevels, std::vector<int>& order) {
  order.resize(runLevels.size());
  if (runLevels.empty()) return;
  ubidi_reorderVisual(runLevels.data(), static_cast<int32_t>(runLevels.size()), order.data());
}

}  // namespace vexa::text
