// The byte-level parser: a table of states over the whole VT500 grammar with a bulk path
// for printable ASCII, UTF-8 decoding (U+FFFD for bad bytes) and bounded strings.

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "standin/vt/terminal.h"

namespace standin::vt {
namespace {

// An action takes the low four bits of a table entry, so there can be no more than 16 of them.
enum Act : uint8_t {
  aNone, aExec, aCollect, aParam, aEsc, aCsi, aHook, aClear, aPrefix, aStr,
};
// Stored in the high four bits in place of a state to mean "stay"; no real state may have this
// number.
constexpr uint8_t kSame = 15;

struct Table {
  std::array<std::array<uint8_t, 256>, size_t(PState::kCount)> t{};
};

// Packs action and next state into one byte: aExec is 1, so with kSame the entry is 0xF1.
constexpr uint8_t E(Act a, PState s) { return uint8_t(a) | uint8_t(uint8_t(s) << 4); }
constexpr uint8_t E(Act a) { return uint8_t(a) | uint8_t(kSame << 4); }

constexpr Table makeTable() {
  Table tb;
  // Bytes without a rule, such as 0x7F, do nothing and keep the state. Ground and the string
  // states need no rules here, as parse() deals with them before it looks at the table.
  for (auto& row : tb.t) row.fill(E(aNone));
  auto range = [&](PState s, int lo, int hi, uint8_t e) {
    for (int b = lo; b <= hi; ++b) tb.t[size_t(s)][b] = e;
  };
  // The gaps are 0x18, 0x1A and 0x1B, which parse() catches before the lookup because they end a
  // sequence from any of these states.
  auto c0 = [&](PState s, uint8_t e) {
    range(s, 0x00, 0x17, e);
    range(s, 0x19, 0x19, e);
    range(s, 0x1C, 0x1F, e);
  };
  using S = PState;
  // Escape.
  c0(S::kEscape, E(aExec));
  range(S::kEscape, 0x20, 0x2F, E(aCollect, S::kEscInter));
  range(S::kEscape, 0x30, 0x7E, E(aEsc, S::kGround));
  // These six entries overwrite single bytes of the range above, so they must come after it.
  tb.t[size_t(S::kEscape)]['['] = E(aClear, S::kCsiEntry);
  tb.t[size_t(S::kEscape)][']'] = E(aStr, S::kOsc);
  tb.t[size_t(S::kEscape)]['P'] = E(aClear, S::kDcsEntry);
  tb.t[size_t(S::kEscape)]['X'] = E(aStr, S::kSosPmApc);
  tb.t[size_t(S::kEscape)]['^'] = E(aStr, S::kSosPmApc);
  tb.t[size_t(S::kEscape)]['_'] = E(aStr, S::kSosPmApc);
  // Escape intermediate.
  c0(S::kEscInter, E(aExec));
  range(S::kEscInter, 0x20, 0x2F, E(aCollect));
  range(S::kEscInter, 0x30, 0x7E, E(aEsc, S::kGround));
  // CSI.
  c0(S::kCsiEntry, E(aExec));
  range(S::kCsiEntry, 0x20, 0x2F, E(aCollect, S::kCsiInter));
  // Covers the digits together with ':' and ';'; the aParam action tells them apart.
  range(S::kCsiEntry, 0x30, 0x3B, E(aParam, S::kCsiParam));
  range(S::kCsiEntry, 0x3C, 0x3F, E(aPrefix, S::kCsiParam));
  range(S::kCsiEntry, 0x40, 0x7E, E(aCsi, S::kGround));
  c0(S::kCsiParam, E(aExec));
  range(S::kCsiParam, 0x20, 0x2F, E(aCollect, S::kCsiInter));
  range(S::kCsiParam, 0x30, 0x3B, E(aParam));
  // A prefix byte is valid only directly after the introducer. Later it spoils the sequence, which
  // is then read to its final byte without being dispatched.
  range(S::kCsiParam, 0x3C, 0x3F, E(aNone, S::kCsiIgnore));
  range(S::kCsiParam, 0x40, 0x7E, E(aCsi, S::kGround));
  c0(S::kCsiInter, E(aExec));
  range(S::kCsiInter, 0x20, 0x2F, E(aCollect));
  range(S::kCsiInter, 0x30, 0x3F, E(aNone, S::kCsiIgnore));
  range(S::kCsiInter, 0x40, 0x7E, E(aCsi, S::kGround));
  c0(S::kCsiIgnore, E(aExec));
  range(S::kCsiIgnore, 0x40, 0x7E, E(aNone, S::kGround));
  // DCS.
  range(S::kDcsEntry, 0x20, 0x2F, E(aCollect, S::kDcsInter));
  range(S::kDcsEntry, 0x30, 0x3B, E(aParam, S::kDcsParam));
  range(S::kDcsEntry, 0x3C, 0x3F, E(aPrefix, S::kDcsParam));
  range(S::kDcsEntry, 0x40, 0x7E, E(aHook, S::kDcsPass));
  range(S::kDcsParam, 0x20, 0x2F, E(aCollect, S::kDcsInter));
  range(S::kDcsParam, 0x30, 0x3B, E(aParam));
  range(S::kDcsParam, 0x3C, 0x3F, E(aNone, S::kDcsIgnore));
  range(S::kDcsParam, 0x40, 0x7E, E(aHook, S::kDcsPass));
  range(S::kDcsInter, 0x20, 0x2F, E(aCollect));
  // kDcsIgnore has no rows of its own: it is a string state, so parse() skips the payload up to
  // the terminator instead of printing it.
  range(S::kDcsInter, 0x30, 0x3F, E(aNone, S::kDcsIgnore));
  range(S::kDcsInter, 0x40, 0x7E, E(aHook, S::kDcsPass));
  return tb;
}

constexpr Table kTable = makeTable();

// Where the run of printable ASCII from p ends: sixteen bytes a step where the machine
// allows, as a flood of text is mostly such runs.
const uint8_t* asciiRunEnd(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x1F), above = _mm_set1_epi8(0x7F);
  while (end - p >= 16) {
    // Signed compares: bytes from 0x80 up count as negative, so they fail the first.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
    // One bit per byte, set where it is printable. If only byte 3 fails, m is 0xFFF7, the lowest
    // set bit of ~m is 3 and the run ends at p + 3. A full mask must be excluded first, or the
    // count would run into the upper bits.
    unsigned m = unsigned(_mm_movemask_epi8(ok));
    if (m != 0xFFFF) return p + __builtin_ctz(~m);
    p += 16;
  }
#endif
  while (p < end && *p >= 0x20 && *p < 0x7F) ++p;
  return p;
}

bool isStringState(PState s) {
  return s == PState::kOsc || s == PState::kDcsPass || s == PState::kDcsIgnore ||
         s == PState::kSosPmApc;
}

}  // namespace

