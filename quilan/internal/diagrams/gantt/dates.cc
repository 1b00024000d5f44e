/*
 * Writes dates through token templates, reads them back and does the calendar arithmetic in
 * between. Formatting takes two passes: the first fills in quarter, week, ordinal and epoch
 * tokens, the second the plain fields. A template that needs no work in the first pass is cut once
 * into a plan, kept per thread, and walked for each date. Reading compiles the template into steps
 * in the caller's formatCache, runs them over the text to fill a Fields, and builds a date from
 * these with gaps taken from now. The strict reading then writes that date back with the same
 * template and refuses it unless the text comes out unchanged.
 */
#include "quilan/internal/diagrams/gantt/dates.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"

namespace quilan::diagrams::gantt {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Tokens of the first formatting pass. The bracket alternative takes escaped text whole, so
// letters inside it are not seen as tokens, and longer tokens stand before their own prefixes, so
// WW is one token and not two.
const lazyre::Regexp RE_ADVANCED(R"(\[([^\]]+)\]|Q|wo|ww|w|WW|W|zzz|z|gggg|GGGG|Do|X|x|k{1,2}|S)");
const lazyre::Regexp RE_FORMAT(R"(\[([^\]]+)\]|YYYY|YY|M{1,4}|D{1,2}|d{1,4}|H{1,2}|h{1,2}|a|A|m{1,2}|s{1,2}|Z{1,2}|SSS)");
// Cuts a template for reading: bracketed text, a run of separators, or a token. A character that
// fits none of them, such as the T in YYYY-MM-DDTHH, yields no step at all; the search in loose
// then passes over it in the text.
const lazyre::Regexp RE_TOKENS(
    R"((\[[^\[]*\])|([-_:/.,()\t\n\v\f\r \x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}\x{feff}]+)|(A|a|Q|YYYY|YY?|ww?|MM?M?M?|Do|DD?|hh?|HH?|mm?|ss?|S{1,3}|z|ZZ?))");
const lazyre::Regexp RE_LITERAL(R"(\[[^\]]+\])");
const lazyre::Regexp reLocalized("[Ll]");
const lazyre::Regexp RE_DIGIT_RUN(R"([0-9]+)");

// These pointers also serve as identities: the code compares them by address, never by content, so
// a step must carry one of these very constants.
constexpr const char* MATCH_1 = "[0-9]";
constexpr const char* MATCH_2 = "[0-9][0-9]";
constexpr const char* MATCH_3 = "[0-9]{3}";
constexpr const char* MATCH_4 = "[0-9]{4}";
constexpr const char* MATCH_1_TO_2 = "[0-9][0-9]?";
constexpr const char* MATCH_SIGNED = "[+-]?[0-9]+";
constexpr const char* MATCH_OFFSET = "[+-][0-9][0-9]:?([0-9][0-9])?|Z";
constexpr const char* MATCH_WORD =
    R"([0-9]*[^-_:/,()\t\n\v\f\r \x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}\x{feff}0-9]+)";

// One compiled reader pattern per distinct pattern text.
const lazyre::Regexp& readerRe(const char* p) {
  // Built on the first call and shared from then on; findReader sends just the offset and word
  // patterns here, as it matches the digit patterns itself.
  static const lazyre::Regexp m1(MATCH_1), m2(MATCH_2), m3(MATCH_3), m4(MATCH_4), m12(MATCH_1_TO_2),
      signed_(MATCH_SIGNED), offset(MATCH_OFFSET), word(MATCH_WORD);
  if (p == MATCH_1) return m1;
  if (p == MATCH_2) return m2;
  if (p == MATCH_3) return m3;
  if (p == MATCH_4) return m4;
  if (p == MATCH_1_TO_2) return m12;
  if (p == MATCH_SIGNED) return signed_;
  if (p == MATCH_OFFSET) return offset;
  return word;
}

struct Reader {
  std::string_view token;
  const char* re;
  Field field;
};

// A token found by RE_TOKENS but absent here, such as z, becomes a literal step that skips as many
// units as the token is long. D takes one or two digits while DD insists on two.
constexpr Reader READERS[] = {
    {"A", MATCH_WORD, Field::Afternoon},      {"a", MATCH_WORD, Field::AfternoonLower},
    {"Q", MATCH_1, Field::Quarter},           {"S", MATCH_1, Field::Ms100},
    {"SS", MATCH_2, Field::Ms10},             {"SSS", MATCH_3, Field::Ms},
    {"s", MATCH_1_TO_2, Field::Seconds},      {"ss", MATCH_1_TO_2, Field::Seconds},
    {"m", MATCH_1_TO_2, Field::Minutes},      {"mm", MATCH_1_TO_2, Field::Minutes},
    {"H", MATCH_1_TO_2, Field::Hours},        {"HH", MATCH_1_TO_2, Field::Hours},
    {"h", MATCH_1_TO_2, Field::Hours},        {"hh", MATCH_1_TO_2, Field::Hours},
    {"D", MATCH_1_TO_2, Field::Day},          {"DD", MATCH_2, Field::Day},
    {"Do", MATCH_WORD, Field::Ordinal},       {"w", MATCH_1_TO_2, Field::Week},
    {"ww", MATCH_2, Field::Week},             {"M", MATCH_1_TO_2, Field::Month},
    {"MM", MATCH_2, Field::Month},            {"MMM", MATCH_WORD, Field::MonthShort},
    {"MMMM", MATCH_WORD, Field::MonthLong},   {"Y", MATCH_SIGNED, Field::Year},
    {"YY", MATCH_2, Field::Year2},            {"YYYY", MATCH_4, Field::Year},
    {"Z", MATCH_OFFSET, Field::Offset},       {"ZZ", MATCH_OFFSET, Field::Offset},
};

bool isNum(double v) { return !std::isnan(v); }

}  // namespace

