/*
 * Renders a parsed message by walking its node tree and appending literal text and formatted
 * arguments to one output string. Numeric arguments pass through toNumber, which yields decimal
 * text and a flag saying whether the written fraction digits count; number formatting, plural
 * choice and numeric select keys all start from that pair. A message carries two locales on the
 * way down, one for display and one for plural rules, and they differ for pseudo-locales. Dates go
 * through a function pointer installed at run time and print as RFC 3339 until then.
 */
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "base/format.h"
#include "vexa/i18n/message.h"
#include "vexa/i18n/number.h"
#include "vexa/i18n/pseudo.h"

namespace vexa::i18n {
namespace {

std::atomic<timeFormatFn> timeFormat{nullptr};

// Allocated once and never freed, so the reference stays valid even while statics are being
// destroyed.
const base::Error& errNotNumber() {
  static const base::Error* e = new base::Error("i18n: not a number");
  return *e;
}

// The shortest digits that read back to f, written without an exponent. A plain fixed
// conversion would spell out the binary value of a large number (1e23 as
// 99999999999999991611392), so the digits come from the shortest scientific form.
template <class F>
std::string shortestPlain(F f) {
  // The shortest scientific form of a double takes at most 24 characters, so the conversion can't
  // run out of room.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  std::string out;
  if (!s.empty() && s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const size_t e = s.find('e');
  std::string digits(1, s[0]);
  // "1e+23" has its e at index 1 and no fraction; in "1.25e+01" the fraction starts at index 2,
  // just after the point.
  if (e > 2) digits.append(s.substr(2, e - 2));
  int exp = 0;
  std::string_view es = s.substr(e + 1);
  // from_chars accepts a leading minus but not a plus.
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  const int point = exp + 1;  // digits before the decimal point
  const int n = static_cast<int>(digits.size());
  // Three places for the point: 1.5e-03 has digits "15" and point -2, giving "0.0015"; 1e+23 has
  // point 24 and gets 23 zeros appended; 1.25e+01 has point 2 and splits into "12.5".
  if (point <= 0) {
    out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (point >= n) {
    out += digits + std::string(static_cast<size_t>(point - n), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return out;
}

// Accepts an optional minus, digits, and a point only with digits on both sides. "5.", ".5", "+5"
// and "1e3" are rejected.
bool isDecimal(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  size_t k = 0;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
  if (k == 0) return false;
  if (k == s.size()) return true;
  if (s[k] != '.') return false;
  size_t f = k + 1;
  while (f < s.size() && s[f] >= '0' && s[f] <= '9') ++f;
  return f > k + 1 && f == s.size();
}

std::string trimSpace(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string rfc3339(const Time& t) {
  using namespace std::chrono;
  auto local = t.instant + seconds(t.offsetSeconds);
  // floor rounds towards the past, so an instant before 1970 still gets a time of day that isn't
  // negative.
  auto day = floor<days>(local);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{local - day};
  std::string out = base::Sprintf("%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                                  static_cast<int>(hms.seconds().count()));
  if (t.offsetSeconds == 0) return out + "Z";
  int off = t.offsetSeconds;
  char sign = off < 0 ? '-' : '+';
  // The sign is taken off before dividing: -19800 gives 5 hours and 330 % 60 = 30 minutes, printed
  // as "-05:30". Odd seconds in an offset are dropped.
  off = std::abs(off);
  return out + base::Sprintf("%c%02d:%02d", sign, off / 3600, off / 60 % 60);
}

// The number after the offset is subtracted.
number minus(const number& n, int64_t offset) {
  // Without an offset the text is kept as it stands, trailing zeros included.
  if (offset == 0) return n;
  if (n.decimal.find('.') == std::string::npos) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(n.decimal.data(), n.decimal.data() + n.decimal.size(), v);
    // The whole text must have been read, and a positive offset may be taken from v only if v is
    // at least the minimum plus that offset. Other values go on to the double path.
    if (ec == std::errc() && p == n.decimal.data() + n.decimal.size() &&
        v >= std::numeric_limits<int64_t>::min() + offset) {
      return number{std::to_string(v - offset), n.exact};
    }
  }
  double f = 0;
  auto [p, ec] = std::from_chars(n.decimal.data(), n.decimal.data() + n.decimal.size(), f);
  if (ec == std::errc() && p == n.decimal.data() + n.decimal.size()) {
    size_t dot = n.decimal.find('.');
    // The result keeps as many fraction digits as the input had, so "2.50" less 1 becomes "1.50".
    int frac = dot == std::string::npos ? 0 : static_cast<int>(n.decimal.size() - dot - 1);
    // Room for the 309 integer digits of the largest double, the sign, the point and the
    // fraction: a text may carry any number of fraction digits.
    std::string buf(static_cast<size_t>(frac) + 320, '\0');
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), f - static_cast<double>(offset),
                           std::chars_format::fixed, frac);
    if (r.ec == std::errc()) return number{std::string(buf.data(), r.ptr), n.exact};
  }
  // Reached when the text doesn't fit a double either; the number then comes back as it was.
  return n;
}

Operands shownOperands(const number& n) {
  if (n.exact) {
    auto o = parseOperands(n.decimal);
    return o ? *o : Operands{};
  }
  splitNumber s = splitDecimal(n.decimal);
  roundDigits(&s.intDigits, &s.fracDigits, 3, false);
  while (!s.fracDigits.empty() && s.fracDigits.back() == '0') s.fracDigits.pop_back();
  std::string text = s.intDigits;
  if (!s.fracDigits.empty()) text += "." + s.fracDigits;
  auto o = parseOperands(text);
  return o ? *o : Operands{};
}

// Gives the text that is compared with the case keys. A number is keyed by its plain decimal text,
// so the double 3.0 selects "3". An empty result normally leads the caller to "other".
std::string selectKey(const Value& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  // Must come before toNumber, which would trim a numeric string; here the caller's text is the
  // key unchanged.
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* st = std::get_if<Stringer>(&v)) return st->String ? st->String() : std::string();
  if (auto n = toNumber(v)) return n->decimal;
  if (auto* e = std::get_if<base::Error>(&v)) return e->Message();
  if (auto* t = std::get_if<Time>(&v)) return rfc3339(*t);
  return {};
}

// What "#" prints inside a plural case: num for a numeric argument, already less the offset, or
// raw for a value that is no number. One of the two is set. Both point at data that lives in or
// outlasts the enclosing argument call, so a hashValue must not be kept after it returns.
struct hashValue {
  const number* num = nullptr;
  const Value* raw = nullptr;
};

// Holds the state of one rendering. out_ is never cleared, so a formatter serves a single run.
class formatter {
 public:
  formatter(std::string_view locale, std::string_view pluralLocale, const Args& args)
      : locale_(locale), pluralLocale_(pluralLocale), args_(args), pseudo_(pseudoFor(locale)) {
    // Under a pseudo-locale, numbers and dates are formatted for the plural locale, which
    // Message::Format sets to "en".
    if (pseudo_) locale_ = pluralLocale_;
  }

  std::string run(const std::vector<node>& ns, size_t sourceSize) {
    out_.reserve(sourceSize + 16);
    nodes(ns, nullptr);
    return pseudo_ ? pseudo_->wrap(out_) : out_;
  }

 private:
  // Substituted values take this path, apart from literal text, so that a pseudo-locale can treat
  // the two differently.
  void placeholder(const std::string& s) { out_ += pseudo_ ? pseudo_->placeholder(s) : s; }

  // hash belongs to the innermost enclosing plural and is null at the top level, where a number
  // sign prints as a plain "#".
  void nodes(const std::vector<node>& ns, const hashValue* hash) {
    for (const auto& n : ns) {
      switch (n.kind) {
        case nodeKind::Text:
          out_ += pseudo_ ? pseudo_->text(n.text) : n.text;
          break;
        case nodeKind::NumberSign:
          if (!hash) {
            out_ += "#";
          } else if (hash->num) {
            placeholder(formatNumber(locale_, *hash->num, ""));
          } else {
            placeholder(valueString(locale_, *hash->raw));
          }
          break;
        default:
          argument(n, hash);
      }
    }
  }

  // The first case with the key wins if there are duplicates.
  const msgCase* caseWith(const node& n, std::string_view key) {
    for (const auto& c : n.cases)
      if (c.key == key) return &c;
    return nullptr;
  }

  void argument(const node& n, const hashValue* hash) {
    auto it = args_.find(n.text);
    if (it == args_.end()) {
      // A missing argument shows its own name in braces, also for plural and select, whose cases
      // are then not rendered.
      out_ += "{" + n.text + "}";
      return;
    }
    const Value& v = it->second;
    switch (n.kind) {
      case nodeKind::Simple:
        placeholder(valueString(locale_, v));
        return;
      case nodeKind::Number: {
        auto num = toNumber(v);
        placeholder(num ? formatNumber(locale_, *num, n.style) : valueString(locale_, v));
        return;
      }
      case nodeKind::Date:
      case nodeKind::Time:
        if (auto* t = std::get_if<Time>(&v)) {
          placeholder(formatTime(locale_, *t, n.kind == nodeKind::Date ? "date" : "time", n.style));
        } else {
          placeholder(valueString(locale_, v));
        }
        return;
      case nodeKind::Plural:
      case nodeKind::SelectOrdinal: {
        auto num = toNumber(v);
        // A value that is no number can't have a category, so it takes "other", and "#" inside
        // prints the value itself. With no such case nothing is printed.
        if (!num) {
          hashValue h{nullptr, &v};
          if (const msgCase* c = caseWith(n, "other")) nodes(c->nodes, &h);
          return;
        }
        const msgCase* chosen = nullptr;
        bool exactCases = std::any_of(n.cases.begin(), n.cases.end(),
                                      [](const msgCase& c) { return !c.key.empty() && c.key.front() == '='; });
        // Exact cases are tried first, against the value before the offset. Plural operands
        // describe an absolute value, so negative numbers are kept out; otherwise -1 would match
        // "=1".
        if (exactCases && (num->decimal.empty() || num->decimal.front() != '-')) {
          if (auto ops = parseOperands(num->decimal)) {
            for (const auto& c : n.cases) {
              if (c.key.empty() || c.key.front() != '=') continue;
              if (c.exact.I == ops->I && c.exact.W == ops->W && c.exact.T == ops->T) {
                chosen = &c;
                break;
              }
            }
          }
        }
        // The category and "#" use the value after the offset: with offset 1, a value of 2 is
        // shown as 1 and picks "one" in English.
        number shown = minus(*num, n.offset);
        if (!chosen) {
          Operands o = shownOperands(shown);
          Plural p = n.kind == nodeKind::Plural ? PluralCategory(pluralLocale_, o) : OrdinalCategory(pluralLocale_, o);
          size_t idx = static_cast<size_t>(p);
          std::string_view name = idx < std::size(pluralNames) ? pluralNames[idx] : "other";
          chosen = caseWith(n, name);
          if (!chosen) chosen = caseWith(n, "other");
        }
        hashValue h{&shown, nullptr};
        if (chosen) nodes(chosen->nodes, &h);
        return;
      }
      case nodeKind::Select: {
        const msgCase* c = caseWith(n, selectKey(v));
        if (!c) c = caseWith(n, "other");
        // A select passes on the surrounding hash, so "#" in a select nested in a plural still
        // prints the plural's number.
        if (c) nodes(c->nodes, hash);
        return;
      }
      default:
        return;
    }
  }

  // Views of the caller's texts, which outlive the formatter.
  std::string_view locale_;
  std::string_view pluralLocale_;
  const Args& args_;
  std::unique_ptr<pseudoMethod> pseudo_;
  std::string out_;
};

}  // namespace

// The second field of the result is the exact flag. Machine numbers get false, as they carry no
// written precision; numeric text and Operands get true, so "1.50" keeps both fraction digits when
// shown.
base::Result<number> toNumber(const Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return number{std::to_string(*i), false};
  if (auto* u = std::get_if<uint64_t>(&v)) return number{std::to_string(*u), false};
  if (auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return base::Err(errNotNumber());
    return number{shortestPlain(*d), false};
  }
  if (auto* f = std::get_if<float>(&v)) {
    if (!std::isfinite(*f)) return base::Err(errNotNumber());
    return number{shortestPlain(*f), false};
  }
  if (auto* s = std::get_if<std::string>(&v)) {
    std::string t = trimSpace(*s);
    if (isDecimal(t)) return number{t, true};
    return base::Err(errNotNumber());
  }
  if (auto* o = std::get_if<Operands>(&v)) {
    constexpr uint64_t kBig = 1000000000000000000ULL;
    std::string text = std::to_string(o->I >= kBig ? o->I - kBig : o->I);
    if (o->V > 0) {
      std::string frac = std::to_string(o->F % kBig);
      // F has lost the leading zeros of the fraction and V knows the full width: F = 5 with V = 2
      // becomes "05".
      if (static_cast<int64_t>(frac.size()) < o->V) frac.insert(0, static_cast<size_t>(o->V) - frac.size(), '0');
      text += "." + frac;
    }
    return number{text, true};
  }
  return base::Err(errNotNumber());
}

// The style is one stem, or after "::" a list of stems separated by white space. Unknown stems are
// ignored. precise records that a stem has settled the fraction digits, which then outranks the
// digits of an exact number.
std::string formatNumber(std::string_view locale, const number& n, std::string_view style) {
  NumberOptions o;
  bool precise = false;
  auto stem = [&](std::string_view s) {
    if (s == "integer" || s == "precision-integer") {
      o.Integer = o.HalfEven = true;
      precise = true;
    } else if (s == "percent") {
      o.Percent = o.HalfEven = true;
      precise = true;
    } else if (s == "group-off") {
      o.NoGrouping = true;
    } else if (s.size() >= 2 && s[0] == '.' &&
               s.substr(1).find_first_not_of("0#") == std::string_view::npos) {
      // Zeros are required digits and "#" optional ones: ".00#" gives a minimum of 2 and a maximum
      // of 3.
      o.MinFractionDigits = static_cast<int>(std::count(s.begin(), s.end(), '0'));
      o.MaxFractionDigits = static_cast<int>(s.size()) - 1;
      precise = true;
    }
  };
  if (style.substr(0, 2) == "::") {
    std::string_view rest = style.substr(2);
    size_t k = 0;
    while (k < rest.size()) {
      while (k < rest.size() && std::isspace(static_cast<unsigned char>(rest[k]))) ++k;
      size_t start = k;
      while (k < rest.size() && !std::isspace(static_cast<unsigned char>(rest[k]))) ++k;
      if (k > start) stem(rest.substr(start, k - start));
    }
  } else {
    stem(style);
  }
  if (n.exact && !precise) {
    // An exact number without a precision stem shows as many fraction digits as were written, up
    // to 100.
    size_t dot = n.decimal.find('.');
    int frac = dot == std::string::npos ? 0 : static_cast<int>(n.decimal.size() - dot - 1);
    o.MinFractionDigits = o.MaxFractionDigits = std::min(frac, 100);
  }
  return NewNumberFormatter(locale, o)->formatDecimal(n.decimal);
}

std::string valueString(std::string_view locale, const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return {};
  // Strings return before toNumber is tried, so numeric text is printed as written and not grouped
  // or rounded.
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto* t = std::get_if<Time>(&v)) return formatTime(locale, *t, "datetime", "short");
  if (auto* e = std::get_if<base::Error>(&v)) return e->Message();
  if (auto* st = std::get_if<Stringer>(&v)) return st->String ? st->String() : std::string();
  if (auto n = toNumber(v)) return formatNumber(locale, *n, "");
  // Values that are no number keep their plain text form.
  double d = 0;
  // Just a NaN or infinite value gets a text here; for other types d stays 0 and the result is
  // empty.
  if (auto* dp = std::get_if<double>(&v)) d = *dp;
  if (auto* fp = std::get_if<float>(&v)) d = *fp;
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  return {};
}

// The first function installed stays: the exchange succeeds only while the pointer is null, and
// later calls change nothing.
void setTimeFormatIfEmpty(timeFormatFn f) {
  timeFormatFn expected = nullptr;
  timeFormat.compare_exchange_strong(expected, f);
}

// The fallback ignores locale, kind and style.
std::string formatTime(std::string_view locale, const Time& t, std::string_view kind, std::string_view style) {
  if (timeFormatFn f = timeFormat.load()) return f(locale, t, kind, style);
  return rfc3339(t);
}

std::string Message::Format(std::string_view locale, const i18n::Args& args) const {
  return format(locale, IsPseudo(locale) ? std::string_view("en") : locale, args);
}

// A new formatter for each call keeps the changing state out of the message.
std::string Message::format(std::string_view locale, std::string_view pluralLocale, const i18n::Args& args) const {
  return formatter(locale, pluralLocale, args).run(nodes_, source_.size());
}

}  // namespace vexa::i18n
