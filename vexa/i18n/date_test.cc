/*
 * Checks date formatting from the bottom up: pattern parsing and skeleton distance, the pattern
 * generator, day period rules, then whole texts by style, skeleton and pattern letter, and last a
 * table of locales. The helpers keep two routes apart: fmt formats with a given pattern, while
 * skel and styles fill DateOptions for FormatDate, which must first choose a pattern for the
 * locale. Many tests use 5 March 2024, a Tuesday, at 14:05, whose one-digit day and month show
 * padding.
 */
#include "vexa/i18n/date.h"

#include <gtest/gtest.h>

namespace vexa::i18n {
namespace {

using namespace std::chrono;

// The fields are wall-clock time at the given offset. The instant is that time less the offset, so
// 14:05 with 19800 seconds is stored as 08:35 UTC.
Time at(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0, int offset = 0, std::string zone = "") {
  Time t;
  t.instant = sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s} - seconds{offset};
  t.offsetSeconds = offset;
  t.zoneName = std::move(zone);
  return t;
}

// The pattern is given directly, so no style or skeleton takes part in the result.
std::string fmt(std::string_view locale, std::string_view pattern, const Time& t) {
  return patternFormatter(locale, pattern)->Format(t);
}

// Both styles stay None, so the skeleton alone picks the fields.
DateOptions skel(const char* s, int hc = 0) {
  DateOptions o;
  o.Skeleton = s;
  o.HourCycle = hc;
  return o;
}

DateOptions styles(Style d, Style t, int hc = 0) {
  DateOptions o;
  o.Date = d;
  o.Time = t;
  o.HourCycle = hc;
  return o;
}

TEST(PatternTest, Parse) {
  // The quoted part and the spaces around it merge into one literal, so this gives six items: h,
  // literal, a, literal, x, literal. text drops the quoting and raw keeps it.
  auto items = parsePattern("h 'o''clock' a''x'");
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].ch, 'h');
  EXPECT_EQ(items[1].text, " o'clock ");
  EXPECT_EQ(items[1].raw, " 'o''clock' ");
  EXPECT_EQ(items[2].ch, 'a');
  EXPECT_EQ(items[3].text, "'");
  EXPECT_EQ(items[3].raw, "''");
  EXPECT_EQ(items[4].ch, 'x');
  EXPECT_EQ(items[5].raw, "''");  // a quote left open is closed
  auto q = parsePattern("'open");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].raw, "'open'");
  EXPECT_EQ(q[0].text, "open");
  // Skeletons come out in field order, day period before hour and year before month, whatever the
  // order in the pattern.
  EXPECT_EQ(patternSkeleton("h:mm a"), "ahmm");
  EXPECT_EQ(patternSkeleton("h:mm"), "hmm");  // the added day period is not written
  EXPECT_EQ(patternSkeleton("HH:mm"), "HHmm");
  EXPECT_EQ(patternSkeleton("EEEE, MMMM d, y"), "yMMMMEEEEd");
}

TEST(PatternTest, Distance) {
  skeleton a = newSkeleton("yMMMd"), c = newSkeleton("yMMM");
  EXPECT_EQ(distance(a, a, -1), (std::pair<int, int>{0, 0}));
  // The distance is not symmetric. Asking for a day the entry lacks costs 0x1000 and reports the
  // day's bit; an entry with a day that was not asked for costs 0x10000.
  EXPECT_EQ(distance(a, c, -1), (std::pair<int, int>{0x1000, 1 << field::Day}));
  EXPECT_EQ(distance(c, a, -1).first, 0x10000);
  EXPECT_EQ(distance(newSkeleton("MMM"), newSkeleton("MMMM"), -1).first, 1);
  EXPECT_TRUE(newSkeleton("hmm").addedDayPeriod);
  // A 24-hour letter removes the day period from the skeleton.
  EXPECT_EQ(newSkeleton("Hmma").typ[field::DayPeriod], 0);
}

