/*
 * Expands printf-like formats over typed arguments, and quotes and unquotes text. FormatArgs scans
 * the format, gathers flags, width and precision in a Spec and hands it with a verb and an
 * argument to formatOne, which builds the text and mostly sends it through pad. A mistake in the
 * format does not fail the call but leaves a note starting with "%!" in the output. ErrorfArgs
 * takes the same path and also keeps the first error given to %w as the cause. Quote and QuoteRune
 * share one escaping routine, which relies on IsPrint.
 */
#include "base/format.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.h"

namespace base {
namespace {

struct Spec {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  // -1 means not given, here and for prec. A precision of 0 is something else: "%.0f" prints no
  // decimals, "%f" prints six.
  int width = -1;
  int prec = -1;
};

void appendUTF8(std::string& out, char32_t r) { utf8::Append(out, r); }

size_t runeCount(std::string_view s) { return utf8::RuneCount(s); }

// Width counts characters, not bytes, and a body that is already wide enough is written uncut.
// Left alignment is tested before zeros, so with both flags the fill is spaces on the right.
void pad(std::string& out, const Spec& sp, std::string_view body, bool numeric) {
  size_t n = runeCount(body);
  if (sp.width < 0 || n >= static_cast<size_t>(sp.width)) {
    out.append(body);
    return;
  }
  size_t fill = static_cast<size_t>(sp.width) - n;
  if (sp.minus) {
    out.append(body);
    out.append(fill, ' ');
  } else if (sp.zero && numeric) {
    // Zeros go after a sign or a 0x prefix.
    size_t lead = 0;
    if (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) lead = 1;
    // With "%#08x" and 255 the body is "0xff": lead becomes 2, and four zeros go in after it to
    // give "0x0000ff".
    if (body.size() >= lead + 2 && body[lead] == '0' && (body[lead + 1] == 'x' || body[lead + 1] == 'X'))
      lead += 2;
    out.append(body.substr(0, lead));
    out.append(fill, '0');
    out.append(body.substr(lead));
  } else {
    out.append(fill, ' ');
    out.append(body);
  }
}

// Sign and magnitude come separately, so the most negative 64-bit value needs no special case
// here.
std::string integerText(bool negative, uint64_t mag, int base, bool upper, const Spec& sp,
                        char verb) {
  std::string digits;
  if (mag == 0) {
    digits = "0";
  } else {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Yields the lowest digit first, hence the reversal. Zero would yield no digit at all and is
    // handled above.
    for (; mag > 0; mag /= base) digits.push_back(set[mag % base]);
    std::reverse(digits.begin(), digits.end());
  }
  if (sp.prec >= 0) {
    // Zero with precision 0 has no digits; any sign or prefix is still written.
    if (sp.prec == 0 && digits == "0") digits.clear();
    if (digits.size() < static_cast<size_t>(sp.prec))
      digits.insert(0, static_cast<size_t>(sp.prec) - digits.size(), '0');
  }
  std::string_view prefix;
  if (sp.sharp) {
    if (base == 16) prefix = upper ? "0X" : "0x";
    // A leading zero that is already there, from the value 0 or from the precision, serves as the
    // octal mark. Digits emptied by precision 0 get the mark and print "0".
    if (base == 8 && (digits.empty() || digits[0] != '0')) prefix = "0";
    if (base == 2) prefix = "0b";
  }
  (void)verb;
  std::string_view sign;
  if (negative) sign = "-";
  else if (sp.plus) sign = "+";
  else if (sp.space) sign = " ";
  // Appended piece by piece: gcc 12 at -O3 misreads the temporaries of a + b + c.
  std::string out;
  out.reserve(sign.size() + prefix.size() + digits.size());
  out.append(sign).append(prefix).append(digits);
  return out;
}

// Shortest decimal digits and the exponent of a finite, positive double: value = 0.d1d2... * 10^dp.
void shortestDigits(double v, std::string& digits, int& dp) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double.
  // 1234.5 becomes "1.2345e+03", which leaves the digits "12345" and dp 4.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);
  size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  int exp = 0;
  // from_chars takes a minus but no plus, so a plus is stepped over first.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
  digits.clear();
  for (char c : mant)
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  dp = exp + 1;
}

std::string expForm(std::string_view digits, int dp, bool upper) {
  std::string out(1, digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits.substr(1));
  }
  // dp puts the point before the first digit, while this form has it after, hence the 1: digits
  // "15" with dp 8 give "1.5e+07".
  int exp = digits == "0" ? 0 : dp - 1;
  out.push_back(upper ? 'E' : 'e');
  out.push_back(exp < 0 ? '-' : '+');
  if (exp < 0) exp = -exp;
  if (exp < 10) out.push_back('0');
  out.append(std::to_string(exp));
  return out;
}

