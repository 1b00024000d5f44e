/*
 * Formats dates and times for a locale from CLDR-style patterns. NewDateFormatter turns the
 * options into a pattern through datePattern, has patternFormatter split it into items, and caches
 * the result by locale and options. Format converts the instant to local calendar fields once,
 * then hands the pattern letters to field, which writes digits through num or takes names from the
 * locale's slot table. Zones and flexible day periods have methods of their own, the latter
 * falling back to field. linkTimes offers formatDate as the hook for dates in messages.
 */
#include "vexa/i18n/date.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace vexa::i18n {
namespace {

constexpr size_t kMaxCachedFormatters = 512;
constexpr std::string_view kPeriodLangs[] = {"zh"};
// Entry i belongs to kPeriodLangs[i], so the two arrays must stay in step. An item is
// period:from-to in minutes of the day, or period@minute.
constexpr std::string_view kPeriodRules[] = {"6:720-780 7:780-1140 8:1140-1440 2@0 4:300-480 5:480-720 10:0-300"};

bool isHourLetter(char c) { return c == 'h' || c == 'H' || c == 'k' || c == 'K'; }

// Swaps hour letters outside quotes: h 'h' with H gives H 'h'. A doubled quote toggles the flag
// twice and so changes nothing.
std::string replaceHours(std::string_view s, char hc) {
  std::string out(s);
  bool quoted = false;
  for (char& c : out) {
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && isHourLetter(c)) {
      c = hc;
    }
  }
  return out;
}

// Continues after each match, so inserted text is not searched again. The from text must not be
// empty, as an empty match would not move the position forward.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  while (true) {
    size_t k = s.find(from, i);
    if (k == std::string::npos) break;
    out.append(s, i, k - i);
    out.append(to);
    i = k + from.size();
  }
  out.append(s, i, std::string::npos);
  return out;
}

// The slots run opposite to the enum: value 4 gives index 0, value 1 gives index 3. Style::None
// has no slot, so callers test for it first.
size_t styleIndex(Style s) { return static_cast<size_t>(4 - static_cast<int>(s)); }

std::shared_mutex cacheMu;
std::map<std::string, std::shared_ptr<const DateFormatter>>& cache() {
  static auto* c = new std::map<std::string, std::shared_ptr<const DateFormatter>>();
  return *c;
}

// The zero byte ends the locale, and the free-form skeleton comes last, so commas in it cannot be
// confused with the separators.
std::string cacheKey(std::string_view locale, const DateOptions& o) {
  std::string k(locale);
  k += '\0';
  k += std::to_string(static_cast<int>(o.Date)) + "," + std::to_string(static_cast<int>(o.Time)) + "," +
       std::to_string(o.HourCycle) + "," + o.Skeleton;
  return k;
}

// Handles the style part of a message argument. After :: comes a skeleton, trimmed of spaces, and
// kind then plays no role.
std::string formatDate(std::string_view locale, const Time& t, std::string_view kind, std::string_view style) {
  DateOptions o;
  if (style.substr(0, 2) == "::") {
    std::string_view sk = style.substr(2);
    while (!sk.empty() && std::isspace(static_cast<unsigned char>(sk.front()))) sk.remove_prefix(1);
    while (!sk.empty() && std::isspace(static_cast<unsigned char>(sk.back()))) sk.remove_suffix(1);
    o.Skeleton = std::string(sk);
    return FormatDate(locale, t, o);
  }
  // An unknown or empty style counts as medium.
  Style len = style == "full" ? Style::Full : style == "long" ? Style::Long : style == "short" ? Style::Short : Style::Medium;
  if (kind == "time") {
    o.Time = len;
  } else if (kind == "datetime") {
    o.Date = o.Time = Style::Short;
  } else {
    o.Date = len;
  }
  return FormatDate(locale, t, o);
}

}  // namespace

void linkTimes() { setTimeFormatIfEmpty(&formatDate); }

