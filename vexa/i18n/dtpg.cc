/*
 * Finds a locale's pattern for a skeleton, a bare list of wanted fields such as yMMMd.
 * parsePattern splits text into items, newSkeleton reduces them to one type number per field, and
 * distance compares those numbers. generator fills a locale's table once and hands out a const
 * reference. bestPattern replaces hour metacharacters, then adjusts the nearest entry, or builds a
 * date and a time part apart and joins them. defaultHour is not set here and must be set before j
 * or C is mapped.
 */
#include "vexa/i18n/dtpg.h"

#include <climits>
#include <cstdlib>

namespace vexa::i18n {
namespace {

// A positive typ is numeric and gets the run length added, so M is 257 and MM 258; a negative one
// is text and stays as it is. Distances come from the gaps: MMM (-259) to MMMM (-260) is 1, M to
// MMM is 516.
struct dtType {
  char ch;
  int field;
  int typ;
  int minLen;
};

// Rows of one letter must stay in rising minLen order, because rowOf keeps the last one that fits.
constexpr dtType dtTypes[] = {
    {'G', 0, -259, 1}, {'G', 0, -260, 4}, {'G', 0, -257, 5},
    {'y', 1, 256, 1},  {'Y', 1, 272, 1},  {'u', 1, 288, 1},  {'r', 1, 304, 1},
    {'U', 1, -259, 1}, {'U', 1, -260, 4}, {'U', 1, -257, 5},
    {'Q', 2, 256, 1},  {'Q', 2, -259, 3}, {'Q', 2, -260, 4}, {'Q', 2, -257, 5},
    {'q', 2, 272, 1},  {'q', 2, -275, 3}, {'q', 2, -276, 4}, {'q', 2, -273, 5},
    {'M', 3, 256, 1},  {'M', 3, -259, 3}, {'M', 3, -260, 4}, {'M', 3, -257, 5},
    {'L', 3, 272, 1},  {'L', 3, -275, 3}, {'L', 3, -276, 4}, {'L', 3, -273, 5},
    {'l', 3, 272, 1},
    {'w', 4, 256, 1},  {'W', 5, 256, 1},
    {'E', 6, -259, 1}, {'E', 6, -260, 4}, {'E', 6, -257, 5}, {'E', 6, -258, 6},
    {'c', 6, 288, 1},  {'c', 6, -291, 3}, {'c', 6, -292, 4}, {'c', 6, -289, 5}, {'c', 6, -290, 6},
    {'e', 6, 272, 1},  {'e', 6, -275, 3}, {'e', 6, -276, 4}, {'e', 6, -273, 5}, {'e', 6, -274, 6},
    {'d', 9, 256, 1},  {'g', 9, 272, 1},  {'D', 7, 256, 1},  {'F', 8, 256, 1},
    {'a', 10, -259, 1}, {'a', 10, -260, 4}, {'a', 10, -257, 5},
    {'b', 10, -275, 1}, {'b', 10, -276, 4}, {'b', 10, -273, 5},
    {'B', 10, -307, 1}, {'B', 10, -308, 4}, {'B', 10, -305, 5},
    {'H', 11, 416, 1}, {'k', 11, 432, 1}, {'h', 11, 256, 1}, {'K', 11, 272, 1},
    {'J', 11, 336, 1}, {'j', 11, 352, 1}, {'C', 11, 368, 1},
    {'m', 12, 256, 1}, {'s', 13, 256, 1}, {'A', 13, 272, 1}, {'S', 14, 256, 1},
    {'v', 15, -291, 1}, {'v', 15, -292, 4},
    {'z', 15, -259, 1}, {'z', 15, -260, 4},
    {'Z', 15, -273, 1}, {'Z', 15, -276, 4}, {'Z', 15, -275, 5},
    {'O', 15, -275, 1}, {'O', 15, -276, 4},
    {'V', 15, -275, 1}, {'V', 15, -276, 2}, {'V', 15, -277, 3}, {'V', 15, -278, 4},
    {'X', 15, -273, 1}, {'X', 15, -275, 2}, {'X', 15, -276, 4},
    {'x', 15, -273, 1}, {'x', 15, -275, 2}, {'x', 15, -276, 4},
};
static_assert(std::size(dtTypes) == 86);

// MM gets the M row with minLen 1; a letter with no row gives nullptr.
const dtType* rowOf(char ch, int n) {
  const dtType* found = nullptr;
  for (const auto& r : dtTypes) {
    if (r.ch != ch) continue;
    if (r.minLen <= n) found = &r;
  }
  return found;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int bucketOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return 26 + (c - 'a');
  return -1;
}

}  // namespace

// Adjacent quoted and plain text becomes one literal item: text is what is shown, raw the quoted
// form that can go back into a pattern.
std::vector<patItem> parsePattern(std::string_view p) {
  std::vector<patItem> items;
  patItem lit;
  auto flush = [&] {
    // raw decides, because an empty quoted literal has no text yet is kept.
    if (!lit.raw.empty()) items.push_back(std::move(lit));
    lit = patItem{};
  };
  size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    if (c == '\'') {
      if (i + 1 < p.size() && p[i + 1] == '\'') {
        lit.text += '\'';
        lit.raw += "''";
        i += 2;
        continue;
      }
      lit.raw += '\'';
      ++i;
      while (i < p.size()) {
        if (p[i] == '\'') {
          if (i + 1 < p.size() && p[i + 1] == '\'') {
            lit.text += '\'';
            lit.raw += "''";
            i += 2;
            continue;
          }
          break;
        }
        lit.text += p[i];
        lit.raw += p[i];
        ++i;
      }
      // An unclosed quote also ends here, so raw stays balanced when more pattern is appended to
      // it.
      lit.raw += '\'';
      if (i < p.size()) ++i;  // the closing quote
      continue;
    }
    if (isLetter(c)) {
      flush();
      size_t j = i;
      while (j < p.size() && p[j] == c) ++j;
      patItem it;
      it.ch = c;
      it.n = static_cast<int>(j - i);
      it.raw = std::string(p.substr(i, j - i));
      items.push_back(std::move(it));
      i = j;
      continue;
    }
    lit.text += c;
    lit.raw += c;
    ++i;
  }
  flush();
  return items;
}