// dp says where the point falls: "5" with -2 gives "0.005", "12" with 3 gives "120", and "15" with
// 1 gives "1.5".
std::string fixedForm(std::string_view digits, int dp) {
  std::string out;
  if (dp <= 0) {
    out = "0.";
    out.append(static_cast<size_t>(-dp), '0');
    out.append(digits);
  } else if (static_cast<size_t>(dp) >= digits.size()) {
    out.append(digits);
    out.append(static_cast<size_t>(dp) - digits.size(), '0');
  } else {
    out.append(digits.substr(0, dp));
    out.push_back('.');
    out.append(digits.substr(dp));
  }
  return out;
}

std::string floatText(double v, char verb, const Spec& sp) {
  std::string sign;
  // signbit also sees the sign of negative zero, which a test for v < 0 would miss, so -0.0 prints
  // as "-0".
  if (std::signbit(v)) sign = "-";
  else if (sp.plus) sign = "+";
  else if (sp.space) sign = " ";
  // A NaN can have its sign bit set, so the sign worked out above is not used for it.
  if (std::isnan(v)) return (sp.plus ? "+" : sp.space ? " " : "") + std::string("NaN");
  if (std::isinf(v)) return sign + "Inf";
  double a = std::fabs(v);
  bool upper = verb == 'E' || verb == 'G';
  // Room for 309 integer digits, the point, an exponent and the asked-for precision.
  std::string storage(400 + static_cast<size_t>(std::max(sp.prec, 0)), '\0');
  char* buf = storage.data();
  const size_t cap = storage.size();
  if (verb == 'f' || verb == 'F') {
    int prec = sp.prec < 0 ? 6 : sp.prec;
    auto r = std::to_chars(buf, buf + cap, a, std::chars_format::fixed, prec);
    return sign + std::string(buf, r.ptr);
  }
  if (verb == 'e' || verb == 'E') {
    int prec = sp.prec < 0 ? 6 : sp.prec;
    auto r = std::to_chars(buf, buf + cap, a, std::chars_format::scientific, prec);
    std::string s(buf, r.ptr);
    if (upper)
      for (auto& c : s)
        if (c == 'e') c = 'E';
    return sign + s;
  }
  // %g and %v: shortest digits unless a precision is given.
  std::string digits;
  int dp = 0;
  if (a == 0) {
    digits = "0";
    // One digit before the point, so fixedForm prints "0".
    dp = 1;
  } else if (sp.prec >= 0) {
    int prec = sp.prec == 0 ? 1 : sp.prec;
    // For %g the precision counts significant digits, but to_chars counts those after the point,
    // hence one less. "%.3g" of 1234.5 gives digits "123" and dp 4, printed as "1.23e+03".
    auto r = std::to_chars(buf, buf + cap, a, std::chars_format::scientific, prec - 1);
    std::string_view s(buf, r.ptr - buf);
    size_t e = s.find('e');
    for (char c : s.substr(0, e))
      if (c != '.') digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exp = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
    dp = exp + 1;
  } else {
    shortestDigits(a, digits, dp);
  }
  // Without a precision the switch to exponents comes at 6: 100000 has exponent 5 and prints in
  // full, 1000000 prints as "1e+06". At the small end, 0.0001 stays and 0.00001 becomes "1e-05".
  int eprec = sp.prec < 0 ? 6 : (sp.prec == 0 ? 1 : sp.prec);
  if (sp.prec >= 0 && eprec > static_cast<int>(digits.size()) &&
      static_cast<int>(digits.size()) >= dp)
    eprec = static_cast<int>(digits.size());
  int exp = dp - 1;
  if (a != 0 && (exp < -4 || exp >= eprec)) return sign + expForm(digits, dp, upper);
  return sign + fixedForm(digits, dp);
}