// Builds a table from hour to period, starting with 0 before noon and 1 after it, so hours without
// a rule keep plain am or pm. For example, 5:480-720 sets hours 8 to 11 to period 5.
dayPeriodRules parsePeriodRules(std::string_view text) {
  dayPeriodRules r;
  for (int h = 0; h < 24; ++h) r.byHour[static_cast<size_t>(h)] = h < 12 ? 0 : 1;
  while (!text.empty()) {
    size_t sp = text.find(' ');
    std::string_view rule = text.substr(0, sp);
    text = sp == std::string_view::npos ? std::string_view() : text.substr(sp + 1);
    if (size_t at = rule.find('@'); at != std::string_view::npos) {
      // Of the rules for a single minute, just period 3 at minute 720 is kept, as the noon flag.
      if (rule.substr(0, at) == "3" && rule.substr(at + 1) == "720") r.noon = true;
      continue;
    }
    size_t colon = rule.find(':'), dash = rule.find('-');
    if (colon == std::string_view::npos || dash == std::string_view::npos || dash < colon) continue;
    int p = std::atoi(std::string(rule.substr(0, colon)).c_str());
    int from = std::atoi(std::string(rule.substr(colon + 1, dash - colon - 1)).c_str());
    int to = std::atoi(std::string(rule.substr(dash + 1)).c_str());
    // A range may cross midnight: 1320-300 ends at 1740, and the modulo below maps minutes from
    // 1440 on to hours 0 to 4.
    int end = from < to ? to : to + 1440;
    for (int m = from; m < end; m += 60) r.byHour[static_cast<size_t>((m / 60) % 24)] = p;
  }
  return r;
}

// Tries the full tag before the bare language and returns null when neither has rules. Tables are
// parsed on first use and never removed, and map nodes do not move, so the returned pointer stays
// valid.
const dayPeriodRules* periodRules(std::string_view lang, std::string_view tag) {
  loadDates();
  static std::mutex mu;
  static auto* parsed = new std::map<size_t, dayPeriodRules>();
  for (std::string_view want : {tag, lang}) {
    for (size_t i = 0; i < std::size(kPeriodLangs); ++i) {
      if (kPeriodLangs[i] != want) continue;
      std::lock_guard lock(mu);
      auto it = parsed->find(i);
      if (it == parsed->end()) it = parsed->emplace(i, parsePeriodRules(kPeriodRules[i])).first;
      return &it->second;
    }
  }
  return nullptr;
}

// Chooses the pattern either from the styles or from a skeleton; when a style is set, the skeleton
// is ignored. An explicit HourCycle of 12 or 24 takes precedence over the locale's own hour cycle.
std::string datePattern(const localeKey& k, localeData* d, const DateOptions& o) {
  patternGenerator g = generator(d);
  g.defaultHour = defaultHour(k);
  char hc = o.HourCycle == 12 ? 'h' : o.HourCycle == 24 ? 'H' : k.hourCycle;
  if (o.Date != Style::None || o.Time != Style::None) {
    std::string p;
    std::string datePat = o.Date != Style::None ? std::string(d->v[slot::DatePatterns + styleIndex(o.Date)]) : "";
    std::string timePat = o.Time != Style::None ? std::string(d->v[slot::TimePatterns + styleIndex(o.Time)]) : "";
    if (o.Time == Style::None) {
      p = datePat;
    } else if (o.Date == Style::None) {
      p = timePat;
    } else {
      std::string_view comb = d->v[slot::DateTimeAtPatterns + styleIndex(o.Date)];
      // The combining pattern follows the date's style, and the plain one stands in when the
      // locale has no "at" form.
      if (comb.empty()) comb = d->v[slot::DateTimePatterns + styleIndex(o.Date)];
      // With {1}, {0} as combining pattern, d MMM y and HH:mm become d MMM y, HH:mm.
      p = replaceAll(replaceAll(std::string(comb), "{1}", datePat), "{0}", timePat);
    }
    if (hc != 0 && o.Time != Style::None) {
      char first = 0;
      // The first hour letter tells whether the ready-made pattern already fits the wanted cycle.
      for (const auto& it : parsePattern(p))
        if (isHourLetter(it.ch)) {
          first = it.ch;
          break;
        }
      // Exchanging the letter alone would leave a day period in place or missing, so the pattern
      // is rebuilt from its skeleton. The outer replacement enforces hc on whatever the generator
      // returns.
      if (first != hc) p = replaceHours(g.bestPattern(replaceHours(patternSkeleton(p), hc)), hc);
    }
    return p;
  }
  std::string skel = o.Skeleton.empty() ? "yMd" : o.Skeleton;
  // Without an explicit cycle, an hour letter written in the skeleton wins over the locale's
  // preference.
  if (o.HourCycle == 0) {
    for (char c : std::string_view("hHkK"))
      if (skel.find(c) != std::string::npos) {
        hc = c;
        break;
      }
  }
  // The letter j asks for the preferred hour form. It becomes h first so that replaceHours
  // recognizes it: jm with HourCycle 24 turns into hm and then Hm.
  if (hc != 0) skel = replaceHours(replaceAll(skel, "j", "h"), hc);
  std::string p = g.bestPattern(skel);
  if (hc != 0) p = replaceHours(p, hc);
  return p;
}