// Must run before each new sequence, or parameters and intermediates of the previous one would
// leak in. Only slot 0 is zeroed, as later slots are written when they are opened.
void Terminal::clearSeq() {
  nparams_ = 0;
  param_started_ = false;
  params_overflow_ = false;
  prefix_ = 0;
  ninter_ = 0;
  inter_overflow_ = false;
  params_[0] = 0;
  sub_[0] = false;
}

// Holds its progress in members, so a character may be split over several parse() calls. E2 82 AC
// starts with 0x02, becomes 0x82 and then 0x20AC, and is printed when no more bytes are needed.
void Terminal::decodeUtf8(uint8_t b) {
  if (utf8_need_ == 0) {
    if (b >= 0xC2 && b <= 0xDF) {
      utf8_need_ = 1, utf8_cp_ = b & 0x1F, utf8_lo_ = 0x80, utf8_hi_ = 0xBF;
    } else if (b >= 0xE0 && b <= 0xEF) {
      utf8_need_ = 2, utf8_cp_ = b & 0x0F;
      // The narrowed range for the second byte refuses overlong forms (E0 80), surrogates (ED A0
      // would be U+D800) and values past U+10FFFF (F4 90). Later bytes go back to the full range.
      utf8_lo_ = b == 0xE0 ? 0xA0 : 0x80;
      utf8_hi_ = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      utf8_need_ = 3, utf8_cp_ = b & 0x07;
      utf8_lo_ = b == 0xF0 ? 0x90 : 0x80;
      utf8_hi_ = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      printCp(0xFFFD);
    }
    return;
  }
  if (b < utf8_lo_ || b > utf8_hi_) {
    // The sequence so far is one bad character; the byte starts over.
    utf8_need_ = 0;
    printCp(0xFFFD);
    // utf8_need_ is 0 now, so this goes one level deep at most.
    decodeUtf8(b);
    return;
  }
  utf8_lo_ = 0x80, utf8_hi_ = 0xBF;
  utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
  if (--utf8_need_ == 0) printCp(utf8_cp_);
}

