/*
 * Turns text into doubles and values into text as ECMAScript does, with a few of its Math
 * functions beside them. For decimal text, DecimalPrefix measures the literal and readDecimal
 * converts it: Number wants the whole trimmed text to be that literal, while ParseFloat takes what
 * stands at the front. Doubles are written by Num, which String calls for numbers, also those
 * inside lists. Text is handled as UTF-8, and no state is kept between calls.
 */
#include "quilan/internal/js/number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/utf8.h"

namespace quilan::js {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The digit value of c in bases up to 36, or 99.
int digitOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base, so a single compare with the base also rejects characters that are no
  // digits.
  return 99;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal literal (as found by DecimalPrefix) as the correctly rounded double. Too
// large a value gives infinity, too small zero, each with the literal's sign.
double readDecimal(std::string_view lit) {
  bool neg = false;
  // from_chars takes no leading '+', so the sign is read here and put back at the end, which also
  // lets "-0" give -0.
  if (!lit.empty() && (lit[0] == '+' || lit[0] == '-')) {
    neg = lit[0] == '-';
    lit.remove_prefix(1);
  }
  double v = 0;
  auto [end, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), v);
  // from_chars reports overflow and underflow with this one code and leaves v as it was.
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: where the first significant digit stands decides.
    int64_t pos = 0;  // the decimal exponent of the first nonzero digit, plus one
    bool seen = false, point = false;
    size_t i = 0;
    for (; i < lit.size() && lit[i] != 'e' && lit[i] != 'E'; ++i) {
      char c = lit[i];
      if (c == '.') {
        point = true;
      } else if (!seen && c == '0') {
        // Zeros after the point lower the exponent: 0.001 ends with pos = -2, while 123.4 ends
        // with 3.
        if (point) --pos;
      } else if (!seen) {
        seen = true;
        if (!point) ++pos;
      } else if (!point) {
        ++pos;
      }
    }
    int64_t exp = 0;
    bool eneg = false;
    if (i < lit.size()) {
      ++i;
      if (i < lit.size() && (lit[i] == '+' || lit[i] == '-')) eneg = lit[i++] == '-';
      // The cap keeps a very long exponent from overflowing the int64.
      for (; i < lit.size(); ++i) exp = std::min<int64_t>(exp * 10 + (lit[i] - '0'), 1'000'000'000);
    }
    // 1e400 has pos 1 and gives 401, hence infinity; 1e-400 gives -399, hence zero.
    v = seen && pos + (eneg ? -exp : exp) > 0 ? kInf : 0.0;
  }
  return neg ? -v : v;
}

// Removes ECMAScript white space from the start (front) and/or end (back).
bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ASCII bytes are tested directly, and decoding starts only at the first byte outside ASCII. The
// result is a view into the caller's text.
std::string_view trim(std::string_view s, bool front, bool back) {
  if (front) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) < 0x80) {
      if (!asciiSpace(s.front())) return back ? trim(s, false, true) : s;
      s.remove_prefix(1);
    }
    while (!s.empty()) {
      auto d = base::utf8::Decode(s);
      if (!d.valid || !IsSpace(d.rune)) break;
      s.remove_prefix(d.size);
    }
  }
  if (back) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 0x80) {
      if (!asciiSpace(s.back())) return s;
      s.remove_suffix(1);
    }
    while (!s.empty()) {
      auto d = base::utf8::DecodeLast(s);
      if (!d.valid || !IsSpace(d.rune)) break;
      s.remove_suffix(d.size);
    }
  }
  return s;
}

}  // namespace

// Halves go up, so 2.5 gives 3 and -2.5, with floor -3, gives -2. The fraction is compared because
// floor(x + 0.5) would turn 0.49999999999999994 into 1.
double Round(double x) {
  if (std::isnan(x) || std::isinf(x)) return x;
  double f = std::floor(x);
  if (x - f >= 0.5) f += 1;
  // Values from -0.5 up to -0 round to -0, not 0.
  if (f == 0 && std::signbit(x)) return -0.0;
  return f;
}

double Sign(double x) {
  if (x > 0) return 1;
  if (x < 0) return -1;
  // Only 0, -0 and NaN get here, and each is its own sign.
  return x;
}

// The || of ECMAScript on numbers: 0, -0 and NaN give way to b.
double Or(double a, double b) { return a == 0 || std::isnan(a) ? b : a; }