// Parses the pattern and gathers the locale data that Format needs. The formatter keeps the
// address of the key, so what keyOf returns must outlive it.
std::shared_ptr<const DateFormatter> patternFormatter(std::string_view locale, std::string_view pattern) {
  auto f = std::shared_ptr<DateFormatter>(new DateFormatter());
  f->key_ = &keyOf(locale);
  f->data_ = dates(*f->key_);
  f->sys_ = &numbers(f->data_, f->key_->latn);
  f->pattern_ = std::string(pattern);
  f->items_ = parsePattern(f->pattern_);
  for (const auto& it : f->items_) {
    // flexiblePeriod uses these flags to decide whether a time is shown precisely enough to rule
    // out noon.
    if (it.ch == 'm') f->hasMin_ = true;
    if (it.ch == 's') f->hasSec_ = true;
  }
  return f;
}

// Two threads missing the same key may both build a formatter; the later one replaces an
// equivalent one. Building happens outside the lock so that other readers are not held up.
std::shared_ptr<const DateFormatter> NewDateFormatter(std::string_view locale, const DateOptions& o) {
  std::string ck = cacheKey(locale, o);
  {
    std::shared_lock lock(cacheMu);
    if (auto it = cache().find(ck); it != cache().end()) return it->second;
  }
  const localeKey& k = keyOf(locale);
  auto f = patternFormatter(locale, datePattern(k, dates(k), o));
  std::unique_lock lock(cacheMu);
  // Clearing the whole map is harmless to callers, who share ownership of their formatters.
  if (cache().size() > kMaxCachedFormatters) cache().clear();
  cache()[ck] = f;
  return f;
}

std::string FormatDate(std::string_view locale, const Time& t, const DateOptions& o) {
  return NewDateFormatter(locale, o)->Format(t);
}

// The local calendar fields of one instant, computed once per Format call. The date is kept
// besides year, month and day because weekYear compares whole days.
struct DateFormatter::civil {
  int64_t year;
  int month;  // 1..12
  int day;
  int yday;     // 1..366
  int weekday;  // 0 Sunday
  int hour, minute, second;
  int64_t nanos;
  std::chrono::sys_days date;
};

// Pads with zeros to count digits but does not cut longer numbers. The minus sign stands outside
// the padding, and writeDigits receives plain ASCII digits.
void DateFormatter::num(std::string& out, int64_t v, int count) const {
  if (v < 0) {
    out += sys_->minus;
    v = -v;
  }
  std::string d = std::to_string(v);
  if (static_cast<int>(d.size()) < count) d.insert(0, static_cast<size_t>(count) - d.size(), '0');
  writeDigits(*sys_, out, d);
}

// Finds the year that owns the week of the date, which near New Year can differ from the calendar
// year. It tries the next year first and takes the first one whose week 1 has begun.
int64_t DateFormatter::weekYear(const civil& c) const {
  using namespace std::chrono;
  std::string_view region = key_->region.empty() ? std::string_view("001") : std::string_view(key_->region);
  auto [wdFirst, minDays] = weekData(region);
  int first = key_->firstDay >= 0 ? key_->firstDay : wdFirst;
  for (int64_t y : {c.year + 1, c.year, c.year - 1}) {
    sys_days jan1 = year_month_day{year{static_cast<int>(y)}, January, 1d};
    int wd = static_cast<int>(weekday{jan1}.c_encoding());
    int back = (wd - first + 7) % 7;
    sys_days start = jan1 - days{back};
    // The week holding January 1 counts as week 1 only with enough days in the new year. With
    // Monday first and a minimum of 4, a Friday January 1 leaves 3 days, so week 1 starts on
    // January 4.
    if (7 - back < minDays) start += days{7};
    if (start <= c.date) return y;
  }
  return c.year;
}

