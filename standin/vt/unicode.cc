#include "standin/vt/unicode.h"

#include <utf8proc.h>

#include <atomic>

namespace standin::vt {
namespace detail {

// Terminals on several threads may race to fill a block: the first one stored wins.
std::atomic<const uint8_t*> g_blocks[kBlocks];

namespace {

uint8_t compute(uint32_t cp) {
  auto c = utf8proc_int32_t(cp);
  const utf8proc_property_t* p = utf8proc_get_property(c);
  int w = utf8proc_charwidth(c);
  w = w < 0 ? 0 : w > 2 ? 2 : w;
  uint8_t cls = uint8_t(p->boundclass);
  // Older emoji classes of the library mean pictographic to the rules used here.
  if (cls >= 15 && cls <= 20 && cls != kBcPictographic) cls = cls == 16 ? kBcExtend : kBcPictographic;
  bool mark = p->category == UTF8PROC_CATEGORY_MN || p->category == UTF8PROC_CATEGORY_ME;
  return uint8_t(w | (cls & 31) << 2 | (mark ? 128 : 0));
}

}  // namespace

const uint8_t* fillBlock(uint32_t block) {
  auto* b = new uint8_t[1u << kBlockBits];
  for (uint32_t i = 0; i < (1u << kBlockBits); ++i) b[i] = compute((block << kBlockBits) | i);
  const uint8_t* expected = nullptr;
  if (!g_blocks[block].compare_exchange_strong(expected, b, std::memory_order_acq_rel)) {
    delete[] b;
    return expected;
  }
  return b;
}

}  // namespace detail

// State: the previous class in bits 0-4; bits 5-6 where an emoji ZWJ sequence stands
// (1 after a pictographic and its extenders, 2 after the joiner that follows them); bit 7
// an odd count of regional indicators in a row.
bool breakStep(uint16_t& st, uint8_t cur) {
  uint8_t prev = st & 31;
  unsigned pict = (st >> 5) & 3;
  bool ri_odd = st & (1 << 7);
  bool brk;
  if (prev == kBcCr && cur == kBcLf) brk = false;
  else if (prev == kBcCr || prev == kBcLf || prev == kBcControl) brk = true;
  else if (cur == kBcCr || cur == kBcLf || cur == kBcControl) brk = true;
  else if (prev == kBcL && (cur == kBcL || cur == kBcV || cur == kBcLv || cur == kBcLvt)) brk = false;
  else if ((prev == kBcLv || prev == kBcV) && (cur == kBcV || cur == kBcT)) brk = false;
  else if ((prev == kBcLvt || prev == kBcT) && cur == kBcT) brk = false;
  else if (cur == kBcExtend || cur == kBcZwj || cur == kBcSpacingMark) brk = false;
  else if (prev == kBcPrepend) brk = false;
  else if (prev == kBcZwj && pict == 2 && cur == kBcPictographic) brk = false;
  else if (prev == kBcRegional && cur == kBcRegional && ri_odd) brk = false;
  else brk = true;
  unsigned npict = 0;
  if (cur == kBcPictographic) npict = 1;
  else if (pict == 1 && cur == kBcExtend) npict = 1;
  else if (pict == 1 && cur == kBcZwj) npict = 2;
  bool nri = cur == kBcRegional && (brk || !ri_odd);
  st = uint16_t(cur | npict << 5 | (nri ? 1 << 7 : 0));
  return brk;
}

}  // namespace standin::vt