// Declared ahead because listText and valueText call each other for lists inside lists.
std::string valueText(const FmtArg& a);

std::string listText(const FmtArg& a) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : a.items()) {
    if (!first) out.push_back(' ');
    first = false;
    out += valueText(item);
  }
  out.push_back(']');
  return out;
}

std::string valueText(const FmtArg& a) {
  switch (a.kind()) {
    case FmtArg::Kind::kInt: return std::to_string(a.int_value());
    case FmtArg::Kind::kUint: return std::to_string(a.uint_value());
    // A fresh Spec, so flags and precision of the surrounding verb do not reach the number.
    case FmtArg::Kind::kFloat: return floatText(a.float_value(), 'v', Spec{});
    case FmtArg::Kind::kBool: return a.int_value() ? "true" : "false";
    case FmtArg::Kind::kNilError: return "<nil>";
    case FmtArg::Kind::kList: return listText(a);
    case FmtArg::Kind::kString:
    case FmtArg::Kind::kError:
    case FmtArg::Kind::kDuration: return a.text();
  }
  return {};
}

// Shows the value through valueText, so the width, flags and precision of the failed verb have no
// effect on the note.
void badVerb(std::string& out, char32_t verb, const FmtArg& a) {
  out += "%!";
  appendUTF8(out, verb);
  out += "(";
  out += a.type_name();
  out += "=";
  out += valueText(a);
  out += ")";
}

// A duration counts as an integer here, so %d and %x print its number. The cases %v and %q exclude
// it again to show its text.
bool isIntegerKind(const FmtArg& a) {
  return a.kind() == FmtArg::Kind::kInt || a.kind() == FmtArg::Kind::kUint ||
         a.kind() == FmtArg::Kind::kDuration;
}