// Joins in field order, so MMMyd and yMMMd give the same key.
std::string skeleton::baseString() const {
  std::string s;
  for (const auto& b : base) s += b;
  return s;
}

std::string skeleton::runString() const {
  std::string s;
  for (const auto& o : original) s += o;
  return s;
}

// A field given twice keeps its last run.
skeleton newSkeleton(std::string_view text) {
  skeleton sk;
  for (const auto& it : parsePattern(text)) {
    if (it.ch == 0) continue;
    const dtType* r = rowOf(it.ch, it.n);
    if (!r) continue;
    sk.typ[r->field] = r->typ > 0 ? r->typ + it.n : r->typ;
    sk.original[r->field] = it.raw;
    sk.base[r->field] = std::string(static_cast<size_t>(r->minLen), r->ch);
  }
  // A 12-hour letter implies a day period, so hmm matches the skeleton of "h:mm a" at distance 0.
  // Any other hour letter, j included, removes one, which is why bestPattern replaces j first.
  if (sk.typ[field::Hour] != 0) {
    char h = sk.original[field::Hour][0];
    if ((h == 'h' || h == 'K') && sk.typ[field::DayPeriod] == 0) {
      sk.typ[field::DayPeriod] = -259;
      sk.original[field::DayPeriod] = "a";
      sk.base[field::DayPeriod] = "a";
      sk.addedDayPeriod = true;
    } else if (h != 'h' && h != 'K' && sk.typ[field::DayPeriod] != 0) {
      sk.typ[field::DayPeriod] = 0;
      sk.original[field::DayPeriod].clear();
      sk.base[field::DayPeriod].clear();
    }
  }
  return sk;
}

// Fields outside mask count as not wanted. An extra field costs far more than a missing one, so an
// entry that lacks a field, which can be appended later, beats one that shows a field not asked
// for. Width mismatches mostly just rank entries with the same fields.
std::pair<int, int> distance(const skeleton& req, const skeleton& other, int mask) {
  int dist = 0, missing = 0;
  for (int f = 0; f < kFields; ++f) {
    int want = (mask & (1 << f)) ? req.typ[f] : 0;
    int have = other.typ[f];
    if (want == have) continue;
    if (want == 0) {
      dist += 0x10000;
    } else if (have == 0) {
      dist += 0x1000;
      missing |= 1 << f;
    } else {
      dist += std::abs(want - have);
    }
  }
  return {dist, missing};
}

