#include "lumorance/easing.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace lumorance {
namespace {

constexpr double c1 = 1.70158;
constexpr double c2 = c1 * 1.525;
constexpr double c3 = c1 + 1;
constexpr double c4 = 2 * std::numbers::pi / 3;
constexpr double c5 = 2 * std::numbers::pi / 4.5;

double bounce(double x) {
  constexpr double n = 7.5625, d = 2.75;
  if (x < 1 / d) return n * x * x;
  if (x < 2 / d) {
    x -= 1.5 / d;
    return n * x * x + 0.75;
  }
  if (x < 2.5 / d) {
    x -= 2.25 / d;
    return n * x * x + 0.9375;
  }
  x -= 2.625 / d;
  return n * x * x + 0.984375;
}

// std::pow(x, 2), without the call when the answer is sure: pow is within 0.52 ULP of the exact
// square, and the product x * x is the exact square rounded to nearest; when the exact square
// (the product plus its error, which fma gives) lies well away from halfway between two
// doubles, nothing within 0.52 ULP of it but the product is a double.
double powSquare(double x) {
  const double r = x * x;
  const double e = std::fma(x, x, -r);
  const uint64_t exponent = std::bit_cast<uint64_t>(r) & 0x7ff0000000000000ULL;
  // Normal and far from underflow, so the error is exact; 0x1.cp-54 of the binade is 0.4375 ULP.
  if (exponent >= 0x0830000000000000ULL && exponent < 0x7ff0000000000000ULL &&
      std::fabs(e) <= std::bit_cast<double>(exponent) * 0x1.cp-54) {
    return r;
  }
  return std::pow(x, 2);
}

// std::pow(x, 4), without the call when the answer is sure, as for the square: x^4 is carried
// as a rounded sum and its exact remainder (the few bits lost past that are far below what the
// test allows), and a sum well away from halfway and from a power of two, where the spacing of
// doubles halves, is what pow gives.
double powFourth(double x) {
  const double r2 = x * x;
  const double e2 = std::fma(x, x, -r2);
  const double r4 = r2 * r2;
  const double e4 = std::fma(r2, r2, -r4);
  const double low = std::fma(2 * r2, e2, e4);
  const double sum = r4 + low;
  const double rest = low - (sum - r4);
  const uint64_t bits = std::bit_cast<uint64_t>(sum);
  const uint64_t exponent = bits & 0x7ff0000000000000ULL;
  if (exponent >= 0x0830000000000000ULL && exponent < 0x7ff0000000000000ULL && (bits & 0x000fffffffffffffULL) != 0 &&
      std::fabs(rest) <= std::bit_cast<double>(exponent) * 0x1.cp-54) {
    return sum;
  }
  return std::pow(x, 4);
}

double inOutPow(double p, double k) {
  if (k == 2) {
    // pow(2, 1) is 2.
    if (p < 0.5) return 2 * powSquare(p);
    return 1 - powSquare(2 - 2 * p) / 2;
  }
  if (k == 4) {
    // pow(2, 3) is 8.
    if (p < 0.5) return 8 * powFourth(p);
    return 1 - powFourth(2 - 2 * p) / 2;
  }
  if (p < 0.5) return std::pow(2, k - 1) * std::pow(p, k);
  return 1 - std::pow(2 - 2 * p, k) / 2;
}

}  // namespace

double Ease(Easing e, double p) {
  using std::numbers::pi;
  switch (e) {
    case Linear: return p;
    case InSine: return 1 - std::cos(pi * p / 2);
    case OutSine: return std::sin(pi * p / 2);
    case InOutSine: return -(std::cos(pi * p) - 1) / 2;
    case InQuad: return p * p;
    case OutQuad: return 1 - (1 - p) * (1 - p);
    case InOutQuad: return inOutPow(p, 2);
    case InCubic: return std::pow(p, 3);
    case OutCubic: return 1 - std::pow(1 - p, 3);
    case InOutCubic: return inOutPow(p, 3);
    case InQuart: return powFourth(p);
    case OutQuart: return 1 - powFourth(1 - p);
    case InOutQuart: return inOutPow(p, 4);
    case InQuint: return std::pow(p, 5);
    case OutQuint: return 1 - std::pow(1 - p, 5);
    case InOutQuint: return inOutPow(p, 5);
    case InExpo: return p == 0 ? 0 : std::pow(2, 10 * p - 10);
    case OutExpo: return p == 1 ? 1 : 1 - std::pow(2, -10 * p);
    case InOutExpo:
      if (p == 0) return 0;
      if (p == 1) return 1;
      return p < 0.5 ? std::pow(2, 20 * p - 10) / 2 : (2 - std::pow(2, 10 - 20 * p)) / 2;
    case InCirc: return 1 - std::sqrt(1 - p * p);
    case OutCirc: return std::sqrt(1 - (p - 1) * (p - 1));
    case InOutCirc:
      return p < 0.5 ? (1 - std::sqrt(1 - 4 * p * p)) / 2
                     : (std::sqrt(1 - std::pow(2 - 2 * p, 2)) + 1) / 2;
    case InBack: return c3 * p * p * p - c1 * p * p;
    case OutBack: return 1 + c3 * std::pow(p - 1, 3) + c1 * std::pow(p - 1, 2);
    case InOutBack:
      return p < 0.5 ? std::pow(2 * p, 2) * ((c2 + 1) * 2 * p - c2) / 2
                     : (std::pow(2 * p - 2, 2) * ((c2 + 1) * (2 * p - 2) + c2) + 2) / 2;
    case InElastic:
      if (p == 0) return 0;
      if (p == 1) return 1;
      return -std::pow(2, 10 * p - 10) * std::sin((10 * p - 10.75) * c4);
    case OutElastic:
      if (p == 0) return 0;
      if (p == 1) return 1;
      return std::pow(2, -10 * p) * std::sin((10 * p - 0.75) * c4) + 1;
    case InOutElastic:
      if (p == 0) return 0;
      if (p == 1) return 1;
      return p < 0.5 ? -(std::pow(2, 20 * p - 10) * std::sin((20 * p - 11.125) * c5)) / 2
                     : std::pow(2, 10 - 20 * p) * std::sin((20 * p - 11.125) * c5) / 2 + 1;
    case InBounce: return 1 - bounce(1 - p);
    case OutBounce: return bounce(p);
    case InOutBounce: return p < 0.5 ? (1 - bounce(1 - 2 * p)) / 2 : (1 + bounce(2 * p - 1)) / 2;
  }
  return p;
}

}  // namespace lumorance
