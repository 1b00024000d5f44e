/*
 * Parses locale names through ICU, both language tags and POSIX forms, and derives canonical text,
 * best matches, likely subtags, writing direction and fallback chains from them. Caller input for
 * these goes through parseICU, either directly or by way of parse, and Normalize caches the
 * canonical text. Parent and chain work on that text with extensions cut off, asking the CLDR
 * parent table before dropping subtags. Input that can't be parsed gives false, an empty result or
 * left-to-right instead of an error.
 */
#include "vexa/i18n/locale.h"

#include "base/textutil.h"

#include <unicode/localebuilder.h>
#include <unicode/localematcher.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace vexa::i18n {
namespace {

// POSIX modifiers that name a script. Keys are lower case because the modifier is lowered before
// the comparison; one not listed, such as "euro", has no effect.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kModifierScripts{{
    {"arabic", "Arab"},
    {"cyrillic", "Cyrl"},
    {"devanagari", "Deva"},
    {"hebrew", "Hebr"},
    {"latin", "Latn"},
}};

// Compared exactly with ICU's script codes, so entries need this capitalisation; their order
// doesn't matter.
constexpr std::array<std::string_view, 36> kRtlScripts{
    "Adlm", "Arab", "Aran", "Armi", "Avst", "Chrs", "Cprt", "Elym", "Hatr", "Hebr", "Hung", "Khar",
    "Lydi", "Mand", "Mani", "Mend", "Merc", "Mero", "Narb", "Nbat", "Nkoo", "Orkh", "Ougr", "Palm",
    "Phli", "Phlp", "Phnx", "Prti", "Rohg", "Samr", "Sarb", "Sogd", "Sogo", "Syrc", "Thaa", "Yezi"};

// CLDR parent locales, sorted by child in byte order; an empty parent is the root.
constexpr std::pair<std::string_view, std::string_view> kParents[] = {
#include "vexa/i18n/parents.inc"
};

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string textOf(const icu::Locale& l) {
  UErrorCode e = U_ZERO_ERROR;
  std::string s = l.toLanguageTag<std::string>(e);
  return U_FAILURE(e) ? std::string() : s;
}

// ICU's getters return "" for an absent subtag, so an empty field means the tag doesn't give it.
Tag tagOf(const icu::Locale& l) {
  Tag t;
  t.text = textOf(l);
  t.language = l.getLanguage();
  t.script = l.getScript();
  t.region = l.getCountry();
  return t;
}

// Turns "sr_RS.UTF-8@latin" into sr-Latn-RS: the modifier is cut first, then the encoding, then
// underscores become hyphens. out is written only on success.
bool parseICU(std::string_view locale, icu::Locale* out) {
  std::string_view s = base::text::TrimSpace(locale);
  std::string_view modifier;
  if (auto at = s.find('@'); at != std::string_view::npos) {
    modifier = s.substr(at + 1);
    s = s.substr(0, at);
  }
  if (auto dot = s.find('.'); dot != std::string_view::npos) s = s.substr(0, dot);
  // These name no language. The encoding is already gone, so "C.UTF-8" is refused too.
  if (s.empty() || s == "C" || s == "POSIX") return false;
  std::string text(s);
  std::replace(text.begin(), text.end(), '_', '-');
  UErrorCode e = U_ZERO_ERROR;
  icu::Locale l = icu::Locale::forLanguageTag(text, e);
  if (U_FAILURE(e) || l.isBogus()) return false;
  std::string canon = textOf(l);
  if (canon.empty() || canon == "und") return false;
  // "und-Latn" gets this far without a language, and a modifier is not applied to it.
  if (!modifier.empty() && l.getLanguage()[0] != '\0') {
    std::string m = lower(modifier);
    for (auto [name, script] : kModifierScripts) {
      if (m != name) continue;
      icu::LocaleBuilder b;
      // Only language, script and region are carried over, and the modifier's script replaces one
      // in the tag. If the build fails, l stays as parsed.
      b.setLanguage(l.getLanguage()).setScript(std::string(script)).setRegion(l.getCountry());
      UErrorCode be = U_ZERO_ERROR;
      icu::Locale composed = b.build(be);
      if (U_SUCCESS(be) && !composed.isBogus()) l = composed;
      break;
    }
  }
  *out = l;
  return true;
}

