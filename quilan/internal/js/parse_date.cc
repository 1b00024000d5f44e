// Date.parse: the ECMAScript date-time format first, then the legacy forms browsers accept
// (month names, slashes, AM/PM, zone words and offsets, comments in parentheses).

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/utf8.h"
#include "quilan/internal/js/date.h"
#include "quilan/internal/js/number.h"

namespace quilan::js {

namespace {

// Marks a field that was not set. Scanned numbers lie between 0 and 999999999, so none can equal
// it.
constexpr int kNone = INT_MIN;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum Tag { kInvalid = 1, kEnd, kNumber, kSymbol, kSpace, kWord, kOther };
enum Kw { kNoKeyword = 8, kMonthName, kAmPm, kZoneName, kTimeSeparator };

// The prefix is lowercase and padded with zeros. The value is a month from 1, the hours AM or PM
// adds, or a zone's hours from UTC.
struct Keyword {
  char prefix[3];
  int type;
  int value;
};
constexpr Keyword kKeywords[] = {
    {{'j', 'a', 'n'}, kMonthName, 1}, {{'f', 'e', 'b'}, kMonthName, 2}, {{'m', 'a', 'r'}, kMonthName, 3},
    {{'a', 'p', 'r'}, kMonthName, 4}, {{'m', 'a', 'y'}, kMonthName, 5}, {{'j', 'u', 'n'}, kMonthName, 6},
    {{'j', 'u', 'l'}, kMonthName, 7}, {{'a', 'u', 'g'}, kMonthName, 8}, {{'s', 'e', 'p'}, kMonthName, 9},
    {{'o', 'c', 't'}, kMonthName, 10}, {{'n', 'o', 'v'}, kMonthName, 11}, {{'d', 'e', 'c'}, kMonthName, 12},
    {{'a', 'm', 0}, kAmPm, 0},        {{'p', 'm', 0}, kAmPm, 12},        {{'u', 't', 0}, kZoneName, 0},
    {{'u', 't', 'c'}, kZoneName, 0},  {{'z', 0, 0}, kZoneName, 0},       {{'g', 'm', 't'}, kZoneName, 0},
    {{'c', 'd', 't'}, kZoneName, -5}, {{'c', 's', 't'}, kZoneName, -6},  {{'e', 'd', 't'}, kZoneName, -4},
    {{'e', 's', 't'}, kZoneName, -5}, {{'m', 'd', 't'}, kZoneName, -6},  {{'m', 's', 't'}, kZoneName, -7},
    {{'p', 'd', 't'}, kZoneName, -7}, {{'p', 's', 't'}, kZoneName, -8},  {{'t', 0, 0}, kTimeSeparator, 0},
};

// The value is a number, a symbol's character or a keyword's value. The length counts digits with
// leading zeros, or UTF-16 units of a word, so "0012" has value 12 and length 4.
struct Token {
  int tag = kInvalid;
  int value = 0;
  int length = 0;
  int kwType = kNoKeyword;

  bool isNumber() const { return tag == kNumber; }
  bool isEnd() const { return tag == kEnd; }
  bool isSymbol(char c) const { return tag == kSymbol && value == c; }
  bool isSign() const { return isSymbol('+') || isSymbol('-'); }
  bool isFixed(int n) const { return tag == kNumber && length == n; }
  bool isKeywordType(int k) const { return tag == kWord && kwType == k; }
  // Length 1 leaves out UT, UTC and GMT, which have the same type and value but are not allowed in
  // the ECMAScript format.
  bool isKeywordZ() const { return tag == kWord && kwType == kZoneName && length == 1 && value == 0; }
};

// Splits the text into tokens with one token of lookahead: p_ already stands behind the token that
// Peek shows. It holds only a view, so the text must outlive the scanner.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) { next_ = scan(); }
  Token Next() {
    Token t = next_;
    next_ = scan();
    return t;
  }
  // The reference is to the lookahead slot, which Next overwrites.
  const Token& Peek() const { return next_; }
  bool SkipSymbol(char c) {
    if (!next_.isSymbol(c)) return false;
    Next();
    return true;
  }

 private:
  char32_t at(size_t* size) const {
    auto d = base::utf8::Decode(s_.substr(p_));
    *size = d.size;
    return d.rune;
  }

