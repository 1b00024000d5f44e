#include "vexa/ui/key.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "base/format.h"

namespace vexa::ui {

namespace {

uint64_t drawSeed() {
  std::random_device rd;
  uint64_t s = 0;
  while (s == 0) s = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  return s;
}

}  // namespace

uint64_t keySeed() {
  static const uint64_t seed = drawSeed();
  return seed;
}

uint64_t seededHash(std::string_view bytes) {
  // Eight bytes a step: every keyed element hashes its key each pass. The length mixed in at
  // the end tells a short last word from one with zero bytes.
  uint64_t h = 0xcbf29ce484222325ULL ^ keySeed();
  auto mix = [&h](uint64_t w) {
    h = (h ^ w) * goldenGamma;
    h ^= h >> 32;
  };
  const char* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    mix(w);
  }
  // The rest as one word, read without a byte loop: the last eight bytes when there are that
  // many, else two overlapping halves, else the first, middle and last byte.
  if (n > 0) {
    uint64_t w;
    if (bytes.size() >= 8) {
      std::memcpy(&w, p + n - 8, 8);
      w >>= 8 * (8 - n);
    } else if (n >= 4) {
      uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      w = lo | (static_cast<uint64_t>(hi) << (8 * (n - 4)));
    } else {
      auto at = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
      w = at(0) | (at(n / 2) << 8) | (at(n - 1) << 16);
    }
    mix(w);
  }
  return splitMix(h ^ bytes.size());
}

std::string typeName(const std::type_info& t) {
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && d ? d : t.name();
  std::free(d);
  return out;
}

uint64_t keyHash(std::string_view type, uint64_t valueHash) {
  return splitMix(valueHash ^ keySeed()) ^ (seededHash(type) * goldenGamma);
}

uint64_t ElementKey::hashOf(Kind kind, int64_t i, std::string_view text, uint64_t otherHash) {
  switch (kind) {
    case kWord:
      return 1 + static_cast<uint64_t>(i) * goldenGamma;
    case kInt64:
      return 2 + static_cast<uint64_t>(i) * goldenGamma;
    case kUint64:
      return 3 + static_cast<uint64_t>(i) * goldenGamma;
    case kText:
      return seededHash(text);
    case kOther:
      return otherHash;
    case kNone:
      break;
  }
  return 0;
}

std::string ElementKey::literal() const {
  switch (kind_) {
    case kWord:
    case kInt64:
      return std::to_string(i_);
    case kUint64:
      return std::to_string(static_cast<uint64_t>(i_));
    case kText:
      return base::Quote(text_);
    case kOther:
      return otherText_ ? *otherText_ : std::string();
    case kNone:
      break;
  }
  return "<nil>";
}

void storedKey::assign(const ElementKey& k) {
  kind_ = k.kind_;
  i_ = k.i_;
  text_.assign(k.text_);
  otherHash_ = k.otherHash_;
  otherText_ = k.otherText_;
}

ElementKey storedKey::view() const {
  ElementKey k;
  k.kind_ = kind_;
  k.i_ = i_;
  k.text_ = text_;
  k.otherHash_ = otherHash_;
  k.otherText_ = otherText_;
  return k;
}

}  // namespace vexa::ui