// Guards the map below: lookups share it, insertion takes it alone.
std::shared_mutex normalizedMu;
std::unordered_map<std::string, std::string>& normalized() {
  static auto* m = new std::unordered_map<std::string, std::string>();
  return *m;
}
// Counts attempts to insert, not entries, and is atomic because it changes outside the lock.
std::atomic<int> cached{0};

// Tells a script subtag from a region (two letters or three digits) and from a variant such as
// "1996". The bit 0x20 folds ASCII capitals to small letters.
bool isAlpha4(std::string_view s) {
  if (s.size() != 4) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

}  // namespace

// out may be null when only validity matters.
bool parse(std::string_view locale, Tag* out) {
  icu::Locale l;
  if (!parseICU(locale, &l)) return false;
  if (out) *out = tagOf(l);
  return true;
}

std::string Normalize(std::string_view locale) {
  std::string key(locale);
  {
    std::shared_lock lock(normalizedMu);
    auto it = normalized().find(key);
    if (it != normalized().end()) return it->second;
  }
  Tag t;
  // Parsing runs without the lock. Failures are cached as well, as empty strings.
  std::string result = parse(locale, &t) ? t.text : std::string();
  // The cache takes a bounded number of insertions and is never emptied.
  if (cached.fetch_add(1) + 1 <= 256) {
    std::unique_lock lock(normalizedMu);
    normalized().emplace(std::move(key), result);
  }
  return result;
}

// Cuts before the first one-character subtag, which starts an extension or private use:
// "en-US-u-ca-buddhist" becomes "en-US".
std::string_view cutTag(std::string_view tag) {
  for (size_t i = 0; i + 1 < tag.size(); ++i) {
    if (tag[i] != '-') continue;
    if (i + 2 == tag.size() || tag[i + 2] == '-') return tag.substr(0, i);
  }
  return tag;
}

std::string Match(const std::vector<std::string>& preferred,
                  const std::vector<std::string>& supported) {
  std::vector<icu::Locale> sup;
  // Runs parallel to sup. Unparsable entries are skipped, so the matcher's index fits this list
  // and not supported; it also lets the result be spelled as the caller wrote it.
  std::vector<const std::string*> written;
  for (const auto& s : supported) {
    icu::Locale l;
    if (!parseICU(s, &l)) continue;
    sup.push_back(l);
    written.push_back(&s);
  }
  if (sup.empty()) return {};
  std::vector<icu::Locale> want;
  for (const auto& p : preferred) {
    icu::Locale l;
    if (parseICU(p, &l)) want.push_back(l);
  }
  if (want.empty()) return {};
  UErrorCode e = U_ZERO_ERROR;
  icu::LocaleMatcher::Builder b;
  b.setSupportedLocales(sup.begin(), sup.end());
  // Without a default the matcher reports no index for low or no confidence, which is what
  // a caller must not be handed: only high or exact matches count.
  b.setNoDefaultLocale();
  icu::LocaleMatcher m = b.build(e);
  if (U_FAILURE(e)) return {};
  icu::Locale::RangeIterator<std::vector<icu::Locale>::iterator> it(want.begin(), want.end());
  icu::LocaleMatcher::Result r = m.getBestMatchResult(it, e);
  if (U_FAILURE(e)) return {};
  int idx = r.getSupportedIndex();
  if (idx < 0 || idx >= static_cast<int>(written.size())) return {};
  return *written[idx];
}

// Subtags given in the tag are kept and only empty ones are filled in: "sr" gains Cyrl and RS. The
// script is never empty, as "Zzzz", the code for an unknown script, stands in.
Likely likelyOf(const Tag& tag) {
  Likely r{tag.language, tag.script, tag.region};
  UErrorCode e = U_ZERO_ERROR;
  icu::Locale l = icu::Locale::forLanguageTag(tag.text, e);
  if (U_FAILURE(e)) {
    if (r.script.empty()) r.script = "Zzzz";
    return r;
  }
  icu::Locale max = l;
  max.addLikelySubtags(e);
  if (U_SUCCESS(e)) {
    if (r.language.empty()) r.language = max.getLanguage();
    if (r.script.empty()) r.script = max.getScript();
    if (r.region.empty()) r.region = max.getCountry();
  }
  if (r.script.empty()) r.script = "Zzzz";
  return r;
}