void formatOne(std::string& out, char32_t verb, const Spec& sp, const FmtArg& a,
               std::optional<Error>* wrapped, bool& wrappedSet) {
  using K = FmtArg::Kind;
  auto integer = [&](int base, bool upper) {
    bool neg = false;
    uint64_t mag;
    if (a.kind() == K::kUint) {
      mag = a.uint_value();
    } else {
      int64_t v = a.int_value();
      neg = v < 0;
      // Negated as unsigned, since negating the smallest int64_t as signed would overflow; this
      // way it gives 2^63.
      mag = neg ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    }
    pad(out, sp, integerText(neg, mag, base, upper, sp, static_cast<char>(verb)), true);
  };
  auto stringBody = [&](std::string_view s) {
    if (sp.prec >= 0) {
      // Precision counts characters.
      size_t i = 0;
      int n = 0;
      while (i < s.size() && n < sp.prec) {
        // Moves by whole decoded characters, so "%.2s" of "héy" gives "hé" and does not cut the
        // two bytes of "é" apart.
        i += utf8::Decode(s.substr(i)).size;
        ++n;
      }
      s = s.substr(0, i);
    }
    return std::string(s);
  };
  auto hexBytes = [&](std::string_view s, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
      // For "hi", "%x" gives "6869", "% x" gives "68 69" and "%# x" gives "0x68 0x69". Without the
      // space flag the prefix is written once, at the front.
      if (sp.space && !h.empty()) h.push_back(' ');
      if (sp.sharp && (sp.space || h.empty())) h += upper ? "0X" : "0x";
      h.push_back(set[c >> 4]);
      h.push_back(set[c & 15]);
    }
    pad(out, sp, h, false);
  };

  // Lists apply the verb and its flags to each item.
  if (a.kind() == K::kList && verb != 'w') {
    // The brackets and separating spaces are outside the padding: "%3d" over 1 and 2 gives "[  1
    // 2]".
    out.push_back('[');
    bool first = true;
    for (const auto& item : a.items()) {
      if (!first) out.push_back(' ');
      first = false;
      bool unused = false;
      // Items get no place to store a cause; %w does not come this way, as a list given to it
      // falls through to the bad-verb note.
      formatOne(out, verb, sp, item, nullptr, unused);
    }
    out.push_back(']');
    return;
  }

  switch (verb) {
    case 'v':
      if (a.kind() == K::kFloat) {
        pad(out, sp, floatText(a.float_value(), 'v', sp), true);
      } else if (isIntegerKind(a) && a.kind() != K::kDuration) {
        integer(10, false);
      } else {
        // Precision is not applied here: "%.2v" of a string prints all of it, while "%.2s" cuts
        // it.
        pad(out, sp, valueText(a), false);
      }
      return;
    case 'w':
      if (a.kind() == K::kError || a.kind() == K::kNilError) {
        // The first error stored wins; later %w verbs just print their text. wrapped may be null
        // when the caller wants no cause.
        if (wrapped && !wrappedSet && a.error()) {
          *wrapped = a.error();
          wrappedSet = true;
        }
        pad(out, sp, valueText(a), false);
      } else {
        badVerb(out, verb, a);
      }
      return;
    case 's':
      if (a.kind() == K::kString || a.kind() == K::kError || a.kind() == K::kNilError ||
          a.kind() == K::kDuration) {
        pad(out, sp, stringBody(valueText(a)), false);
      } else {
        badVerb(out, verb, a);
      }
      return;
    case 'q':
      if (a.kind() == K::kString || a.kind() == K::kError || a.kind() == K::kDuration) {
        std::string s = stringBody(a.text());
        // Text in backquotes has no escapes, so this form is used only when it holds no backquote,
        // is valid UTF-8 and, as the loop checks, consists of printable characters and tabs.
        // Otherwise Quote takes over.
        bool raw = sp.sharp && s.find('`') == std::string::npos && utf8::Valid(s);
        if (raw) {
          for (size_t i = 0; i < s.size();) {
            auto d = utf8::Decode(std::string_view(s).substr(i));
            if (d.rune != '\t' && !IsPrint(d.rune)) {
              raw = false;
              break;
            }
            i += d.size;
          }
        }
        pad(out, sp, raw ? "`" + s + "`" : Quote(s), false);
      } else if (isIntegerKind(a) && a.kind() != K::kDuration) {
        // An unsigned value above the signed range turns negative in this cast and so ends as
        // U+FFFD, like other numbers that are no code point. The verb %c does the same.
        int64_t v = a.kind() == K::kUint ? static_cast<int64_t>(a.uint_value()) : a.int_value();
        pad(out, sp, QuoteRune(v < 0 || v > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(v)), false);
      } else {
        badVerb(out, verb, a);
      }
      return;
    case 'd':
      if (isIntegerKind(a)) integer(10, false);
      else badVerb(out, verb, a);
      return;
    case 'x':
    case 'X':
      if (isIntegerKind(a)) integer(16, verb == 'X');
      else if (a.kind() == K::kString || a.kind() == K::kError) hexBytes(a.text(), verb == 'X');
      else if (a.kind() == K::kFloat) badVerb(out, verb, a);
      else badVerb(out, verb, a);
      return;
    case 'o':
      if (isIntegerKind(a)) integer(8, false);
      else badVerb(out, verb, a);
      return;
    case 'b':
      if (isIntegerKind(a)) integer(2, false);
      else badVerb(out, verb, a);
      return;
    case 'c':
      if (isIntegerKind(a)) {
        std::string t;
        int64_t v = a.kind() == K::kUint ? static_cast<int64_t>(a.uint_value()) : a.int_value();
        appendUTF8(t, v < 0 || v > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(v));
        pad(out, sp, t, false);
      } else {
        badVerb(out, verb, a);
      }
      return;
    case 'U':
      if (isIntegerKind(a)) {
        int64_t v = a.kind() == K::kUint ? static_cast<int64_t>(a.uint_value()) : a.int_value();
        char buf[32];
        // 233 gives "U+00E9", and "U+00E9 'é'" with the sharp flag. The longest result, a negative
        // number shown as sixteen hex digits, is 18 characters and fits the buffer.
        std::snprintf(buf, sizeof buf, "U+%04llX", static_cast<unsigned long long>(v));
        std::string t = buf;
        if (sp.sharp && v >= 0 && v <= 0x10FFFF && IsPrint(static_cast<char32_t>(v))) {
          t += " '";
          appendUTF8(t, static_cast<char32_t>(v));
          t += "'";
        }
        pad(out, sp, t, false);
      } else {
        badVerb(out, verb, a);
      }
      return;
    case 't':
      if (a.kind() == K::kBool) pad(out, sp, valueText(a), false);
      else badVerb(out, verb, a);
      return;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      if (a.kind() == K::kFloat) pad(out, sp, floatText(a.float_value(), static_cast<char>(verb), sp), true);
      else badVerb(out, verb, a);
      return;
    default:
      badVerb(out, verb, a);
  }
}

