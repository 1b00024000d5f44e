// Reshaping after an edit: the engine keeps the HarfBuzz output of the last runs it shaped, and
// a run that differs from one of them only in a stretch in its middle is shaped again only
// around that stretch. The kept glyphs before and after it are taken over where HarfBuzz marks
// the cluster start safe to concatenate, both in the old output and in the new piece, so the
// result is the one shaping the whole run gives.

#include <algorithm>

#include "vexa/internal/text/linux_engine.h"

namespace vexa::text {

namespace {

// Runs kept, and the context HarfBuzz reads on either side of a run.
constexpr size_t kKeptRuns = 8;
constexpr int kContext = 5;

bool safeStart(const hb_glyph_info_t* info, unsigned i) {
  if (i > 0 && info[i].cluster == info[i - 1].cluster) return false;
  return !(hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_CONCAT);
}

bool sameGlyph(const hb_glyph_info_t& a, const hb_glyph_position_t& pa, const hb_glyph_info_t& b,
               const hb_glyph_position_t& pb, int shift) {
  return a.codepoint == b.codepoint && static_cast<int>(a.cluster) + shift == static_cast<int>(b.cluster) &&
         hb_glyph_info_get_glyph_flags(&a) == hb_glyph_info_get_glyph_flags(&b) &&
         pa.x_advance == pb.x_advance && pa.y_advance == pb.y_advance && pa.x_offset == pb.x_offset &&
         pa.y_offset == pb.y_offset;
}

std::u32string_view around(std::u32string_view text, int a, int b) {
  int from = std::clamp(a, 0, static_cast<int>(text.size()));
  int to = std::clamp(b, from, static_cast<int>(text.size()));
  return text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

}  // namespace

void linuxEngine::forgetShaped() {
  shaped_.clear();
  sinceFit_ = SIZE_MAX;
}

bool linuxEngine::keepsFit() const { return sinceFit_ <= kKeptRuns; }

bool linuxEngine::reshape(std::u32string_view text, int start, int end, const FontRef& font,
                          const hb_segment_properties_t& props, const std::vector<hb_feature_t>& feats,
                          const std::string& key, bool& touched) {
  touched = false;
  spliced_.clear();
  splicedPos_.clear();
  if (props.direction != HB_DIRECTION_LTR) return false;
  std::u32string_view runes = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  std::u32string_view before = around(text, start - kContext, start), after = around(text, end, end + kContext);
  keptShape* best = nullptr;
  size_t bestKept = 0;
  // Newest first: an edited run usually follows its own last shape.
  for (auto kit = shaped_.rbegin(); kit != shaped_.rend(); ++kit) {
    keptShape& k = *kit;
    if (k.font != font || k.key != key || !hb_segment_properties_equal(&k.props, &props) || k.before != before ||
        k.after != after) {
      continue;
    }
    size_t cp = 0, limit = std::min(k.runes.size(), runes.size());
    while (cp < limit && k.runes[cp] == runes[cp]) cp++;
    size_t cs = 0;
    while (cs < limit - cp && k.runes[k.runes.size() - 1 - cs] == runes[runes.size() - 1 - cs]) cs++;
    if (!best || cp + cs > bestKept) {
      best = &k;
      bestKept = cp + cs;
    }
    if (bestKept + 8 >= runes.size()) break;
  }
  // Worth it only when most of the run is kept.
  if (!best || bestKept * 2 < runes.size()) {
    if (sinceFit_ <= kKeptRuns) ++sinceFit_;
    return false;
  }
  sinceFit_ = 0;
  if (!best->concat) return false;
  const keptShape& k = *best;
  const int oldN = static_cast<int>(k.runes.size()), newN = static_cast<int>(runes.size());
  const int d = newN - oldN;
  int cp = 0;
  while (cp < std::min(oldN, newN) && k.runes[static_cast<size_t>(cp)] == runes[static_cast<size_t>(cp)]) cp++;
  int cs = static_cast<int>(bestKept) - cp;
  const hb_glyph_info_t* info = k.info.data();
  const hb_glyph_position_t* pos = k.pos.data();
  const unsigned count = static_cast<unsigned>(k.info.size());
  // Clusters of the kept output are relative to its run here.
  auto rel = [&](unsigned i) { return static_cast<int>(info[i].cluster) - k.start; };

  // The cut before the change (glyph index ia, rune a) and the one before it (a0), safe in
  // the old output; likewise the cut after the change (b) and the one after it (b0).
  unsigned ia = 0, ia0 = 0;
  for (unsigned i = 1; i < count && rel(i) <= cp; i++) {
    if (safeStart(info, i)) {
      ia0 = ia;
      ia = i;
    }
  }
  unsigned ib = count, ib0 = count;
  for (unsigned i = count; i-- > ia + 1;) {
    if (rel(i) < oldN - cs) break;
    if (safeStart(info, i)) {
      ib0 = ib;
      ib = i;
    }
  }
  auto runeAt = [&](unsigned i) { return i < count ? rel(i) : oldN; };
  const int a = ia > 0 ? rel(ia) : 0, a0 = ia0 > 0 ? rel(ia0) : 0;
  const int b = runeAt(ib), b0 = runeAt(ib0);
  if (b < a) return false;

  // The new piece: from a0 to b0 in new positions, with the whole text around it as context.
  touched = true;
  hb_buffer_clear_contents(buf_);
  hb_buffer_add_utf32(buf_, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()),
                      static_cast<unsigned>(start + a0), b0 + d - a0);
  hb_buffer_set_segment_properties(buf_, &props);
  hb_buffer_set_flags(buf_, HB_BUFFER_FLAG_PRODUCE_UNSAFE_TO_CONCAT);
  hb_shape(static_cast<const linuxFont*>(font.get())->hb, buf_, feats.data(), static_cast<unsigned>(feats.size()));
  unsigned n = 0;
  const hb_glyph_info_t* ni = hb_buffer_get_glyph_infos(buf_, &n);
  const hb_glyph_position_t* np = hb_buffer_get_glyph_positions(buf_, &n);
  // Where the new piece reaches the cuts, which must be safe there too; the glyphs between
  // each pair of cuts must be the old ones.
  unsigned ja = 0, jb = n;
  if (ia > 0) {
    ja = n;
    for (unsigned j = 0; j < n; j++) {
      if (static_cast<int>(ni[j].cluster) == start + a) {
        ja = j;
        break;
      }
    }
    if (ja == n || !safeStart(ni, ja) || ja != ia - ia0) return false;
    for (unsigned j = 0; j < ja; j++) {
      if (!sameGlyph(info[ia0 + j], pos[ia0 + j], ni[j], np[j], start - k.start)) return false;
    }
  }
  if (ib < count) {
    jb = n;
    for (unsigned j = ja; j < n; j++) {
      if (static_cast<int>(ni[j].cluster) == start + b + d) {
        jb = j;
        break;
      }
    }
    if (jb == n || !safeStart(ni, jb) || n - jb != ib0 - ib) return false;
    for (unsigned j = jb; j < n; j++) {
      if (!sameGlyph(info[ib + (j - jb)], pos[ib + (j - jb)], ni[j], np[j], start - k.start + d)) return false;
    }
  }
  spliced_.reserve(ia + (jb - ja) + (count - ib));
  splicedPos_.reserve(spliced_.capacity());
  for (unsigned i = 0; i < ia; i++) {
    spliced_.push_back(info[i]);
    spliced_.back().cluster = static_cast<uint32_t>(static_cast<int>(info[i].cluster) - k.start + start);
    splicedPos_.push_back(pos[i]);
  }
  spliced_.insert(spliced_.end(), ni + ja, ni + jb);
  splicedPos_.insert(splicedPos_.end(), np + ja, np + jb);
  for (unsigned i = ib; i < count; i++) {
    spliced_.push_back(info[i]);
    spliced_.back().cluster = static_cast<uint32_t>(static_cast<int>(info[i].cluster) - k.start + start + d);
    splicedPos_.push_back(pos[i]);
  }
  reshaped_++;
  return true;
}

void linuxEngine::keepShaped(std::u32string_view text, int start, int end, const FontRef& font,
                             const hb_segment_properties_t& props, const std::string& key, bool concat,
                             const hb_glyph_info_t* info, const hb_glyph_position_t* pos, unsigned count) {
  if (props.direction != HB_DIRECTION_LTR) return;
  // The entry for the same font and settings is replaced: an edited run follows its last shape.
  auto it = std::find_if(shaped_.begin(), shaped_.end(), [&](const keptShape& k) {
    return k.font == font && k.key == key && hb_segment_properties_equal(&k.props, &props) &&
           k.start == start;
  });
  if (it == shaped_.end()) {
    if (shaped_.size() >= kKeptRuns) shaped_.erase(shaped_.begin());
    it = shaped_.emplace(shaped_.end());
  }
  keptShape& k = *it;
  k.font = font;
  k.key = key;
  k.props = props;
  k.start = start;
  k.concat = concat;
  k.runes.assign(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
  k.before.assign(around(text, start - kContext, start));
  k.after.assign(around(text, end, end + kContext));
  // Glyphs without the flags are never cut, so only the text is kept of them: a fit shapes
  // the run again with the flags.
  if (concat) {
    k.info.assign(info, info + count);
    k.pos.assign(pos, pos + count);
  } else {
    k.info.clear();
    k.pos.clear();
  }
  // The newest stays last.
  if (it + 1 != shaped_.end()) std::rotate(it, it + 1, shaped_.end());
}

}  // namespace vexa::text