// Whole UTF-8 sequences are decoded in place; a sequence cut by the buffer's end, a bad
// byte or a C1 control goes back to the byte-wise path.
const uint8_t* Terminal::printUtf8(const uint8_t* p, const uint8_t* end) {
  // Expects no sequence in progress. The conditions repeat the ranges of decodeUtf8, so both paths
  // accept the same characters.
  while (p < end && *p >= 0x80) {
    uint8_t b0 = p[0];
    uint32_t cp;
    size_t n;
    if (b0 >= 0xC2 && b0 <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      cp = uint32_t(b0 & 0x1F) << 6 | (p[1] & 0x3F);
      n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && end - p >= 3 && (p[2] & 0xC0) == 0x80 &&
               p[1] >= (b0 == 0xE0 ? 0xA0 : 0x80) && p[1] <= (b0 == 0xED ? 0x9F : 0xBF)) {
      cp = uint32_t(b0 & 0x0F) << 12 | uint32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
      n = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && end - p >= 4 && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80 &&
               p[1] >= (b0 == 0xF0 ? 0x90 : 0x80) && p[1] <= (b0 == 0xF4 ? 0x8F : 0xBF)) {
      cp = uint32_t(b0 & 0x07) << 18 | uint32_t(p[1] & 0x3F) << 12 | uint32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
      n = 4;
    } else {
      // Only one byte is handed over; parse() then sees from utf8_need_ whether a sequence is
      // pending.
      decodeUtf8(*p++);
      return p;
    }
    p += n;
    printCp(cp);
    if (cp < 0xA0) return p;  // a C1 control may have left the ground state
  }
  return p;
}

// A CSI sequence that lies whole in the buffer, with no control or odd byte inside, is
// read in one go; anything else goes through the state table.
bool Terminal::wholeCsi(const uint8_t*& p, const uint8_t* end) {
  // p stands on ESC and the caller has checked the '[' after it. p moves only on success; on
  // failure the caller clears whatever was stored here and reads the same bytes again through the
  // table. "ESC[1;31m" ends with parameters 1 and 31 and the final byte m.
  const uint8_t* q = p + 2;
  clearSeq();
  if (q < end && *q >= 0x3C && *q <= 0x3F) prefix_ = *q++;
  // The parameter being read stays in a register; it is stored at its separator.
  int n = 0;
  int32_t v = 0;
  bool colon = false, any = false;
  for (; q < end; ++q) {
    uint8_t b = *q;
    unsigned d = unsigned(b) - '0';
    if (d <= 9) {
      // Once past 100000 the value stops growing, so it can reach 1000009 at most and never
      // overflows 32 bits.
      v = v > 100000 ? v : v * 10 + int32_t(d);
      any = true;
    } else if (b == ';' || b == ':') {
      // sub_ records whether a colon preceded the parameter: in "4:3" the 3 is marked as a
      // subparameter of the 4. Parameters past the limit are counted but not stored.
      if (n < kMaxParams) params_[n] = v, sub_[n] = colon;
      ++n;
      v = 0;
      colon = b == ':';
      any = true;
    } else {
      break;
    }
  }
  // Tells "ESC[m", which has no parameters, from "ESC[;m", which has two empty ones stored as 0.
  if (any) {
    if (n < kMaxParams) params_[n] = v, sub_[n] = colon;
    ++n;
  }
  params_overflow_ = n > kMaxParams;
  nparams_ = std::min(n, kMaxParams);
  for (; q < end && *q >= 0x20 && *q <= 0x2F; ++q) {
    if (ninter_ < 2) inter_[ninter_++] = *q;
    else inter_overflow_ = true;
  }
  if (q >= end || *q < 0x40 || *q > 0x7E) return false;
  uint8_t f = *q++;
  p = q;
  // An oversized sequence is still consumed, just not carried out, as acting on cut parameters
  // could do something else than was asked.
  if (!params_overflow_ && !inter_overflow_) csiDispatch(f);
  return true;
}