  Token scan() {
    Token t;
    if (p_ >= s_.size()) {
      t.tag = kEnd;
      return t;
    }
    char c = s_[p_];
    // Slashes and commas are not symbols here; they become kOther, which parseDate passes over, so
    // they merely separate numbers.
    if (c == ')' || c == '+' || c == '-' || c == '.' || c == ':') {
      ++p_;
      t.tag = kSymbol;
      t.value = c;
      return t;
    }
    if (c >= '0' && c <= '9') {
      size_t start = p_;
      while (p_ < s_.size() && s_[p_] == '0') ++p_;
      int digits = 0, value = 0;
      while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
        // Digits after the ninth significant one are consumed and counted but not stored, which
        // keeps the value within int: 12345678901 gives 123456789 with length 11.
        if (digits < 9) value = value * 10 + (s_[p_] - '0');
        ++digits;
        ++p_;
      }
      t.tag = kNumber;
      t.value = value;
      t.length = static_cast<int>(p_ - start);
      return t;
    }
    size_t size = 0;
    char32_t r = at(&size);
    if (r >= 'A' && !IsSpace(r)) {
      uint32_t prefix[3] = {0, 0, 0};
      int count = 0, units = 0;
      while (p_ < s_.size()) {
        r = at(&size);
        if (r < 'A' || IsSpace(r)) break;
        // Setting bit 0x20 lowercases ASCII letters. Slots not reached stay 0 and match the
        // padding in kKeywords, so "am" fits but "ama" does not.
        if (count < 3) prefix[count] = static_cast<uint32_t>(r) | 0x20;
        ++count;
        units += r > 0xFFFF ? 2 : 1;
        p_ += size;
      }
      t.tag = kWord;
      t.length = units;
      for (const auto& k : kKeywords) {
        // A month is known by its first three letters, whatever follows, as in "January". Other
        // keywords must be the whole word, so "Estate" is not EST.
        if (prefix[0] == static_cast<uint32_t>(k.prefix[0]) && prefix[1] == static_cast<uint32_t>(k.prefix[1]) &&
            prefix[2] == static_cast<uint32_t>(k.prefix[2]) && (units <= 3 || k.type == kMonthName)) {
          t.kwType = k.type;
          t.value = k.value;
          break;
        }
      }
      return t;
    }
    if (IsSpace(r)) {
      while (p_ < s_.size()) {
        r = at(&size);
        if (!IsSpace(r)) break;
        p_ += size;
      }
      t.tag = kSpace;
      return t;
    }
    // Nested parentheses are skipped as one token; if they are not closed, the rest of the text
    // goes with them.
    if (c == '(') {
      int depth = 0;
      do {
        if (s_[p_] == '(') ++depth;
        else if (s_[p_] == ')') --depth;
        ++p_;
      } while (depth > 0 && p_ < s_.size());
      t.tag = kOther;
      return t;
    }
    p_ += size;
    t.tag = kOther;
    return t;
  }

  std::string_view s_;
  size_t p_ = 0;
  Token next_;
};

bool between(int64_t x, int64_t lo, int64_t hi) { return x >= lo && x <= hi; }

// Collects up to three numbers in the order they appear; which is year, month or day is settled in
// Write, once it is known whether a month was named.
struct DayComposer {
  int comp[3] = {0, 0, 0};
  int index = 0;
  int namedMonth = kNone;
  bool iso = false;
  bool Add(int n) {
    if (index >= 3) return false;
    comp[index++] = n;
    return true;
  }
  // Year, month (from 0) and day; false when they are no date.
  bool Write(double* out) {
    // One number is enough, since missing parts become 1. A lone "5" is month 5, day 1, year 1,
    // which then widens to 2001.
    if (index < 1) return false;
    while (index < 3) comp[index++] = 1;
    int64_t year = 0, month = 0, day = 0;
    if (namedMonth == kNone) {
      // Outside the ISO format, a first number from 1 to 31 means month, day, year; otherwise the
      // year leads. So "1/2/2020" is January 2 and "2020/1/2" is the same day.
      if (iso || !between(comp[0], 1, 31)) {
        year = comp[0], month = comp[1], day = comp[2];
      } else {
        month = comp[0], day = comp[1], year = comp[2];
      }
    } else {
      month = namedMonth;
      // "Mar 5 2020" takes 5 as the day, while in "Mar 2020" the first number cannot be a day and
      // becomes the year, with day 1.
      if (between(comp[0], 1, 31)) {
        day = comp[0], year = comp[1];
      } else {
        year = comp[0], day = comp[1];
      }
    }
    // Short years widen only in legacy forms: 49 becomes 2049 and 50 becomes 1950, but ISO "0049"
    // stays 49.
    if (!iso) {
      if (between(year, 0, 49)) year += 2000;
      else if (between(year, 50, 99)) year += 1900;
    }
    if (!between(year, -1073741824, 1073741823) || !between(month, 1, 12) || !between(day, 1, 31)) return false;
    out[0] = static_cast<double>(year);
    out[1] = static_cast<double>(month - 1);
    out[2] = static_cast<double>(day);
    return true;
  }
};