std::string likelyScript(std::string_view language) {
  UErrorCode e = U_ZERO_ERROR;
  icu::Locale l = icu::Locale::forLanguageTag(std::string(language), e);
  if (U_FAILURE(e) || l.getLanguage()[0] == '\0') return {};
  l.addLikelySubtags(e);
  if (U_FAILURE(e)) return {};
  return l.getScript();
}

std::string compose(std::string_view language, std::string_view script, std::string_view region) {
  icu::LocaleBuilder b;
  // The builder remembers a malformed subtag and reports it from build, so the setters need no
  // checks.
  b.setLanguage(std::string(language)).setScript(std::string(script)).setRegion(std::string(region));
  UErrorCode e = U_ZERO_ERROR;
  icu::Locale l = b.build(e);
  if (U_FAILURE(e) || l.isBogus()) return {};
  return textOf(l);
}

std::string unicodeExtension(std::string_view tagText) {
  // Singletons are single characters between hyphens; the "u" one runs to the next singleton.
  size_t pos = 0;
  while (pos < tagText.size()) {
    size_t dash = tagText.find('-', pos);
    std::string_view part = tagText.substr(pos, dash == std::string_view::npos ? std::string_view::npos : dash - pos);
    if (part.size() == 1) {
      // After "x" everything is private use, so a later "u" is no extension.
      if (part == "x") return {};
      if (part == "u" || part == "U") {
        // end moves over subtags until a one-character one or the end of the text:
        // "en-u-ca-buddhist-t-de" gives "u-ca-buddhist", without a leading hyphen.
        size_t end = dash;
        while (end != std::string_view::npos) {
          size_t next = tagText.find('-', end + 1);
          std::string_view p = tagText.substr(end + 1, next == std::string_view::npos ? std::string_view::npos : next - end - 1);
          if (p.size() == 1) break;
          end = next;
        }
        return std::string(tagText.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
      }
    }
    if (dash == std::string_view::npos) break;
    pos = dash + 1;
  }
  return {};
}

// The script decides, not the language: "az" is likely Latn and so LTR, "az-Arab" is RTL.
Dir Direction(std::string_view tag) {
  Tag t;
  if (!parse(tag, &t)) return Dir::LTR;
  std::string script = likelyOf(t).script;
  return std::find(kRtlScripts.begin(), kRtlScripts.end(), script) != kRtlScripts.end() ? Dir::RTL
                                                                                       : Dir::LTR;
}

std::string Base(std::string_view tag) {
  Tag t;
  if (!parse(tag, &t)) return {};
  if (!t.language.empty()) return t.language;
  // A tag such as "und-JP" has no language of its own and gets the likely one, "ja".
  return likelyOf(t).language;
}

std::string Parent(std::string_view tag) {
  std::string norm = Normalize(tag);
  std::string cut(cutTag(norm));
  if (cut.empty()) return {};
  // The binary search relies on the table's byte order. An entry with an empty parent ends the
  // chain here.
  auto it = std::lower_bound(std::begin(kParents), std::end(kParents), cut,
                             [](const auto& e, const std::string& k) { return e.first < k; });
  if (it != std::end(kParents) && it->first == cut) return std::string(it->second);
  size_t dash = cut.find('-');
  if (dash == std::string::npos) return {};
  std::string lang = cut.substr(0, dash);
  std::string rest = cut.substr(dash + 1);
  // rest is everything after the language, so this holds just for language plus script: "sr-Latn"
  // goes to the root because sr is likely Cyrl, while "sr-Cyrl" goes on to "sr".
  if (isAlpha4(rest)) {
    // A non-default script falls back to the root, not to the bare language.
    std::string likely = likelyScript(lang);
    if (!likely.empty() && likely != rest) return {};
  }
  // Otherwise the last subtag goes: "sr-Latn-RS" becomes "sr-Latn".
  return cut.substr(0, cut.rfind('-'));
}

std::vector<std::string> chain(std::string_view tag) {
  std::vector<std::string> out;
  std::string cur(cutTag(Normalize(tag)));
  // Lists the tag itself first and leaves out the root. The limit of 8 ends the loop even if the
  // parent table held a cycle.
  while (!cur.empty() && out.size() < 8) {
    out.push_back(cur);
    cur = Parent(cur);
  }
  return out;
}

}  // namespace vexa::i18n