// The input may be cut anywhere: state_, utf8_need_, str_esc_ and the partly read sequence or
// string carry over to the next call. Each round reads state_ afresh, as any dispatch may change
// it.
void Terminal::parse(const uint8_t* p, const uint8_t* end) {
  while (p < end) {
    PState st = state_;
    if (st == PState::kGround) {
      // While a character is pending the bulk path is closed, so that its replacement is printed
      // before the text that cut it short.
      if (utf8_need_ == 0) {
        const uint8_t* q = asciiRunEnd(p, end);
        if (q != p) {
          printAscii(p, size_t(q - p));
          p = q;
          continue;
        }
      }
      if (*p >= 0x80 && utf8_need_ == 0) {
        p = printUtf8(p, end);
        continue;
      }
      uint8_t b = *p++;
      // Reached only with a character pending; a fresh high byte has gone to printUtf8 above.
      if (b >= 0x80) {
        decodeUtf8(b);
        continue;
      }
      if (utf8_need_) {
        utf8_need_ = 0;
        printCp(0xFFFD);
      }
      if (b >= 0x20 && b < 0x7F) {
        printAscii(p - 1, 1);
      } else if (b == 0x1B) {
        if (p < end && *p == '[') {
          const uint8_t* q = p - 1;
          if (wholeCsi(q, end)) {
            p = q;
            continue;
          }
        }
        state_ = PState::kEscape;
        clearSeq();
      } else if (b < 0x20) {
        execute(b);
      }
      continue;
    }
    if (isStringState(st)) {
      // The ESC may have been the last byte of an earlier buffer, hence a flag rather than a look
      // ahead.
      if (str_esc_) {
        str_esc_ = false;
        if (*p == '\\') {
          ++p;
          osc_bel_ = false;
          PState was = state_;
          // Back to ground before the dispatch, so that a state set by a handler would not be
          // overwritten.
          state_ = PState::kGround;
          if (was == PState::kOsc) oscDispatch();
          else if (was == PState::kDcsPass) dcsDispatch();
          else if (was == PState::kSosPmApc && string_kind_ == '_') apcDispatch();
          continue;
        }
        // Any other byte after ESC ends the string unfinished and starts an escape.
        state_ = PState::kEscape;
        clearSeq();
        // The byte is not consumed: the next round reads it as the one after ESC.
        continue;
      }
      // Other controls and high bytes are part of the string. The contents of SOS, PM and ignored
      // DCS strings are passed over without being stored.
      const uint8_t* q = p;
      while (q < end && *q != 0x07 && *q != 0x1B && *q != 0x18 && *q != 0x1A) ++q;
      bool keep = st == PState::kOsc || st == PState::kDcsPass ||
                  (st == PState::kSosPmApc && string_kind_ == '_');
      if (keep && q != p && !str_overflow_) {
        size_t lim = st == PState::kOsc ? kMaxOsc : st == PState::kDcsPass ? kMaxDcs : kMaxApc;
        size_t n = size_t(q - p);
        // Past the limit the text gathered so far is dropped and its memory freed. The rest is
        // still skipped to the terminator, where the dispatch sees the flag and does nothing.
        if (str_.size() + n > lim) {
          str_overflow_ = true;
          str_.clear();
          str_.shrink_to_fit();
        } else {
          str_.append(reinterpret_cast<const char*>(p), n);
        }
      }
      p = q;
      if (p == end) break;
      uint8_t b = *p++;
      if (b == 0x1B) {
        str_esc_ = true;
      } else if (b == 0x07) {
        osc_bel_ = true;
        state_ = PState::kGround;
        if (st == PState::kOsc) oscDispatch();
        else if (st == PState::kDcsPass) dcsDispatch();
        else if (st == PState::kSosPmApc && string_kind_ == '_') apcDispatch();
      } else {  // CAN or SUB abort
        state_ = PState::kGround;
        str_.clear();
      }
      continue;
    }
    uint8_t b = *p++;
    if (b == 0x1B) {
      state_ = PState::kEscape;
      clearSeq();
      continue;
    }
    if (b == 0x18 || b == 0x1A) {
      state_ = PState::kGround;
      continue;
    }
    if (b >= 0x80) continue;  // 8-bit bytes inside a sequence are dropped
    uint8_t e = kTable.t[size_t(st)][b];
    uint8_t next = e >> 4;
    switch (Act(e & 15)) {
      case aNone:
        break;
      case aExec:
        execute(b);
        break;
      case aCollect:
        if (ninter_ < 2) inter_[ninter_++] = b;
        else inter_overflow_ = true;
        break;
      case aPrefix:
        prefix_ = b;
        break;
      case aParam:
        if (b == ';' || b == ':') {
          // "ESC[;5H" gives parameters 0 and 5: the separator first opens the empty slot 0, then
          // the one the 5 goes into.
          if (nparams_ == 0) nparams_ = 1;  // the empty first parameter
          if (nparams_ < kMaxParams) {
            params_[nparams_] = 0;
            sub_[nparams_] = b == ':';
            ++nparams_;
          } else {
            params_overflow_ = true;
          }
        } else {
          if (nparams_ == 0) nparams_ = 1, params_[0] = 0, sub_[0] = false;
          int32_t& v = params_[nparams_ - 1];
          v = v > 100000 ? v : v * 10 + (b - '0');
        }
        break;
      case aEsc:
        escDispatch(b);
        break;
      case aCsi:
        if (!params_overflow_ && !inter_overflow_) csiDispatch(b);
        break;
      case aHook:
        dcs_final_ = b;
        str_.clear();
        // A bad header is turned into an overflow, so the payload is not stored and dcsDispatch
        // drops the command.
        str_overflow_ = params_overflow_ || inter_overflow_;
        break;
      case aClear:
        clearSeq();
        break;
      case aStr:
        string_kind_ = b;
        str_.clear();
        str_overflow_ = false;
        break;
    }
    // Applied after the action, so a dispatched escape or CSI sequence ends in ground whatever its
    // handler did to state_. Entries with kSame leave a change made by execute() in place.
    if (next != kSame) state_ = PState(next);
  }
}

// Single-character forms of ESC sequences. No table action runs for them, so those that open a
// sequence or string must do the clearing of aClear or aStr here themselves.
void Terminal::c1(uint8_t c) {
  switch (c) {
    case 0x84: index(); break;
    case 0x85: carriageReturn(); index(); break;
    case 0x88: if (cur_->cursor.x < tabs_.size()) tabs_[cur_->cursor.x] = true; break;
    case 0x8D: reverseIndex(); break;
    case 0x8E: cur_->cursor.charsets.single = 2; break;
    case 0x8F: cur_->cursor.charsets.single = 3; break;
    case 0x90: state_ = PState::kDcsEntry; clearSeq(); break;
    case 0x9B: state_ = PState::kCsiEntry; clearSeq(); break;
    case 0x9D: state_ = PState::kOsc; string_kind_ = ']'; str_.clear(); str_overflow_ = false; break;
    case 0x98: case 0x9E: case 0x9F:
      state_ = PState::kSosPmApc;
      // Only '_' makes parse() keep and dispatch the string; SOS and PM both get 'X' and are
      // skipped.
      string_kind_ = c == 0x9F ? '_' : 'X';
      str_.clear();
      str_overflow_ = false;
      break;
    default: break;
  }
}

}  // namespace standin::vt