// Writes names such as "in the afternoon", falling back to am or pm when the language has no rules
// or the table has no name.
void DateFormatter::flexiblePeriod(std::string& out, int n, const civil& c, const Time& t) const {
  int width = (n == 4 || n >= 6) ? 2 : n == 5 ? 1 : 0;
  const dayPeriodRules* r = periodRules(key_->lang, data_->tag);
  if (!r) {
    field(out, 'a', n, c, t);
    return;
  }
  auto name = [&](int period) { return data_->v[static_cast<size_t>(slot::DayPeriods + 12 * width + period)]; };
  int period;
  // Hidden units are ignored: 12:05 counts as noon if the pattern shows no minutes, provided the
  // language has a noon rule and a name for it.
  if (c.hour == 12 && (c.minute == 0 || !hasMin_) && (c.second == 0 || !hasSec_) && r->noon && !name(3).empty()) {
    period = 3;
  } else {
    period = r->byHour[static_cast<size_t>(c.hour)];
  }
  std::string_view nm = period >= 2 ? name(period) : std::string_view();
  if (period < 2 || nm.empty()) {
    field(out, 'a', n > 5 ? 5 : n, c, t);
    return;
  }
  out += nm;
}

// Writes the zone as a localized GMT offset, or as the name of UTC for z and v when the offset is
// zero and no other zone is named.
void DateFormatter::zone(std::string& out, char ch, int n, const Time& t) const {
  const bool shortForm = n < 4 && ch != 'V';
  int off = t.offsetSeconds;
  if ((ch == 'z' || ch == 'v') && off == 0 && (t.zoneName.empty() || t.zoneName == "UTC")) {
    out += data_->v[shortForm ? slot::UTCShort : slot::UTCLong];
    return;
  }
  if (off == 0) {
    out += data_->v[slot::GMTZeroFormat];
    return;
  }
  std::string_view hf = data_->v[slot::HourFormat];
  size_t semi = hf.find(';');
  // The hour format holds a positive and a negative form separated by a semicolon. The sign comes
  // from the chosen form, which is why the offset is made absolute afterwards.
  std::string_view pat = off > 0 ? hf.substr(0, semi) : (semi == std::string_view::npos ? hf : hf.substr(semi + 1));
  off = std::abs(off);
  int hours = off / 3600, minutes = (off % 3600) / 60;
  std::string p(pat);
  // The short form drops zero minutes by cutting after the last H before mm: +HH:mm becomes +HH,
  // and an offset of 5 hours then reads +5.
  if (shortForm && minutes == 0) {
    size_t mm = p.find("mm");
    size_t lastH = p.rfind('H', mm == std::string::npos ? std::string::npos : mm);
    if (lastH != std::string::npos) p = p.substr(0, lastH + 1);
  }
  int hourDigits = shortForm ? 1 : 2;
  std::string expanded;
  for (size_t i = 0; i < p.size();) {
    if (p[i] == 'H') {
      while (i < p.size() && p[i] == 'H') ++i;
      num(expanded, hours, hourDigits);
    } else if (p.compare(i, 2, "mm") == 0) {
      num(expanded, minutes, 2);
      i += 2;
    } else {
      expanded += p[i++];
    }
  }
  std::string gmt(data_->v[slot::GMTFormat]);
  size_t ph = gmt.find("{0}");
  if (ph != std::string::npos) gmt.replace(ph, 3, expanded);
  out += gmt;
}