std::string Int(int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

std::string Num(double x) {
  if (std::isnan(x)) return "NaN";
  if (x == kInf) return "Infinity";
  if (x == -kInf) return "-Infinity";
  // Equal for -0 too, which therefore prints without a sign.
  if (x == 0) return "0";
  // Whole numbers that an int64 holds exactly print as their digits; most numbers in a
  // drawing are such.
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x));
    return std::string(buf, r.ptr);
  }
  // Shortest round-trip digits in scientific form (d[.ddd]e[+-]xx), laid out again in a
  // buffer so that the text is made once.
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  const char* p = sci;
  char out[48];
  int o = 0;
  if (*p == '-') {
    out[o++] = '-';
    ++p;
  }
  char digits[20];
  int k = 0;
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') digits[k++] = *p;
    ++p;
  }
  ++p;  // 'e'
  bool eneg = *p++ == '-';
  int e = 0;
  while (p < r.ptr) e = e * 10 + (*p++ - '0');
  if (eneg) e = -e;
  // The number of digits before the decimal point. 123.456 has the digits 123456, so k = 6, e = 2
  // and n = 3.
  int n = e + 1;
  if (k <= n && n <= 21) {
    // 1e20 has n = 21 and prints as a 1 with 20 zeros; 1e21 has n = 22 and takes the exponent
    // form.
    std::memcpy(out + o, digits, k);
    o += k;
    std::memset(out + o, '0', n - k);
    o += n - k;
  } else if (0 < n && n <= 21) {
    std::memcpy(out + o, digits, n);
    o += n;
    out[o++] = '.';
    std::memcpy(out + o, digits + n, k - n);
    o += k - n;
  } else if (-6 < n && n <= 0) {
    // 0.000001 has n = -5 and gets five zeros after the point; 1.5e-7 has n = -6 and falls through
    // to the exponent form.
    out[o++] = '0';
    out[o++] = '.';
    std::memset(out + o, '0', -n);
    o += -n;
    std::memcpy(out + o, digits, k);
    o += k;
  } else {
    out[o++] = digits[0];
    if (k > 1) {
      out[o++] = '.';
      std::memcpy(out + o, digits + 1, k - 1);
      o += k - 1;
    }
    out[o++] = 'e';
    out[o++] = e < 0 ? '-' : '+';
    // Written anew because the scientific form pads the exponent to two digits: 1e-07 there, 1e-7
    // here.
    auto er = std::to_chars(out + o, out + sizeof out, e < 0 ? -e : e);
    o = static_cast<int>(er.ptr - out);
  }
  return std::string(out, o);
}

// Halves go away from zero, unlike in Round: -2.5 gives "-3". The sign is that of x before
// rounding, so -0.4 gives "-0", but -0 gives "0".
std::string ToFixed0(double x) {
  if (std::isnan(x)) return "NaN";
  // Infinities leave here as well, and what remains has at most 21 digits, which fit buf.
  if (x >= 1e21 || x <= -1e21) return Num(x);
  double a = std::fabs(x);
  double m = std::floor(a);
  if (a - m >= 0.5) m += 1;
  // The exact digits of the integer, as toFixed prints them (2^60 is 1152921504606846976).
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::fixed, 0);
  return (x < 0 ? "-" : "") + std::string(buf, r.ptr);
}

bool IsSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view Trim(std::string_view s) { return trim(s, true, true); }
std::string_view TrimStart(std::string_view s) { return trim(s, true, false); }
std::string_view TrimEnd(std::string_view s) { return trim(s, false, true); }

// Counts UTF-16 units: a character above 0xFFFF needs a surrogate pair and counts two.
int64_t Len(std::string_view s) {
  int64_t n = 0;
  while (!s.empty()) {
    auto d = base::utf8::Decode(s);
    n += d.valid && d.rune > 0xFFFF ? 2 : 1;
    s.remove_prefix(d.size);
  }
  return n;
}

// The length of the longest decimal literal at the start, sign included, or 0 without a digit.
// "5." gives 2, "." gives 0 and "1.5e+x" gives 3.
size_t DecimalPrefix(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t before = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++before;
  size_t end = i;
  size_t after = 0;
  if (i < s.size() && s[i] == '.') {
    size_t j = i + 1;
    while (j < s.size() && isDigit(s[j])) ++j, ++after;
    if (before + after > 0) end = i = j;
  }
  if (before + after == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t d = j;
    while (j < s.size() && isDigit(s[j])) ++j;
    // An 'e' belongs to the literal only when a digit follows it.
    if (j > d) end = j;
  }
  return end;
}