struct TimeComposer {
  int comp[4] = {0, 0, 0, 0};
  int index = 0;
  int hourOffset = kNone;
  bool IsEmpty() const { return index == 0; }
  bool Add(int n) {
    if (index >= 4) return false;
    comp[index++] = n;
    return true;
  }
  // Filling the rest moves index to 4, so IsExpecting turns false and later numbers go to the
  // date.
  bool AddFinal(int n) {
    if (!Add(n)) return false;
    while (index < 4) comp[index++] = 0;
    return true;
  }
  // False while no hour is stored: an hour is recognised by the colon after it, not by its size.
  bool IsExpecting(int n) const {
    return (index == 1 && n <= 59) || (index == 2 && n <= 59) || (index == 3 && n <= 999);
  }
  bool Write(double* out) {
    while (index < 4) comp[index++] = 0;
    int64_t hour = comp[0], minute = comp[1], second = comp[2], ms = comp[3];
    if (hourOffset != kNone) {
      if (!between(hour, 0, 12)) return false;
      // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
      hour = hour % 12 + hourOffset;
    }
    bool ok = between(hour, 0, 23) && between(minute, 0, 59) && between(second, 0, 59) && between(ms, 0, 999);
    // Hour 24 is accepted only as exactly 24:00:00.000, the end of the day.
    if (!ok && !(hour == 24 && minute == 0 && second == 0 && ms == 0)) return false;
    out[0] = static_cast<double>(hour);
    out[1] = static_cast<double>(minute);
    out[2] = static_cast<double>(second);
    out[3] = static_cast<double>(ms);
    return true;
  }
};

// The sign is kept apart from the hour and minute, and it alone says whether a zone was given.
struct ZoneComposer {
  int sign = kNone;
  int hour = kNone;
  int minute = kNone;
  void Set(int h) {
    sign = h < 0 ? -1 : 1;
    hour = std::abs(h);
    minute = 0;
  }
  bool IsEmpty() const { return sign == kNone; }
  bool IsUTC() const { return hour == 0 && minute == 0; }
  // True between the hour and the minute of an offset such as "+05:30".
  bool IsExpecting(int n) const { return hour != kNone && minute == kNone && n <= 59; }
  // The offset in seconds, when there is a zone; false when it is out of range.
  bool Write(bool* has, int64_t* seconds) const {
    *has = sign != kNone;
    if (!*has) return true;
    // The hour may be any scanned number, so the product needs 64 bits before the range check.
    int64_t total = int64_t{hour == kNone ? 0 : hour} * 3600 + int64_t{minute == kNone ? 0 : minute} * 60;
    if (total > 1073741823) return false;
    *seconds = sign < 0 ? -total : total;
    return true;
  }
};

// Scales a fraction by its digit count, leading zeros included: ".5" gives 500, ".05" gives 50 and
// ".123456" is cut to 123.
int readMilliseconds(const Token& t) {
  int n = t.value, length = t.length;
  if (length == 1) return n * 100;
  if (length == 2) return n * 10;
  length = std::min(length, 9);
  while (length > 3) {
    n /= 10;
    --length;
  }
  return n;
}

Token invalid() { return Token{}; }

