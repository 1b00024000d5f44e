// The byte form of a span list, so that a whole layout request can be a hash key.

#include <cstring>

#include "vexa/internal/text/layout.h"

namespace vexa::text {
namespace {

// Seven bits go in each byte, lowest group first, and a set top bit says that more follow: 300
// becomes 0xAC 0x02.
void putVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Written low byte first whatever the host's byte order, so 1.0f is 00 00 80 3F.
void putFloat(std::string& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
}

void putString(std::string& out, std::string_view s) {
  putVarint(out, s.size());
  out.append(s);
}

class reader {
 public:
  explicit reader(std::string_view s) : s_(s) {}
  bool done() const { return pos_ >= s_.size(); }
  bool varint(uint64_t& v) {
    v = 0;
    for (int i = 0; i < 10; ++i) {
      if (pos_ >= s_.size()) return false;
      auto b = static_cast<uint8_t>(s_[pos_++]);
      // Nine bytes carry 63 bits, so the tenth may add only bit 63.
      if (i == 9 && b > 1) return false;  // more than 64 bits
      v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
      if (b < 0x80) return true;
    }
    return false;
  }
  bool f32(float& f) {
    // pos_ never passes s_.size(), so this subtraction cannot wrap.
    if (s_.size() - pos_ < 4) return false;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(static_cast<uint8_t>(s_[pos_ + i])) << (8 * i);
    pos_ += 4;
    std::memcpy(&f, &bits, 4);
    return true;
  }
  bool byte(uint8_t& b) {
    if (pos_ >= s_.size()) return false;
    b = static_cast<uint8_t>(s_[pos_++]);
    return true;
  }
  bool str(std::string& out) {
    uint64_t n;
    // Comparing n with what remains, not pos_ + n with the size, keeps a huge length from
    // overflowing.
    if (!varint(n) || n > s_.size() - pos_) return false;
    out.assign(s_.substr(pos_, n));
    pos_ += n;
    return true;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

std::string EncodeSpans(std::span<const Span> spans) {
  std::string out;
  for (const Span& s : spans) {
    putVarint(out, s.End < 0 ? 0 : static_cast<uint64_t>(s.End));
    putString(out, s.Family);
    putFloat(out, s.Size);
    putVarint(out, s.Weight < 0 ? 0 : static_cast<uint64_t>(s.Weight));
    bool shifted = s.BaselineShift != 0;
    // Bit 0 is italic; bit 1 tells the decoder that a baseline shift follows.
    out.push_back(static_cast<char>((s.Italic ? 1 : 0) | (shifted ? 2 : 0)));
    if (shifted) putFloat(out, s.BaselineShift);
    putFloat(out, s.LetterSpacing);
    putString(out, s.Features);
    putFloat(out, s.ObjectWidth);
    putFloat(out, s.ObjectHeight);
    // No flag is needed here: the decoder tests the width it has just read. A descent without a
    // width is not kept.
    if (s.ObjectWidth != 0) putFloat(out, s.ObjectDescent);
    putString(out, s.Lang);
  }
  return out;
}

// Stops at the first span that cannot be read whole and returns those before it; a span is
// appended only after its last field, so no partial one appears.
std::vector<Span> DecodeSpans(std::string_view encoded) {
  std::vector<Span> out;
  reader r(encoded);
  while (!r.done()) {
    Span s;
    uint64_t end, weight;
    uint8_t flags;
    if (!r.varint(end) || !r.str(s.Family) || !r.f32(s.Size) || !r.varint(weight) ||
        !r.byte(flags)) {
      break;
    }
    if ((flags & 2) && !r.f32(s.BaselineShift)) break;
    if (!r.f32(s.LetterSpacing) || !r.str(s.Features) || !r.f32(s.ObjectWidth) ||
        !r.f32(s.ObjectHeight)) {
      break;
    }
    if (s.ObjectWidth != 0 && !r.f32(s.ObjectDescent)) break;
    if (!r.str(s.Lang)) break;
    // Clamped before narrowing, so a large encoded value becomes INT32_MAX and not a negative int.
    s.End = static_cast<int>(std::min<uint64_t>(end, INT32_MAX));
    s.Weight = static_cast<int>(std::min<uint64_t>(weight, INT32_MAX));
    s.Italic = flags & 1;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vexa::text