TEST(PatternTest, GeneratorEnglish) {
  // A copy, since generator returns a const reference to the locale's table and defaultHour has to
  // be set before j can be mapped.
  patternGenerator g = generator(dates(keyOf("en")));
  g.defaultHour = 'h';
  // Hmm keeps the locale's HH because the request is as wide as the entry's skeleton, while hhmm
  // is wider and stretches h to hh. MMMM with a weekday takes the joining text with 'at', MMM the
  // one with a comma. yMMMQQQ gets its quarter appended after a space.
  struct Case {
    const char* skel;
    const char* want;
  } cases[] = {
      {"yMMMd", "MMM d, y"},
      {"yMMMMd", "MMMM d, y"},
      {"MMMMEEEEd", "EEEE, MMMM d"},
      {"yMMMdjmm", "MMM d, y, h:mm\u202Fa"},
      {"yMMMMEEEEdjmm", "EEEE, MMMM d, y 'at' h:mm\u202Fa"},
      {"jmm", "h:mm\u202Fa"},
      {"jjjj", "hh\u202Faaaa"},
      {"Hmm", "HH:mm"},
      {"hmm", "h:mm\u202Fa"},
      {"hhmm", "hh:mm\u202Fa"},
      {"MMdd", "MM/dd"},
      {"yMMMQQQ", "MMM y QQQ"},
  };
  for (const auto& c : cases) EXPECT_EQ(g.bestPattern(c.skel), c.want) << c.skel;
  EXPECT_EQ(g.mapHourMetacharacters("jmm"), "ahmm");
  // Four j give 3 + (4 - 1) / 2 = 4 letters a and, being even, two hour letters; five give 3 + (5
  // - 1) / 2 = 5 and a single hour letter.
  EXPECT_EQ(g.mapHourMetacharacters("jjjj"), "aaaahh");
  EXPECT_EQ(g.mapHourMetacharacters("jjjjj"), "aaaaah");
  // J maps to H with no day period, even though the default here is h.
  EXPECT_EQ(g.mapHourMetacharacters("Jmm"), "Hmm");
  EXPECT_EQ(g.mapHourMetacharacters("Cmm"), "ahmm");
  EXPECT_EQ(g.mapHourMetacharacters("yMd"), "yMd");
  // A table with no entries gives an empty pattern, not an error.
  EXPECT_EQ(patternGenerator().bestPattern("yMd"), "");
}

TEST(PatternTest, GeneratorOtherLocales) {
  patternGenerator de = generator(dates(keyOf("de")));
  de.defaultHour = 'H';
  EXPECT_EQ(de.mapHourMetacharacters("jmm"), "Hmm");
  EXPECT_EQ(de.bestPattern("jmm"), "H:mm");
  patternGenerator es = generator(dates(keyOf("es")));
  es.defaultHour = 'H';
  // The quotes around de must survive, or d and e would be read as pattern letters.
  EXPECT_EQ(es.bestPattern("yMMMMd"), "d 'de' MMMM 'de' y");
}

TEST(PeriodRulesTest, Parse) {
  // Each part is a period number with a range in minutes of the day, the end excluded: 6:720-780
  // covers hour 12, and hour 13 already belongs to 7. A part with @ names a single minute and
  // fills no hour, so 2@0 leaves hour 0 to 10:0-300.
  dayPeriodRules r = parsePeriodRules("6:720-780 7:780-1140 8:1140-1440 2@0 4:300-480 5:480-720 10:0-300");
  const int want[24] = {10, 10, 10, 10, 10, 4, 4, 4, 5, 5, 5, 5, 6, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8};
  for (int h = 0; h < 24; ++h) EXPECT_EQ(r.byHour[static_cast<size_t>(h)], want[h]) << h;
  EXPECT_FALSE(r.noon);
  EXPECT_TRUE(parsePeriodRules("3@720").noon);
  // A range whose end is below its start runs past midnight: 1320 to 120 covers hours 22, 23, 0
  // and 1, and hour 2 keeps 0.
  dayPeriodRules wrap = parsePeriodRules("10:1320-120");
  EXPECT_EQ(wrap.byHour[23], 10);
  EXPECT_EQ(wrap.byHour[1], 10);
  EXPECT_EQ(wrap.byHour[2], 0);
  EXPECT_NE(periodRules("zh", "zh-Hant"), nullptr);
  // English has no rules, so in the DayPeriods test B falls back to AM and PM.
  EXPECT_EQ(periodRules("en", "en"), nullptr);
}