// Indexed by the zero-based month. The first three letters of each name double as the short form,
// both when reading and when writing.
const char* const MONTHS[12] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
const char* const WEEKDAYS[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// What the steps have read so far. NaN marks a field that was not read; month counts from 1;
// offset is in minutes to add to the written time to reach UTC; afternoon is -1 when not read, 0
// for morning and 1 for afternoon.
struct Fields {
  double year = kNaN, month = kNaN, day = kNaN;
  // Set for an ordinal day, which then counts as given even when its value is zero.
  bool dayGiven = false;
  double hours = kNaN, minutes = kNaN, seconds = kNaN, milliseconds = kNaN, week = kNaN, offset = kNaN;
  int afternoon = -1;
};

namespace {

// Needs text that MATCH_OFFSET matched, so it is Z or a sign with at least two digits. For +05:30
// the hours give 300, the rest adds 30, and the stored offset is -330.
bool readOffset(Fields& f, std::string_view text) {
  if (text == "Z") {
    f.offset = 0;
    return true;
  }
  double hours = js::Number(text.substr(1, 2));
  double minutes = hours * 60;
  std::string_view rest = text.substr(3);
  if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
  if (rest.size() == 2) minutes += js::Number(rest);
  // The explicit zero keeps a +00:00 from becoming negative zero.
  f.offset = minutes == 0 ? 0 : (text[0] == '+' ? -minutes : minutes);
  return true;
}

// Number(text), counting the digits of an unsigned run by hand: the readers match little else.
double number(std::string_view text) {
  if (text.empty() || text.size() > 15) return js::Number(text);
  // In whole numbers, exact at fifteen digits, and turned into a double once.
  int64_t v = 0;
  for (char c : text) {
    // A sign, or the letters of a month name, end the hand count; the words then get a number that
    // read does not use for them.
    if (c < '0' || c > '9') return js::Number(text);
    v = v * 10 + (c - '0');
  }
  return static_cast<double>(v);
}

// Stores one matched piece in its field. False means the piece names nothing known, and both
// readings give up on it.
bool read(Fields& f, Field field, std::string_view text) {
  double n = number(text);
  switch (field) {
    // Whatever is not exactly PM counts as morning, so a lower-case pm under A is stored as 0; the
    // strict reading then refuses it, because AM is written back.
    case Field::Afternoon: f.afternoon = text == "PM" ? 1 : 0; return true;
    case Field::AfternoonLower: f.afternoon = text == "pm" ? 1 : 0; return true;
    // The first month of the quarter, counted from 1: quarter 2 gives 3 * 1 + 1 = 4, April.
    case Field::Quarter: f.month = 3 * (n - 1) + 1; return true;
    case Field::Ms100: f.milliseconds = 100 * n; return true;
    case Field::Ms10: f.milliseconds = 10 * n; return true;
    case Field::Ms: f.milliseconds = n; return true;
    case Field::Seconds: f.seconds = n; return true;
    case Field::Minutes: f.minutes = n; return true;
    case Field::Hours: f.hours = n; return true;
    case Field::Day: f.day = n; return true;
    case Field::Ordinal: {
      // The day comes from the first run of digits, so 21st gives 21; a word without digits is
      // refused.
      auto digits = RE_DIGIT_RUN.FindStringIndex(text);
      if (!digits) return false;
      f.day = js::Number(text.substr(digits->first, digits->second - digits->first));
      for (int i = 1; i <= 31; i++)
        if (text == ordinal(i)) f.day = i;
      f.dayGiven = true;
      return true;
    }
    case Field::Week: f.week = n; return true;
    case Field::Month: f.month = n; return true;
    case Field::MonthShort:
    case Field::MonthLong:
      for (int i = 0; i < 12; i++) {
        std::string_view name = MONTHS[i];
        // Names are compared whole and with their case, so MMM accepts Mar but neither March nor
        // mar.
        if (field == Field::MonthShort) name = name.substr(0, 3);
        if (text == name) {
          f.month = i + 1;
          return true;
        }
      }
      return false;
    case Field::Year: f.year = n; return true;
    // Two digits are split at 68: 68 becomes 2068 and 69 becomes 1969.
    case Field::Year2: f.year = n > 68 ? 1900 + n : 2000 + n; return true;
    case Field::Offset: return readOffset(f, text);
  }
  return false;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The leftmost match of a reader's pattern. The digit patterns are matched by hand: a chart
// reads every start and end through them.
std::optional<std::pair<int, int>> findReader(const char* re, std::string_view text) {
  int lo = 0, hi = 0;  // digits required, digits allowed (0: any number)
  bool sign = false;
  if (re == MATCH_1) lo = hi = 1;
  else if (re == MATCH_2) lo = hi = 2;
  else if (re == MATCH_3) lo = hi = 3;
  else if (re == MATCH_4) lo = hi = 4;
  else if (re == MATCH_1_TO_2) lo = 1, hi = 2;
  else if (re == MATCH_SIGNED) lo = 1, sign = true;
  else return readerRe(re).FindStringIndex(text);
  // Tries each start in turn and takes as many digits as allowed. With one to two digits, x123
  // matches at 1 up to 3 and leaves the last digit unread.
  int n = static_cast<int>(text.size());
  for (int i = 0; i < n; i++) {
    int j = i;
    // A sign belongs to the match only when a digit follows it; otherwise the search moves on past
    // it.
    if (sign && (text[j] == '+' || text[j] == '-') && j + 1 < n && digit(text[j + 1])) j++;
    int k = j;
    while (k < n && digit(text[k]) && (hi == 0 || k - j < hi)) k++;
    if (k - j >= lo) return std::pair<int, int>{i, k};
  }
  return std::nullopt;
}

int64_t hour(const Date& d) { return static_cast<int64_t>(d.Hours()); }

}  // namespace

// Drops the first count UTF-16 units of a UTF-8 text, the measure in which step lengths are kept.
// A count of zero or less returns the whole text, and one past the end returns an empty view. The
// result points into the caller's text.
std::string_view sliceFrom(std::string_view text, int64_t count) {
  size_t i = 0;
  int64_t units = 0;
  while (i < text.size() && units < count && static_cast<unsigned char>(text[i]) < 0x80) i++, units++;
  // Reached at the first non-ASCII byte; the lead byte tells how many bytes the character takes.
  while (i < text.size() && units < count) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (c >= 0x80 && c < 0xC0) len = 1;  // a stray continuation byte counts as one unit
    // A sequence cut off by the end of the text is clipped, so i cannot run past the size and make
    // substr throw.
    if (i + len > text.size()) len = text.size() - i;
    // A four-byte character is a surrogate pair in UTF-16, hence two units. It is passed whole
    // even if count falls between the two.
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return text.substr(i);
}

// Zeros go in front until length is reached; a longer number is kept whole, not cut.
std::string pad(double value, size_t length) {
  std::string s = js::Num(value);
  if (s.size() < length) s.insert(0, length - s.size(), '0');
  return s;
}

// Rests on fmod keeping the sign of its first operand. For 11, w is -9 and v is 11, so neither
// range applies and th stays; for 21, w is 1 and gives st; for 2, w is -8 and v picks nd. The
// remainder by 100 makes 111 behave like 11.
std::string ordinal(double n) {
  static const char* const suffix[4] = {"th", "st", "nd", "rd"};
  double v = std::fmod(n, 100);
  double w = std::fmod(v - 20, 10);
  const char* s = "th";
  if (w >= 0 && w <= 3 && w == std::floor(w))
    s = suffix[static_cast<int>(w)];
  else if (v >= 0 && v <= 3 && v == std::floor(v))
    s = suffix[static_cast<int>(v)];
  return js::Num(n) + s;
}

// Minutes east of UTC, the opposite sign of TimezoneOffset, rounded to quarter hours: -330 there
// becomes 330 here.
double utcOffset(const Date& date) {
  double o = -(js::Round(date.TimezoneOffset() / 15) * 15);
  // Turns negative zero into plain zero.
  return o == 0 ? 0 : o;
}

// The sign is written apart from the digits, so the division works on the absolute value: -210
// gives 3 hours and 30 minutes, written -03:30.
std::string zone(const Date& date) {
  double o = utcOffset(date);
  double a = std::fabs(o);
  return std::string(o >= 0 ? "+" : "-") + pad(std::floor(a / 60), 2) + ":" + pad(std::fmod(a, 60), 2);
}

namespace {

// A formatted date in a buffer of its own, for texts compared and dropped; over when the
// text did not fit.
struct fixedText {
  char buf[96];
  size_t n = 0;
  bool over = false;
  void append(const char* s, size_t k) {
    // n never exceeds the buffer size, so the subtraction cannot wrap. A piece that does not fit
    // is left out while later, shorter ones may still go in, so the text is of no use once over is
    // set.
    if (k > sizeof buf - n) {
      over = true;
      return;
    }
    // The pieces are mostly a few bytes: copied in place rather than through a call.
    if (k <= 8) {
      for (size_t i = 0; i < k; i++) buf[n + i] = s[i];
    } else {
      std::memcpy(buf + n, s, k);
    }
    n += k;
  }
  // Takes its arguments in the order of std::string's own append, which lets the templates below
  // write to either type.
  void append(size_t k, char c) {
    if (k > sizeof buf - n) {
      over = true;
      return;
    }
    std::memset(buf + n, c, k);
    n += k;
  }
  fixedText& operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  fixedText& operator+=(char c) {
    append(1, c);
    return *this;
  }
  // Points into buf, so it must not outlive this object.
  std::string_view view() const { return {buf, n}; }
};

// pad and Num written onto out: whole numbers from 0 below 10^15 as their digits, the rest
// as those two give them.
template <class Out>
void appendNum(Out& out, double v, size_t length = 0) {
  // NaN fails these comparisons and takes the slow path with negatives and fractions. The limit on
  // length keeps the padding within the 24 bytes below.
  if (v >= 0 && v < 1e15 && v == std::trunc(v) && length <= 16) {
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    auto u = static_cast<uint64_t>(v);
    // Digits are written from the end backwards; testing after the first one makes zero come out
    // as 0 rather than as nothing.
    do {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    while (static_cast<size_t>(end - p) < length) *--p = '0';
    out.append(p, static_cast<size_t>(end - p));
    return;
  }
  out += length ? pad(v, length) : js::Num(v);
}

// "00" to "99", for numbers below 100 written two digits at a time.
constexpr auto kPairs = [] {
  // The pair for v starts at 2 * v, so 37 sits in bytes 74 and 75.
  std::array<char, 200> a{};
  for (int i = 0; i < 100; i++) a[2 * i] = static_cast<char>('0' + i / 10), a[2 * i + 1] = static_cast<char>('0' + i % 10);
  return a;
}();

// v from 0 to 99, in two digits.
template <class Out>
void put2(Out& out, int v) {
  // Values outside 0 to 99 would read beyond the table, so callers reduce or check them first.
  out.append(&kPairs[2 * v], 2);
}

// v from 0 to 99, as Num writes it.
template <class Out>
void put12(Out& out, int v) {
  if (v < 10)
    out += static_cast<char>('0' + v);
  else
    put2(out, v);
}

// A year as pad(year, 4) writes it.
template <class Out>
void putYear(Out& out, int64_t year) {
  // The two pair lookups cover four digits at most; other years take the general path.
  if (year < 0 || year > 9999) return appendNum(out, static_cast<double>(year), 4);
  const auto y = static_cast<int>(year);
  put2(out, y / 100);
  put2(out, y % 100);
}

template <class Out>
void appendIso(Out& out, const js::WholeFields& f) {
  putYear(out, f.year);
  // The month is zero-based and the date is not, hence the one added here. Month 2 and date 9 give
  // -03-09, appended in a single call.
  const char* m = &kPairs[2 * (f.month + 1)];
  const char* d = &kPairs[2 * f.date];
  const char tail[6] = {'-', m[0], m[1], '-', d[0], d[1]};
  out.append(tail, 6);
}

}  // namespace

std::string isoDate(const Date& date) {
  if (!date.Valid()) return "NaN-NaN-NaN";
  std::string out;
  appendIso(out, date.Whole());
  return out;
}

// Moves the local day of the month rather than adding 24-hour spans, so the clock time holds
// across a daylight-saving change.
Date addDays(const Date& date, double n) {
  Date d = date;
  d.SetDate(d.GetDate() + n);
  return d;
}

// Day 0 of the following month is the last day of this one; for December, month 12 rolls into the
// next year and gives 31.
double daysInMonth(const Date& date) {
  return js::LocalDate(date.Loc, date.FullYear(), date.Month() + 1, 0, 0, 0, 0, 0).GetDate();
}

// Sets the month or the year while keeping the day where it can. 31 January 2024 moved to month 1
// ends as min(31, 29), 29 February.
Date setCalendar(const Date& date, bool month, double value) {
  Date d = date;
  double day = date.GetDate();
  // Must come before the change: with the day still at 31, a shorter month would spill over into
  // the next one.
  d.SetDate(1);
  if (month)
    d.SetMonth(value, kNaN);
  else
    d.SetFullYear(value);
  d.SetDate(std::min(day, daysInMonth(d)));
  return d;
}

// Units are case-sensitive: M is months, m is minutes. Days and weeks are rounded to whole days,
// so 1.5 d moves 2 days and 0.5 w moves 4.
Date add(const Date& date, double amount, std::string_view unit) {
  if (unit == "M") return setCalendar(date, true, date.Month() + amount);
  if (unit == "y") return setCalendar(date, false, date.FullYear() + amount);
  if (unit == "d") return addDays(date, js::Round(amount));
  if (unit == "w") return addDays(date, js::Round(7 * amount));
  // From hours down the step is a fixed span of time, and a unit not named here counts as
  // milliseconds.
  double scale = unit == "h" ? 3600000 : unit == "m" ? 60000 : unit == "s" ? 1000 : 1;
  return Date(js::TimeClip(date.T + scale * amount), date.Loc);
}

static double isoWeekday(const Date& d) {
  double w = d.Day();
  return w == 0 ? 7 : w;
}

// The Thursday of the week that starts on Monday decides which year an ISO week belongs to, so
// isoWeek and GGGG both start from it. A Sunday goes back three days.
Date weekThursday(const Date& date) { return addDays(date, 4 - isoWeekday(date)); }

// Counts weeks from the first Thursday of the Thursday's year. For 14 March 2024 that is 4
// January; the 70 days between them make x 10, plus a part for the time of day, and the result is
// 11.
double isoWeek(const Date& date) {
  Date t = weekThursday(date);
  Date jan1 = js::LocalDate(date.Loc, t.FullYear(), 0, 1, 0, 0, 0, 0);
  double w = isoWeekday(jan1);
  // January 1 on a Friday has w = 5, so 4 - 5 + 7 = 6 days lead to 7 January.
  Date f = addDays(jan1, 4 - w + (w > 4 ? 7 : 0));
  // Taking out the change of offset between the two dates compares local times; otherwise an hour
  // lost to summer time could push x below a whole week.
  double x = (t.T - f.T - (utcOffset(f) - utcOffset(t)) * 60000) / 604800000;
  if (x >= 0) return std::floor(x) + 1;
  double c = std::ceil(x);
  return c == 0 ? 1 : c + 1;
}

// Writes one second-pass token. The date must be valid, since its month and weekday index the name
// tables. A token it does not know comes back unchanged.
std::string formatToken(const Date& date, std::string_view tok) {
  if (!tok.empty() && tok[0] == '[') return std::string(tok.substr(1, tok.size() - 2));
  if (tok == "YYYY") return pad(date.FullYear(), 4);
  if (tok == "YY") {
    std::string y = js::Num(date.FullYear());
    // A year with one or two digits is given as it is, so year 7 is written 7 and not 07.
    return y.size() <= 2 ? y : y.substr(y.size() - 2);
  }
  if (tok == "MMMM") return MONTHS[static_cast<int>(date.Month())];
  if (tok == "MMM") return std::string(MONTHS[static_cast<int>(date.Month())]).substr(0, 3);
  if (tok == "MM") return pad(date.Month() + 1, 2);
  if (tok == "M") return js::Num(date.Month() + 1);
  if (tok == "DD") return pad(date.GetDate(), 2);
  if (tok == "D") return js::Num(date.GetDate());
  if (tok.starts_with("d")) {
    std::string name = WEEKDAYS[static_cast<int>(date.Day())];
    if (tok == "dddd") return name;
    if (tok == "ddd") return name.substr(0, 3);
    if (tok == "dd") return name.substr(0, 2);
    return js::Num(date.Day());
  }
  int64_t h = tok.find_first_of("HhaA") == 0 ? hour(date) : 0;
  if (tok == "HH") return pad(static_cast<double>(h), 2);
  if (tok == "H") return js::Int(h);
  if (tok == "hh" || tok == "h") {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    double h12 = h % 12 == 0 ? 12 : static_cast<double>(h % 12);
    return tok == "hh" ? pad(h12, 2) : js::Num(h12);
  }
  if (tok == "a") return h < 12 ? "am" : "pm";
  if (tok == "A") return h < 12 ? "AM" : "PM";
  if (tok == "mm") return pad(date.Minutes(), 2);
  if (tok == "m") return js::Num(date.Minutes());
  if (tok == "ss") return pad(date.Seconds(), 2);
  if (tok == "s") return js::Num(date.Seconds());
  if (tok == "ZZ") {
    std::string z = zone(date);
    // Index 3 holds the colon: +05:30 becomes +0530.
    return z.erase(3, 1);
  }
  if (tok == "Z") return zone(date);
  if (tok == "SSS") return pad(date.Milliseconds(), 3);
  return std::string(tok);
}

namespace {

// Text cut at one pattern's matches: literal runs and tokens in turn.
using Pieces = std::vector<std::pair<std::string, bool>>;

// The pieces joined in order give the text again; true marks a match. With RE_FORMAT, D. MMM gives
// D as a match, the dot and space as literal, then MMM as a match.
Pieces cut(const lazyre::Regexp& re, std::string_view text) {
  Pieces out;
  size_t at = 0;
  for (const auto& m : re.FindAllStringSubmatchIndex(text, -1)) {
    auto from = static_cast<size_t>(m[0]), to = static_cast<size_t>(m[1]);
    if (from > at) out.emplace_back(std::string(text.substr(at, from - at)), false);
    out.emplace_back(std::string(text.substr(from, to - from)), true);
    at = to;
  }
  if (at < text.size()) out.emplace_back(std::string(text.substr(at)), false);
  return out;
}

// The tokens of the second pass, as the template gives them.
enum class Tok : uint8_t { Text, YYYY, YY, MMMM, MMM, MM, M, DD, D, dddd, ddd, dd, d, HH, H, hh, h, a, A, mm, m,
                           ss, s, ZZ, Z, SSS };

// The table has to keep up with RE_FORMAT: a token missing here would become a Text piece without
// text and vanish from the output.
Tok tokenOf(std::string_view t) {
  static constexpr std::pair<std::string_view, Tok> kTokens[] = {
      {"YYYY", Tok::YYYY}, {"YY", Tok::YY}, {"MMMM", Tok::MMMM}, {"MMM", Tok::MMM}, {"MM", Tok::MM},
      {"M", Tok::M},       {"DD", Tok::DD}, {"D", Tok::D},       {"dddd", Tok::dddd}, {"ddd", Tok::ddd},
      {"dd", Tok::dd},     {"d", Tok::d},   {"HH", Tok::HH},     {"H", Tok::H},     {"hh", Tok::hh},
      {"h", Tok::h},       {"a", Tok::a},   {"A", Tok::A},       {"mm", Tok::mm},   {"m", Tok::m},
      {"ss", Tok::ss},     {"s", Tok::s},   {"ZZ", Tok::ZZ},     {"Z", Tok::Z},     {"SSS", Tok::SSS}};
  for (const auto& [name, tok] : kTokens)
    if (name == t) return tok;
  return Tok::Text;
}

struct Piece {
  Tok tok;
  std::string text;  // for Text
};

// A chart formats every day in one template. When the template has no token of the first
// pass that depends on the date, the first pass gives the template back unchanged, so the
// second pass's tokens can be found once and the date written in one walk over them.
struct FormatPlan {
  std::string tmpl;
  // Tells a plan not yet built from one built for the empty template, as both have an empty tmpl.
  bool ready = false;
  // Whether writePlan may be used; when false, pieces stays empty and formatInto does both passes.
  bool fixed = false;
  bool iso = false;  // exactly YYYY-MM-DD
  std::vector<Piece> pieces;
};

// Keeps one plan per thread, for the last template asked for. The reference is overwritten by the
// next call with another template, so it must be used up before that.
const FormatPlan& planFor(std::string_view tmpl) {
  thread_local FormatPlan plan;
  if (plan.ready && plan.tmpl == tmpl) return plan;
  plan.tmpl = std::string(tmpl);
  plan.ready = true;
  plan.fixed = true;
  plan.iso = tmpl == "YYYY-MM-DD";
  plan.pieces.clear();
  // Bracketed text and S are handed back unchanged by the first pass, so they do not stop a plan;
  // SSS shows up here as three S matches.
  for (std::string_view tok : RE_ADVANCED.FindAllString(tmpl, -1))
    if (tok[0] != '[' && tok != "S") plan.fixed = false;
  if (!plan.fixed) return plan;
  for (auto& [text, token] : cut(RE_FORMAT, tmpl)) {
    if (!token) {
      plan.pieces.push_back({Tok::Text, std::move(text)});
    } else if (text[0] == '[') {
      plan.pieces.push_back({Tok::Text, text.substr(1, text.size() - 2)});
    } else {
      plan.pieces.push_back({tokenOf(text), {}});
    }
  }
  return plan;
}

// What formatToken gives for each piece, the fields read once.
template <class Out>
void writePlan(Out& out, const FormatPlan& plan, const Date& date) {
  // The fields index the name and digit tables below, so the date must be valid; callers test this
  // beforehand.
  const js::WholeFields f = date.Whole();
  if (plan.iso) return appendIso(out, f);
  const int h = f.hours;
  const int h12 = h % 12 == 0 ? 12 : h % 12;
  for (const Piece& p : plan.pieces) {
    switch (p.tok) {
      case Tok::Text: out += p.text; break;
      case Tok::YYYY: putYear(out, f.year); break;
      case Tok::YY: {
        // Matches formatToken: from year 10 on the last two digits are what it gives, while
        // smaller years are not padded and go the long way.
        if (f.year >= 10) {
          put2(out, static_cast<int>(f.year % 100));
          break;
        }
        std::string y = js::Num(static_cast<double>(f.year));
        out += y.size() <= 2 ? y : y.substr(y.size() - 2);
        break;
      }
      case Tok::MMMM: out += MONTHS[f.month]; break;
      // Even the shortest name, May, has three letters, so the fixed length stays within the
      // string.
      case Tok::MMM: out.append(MONTHS[f.month], 3); break;
      case Tok::MM: put2(out, f.month + 1); break;
      case Tok::M: put12(out, f.month + 1); break;
      case Tok::DD: put2(out, f.date); break;
      case Tok::D: put12(out, f.date); break;
      case Tok::dddd: out += WEEKDAYS[f.day]; break;
      case Tok::ddd: out.append(WEEKDAYS[f.day], 3); break;
      case Tok::dd: out.append(WEEKDAYS[f.day], 2); break;
      case Tok::d: put12(out, f.day); break;
      case Tok::HH: put2(out, h); break;
      case Tok::H: put12(out, h); break;
      case Tok::hh: put2(out, h12); break;
      case Tok::h: put12(out, h12); break;
      case Tok::a: out += h < 12 ? "am" : "pm"; break;
      case Tok::A: out += h < 12 ? "AM" : "PM"; break;
      case Tok::mm: put2(out, f.minutes); break;
      case Tok::m: put12(out, f.minutes); break;
      case Tok::ss: put2(out, f.seconds); break;
      case Tok::s: put12(out, f.seconds); break;
      case Tok::ZZ: out += formatToken(date, "ZZ"); break;
      case Tok::Z: out += zone(date); break;
      case Tok::SSS:
        // The hundreds digit, then the remaining two: 45 gives 0 and 45.
        out += static_cast<char>('0' + f.milliseconds / 100);
        put2(out, f.milliseconds % 100);
        break;
    }
  }
}

// format written onto out; false where format gives nothing.
bool formatInto(std::string& out, const Date& date, std::string_view tmpl) {
  if (!date.Valid()) {
    out += "Invalid Date";
    return true;
  }
  if (tmpl.empty()) tmpl = "YYYY-MM-DDTHH:mm:ssZ";
  if (const FormatPlan& plan = planFor(tmpl); plan.fixed) {
    writePlan(out, plan, date);
    return true;
  }
  bool none = false;
  // What this pass puts in is scanned again by the second, so it must hold nothing that looks like
  // a token. Plain digits are fine.
  std::string first = RE_ADVANCED.ReplaceAllStringFunc(tmpl, [&](std::string_view tok) -> std::string {
    if (tok[0] == '[' || tok == "S") return std::string(tok);
    if (tok == "Q") return js::Num(std::ceil((date.Month() + 1) / 3));
    if (tok == "WW") return pad(isoWeek(date), 2);
    if (tok == "W") return js::Num(isoWeek(date));
    if (tok == "GGGG") return js::Num(weekThursday(date).FullYear());
    // The brackets shield the suffix: without them the second pass would take the d of 2nd for a
    // weekday and the s of 1st for seconds.
    if (tok == "Do") return "[" + ordinal(date.GetDate()) + "]";
    if (tok == "X") return js::Num(std::floor(date.T / 1000));
    if (tok == "x") return js::Num(date.T);
    if (tok == "kk" || tok == "k") {
      int64_t h = hour(date);
      // These tokens count hours from 1 to 24, so midnight is 24.
      double k = h == 0 ? 24 : static_cast<double>(h);
      return tok == "kk" ? pad(k, 2) : js::Num(k);
    }
    none = true;  // week of year by locale, zone names, locale week-year
    return "";
  });
  // One token that cannot be written spoils the whole template; out has not been touched by then.
  if (none) return false;
  out += RE_FORMAT.ReplaceAllStringFunc(first, [&](std::string_view tok) { return formatToken(date, tok); });
  return true;
}

}  // namespace

std::optional<std::string> format(const Date& date, std::string_view tmpl) {
  // A date of one template written on the stack first, then copied out once.
  if (date.Valid() && !tmpl.empty()) {
    // The empty template is kept out of this path, as its plan would write nothing; formatInto
    // puts the default template in its place.
    if (const FormatPlan& plan = planFor(tmpl); plan.fixed) {
      fixedText text;
      writePlan(text, plan, date);
      // A text too long for the buffer is dropped and written anew into a string below.
      if (!text.over) return std::string(text.view());
    }
  }
  std::string out;
  out.reserve(32);
  if (!formatInto(out, date, tmpl)) return std::nullopt;
  return out;
}

// Turns a template into steps: YYYY-MM-DD becomes read four digits, skip one, read two, skip one,
// read two. The result belongs to the cache and is rebuilt when another template comes, so the
// reference must not be held across such a call.
const std::vector<Step>& formatCache::compile(std::string_view tmpl) {
  if (compiled && compiledFormat == tmpl) return compiledSteps;
  compiledFormat = std::string(tmpl);
  compiled = true;
  compiledSteps.clear();
  // A localized token, L or l outside brackets, leaves no steps, which loose takes as a refusal.
  // The empty result is cached like any other.
  if (reLocalized.MatchString(RE_LITERAL.ReplaceAllLiteralString(tmpl, ""))) return compiledSteps;
  for (std::string_view tok : RE_TOKENS.FindAllString(tmpl, -1)) {
    const Reader* reader = nullptr;
    for (const Reader& r : READERS)
      if (r.token == tok) reader = &r;
    if (reader) {
      compiledSteps.push_back(Step{"", reader->re, reader->field, 0});
      continue;
    }
    std::string_view lit = tok;
    if (lit.starts_with("[")) lit.remove_prefix(1);
    if (lit.ends_with("]")) lit.remove_suffix(1);
    // Reading uses the length alone and does not compare the literal's characters; the strict form
    // catches a wrong separator when it writes the date back.
    compiledSteps.push_back(Step{std::string(lit), nullptr, Field::Day, js::Len(lit)});
  }
  return compiledSteps;
}

namespace {

// The steps read in one walk over the text, without the copy the general reading erases
// from: when every skipped character is ASCII and no digit, and every number starts where
// its step begins, the text left after each erasure is the unread text, and the first place
// a number appears is where it was read. False where that does not hold: the general
// reading decides then.
bool readInPlace(Fields& f, const std::vector<Step>& steps, std::string_view text) {
  size_t pos = 0;
  for (const Step& step : steps) {
    if (!step.re) {
      const auto units = static_cast<size_t>(step.units);
      // pos never passes the end of the text, so the subtraction cannot wrap.
      if (units > text.size() - pos) return false;
      for (size_t i = pos; i < pos + units; i++)
        if (static_cast<unsigned char>(text[i]) >= 0x80 || digit(text[i])) return false;
      pos += units;
      continue;
    }
    size_t lo, hi;
    if (step.re == MATCH_1) lo = hi = 1;
    else if (step.re == MATCH_2) lo = hi = 2;
    else if (step.re == MATCH_3) lo = hi = 3;
    else if (step.re == MATCH_4) lo = hi = 4;
    else if (step.re == MATCH_1_TO_2) lo = 1, hi = 2;
    else return false;
    size_t k = pos;
    while (k < text.size() && k - pos < hi && digit(text[k])) k++;
    // Too few digits at this very place; the general reading may still find the number further on.
    // Fields already stored in f remain, which is why the caller clears it.
    if (k - pos < lo) return false;
    if (!read(f, step.read, text.substr(pos, k - pos))) return false;
    pos = k;
  }
  // Text left over after the last step is not looked at here.
  return true;
}

}  // namespace

// Reads what it can and fills the rest from now, whose zone the result takes. An empty optional
// means a template without steps, a piece not found or not understood, or a week number given
// without an offset.
std::optional<Date> loose(std::string_view text, std::string_view tmpl, const Date& now, formatCache& cache) {
  if (tmpl == "x") return Date(js::TimeClip(js::Number(text)), now.Loc);
  if (tmpl == "X") return Date(js::TimeClip(1000 * js::Number(text)), now.Loc);
  const std::vector<Step>& steps = cache.compile(tmpl);
  if (steps.empty()) return std::nullopt;
  Fields f;
  if (!readInPlace(f, steps, text)) {
    // The quick walk may have stored some fields before it gave up.
    f = Fields{};
    thread_local std::string rest;
    rest.assign(text);
    // Grows with literals alone, as read pieces are erased from rest. For 2024-03-09, erasing 2024
    // leaves -03-09 and skip 1 finds 03; then rest is --09 and skip 2 finds 09.
    int64_t skip = 0;
    for (const Step& step : steps) {
      if (!step.re) {
        skip += step.units;
        continue;
      }
      std::string_view part = sliceFrom(rest, skip);
      auto m = findReader(step.re, part);
      if (!m || m->first == m->second) return std::nullopt;
      // A view into rest, so it has to be read before the erase below shifts the bytes under it.
      std::string_view matched = part.substr(m->first, m->second - m->first);
      if (!read(f, step.read, matched)) return std::nullopt;
      // The first place the text read appears goes, as it does in the parser this follows.
      rest.erase(rest.find(matched), matched.size());
    }
  }
  if (f.afternoon >= 0 && isNum(f.hours)) {
    // 12 in the afternoon stays 12 and 12 in the morning becomes 0; without a marker the hours are
    // left as read.
    if (f.afternoon == 1 && f.hours < 12) f.hours += 12;
    if (f.afternoon == 0 && f.hours == 12) f.hours = 0;
  }
  // Zero counts as not given, so a year, month or day of 0 falls back to a default.
  auto given = [](double v) { return isNum(v) && v != 0; };
  // With neither year nor month, as in HH:mm, the day is today's; with one of them it is the
  // first.
  double day = (f.dayGiven || given(f.day)) ? f.day : (!given(f.year) && !given(f.month)) ? now.GetDate() : 1;
  double year = given(f.year) ? f.year : now.FullYear();
  // Zero-based from here on. A year alone means January, while a text without year or month takes
  // the current month.
  double month;
  if (!given(f.year) || given(f.month))
    month = f.month > 0 ? f.month - 1 : now.Month();
  else
    month = 0;
  auto or0 = [](double v) { return isNum(v) ? v : 0; };
  double h = or0(f.hours), mi = or0(f.minutes), s = or0(f.seconds), ms = or0(f.milliseconds);
  // The fields are taken as UTC and then shifted: 10:00 with +05:30 has offset -330 and gives
  // 04:30 UTC. The zone of now affects how the result is shown, not the instant.
  if (isNum(f.offset))
    return Date(js::TimeClip(js::DateUTC(year, month, day, h, mi, s, ms) + 60000 * f.offset), now.Loc);
  if (given(f.week)) return std::nullopt;
  return js::LocalDate(now.Loc, year, month, day, h, mi, s, ms);
}

namespace {

// Whether writing the date back in the plan is sure to give the text, seen without writing
// it: the text spells year, month and day (and any of hour, minute, second, millisecond) in
// the plan's fixed-width fields, each within its range, and the instant's local time is
// exactly the one those fields make, so its fields are the text's digits. False says only
// that this cannot be told here.
bool spelledExactly(const FormatPlan& plan, std::string_view text, const Date& d) {
  int64_t v[7] = {0, 0, 0, 0, 0, 0, 0};  // year, month, day, hours, minutes, seconds, ms
  // A field that appears twice is refused, since the second value would hide a difference in the
  // first.
  bool seen[7] = {};
  size_t pos = 0;
  for (const Piece& p : plan.pieces) {
    int k = 0;
    size_t width = 2;
    switch (p.tok) {
      // A literal must match byte for byte, and its bytes move pos directly, without a value to
      // store.
      case Tok::Text:
        // Mostly a separator or two: compared by hand.
        if (text.size() - pos < p.text.size()) return false;
        for (char c : p.text)
          if (text[pos++] != c) return false;
        continue;
      case Tok::YYYY: k = 0, width = 4; break;
      case Tok::MM: k = 1; break;
      case Tok::DD: k = 2; break;
      case Tok::HH: k = 3; break;
      case Tok::mm: k = 4; break;
      case Tok::ss: k = 5; break;
      case Tok::SSS: k = 6, width = 3; break;
      default: return false;
    }
    if (seen[k] || text.size() - pos < width) return false;
    seen[k] = true;
    int64_t n = 0;
    for (size_t i = pos; i < pos + width; i++) {
      if (!digit(text[i])) return false;
      n = n * 10 + (text[i] - '0');
    }
    v[k] = n;
    pos += width;
  }
  // Leftover text, or a missing year, month or day, means the fields alone do not settle the date.
  if (pos != text.size() || !seen[0] || !seen[1] || !seen[2]) return false;
  const int64_t year = v[0], month = v[1];
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years below 100 are read as 19xx, so they are never written back as read.
  if (year < 100 || month < 1 || month > 12 || v[2] < 1 || v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // Arrays count from 0, hence month - 1; 29 February passes in leap years.
  if (v[2] > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  // The local time the fields make, in whole numbers: days from 1970-01-01 counted in eras
  // of 400 years from 0000-03-01.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = y / 400, yoe = y - era * 400;  // the years read are positive
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + v[2] - 1;
  // For 2024-03-09: era 5, yoe 24, doy 8, so 730485 + 8760 + 6 - 0 + 8 - 719468 = 19791 days.
  const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  const int64_t ms = ((v[3] * 60 + v[4]) * 60 + v[5]) * 1000 + v[6];
  const double lt = static_cast<double>(days * 86400000 + ms);
  // Compares local times, with a null zone counting as offset zero. A time skipped by a clock
  // change belongs to no instant, so it cannot match here.
  return d.T + (d.Loc != nullptr ? d.Loc->OffsetAt(d.T) : 0) == lt;
}

}  // namespace

// Accepts a text only if the date it gives is written back as the same text. 2024-02-30 rolls over
// to 1 March when read, is written back as 2024-03-01, and is refused.
std::optional<Date> parseStrict(std::string_view text, std::string_view tmpl, const Date& now,
                                formatCache& cache) {
  auto d = loose(text, tmpl, now, cache);
  if (!d || !d->Valid()) return std::nullopt;
  // The date written back must be the text read: in a buffer on the stack when it fits.
  if (const FormatPlan& plan = planFor(tmpl); plan.fixed && !tmpl.empty()) {
    if (spelledExactly(plan, text, *d)) return d;
    fixedText back;
    writePlan(back, plan, *d);
    if (!back.over) return back.view() == text ? d : std::nullopt;
  }
  // For templates without a plan and texts too long for the stack buffer; kept per thread so its
  // storage is used again.
  thread_local std::string back;
  back.clear();
  if (!formatInto(back, *d, tmpl) || back != text) return std::nullopt;
  return d;
}

std::optional<Duration> matchDuration(std::string_view t) {
  size_t i = 0;
  // Moves i past a run of digits and tells whether there was at least one.
  auto digits = [&] {
    size_t s = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') i++;
    return i > s;
  };
  if (!digits()) return std::nullopt;
  if (i < t.size() && t[i] == '.') {
    i++;
    if (!digits()) return std::nullopt;
  }
  // The whole remainder must equal a unit, so ms is not mistaken for m, and 3days fails.
  std::string_view unit = t.substr(i);
  for (std::string_view u : {"ms", "M", "d", "h", "m", "s", "w", "y"})
    if (unit == u) return Duration{std::string(t.substr(0, i)), std::string(u)};
  return std::nullopt;
}

// Blanks around the text are trimmed first, as matchDuration would refuse them. The units are the
// ones add takes, with ms falling to its scale of 1.
std::pair<double, std::string> parseDuration(std::string_view text) {
  auto m = matchDuration(js::Trim(text));
  if (!m) return {kNaN, "ms"};
  return {js::ParseFloat(m->number), m->unit};
}

}  // namespace quilan::diagrams::gantt
