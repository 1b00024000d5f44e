/*
 * Formats decimal texts for a locale by working on digit strings, so length and precision are not
 * limited by a binary number type. Locale data is turned once into a number system with symbols,
 * digits and parsed patterns; a formatter pairs that system with one pattern and a set of options.
 * Formatting then splits the text, shifts it for percent, rounds, pads and writes groups and
 * affixes. Formatters are shared through a cache behind a reader-writer lock.
 */
#include "vexa/i18n/number.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "base/utf8.h"

namespace vexa::i18n {
namespace {

// The bound is tested before an insert and with >, so the cache can hold 513 formatters before it
// is emptied.
constexpr size_t kMaxCachedFormatters = 512;

bool isPatternChar(char c) { return c == '#' || c == '0' || c == ',' || c == '.' || c == '@'; }

// Leaves at least one digit: 007 becomes 7, 000 becomes 0 and an empty text becomes 0, so later
// steps can rely on a last integer digit.
void trimLeadingZeros(std::string* d) {
  size_t k = 0;
  while (k + 1 < d->size() && (*d)[k] == '0') ++k;
  d->erase(0, k);
  if (d->empty()) *d = "0";
}

numberSystem* buildSystem(const localeData* d, int first) {
  std::string_view digits = d->v[static_cast<size_t>(first + slot::Digits)];
  if (digits.empty()) return nullptr;
  auto* s = new numberSystem();
  int mg = 0;
  std::string_view mgs = d->v[slot::MinimumGrouping];
  auto [p, ec] = std::from_chars(mgs.data(), mgs.data() + mgs.size(), mg);
  s->minGrouping = (ec == std::errc() && p == mgs.data() + mgs.size() && mg > 0) ? mg : 1;
  auto sym = [&](int f) { return std::string(d->v[static_cast<size_t>(first + f)]); };
  s->decimalSep = sym(slot::Decimal);
  s->group = sym(slot::Group);
  s->minus = sym(slot::Minus);
  s->plus = sym(slot::Plus);
  s->percentSign = sym(slot::Percent);
  s->exponential = sym(slot::Exponential);
  s->infinity = sym(slot::Infinity);
  s->nan = sym(slot::NaN);
  s->latin = digits == "0123456789";
  std::string_view rest = digits;
  for (int i = 0; i < 10 && !rest.empty(); ++i) {
    auto dec = base::utf8::Decode(rest);
    s->digits[i] = std::string(rest.substr(0, dec.size));
    rest.remove_prefix(dec.size);
  }
  // Must follow the symbols above, because parsing copies the locale's percent, minus and plus
  // signs into the affixes.
  s->decimal = parseNumberPattern(d->v[static_cast<size_t>(first + slot::DecimalPattern)], *s);
  s->percent = parseNumberPattern(d->v[static_cast<size_t>(first + slot::PercentPattern)], *s);
  return s;
}

// Formatters by locale, then by options: every message number looks one up, so the lookup
// takes no allocation.
using optionsKey = std::tuple<bool, bool, int, int, int, bool, bool>;
optionsKey optionsOf(const NumberOptions& o) {
  return {o.Percent, o.Integer, o.MinFractionDigits, o.MaxFractionDigits, o.MinIntegerDigits, o.NoGrouping,
          o.HalfEven};
}
using formatterCache =
    std::map<std::string, std::map<optionsKey, std::shared_ptr<const NumberFormatter>>, std::less<>>;

std::shared_mutex cacheMu;
size_t cachedFormatters = 0;  // under cacheMu
formatterCache& cache() {
  static auto* c = new formatterCache();
  return *c;
}

}  // namespace

const numberSystem& numbers(localeData* d, bool latn) {
  // Both entries are built in one run of the Once, on first use. Without separate Latin data the
  // second entry is the same object as the first, which matters to code that would delete them.
  d->numOnce.Do([d] {
    d->num[0] = buildSystem(d, slot::NumberDefault);
    const numberSystem* l = buildSystem(d, slot::NumberLatn);
    d->num[1] = l ? l : d->num[0];
  });
  return *d->num[latn ? 1 : 0];
}

// Replaces unquoted %, - and + by the locale's signs. Quoted ones stay literal, and a doubled
// apostrophe gives one apostrophe inside or outside quotes.
std::string affix(std::string_view text, const numberSystem& sys) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        out.push_back('\'');
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    if (!quoted && c == '%') {
      out += sys.percentSign;
    } else if (!quoted && c == '-') {
      out += sys.minus;
    } else if (!quoted && c == '+') {
      out += sys.plus;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void splitAffixes(std::string_view sub, const numberSystem& sys, std::string* prefix, std::string* number,
                  std::string* suffix) {
  // The number part runs from the first to the last unquoted pattern character: #,##0.00 % gives
  // the number #,##0.00 and a suffix of a space and the percent sign.
  bool quoted = false;
  size_t first = std::string_view::npos, last = 0;
  for (size_t i = 0; i < sub.size(); ++i) {
    if (sub[i] == '\'') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && isPatternChar(sub[i])) {
      if (first == std::string_view::npos) first = i;
      last = i;
    }
  }
  if (first == std::string_view::npos) {
    *prefix = affix(sub, sys);
    number->clear();
    suffix->clear();
    return;
  }
  *prefix = affix(sub.substr(0, first), sys);
  *number = std::string(sub.substr(first, last - first + 1));
  *suffix = affix(sub.substr(last + 1), sys);
}

numberPattern parseNumberPattern(std::string_view pattern, const numberSystem& sys) {
  numberPattern p;
  std::string_view pos = pattern, neg;
  bool hasNeg = false;
  if (size_t semi = pattern.find(';'); semi != std::string_view::npos) {
    pos = pattern.substr(0, semi);
    neg = pattern.substr(semi + 1);
    hasNeg = true;
  }
  std::string number;
  splitAffixes(pos, sys, &p.prefix, &number, &p.suffix);
  if (hasNeg) {
    // Only the affixes of a negative subpattern count; its digits are dropped and the positive
    // ones serve both signs.
    std::string ignored;
    splitAffixes(neg, sys, &p.negPrefix, &ignored, &p.negSuffix);
  } else {
    p.negPrefix = sys.minus + p.prefix;
    p.negSuffix = p.suffix;
  }
  std::string_view num = number, intPart = num, frac;
  if (size_t dot = num.find('.'); dot != std::string_view::npos) {
    intPart = num.substr(0, dot);
    frac = num.substr(dot + 1);
  }
  for (char c : frac) {
    ++p.maxFrac;
    if (c == '0') ++p.minFrac;
  }
  // The primary size is counted from the last comma, the secondary between the last two. #,##,##0
  // gives 3 and 2; with a single comma both are equal.
  if (size_t lastComma = intPart.rfind(','); lastComma != std::string_view::npos) {
    p.primary = p.secondary = static_cast<int>(intPart.size() - lastComma - 1);
    if (lastComma > 0) {
      if (size_t prev = intPart.rfind(',', lastComma - 1); prev != std::string_view::npos)
        p.secondary = static_cast<int>(lastComma - prev - 1);
    }
  }
  for (char c : intPart)
    if (c == '0') ++p.minInt;
  return p;
}

void writeDigits(const numberSystem& sys, std::string& out, std::string_view ascii) {
  if (sys.latin) {
    out.append(ascii);
    return;
  }
  for (char c : ascii) {
    if (c >= '0' && c <= '9') {
      out += sys.digits[c - '0'];
    } else {
      out.push_back(c);
    }
  }
}

void writeInteger(const numberSystem& sys, std::string& out, std::string_view digits, const numberPattern& pat,
                  bool group, int minInt) {
  std::string d(digits);
  size_t want = static_cast<size_t>(std::max({pat.minInt, minInt, 0}));
  if (d.size() < want) d.insert(0, want - d.size(), '0');
  const int n = static_cast<int>(d.size());
  // With a primary size of 3 and minGrouping 2, 1234 stays whole because 4 < 5, while 12345 is
  // grouped.
  if (!group || pat.primary == 0 || pat.secondary <= 0 || n < pat.primary + sys.minGrouping) {
    writeDigits(sys, out, d);
    return;
  }
  // Fits the first group so that the rest divides evenly. For 1234567 with sizes 3 and 2, (7 - 3)
  // % 2 is 0, so it takes a full 2 and the output is 12,34,567; with 3 and 3 it takes 1, giving
  // 1,234,567.
  int firstLen = (n - pat.primary) % pat.secondary;
  if (firstLen == 0) firstLen = pat.secondary;
  int pos = 0, len = firstLen;
  while (true) {
    writeDigits(sys, out, std::string_view(d).substr(static_cast<size_t>(pos), static_cast<size_t>(len)));
    pos += len;
    int remaining = n - pos;
    if (remaining <= 0) break;
    out += sys.group;
    len = remaining == pat.primary ? pat.primary : pat.secondary;
  }
}

// Expects plain decimal text without an exponent. The sign is kept apart from the digits, so -0
// stays negative, and .5 gets the integer part 0.
splitNumber splitDecimal(std::string_view text) {
  splitNumber s;
  if (!text.empty() && text.front() == '-') {
    s.negative = true;
    text.remove_prefix(1);
  } else if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (size_t dot = text.find('.'); dot != std::string_view::npos) {
    s.intDigits = std::string(text.substr(0, dot));
    s.fracDigits = std::string(text.substr(dot + 1));
  } else {
    s.intDigits = std::string(text);
  }
  trimLeadingZeros(&s.intDigits);
  return s;
}

void shiftLeft(std::string* intDigits, std::string* fracDigits, int n) {
  for (int k = 0; k < n; ++k) {
    if (!fracDigits->empty()) {
      intDigits->push_back(fracDigits->front());
      fracDigits->erase(0, 1);
    } else {
      intDigits->push_back('0');
    }
  }
  trimLeadingZeros(intDigits);
}

void roundDigits(std::string* intDigits, std::string* fracDigits, int max, bool halfEven) {
  if (max < 0) max = 0;
  const size_t m = static_cast<size_t>(max);
  if (fracDigits->size() <= m) return;
  char d = (*fracDigits)[m];
  bool up;
  if (d > '5') {
    up = true;
  } else if (d < '5') {
    up = false;
  } else {
    // A tie needs every digit after the 5 to be zero: with max 0 and halfEven, 2.5 rounds to 2 but
    // 2.51 to 3.
    bool restZero = fracDigits->find_first_not_of('0', m + 1) == std::string::npos;
    if (restZero && halfEven) {
      char lastKept = m > 0 ? (*fracDigits)[m - 1] : intDigits->back();
      up = ((lastKept - '0') % 2) == 1;
    } else {
      up = true;
    }
  }
  if (!up) {
    fracDigits->resize(m);
    return;
  }
  std::string all = *intDigits + fracDigits->substr(0, m);
  int i = static_cast<int>(all.size()) - 1;
  for (; i >= 0; --i) {
    if (all[static_cast<size_t>(i)] == '9') {
      all[static_cast<size_t>(i)] = '0';
    } else {
      ++all[static_cast<size_t>(i)];
      break;
    }
  }
  // The carry ran through every digit, so one more is needed: 9.96 at one fraction digit goes from
  // 99 to 00 to 100, then splits into 10 and 0.
  if (i < 0) all.insert(0, 1, '1');
  *intDigits = all.substr(0, all.size() - m);
  *fracDigits = all.substr(all.size() - m);
  trimLeadingZeros(intDigits);
}

std::string NumberFormatter::formatDecimal(std::string_view text) const {
  splitNumber s = splitDecimal(text);
  // Comes before rounding so that the fraction limits apply to the percent figure shown: 0.1234 at
  // one digit gives 12.3, not 10.
  if (o_.Percent) shiftLeft(&s.intDigits, &s.fracDigits, 2);
  roundDigits(&s.intDigits, &s.fracDigits, max_, o_.HalfEven);
  while (static_cast<int>(s.fracDigits.size()) > min_ && !s.fracDigits.empty() && s.fracDigits.back() == '0')
    s.fracDigits.pop_back();
  while (static_cast<int>(s.fracDigits.size()) < min_) s.fracDigits.push_back('0');
  std::string out;
  out.reserve(s.intDigits.size() + s.fracDigits.size() + 16);
  out += s.negative ? pat_->negPrefix : pat_->prefix;
  writeInteger(*sys_, out, s.intDigits, *pat_, !o_.NoGrouping, o_.MinIntegerDigits);
  if (!s.fracDigits.empty()) {
    out += sys_->decimalSep;
    writeDigits(*sys_, out, s.fracDigits);
  }
  out += s.negative ? pat_->negSuffix : pat_->suffix;
  return out;
}

std::shared_ptr<const NumberFormatter> NewNumberFormatter(std::string_view locale, const NumberOptions& o) {
  const optionsKey ok = optionsOf(o);
  {
    // Released before the formatter is built, so two threads may build the same one; the later
    // insert replaces the earlier and is not counted twice.
    std::shared_lock lock(cacheMu);
    if (auto byLocale = cache().find(locale); byLocale != cache().end()) {
      if (auto it = byLocale->second.find(ok); it != byLocale->second.end()) return it->second;
    }
  }
  const localeKey& k = keyOf(locale);
  const numberSystem& sys = numbers(dataAt(k.data), k.latn);
  const numberPattern& pat = o.Percent ? sys.percent : sys.decimal;
  int min = std::max(o.MinFractionDigits, 0);
  int max = o.MaxFractionDigits;
  if (o.Integer) {
    min = max = 0;
  } else if (max <= 0 && min == 0) {
    // Neither limit was given, so the pattern decides. A maximum of 0 alone therefore does not
    // drop fractions; Integer does.
    max = pat.maxFrac;
  }
  if (max < min) max = min;
  // The formatter keeps raw pointers to the system and its pattern, so both must outlive it.
  auto f = std::make_shared<const NumberFormatter>(&sys, &pat, o, min, max);
  std::unique_lock lock(cacheMu);
  if (cachedFormatters > kMaxCachedFormatters) {
    cache().clear();
    cachedFormatters = 0;
  }
  auto byLocale = cache().find(locale);
  if (byLocale == cache().end()) byLocale = cache().emplace(std::string(locale), formatterCache::mapped_type()).first;
  if (byLocale->second.insert_or_assign(ok, f).second) ++cachedFormatters;
  return f;
}

}  // namespace vexa::i18n