// Writes one pattern letter repeated n times. For names, n selects the width, and the slot is base
// plus width times group size plus position: wide March is base + 12 * 2 + 2.
void DateFormatter::field(std::string& out, char ch, int n, const civil& c, const Time& t) const {
  auto width3 = [&](int count) { return count == 4 ? 2 : count == 5 ? 1 : 0; };  // wide, narrow, abbr.
  auto v = [&](int s) { return data_->v[static_cast<size_t>(s)]; };
  switch (ch) {
    case 'G': {
      int w = width3(n);
      out += v(slot::Eras + 2 * w + (c.year > 0 ? 1 : 0));
      return;
    }
    case 'y':
    case 'Y':
    case 'u': {
      int64_t y = ch == 'Y' ? weekYear(c) : c.year;
      // There is no year 0 in era counting, so year 0 is shown as 1 and -1 as 2, with the era
      // telling them apart. The letter u keeps the signed year.
      if (ch != 'u' && y <= 0) y = 1 - y;
      if (n == 2) {
        // Adding 100 before the second remainder keeps two-digit years from 0 to 99 even when u
        // passes a negative year.
        num(out, ((y % 100) + 100) % 100, 2);
      } else {
        num(out, y, n);
      }
      return;
    }
    case 'M':
    case 'L': {
      if (n <= 2) {
        num(out, c.month, n);
        return;
      }
      int base = ch == 'M' ? slot::MonthsFormat : slot::MonthsStandAlone;
      out += v(base + 12 * width3(n) + (c.month - 1));
      return;
    }
    case 'd':
      num(out, c.day, n);
      return;
    case 'D':
      num(out, c.yday, n);
      return;
    case 'E':
    case 'e':
    case 'c': {
      if (ch != 'E' && n <= 2) {
        std::string_view region = key_->region.empty() ? std::string_view("001") : std::string_view(key_->region);
        int first = key_->firstDay >= 0 ? key_->firstDay : weekData(region).first;
        // Counts from the locale's first day of the week: if that is Monday, Sunday gives (0 - 1 +
        // 7) % 7 + 1 = 7. A firstDay in the key overrides the region's.
        num(out, (c.weekday - first + 7) % 7 + 1, n);
        return;
      }
      // Widths in slot order: abbr., narrow, short, wide.
      int w = n == 4 ? 3 : n == 5 ? 1 : n == 6 ? 2 : 0;
      int base = ch == 'c' ? slot::DaysStandAlone : slot::DaysFormat;
      out += v(base + 7 * w + c.weekday);
      return;
    }
    case 'a':
    case 'b':
      out += v(slot::DayPeriods + 12 * width3(n) + (c.hour < 12 ? 0 : 1));
      return;
    case 'B':
      flexiblePeriod(out, n, c, t);
      return;
    case 'H':
      num(out, c.hour, n);
      return;
    case 'K':
      num(out, c.hour % 12, n);
      return;
    case 'h':
      num(out, c.hour % 12 == 0 ? 12 : c.hour % 12, n);
      return;
    case 'k':
      num(out, c.hour == 0 ? 24 : c.hour, n);
      return;
    case 'm':
      num(out, c.minute, n);
      return;
    case 's':
      num(out, c.second, n);
      return;
    case 'S': {
      std::string d = std::to_string(c.nanos);
      // Padded to nine digits first, then cut, not rounded: 5000000 nanoseconds with n = 3 give
      // 005.
      d.insert(0, 9 - d.size(), '0');
      if (n > 9) d.append(static_cast<size_t>(n - 9), '0');
      d.resize(static_cast<size_t>(n));
      writeDigits(*sys_, out, d);
      return;
    }
    case 'z':
    case 'v':
    case 'O':
    case 'V':
    case 'X':
    case 'x':
    case 'Z':
      zone(out, ch, n, t);
      return;
    default:
      out.append(static_cast<size_t>(n), ch);
  }
}

std::string DateFormatter::Format(const Time& t) const {
  using namespace std::chrono;
  // Nanoseconds outside 0 to 999999999 carry into the seconds.
  int64_t carry = t.nanos / 1000000000;
  int64_t nanos = t.nanos % 1000000000;
  // Division truncates toward zero, so a negative remainder borrows one second: -1 becomes
  // 999999999 with a carry of -1.
  if (nanos < 0) {
    nanos += 1000000000;
    --carry;
  }
  auto local = t.instant + seconds(carry) + seconds(t.offsetSeconds);
  // floor, unlike a cast, rounds down before 1970 too, which keeps the time of day from turning
  // negative.
  auto day = floor<days>(local);
  year_month_day ymd{day};
  auto tod = local - day;
  civil c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.date = day;
  c.yday = static_cast<int>((day - sys_days{year_month_day{ymd.year(), January, 1d}}).count()) + 1;
  c.weekday = static_cast<int>(weekday{day}.c_encoding());
  c.hour = static_cast<int>(duration_cast<hours>(tod).count());
  c.minute = static_cast<int>(duration_cast<minutes>(tod).count() % 60);
  c.second = static_cast<int>(tod.count() % 60);
  c.nanos = nanos;
  std::string out;
  out.reserve(pattern_.size() + 16);
  for (const auto& it : items_) {
    if (it.ch == 0) {
      out += it.text;
    } else {
      field(out, it.ch, it.n, c, t);
    }
  }
  // The narrow no-break space that some locale patterns contain is written as an ordinary space.
  return replaceAll(std::move(out), "\u202F", " ");
}

}  // namespace vexa::i18n