// Tries the strict format and reports through the token it returns. kEnd means the whole text was
// read, and kInvalid that it failed after the T, which is final. Another token is where the legacy
// loop takes over, with the date parts stored so far kept: "2020-3-4" stores 2020 and hands over
// 3.
Token parseES5(Scanner& sc, DayComposer& day, TimeComposer& time, ZoneComposer& tz) {
  if (sc.Peek().isSign()) {
    Token sign = sc.Next();
    if (!sc.Peek().isFixed(6)) return sign;
    int year = sc.Next().value;
    if (sign.value == '-' && year == 0) return sign;
    day.Add(sign.value == '-' ? -year : year);
  } else if (sc.Peek().isFixed(4)) {
    day.Add(sc.Next().value);
  } else {
    return sc.Next();
  }
  if (sc.SkipSymbol('-')) {
    if (!sc.Peek().isFixed(2) || !between(sc.Peek().value, 1, 12)) return sc.Next();
    day.Add(sc.Next().value);
    if (sc.SkipSymbol('-')) {
      if (!sc.Peek().isFixed(2) || !between(sc.Peek().value, 1, 31)) return sc.Next();
      day.Add(sc.Next().value);
    }
  }
  if (!sc.Peek().isKeywordType(kTimeSeparator)) {
    if (!sc.Peek().isEnd()) return sc.Next();
  } else {
    sc.Next();
    if (!sc.Peek().isFixed(2) || !between(sc.Peek().value, 0, 24)) return invalid();
    // After hour 24 the minute, second and fraction must all be zero.
    bool is24 = sc.Peek().value == 24;
    time.Add(sc.Next().value);
    if (!sc.SkipSymbol(':')) return invalid();
    if (!sc.Peek().isFixed(2) || sc.Peek().value > 59 || (is24 && sc.Peek().value > 0)) return invalid();
    time.Add(sc.Next().value);
    if (sc.SkipSymbol(':')) {
      if (!sc.Peek().isFixed(2) || sc.Peek().value > 59 || (is24 && sc.Peek().value > 0)) return invalid();
      time.Add(sc.Next().value);
      if (sc.SkipSymbol('.')) {
        if (!sc.Peek().isNumber() || (is24 && sc.Peek().value > 0)) return invalid();
        time.Add(readMilliseconds(sc.Next()));
      }
    }
    if (sc.Peek().isKeywordZ()) {
      sc.Next();
      tz.Set(0);
    } else if (sc.Peek().isSign()) {
      tz.sign = sc.Next().value == '+' ? 1 : -1;
      if (sc.Peek().isFixed(4)) {
        int hm = sc.Next().value;
        // Four digits hold hour and minute together: "+0530" is 530, split into 5 and 30.
        if (hm / 100 > 23 || hm % 100 > 59) return invalid();
        tz.hour = hm / 100;
        tz.minute = hm % 100;
      } else {
        if (!sc.Peek().isFixed(2) || sc.Peek().value > 23) return invalid();
        tz.hour = sc.Next().value;
        if (!sc.SkipSymbol(':')) return invalid();
        if (!sc.Peek().isFixed(2) || sc.Peek().value > 59) return invalid();
        tz.minute = sc.Next().value;
      }
    }
    if (!sc.Peek().isEnd()) return invalid();
  }
  // A date without a time is UTC; a date with a time but no zone leaves tz empty and is read as
  // local time.
  if (tz.IsEmpty() && time.IsEmpty()) tz.Set(0);
  // Set only on full success, it makes Write take the year first, even for "0020-01-01", whose 20
  // could pass for a month or day.
  day.iso = true;
  Token end;
  end.tag = kEnd;
  return end;
}