TEST(DateTest, Styles) {
  Time t = at(2024, 3, 5, 14, 5);
  EXPECT_EQ(FormatDate("en", t, styles(Style::Medium, Style::None)), "Mar 5, 2024");
  EXPECT_EQ(FormatDate("en", t, styles(Style::None, Style::Short)), "2:05 PM");
  EXPECT_EQ(FormatDate("en", t, styles(Style::Full, Style::Short)), "Tuesday, March 5, 2024 at 2:05 PM");
  EXPECT_EQ(FormatDate("en", t, styles(Style::Short, Style::Short)), "3/5/24, 2:05 PM");
  EXPECT_EQ(FormatDate("en", t, styles(Style::None, Style::Short, 24)), "14:05");
  EXPECT_EQ(NewDateFormatter("en", styles(Style::None, Style::Short, 24))->pattern(), "HH:mm");
  // German uses the 24-hour clock by default, so the forced 12-hour clock must bring in a day
  // period.
  EXPECT_NE(NewDateFormatter("de", styles(Style::None, Style::Short, 12))->pattern().find('a'), std::string::npos);
  // The hc-h23 tag beats the English default, and on the next line an explicit HourCycle beats the
  // tag.
  EXPECT_EQ(FormatDate("en-u-hc-h23", t, styles(Style::None, Style::Short)), "14:05");
  EXPECT_EQ(FormatDate("en-u-hc-h23", t, styles(Style::None, Style::Short, 12)), "2:05 PM");
  // With neither styles nor a skeleton the result is a numeric date, the same text that yMd gives.
  EXPECT_EQ(FormatDate("en", t, skel("")), "3/5/2024");
  EXPECT_EQ(FormatDate("en", t, skel("jmm")), "2:05 PM");
  EXPECT_EQ(FormatDate("de", t, skel("jmm")), "14:05");
  EXPECT_EQ(FormatDate("en", t, skel("Hmm")), "14:05");
  // Dropping the day period must also drop the narrow no-break space before it.
  EXPECT_EQ(FormatDate("en", t, skel("Hmm")).find("\u202F"), std::string::npos);
}