double ParseFloat(std::string_view s) {
  s = TrimStart(s);
  if (s.starts_with("Infinity") || s.starts_with("+Infinity")) return kInf;
  if (s.starts_with("-Infinity")) return -kInf;
  size_t n = DecimalPrefix(s);
  return n == 0 ? kNaN : readDecimal(s.substr(0, n));
}

double Number(std::string_view s) {
  s = Trim(s);
  // Empty text and text of white space alone are 0, not NaN.
  if (s.empty()) return 0;
  if (s == "Infinity" || s == "+Infinity") return kInf;
  if (s == "-Infinity") return -kInf;
  // The prefixed forms take no sign: "-0x10" goes on to the decimal test, where DecimalPrefix
  // stops after "-0" and the result is NaN.
  if (s.size() > 2 && s[0] == '0') {
    int base = 0;
    switch (s[1]) {
      case 'b': case 'B': base = 2; break;
      case 'o': case 'O': base = 8; break;
      case 'x': case 'X': base = 16; break;
      default: break;
    }
    if (base != 0) {
      double v = 0;
      for (char c : s.substr(2)) {
        int d = digitOf(c);
        if (d >= base) return kNaN;
        v = v * base + d;
      }
      return v;
    }
  }
  return DecimalPrefix(s) == s.size() ? readDecimal(s) : kNaN;
}

// Stops at the first character that is no digit of radix: "12px" in base 10 gives 12, and "0x" in
// base 16 leaves no digits and gives NaN.
double ParseIntPrefix(std::string_view s, int radix) {
  s = TrimStart(s);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (radix == 16 && s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  size_t i = 0;
  double v = 0;
  for (; i < s.size(); ++i) {
    int d = digitOf(s[i]);
    if (d >= radix) break;
    v = v * radix + d;
  }
  if (i == 0) return kNaN;
  // From 2^53 on the running value may have rounded at several steps, so the digits are read again
  // with a single rounding.
  if (radix == 10 && v >= 9007199254740992.0) v = readDecimal(s.substr(0, i));
  return neg ? -v : v;
}

// Dividing by the largest magnitude keeps the squares from overflowing: 3e200 and 4e200 sum to
// 1.5625, and 4e200 * 1.25 is 5e200.
double Hypot(std::span<const double> values) {
  double largest = 0;
  bool nan = false;
  for (double v : values) {
    if (std::isnan(v)) {
      // The loop goes on after a NaN because an infinity anywhere wins over it.
      nan = true;
      continue;
    }
    largest = std::max(largest, std::fabs(v));
  }
  if (std::isinf(largest)) return kInf;
  if (nan) return kNaN;
  if (largest == 0) return 0;
  double sum = 0, comp = 0;
  for (double v : values) {
    double n = std::fabs(v) / largest;
    double summand = n * n - comp;
    double prelim = sum + summand;
    // What the last addition rounded away, taken off the next summand (Kahan summation).
    comp = (prelim - sum) - summand;
    sum = prelim;
  }
  return largest * std::sqrt(sum);
}

std::string String(const Value& v) {
  struct Visitor {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t n) const { return Int(n); }
    std::string operator()(double d) const { return Num(d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Value::List& l) const {
      std::string out;
      for (size_t i = 0; i < l.size(); ++i) {
        if (i > 0) out += ',';
        // A null inside a list prints as nothing: [1, null, [2, 3]] gives "1,,2,3".
        if (!std::holds_alternative<std::nullptr_t>(l[i].v)) out += String(l[i]);
      }
      return out;
    }
    std::string operator()(const Value::Map&) const { return "[object Object]"; }
  };
  return std::visit(Visitor{}, v.v);
}

bool Truthy(const Value& v) {
  struct Visitor {
    bool operator()(std::nullptr_t) const { return false; }
    bool operator()(bool b) const { return b; }
    bool operator()(int64_t n) const { return n != 0; }
    bool operator()(double d) const { return d != 0 && !std::isnan(d); }
    bool operator()(const std::string& s) const { return !s.empty(); }
    // Lists and maps are true even when empty, unlike strings.
    bool operator()(const Value::List&) const { return true; }
    bool operator()(const Value::Map&) const { return true; }
  };
  return std::visit(Visitor{}, v.v);
}

}  // namespace quilan::js