std::string patternSkeleton(std::string_view pattern) {
  skeleton sk = newSkeleton(pattern);
  std::string s = sk.runString();
  if (sk.addedDayPeriod) {
    if (size_t a = s.find('a'); a != std::string::npos) s.erase(a, 1);
  }
  return s;
}

void patternGenerator::add(std::string_view pattern, std::string_view skel, bool override) {
  const bool derived = skel.empty();
  skeleton sk = newSkeleton(derived ? pattern : skel);
  std::string base = sk.baseString();
  if (base.empty() || bucketOf(base[0]) < 0) return;
  auto& bucket = (*buckets_)[static_cast<size_t>(bucketOf(base[0]))];
  std::string run = sk.runString();
  // Without override an entry with the same base stays, unless it was specified and the new one is
  // derived. With override a specified pattern replaces a derived one, but the first specified
  // pattern for a run stays.
  for (const auto& e : bucket) {
    if (e.base == base) {
      if (!(override || (e.specified && derived))) return;
      break;
    }
  }
  for (const auto& e : bucket) {
    if (e.skel.runString() == run) {
      if (!override || (!derived && e.specified)) return;
      break;
    }
  }
  for (auto& e : bucket) {
    if (e.base == base && e.skel.typ == sk.typ) {
      e.pattern = std::string(pattern);
      e.specified = !derived;
      return;
    }
  }
  bucket.push_back(dtpEntry{std::string(pattern), std::move(sk), std::move(base), !derived});
}