TEST(DateTest, Fields) {
  Time t = at(2024, 3, 5, 14, 5, 9);
  // The last digits show that SSS cuts off and does not round: .1239 gives 123, not 124.
  t.nanos = 123900000;
  // Day 65 is 31 + 29 + 5, as 2024 is a leap year. e and c count from the locale's first weekday,
  // so Tuesday is 3 in en-US and 2 in de. Twelve S pad with zeros beyond the nine digits of nanos,
  // and QQQ comes out as written. The nu-latn tag replaces the Arabic digits that ar-EG uses by
  // default.
  struct Case {
    const char* locale;
    const char* pattern;
    const char* want;
  } cases[] = {
      {"en", "SSS", "123"},
      {"en", "SSSSSSSSSSSS", "123900000000"},
      {"en", "QQQ", "QQQ"},
      {"en", "G GGGG GGGGG", "AD Anno Domini A"},
      {"en", "yy yyyy y", "24 2024 2024"},
      {"en", "M MM MMM MMMM MMMMM LLL", "3 03 Mar March M Mar"},
      {"en", "d dd D DDD", "5 05 65 065"},
      {"en", "E EEEE EEEEE EEEEEE", "Tue Tuesday T Tu"},
      {"en-US", "e c", "3 3"},
      {"de", "e", "2"},
      {"en", "h hh H HH K k", "2 02 14 14 2 14"},
      {"en", "a aaaa aaaaa", "PM PM p"},
      {"en", "m mm s ss", "5 05 9 09"},
      {"ar-EG", "d/M/y H:mm", "٥/٣/٢٠٢٤ ١٤:٠٥"},
      {"ar-EG-u-nu-latn", "d/M/y H:mm", "5/3/2024 14:05"},
      {"en", "'at' h 'o''clock'", "at 2 o'clock"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt(c.locale, c.pattern, t), c.want) << c.locale << " " << c.pattern;
  // Nanoseconds beyond a second carry into the seconds instead of breaking the fraction.
  Time over = at(2024, 3, 5, 14, 5, 9);
  // 9 s plus 1.25 s is 10.250; the negative value below borrows a second, so 9 s less 0.25 s is
  // 08.750.
  over.nanos = 1250000000;
  EXPECT_EQ(fmt("en", "ss.SSS", over), "10.250");
  over.nanos = -250000000;
  EXPECT_EQ(fmt("en", "ss.SSS", over), "08.750");
  Time midnight = at(2024, 3, 5, 0, 0);
  // The hour cycles part at midnight: h runs from 1 to 12, k from 1 to 24 and K from 0 to 11.
  EXPECT_EQ(fmt("en", "h k K", midnight), "12 24 0");
}

TEST(DateTest, YearsAndWeekYears) {
  // 1 January 2021 is a Friday. In the US the week holding 1 January is week 1, but a German week
  // needs four days in the new year and this one has three, so it still belongs to 2020.
  EXPECT_EQ(fmt("en-US", "YYYY", at(2021, 1, 1)), "2021");
  EXPECT_EQ(fmt("de", "YYYY", at(2021, 1, 1)), "2020");
  // 30 December 2024 is a Monday whose week has five days in January, so the week year runs ahead
  // of the calendar year.
  EXPECT_EQ(fmt("de", "Y", at(2024, 12, 30)), "2025");
  // The era count has no year 0: year 0 is 1 BC and -1 is 2 BC, so y shows 1 minus the year, while
  // u keeps the sign.
  EXPECT_EQ(fmt("en", "y", at(0, 6, 1)), "1");
  EXPECT_EQ(fmt("en", "y", at(-1, 6, 1)), "2");
  EXPECT_EQ(fmt("en", "u", at(-1, 6, 1)), "-1");
  EXPECT_EQ(fmt("en", "G", at(0, 6, 1)), "BC");
  EXPECT_EQ(fmt("en-u-fw-mon", "e", at(2024, 3, 5)), "2");
}

TEST(DateTest, DayPeriods) {
  // The period numbers in the rules are offsets into the DayPeriods slots, so hour 12 leads to
  // slot 6 and hour 3 to slot 10.
  std::string_view afternoon1 = dates(keyOf("zh-Hant"))->v[slot::DayPeriods + 6];
  std::string_view night1 = dates(keyOf("zh-Hant"))->v[slot::DayPeriods + 10];
  ASSERT_FALSE(afternoon1.empty());
  EXPECT_EQ(fmt("zh-Hant", "B", at(2024, 3, 5, 12, 0)), afternoon1);
  EXPECT_EQ(fmt("zh-Hant", "B", at(2024, 3, 5, 3, 0)), night1);
  EXPECT_EQ(fmt("zh", "B", at(2024, 3, 5, 3, 0)), fmt("zh", "a", at(2024, 3, 5, 3, 0)));
  EXPECT_EQ(fmt("en", "B", at(2024, 3, 5, 15, 0)), "PM");
  // The fallback follows the width asked for, so five letters give the narrow p.
  EXPECT_EQ(fmt("en", "BBBBB", at(2024, 3, 5, 15, 0)), "p");
}

TEST(DateTest, Zones) {
  // A name such as IST or CET is not printed; the offset is written instead. The short form drops
  // a leading zero and zero minutes (GMT+1), the long one keeps both (GMT+01:00). 19800 seconds is
  // 5:30. X takes the same localized form here, not an ISO offset, and the prefix comes from the
  // locale, which is UTC in French.
  struct Case {
    const char* locale;
    const char* pattern;
    int offset;
    const char* zone;
    const char* want;
  } cases[] = {
      {"en", "z", 0, "UTC", "UTC"},
      {"en", "zzzz", 0, "UTC", "Coordinated Universal Time"},
      {"en", "z", 0, "", "UTC"},
      {"en", "z", 5 * 3600 + 1800, "IST", "GMT+5:30"},
      {"en", "zzzz", 5 * 3600 + 1800, "IST", "GMT+05:30"},
      {"en", "z", 3600, "CET", "GMT+1"},
      {"en", "X", 3600, "CET", "GMT+1"},
      {"en", "X", 0, "UTC", "GMT"},
      {"en", "z", 0, "GMT", "GMT"},
      {"en", "O", -3 * 3600, "", "GMT-3"},
      {"en", "VVVV", 3600, "", "GMT+01:00"},
      {"fr", "z", 3600, "CET", "UTC+1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fmt(c.locale, c.pattern, at(2024, 3, 5, 14, 5, 0, c.offset, c.zone)), c.want)
        << c.locale << " " << c.pattern << " " << c.offset;
}

// Expected texts from Node's Intl.DateTimeFormat (ICU 78, CLDR 48) for 2024-03-05 14:05:09 UTC,
// with U+202F written as a space ("th" is left out: Intl shows it in the Buddhist calendar, and
// "ko" because this Node's ICU data names the day periods "AM" and "PM" where CLDR 48 has
// Korean words, checked below). Columns: dateStyle medium, long, full, short; timeStyle
// short, medium; then the skeletons yMMMd, yMMMMEEEEd, MMMd, yMd and jmm.
TEST(DateTest, AgreesWithIntl) {
  Time t = at(2024, 3, 5, 14, 5, 9, 0, "UTC");
  // Order matters: entry i is compared with want[i] in each row, so both must change together.
  DateOptions opts[] = {
      styles(Style::Medium, Style::None), styles(Style::Long, Style::None), styles(Style::Full, Style::None),
      styles(Style::Short, Style::None),  styles(Style::None, Style::Short), styles(Style::None, Style::Medium),
      skel("yMMMd"), skel("yMMMMEEEEd"), skel("MMMd"), skel("yMd"), skel("jmm"),
  };
  // A row needs all eleven texts, as one left out would be a null pointer. A u escape takes
  // exactly four hex digits, so the 3 after 5E74 is the month. ar-EG carries nu-latn to get Latin
  // digits. Style and skeleton texts can differ for the same fields, as Finnish tiistai and
  // tiistaina do.
  struct Row {
    const char* locale;
    const char* want[11];
  } rows[] = {
      {"en", {"Mar 5, 2024", "March 5, 2024", "Tuesday, March 5, 2024", "3/5/24", "2:05 PM", "2:05:09 PM", "Mar 5, 2024", "Tuesday, March 5, 2024", "Mar 5", "3/5/2024", "2:05 PM"}},
      {"en-GB", {"5 Mar 2024", "5 March 2024", "Tuesday, 5 March 2024", "05/03/2024", "14:05", "14:05:09", "5 Mar 2024", "Tuesday, 5 March 2024", "5 Mar", "05/03/2024", "14:05"}},
      {"de", {"05.03.2024", "5. M\u00E4rz 2024", "Dienstag, 5. M\u00E4rz 2024", "05.03.24", "14:05", "14:05:09", "5. M\u00E4rz 2024", "Dienstag, 5. M\u00E4rz 2024", "5. M\u00E4rz", "5.3.2024", "14:05"}},
      {"fr", {"5 mars 2024", "5 mars 2024", "mardi 5 mars 2024", "05/03/2024", "14:05", "14:05:09", "5 mars 2024", "mardi 5 mars 2024", "5 mars", "05/03/2024", "14:05"}},
      {"es", {"5 mar 2024", "5 de marzo de 2024", "martes, 5 de marzo de 2024", "5/3/24", "14:05", "14:05:09", "5 mar 2024", "martes, 5 de marzo de 2024", "5 mar", "5/3/2024", "14:05"}},
      {"it", {"5 mar 2024", "5 marzo 2024", "marted\u00EC 5 marzo 2024", "05/03/24", "14:05", "14:05:09", "5 mar 2024", "marted\u00EC 5 marzo 2024", "5 mar", "05/03/2024", "14:05"}},
      {"ja", {"2024/03/05", "2024\u5E743\u67085\u65E5", "2024\u5E743\u67085\u65E5\u706B\u66DC\u65E5", "2024/03/05", "14:05", "14:05:09", "2024\u5E743\u67085\u65E5", "2024\u5E743\u67085\u65E5\u706B\u66DC\u65E5", "3\u67085\u65E5", "2024/3/5", "14:05"}},
      {"zh", {"2024\u5E743\u67085\u65E5", "2024\u5E743\u67085\u65E5", "2024\u5E743\u67085\u65E5\u661F\u671F\u4E8C", "2024/3/5", "14:05", "14:05:09", "2024\u5E743\u67085\u65E5", "2024\u5E743\u67085\u65E5\u661F\u671F\u4E8C", "3\u67085\u65E5", "2024/3/5", "14:05"}},
      {"zh-TW", {"2024\u5E743\u67085\u65E5", "2024\u5E743\u67085\u65E5", "2024\u5E743\u67085\u65E5 \u661F\u671F\u4E8C", "2024/3/5", "\u4E0B\u53482:05", "\u4E0B\u53482:05:09", "2024\u5E743\u67085\u65E5", "2024\u5E743\u67085\u65E5\u661F\u671F\u4E8C", "3\u67085\u65E5", "2024/3/5", "\u4E0B\u53482:05"}},
      {"ru", {"5 \u043C\u0430\u0440. 2024 \u0433.", "5 \u043C\u0430\u0440\u0442\u0430 2024 \u0433.", "\u0432\u0442\u043E\u0440\u043D\u0438\u043A, 5 \u043C\u0430\u0440\u0442\u0430 2024 \u0433.", "05.03.2024", "14:05", "14:05:09", "5 \u043C\u0430\u0440. 2024 \u0433.", "\u0432\u0442\u043E\u0440\u043D\u0438\u043A, 5 \u043C\u0430\u0440\u0442\u0430 2024 \u0433.", "5 \u043C\u0430\u0440.", "05.03.2024", "14:05"}},
      {"pl", {"5 mar 2024", "5 marca 2024", "wtorek, 5 marca 2024", "5.03.2024", "14:05", "14:05:09", "5 mar 2024", "wtorek, 5 marca 2024", "5 mar", "5.03.2024", "14:05"}},
      {"pt", {"5 de mar. de 2024", "5 de mar\u00E7o de 2024", "ter\u00E7a-feira, 5 de mar\u00E7o de 2024", "05/03/2024", "14:05", "14:05:09", "5 de mar. de 2024", "ter\u00E7a-feira, 5 de mar\u00E7o de 2024", "5 de mar.", "05/03/2024", "14:05"}},
      {"pt-PT", {"05/03/2024", "5 de mar\u00E7o de 2024", "ter\u00E7a-feira, 5 de mar\u00E7o de 2024", "05/03/24", "14:05", "14:05:09", "5/03/2024", "ter\u00E7a-feira, 5 de mar\u00E7o de 2024", "5/03", "05/03/2024", "14:05"}},
      {"nl", {"5 mrt 2024", "5 maart 2024", "dinsdag 5 maart 2024", "05-03-2024", "14:05", "14:05:09", "5 mrt 2024", "dinsdag 5 maart 2024", "5 mrt", "5-3-2024", "14:05"}},
      {"sv", {"5 mars 2024", "5 mars 2024", "tisdag 5 mars 2024", "2024-03-05", "14:05", "14:05:09", "5 mars 2024", "tisdag 5 mars 2024", "5 mars", "2024-03-05", "14:05"}},
      {"fi", {"5.3.2024", "5. maaliskuuta 2024", "tiistai 5. maaliskuuta 2024", "5.3.2024", "14.05", "14.05.09", "5.3.2024", "tiistaina 5. maaliskuuta 2024", "5.3.", "5.3.2024", "14.05"}},
      {"tr", {"5 Mar 2024", "5 Mart 2024", "5 Mart 2024 Sal\u0131", "5.03.2024", "14:05", "14:05:09", "5 Mar 2024", "5 Mart 2024 Sal\u0131", "5 Mar", "05.03.2024", "14:05"}},
      {"ar-EG-u-nu-latn", {"05\u200F/03\u200F/2024", "5 \u0645\u0627\u0631\u0633 2024", "\u0627\u0644\u062B\u0644\u0627\u062B\u0627\u0621\u060C 5 \u0645\u0627\u0631\u0633 2024", "5\u200F/3\u200F/2024", "2:05 \u0645", "2:05:09 \u0645", "5 \u0645\u0627\u0631\u0633 2024", "\u0627\u0644\u062B\u0644\u0627\u062B\u0627\u0621\u060C 5 \u0645\u0627\u0631\u0633 2024", "5 \u0645\u0627\u0631\u0633", "5\u200F/3\u200F/2024", "2:05 \u0645"}},
      {"hi", {"5 \u092E\u093E\u0930\u094D\u091A 2024", "5 \u092E\u093E\u0930\u094D\u091A 2024", "\u092E\u0902\u0917\u0932\u0935\u093E\u0930, 5 \u092E\u093E\u0930\u094D\u091A 2024", "5/3/24", "2:05 pm", "2:05:09 pm", "5 \u092E\u093E\u0930\u094D\u091A 2024", "\u092E\u0902\u0917\u0932\u0935\u093E\u0930, 5 \u092E\u093E\u0930\u094D\u091A 2024", "5 \u092E\u093E\u0930\u094D\u091A", "5/3/2024", "2:05 pm"}},
      {"vi", {"5 thg 3, 2024", "5 th\u00E1ng 3, 2024", "Th\u1EE9 Ba, 5 th\u00E1ng 3, 2024", "5/3/24", "14:05", "14:05:09", "5 thg 3, 2024", "Th\u1EE9 Ba, 5 th\u00E1ng 3, 2024", "5 thg 3", "5/3/2024", "14:05"}},
      {"id", {"5 Mar 2024", "5 Maret 2024", "Selasa, 05 Maret 2024", "05/03/24", "14.05", "14.05.09", "5 Mar 2024", "Selasa, 5 Maret 2024", "5 Mar", "5/3/2024", "14.05"}},
      {"cs", {"5. 3. 2024", "5. b\u0159ezna 2024", "\u00FAter\u00FD 5. b\u0159ezna 2024", "05.03.24", "14:05", "14:05:09", "5. 3. 2024", "\u00FAter\u00FD 5. b\u0159ezna 2024", "5. 3.", "5. 3. 2024", "14:05"}},
      {"uk", {"5 \u0431\u0435\u0440. 2024 \u0440.", "5 \u0431\u0435\u0440\u0435\u0437\u043D\u044F 2024 \u0440.", "\u0432\u0456\u0432\u0442\u043E\u0440\u043E\u043A, 5 \u0431\u0435\u0440\u0435\u0437\u043D\u044F 2024 \u0440.", "05.03.24", "14:05", "14:05:09", "5 \u0431\u0435\u0440. 2024 \u0440.", "\u0432\u0456\u0432\u0442\u043E\u0440\u043E\u043A, 5 \u0431\u0435\u0440\u0435\u0437\u043D\u044F 2024 \u0440.", "5 \u0431\u0435\u0440.", "05.03.2024", "14:05"}},
      {"he", {"5 \u05D1\u05DE\u05E8\u05E5 2024", "5 \u05D1\u05DE\u05E8\u05E5 2024", "\u05D9\u05D5\u05DD \u05E9\u05DC\u05D9\u05E9\u05D9, 5 \u05D1\u05DE\u05E8\u05E5 2024", "5.3.2024", "14:05", "14:05:09", "5 \u05D1\u05DE\u05E8\u05E5 2024", "\u05D9\u05D5\u05DD \u05E9\u05DC\u05D9\u05E9\u05D9, 5 \u05D1\u05DE\u05E8\u05E5 2024", "5 \u05D1\u05DE\u05E8\u05E5", "5.3.2024", "14:05"}},
      {"da", {"5. mar. 2024", "5. marts 2024", "tirsdag den 5. marts 2024", "05.03.2024", "14.05", "14.05.09", "5. mar. 2024", "tirsdag den 5. marts 2024", "5. mar.", "5.3.2024", "14.05"}},
      {"nb", {"5. mars 2024", "5. mars 2024", "tirsdag 5. mars 2024", "05.03.2024", "14:05", "14:05:09", "5. mars 2024", "tirsdag 5. mars 2024", "5. mars", "5.3.2024", "14:05"}},
      {"el", {"5 \u039C\u03B1\u03C1 2024", "5 \u039C\u03B1\u03C1\u03C4\u03AF\u03BF\u03C5 2024", "\u03A4\u03C1\u03AF\u03C4\u03B7 5 \u039C\u03B1\u03C1\u03C4\u03AF\u03BF\u03C5 2024", "5/3/24", "2:05 \u03BC.\u03BC.", "2:05:09 \u03BC.\u03BC.", "5 \u039C\u03B1\u03C1 2024", "\u03A4\u03C1\u03AF\u03C4\u03B7 5 \u039C\u03B1\u03C1\u03C4\u03AF\u03BF\u03C5 2024", "5 \u039C\u03B1\u03C1", "5/3/2024", "2:05 \u03BC.\u03BC."}},
      {"hu", {"2024. m\u00E1rc. 5.", "2024. m\u00E1rcius 5.", "2024. m\u00E1rcius 5., kedd", "2024. 03. 05.", "14:05", "14:05:09", "2024. m\u00E1rc. 5.", "2024. m\u00E1rcius 5., kedd", "m\u00E1rc. 5.", "2024. 03. 05.", "14:05"}},
  };
  for (const auto& r : rows)
    for (size_t i = 0; i < std::size(opts); ++i)
      EXPECT_EQ(FormatDate(r.locale, t, opts[i]), r.want[i]) << r.locale << " column " << i;
  EXPECT_EQ(FormatDate("ko", t, styles(Style::None, Style::Short)), "\uC624\uD6C4 2:05");
  EXPECT_EQ(FormatDate("ko", t, styles(Style::Medium, Style::None)), "2024. 3. 5.");
}

}  // namespace
}  // namespace vexa::i18n
