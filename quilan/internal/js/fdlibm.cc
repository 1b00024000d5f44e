// Sine, cosine and arc tangent as fdlibm 5.3 computes them, operation for operation, which
// is what ECMAScript implementations use: the platform's maths library differs in the last
// bit. Built without contraction into fused multiply-adds.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "quilan/internal/js/number.h"

namespace quilan::js {

namespace {

// The sign, the 11 exponent bits and the top 20 fraction bits of x. Once masked with 0x7fffffff
// they order by magnitude, so the range tests below are integer compares: 1.0 gives 0x3ff00000.
int32_t high(double x) { return static_cast<int32_t>(std::bit_cast<uint64_t>(x) >> 32); }
double withHigh(uint32_t hi) { return std::bit_cast<double>(static_cast<uint64_t>(hi) << 32); }

constexpr double kHalf = 0.5;

// Sine for |x| up to about pi/4, as the odd polynomial x + S1 x^3 + ... + S6 x^13. y is the part
// of the argument too small for x to hold, which remPio2 leaves in y[1]; it is read only when tail
// is true.
double kernelSin(double x, double y, bool tail) {
  constexpr double S1 = -1.66666666666666324348e-01;
  constexpr double S2 = 8.33333333332248946124e-03;
  constexpr double S3 = -1.98412698298579493134e-04;
  constexpr double S4 = 2.75573137070700676789e-06;
  constexpr double S5 = -2.50507602534068634195e-08;
  constexpr double S6 = 1.58969099521155010221e-10;
  int32_t ix = high(x) & 0x7fffffff;
  // Below 2^-27 the cubic term is lost in rounding, so x itself is the answer, and -0 keeps its
  // sign.
  if (ix < 0x3e400000 && static_cast<int>(x) == 0) return x;
  double z = x * x;
  double v = z * x;
  double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  if (!tail) return x + v * (S1 + z * r);
  return x - ((z * (kHalf * y - v * r) - y) - v * S1);
}

// Takes the same split argument x + y. The tail enters as -x*y because the slope of cosine near
// zero is about -x.
double kernelCos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02;
  constexpr double C2 = -1.38888888888741095749e-03;
  constexpr double C3 = 2.48015872894767294178e-05;
  constexpr double C4 = -2.75573143513906633035e-07;
  constexpr double C5 = 2.08757232129817482790e-09;
  constexpr double C6 = -1.13596475577881948265e-11;
  int32_t ix = high(x) & 0x7fffffff;
  if (ix < 0x3e400000 && static_cast<int>(x) == 0) return 1.0;
  double z = x * x;
  double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  if (ix < 0x3FD33333) return 1.0 - (0.5 * z - (z * r - x * y));
  // From about 0.3 up, 1 - z/2 would lose bits, so qx is taken from both 1 and z/2. Lowering the
  // high word by 0x00200000 divides by four: x = 0.5 gives qx = 0.125, hz = 0 and a = 0.875.
  double qx = ix > 0x3fe90000 ? 0.28125 : withHigh(static_cast<uint32_t>(ix - 0x00200000));
  double hz = 0.5 * z - qx;
  double a = 1.0 - qx;
  return a - (hz - (z * r - x * y));
}

// High words of n pi/2 for n = 1 to 32, at index n - 1.
constexpr uint32_t npio2_hw[32] = {
    0x3FF921FB, 0x400921FB, 0x4012D97C, 0x401921FB, 0x401F6A7A, 0x4022D97C, 0x4025FDBB,
    0x402921FB, 0x402C463A, 0x402F6A7A, 0x4031475C, 0x4032D97C, 0x40346B9C, 0x4035FDBB,
    0x40378FDB, 0x403921FB, 0x403AB41B, 0x403C463A, 0x403DD85A, 0x403F6A7A, 0x40407E4C,
    0x4041475C, 0x4042106C, 0x4042D97C, 0x4043A28C, 0x40446B9C, 0x404534AC, 0x4045FDBB,
    0x4046C6CB, 0x40478FDB, 0x404858EB, 0x404921FB,
};

// Reduces x (|x| above pi/4, high word at most 0x413921FB) to y0 + y1 = x - n pi/2.
int remPio2(double x, double* y) {
  // pi/2 in pieces of 33 bits, where each name ending in t is what remains after the pieces up to
  // its own. The pieces are short so that fn * pio2_1 is exact: n is at most 2^20 here.
  constexpr double invpio2 = 6.36619772367581382433e-01;
  constexpr double pio2_1 = 1.57079632673412561417e+00;
  constexpr double pio2_1t = 6.07710050650619224932e-11;
  constexpr double pio2_2 = 6.07710050630396597660e-11;
  constexpr double pio2_2t = 2.02226624879595063154e-21;
  constexpr double pio2_3 = 2.02226624871116645580e-21;
  constexpr double pio2_3t = 8.47842766036889956997e-32;
  int32_t hx = high(x);
  int32_t ix = hx & 0x7fffffff;
  if (ix < 0x4002d97c) {  // |x| < 3pi/4
    // n is 1 or -1 in this range, so one subtraction does. y[1] recovers what rounding cut from
    // y[0].
    if (hx > 0) {
      double z = x - pio2_1;
      if (ix != 0x3ff921fb) {
        y[0] = z - pio2_1t;
        y[1] = (z - y[0]) - pio2_1t;
      } else {  // near pi/2: a third of the split
        z -= pio2_2;
        y[0] = z - pio2_2t;
        y[1] = (z - y[0]) - pio2_2t;
      }
      return 1;
    }
    double z = x + pio2_1;
    if (ix != 0x3ff921fb) {
      y[0] = z + pio2_1t;
      y[1] = (z - y[0]) + pio2_1t;
    } else {
      z += pio2_2;
      y[0] = z + pio2_2t;
      y[1] = (z - y[0]) + pio2_2t;
    }
    return -1;
  }
  double t = std::fabs(x);
  // Rounds to the nearest multiple: x = 5 gives 3.18 + 0.5, so n = 3 and a remainder of about
  // 0.288.
  int n = static_cast<int>(t * invpio2 + kHalf);
  double fn = static_cast<double>(n);
  double r = t - fn * pio2_1;
  double w = fn * pio2_1t;
  // A high word other than the table's means x is far enough from n pi/2 for one round. n is at
  // least 1, so the index stays in the table.
  if (n < 32 && static_cast<uint32_t>(ix) != npio2_hw[n - 1]) {
    y[0] = r - w;
  } else {
    int32_t j = ix >> 20;
    y[0] = r - w;
    // The number of leading bits the subtraction cancelled, as the exponent of x less that of the
    // remainder.
    int32_t i = j - ((high(y[0]) >> 20) & 0x7ff);
    if (i > 16) {  // cancellation: second round
      t = r;
      w = fn * pio2_2;
      r = t - w;
      w = fn * pio2_2t - ((t - r) - w);
      y[0] = r - w;
      i = j - ((high(y[0]) >> 20) & 0x7ff);
      if (i > 49) {  // third round
        t = r;
        w = fn * pio2_3;
        r = t - w;
        w = fn * pio2_3t - ((t - r) - w);
        y[0] = r - w;
      }
    }
  }
  y[1] = (r - y[0]) - w;
  // The reduction ran on |x|, so both parts and n change sign together. The & 3 in trig turns -1
  // into quadrant 3.
  if (hx < 0) {
    y[0] = -y[0];
    y[1] = -y[1];
    return -n;
  }
  return n;
}

// Which kernel answers for quadrant n; cosine is sine a quadrant on.
double trig(double x, bool cosine) {
  int32_t ix = high(x) & 0x7fffffff;
  if (ix <= 0x3fe921fb) return cosine ? kernelCos(x, 0) : kernelSin(x, 0, false);
  if (ix >= 0x7ff00000) return std::numeric_limits<double>::quiet_NaN();
  if (ix > 0x413921fb) return cosine ? std::cos(x) : std::sin(x);
  double y[2];
  // For the cosine of 2, remPio2 gives 1 and the step makes it 2, so the answer is -sin(2 - pi/2),
  // about -0.416.
  int n = (remPio2(x, y) + (cosine ? 1 : 0)) & 3;
  switch (n) {
    case 0: return kernelSin(y[0], y[1], true);
    case 1: return kernelCos(y[0], y[1]);
    case 2: return -kernelSin(y[0], y[1], true);
    default: return -kernelCos(y[0], y[1]);
  }
}

// The arc tangents of 0.5, 1, 1.5 and infinity, each as a double and the small rest it cannot
// hold.
constexpr double atanHi[4] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                              9.82793723247329054082e-01, 1.57079632679489655800e+00};
constexpr double atanLo[4] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                              1.39033110312309984516e-17, 6.12323399573676603587e-17};
constexpr double atanT[11] = {
    3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
    -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
    6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
    -3.65315727442169155270e-02, 1.62858201153657823623e-02,
};

}  // namespace

