#pragma once

// Code point properties for printing (width, grapheme break class, combining mark) from a
// table filled on first use, and grapheme cluster breaking over those classes.

#include <atomic>
#include <cstdint>

namespace standin::vt {

namespace detail {
constexpr uint32_t kBlockBits = 8;
constexpr uint32_t kBlocks = 0x110000 >> kBlockBits;
// Blocks of 256 code points, filled the first time one of their code points is printed.
extern std::atomic<const uint8_t*> g_blocks[kBlocks];
const uint8_t* fillBlock(uint32_t block);
}  // namespace detail

// Grapheme break classes, numbered as utf8proc numbers them.
enum BreakClass : uint8_t {
  kBcStart = 0, kBcOther = 1, kBcCr = 2, kBcLf = 3, kBcControl = 4, kBcExtend = 5, kBcL = 6,
  kBcV = 7, kBcT = 8, kBcLv = 9, kBcLvt = 10, kBcRegional = 11, kBcSpacingMark = 12,
  kBcPrepend = 13, kBcZwj = 14, kBcPictographic = 19,
};

// Width (0-2) in bits 0-1, break class in bits 2-6, combining mark (Mn, Me) in bit 7.
inline uint8_t cpProps(uint32_t cp) {
  using namespace detail;
  if (cp >= 0x110000) cp = 0xFFFD;
  uint32_t block = cp >> kBlockBits;
  const uint8_t* b = g_blocks[block].load(std::memory_order_acquire);
  if (!b) b = fillBlock(block);
  return b[cp & ((1u << kBlockBits) - 1)];
}
inline int propWidth(uint8_t p) { return p & 3; }
inline uint8_t propClass(uint8_t p) { return uint8_t((p >> 2) & 31); }
inline bool propMark(uint8_t p) { return p & 128; }

// Grapheme breaking: the state after a cluster's first code point, then one step per code
// point that follows; a step says whether a cluster boundary comes before it.
constexpr uint16_t breakStart(uint8_t cls) {
  return uint16_t(cls | (cls == kBcPictographic ? 1 << 5 : 0) | (cls == kBcRegional ? 1 << 7 : 0));
}
bool breakStep(uint16_t& state, uint8_t cls);

}  // namespace standin::vt