std::string patternGenerator::mapHourMetacharacters(std::string_view skel) const {
  if (skel.find_first_of("jJC") == std::string_view::npos) return std::string(skel);
  std::string out;
  for (size_t i = 0; i < skel.size();) {
    char c = skel[i];
    if (c == 'j' || c == 'C') {
      size_t j = i;
      while (j < skel.size() && skel[j] == c) ++j;
      int L = static_cast<int>(j - i);
      char hour = defaultHour;
      if (c == 'C') hour = (defaultHour == 'H' || defaultHour == 'k') ? defaultHour : 'h';
      if (hour != 'H' && hour != 'k') {
        // One or two letters give a, three or four aaaa, five or six aaaaa. The hour gets one
        // letter for an odd count and two for an even one, so jjjj becomes aaaahh on a 12-hour
        // clock.
        int na = L <= 2 ? 1 : 3 + (L - 1) / 2;
        out.append(static_cast<size_t>(na), 'a');
      }
      out.append(L % 2 == 1 ? 1 : 2, hour);
      i = j;
    } else if (c == 'J') {
      out += 'H';
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

patternGenerator::raw patternGenerator::bestRawDist(const skeleton& req, int mask) const {
  raw best{nullptr, INT_MAX, -1};
  for (const auto& bucket : *buckets_) {
    for (const auto& e : bucket) {
      auto [d, missing] = distance(req, e.skel, mask);
      // On equal distance the numerically larger missing mask wins; on a full tie the earlier
      // entry stays.
      if (d < best.dist || (d == best.dist && missing > best.missing)) best = raw{&e, d, missing};
      if (d == 0) return raw{&e, 0, missing};
    }
  }
  return best;
}

std::string patternGenerator::adjustFieldTypes(const std::string& pattern, const dtpEntry& e,
                                               const skeleton& req) const {
  std::string out;
  for (const auto& it : parsePattern(pattern)) {
    const dtType* r = it.ch ? rowOf(it.ch, it.n) : nullptr;
    if (!r || req.typ[r->field] == 0) {
      out += it.raw;
      continue;
    }
    const int f = r->field;
    const std::string& reqRun = req.original[f];
    char rc = reqRun[0];
    int rl = static_cast<int>(reqRun.size());
    if (rc == 'E' && rl < 3) rl = 3;
    int len = it.n;
    if (f != field::Minute && f != field::Second) {
      // A specified entry changes width when the request's run differs from its skeleton's, not
      // from its pattern's: a pattern HH:mm stored for Hmm keeps HH when Hmm is asked for.
      // sameKind stops a month that the locale writes as a number from growing to MMMM.
      if (e.specified && rc != 'c' && rc != 'e') {
        int entryLen = static_cast<int>(e.skel.original[f].size());
        bool sameKind = (r->typ > 0) == (e.skel.typ[f] > 0);
        if (rl != entryLen && sameKind) len = rl;
      } else {
        len = rl;
      }
    }
    char letter = it.ch;
    // For these fields the pattern's own letter stays, such as L for a month; elsewhere the
    // request's letter wins, so the v entry can serve a request for z.
    bool keep = f == field::Month || f == field::Weekday || f == field::Hour || (f == field::Year && rc != 'Y');
    if (!keep) letter = rc;
    // Within one clock the default letter wins: a request for h is written K when defaultHour is
    // K.
    if (f == field::Hour && defaultHour != 0) {
      char d = defaultHour;
      if (rc == d || (rc == 'h' && d == 'K') || (rc == 'H' && d == 'k') || (rc == 'k' && d == 'H') ||
          (rc == 'K' && d == 'h'))
        letter = d;
    }
    out.append(static_cast<size_t>(len), letter);
  }
  return out;
}

std::string patternGenerator::bestAppending(const skeleton& req, int mask) const {
  if (mask == 0) return {};
  raw r = bestRawDist(req, mask);
  if (!r.entry) return {};
  std::string out = adjustFieldTypes(r.entry->pattern, *r.entry, req);
  int missing = r.missing;
  int prev = -1;
  // Each round must cover at least one missing field; otherwise the loop ends and those fields are
  // left out.
  while (missing != 0 && missing != prev) {
    prev = missing;
    raw next = bestRawDist(req, missing);
    if (!next.entry || (next.missing & missing) == missing) break;
    out += " " + adjustFieldTypes(next.entry->pattern, *next.entry, req);
    missing = next.missing;
  }
  return out;
}

std::string patternGenerator::bestPattern(std::string_view skelText) const {
  skeleton req = newSkeleton(mapHourMetacharacters(skelText));
  raw r = bestRawDist(req, -1);
  if (!r.entry) return {};
  // Below 0x10000 the entry has no extra field, so adjusting widths and letters is enough.
  if (r.missing == 0 && r.dist < 0x10000) return adjustFieldTypes(r.entry->pattern, *r.entry, req);
  int dateMask = 0, timeMask = 0;
  for (int f = 0; f < kFields; ++f) {
    if (req.typ[f] == 0) continue;
    (f < field::DayPeriod ? dateMask : timeMask) |= 1 << f;
  }
  std::string datePart = bestAppending(req, dateMask);
  std::string timePart = bestAppending(req, timeMask);
  if (datePart.empty()) return timePart;
  if (timePart.empty()) return datePart;
  const std::string& mb = req.base[field::Month];
  // MMMM with a weekday takes template 0, MMMM alone 1, MMM 2, and a numeric month, MMMMM or no
  // month 3.
  int style = 3;
  if (mb == "MMM") {
    style = 2;
  } else if (mb == "MMMM") {
    style = req.typ[field::Weekday] != 0 ? 0 : 1;
  }
  std::string out;
  const std::string& tpl = dateTime[static_cast<size_t>(style)];
  for (size_t i = 0; i < tpl.size();) {
    if (tpl.compare(i, 3, "{1}") == 0) {
      out += datePart;
      i += 3;
    } else if (tpl.compare(i, 3, "{0}") == 0) {
      out += timePart;
      i += 3;
    } else {
      out += tpl[i++];
    }
  }
  return out;
}

const patternGenerator& generator(localeData* d) {
  withDates(d);
  d->dtpgOnce.Do([d] {
    auto* g = new patternGenerator();
    // One single-letter entry per field, so bestAppending can find something for a field that no
    // fuller pattern covers.
    for (char c : std::string_view("GyQMwWEDFdaHmsSv")) g->add(std::string(1, c), "", false);
    for (int i = 0; i < 4; ++i) {
      g->add(d->v[static_cast<size_t>(slot::DatePatterns + i)], "", false);
      g->add(d->v[static_cast<size_t>(slot::TimePatterns + i)], "", false);
    }
    auto skels = skeletonList();
    for (size_t k = 0; k < skels.size(); ++k) {
      std::string_view p = d->v[slot::Skeletons + k];
      // An empty text is skipped, or it would be stored as the pattern of its skeleton. Override
      // lets these patterns replace the ones derived above.
      if (!p.empty()) g->add(p, skels[k], true);
    }
    for (size_t i = 0; i < 4; ++i) {
      std::string_view at = d->v[slot::DateTimeAtPatterns + i];
      g->dateTime[i] = std::string(at.empty() ? d->v[slot::DateTimePatterns + i] : at);
    }
    d->dtpg = g;
  });
  return *d->dtpg;
}

}  // namespace vexa::i18n
