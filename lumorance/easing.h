#pragma once

// The 31 easing curves that shape a path's progress and an eased scene's choice of frame.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumorance {

enum Easing : int {
  Linear = 0, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic,
  InOutCubic, InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo,
  InOutExpo, InCirc, OutCirc, InOutCirc, InBack, OutBack, InOutBack, InElastic, OutElastic,
  InOutElastic, InBounce, OutBounce, InOutBounce,
};

// A value outside 0..30 behaves like Linear; p is not limited to 0..1.
double Ease(Easing e, double p);

// Ease with its answers kept, a few hundred at a time: characters moving together ask for the
// same few points of the same curve (their steps along paths of a few lengths), and a power
// costs more than the rest of their step. The answers are Ease's own, so nothing changes.
class EaseMemo {
 public:
  double operator()(Easing e, double p) {
    const uint64_t bits = std::bit_cast<uint64_t>(p);
    if (!table_) table_ = std::make_unique<entry[]>(kEntries);
    entry& x = table_[((bits ^ uint64_t(e)) * 0x9e3779b97f4a7c15ULL) >> (64 - kBits)];
    if (x.e != int(e) || x.p != bits) {
      x.v = Ease(e, p);
      x.e = int(e);
      x.p = bits;
    }
    return x.v;
  }

  // Ease(e, step / steps), kept by the two counts: a step that finds it divides nothing.
  double atStep(Easing e, int step, int steps) {
    const uint64_t key = uint64_t(uint32_t(step)) << 32 | uint32_t(steps);
    if (!byStep_) byStep_ = std::make_unique<entry[]>(kEntries);
    entry& x = byStep_[((key ^ uint64_t(e)) * 0x9e3779b97f4a7c15ULL) >> (64 - kBits)];
    if (x.e != int(e) || x.p != key) [[unlikely]] fill(x, e, key, step, steps);
    return x.v;
  }

 private:
  static constexpr int kBits = 9;
  static constexpr size_t kEntries = size_t(1) << kBits;
  struct entry {
    uint64_t p = 0;
    double v = 0;
    // No easing is -1: an entry never filled matches nothing.
    int e = -1;
  };
  std::unique_ptr<entry[]> table_, byStep_;
  // Out of line, so that a step that finds its answer stays short.
  [[gnu::noinline]] void fill(entry& x, Easing e, uint64_t key, int step, int steps) {
    x.v = (*this)(e, double(step) / double(steps));
    x.e = int(e);
    x.p = key;
  }
};

}  // namespace lumorance
