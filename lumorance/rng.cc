/*
 * Shapes one stream of 64-bit values into bounded integers and doubles. Draws go through Next,
 * which reads the supplied source or the seeded state, so the number and order of calls decide
 * what a seed yields.
 */
#include "lumorance/rng.h"

#include <limits>

namespace lumorance {

Rng::Rng(uint64_t seed) : state_(seed) {}
Rng::Rng(std::function<uint64_t()> source) : state_(0), source_(std::move(source)) {}

// splitmix64: small, fast, and fully determined by the seed.
uint64_t Rng::Next() {
  if (source_) return source_();
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

uint64_t Rng::bounded(uint64_t span) {
  // Here span + 1 would wrap to 0, and the full range needs no reduction.
  if (span == std::numeric_limits<uint64_t>::max()) return Next();
  uint64_t n = span + 1;
  // Reject the top partial block so every value of [0, n) is equally likely.
  uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % n;
  for (;;) {
    uint64_t x = Next();
    if (x < limit) return x % n;
  }
}

int64_t Rng::IntBetween(int64_t low, int64_t high) {
  if (low >= high) return low;
  return low + int64_t(bounded(uint64_t(high - low)));
}

int64_t Rng::IntBelow(int64_t low, int64_t high) {
  if (low >= high) return low;
  // The upper bound is excluded: IntBelow(0, 10) passes a span of 9 and yields 0 to 9.
  return low + int64_t(bounded(uint64_t(high - low - 1)));
}

int64_t Rng::IndexBelow(int64_t n) {
  if (n <= 0) return 0;
  return IntBelow(0, n);
}

// Keeps 53 bits, as many as a double holds exactly, so the result lies in [0, 1).
double Rng::Float() { return double(Next() & ((uint64_t(1) << 53) - 1)) * 0x1p-53; }

double Rng::Uniform(double low, double high) {
  if (low >= high) return low;
  return low + Float() * (high - low);
}

}  // namespace lumorance