double Sin(double x) { return trig(x, false); }

// cos(x) = sin(x + pi/2): the quadrant moves one on, so cos, -sin, -cos, sin.
double Cos(double x) { return trig(x, true); }

// Moves |x| close to a point c of that table by atan(x) = atan(c) + atan((x - c) / (1 + c x)),
// then runs a polynomial on the rest. x = 1 takes id 1, leaves 0 and gives pi/4.
double Atan(double x) {
  if (std::isnan(x)) return x;
  int32_t hx = high(x);
  int32_t ix = hx & 0x7fffffff;
  if (ix >= 0x44100000) return hx > 0 ? atanHi[3] + atanLo[3] : -atanHi[3] - atanLo[3];
  int id;
  if (ix < 0x3fdc0000) {  // |x| < 7/16
    if (ix < 0x3e400000) return x;
    id = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3ff30000) {
      if (ix < 0x3fe60000) {
        id = 0;
        x = (2.0 * x - 1.0) / (2.0 + x);
      } else {
        id = 1;
        x = (x - 1.0) / (x + 1.0);
      }
    } else if (ix < 0x40038000) {
      id = 2;
      x = (x - 1.5) / (1.0 + 1.5 * x);
    } else {
      id = 3;
      // The same formula as c goes to infinity.
      x = -1.0 / x;
    }
  }
  double z = x * x;
  double w = z * z;
  double s1 = z * (atanT[0] + w * (atanT[2] + w * (atanT[4] + w * (atanT[6] + w * (atanT[8] + w * atanT[10])))));
  double s2 = w * (atanT[1] + w * (atanT[3] + w * (atanT[5] + w * (atanT[7] + w * atanT[9]))));
  // Here fabs was not applied, so x still carries its sign.
  if (id < 0) return x - x * (s1 + s2);
  z = atanHi[id] - ((x * (s1 + s2) - atanLo[id]) - x);
  return hx < 0 ? -z : z;
}