// Widths and precisions beyond a million are refused rather than padded.
bool tooLarge(int64_t n) { return n > 1000000 || n < -1000000; }

// Reads the digits at format[i...] into out (left as it is when there are none); false when
// the number is too large.
bool parseNumber(std::string_view format, size_t& i, int& out) {
  bool any = false;
  int64_t n = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    n = n * 10 + (format[i] - '0');
    // Checked after each digit, so n is at most a million before the next multiplication and
    // cannot overflow however long the number is.
    if (tooLarge(n)) return false;
    any = true;
    ++i;
  }
  if (any) out = static_cast<int>(n);
  return true;
}

}  // namespace

// Arguments are used strictly in order, by "*" as well as by verbs; argi is the next one to use.
// Text outside the verbs is copied unchanged.
std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args,
                       std::optional<Error>* wrapped) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t argi = 0;
  bool wrappedSet = false;
  size_t i = 0;
  while (i < format.size()) {
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    Spec sp;
    for (; i < format.size(); ++i) {
      char c = format[i];
      if (c == '-') sp.minus = true;
      else if (c == '+') sp.plus = true;
      else if (c == '#') sp.sharp = true;
      else if (c == ' ') sp.space = true;
      else if (c == '0') sp.zero = !sp.minus;
      else break;
    }
    if (i < format.size() && format[i] == '*') {
      ++i;
      if (argi < args.size() && isIntegerKind(args[argi]) && !tooLarge(args[argi].int_value())) {
        int64_t w = args[argi].int_value();
        // A negative width from an argument means left alignment: -5 acts like "%-5d". The limit
        // checked above makes the negation and the cast to int fit.
        if (w < 0) {
          sp.minus = true;
          w = -w;
        }
        sp.width = static_cast<int>(w);
      } else {
        out += "%!(BADWIDTH)";
      }
      // The argument counts as used even when it was refused or absent, so argi can go past
      // args.size(); later tests compare with < and >= for that reason.
      ++argi;
    } else if (!parseNumber(format, i, sp.width)) {
      // A number that is too large ends the scan: the rest of the format is not written, and
      // arguments not yet used are listed as extra.
      out += "%!(NOVERB)";
      break;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A point with no digits after it means precision 0, since parseNumber leaves its output
      // alone when it finds none.
      sp.prec = 0;
      if (i < format.size() && format[i] == '*') {
        ++i;
        if (argi < args.size() && isIntegerKind(args[argi]) && !tooLarge(args[argi].int_value())) {
          int64_t p = args[argi].int_value();
          // A negative precision from an argument counts as not given.
          sp.prec = p < 0 ? -1 : static_cast<int>(p);
        } else {
          out += "%!(BADPREC)";
        }
        ++argi;
      } else {
        if (!parseNumber(format, i, sp.prec)) {
          out += "%!(NOVERB)";
          break;
        }
        if (sp.prec < 0) sp.prec = 0;
      }
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // Decoded as a character and not read as a byte, so a verb outside ASCII appears whole in the
    // notes.
    auto d = utf8::Decode(format.substr(i));
    char32_t verb = d.rune;
    i += d.size;
    // Uses no argument and ignores the flags and width read before it, so "%5%" prints a single
    // "%".
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (argi >= args.size()) {
      out += "%!";
      appendUTF8(out, verb);
      out += "(MISSING)";
      // Goes on with the format, so the text after a verb without an argument is still written.
      continue;
    }
    formatOne(out, verb, sp, args[argi], wrapped, wrappedSet);
    ++argi;
  }
  // Each leftover argument is listed with type and value, so a call with too many shows which ones
  // no verb took.
  if (argi < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = argi; k < args.size(); ++k) {
      if (k > argi) out += ", ";
      out += args[k].type_name();
      out += "=";
      out += valueText(args[k]);
    }
    out += ")";
  }
  return out;
}

Error ErrorfArgs(std::string_view format, const std::vector<FmtArg>& args) {
  std::optional<Error> cause;
  std::string text = FormatArgs(format, args, &cause);
  // The text already contains the cause's message where %w stood; the cause is passed along as
  // well so that it can still be examined as an error.
  if (cause) return Error(std::move(text), std::string(), std::move(*cause));
  return Error(std::move(text));
}

