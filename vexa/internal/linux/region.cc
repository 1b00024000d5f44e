/*
 * Turns POSIX locale variables into a language list and an ICU identifier, and reads that locale's
 * conventions from ICU. The environment comes in through a lookup function, so callers can supply
 * their own table. The language list keeps raw names, while the time locale is converted and can
 * then be handed to the region lookup.
 */
#include "vexa/internal/linux/region.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <memory>

namespace vexa::gtkb {

namespace {

// Only the part before the code set or modifier counts: "C.UTF-8" is C, and so is ".UTF-8", whose
// name is empty.
bool cLocale(std::string_view v) {
  size_t dot = v.find_first_of(".@");
  std::string_view b = v.substr(0, dot);
  return b.empty() || b == "C" || b == "POSIX";
}

// A variable set to the empty string counts as unset, so the next one in line is consulted.
const char* value(const envLookup& env, const char* name) {
  const char* v = env(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

}  // namespace

std::vector<std::string> preferredLanguagesOf(const envLookup& env) {
  std::vector<std::string> out;
  auto add = [&](std::string_view s) {
    if (!s.empty() && !cLocale(s) && std::find(out.begin(), out.end(), s) == out.end()) out.emplace_back(s);
  };
  const char* locale = value(env, "LC_ALL");
  if (locale == nullptr) locale = value(env, "LC_MESSAGES");
  if (locale == nullptr) locale = value(env, "LANG");
  if (const char* l = value(env, "LANGUAGE"); l != nullptr && locale != nullptr && !cLocale(locale)) {
    std::string_view s = l;
    while (!s.empty()) {
      size_t colon = s.find(':');
      add(s.substr(0, colon));
      if (colon == std::string_view::npos) break;
      // Drops the entry with its colon; in "fr::de" this leaves an empty entry, which add skips.
      s.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = value(env, name)) add(v);
  }
  return out;
}

std::string icuLocaleOf(std::string_view posix) {
  if (cLocale(posix)) return {};
  std::string_view modifier;
  if (size_t at = posix.find('@'); at != std::string_view::npos) {
    modifier = posix.substr(at + 1);
    posix = posix.substr(0, at);
  }
  posix = posix.substr(0, posix.find('.'));
  std::string base(posix);
  size_t us = base.find('_');
  std::string lang = base.substr(0, us), country = us == std::string::npos ? "" : base.substr(us + 1);
  std::string id = lang;
  // The script belongs between language and country: "sr_RS.UTF-8@latin" becomes "sr_Latn_RS".
  if (modifier == "latin") id += "_Latn";
  if (modifier == "cyrillic") id += "_Cyrl";
  if (!country.empty()) id += "_" + country;
  char buf[ULOC_FULLNAME_CAPACITY];
  UErrorCode e = U_ZERO_ERROR;
  int32_t n = uloc_canonicalize(id.c_str(), buf, sizeof buf, &e);
  if (U_FAILURE(e) || n <= 0 || n >= static_cast<int32_t>(sizeof buf)) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string timeLocaleOf(const envLookup& env) {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    // The first variable set decides, even when it is C: LC_ALL=C gives an empty locale whatever
    // LANG says.
    if (const char* v = value(env, name)) return icuLocaleOf(v);
  }
  return {};
}

platform::Region regionOf(const std::string& id) {
  platform::Region r;
  r.Locale = id;
  if (id.empty()) return r;
  icu::Locale l(id.c_str());
  UErrorCode e = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(l, e));
  if (U_SUCCESS(e)) {
    int d = cal->getFirstDayOfWeek(e);
    // ICU counts from Sunday as 1 to Saturday as 7.
    if (U_SUCCESS(e) && d >= 1 && d <= 7) r.FirstWeekday = d - 1;
  }
  // ICU calls do nothing when handed a failed status, so a calendar failure must not carry over.
  e = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(l, e));
  if (U_SUCCESS(e)) {
    // "j" asks for the hour in the form the locale prefers.
    icu::UnicodeString p = gen->getBestPattern(icu::UnicodeString("j"), e);
    std::string s;
    if (U_SUCCESS(e)) r.HourCycle = hourCycleOf(p.toUTF8String(s));
  }
  return r;
}

int hourCycleOf(std::string_view pattern) {
  bool quoted = false;
  for (char c : pattern) {
    if (c == '\'') {
      // A doubled quote toggles twice and so leaves the state as it was.
      quoted = !quoted;
    } else if (!quoted) {
      if (c == 'h' || c == 'K') return 12;
      if (c == 'H' || c == 'k') return 24;
    }
  }
  return 0;
}

}  // namespace vexa::gtkb