// Atan sees only |y / x|, and the signs then place the angle between -pi and pi. Zeros and
// infinities go first, since 0/0 and inf/inf have no usable quotient.
double Atan2(double y, double x) {
  constexpr double pi_o_4 = 7.8539816339744827900E-01;
  constexpr double pi_o_2 = 1.5707963267948965580E+00;
  constexpr double pi = 3.1415926535897931160E+00;
  constexpr double pi_lo = 1.2246467991473531772E-16;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x == 1.0) return Atan(y);
  int32_t hx = high(x), hy = high(y);
  int32_t ix = hx & 0x7fffffff, iy = hy & 0x7fffffff;
  // 1 for a negative y plus 2 for a negative x, read from the sign bits so that -0 counts as
  // negative. y = 1, x = -1 gives 2, hence pi - pi/4.
  int m = ((hy >> 31) & 1) | ((hx >> 30) & 2);
  if (y == 0) {
    switch (m) {
      case 0: case 1: return y;
      case 2: return pi;
      default: return -pi;
    }
  }
  if (x == 0) return hy < 0 ? -pi_o_2 : pi_o_2;
  if (std::isinf(x)) {
    if (std::isinf(y)) {
      switch (m) {
        case 0: return pi_o_4;
        case 1: return -pi_o_4;
        case 2: return 3.0 * pi_o_4;
        default: return -3.0 * pi_o_4;
      }
    }
    switch (m) {
      case 0: return 0.0;
      case 1: return -0.0;
      case 2: return pi;
      default: return -pi;
    }
  }
  if (std::isinf(y)) return hy < 0 ? -pi_o_2 : pi_o_2;
  // Roughly the binary logarithm of |y / x|; past 60 the angle cannot be told from a right angle.
  int32_t k = (iy - ix) >> 20;
  double z;
  if (k > 60) return hy < 0 ? -pi_o_2 : pi_o_2;
  if (hx < 0 && k < -60) {
    z = 0.0;
  } else {
    z = Atan(std::fabs(y / x));
  }
  switch (m) {
    case 0: return z;
    case 1: return -z;
    case 2: return pi - (z - pi_lo);
    default: return (z - pi_lo) - pi;
  }
}

}  // namespace quilan::js
