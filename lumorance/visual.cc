/*
 * Builds the escape text of a styled symbol once and hands out one shared visual for equal
 * requests. The cache packs the style into one word and a short symbol into another and looks the
 * pair up in an open-addressed table; longer symbols go to a map. On a miss the visual is
 * constructed in a block that never moves, then recorded in the table or the map. Nothing is
 * removed before the cache is destroyed, and both the returned pointers and the table's probing
 * rely on that.
 */
#include "lumorance/visual.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <new>

namespace lumorance {

void writeSGRColor(std::string& out, const char* prefix, Color c) {
  out += "\x1b[";
  out += prefix;
  out += ";2;";
  out += std::to_string(c.R);
  out += ';';
  out += std::to_string(c.G);
  out += ';';
  out += std::to_string(c.B);
  out += 'm';
}

namespace {

// Each field has its own bits, colours in 0 to 47 and flags in 48 to 52, so bold alone is 1 << 50.
// The top eleven bits stay clear, which keeps the result apart from kNoStyle. Colour bytes count
// even where HasFg or HasBg is false.
uint64_t paramBits(const VisualParams& p) {
  const ColorPair& c = p.Colors;
  return uint64_t(c.Fg.R) | uint64_t(c.Fg.G) << 8 | uint64_t(c.Fg.B) << 16 | uint64_t(c.Bg.R) << 24 |
         uint64_t(c.Bg.G) << 32 | uint64_t(c.Bg.B) << 40 | uint64_t(c.HasFg) << 48 | uint64_t(c.HasBg) << 49 |
         uint64_t(p.Bold) << 50 | uint64_t(p.Italic) << 51 | uint64_t(p.Underline) << 52;
}

char* putText(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Every number is written with a semicolon behind it and the last semicolon is then overwritten:
// 255, 177, 2 gives 255;177;2; and ends as 255;177;2m. One colour takes at most 19 bytes.
char* putSGRColor(char* p, std::string_view prefix, Color c) {
  p = putText(p, "\x1b[");
  p = putText(p, prefix);
  p = putText(p, ";2;");
  for (unsigned v : {c.R, c.G, c.B}) {
    p = std::to_chars(p, p + 3, v).ptr;
    *p++ = ';';
  }
  p[-1] = 'm';
  return p;
}

}  // namespace

CharacterVisual::CharacterVisual(std::string symbol, const VisualParams& params)
    : Symbol(std::move(symbol)),
      Bold(params.Bold),
      Italic(params.Italic),
      Underline(params.Underline),
      Colors(params.Colors) {
  style_ = paramBits({Bold, Italic, Underline, Colors});
  char* p = text_;
  if (Bold) p = putText(p, "\x1b[1m");
  if (Italic) p = putText(p, "\x1b[3m");
  if (Underline) p = putText(p, "\x1b[4m");
  if (Colors.HasFg) p = putSGRColor(p, "38", Colors.Fg);
  if (Colors.HasBg) p = putSGRColor(p, "48", Colors.Bg);
  sgrLength_ = uint8_t(p - text_);
  drawnLength_ = uint32_t(sgrLength_ + Symbol.size());
  // The escapes take at most 50 bytes, so a symbol of kSymbolRoom fits behind them with room
  // for a fixed read of kSymbolRoom.
  static_assert(50 + kSymbolRoom <= kTextRoom);
  if (Symbol.size() <= kSymbolRoom) {
    // Zeroing the rest means that a fixed-size read past a short symbol meets defined bytes.
    std::memset(p, 0, size_t(text_ + kTextRoom - p));
    putText(p, Symbol);
    symbolInText_ = true;
  }
}

std::string CharacterVisual::Formatted() const {
  std::string s(sgr());
  s += Symbol;
  if (sgrLength_ != 0) s += "\x1b[0m";
  return s;
}

std::unique_ptr<CharacterVisual> NewCharacterVisual(std::string symbol, const VisualParams& params) {
  return std::make_unique<CharacterVisual>(std::move(symbol), params);
}

namespace {

// A symbol of at most seven bytes as one word, its length in the top byte so that no two
// symbols share one.
bool packSymbol(const std::string& s, uint64_t& out) {
  if (s.size() > 7) return false;
  uint64_t w = uint64_t(s.size()) << 56;
  for (size_t i = 0; i < s.size(); i++) w |= uint64_t(uint8_t(s[i])) << (8 * i);
  out = w;
  return true;
}

// The mask must be a power of two less one. It keeps only low bits, so the high half is folded
// into them first.
size_t slotOf(uint64_t symbol, uint64_t params, size_t mask) {
  uint64_t h = (symbol ^ (params * 0x9e3779b97f4a7c15ULL)) * 0xff51afd7ed558ccdULL;
  return size_t(h ^ (h >> 32)) & mask;
}

}  // namespace

size_t visualKeyHash::operator()(const visualKey& k) const {
  return std::hash<std::string>()(k.symbol) ^ (std::hash<uint64_t>()(paramBits(k.params)) * 0x9e3779b97f4a7c15ULL);
}

VisualCache::~VisualCache() {
  for (size_t b = 0; b < blocks_.size(); b++) {
    // Blocks before the last are full: 300 visuals mean 256 in the first and 44 in the second. The
    // room is raw bytes, so the destructors have to be called by hand.
    const size_t n = b + 1 == blocks_.size() ? usedInLast_ : kBlock;
    auto* first = reinterpret_cast<CharacterVisual*>(blocks_[b]->room);
    for (size_t i = 0; i < n; i++) std::destroy_at(std::launder(first + i));
  }
}

CharacterVisual* VisualCache::make(const std::string& symbol, const VisualParams& params) {
  // usedInLast_ starts at kBlock, so the very first call allocates too, before blocks_.back() is
  // read.
  if (usedInLast_ == kBlock) {
    blocks_.push_back(std::make_unique_for_overwrite<block>());
    usedInLast_ = 0;
  }
  auto* at = reinterpret_cast<CharacterVisual*>(blocks_.back()->room) + usedInLast_;
  CharacterVisual* v = std::construct_at(at, symbol, params);
  // Counted only after construction, so that the destructor never meets a half-made visual if the
  // constructor throws.
  usedInLast_++;
  longestDrawn_ = std::max(longestDrawn_, v->drawnLength());
  return v;
}

void VisualCache::readAhead(const std::string& symbol, const VisualParams& params) const {
  uint64_t packed;
  if (slots_.empty() || !packSymbol(symbol, packed)) return;
  __builtin_prefetch(&slots_[slotOf(packed, paramBits(params), slots_.size() - 1)]);
}

const CharacterVisual* VisualCache::get(const std::string& symbol, const VisualParams& params) {
  uint64_t packed;
  if (packSymbol(symbol, packed)) {
    const uint64_t bits = paramBits(params);
    if (!slots_.empty()) {
      const size_t mask = slots_.size() - 1;
      for (size_t i = slotOf(packed, bits, mask);; i = (i + 1) & mask) {
        const slot& s = slots_[i];
        // An empty slot proves the pair absent, and as at least half the slots are empty the loop
        // ends.
        if (!s.visual) break;
        if (s.symbol == packed && s.params == bits) return s.visual;
      }
    }
    return insertShort(packed, bits, make(symbol, params));
  }
  visualKey key{symbol, params};
  auto it = m.find(key);
  if (it != m.end()) return it->second;
  const CharacterVisual* out = make(symbol, params);
  m.emplace(std::move(key), out);
  return out;
}

const CharacterVisual* VisualCache::insertShort(uint64_t symbol, uint64_t params, const CharacterVisual* v) {
  // Kept at most half full, so a probe ends soon.
  if ((shortCount_ + 1) * 2 > slots_.size()) {
    std::vector<slot> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const slot& s : old) {
      if (!s.visual) continue;
      size_t i = slotOf(s.symbol, s.params, mask);
      while (slots_[i].visual) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = slotOf(symbol, params, mask);
  while (slots_[i].visual) i = (i + 1) & mask;
  slots_[i] = {symbol, params, v};
  shortCount_++;
  return v;
}

}  // namespace lumorance