bool IsPrint(char32_t r) {
  if (r == ' ') return true;
  if (r < 0x20 || r == 0x7f) return false;
  if (r < 0x7f) return true;
  int8_t t = u_charType(static_cast<UChar32>(r));
  switch (t) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER: case U_OTHER_LETTER:
    case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
    case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION: case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION:
    case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

namespace {

void appendEscaped(std::string& out, char32_t r, char quote) {
  static const char* hex = "0123456789abcdef";
  // Must come before the IsPrint test, since the quote and the backslash are printable and would
  // go out bare. Only the quote in use is escaped: Quote leaves ' alone and QuoteRune leaves ".
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (IsPrint(r)) {
    appendUTF8(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
  }
  if (r < ' ' || r == 0x7f) {
    out += "\\x";
    out.push_back(hex[(r >> 4) & 15]);
    out.push_back(hex[r & 15]);
  } else if (r < 0x10000) {
    out += "\\u";
    for (int s = 12; s >= 0; s -= 4) out.push_back(hex[(r >> s) & 15]);
  } else {
    out += "\\U";
    for (int s = 28; s >= 0; s -= 4) out.push_back(hex[(r >> s) & 15]);
  }
}

}  // namespace

std::string Quote(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    auto d = utf8::Decode(s.substr(i));
    // A byte that is not valid UTF-8 is written as \x with two digits and the scan resumes at the
    // next byte, so Unquote can restore the exact bytes.
    if (!d.valid) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
      i += 1;
      continue;
    }
    appendEscaped(out, d.rune, '"');
    i += d.size;
  }
  out.push_back('"');
  return out;
}

namespace {

int unquoteHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Expects the text between the quotes, without them: a bare double quote or newline gives nullopt,
// as does an unknown or unfinished escape. Empty input gives an empty string.
std::optional<std::string> Unquote(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\n' || c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    char e = s[i];
    switch (e) {
      case 'a': out += '\a'; continue;
      case 'b': out += '\b'; continue;
      case 'f': out += '\f'; continue;
      case 'n': out += '\n'; continue;
      case 'r': out += '\r'; continue;
      case 't': out += '\t'; continue;
      case 'v': out += '\v'; continue;
      case '\\': out += '\\'; continue;
      case '"': out += '"'; continue;
      // Goes on to the numeric escapes below. An escaped single quote ends as nullopt there; Quote
      // does not write one.
      default: break;
    }
    if (e >= '0' && e <= '7') {
      // Octal escapes need exactly three digits, with i on the first: "\101" is 65, the letter A.
      if (i + 2 >= s.size()) return std::nullopt;
      int v = 0;
      for (size_t j = i; j < i + 3; ++j) {
        if (s[j] < '0' || s[j] > '7') return std::nullopt;
        v = v * 8 + (s[j] - '0');
      }
      // Three octal digits reach 511, but the result has to fit one byte, so anything above "\377"
      // is refused.
      if (v > 255) return std::nullopt;
      out += char(v);
      // Stops on the last digit; the loop's own ++i then moves past it.
      i += 2;
      continue;
    }
    size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    // i is on the letter, so the last digit is at i + digits and must lie inside the text. Eight
    // digits, the most allowed, just fill the 32 bits of v.
    if (digits == 0 || i + digits >= s.size()) return std::nullopt;
    uint32_t v = 0;
    for (size_t j = i + 1; j <= i + digits; ++j) {
      int h = unquoteHex(s[j]);
      if (h < 0) return std::nullopt;
      v = v * 16 + uint32_t(h);
    }
    i += digits;
    if (e == 'x') {
      out += char(v);
    } else {
      if (!base::utf8::ValidRune(char32_t(v))) return std::nullopt;
      base::utf8::Append(out, char32_t(v));
    }
  }
  return out;
}

std::string QuoteRune(char32_t r) {
  // Surrogates and values past the last code point cannot be encoded in UTF-8. U+FFFD counts as
  // printable, so it appears as itself between the quotes.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  std::string out = "'";
  appendEscaped(out, r, '\'');
  out.push_back('\'');
  return out;
}

}  // namespace base