// Runs the strict parser, feeds what is left token by token to the three composers, then joins
// their results into a UTC time. NaN stands for failure.
double parseDate(std::string_view s, const Zone* loc) {
  Scanner sc(s);
  DayComposer day;
  TimeComposer time;
  ZoneComposer tz;
  Token tok = parseES5(sc, day, time, tz);
  if (tok.tag == kInvalid) return kNaN;
  // Before the first number, unknown words and stray signs are tolerated, as in a leading "Tue";
  // after it they are errors.
  bool hasReadNumber = day.index > 0;
  for (; !tok.isEnd(); tok = sc.Next()) {
    if (tok.isNumber()) {
      hasReadNumber = true;
      int n = tok.value;
      if (sc.SkipSymbol(':')) {
        if (sc.SkipSymbol(':')) {
          if (!time.IsEmpty()) return kNaN;
          // A double colon stands for a zero minute, so "10::30" is 10:00:30.
          time.Add(n);
          time.Add(0);
        } else {
          if (!time.Add(n)) return kNaN;
          sc.SkipSymbol('.');
        }
      } else if (sc.SkipSymbol('.') && time.IsExpecting(n)) {
        // The dot is already consumed, even when this branch is not taken, which lets "5.3.2020"
        // be read as date parts. In "10:20:30.5" the 30 is stored as seconds and the 5 as 500 ms.
        time.Add(n);
        if (!sc.Peek().isNumber()) return kNaN;
        time.AddFinal(readMilliseconds(sc.Next()));
      } else if (tz.IsExpecting(n)) {
        tz.minute = n;
      } else if (time.IsExpecting(n)) {
        time.AddFinal(n);
        const Token& p = sc.Peek();
        // "10:30 PM" and "10:30Z" pass, but "10:30PM" fails because a word other than Z directly
        // follows the minute.
        if (!(p.isEnd() || p.tag == kSpace || p.isKeywordZ() || p.isSign())) return kNaN;
      } else {
        if (!day.Add(n)) return kNaN;
        // Consuming the hyphen keeps "5-3-2020" from being seen as a number followed by a sign.
        sc.SkipSymbol('-');
      }
    } else if (tok.tag == kWord) {
      if (tok.kwType == kAmPm && !time.IsEmpty()) {
        time.hourOffset = tok.value;
      } else if (tok.kwType == kMonthName) {
        day.namedMonth = tok.value;
        sc.SkipSymbol('-');
      } else if (tok.kwType == kZoneName && hasReadNumber) {
        tz.Set(tok.value);
      } else if (hasReadNumber || sc.Peek().isNumber()) {
        return kNaN;
      }
    } else if (tok.isSign() && (tz.IsUTC() || !time.IsEmpty())) {
      // After a time or a UTC word, a sign begins an offset and replaces the zero one set by the
      // word, as in "GMT+0200".
      tz.sign = tok.value == '+' ? 1 : -1;
      int n = 0, length = 0;
      if (sc.Peek().isNumber()) {
        Token t = sc.Next();
        n = t.value;
        length = t.length;
      }
      hasReadNumber = true;
      if (sc.Peek().isSymbol(':')) {
        tz.hour = n;
        // Leaving the minute unset makes the number after the colon go to tz rather than to the
        // time or date.
        tz.minute = kNone;
      } else if (length == 1 || length == 2) {
        tz.hour = n;
        tz.minute = 0;
      } else if (length == 3 || length == 4) {
        // "+530" and "+0530" both give 5 hours 30 minutes.
        tz.hour = n / 100;
        tz.minute = n % 100;
      } else {
        return kNaN;
      }
    } else if ((tok.isSign() || tok.isSymbol(')')) && hasReadNumber) {
      return kNaN;
    }
  }
  double d[3], t[4];
  bool hasZone = false;
  int64_t offset = 0;
  if (!day.Write(d) || !time.Write(t) || !tz.Write(&hasZone, &offset)) return kNaN;
  double date = MakeDate(MakeDay(d[0], d[1], d[2]), MakeTime(t[0], t[1], t[2], t[3]));
  if (hasZone) {
    // An offset east of UTC is ahead of it, so 10:00+02:00 becomes 08:00 UTC.
    date -= static_cast<double>(offset) * 1000;
    // Written as a negated range so that a NaN date is rejected too.
    if (!(date >= -8.64e15 && date <= 8.64e15)) return kNaN;
    return TimeClip(date);
  }
  // The bound is ten days wider than for UTC, because a local time just past the limit may still
  // fall within it once converted; TimeClip then decides.
  if (!(date >= -8.640000864e15 && date <= 8.640000864e15)) return kNaN;
  return TimeClip(UTC(loc, date));
}

}  // namespace

// loc serves twice: to convert text without a zone and to build the resulting Date. A failed parse
// reaches NewDate as NaN.
Date ParseDate(std::string_view s, const Zone* loc) { return NewDate(parseDate(s, loc), loc); }

}  // namespace quilan::js
